/*
 * Checks how a form is laid out in time: buildFormTimeline turns sections into entries with tempo,
 * metre, key and start tick plus a closing ritardando, and buildBarGrid turns the same sections
 * into bar starts and lengths. The tests first fix the tempo and metre rules, then query the
 * finished timeline for seconds and tempo at a tick, including positions before the start and past
 * the end. The last test holds the two builders together, since both must place a section's bars
 * on the same ticks.
 */
#include "engine/FormTimeline.h"

#include <gtest/gtest.h>

#include <climits>

using namespace engine;

namespace
{
// A tempo, numerator or denominator of 0 means not set: the timeline then picks the tempo itself
// and takes the metre from its arguments.
Seccion section(int bars, int tempo = 0, int num = 0, int den = 0, int transp = 0)
{
    Seccion s;
    s.bars = bars;
    s.tempo = tempo;
    s.meterNum = num;
    s.meterDen = den;
    s.transp = transp;
    return s;
}

Form formOf(std::initializer_list<Seccion> sections)
{
    Form f;
    f.sections = sections;
    return f;
}

std::vector<int> bpms(const FormTimeline& t)
{
    std::vector<int> v;
    for (const auto& e : t.entries)
        v.push_back(e.bpm);
    return v;
}
}

TEST(FormTimeline, TempoArcAndRitardandoOfFourSections)
{
    const auto f = formOf({ section(8), section(8), section(8), section(8) });
    // The arguments after the form are base tempo, default numerator and denominator, ticks per
    // quarter, key and minor flag. The four automatic tempo factors are 1, 1.04, 1.08 and 0.92.
    const auto t = buildFormTimeline(f, 100, 4, 4, 480, 0, false);
    EXPECT_EQ(bpms(t), (std::vector<int> { 100, 104, 108, 92 }));
    EXPECT_EQ(t.totalBars, 32);
    EXPECT_EQ(t.totalBeats, 128);
    EXPECT_EQ(t.ppq, 480);
    EXPECT_EQ(t.endTick(), 32 * 1920);
    // The slowing covers the last two bars, 3840 ticks, with a point on each quarter. The factor
    // falls in equal steps from 1 to 0.7, so 0.3 / 8 = 0.0375 a step, and the first point is
    // already one step down.
    ASSERT_EQ(t.ritardando.size(), 8u);
    for (int j = 0; j < 8; ++j)
    {
        EXPECT_EQ(t.ritardando[j].tick, 32 * 1920 - 3840 + j * 480);
        EXPECT_NEAR(t.ritardando[j].factor, 1.0 - (j + 1) * 0.0375, 1e-12);
    }
    EXPECT_NEAR(t.ritardando[0].factor, 0.9625, 1e-12);
    EXPECT_NEAR(t.ritardando[7].factor, 0.7, 1e-12);
    EXPECT_EQ(t.entries[2].startTick, 16 * 1920);
}

TEST(FormTimeline, AutomaticAndOwnTempos)
{
    EXPECT_EQ(bpms(buildFormTimeline(formOf({ section(8) }), 100, 4, 4, 480, 0, false)), (std::vector<int> { 92 }));
    EXPECT_EQ(bpms(buildFormTimeline(formOf({ section(8), section(8) }), 100, 4, 4, 480, 0, false)),
              (std::vector<int> { 100, 92 }));
    // A section's own tempo skips the automatic factors and is only capped: 300 becomes 240, and
    // 50 in the last section is not slowed to 46.
    EXPECT_EQ(bpms(buildFormTimeline(formOf({ section(8, 300), section(8, 50) }), 100, 4, 4, 480, 0, false)),
              (std::vector<int> { 240, 50 }));
    // 40 x 0.92 = 36.8 -> 37 -> raised to 40; base 0 counts as 100; 250 x 1.0 capped at 240.
    EXPECT_EQ(bpms(buildFormTimeline(formOf({ section(8) }), 40, 4, 4, 480, 0, false)), (std::vector<int> { 40 }));
    EXPECT_EQ(bpms(buildFormTimeline(formOf({ section(8), section(8) }), 0, 4, 4, 480, 0, false)),
              (std::vector<int> { 100, 92 }));
    EXPECT_EQ(bpms(buildFormTimeline(formOf({ section(8), section(8) }), 250, 4, 4, 480, 0, false)),
              (std::vector<int> { 240, 230 }));
    // Halves away from zero: 125 x 1.06 = 132.5 -> 133 (three sections: 1, 1.06, 0.92).
    EXPECT_EQ(bpms(buildFormTimeline(formOf({ section(8), section(8), section(8) }), 125, 4, 4, 480, 0, false)),
              (std::vector<int> { 125, 133, 115 }));
    EXPECT_EQ(bpms(buildFormTimeline(formOf({ section(8) }), INT_MAX, 4, 4, 480, 0, false)), (std::vector<int> { 240 }));
}

TEST(FormTimeline, MetreKeysAndDefaults)
{
    const auto f = formOf({ section(2, 0, 5, 8), section(2, 0, 3, 8, -5), section(0), section(-3, 0, 99, 0, 12) });
    const auto t = buildFormTimeline(f, 100, 0, 0, 0, 2, true);
    ASSERT_EQ(t.entries.size(), 4u);
    EXPECT_EQ(t.ppq, 480);
    // At 480 ticks per quarter a 5/8 bar has 1920 x 5 / 8 = 1200 ticks. That is 2.5 quarters, and
    // beatsPerBar keeps the whole 2; 3/8 gives 720 ticks and 1.
    EXPECT_EQ(t.entries[0].ticksPerBar, 1200);
    EXPECT_EQ(t.entries[0].beatsPerBar, 2);
    EXPECT_EQ(t.entries[1].ticksPerBar, 720);
    EXPECT_EQ(t.entries[1].beatsPerBar, 1);
    EXPECT_EQ(t.entries[1].key, 9); // D transposed -5
    EXPECT_EQ(t.entries[2].bars, 1);
    EXPECT_EQ(t.entries[2].numerator, 4);
    EXPECT_EQ(t.entries[2].denominator, 4);
    EXPECT_EQ(t.entries[3].bars, 1);
    EXPECT_EQ(t.entries[3].numerator, 32);
    EXPECT_EQ(t.entries[3].key, 2);
    for (const auto& e : t.entries)
        EXPECT_EQ(e.minor, 1);
    EXPECT_EQ(t.totalBars, 6);
    EXPECT_EQ(t.entries[1].startTick, 2400);
    EXPECT_EQ(t.entries[2].startTick, 2400 + 1440);

    const auto keyed = buildFormTimeline(formOf({ section(8, 0, 0, 0, -12) }), 100, 4, 4, 480, -25, false);
    EXPECT_EQ(keyed.entries[0].key, 11);

    const auto empty = buildFormTimeline(Form {}, 100, 4, 4, 96, 0, false);
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(empty.ppq, 96);
    EXPECT_EQ(empty.totalBars, 0);
    EXPECT_DOUBLE_EQ(empty.totalSeconds, 0.0);
    EXPECT_EQ(buildFormTimeline(Form {}, 100, 4, 4, -1, 0, false).ppq, 480);
}

TEST(FormTimeline, RitardandoThresholdAndShortLastSection)
{
    EXPECT_TRUE(buildFormTimeline(formOf({ section(3) }), 100, 4, 4, 480, 0, false).ritardando.empty());

    const auto t = buildFormTimeline(formOf({ section(3), section(1, 0, 3, 4) }), 100, 4, 4, 480, 0, false);
    const int end = t.endTick();
    EXPECT_EQ(end, 3 * 1920 + 1440);
    // Only the last section is slowed, even though its single bar is shorter than the usual two:
    // 1440 ticks make three points, 0.1 apart.
    ASSERT_EQ(t.ritardando.size(), 3u);
    const int ticks[] = { end - 1440, end - 960, end - 480 };
    const double factors[] = { 0.9, 0.8, 0.7 };
    for (int j = 0; j < 3; ++j)
    {
        EXPECT_EQ(t.ritardando[j].tick, ticks[j]);
        EXPECT_NEAR(t.ritardando[j].factor, factors[j], 1e-12);
    }

    // A bar shorter than a quarter still gets one point.
    const auto tiny = buildFormTimeline(formOf({ section(4, 0, 1, 32) }), 100, 4, 4, 480, 0, false);
    // Two 1/32 bars last 120 ticks, less than a quarter, so the count is raised to one and that
    // point takes the whole drop to 0.7.
    ASSERT_EQ(tiny.ritardando.size(), 1u);
    EXPECT_NEAR(tiny.ritardando[0].factor, 0.7, 1e-12);
}

TEST(FormTimeline, SecondsAndTempoQueries)
{
    const auto t = buildFormTimeline(formOf({ section(4, 120) }), 100, 4, 4, 480, 0, false);
    // Two bars at 120 take 4 s. The eight slowed quarters take 0.5 s / factor each, from 0.519 to
    // 0.714, about 4.864 together.
    EXPECT_NEAR(t.totalSeconds, 8.8644, 1e-4);
    EXPECT_NEAR(t.secondsAtTick(2 * 1920), 4.0, 1e-12);
    EXPECT_NEAR(t.secondsAtTick(480), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(t.secondsAtTick(0), 0.0);
    EXPECT_DOUBLE_EQ(t.secondsAtTick(-100), 0.0);
    // Past the end the last tempo (120 x 0.7 = 84) goes on.
    EXPECT_NEAR(t.secondsAtTick(t.endTick() + 480), t.totalSeconds + 60.0 / 84.0, 1e-9);
    // Inside a ritardando step.
    EXPECT_NEAR(t.secondsAtTick(2 * 1920 + 240), 4.0 + 0.25 / 0.9625, 1e-12);

    EXPECT_EQ(t.tempoAtTick(0), 120);
    EXPECT_EQ(t.tempoAtTick(2 * 1920), 116); // 120 x 0.9625 = 115.5 -> 116
    EXPECT_NEAR(t.tempoAtPosition(2 * 1920 - 0.5), 120.0, 1e-12);
    EXPECT_NEAR(t.tempoAtPosition(1e12), 84.0, 1e-12);
    EXPECT_NEAR(t.tempoAtPosition(-50.0), 120.0, 1e-12);
    EXPECT_NEAR(t.ticksPerSecondAt(0), 960.0, 1e-12);

    // Section boundaries change the tempo.
    const auto two = buildFormTimeline(formOf({ section(1, 60), section(1, 120) }), 100, 4, 4, 480, 0, false);
    EXPECT_NEAR(two.secondsAtTick(1920), 4.0, 1e-12);
    EXPECT_NEAR(two.totalSeconds, 6.0, 1e-12);
    EXPECT_EQ(two.tempoAtTick(1919), 60);
    EXPECT_EQ(two.tempoAtTick(1920), 120);

    const FormTimeline none;
    EXPECT_EQ(none.tempoAtTick(0), 100);
    EXPECT_EQ(none.tempoAtTick(5000), 100);
    EXPECT_DOUBLE_EQ(none.secondsAtTick(1000), 0.0);
    EXPECT_EQ(none.endTick(), 0);
}

TEST(FormTimeline, ExtremeValuesDoNotOverflow)
{
    Form f;
    for (int i = 0; i < 64; ++i)
        f.sections.push_back(section(64, 0, 32, 1));
    // A 32/1 bar at 32767 ticks per quarter has 4194176 ticks, so 4096 such bars reach about
    // 1.7e10, far past INT_MAX. The end must stop at INT_MAX, and starts may then be equal but not
    // go back.
    const auto t = buildFormTimeline(f, 100, 4, 4, 32767, 0, false);
    EXPECT_EQ(t.endTick(), INT_MAX);
    for (std::size_t i = 1; i < t.entries.size(); ++i)
        EXPECT_GE(t.entries[i].startTick, t.entries[i - 1].startTick);
    EXPECT_GT(t.totalSeconds, 0.0);
}

TEST(BarGrid, BuildAndQueries)
{
    const auto f = formOf({ section(2), section(1, 0, 3, 4), section(0, 0, 6, 8) });
    const auto g = buildBarGrid(f, 480, 4, 4);
    // The lengths are 1920 for 4/4 and 1440 for both 3/4 and 6/8. The last section asks for 0 bars
    // and counts as 1, so there are four bars ending at 6720.
    EXPECT_EQ(g.starts, (std::vector<int> { 0, 1920, 3840, 5280 }));
    EXPECT_EQ(g.lengths, (std::vector<int> { 1920, 1920, 1440, 1440 }));
    EXPECT_EQ(g.size(), 4);

    EXPECT_EQ(g.barAtTick(-5), 0);
    EXPECT_EQ(g.barAtTick(0), 0);
    EXPECT_EQ(g.barAtTick(1919), 0);
    EXPECT_EQ(g.barAtTick(1920), 1);
    EXPECT_EQ(g.barAtTick(5279), 2);
    EXPECT_EQ(g.barAtTick(1000000), 3);

    EXPECT_EQ(g.barStart(-1), 0);
    EXPECT_EQ(g.barStart(2), 3840);
    // An index one past the last bar gives the end of the grid, 5280 + 1440, and larger ones stay
    // there.
    EXPECT_EQ(g.barStart(4), 6720);
    EXPECT_EQ(g.barStart(99), 6720);

    EXPECT_EQ(g.barLength(-1), 1920);
    EXPECT_EQ(g.barLength(2), 1440);
    EXPECT_EQ(g.barLength(50), 1440);

    const BarGrid empty;
    EXPECT_EQ(empty.barAtTick(500), 0);
    EXPECT_EQ(empty.barStart(3), 0);
    EXPECT_EQ(empty.barLength(3), 1920);

    // ppq 96 gives 384-tick bars; defaults below 1 count as 480 and 4/4.
    EXPECT_EQ(buildBarGrid(formOf({ section(2) }), 96, 4, 4).lengths, (std::vector<int> { 384, 384 }));
    EXPECT_EQ(buildBarGrid(formOf({ section(1) }), 0, 0, 0).lengths, (std::vector<int> { 1920 }));
    EXPECT_EQ(buildBarGrid(formOf({ section(1) }), 480, 6, 8).lengths, (std::vector<int> { 1440 }));
    EXPECT_TRUE(buildBarGrid(Form {}, 480, 4, 4).starts.empty());
}

TEST(BarGrid, AgreesWithTheTimeline)
{
    const auto f = formOf({ section(3, 0, 7, 8), section(5), section(2, 0, 2, 2) });
    const auto g = buildBarGrid(f, 240, 3, 4);
    // Both calls must get the same defaults, 240 ticks and 3/4, but the grid takes the ticks
    // before the metre and the timeline after it.
    const auto t = buildFormTimeline(f, 100, 3, 4, 240, 0, false);
    ASSERT_EQ(g.size(), t.totalBars);
    EXPECT_EQ(g.barStart(g.size()), t.endTick());
    int bar = 0;
    for (const auto& e : t.entries)
    {
        EXPECT_EQ(g.barStart(bar), e.startTick);
        EXPECT_EQ(g.barLength(bar), e.ticksPerBar);
        bar += e.bars;
    }
}
