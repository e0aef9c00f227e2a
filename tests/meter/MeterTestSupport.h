#pragma once
// Signals, files and a private shared block for the meter's tests.
#include "balance/MedidoresBlock.h"
#include "platform/NamedSharedMemory.h"
#include "tests/support/Environment.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace meter_test
{
constexpr double pi = 3.14159265358979323846;

/** `channels` x `samples` of a sine of peak `amplitude` (the same on every channel). */
inline juce::AudioBuffer<float> sine(double rate, double hz, double amplitude, int channels, int samples)
{
    juce::AudioBuffer<float> b(channels, samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = static_cast<float>(amplitude * std::sin(2.0 * pi * hz * i / rate));
        for (int c = 0; c < channels; ++c)
            b.setSample(c, i, v);
    }
    return b;
}

/** Independent white noise on each channel, uniform in +-amplitude, fixed seed. */
inline juce::AudioBuffer<float> noise(double amplitude, int channels, int samples, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> u(-amplitude, amplitude);
    juce::AudioBuffer<float> b(channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample(c, i, static_cast<float>(u(random)));
    return b;
}

/** Writes a 32-bit float WAV file; false on failure. */
inline bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& b, double rate)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> out(file.createOutputStream().release());
    if (out == nullptr)
        return false;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(out.get(), rate, static_cast<unsigned>(b.getNumChannels()), 32, {}, 0));
    if (writer == nullptr)
        return false;
    out.release(); // the writer owns the stream now
    return writer->writeFromAudioSampleBuffer(b, 0, b.getNumSamples());
}

/** Reads a WAV file whole. */
inline juce::AudioBuffer<float> readWav(const juce::File& file, double* rate = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    juce::AudioBuffer<float> b;
    if (reader == nullptr)
        return b;
    b.setSize(static_cast<int>(reader->numChannels), static_cast<int>(reader->lengthInSamples));
    reader->read(&b, 0, b.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = reader->sampleRate;
    return b;
}

/** Output of a shell command (stdout and stderr). */
inline std::string run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen((command + " 2>&1").c_str(), "r"))
    {
        char chunk[4096];
        size_t got;
        while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0)
            out.append(chunk, got);
        pclose(pipe);
    }
    return out;
}

/** A block name of this test only, removed before and after. */
struct TestBlock
{
    std::string name;
    MedidoresBlock* block = nullptr;
    explicit TestBlock(const char* tag)
        : name(platform::NamedSharedMemory::sessionObjectName("TessaranMedidorTest."
                                                              + std::to_string(testing_support::processId()) + "." + tag))
    {
        platform::NamedSharedMemory::unlinkObject(name);
        block = balance::openMedidoresBlock(name);
    }
    ~TestBlock() { platform::NamedSharedMemory::unlinkObject(name); }
};

/** A play head the test moves by hand. */
struct ManualPlayHead : juce::AudioPlayHead
{
    double ppq = 0.0, bpm = 120.0;
    bool playing = true, hasPosition = true, hasPpq = true, hasBpm = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (hasPpq)
            info.setPpqPosition(ppq);
        if (hasBpm)
            info.setBpm(bpm);
        info.setIsPlaying(playing);
        return info;
    }
};

inline double rms(const float* d, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += static_cast<double>(d[i]) * d[i];
    return n > 0 ? std::sqrt(s / n) : 0.0;
}

inline double db(double ratio) { return 20.0 * std::log10(ratio); }
}
