/*  The Orchestrate tab's costs on a real processor and bank (TimGM6mb):
    - a click on "Generar" until the tab shows the new score (the generation,
      then the report, the roll, the lists and one painted frame of the tab),
      beside the generation alone: the difference is the tab's work (target:
      under 50 ms on top of the generation);
    - one tick of the tab's 100 ms timer while the player plays (download
      panel, transport button, playhead; target: under 1 ms). */
#include "editor/OrchestrateView.h"
#include "editor/TessaranEditor.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
struct Tab
{
    Tab()
    {
        processor.sampler.loadBank(juce::File("/usr/share/sounds/sf2/TimGM6mb.sf2"));
        processor.prepareToPlay(44100.0, 512);
        {
            const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
            for (int i = 0; i < 16; ++i)
            {
                engine::Note n;
                n.pitch = 60 + (i * 7) % 12;
                n.start = i * 480;
                n.duration = 480;
                n.velocity = 90;
                processor.melody.notes.push_back(n);
            }
            processor.melody.ppq = 480;
        }
        processor.updateMelodyBars();
        editor = std::make_unique<TessaranEditor>(processor);
        editor->setSize(680, 800);
    }
    ~Tab() { editor.reset(); }

    TessaranEditor::OrchestrateView& view() { return editor->getOrchestrateView(); }

    juce::ScopedJuceInitialiser_GUI framework;
    TessaranProcessor processor;
    std::unique_ptr<TessaranEditor> editor;
};

void generationAlone(benchmark::State& state)
{
    Tab tab;
    for (auto _ : state)
        benchmark::DoNotOptimize(tab.processor.generate());
}

void clickGenerateToShownScore(benchmark::State& state)
{
    Tab tab;
    auto& view = tab.view();
    for (auto _ : state)
    {
        view.generateButton.onClick();
        const auto image = view.createComponentSnapshot(view.getLocalBounds());
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
}

void timerTickWhilePlaying(benchmark::State& state)
{
    Tab tab;
    auto& view = tab.view();
    view.generate();
    view.playOrchestra();
    for (auto _ : state)
        view.timerTick();
    tab.processor.stopPlayback();
}
} // namespace

BENCHMARK(generationAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(clickGenerateToShownScore)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(timerTickWhilePlaying)->Unit(benchmark::kMicrosecond);
