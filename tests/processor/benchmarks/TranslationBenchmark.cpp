// tr() runs for every painted label and every report line: one hash and one
// comparison per candidate, no allocation that outlives the call.
#include "translation/Translation.h"

#include <benchmark/benchmark.h>

namespace
{
void lookUpKeys(benchmark::State& state)
{
    setUseEnglish(state.range(0) != 0);
    const auto* table = translationTable();
    const auto size = translationTableSize();
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(tr(table[i].spanish));
        i = (i + 1) % size;
    }
    setUseEnglish(false);
}

void lookUpTextsThatAreNotKeys(benchmark::State& state)
{
    setUseEnglish(true);
    const char* texts[] = { "Pista 3", "Compás 12 de 48", "C#m7", "" };
    std::size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(tr(texts[i]));
        i = (i + 1) % 4;
    }
    setUseEnglish(false);
}
}

BENCHMARK(lookUpKeys)->Arg(0)->Arg(1);
BENCHMARK(lookUpTextsThatAreNotKeys);
BENCHMARK_MAIN();
