#pragma once
/*  SF2File: one loaded sound bank of the sample player.

    A bank is a list of presets (PresetInfo), each with a list of playable
    zones (SampleZone) that point into 16-bit mono sample data owned by the
    bank. It is read from an SF2 file (whole, here), from one SFZ file or from
    a folder of SFZ files (SfzBank.h; those samples are decoded per preset on
    demand).

    Owner: made by MultiSampler::loadBank through std::make_shared and shared,
    read-only after loading, by the sampler, the part sounds, the sounding
    voices and the preset preloader. The last holder frees it.

    Threads: load, loadSf2 and loadSfzBank run on the message thread before the
    bank is published. getZones is for the audio thread: it never blocks and
    never allocates. loadPreset runs on any thread but the audio thread.
*/
#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sandrel
{

class SfzBank;

/** One playable zone: key and velocity range, sample data, loop, tuning,
    level, pan and envelope. Plain record, copied by value. */
struct SampleZone
{
    std::uint8_t loKey = 0, hiKey = 127;
    std::uint8_t loVel = 0, hiVel = 127;
    const std::int16_t* data = nullptr; // first frame, mono; memory belongs to the bank
    std::int32_t length = 0;            // frames
    std::int32_t loopStart = 0;         // frames from data
    std::int32_t loopEnd = 0;           // exclusive; both 0 without loop
    double sampleRate = 44100.0;
    std::uint8_t rootKey = 60;
    std::int32_t pitchCorrection = 0; // cents
    std::int32_t coarseTune = 0;      // semitones
    std::int32_t fineTune = 0;        // cents
    float scaleTuning = 100.0f;       // cents per key
    std::uint8_t loopMode = 0;        // 0 none, 1 continuous, 3 while held then to the end (2 = none)
    float attenuation = 0.0f;         // centibels below full level
    float pan = 0.0f;                 // -50 left .. +50 right
    std::int32_t exclusiveClass = 0;
    float delay = 0.0f, attack = 0.0f, hold = 0.0f, decay = 0.0f, release = 0.015f; // seconds
    float sustain = 0.0f;                                                           // centibels below full level
    float keynumToHold = 0.0f;  // timecents per key below 60 added to the hold time
    float keynumToDecay = 0.0f; // timecents per key below 60 added to the decay time
    bool oneShot = false;       // plays to the end of its data whatever the note-off (SFZ one_shot)
};

using ZoneList = std::vector<SampleZone>;

/** Gives `zone` the key range loKey..hiKey and the velocity range loVel..hiVel (values 0..127).
    False, the zone untouched, when either range is empty (its low end above its high end). */
bool setZoneRanges(SampleZone& zone, int loKey, int hiKey, int loVel, int hiVel) noexcept;

/** One preset of a bank, in bank order (the preset index is the position). */
struct PresetInfo
{
    juce::String name;
    int bank = 0;
    int program = 0;
};

/** The loader's refusal of a bank with compressed samples (Spanish; the sampler translates it). */
extern const char* const sf3RefusalText;

/** 2^(tc / 1200) seconds; 0 for -32768. */
float timecentsToSeconds(std::int16_t timecents) noexcept;

class SF2File
{
public:
    SF2File();
    ~SF2File();

    /** A folder with .sfz files, a .sfz file (any case) or else an SF2 file. Clears `error` first. */
    bool load(const juce::File& f, juce::String& error);

    /** Reads a whole SF2 file. On failure `error` holds the reason and the bank is unusable. */
    bool loadSf2(const juce::File& f, juce::String& error);

    /** Parses one SFZ file or every .sfz file below a folder (SfzBank.cpp). No audio is read. */
    bool loadSfzBank(const juce::File& f, juce::String& error);

    /** Audio thread: the zones of a preset, or a static empty list (out of range, SFZ not loaded yet). */
    const ZoneList& getZones(int preset) const noexcept;

    /** SF2: true for a valid index. SFZ: decodes the preset's samples once and publishes its zones;
        `shouldStop`, when given, is asked between samples (a stop leaves the preset unloaded). */
    bool loadPreset(int preset, const std::function<bool()>& shouldStop = nullptr);

    /** True for a bank read from SFZ files. */
    bool isSfz() const noexcept { return sfz != nullptr; }

    /** Total size in bytes of the distinct sample files an SFZ bank refers to (0 for SF2). */
    std::int64_t getSfzSampleBytes() const;

    //==============================================================================
    juce::MemoryBlock image; // SF2: the whole file; zones point into it
    std::vector<PresetInfo> presets;
    std::vector<ZoneList> zones;  // SF2 only, one list per preset
    juce::File file;              // the file or folder the bank came from
    std::unique_ptr<SfzBank> sfz; // set for SFZ banks only

private:
    std::vector<std::int16_t> alignedSamples; // SF2 sample words when the chunk is not 2-byte aligned

    JUCE_DECLARE_NON_COPYABLE(SF2File)
};

} // namespace sandrel
