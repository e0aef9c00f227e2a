/*
 * Pins the minor flag, parallel type and semitone degrees of each scale index from 0 to 12, six of
 * the names, and the answers for indices outside that range.
 */
#include "engine/Scales.h"

#include <gtest/gtest.h>

using namespace engine;

TEST(Scales, NamesMinorAndParallel)
{
    const auto names = scaleNames();
    ASSERT_EQ(names.size(), 13u);
    EXPECT_EQ(names[0], "Mayor");
    EXPECT_EQ(names[2], "Menor armonica");
    EXPECT_EQ(names[9], "Menor melodica");
    EXPECT_EQ(names[10], "Blues");
    EXPECT_EQ(names[11], "Whole tone");
    EXPECT_EQ(names[12], "Octatonica");

    const bool minor[] = { false, true, true, false, true, false, false, false, true, true, true, false, false };
    // A parallel need not point back: 2 leads to 0, while 0 leads to 1. Types 10 to 12 have none,
    // shown as -1.
    const int parallel[] = { 1, 0, 0, 4, 3, 6, 5, 1, 0, 0, -1, -1, -1 };
    for (int t = 0; t < numScaleTypes; ++t)
    {
        EXPECT_EQ(isMinorScale(t), minor[t]) << t;
        EXPECT_EQ(parallelScale(t), parallel[t]) << t;
    }
    EXPECT_FALSE(isMinorScale(-1));
    EXPECT_FALSE(isMinorScale(13));
    EXPECT_EQ(parallelScale(-1), -1);
    EXPECT_EQ(parallelScale(13), -1);
}

TEST(Scales, Degrees)
{
    // Row order is the type index, so a new type needs its row here.
    const std::vector<int> rows[] = {
        { 0, 2, 4, 5, 7, 9, 11 },    { 0, 2, 3, 5, 7, 8, 10 }, { 0, 2, 3, 5, 7, 8, 11 }, { 0, 2, 4, 7, 9 },
        { 0, 3, 5, 7, 10 },          { 0, 2, 3, 5, 7, 9, 10 }, { 0, 2, 4, 5, 7, 9, 10 }, { 0, 2, 4, 6, 7, 9, 11 },
        { 0, 1, 3, 5, 7, 8, 10 },    { 0, 2, 3, 5, 7, 9, 11 }, { 0, 3, 5, 6, 7, 10 },    { 0, 2, 4, 6, 8, 10 },
        { 0, 2, 3, 5, 6, 8, 9, 11 },
    };
    for (int t = 0; t < numScaleTypes; ++t)
        EXPECT_EQ(scaleDegrees(t), rows[t]) << t;
    // Out of range gives the major degrees, whereas parallelScale answers -1.
    EXPECT_EQ(scaleDegrees(13), rows[0]);
    EXPECT_EQ(scaleDegrees(-1), rows[0]);
    EXPECT_EQ(scaleDegrees(12).size(), 8u);
}
