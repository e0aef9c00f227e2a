/*  The editor's costs: building the editor on a processor up to its first
    painted frame; painting the piano roll with 10000 notes at 1000 x 400 px
    (target: well inside one 60 Hz frame, under 4 ms); a drag-out of the base
    melody, whose files provider writes "melodia_base.mid". */
#include "editor/MidiRoll.h"
#include "editor/TessLookAndFeel.h"
#include "editor/TessaranEditor.h"

#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <random>

namespace
{
// The fixed seed gives every run the same notes. They come out in order of start, as each step
// forward is one to three quarters of `ppq`: at 480, steps of 120, 240 or 360 ticks against
// lengths of 240 to 719, so neighbours often overlap.
engine::NoteList manyNotes(int count, int ppq)
{
    std::mt19937 random(4242);
    engine::NoteList notes;
    int tick = 0;
    for (int i = 0; i < count; ++i)
    {
        engine::Note n;
        n.pitch = 36 + (int) (random() % 60);
        n.start = tick;
        n.duration = ppq / 2 + (int) (random() % (unsigned) ppq);
        n.velocity = 90;
        notes.push_back(n);
        tick += ppq / 4 * (1 + (int) (random() % 3));
    }
    return notes;
}

// The processor is built once, outside the timed loop; each pass pays for a new editor, its first
// paint and its destruction at the closing brace.
void editorToFirstPaint(benchmark::State& state)
{
    TessaranProcessor processor;
    for (auto _ : state)
    {
        TessaranEditor editor(processor);
        const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true);
        benchmark::DoNotOptimize(image.getPixelAt(10, 10));
    }
}

void paintRoll(benchmark::State& state, bool wholePiece)
{
    TessLookAndFeel lookAndFeel;
    MidiRoll roll;
    roll.setLookAndFeel(&lookAndFeel);
    roll.setSize(1000, 400);
    auto notes = manyNotes(10000, 480);
    roll.editNotes(&notes, 480, 4);
    // Covers the pitches 36 to 95 that manyNotes() gives, so no note is left out for its height.
    roll.getModel().setPitchWindow(36, 96);
    if (! wholePiece)
    {
        RollPointer zoom;
        zoom.x = 500.0f;
        zoom.ctrl = true;
        // Twelve wheel steps with ctrl held at x = 500, the middle of the roll; the span counter
        // below reports the range they leave in view.
        for (int i = 0; i < 12; ++i)
            roll.getModel().wheel(zoom, 0.0f, 1.0f);
    }
    juce::Image image(juce::Image::ARGB, 1000, 400, true);
    for (auto _ : state)
    {
        juce::Graphics g(image);
        roll.paintEntireComponent(g, false);
    }
    state.counters["span"] = roll.getModel().span();
    roll.setLookAndFeel(nullptr);
}

void dragOutWritesTheMelodyFile(benchmark::State& state)
{
    TessaranProcessor processor;
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        processor.melody.notes = manyNotes(64, 480);
    }
    MidiRoll roll;
    roll.setSize(1000, 400);
    roll.editNotes(&processor.melody.notes, 480, 4);
    // A failed export returns false and adds no file; the path is read only once the export has
    // succeeded.
    roll.dragFilesProvider = [&](juce::StringArray& files) {
        if (! processor.exportBaseMelodyMidi())
            return false;
        files.add(processor.lastPistaPath);
        return true;
    };
    // The press position stays at (300, 200) whatever `x` and `y` are, so an event at x = 320
    // reads as a drag of 20 px.
    const auto event = [&](float x, float y) {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 1.0f, 0, 0, 0, 0, &roll, &roll,
                                now, { 300.0f, 200.0f }, now, 1, true);
    };
    for (auto _ : state)
    {
        roll.mouseDown(event(300.0f, 200.0f));
        roll.mouseDrag(event(320.0f, 200.0f));
        roll.mouseUp(event(320.0f, 200.0f));
    }
}
}

BENCHMARK(editorToFirstPaint)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paintRoll, wholePiece10000Notes, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(paintRoll, zoomedIn10000Notes, false)->Unit(benchmark::kMillisecond);
BENCHMARK(dragOutWritesTheMelodyFile)->Unit(benchmark::kMillisecond);

// The temporary home is installed before the framework starts and any benchmark builds a
// processor; `framework` then lives until main returns, so the benchmarks here create none
// themselves.
int main(int argc, char** argv)
{
    testing_support::installTemporaryHome();
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
