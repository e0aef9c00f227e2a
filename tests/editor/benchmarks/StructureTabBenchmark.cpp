// The editor's tabs (the Export tab's refresh is in ExportTabBenchmark.cpp). The Structure
// tab: rebuilding the rows of a 64-section form (target: under 30 ms)
// and one column layout pass.
#include "editor/StructureView.h"

#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>

namespace
{
void rebuild64Sections(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessaranProcessor processor;
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        processor.formEdit.sections.clear();
        for (int i = 0; i < 64; ++i)
        {
            engine::Seccion section;
            section.setName("S" + std::to_string(i + 1));
            section.tempo = i % 3 == 0 ? 95 : 0;
            processor.formEdit.sections.push_back(section);
        }
    }
    TessaranEditor::StructureView view(processor);
    view.setSize(680, 700);
    for (auto _ : state)
        view.rebuild();
    state.counters["rows"] = view.getNumRows();
}
BENCHMARK(rebuild64Sections)->Unit(benchmark::kMillisecond);

void columnLayoutPass(benchmark::State& state)
{
    int width = 400;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(structuretab::columnLayout(width));
        width = width >= 1400 ? 400 : width + 1;
    }
}
BENCHMARK(columnLayoutPass);
}

int main(int argc, char** argv)
{
    testing_support::installTemporaryHome();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
