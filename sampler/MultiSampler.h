#pragma once
/*  MultiSampler: the built-in 36-part sample player.

    One sound bank (SF2File: an SF2 file, one SFZ file or a folder of SFZ
    files) is shared by 36 part synthesisers, one per part index 0..35, each a
    juce::Synthesiser with 32 OrchestraVoice and one OrchestraSound. Per part it
    keeps a preset, a "morph" preset layered over it with a level, a gain and an
    articulation; each block it routes the MIDI events to their parts, turns
    controllers 1, 11 and 85 into a smoothed part gain and a tuning offset,
    renders every part between events, mixes, adds reverb and applies the master
    gain behind a fixed -12 dB headroom.

    Owner: the processor holds exactly one for its whole life (built with
    noDefaultBank = false, which searches and loads the default bank). An
    offline render plays through a copy of its own (createRenderCopy) on the
    render's worker thread, over the same bank.

    Threads
    - Audio thread: renderNextBlock, and allNotesOff / reverb reset on the
      processor's silence request. A render copy renders on its worker thread
      instead, and is used by no other.
    - Message thread: construction, destruction, prepareToPlay,
      releaseResources, loadBank, preloadPresetsInUse, mapping and name lookups.
    - Any thread: the per-part setters and getters (32-bit atomics), hasBank,
      getBankPath, getNumPresets.
    - LectorPresets: loads the samples of the SFZ presets in use every 150 ms.
    - The bank pointer is swapped atomically; the audio thread never frees a
      bank (the last reference of a replaced bank is released on the message
      thread). `lock` is taken only by short name and path reads, after the
      processor's state lock, never by the audio thread.
*/
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace sandrel
{

class SF2File;
struct VoiceParams;

/** Per-part articulation setting 0..7 (the numbering of a note's articulation byte). */
enum Articulation
{
    articulationAuto = 0,
    articulationNormal = 1,
    articulationStaccato = 2,
    articulationLegato = 3,
    articulationTremolo = 4,
    articulationVibrato = 5,
    articulationPortamento = 6,
    articulationMarcato = 7
};

class MultiSampler
{
public:
    static constexpr int numParts = 36;

    explicit MultiSampler(bool noDefaultBank);
    ~MultiSampler();

    //==============================================================================
    // Audio set-up and rendering
    /** A rate at or below 0 is taken as 44100. Message thread. */
    void prepareToPlay(double sampleRate, int blockSize);
    void releaseResources();

    /** Audio thread. partOfEvent[k] is the part of the k-th event of `midi`
        (buffer order); may be null. noteSecondsOfEvent[k], when given and not
        negative, is the length in seconds of the note the k-th event starts
        (score playback and the render know every note's end; "auto" decides
        from it). On return `midi` is empty, except when the player is
        unprepared or has no bank (then `out` is cleared only). */
    void renderNextBlock(juce::AudioBuffer<float>& out, juce::MidiBuffer& midi, const std::vector<int>* partOfEvent,
                         const std::vector<float>* noteSecondsOfEvent = nullptr);

    /** Voices sounding now over all parts. Any thread: it counts the voices' own atomic flags. */
    int getActiveVoiceCount() const;

    /** Stops every voice of every part at once, without release tail. Any thread. */
    void allNotesOff();

    //==============================================================================
    // Bank and presets
    /** An SF2 file, an SFZ file or a folder of SFZ files. Message thread. */
    bool loadBank(const juce::File& bankFile);
    bool hasBank() const;
    juce::File getBankPath() const;
    juce::String getBankPathOrError() const;
    juce::String getBankSummary() const;
    juce::String getLastError() const;
    int getNumPresets() const;
    juce::String getPresetName(int preset) const;
    int findPresetByName(const juce::String& name) const;
    /** Preset index of an instrument id for a part (not clamped). */
    int resolvePreset(int part, int instrumentId) const;
    /** True when the loaded bank plays through the built-in General MIDI mapping (a General
        MIDI bank without "mapa.json"): its percussion is the drum kit's General MIDI notes. */
    bool usesGeneralMidiMapping() const { return generalMidiMapping.load(); }
    /** Reads the "mapa.json" beside the bank (or inside a bank folder). */
    void loadMapping(const juce::File& bankFile, const SF2File& loadedBank);
    /** The bank the constructor loads; an empty File when none is found. */
    static juce::File findDefaultBank();
    /** SFZ banks only: loads the samples of every part's preset and morph preset. */
    void preloadPresetsInUse();

    /** The current bank (a copy of the shared pointer), null without a bank. */
    std::shared_ptr<SF2File> getBank() const;

    /** Counts the banks loaded so far: it changes with every successful loadBank (any thread). */
    std::uint32_t getBankSerial() const noexcept { return bankSerial.load(std::memory_order_acquire); }

    /** A player of its own for an offline render: the current bank (shared, kept alive by the
        copy), every part's preset, morph, gain and articulation and the global reverb, gain
        and release values as they are now, prepared for `sampleRate` and `blockSize`. It
        starts no preset preloader and searches no bank; its voices, controller state,
        reverb and random phases are its own, in their initial state. Message thread; the
        copy may then render and be destroyed on any one other thread. */
    std::unique_ptr<MultiSampler> createRenderCopy(double sampleRate, int blockSize) const;

    //==============================================================================
    // Per-part settings (any thread; a part outside 0..35 is ignored / neutral)
    int getPartPreset(int part) const;
    int getPartMorphPreset(int part) const;
    float getPartMorphMix(int part) const;
    int getPartArticulation(int part) const;
    float getPartGain(int part) const;
    void setPartPreset(int part, int preset);
    void setPartMorph(int part, int morphPreset, float mix);
    void setPartArticulation(int part, int articulation);
    void setPartGain(int part, float gain);

    /** "auto", "normal", "staccato", ... ; "auto" outside 1..7. */
    static juce::String getArticulationName(int articulation);

    //==============================================================================
    // Values written directly by the processor, the editor and the offline render
    std::atomic<float> reverbMix { 0.16f };     // 0..1, wet level
    std::atomic<float> masterGain { 1.0f };     // 0..2, linear
    std::atomic<float> releaseScale { 1.0f };   // 0.2..2, scales every release time
    std::atomic<bool> resetRequested { false }; // consumed at the start of the next block
    juce::Random random { 0x5EED1234 };         // random start phases (audio thread)
    juce::Reverb reverb;                        // cleared by the processor after a stop

    /** Clears the reverb tail and settles its parameter glide (audio thread, or while not
        rendering); no allocation. */
    void resetReverb() noexcept;
    juce::Reverb::Parameters currentReverbParameters() const noexcept;

    /** The preset preloader thread ("Lector de presets SFZ"). */
    class LectorPresets : public juce::Thread
    {
    public:
        explicit LectorPresets(MultiSampler& owner);
        ~LectorPresets() override;
        void run() override;

    private:
        MultiSampler& sampler;
    };

private:
    struct PartSynth;
    struct BlockEvent
    {
        int part;
        int position;
        const juce::uint8* data;
        int size;
        float noteSeconds; // length of the note it starts, -1 unknown
    };

    MultiSampler(bool noDefaultBank, bool startPreloader);

    PartSynth* getPartSynth(int part) const noexcept { return partSynths[(size_t) part].load(std::memory_order_acquire); }
    void createPartSynths();
    void handleBankAndProgram(const SF2File& currentBank, const BlockEvent& event);
    void applyAutoArticulation(int part, size_t noteOnIndex, int numSamples);
    void writeNoteOnParams(int part, size_t eventIndex, int numSamples);
    void renderSegment(int part, int start, int length, const juce::MidiBuffer& events, int rampLength);
    void releaseRetiredBanks();

    std::shared_ptr<SF2File> bank;                                    // atomic load and store only
    std::array<std::unique_ptr<PartSynth>, numParts> ownedPartSynths; // message thread
    std::array<std::atomic<PartSynth*>, numParts> partSynths;         // published once, read by the render
    std::array<std::atomic<int>, numParts> partPreset;
    std::array<std::atomic<float>, numParts> partGain;
    std::array<std::atomic<int>, numParts> partMorphPreset;
    std::array<std::atomic<float>, numParts> partMorphMix;
    std::array<std::atomic<int>, numParts> partArticulation;
    std::array<std::atomic<int>, 16> channelBank;
    std::array<std::unique_ptr<VoiceParams>, numParts> voiceParams;

    // Render state (audio thread only)
    std::array<int, numParts> partModWheel;
    std::array<int, numParts> partExpression;
    std::array<int, numParts> partTuningOffset;
    std::array<float, numParts> partSmoothedGain;
    juce::AudioBuffer<float> mixBuffer, partBuffer;
    juce::MidiBuffer partMidi, emptyMidi;
    std::vector<BlockEvent> blockEvents;
    std::vector<size_t> partEventIndices;

    double sampleRate = 44100.0;
    bool prepared = false;
    mutable juce::CriticalSection lock;
    juce::String lastError;
    bool noDefaultBank = false;

    std::map<int, int> instrumentMap;
    std::map<juce::String, int> partMap;
    bool mappingInUse = false;
    std::atomic<bool> generalMidiMapping { false };

    std::vector<std::shared_ptr<SF2File>> retiredBanks; // replaced banks, freed here on the message thread
    std::atomic<std::uint32_t> bankSerial { 0 };
    std::unique_ptr<LectorPresets> lectorPresets;

    JUCE_DECLARE_NON_COPYABLE(MultiSampler)
};

} // namespace sandrel
