// The 36-part player at 44100 Hz in 512-sample blocks with 64 and 256 sounding
// voices (real-time factor reported as a counter), and loading FluidR3_GM.
#include "sampler/MultiSampler.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
const juce::File fluid("/usr/share/sounds/sf2/FluidR3_GM.sf2");

void renderVoices(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int voices = (int) state.range(0);
    sandrel::MultiSampler sampler(true);
    if (! sampler.loadBank(fluid))
    {
        state.SkipWithError("FluidR3_GM.sf2 is missing");
        return;
    }
    constexpr int block = 512;
    constexpr double rate = 44100.0;
    sampler.prepareToPlay(rate, block);
    juce::AudioBuffer<float> out(2, block);

    // Start the notes spread over the pitched parts, on sustaining presets (strings), so they keep sounding.
    juce::MidiBuffer midi;
    std::vector<int> parts;
    for (int v = 0; v < voices; ++v)
    {
        const int part = v % 24;
        midi.addEvent(juce::MidiMessage::noteOn(std::min(part + 1, 16), 40 + (v * 7) % 48, (juce::uint8) 100), 0);
        parts.push_back(part);
    }
    for (int p = 0; p < 24; ++p)
        sampler.setPartPreset(p, sampler.findPresetByName("Strings") >= 0 ? sampler.findPresetByName("Strings") : 48);
    sampler.renderNextBlock(out, midi, &parts);

    juce::MidiBuffer empty;
    std::int64_t samples = 0;
    for (auto _ : state)
    {
        sampler.renderNextBlock(out, empty, nullptr);
        benchmark::DoNotOptimize(out.getReadPointer(0)[0]);
        samples += block;
    }
    state.counters["audio_s_per_s"] = benchmark::Counter((double) samples / rate, benchmark::Counter::kIsRate);
}
BENCHMARK(renderVoices)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

void loadFluid(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    sandrel::MultiSampler sampler(true);
    for (auto _ : state)
        if (! sampler.loadBank(fluid))
            state.SkipWithError("FluidR3_GM.sf2 is missing");
}
BENCHMARK(loadFluid)->Unit(benchmark::kMillisecond)->Iterations(3);
}

BENCHMARK_MAIN();
