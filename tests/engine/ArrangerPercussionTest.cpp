/*
 * Checks which percussion hits a chord produces in different styles, and how the note map behind
 * them is repaired. The style tests share one fixture that holds form, bar grid, note map and
 * score; each chord call runs the three writing phases on it and adds to the same score. Results
 * are read back per instrument as pitch, start, duration and velocity. Two lower-level tests cover
 * the map and the single hit on their own.
 */
#include "engine/ArrangerPercussion.h"

#include "engine/ArrangerTextures.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace engine;

namespace
{
using Hit = std::tuple<int, int, int, int>; // pitch, start, duration, velocity

std::vector<Hit> hits(const NoteList& list)
{
    std::vector<Hit> v;
    for (const auto& n : list)
        v.emplace_back(n.pitch, n.start, n.duration, n.velocity);
    return v;
}

// Eight bars of 4/4 in one section with a chosen intensity. Hits pile up over successive chord
// calls, so a test that needs a clean score makes a second Bench.
struct Bench
{
    Form form;
    BarGrid grid;
    PercussionNoteMap map = defaultPercussionNoteMap();
    Score score = makeEmptyScore();

    explicit Bench(int level = 1, int ppq = 480)
    {
        Seccion s;
        s.bars = 8;
        s.intensity = level;
        form.sections.push_back(s);
        grid = buildBarGrid(form, ppq, 4, 4);
    }

    /** Runs the percussion phases of one chord, in loop order. */
    void chord(int style, int start, int length, int ppq = 480)
    {
        Chord c;
        c.start = start;
        c.length = length;
        // The resolution given here must equal the one passed to the constructor, which built the
        // grid; otherwise bar lines and chord positions would be in different units. The trailer
        // test therefore passes 960 twice.
        auto ctx = makeChordContext(score, grid, map, form, c, style, ppq);
        writeKitAndCymbals(ctx);
        writeDrumFigures(ctx);
        writeOtherPercussion(ctx);
    }

    int pitch(int instrument, int technique) const
    {
        return map[static_cast<std::size_t>(instrument)][static_cast<std::size_t>(technique)];
    }
    // Instruments 0 to 11 sit in score parts 24 to 35. So part(8) is score[32], while score[8],
    // used directly in these tests, is the timpani.
    const NoteList& part(int instrument) const { return score[static_cast<std::size_t>(24 + instrument)]; }
};
}

TEST(ArrangerPercussion, NormaliseMap)
{
    PercussionNoteMap map = defaultPercussionNoteMap();
    map[0] = { 36, 36, 36, 36, 36 };
    // Entries are settled from left to right. The second 127 is taken, so it wraps round to 0; -1
    // and 200 are no MIDI notes and are replaced; the last 0 then collides with the wrapped one
    // and moves to 1.
    map[1] = { 127, 127, -1, 200, 0 };
    const auto n = normalisePercussionNoteMap(map);
    EXPECT_EQ(n[0], (std::array<int, 5> { 36, 37, 38, 39, 40 }));
    EXPECT_EQ(n[1], (std::array<int, 5> { 127, 0, 45, 48, 1 }));
    EXPECT_EQ(n[2], defaultPercussionNoteMap()[2]);
    // Normalising twice must change nothing, so a map that is already repaired can be passed
    // again.
    EXPECT_EQ(normalisePercussionNoteMap(n), n);
}

TEST(ArrangerPercussion, HitSkipsAbsentInstrumentsAndTechniques)
{
    Score score = makeEmptyScore();
    auto map = defaultPercussionNoteMap();
    map[3][2] = 300; // replaced by the default note
    const struct
    {
        int instrument, technique, result;
    } cases[] = { { -1, 0, -1 }, { 12, 0, -1 }, { 0, -1, -1 }, { 0, 5, -1 }, { 3, 2, 27 }, { 11, 4, 35 } };
    // A written hit returns its score part, 24 plus the instrument: 3 gives 27 and 11 gives 35.
    // Anything outside instruments 0..11 or techniques 0..4 returns -1.
    for (const auto& c : cases)
        EXPECT_EQ(addPercussionHit(score, map, c.instrument, c.technique, 100, 50, 90), c.result);
    EXPECT_EQ(hits(score[27]), (std::vector<Hit> { { 51, 100, 50, 90 } }));
    EXPECT_EQ(hits(score[35]), (std::vector<Hit> { { 73, 100, 50, 90 } }));
    std::size_t total = 0;
    for (const auto& list : score)
        total += list.size();
    // Counts over the whole score, so a refused hit that landed in some other part would show up.
    EXPECT_EQ(total, 2u);
    EXPECT_EQ(score[27][0].part, 27);
}

TEST(ArrangerPercussion, StyleSets)
{
    EXPECT_EQ(percussionSetForStyle(8), (std::vector<int> { 0, 1, 8, 9, 10, 11 }));
    EXPECT_EQ(percussionSetForStyle(21), (std::vector<int> { 0, 1, 2, 3, 5, 6, 7 }));
    for (int style : { 0, 1, 5, 6, 7, 10, 12, 13, 14, 23, -1 })
        EXPECT_TRUE(percussionSetForStyle(style).empty()) << style;
}

TEST(ArrangerPercussion, BluesKit)
{
    Bench b;
    b.chord(18, 0, 1920);
    EXPECT_EQ(hits(b.part(0)), (std::vector<Hit> { { b.pitch(0, 1), 0, 240, 105 }, { b.pitch(0, 0), 960, 240, 88 } }));
    EXPECT_EQ(hits(b.part(1)), (std::vector<Hit> { { b.pitch(1, 1), 480, 240, 100 }, { b.pitch(1, 1), 1440, 240, 100 } }));
    EXPECT_EQ(hits(b.part(4)), (std::vector<Hit> { { b.pitch(4, 0), 480, 240, 72 }, { b.pitch(4, 0), 1440, 240, 72 } }));
    for (int i : { 6, 7, 8, 9 })
        EXPECT_TRUE(b.part(i).empty());
    EXPECT_EQ(b.score[8].size(), 1u);   // timpani on the bar line
    EXPECT_EQ(b.score[8][0].pitch, 50); // C from 45 (38-50) is 48, snapped to 50
}

TEST(ArrangerPercussion, PopKitWithToms)
{
    Bench b;
    b.chord(16, 0, 1920);
    b.chord(16, 960 * 5, 960); // not on a multiple of four quarters: no toms
    EXPECT_EQ(b.part(0).size(), 8u);
    EXPECT_EQ(b.part(0)[0].velocity, 105);
    EXPECT_EQ(b.part(0)[1].velocity, 96);
    EXPECT_EQ(b.part(0)[3].start, 1440);
    ASSERT_EQ(b.part(4).size(), 16u);
    EXPECT_EQ(b.part(4)[1].start, 240);
    EXPECT_EQ(b.part(4)[1].velocity, 62);
    EXPECT_EQ(b.part(4)[2].velocity, 74);
    // The kit divides the chord into four beats, whatever its length. The first chord has beats of
    // 480, so this hit falls at 1440; the second is 960 long with beats of 240, so it falls 720
    // after 4800 and lasts half as long.
    EXPECT_EQ(hits(b.part(5)), (std::vector<Hit> { { b.pitch(5, 0), 1440, 240, 80 }, { b.pitch(5, 0), 4800 + 720, 120, 80 } }));
    EXPECT_EQ(hits(b.part(2)), (std::vector<Hit> { { b.pitch(2, 0), 0, 240, 70 } }));
    EXPECT_EQ(hits(b.part(3)), (std::vector<Hit> { { b.pitch(3, 0), 0, 240, 70 } }));
    // Band styles: timpani on the bar line, never the level-1 kick.
    EXPECT_EQ(b.score[8].size(), 1u);
    for (const auto& n : b.part(0))
        EXPECT_NE(n.velocity, 110);
}

TEST(ArrangerPercussion, RockChordOfThousandTicks)
{
    Bench b;
    b.chord(15, 0, 1000);
    // A length that is not a whole number of quarters: beats are 250 ticks, giving hits at 250 and
    // 750, and the eight steps of part 4 are 125 apart. Half a step is 62.5 and is cut to 62.
    EXPECT_EQ(hits(b.part(1)), (std::vector<Hit> { { b.pitch(1, 1), 250, 125, 100 }, { b.pitch(1, 1), 750, 125, 100 } }));
    ASSERT_EQ(b.part(4).size(), 8u);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(b.part(4)[static_cast<std::size_t>(i)].start, 125 * i);
        EXPECT_EQ(b.part(4)[static_cast<std::size_t>(i)].duration, 62);
    }
}

TEST(ArrangerPercussion, RomanticAtLevelZero)
{
    Bench b(0);
    b.chord(2, 0, 1920);
    b.chord(2, 1920, 1920);
    for (int i = 0; i < 12; ++i)
        EXPECT_TRUE(b.part(i).empty()) << i; // no cymbal, no gong, no kick
    // Intensity 0 silences the twelve percussion instruments but not the timpani, which still mark
    // both bar lines.
    EXPECT_EQ(b.score[8].size(), 2u);

    Bench loud(1);
    loud.chord(2, 0, 1920);
    EXPECT_EQ(hits(loud.part(11)), (std::vector<Hit> { { loud.pitch(11, 0), 0, 960, 76 } }));
    EXPECT_EQ(hits(loud.part(0)), (std::vector<Hit> { { loud.pitch(0, 1), 0, 120, 110 } }));
}

TEST(ArrangerPercussion, CinemaAndTrailer)
{
    Bench cine;
    cine.chord(4, 0, 1920);
    EXPECT_EQ(cine.part(0).size(), 4u);
    EXPECT_EQ(hits(cine.part(8)), (std::vector<Hit> { { cine.pitch(8, 0), 1440, 120, 95 } }));
    EXPECT_EQ(hits(cine.part(11)), (std::vector<Hit> { { cine.pitch(11, 0), 0, 960, 76 } })); // the gong only

    // At 960 ticks per quarter a 4/4 bar lasts 3840, so the chord fills one bar as in the other
    // tests.
    Bench trailer(1, 960);
    trailer.chord(8, 0, 3840, 960);
    EXPECT_EQ(hits(trailer.part(9)), (std::vector<Hit> { { trailer.pitch(9, 4), 0, 960, 70 } })); // the roll
    EXPECT_EQ(hits(trailer.part(8)), (std::vector<Hit> { { trailer.pitch(8, 0), 0, 1920, 78 } }));
    EXPECT_EQ(hits(trailer.part(10)), (std::vector<Hit> { { trailer.pitch(10, 0), 0, 480, 70 } }));
    EXPECT_EQ(trailer.score[8][0].pitch, 50); // C from 43 (36-50) is 48, snapped to 50
}

TEST(ArrangerPercussion, MarchSnareFigure)
{
    Bench b;
    b.chord(22, 0, 1920);
    ASSERT_EQ(b.part(1).size(), 8u);
    // A four-step pattern played twice, in steps of 1920 / 8 = 240 ticks. The accent of 95 returns
    // at step 4, tick 960, halfway through the chord.
    const int techniques[8] = { 1, 2, 3, 2, 1, 2, 3, 2 };
    const int velocities[8] = { 95, 70, 78, 70, 95, 70, 78, 70 };
    for (int j = 0; j < 8; ++j)
    {
        const auto& n = b.part(1)[static_cast<std::size_t>(j)];
        EXPECT_EQ(n.pitch, b.pitch(1, techniques[j]));
        EXPECT_EQ(n.velocity, velocities[j]);
        EXPECT_EQ(n.start, 240 * j);
    }
    EXPECT_TRUE(b.score[8].empty()); // no timpani in style 22
    EXPECT_EQ(b.part(10).size(), 1u);
}
