/*
 * Checks the percussion map, which gives each percussion part a row of five notes, one per kind of
 * hit. Normalising repairs a map, applying one moves the notes already in the score and its
 * variations, and the sampler lookup goes from a mapped note through its column to the sampler's
 * own note.
 */
#include "export/PercussionMap.h"

#include <gtest/gtest.h>

#include <set>

using namespace daw;

TEST(PercussionMap, DefaultRowsHoldFiveDistinctNotes)
{
    const auto map = defaultMapaPercusion();
    EXPECT_EQ(map[0], (std::array<int, 5> { 36, 38, 41, 45, 48 }));
    EXPECT_EQ(map[11], (std::array<int, 5> { 65, 70, 60, 68, 73 }));
    for (const auto& row : map)
        EXPECT_EQ(std::set<int>(row.begin(), row.end()).size(), 5u);
    EXPECT_EQ(normaliseMapaPercusion(map), map);
    EXPECT_EQ(samplerPercussionNotes()[4], (std::array<int, 5> { 62, 63, 64, 65, 53 }));
    EXPECT_STREQ(percussionHitKindName(3), "Golpe en el borde");
}

TEST(PercussionMap, Normalisation)
{
    auto map = defaultMapaPercusion();
    map[0] = { 36, 36, 36, 36, 36 };
    // Entries are settled from left to right. The second 127 is taken, so it moves up and wraps to
    // 0; -1 and 200 take their column defaults 45 and 48; the last 0 is now in use and becomes 1.
    map[1] = { 127, 127, -1, 200, 0 };
    map[2] = { 45, 46, 45, 300, 48 }; // default of column 3 is 51
    map[3] = { 48, 48, 51, 54, -5 };  // default of column 4 is 57
    const auto n = normaliseMapaPercusion(map);
    EXPECT_EQ(n[0], (std::array<int, 5> { 36, 37, 38, 39, 40 }));
    EXPECT_EQ(n[1], (std::array<int, 5> { 127, 0, 45, 48, 1 }));
    EXPECT_EQ(n[2], (std::array<int, 5> { 45, 46, 47, 51, 48 }));
    EXPECT_EQ(n[3], (std::array<int, 5> { 48, 49, 51, 54, 57 }));
    EXPECT_TRUE(isMapaPercusionInRange(n));
    EXPECT_FALSE(isMapaPercusionInRange(map));
}

TEST(PercussionMap, StoringRemapsScoreAndVariations)
{
    const auto old = defaultMapaPercusion();
    engine::Score score = engine::makeEmptyScore();
    // Part 24 uses row 0, where 41 sits in column 2 and so follows that column to 50.
    score[24] = { { 41, 0, 10, 90, 24, 0 }, { 99, 10, 10, 90, 24, 0 } }; // column 2, and no column
    score[10] = { { 41, 0, 10, 90, 10, 0 } };                            // not percussion
    std::vector<engine::Score> variations { score };

    auto requested = old;
    requested[0] = { 36, 36, 50, 36, 36 };
    auto kept = applyMapaPercusion(old, requested, score, variations);
    EXPECT_FALSE(kept.corrected);
    EXPECT_EQ(kept.stored, requested); // in range: kept as given, repeats included
    EXPECT_EQ(score[24][0].pitch, 50);
    EXPECT_EQ(score[24][1].pitch, 99);
    EXPECT_EQ(score[10][0].pitch, 41);
    EXPECT_EQ(variations[0][24][0].pitch, 50);

    auto bad = kept.stored;
    // One value out of range sends the whole map through normalisation, so the repeats accepted
    // above are now spread out too.
    bad[0][2] = 128;
    const auto fixed = applyMapaPercusion(kept.stored, bad, score, variations);
    EXPECT_TRUE(fixed.corrected);
    EXPECT_EQ(fixed.stored, normaliseMapaPercusion(bad));
}

TEST(PercussionMap, SamplerNotesAndCounts)
{
    const auto map = defaultMapaPercusion();
    EXPECT_EQ(samplerPercussionNote(map, 25, 45), 40);  // Snare column 2
    EXPECT_EQ(samplerPercussionNote(map, 25, 100), 40); // no column: column 0
    // Part 28 reads row 4, where 37 is in column 3 and the sampler plays 65. Part 10 is not
    // percussion, so its pitch passes through.
    EXPECT_EQ(samplerPercussionNote(map, 28, 37), 65);
    EXPECT_EQ(samplerPercussionNote(map, 10, 37), 37);
    EXPECT_EQ(scoreNoteCount(engine::makeEmptyScore()), 0);
    engine::Score s = engine::makeEmptyScore();
    s[3].resize(4);
    s[35].resize(2);
    EXPECT_EQ(scoreNoteCount(s), 6);
}
