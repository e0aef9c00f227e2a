/*  Writing "orquesta.mid" for a 160-bar, 36-part score in plan mode
    (split, layer tracks, keyswitches, CC7, controller lanes). */
#include "export/MidiFileWriter.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <random>

using namespace daw;

namespace
{
// Everything one write needs, built once and then only read by the timed loop.
struct Piece
{
    engine::Score score = engine::makeEmptyScore();
    engine::CcLanes lanes = engine::makeEmptyLanes();
    std::vector<std::string> names;
    MidiExportOptions options;
};

Piece makePiece()
{
    Piece p;
    // The fixed seed and the plain remainders below give the same piece on each run, so timings
    // can be compared.
    std::mt19937 random(12345);
    const int bars = 160, barTicks = 1920;
    for (int part = 0; part < engine::numParts; ++part)
    {
        p.names.push_back("Parte " + std::to_string(part));
        // Steps of 120, 240, 360 or 480 ticks vary the density: at 120, a part holds 307200 / 120
        // = 2560 notes.
        const int step = 120 * (1 + part % 4);
        for (int t = 0; t < bars * barTicks; t += step)
            p.score[(std::size_t) part].push_back({ 48 + static_cast<int>(random() % 36), t, step - 10,
                                                    60 + static_cast<int>(random() % 60), part,
                                                    static_cast<std::uint8_t>(random() % 8) });
        for (int t = 0; t < bars * barTicks; t += 240)
        {
            p.lanes[(std::size_t) part].push_back({ t, 1, static_cast<int>(random() % 128), part });
            // Controller 128 is pitch bend as cents plus 64, so these values span -10 to +9 cents.
            p.lanes[(std::size_t) part].push_back({ t, 128, 54 + static_cast<int>(random() % 20), part });
        }
    }
    auto settings = defaultBounceSettings();
    settings.bounceSplit = true;
    settings.bounceCapa = true;
    settings.equilibrioCC7 = true;
    // Keyswitches take notes from 12 upwards, well below the score's lowest pitch of 48, so the
    // two never meet.
    for (auto& list : settings.bounceTechs)
        for (std::size_t k = 0; k < list.size(); ++k)
            list[k].note = 12 + static_cast<int>(k);
    addBouncePlan(p.options, settings, true, {});
    for (int b = 0; b < bars; ++b)
        p.options.barStarts.push_back(b * barTicks);
    return p;
}
}

static void writeOrquestaMidi(benchmark::State& state)
{
    // Built before the loop, so its cost is not measured.
    const auto piece = makePiece();
    const auto file = juce::File::createTempFile(".mid");
    const auto path = file.getFullPathName().toStdString();
    // The path stays the same, so later rounds time the replacement of an existing file.
    for (auto _ : state)
        benchmark::DoNotOptimize(writeMidiFile(path, piece.score, piece.names, piece.lanes, piece.options));
    // Read the size before the file is deleted.
    state.SetLabel(juce::String(file.getSize() / 1024).toStdString() + " KiB");
    file.deleteFile();
}
BENCHMARK(writeOrquestaMidi)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
