// One generation of a 160-bar piece in every style, and one set of 6
// variations, through the real processor on a fixed melody and seed. After the
// runs the slowest style of each kind is printed. Targets: one generation under
// 50 ms and 6 variations under 300 ms in every style.
#include "engine/Form.h"
#include "processor/TessaranProcessor.h"

#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
constexpr int pieceBars = 160;
constexpr int styleCount = 23;

/** A four-bar chorale phrase in G major, quarter notes ending on a half note. */
engine::Melody choralePhrase()
{
    engine::Melody m;
    const int pitches[] = { 67, 67, 69, 71, 72, 71, 69, 67, 69, 71, 69, 67, 66, 64, 62 };
    int tick = 0;
    for (int i = 0; i < 15; ++i)
    {
        engine::Note n;
        n.pitch = pitches[i];
        n.start = tick;
        n.duration = i == 14 ? 960 : 480;
        n.velocity = 90;
        n.part = 16;
        m.notes.push_back(n);
        tick += n.duration;
    }
    m.bars = 4;
    m.root = 7;
    m.scale = 0;
    return m;
}

/** A processor with the phrase, the style and a 160-bar edited form. */
std::unique_ptr<TessaranProcessor> makeProcessor(int style)
{
    auto p = std::make_unique<TessaranProcessor>();
    p->melody = choralePhrase();
    p->generationSettings.style = style;
    p->formEdit = engine::scaleFormToBars(engine::formPresets()[0], pieceBars);
    p->formEditActive = true;
    return p;
}

void oneGeneration(benchmark::State& state)
{
    auto p = makeProcessor(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(p->runGeneration(12345));
    state.SetLabel("style " + std::to_string(state.range(0)));
}

void sixVariations(benchmark::State& state)
{
    auto p = makeProcessor(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(p->generateVariations(6));
    state.SetLabel("style " + std::to_string(state.range(0)));
}

/** The console report, plus the slowest style of every benchmark at the end. */
class WorstStyleReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const std::string name = run.benchmark_name();
            const std::string family = name.substr(0, name.find('/'));
            const double ms = run.GetAdjustedRealTime() * unitToMs(run.time_unit);
            auto& worst = worstByFamily[family];
            if (ms > worst.first)
                worst = { ms, run.report_label };
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& entry : worstByFamily)
            std::printf("worst %s: %s, %.1f ms\n", entry.first.c_str(), entry.second.second.c_str(), entry.second.first);
    }

private:
    static double unitToMs(benchmark::TimeUnit unit)
    {
        switch (unit)
        {
            case benchmark::kNanosecond: return 1.0e-6;
            case benchmark::kMicrosecond: return 1.0e-3;
            case benchmark::kMillisecond: return 1.0;
            default: return 1000.0;
        }
    }

    std::map<std::string, std::pair<double, std::string>> worstByFamily;
};
}

BENCHMARK(oneGeneration)->DenseRange(0, styleCount - 1)->Unit(benchmark::kMillisecond)->MinTime(0.3);
BENCHMARK(sixVariations)->DenseRange(0, styleCount - 1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char** argv)
{
    testing_support::installTemporaryHome();
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    WorstStyleReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
