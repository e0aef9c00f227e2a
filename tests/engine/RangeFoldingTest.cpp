#include "engine/RangeFolding.h"

#include <gtest/gtest.h>

using namespace engine;

namespace
{
Note note(int part, int pitch, int start = 0)
{
    Note n;
    n.part = part;
    n.pitch = pitch;
    n.start = start;
    n.duration = 240;
    n.velocity = 90;
    n.articulation = 3;
    return n;
}

std::vector<int> pitches(const NoteList& notes)
{
    std::vector<int> v;
    for (const auto& n : notes)
        v.push_back(n.pitch);
    return v;
}

std::vector<Rango> userRangeFor(int part, int desde, int hasta)
{
    std::vector<Rango> user(static_cast<size_t>(part + 1));
    user[static_cast<size_t>(part)] = { desde, hasta };
    return user;
}
}

TEST(RangeFolding, FoldsByWholeOctaves)
{
    struct Case
    {
        int desde, hasta;
        std::vector<int> in, out;
    };
    const Case cases[] = {
        { 60, 72, { 60, 72, 40, 90, 59 }, { 60, 72, 64, 66, 71 } },
        { 60, 64, { 55, 74, 62 }, { 62, 62 } },     // 55 -> 67 -> 55: dropped
        { 70, 50, { 40, 75, 60 }, { 52, 63, 60 } }, // entered high-first
        { 60, 61, { 50, 70 }, {} },                 // nothing fits: empty part
    };
    for (const auto& c : cases)
    {
        Score s = makeEmptyScore();
        for (int i = 0; i < static_cast<int>(c.in.size()); ++i)
            s[11].push_back(note(11, c.in[static_cast<size_t>(i)], i * 240));
        foldScoreIntoRanges(s, userRangeFor(11, c.desde, c.hasta));
        EXPECT_EQ(pitches(s[11]), c.out) << c.desde << ".." << c.hasta;
        EXPECT_EQ(s.size(), 36u);
    }
}

TEST(RangeFolding, KeepsEverythingButThePitch)
{
    Score s = makeEmptyScore();
    s[11] = { note(11, 40, 0), note(11, 62, 240), note(11, 90, 480) };
    foldScoreIntoRanges(s, userRangeFor(11, 60, 72));
    ASSERT_EQ(s[11].size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(s[11][i].start, static_cast<int>(i) * 240);
        EXPECT_EQ(s[11][i].duration, 240);
        EXPECT_EQ(s[11][i].velocity, 90);
        EXPECT_EQ(s[11][i].part, 11);
        EXPECT_EQ(s[11][i].articulation, 3);
    }
}

TEST(RangeFolding, OneBoundSetUsesTheCatalogueForTheOther)
{
    // Flutes: catalogue 62..96; user high 80 only.
    Score s = makeEmptyScore();
    s[0] = { note(0, 50), note(0, 95) };
    foldScoreIntoRanges(s, userRangeFor(0, -1, 80));
    EXPECT_EQ(pitches(s[0]), (std::vector<int> { 62, 71 }));
}

TEST(RangeFolding, EveryPitchedPartFoldsIntoItsEffectiveRange)
{
    // Parts without a user range fold into the catalogue range: bassoons
    // 36..74, violins II 55..100, double basses 28..67; percussion notes name
    // instruments and stay; the guide line stays unless the user set its range.
    struct Case
    {
        int part;
        std::vector<int> in, out;
    };
    const Case cases[] = {
        { 3, { 10, 120, 50 }, { 46, 72, 50 } }, // user entry (-1, -1)
        { 12, { 10, 120 }, { 58, 96 } },        // no user entry at all
        { 15, { 24, 27, 28 }, { 36, 39, 28 } }, // below the lowest string
        { 11, { 10, 120 }, { 70, 72 } },        // the user's 60..72
        { 16, { 40, 100 }, { 40, 100 } },       // the guide, no user range
        { 24, { 10, 120 }, { 10, 120 } },       // percussion
        { 30, { 10, 120 }, { 10, 120 } },
    };
    Score s = makeEmptyScore();
    for (const auto& c : cases)
        for (size_t i = 0; i < c.in.size(); ++i)
            s[static_cast<size_t>(c.part)].push_back(note(c.part, c.in[i], static_cast<int>(i) * 240));

    std::vector<Rango> user(36);
    user[11] = { 60, 72 };
    user[24] = { 60, 72 };
    user[30] = { 60, 72 };
    user.resize(12); // parts 12 and later have no entry; 24 and 30 are percussion anyway
    foldScoreIntoRanges(s, user);
    for (const auto& c : cases)
        EXPECT_EQ(pitches(s[static_cast<size_t>(c.part)]), c.out) << "part " << c.part;

    // A range the user gives the guide folds it like any other part.
    Score guide = makeEmptyScore();
    guide[16] = { note(16, 40), note(16, 100) };
    foldScoreIntoRanges(guide, userRangeFor(16, 50, 90));
    EXPECT_EQ(pitches(guide[16]), (std::vector<int> { 52, 88 }));
}

TEST(RangeFolding, FoldPitchIntoRange)
{
    EXPECT_EQ(foldPitchIntoRange(60, 60, 72), 60);
    EXPECT_EQ(foldPitchIntoRange(72, 60, 72), 72);
    EXPECT_EQ(foldPitchIntoRange(-30, 0, 11), 6);
    EXPECT_EQ(foldPitchIntoRange(55, 60, 64), -1);
}
