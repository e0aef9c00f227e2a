// The Export tab's refresh of summary and table on a 160-bar, 36-part score with long,
// short and layer tracks (target: under 20 ms, so the tab keeps up with typing).
#include "editor/BounceView.h"

#include <benchmark/benchmark.h>

namespace
{
void refreshSummary160Bars(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessaranProcessor processor;
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        processor.generationSettings.style = 4;
        // Four notes of 480 ticks to a bar: the last ends at 32 * 480 = 15360, which matches 8
        // bars of 1920 ticks.
        for (int i = 0; i < 32; ++i)
            processor.melody.notes.push_back({ 60 + (i * 5) % 12, i * 480, 480, 90, 16, 0 });
        processor.melody.bars = 8;
        processor.formEdit.sections.clear();
        // Ten sections of 16 bars make the 160 bars, each section twice as long as the melody.
        for (int s = 0; s < 10; ++s)
        {
            engine::Seccion section;
            section.setName("S" + std::to_string(s + 1));
            section.bars = 16;
            section.intensity = 2;
            processor.formEdit.sections.push_back(section);
        }
        processor.bounceSettings.bounceSplit = true;
        processor.bounceSettings.bounceCapa = true;
    }
    processor.applyEditedForm();
    // The view is built only on a finished score: a failed generation reports an error and returns
    // before the timed loop.
    if (! processor.runGeneration(77))
    {
        state.SkipWithError("generation failed");
        return;
    }
    TessaranEditor::BounceView view(processor);
    view.setSize(680, 760);
    for (auto _ : state)
        view.refreshSummary();
    // Read after the loop, so it counts the rows the last refresh left and shows the size of what
    // was timed.
    state.counters["tracks"] = static_cast<double>(view.getGuideRows().size());
    int notes = 0;
    for (const auto& part : processor.score)
        notes += static_cast<int>(part.size());
    state.counters["notes"] = notes;
}
BENCHMARK(refreshSummary160Bars)->Unit(benchmark::kMillisecond);
}
