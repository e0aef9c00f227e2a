// The 36-part player live at 48 kHz in 512-sample blocks with 64 and 256 sounding
// voices (FluidR3_GM's stereo strings: two voices a note); counters: seconds of
// audio per second, the share of one core the live output takes (target: under
// 5 % for 256 voices) and the voices sounding. Then loading FluidR3_GM.
#include "sampler/MultiSampler.h"
#include "sampler/SF2File.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
const juce::File fluid("/usr/share/sounds/sf2/FluidR3_GM.sf2");

void renderVoices(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const int voices = (int) state.range(0);
    const int notes = voices / 2;
    sandrel::MultiSampler sampler(true);
    if (! sampler.loadBank(fluid))
    {
        state.SkipWithError("FluidR3_GM.sf2 is missing");
        return;
    }
    constexpr int block = 512;
    constexpr double rate = 48000.0;
    sampler.prepareToPlay(rate, block);
    juce::AudioBuffer<float> out(2, block);

    // Start the notes spread over the pitched parts, on sustaining presets (strings), so they keep sounding.
    juce::MidiBuffer midi;
    std::vector<int> parts;
    for (int v = 0; v < notes; ++v)
    {
        const int part = v % 24;
        midi.addEvent(juce::MidiMessage::noteOn(std::min(part + 1, 16), 36 + (v / 24) * 5 + part % 3, (juce::uint8) 100), 0);
        parts.push_back(part);
    }
    // String Ensemble 1 (bank 0, program 48): a looped, sustaining sound.
    int strings = 0;
    const auto bank = sampler.getBank();
    for (size_t i = 0; i < bank->presets.size(); ++i)
        if (bank->presets[i].bank == 0 && bank->presets[i].program == 48)
            strings = (int) i;
    for (int p = 0; p < 24; ++p)
        sampler.setPartPreset(p, strings);
    const juce::MidiBuffer noteOns = midi;
    sampler.renderNextBlock(out, midi, &parts);

    juce::MidiBuffer empty;
    sampler.renderNextBlock(out, empty, nullptr);
    if (out.getMagnitude(0, 0, block) <= 0.0f)
    {
        state.SkipWithError("no sound");
        return;
    }
    std::int64_t samples = 0;
    int blocks = 0;
    for (auto _ : state)
    {
        // Restart the notes now and then, so the sounding voice count stays at the target.
        if (++blocks % 200 == 0)
        {
            sampler.allNotesOff();
            midi = noteOns;
            sampler.renderNextBlock(out, midi, &parts);
        }
        else
            sampler.renderNextBlock(out, empty, nullptr);
        benchmark::DoNotOptimize(out.getReadPointer(0)[0]);
        samples += block;
    }
    state.counters["audio_s_per_s"] = benchmark::Counter((double) samples / rate, benchmark::Counter::kIsRate);
    state.counters["voices"] = sampler.getActiveVoiceCount();
    state.counters["core_percent"] = benchmark::Counter(block / rate / 100.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                  | benchmark::Counter::kInvert);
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
