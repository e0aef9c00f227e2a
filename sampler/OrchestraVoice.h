#pragma once
/*  OrchestraVoice and OrchestraSound: the voice and the only sound of every
    part synthesiser of the MultiSampler.

    OrchestraVoice plays one SampleZone of the current bank with a delay,
    attack, hold, decay, sustain and release envelope, the zone's loop, linear
    interpolation, velocity curve, attenuation and pan, plus its part's
    performance values (VoiceParams): release and attack factors, vibrato,
    tremolo, glide and tuning offset. A zone of the part's "morph" preset can
    sound with it as a layer.

    OrchestraSound carries the bank and the part's preset choice to the voices.

    PartSynthesiser is the part's synthesiser: a note-on starts one voice for
    every zone of the preset whose key and velocity ranges hold the note (a
    stereo pair sounds on both sides, a layered preset with every layer); the
    part's voice limit counts them all.

    Owner: the part's PartSynthesiser owns its 32 voices and its sound; the
    MultiSampler owns the VoiceParams and the releaseScale the voices point to.

    Threads: voices run only on the audio thread inside their synthesiser's
    lock. They read the sound's bank, presets and mix, the VoiceParams and
    releaseScale with atomic loads and never take a bank's mutex.
*/
#include "sampler/SF2File.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <memory>

namespace sandrel
{

/** Performance values of one part, written by the sampler's render at each
    note-on and read by the part's voices when a note starts. */
struct VoiceParams
{
    std::atomic<float> releaseFactor { 1.0f };    // multiplies the release time
    std::atomic<float> vibratoDepth { 0.0f };     // cents, peak
    std::atomic<float> vibratoRate { 5.2f };      // Hz
    std::atomic<float> tremoloDepth { 0.0f };     // fraction of the gain that swings
    std::atomic<float> tremoloRate { 4.5f };      // Hz
    std::atomic<float> glideTime { 0.0f };        // seconds from the voice's previous note
    std::atomic<float> attackFactor { 1.0f };     // 2 = attack twice as fast
    std::atomic<float> pitchOffsetCents { 0.0f }; // added to the pitch
    std::atomic<float> vibratoPhase { 0.0f };     // radians
    std::atomic<float> tremoloPhase { 0.0f };     // radians
    std::atomic<int> altVibratoPhase { 180 };     // copied into vibratoPhase on about half the note-ons
};

class OrchestraSound : public juce::SynthesiserSound
{
public:
    OrchestraSound(std::shared_ptr<SF2File> bank, VoiceParams& params, juce::Synthesiser& synth);

    bool appliesToNote(int) override { return true; }
    bool appliesToChannel(int) override { return true; }

    std::shared_ptr<SF2File> getBank() const { return std::atomic_load(&bank); }
    void setBank(std::shared_ptr<SF2File> newBank) { std::atomic_store(&bank, std::move(newBank)); }

    std::atomic<int> preset { 0 };
    std::atomic<int> morphPreset { -1 };
    std::atomic<float> morphMix { 0.0f };
    VoiceParams& params;
    juce::Synthesiser& synth;

private:
    std::shared_ptr<SF2File> bank;
};

/** The synthesiser of one part: one voice per sounding zone. */
class PartSynthesiser : public juce::Synthesiser
{
public:
    /** Most zones one note starts (the part's voices limit them further). */
    static constexpr int maxZonesPerNote = 16;

    void noteOn(int midiChannel, int midiNoteNumber, float velocity) override;

    /** Voices sounding now. Any thread, without the synthesiser's lock: it counts the voices'
        own atomic flags, so the render may skip a silent part while the message thread stops
        notes under the lock. */
    int getActiveVoiceCount() const;

protected:
    void renderVoices(juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    /** The framework's choice (the same pitch first, then released, then unheld, then unprotected
        voices, oldest first), never a voice of the note-on being started. */
    juce::SynthesiserVoice* findVoiceToSteal(juce::SynthesiserSound* sound, int midiChannel, int midiNoteNumber) const override;

private:
    std::uint32_t noteSerial = 0;
};

class OrchestraVoice : public juce::SynthesiserVoice
{
public:
    OrchestraVoice(VoiceParams& params, std::atomic<float>& releaseScale);
    ~OrchestraVoice() override;

    bool canPlaySound(juce::SynthesiserSound*) override;
    void startNote(int midiNoteNumber, float velocity, juce::SynthesiserSound*, int currentPitchWheelPosition) override;
    void stopNote(float velocity, bool allowTailOff) override;
    void pitchWheelMoved(int newPitchWheelValue) override;
    void controllerMoved(int, int) override {}
    void renderNextBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;

    /** The first zone of `zones` (list order) for the note and velocity; SFZ banks also
        stretch their outermost zones by up to 12 keys. Null when none fits. */
    static const SampleZone* findZone(const ZoneList& zones, int note, int velocity, bool isSfz);

    /** Every zone of `zones` (list order) for the note and velocity, at most `maxZones`, into
        `found`; SFZ banks stretch their outermost zones by up to 12 keys as findZone does.
        Returns the count. */
    static int findZones(const ZoneList& zones, int note, int velocity, bool isSfz, const SampleZone** found, int maxZones);

    /** Called by PartSynthesiser just before it starts this voice: the next note plays `zone`
        of `bank` (with the morph layer when `withMorph`); `serial` numbers the note-on, whose
        zones do not end each other by exclusive class. */
    void assignZone(std::shared_ptr<SF2File> bank, const SampleZone* zone, bool withMorph, std::uint32_t serial);

    /** Ends the voice at once and frees it. */
    void kill();

    /** True from a note start that found a zone until the voice ends (atomic: any thread). */
    bool isSounding() const noexcept { return sounding.load(std::memory_order_acquire); }

    /** The note-on this voice's zone belongs to (0 when started outside a PartSynthesiser). */
    std::uint32_t getSerial() const noexcept { return serial; }

    /** Test and diagnostics view of the voice. */
    int getStage() const noexcept { return stage; }
    float getLevel() const noexcept { return level; }
    const SampleZone* getZone() const noexcept { return zone; }
    double getIncrement() const noexcept { return increment; }

    enum Stage
    {
        idle = 0,
        delayStage,
        attackStage,
        holdStage,
        decayStage,
        sustainStage,
        releaseStage
    };

    /** Samples rendered per pitch (glide, vibrato) and tremolo step; the envelope moves per sample. */
    static constexpr int subBlock = 64;

private:
    /** The envelope levels of the next m samples into env; returns how many samples sound
        before the voice falls silent (m when it sounds on). */
    int fillEnvelope(float* env, int m) noexcept;
    /** Writes into mono[i] the zone read at `position` (32.32 fixed point, frames) advancing by
        `step` for m samples, times gain[i]; returns the samples read before a non-looping zone
        ran out (m when none did). */
    static int readZone(const SampleZone& z, std::uint64_t& position, std::uint64_t step, bool loopActive, const float* gain,
                        float* mono, int m) noexcept;
    /** coefficient^1 .. coefficient^subBlock, so a sub-block of an exponential stage needs no
        chain of multiplications. */
    static void fillPowers(float* powers, float coefficient) noexcept;

    double playbackRate() const noexcept;
    double pitchIncrement(double noteValue) const noexcept;
    double currentNoteValue() const noexcept;

    VoiceParams& params;
    std::atomic<float>& releaseScale;

    const SampleZone* zone = nullptr;
    const SampleZone* morphZone = nullptr;
    std::shared_ptr<SF2File> bankRef;
    std::uint64_t pos = 0, morphPos = 0; // read positions in frames, 32.32 fixed point
    float morphLevel = 0.0f;
    int note = 60;
    double increment = 1.0;
    mutable double incrementRate = -1.0; // the playback rate `increment` was computed for
    float wheelSemitones = 0.0f;
    float velocityGain = 1.0f, attenuationGain = 1.0f, panLeft = 1.0f, panRight = 1.0f, sustainLevel = 1.0f;
    float morphAttenuationGain = 1.0f, morphPanLeft = 1.0f, morphPanRight = 1.0f;
    int stage = idle;
    float level = 0.0f;
    float attackBase = 1.0f, attackIncrement = 1.0f;
    float decayCoefficient = 1.0f, releaseCoefficient = 1.0f;
    float decayPowers[subBlock] = {}, releasePowers[subBlock] = {};
    float releaseTime = 0.015f;
    float releaseEnd = 0.00001f; // the envelope level at which the release ends the voice
    std::int64_t delaySamples = 0, holdSamples = 0;
    double releaseFactor = 1.0, pitchOffsetCents = 0.0, attackFactor = 1.0;
    double vibratoDepth = 0.0, vibratoIncrement = 0.0, vibratoPhase = 0.0;
    double tremoloDepth = 0.0, tremoloIncrement = 0.0, tremoloPhase = 0.0;
    double glideFrom = 0.0, glideTo = 0.0, glideProgress = 1.0, glideIncrement = 0.0;
    double previousNote = -1.0;

    std::shared_ptr<SF2File> assignedBank;
    const SampleZone* assignedZone = nullptr;
    bool assignedWithMorph = true;
    bool hasAssignment = false;
    std::uint32_t serial = 0, assignedSerial = 0;
    std::atomic<bool> sounding { false }; // written under the synthesiser's lock, read by anyone

    JUCE_DECLARE_NON_COPYABLE(OrchestraVoice)
};

} // namespace sandrel
