#pragma once
/*  SFZ banks: the SFZ text reader and the lazy sample cache.

    An SFZ bank is one .sfz file or a folder tree of them; every file becomes
    one preset of its SF2File. Loading the bank parses the texts into regions
    at once (preprocess -> tokenize -> merge -> regionToZone) but reads no
    audio: a preset's samples are decoded into 16-bit mono frames only when
    SfzBank::loadPreset is called for it, and then kept for the bank's life.

    Owner: the SF2File of an SFZ bank holds its SfzBank.

    Threads: parsing on the message thread before the bank is published.
    loadPreset on the message thread and on the preset preloader thread; the
    mutex makes them take turns. getZones on the audio thread: it only loads a
    published pointer and never takes the mutex.
*/
#include "sampler/SF2File.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace sandrel
{

/** One region after merging its headers. */
struct SfzRegion
{
    SampleZone zone;         // ranges, tuning, level, pan, envelope; data, loop and rate filled at preset load
    juce::String path;       // full path of the sample file
    std::int64_t offset = 0; // first frame
    std::int64_t end = -1;   // last frame (inclusive), -1 = to the end
    int loopMode = -1;       // 0, 1 or 3; -1 = not given
    std::int64_t loopStart = -1;
    std::int64_t loopEnd = -1; // inclusive; -1 = not given
};

/** One decoded sample file. */
struct SfzSample
{
    std::vector<std::int16_t> data;
    double sampleRate = 44100.0;
    std::int64_t loopStart = -1, loopEnd = -1; // the file's first loop, -1 without one
};

/** Opcode name (lower case) -> value text. */
using SfzOpcodes = std::map<juce::String, juce::String>;

/** The merged opcodes of one region and the control header's note shift. */
struct SfzRegionOpcodes
{
    SfzOpcodes opcodes;
    int noteShift = 0;
};

/** Limits of the SFZ reader. */
struct SfzLimits
{
    static constexpr int maxIncludeDepth = 8;                    // nesting below the first file
    static constexpr int maxPreprocessedChars = 8 * 1024 * 1024; // per top-level file
    static constexpr std::int64_t maxFramesPerSample = 2147483646;
    static constexpr std::int64_t maxDecodedFramesPerBank = 512LL * 1024 * 1024; // 1 GiB of 16-bit frames
};

//==============================================================================
/** Expands #define and #include and removes comments. An include already on the
    include stack, one nested deeper than 8 or a missing file gives nothing. */
juce::String preprocessSfz(const juce::File& file, std::map<juce::String, juce::String>& defines, int depth);

/** Splits preprocessed text into headers and opcodes and returns each region's merged opcodes. */
std::vector<SfzRegionOpcodes> tokenizeSfz(const juce::String& text);

/** A note name ("c4", "f#3", "eb-1") or number as a MIDI note; -1 when it is neither. */
int parseSfzNote(const juce::String& text);

/** Fills `region` from merged opcodes; false when the region is not playable.
    `baseFolder` is the folder of the .sfz file the region belongs to. */
bool regionToZone(const SfzOpcodes& opcodes, const juce::File& baseFolder, int noteShift, SfzRegion& region);

/** Preprocess, tokenize, merge and convert one file. */
std::vector<SfzRegion> parseSfzFile(const juce::File& file);

//==============================================================================
class SfzBank
{
public:
    explicit SfzBank(std::vector<std::vector<SfzRegion>> presetRegions);
    ~SfzBank();

    /** Audio thread: the published zones of a preset, else `empty`. */
    const ZoneList& getZones(int preset, const ZoneList& empty) const noexcept;

    /** Decodes the preset's samples once and publishes its zones. `shouldStop`, when given,
        is asked between samples; a stop leaves the preset unpublished and returns false. */
    bool loadPreset(int preset, const std::function<bool()>& shouldStop = nullptr);

    bool isPresetLoaded(int preset) const noexcept;
    int getNumPresets() const noexcept { return (int) regions.size(); }

    /** Sum of the sizes of the distinct sample files the regions name. */
    std::int64_t totalSampleBytes() const;

    const std::vector<std::vector<SfzRegion>> regions;

private:
    /** Cache lookup; decodes on a miss. Null for a file that cannot be read. Mutex held. */
    const SfzSample* sampleFor(const juce::String& path, const std::function<bool()>& shouldStop, bool& stopped);
    std::unique_ptr<SfzSample> decodeSample(const juce::File& file, const std::function<bool()>& shouldStop, bool& stopped);

    std::unique_ptr<std::atomic<const ZoneList*>[]> zoneLists;
    std::mutex mutex;
    std::vector<std::unique_ptr<ZoneList>> ownedLists;
    std::map<juce::String, std::unique_ptr<SfzSample>> samples;
    juce::AudioFormatManager formats;
    std::int64_t decodedFrames = 0;

    JUCE_DECLARE_NON_COPYABLE(SfzBank)
};

} // namespace sandrel
