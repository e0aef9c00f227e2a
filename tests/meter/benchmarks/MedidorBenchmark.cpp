// The meter's processBlock on stereo 48 kHz in 64- and 512-sample blocks:
// measuring a calibration track (the 31 bands on), with the correction EQ on,
// and both. Counters: the share of one core the meter takes in real time
// ("core_percent", target below 0.5) and the allocations per block on the audio
// path ("allocations", target 0).
#include "meter/MedidorProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

using namespace balance;

namespace
{
std::atomic<long> allocations { 0 };
std::atomic<bool> counting { false };
}

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace
{
struct PlayHead : juce::AudioPlayHead
{
    double ppq = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setPpqPosition(ppq);
        info.setBpm(120.0);
        info.setIsPlaying(true);
        return info;
    }
};

constexpr double rate = 48000.0;

void fill(juce::AudioBuffer<float>& b, long& phase, float amplitude)
{
    for (int i = 0; i < b.getNumSamples(); ++i, ++phase)
    {
        const auto v = amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 440.0 * phase / rate));
        b.setSample(0, i, v);
        b.setSample(1, i, v);
    }
}

void meterBlock(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int block = static_cast<int>(state.range(0));
    const bool measuring = (state.range(1) & 1) != 0, eq = (state.range(1) & 2) != 0;
    const std::string name = "/TessaranMedidorBench." + std::to_string(getpid());
    shm_unlink(name.c_str());
    MedidoresBlock* shared = openMedidoresBlock(name);

    MedidorProcessor p(shared);
    PlayHead head;
    p.setPlayHead(&head);
    if (eq)
    {
        p.pasoAlto = 80.0f;
        p.cuerpoHz = 500.0f;
        p.cuerpoDb = 2.0f;
        p.brilloHz = 8000.0f;
        p.brilloDb = -1.5f;
        p.ganancia = -3.0f;
        ++p.eqRevision;
    }
    p.prepareToPlay(rate, block);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    long phase = 0;

    if (measuring)
    {
        // A sync hit at beat 0, silence, this track's entry at beat 6: the detector measures slot 0.
        while (head.ppq < 6.5)
        {
            const bool loud = head.ppq < 0.5 || head.ppq >= 6.0;
            fill(buffer, phase, loud ? 0.5f : 0.0f);
            p.processBlock(buffer, midi);
            head.ppq += block / rate * 2.0;
        }
        if (p.getDetector().state() != meter::measuring)
        {
            state.SkipWithError("the detector is not measuring");
            return;
        }
        // From here the play head holds its place inside the note (it does not jump, which would
        // start the detector over): the measurement runs on without reaching its end.
    }

    // One second of the tone, copied block by block into the buffer (the copy is part of the timing).
    juce::AudioBuffer<float> source(2, static_cast<int>(rate));
    fill(source, phase, 0.5f);
    int position = 0;
    long blocks = 0;
    for (auto _ : state)
    {
        if (position + block > source.getNumSamples())
            position = 0;
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom(c, 0, source, c, position, block);
        position += block;
        counting = true;
        p.processBlock(buffer, midi);
        counting = false;
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
        ++blocks;
    }
    if (measuring && p.getDetector().state() != meter::measuring)
        state.SkipWithError("the measurement ended during the run");
    state.counters["allocations"] = benchmark::Counter(static_cast<double>(allocations.exchange(0)) / std::max(1L, blocks));
    // Share of one core: seconds of processing per second of audio, in percent.
    state.counters["core_percent"] = benchmark::Counter(static_cast<double>(blocks) * block / rate / 100.0,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    p.setPlayHead(nullptr);
    shm_unlink(name.c_str());
}
}

BENCHMARK(meterBlock)->ArgNames({ "block", "mode" })->ArgsProduct({ { 64, 512 }, { 1, 2, 3 } })->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
