// The voice-leading judge over many melodies the arranger was not written
// against: the hymn-tune-like melodies of tests/data/engine and every tenth
// tune of the folk corpus. Prints, per voice pair, the parallel fifths,
// octaves and crossings per 100 changes of the chorale (style 0), and in
// every style the share of the melody's time during which a part sounds a
// semitone from it, for the arrangement as the engine returns it;
// then times one judged arrangement.
#include "tests/engine/VoiceLeadingJudge.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace
{
using namespace voice_judge;

constexpr int judgedBars = 32;

const std::vector<Tune>& judgedTunes()
{
    static const std::vector<Tune> tunes = [] {
        auto list = readTunes(choralePath(), 0, 1, 1000);
        const auto corpus = readTunes(corpusPath(), 5, 10, 1000);
        list.insert(list.end(), corpus.begin(), corpus.end());
        return list;
    }();
    return tunes;
}

void printPairs(const char* title, const ChoraleFigures& f)
{
    std::printf("  %s: %d changes\n  per 100 changes   fifths  octaves  crossings\n", title, f.changes);
    for (int i = 0; i < numPairs; ++i)
    {
        const auto& p = f.pair[static_cast<std::size_t>(i)];
        std::printf("  %-16s %7.2f  %7.2f  %9.2f\n", pairName(i), ChoraleFigures::per100(p.fifths, f.changes),
                    ChoraleFigures::per100(p.octaves, f.changes), ChoraleFigures::per100(p.crossings, f.changes));
    }
    std::printf("  %-16s %7.2f  %7.2f  %9.2f\n", "all pairs", ChoraleFigures::per100(f.fifths(), f.changes),
                ChoraleFigures::per100(f.octaves(), f.changes), ChoraleFigures::per100(f.crossings(), f.changes));
}

void printChorale(const char* title)
{
    ChoraleFigures all, chorales, corpus;
    for (const auto& tune : judgedTunes())
    {
        const auto a = arrangeLikeTheDriver(melodyOf(tune), 0, judgedBars);
        const auto f = judgeChorale(a.score);
        all.add(f);
        (tune.id.rfind("chorale-", 0) == 0 ? chorales : corpus).add(f);
    }
    std::printf("\nStyle 0, %s: %zu melodies\n", title, judgedTunes().size());
    printPairs("hymn tunes", chorales);
    printPairs("folk tunes", corpus);
    printPairs("all", all);
}

void printClashes(const char* title)
{
    std::printf("\nA semitone from the sounding melody, %% of its time (%s)\n", title);
    for (int style = 0; style < engine::numStyles; ++style)
    {
        ClashFigures all;
        for (const auto& tune : judgedTunes())
            all.add(judgeClashes(arrangeLikeTheDriver(melodyOf(tune), style, judgedBars).score));
        std::printf("  style %2d  %6.3f %%   parts:", style, all.percent());
        for (int p = 0; p < engine::numPitchedParts; ++p)
            if (all.byPart[static_cast<std::size_t>(p)] * 10000 > all.melodyTime) // above 0.01 %
                std::printf(" %d %.3f", p,
                            100.0 * static_cast<double>(all.byPart[static_cast<std::size_t>(p)])
                                / static_cast<double>(all.melodyTime));
        std::printf("\n");
    }
}

void BM_ArrangeAndJudgeChorale(benchmark::State& state)
{
    const auto melody = melodyOf(judgedTunes().front());
    for (auto _ : state)
    {
        const auto a = arrangeLikeTheDriver(melody, 0, judgedBars);
        benchmark::DoNotOptimize(judgeChorale(a.score).changes);
    }
}
BENCHMARK(BM_ArrangeAndJudgeChorale)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    printChorale("the arrangement");
    printClashes("the arrangement");
    std::fflush(stdout);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
