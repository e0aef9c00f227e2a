/*
 * Checks how bar lengths and default metres are worked out, including defaults for zero or
 * negative input, and that the empty music records begin in their expected state. Most tests are
 * tables of inputs and results, and the melody's own bar length has to agree with the plain metre
 * calculation.
 */
#include "engine/Melody.h"
#include "engine/Metre.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace engine;

TEST(Metre, TicksPerBar)
{
    struct Case
    {
        int ppq, num, den, ticks;
    };
    // A bar is ppq * numerator * 4 / denominator: 480 * 6 * 4 / 8 = 1440. Values of zero or less
    // fall back to 480 and 4/4. For 1/32 at 1 ppq the division gives 0, which is raised to 1 tick.
    const Case cases[] = {
        { 0, 0, 0, 1920 },
        { 480, 4, 4, 1920 },
        { 480, 3, 4, 1440 },
        { 480, 6, 8, 1440 },
        { 480, 7, 8, 1680 },
        { 480, 5, 8, 1200 },
        { 1, 1, 32, 1 },
        { 96, 4, 4, 384 },
        { -5, -1, -1, 1920 },
        { 480, 3, 8, 720 },
        { 32767, 32, 1, 32767 * 32 * 4 },
        { INT_MAX, INT_MAX, 1, INT_MAX }, // capped, no overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(ticksPerBar(c.ppq, c.num, c.den), c.ticks) << c.ppq << " " << c.num << "/" << c.den;
}

TEST(Metre, DefaultMetreOfAMelody)
{
    struct Case
    {
        int num, den, outNum, outDen;
    };
    // A denominator of 16 or 32 becomes 4 while the numerator stays, so 3/16 turns into 3/4. A
    // numerator above 32 is cut to 32, and one of zero or less becomes 4.
    const Case cases[] = { { 4, 4, 4, 4 }, { 6, 8, 6, 8 },  { 2, 2, 2, 2 },   { 3, 16, 3, 4 },
                           { 0, 0, 4, 4 }, { -3, 1, 4, 4 }, { 40, 8, 32, 8 }, { 7, 32, 7, 4 } };
    for (const auto& c : cases)
    {
        const auto m = normaliseDefaultMetre(c.num, c.den);
        EXPECT_EQ(m.numerator, c.outNum) << c.num << "/" << c.den;
        EXPECT_EQ(m.denominator, c.outDen) << c.num << "/" << c.den;
    }
}

TEST(Melody, FreshRecordAndTicksPerBar)
{
    const Melody fresh;
    EXPECT_TRUE(fresh.notes.empty());
    EXPECT_EQ(fresh.ppq, 480);
    EXPECT_EQ(fresh.beats, 4);
    EXPECT_EQ(fresh.bars, 0);
    EXPECT_EQ(fresh.scale, 0);
    EXPECT_EQ(fresh.root, -1);
    EXPECT_EQ(fresh.timeNum, 4);
    EXPECT_EQ(fresh.timeDen, 4);
    EXPECT_EQ(melodyTicksPerBar(fresh), 1920);

    Melody m;
    m.ppq = 0;
    m.timeNum = 0;
    m.timeDen = 0;
    EXPECT_EQ(melodyTicksPerBar(m), 1920);
    m.ppq = 480;
    m.timeNum = 6;
    m.timeDen = 8;
    EXPECT_EQ(melodyTicksPerBar(m), 1440);
    // The denominator is still 8, so this is 5/8: 480 * 5 * 4 / 8 = 1200.
    m.timeNum = 5;
    EXPECT_EQ(melodyTicksPerBar(m), 1200);
    m.ppq = 96;
    m.timeNum = 4;
    m.timeDen = 4;
    EXPECT_EQ(melodyTicksPerBar(m), 384);

    const ImportedPart part;
    EXPECT_TRUE(part.notes.empty());
    EXPECT_TRUE(part.name.empty());
}

TEST(MusicRecords, EmptyScoreAndLanesHaveAllParts)
{
    const auto score = makeEmptyScore();
    // Parts without notes still have a list, so code can index by part number without first adding
    // lists.
    ASSERT_EQ(score.size(), 36u);
    for (const auto& list : score)
        EXPECT_TRUE(list.empty());
    EXPECT_EQ(makeEmptyLanes().size(), 36u);
}

TEST(MusicRecords, BendValueFromCents)
{
    EXPECT_EQ(bendValueFromCents(70.0), 127);
    EXPECT_EQ(bendValueFromCents(-80.0), 0);
    EXPECT_EQ(bendValueFromCents(0.0), 64);
    // One step per cent around 64, with the cents rounded half away from zero before the addition:
    // 12.5 gives 64 + 13, -12.5 gives 64 - 13. Rounding 51.5 afterwards would give 52.
    EXPECT_EQ(bendValueFromCents(12.5), 77);
    EXPECT_EQ(bendValueFromCents(-12.5), 51);
    EXPECT_EQ(bendValueFromCents(63.4), 127);
    EXPECT_EQ(bendValueFromCents(-63.6), 0);
    EXPECT_EQ(bendValueFromCents(1e300), 127);
    EXPECT_EQ(bendValueFromCents(std::nan("")), 64);
}
