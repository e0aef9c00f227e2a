#pragma once
/*  Fixtures and measurements shared by the sample player's tests: a small SF2
    writer, a WAV writer (with loop chunk and an optionally lying header),
    scratch folders below the test HOME, and signal measurements (pitch by
    the YIN difference function, RMS, peak, envelope times).
*/
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace sampler_test
{

//==============================================================================
struct Sf2Gen
{
    std::uint16_t op;
    std::uint16_t amount;
};

Sf2Gen range(std::uint16_t op, int lo, int hi);
Sf2Gen gen(std::uint16_t op, int amount);

struct Sf2Sample
{
    std::string name = "s";
    std::vector<std::int16_t> data;
    std::uint32_t rate = 44100;
    std::uint8_t pitch = 60;
    std::int8_t correction = 0;
    std::uint32_t loopStart = 0, loopEnd = 0; // relative to the sample's first word
    std::uint16_t type = 1;
    std::uint16_t link = 0;
};

struct Sf2Zone
{
    std::vector<Sf2Gen> gens;
};

struct Sf2Instrument
{
    std::string name = "i";
    std::vector<Sf2Zone> zones;
};

struct Sf2Preset
{
    std::string name = "p";
    std::uint16_t program = 0, bank = 0;
    std::vector<Sf2Zone> zones;
};

struct Sf2Builder
{
    std::vector<Sf2Sample> samples;
    std::vector<Sf2Instrument> instruments;
    std::vector<Sf2Preset> presets;
    std::uint16_t versionMajor = 2; // of the "ifil" chunk (3 marks compressed samples)

    juce::MemoryBlock build() const;
    juce::File write(const juce::File& f) const;
};

/** One preset playing one instrument with one zone over `sampleIndex` (plus extra instrument generators). */
Sf2Builder singleZoneBank(const std::vector<std::int16_t>& data, std::uint8_t rootKey, std::vector<Sf2Gen> instGens = {},
                          std::uint32_t loopStart = 0, std::uint32_t loopEnd = 0);

/** A 16-bit sine of `frames` frames at `hz`, peak `amplitude` (0..1). */
std::vector<std::int16_t> sine(double hz, double rate, int frames, double amplitude = 0.5);

//==============================================================================
struct WavOptions
{
    int channels = 1;
    double rate = 44100.0;
    std::int64_t loopStart = -1, loopEnd = -1; // inclusive end, as the smpl chunk stores it
    std::int64_t claimedFrames = -1;           // data chunk size in frames written in the header
};

/** Writes interleaved 16-bit frames as a RIFF WAVE file. */
juce::File writeWav(const juce::File& f, const std::vector<std::int16_t>& interleaved, const WavOptions& options = {});

/** A fresh empty folder below the test HOME. */
juce::File scratchFolder(const juce::String& name);

//==============================================================================
/** Fundamental frequency of x[0..n) in Hz (YIN), 0 when no period is found between minHz and 2000 Hz.
    n must hold at least two periods of minHz. */
double estimatePitch(const float* x, int n, double rate, double minHz = 40.0);
double rms(const float* x, int n);
float peak(const float* x, int n);

/** Sum of all channels' absolute values over the whole buffer. */
double energy(const juce::AudioBuffer<float>& b);

/** Python with the project's packages (/usr/bin/python3) running `script` with args; stdout. */
juce::String runPython(const juce::String& script, const juce::StringArray& args);

/** The start of the tests' independent SF2 readers (Python, written against the SoundFont 2
    layout): reads the file named by the first argument into `data`, its RIFF and LIST
    sub-chunks into `chunks` (odd chunks padded) and the preset headers into `phdr`. */
extern const char* const sf2ChunkReaderPython;

} // namespace sampler_test
