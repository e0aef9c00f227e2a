#include "engine/MelodyClashes.h"

#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace engine;
using testing_support::note;

namespace
{
using Event = std::tuple<int, int, int>; // pitch, start, duration

std::vector<Event> events(const NoteList& list)
{
    std::vector<Event> v;
    for (const auto& n : list)
        v.emplace_back(n.pitch, n.start, n.duration);
    return v;
}

/** C major for the first bar, G major for the second. */
std::vector<Chord> cThenG()
{
    std::vector<Chord> chords(2);
    chords[0].length = 1920;
    chords[1].root = 7;
    chords[1].start = 1920;
    chords[1].length = 1920;
    return chords;
}

/** A chorale bar over C: the melody G, F (passing), E; the alto `alto` and
    the tenor `tenor` held through the bar, the bass on C. */
Score choraleBar(int alto, int tenor)
{
    Score score = makeEmptyScore();
    score[16] = { note(16, 67, 0, 480), note(16, 65, 480, 480), note(16, 64, 960, 960) };
    score[12] = { note(12, alto, 0, 1920) };
    score[13] = { note(13, tenor, 0, 1920) };
    score[14] = { note(14, 48, 0, 1920) };
    return score;
}
}

TEST(MelodyClashes, ClashIsOneOrTwoSemitones)
{
    EXPECT_FALSE(clashesWithMelody(67, 67)); // unison
    EXPECT_TRUE(clashesWithMelody(66, 67));
    EXPECT_TRUE(clashesWithMelody(69, 67));
    EXPECT_FALSE(clashesWithMelody(64, 67));
    EXPECT_FALSE(clashesWithMelody(55, 67)); // octave
    EXPECT_FALSE(clashesWithMelody(66, -1)); // no melody note
    EXPECT_TRUE(isGuideDoublingPart(11, 0));
    EXPECT_TRUE(isGuideDoublingPart(5, 9));
    EXPECT_FALSE(isGuideDoublingPart(5, 1));
}

TEST(MelodyClashes, UnisonAndOctaveWithTheMelodyStay)
{
    // The chorale's alto doubling the melody is no clash: it is not moved under the tenor.
    Score score = makeEmptyScore();
    score[16] = { note(16, 67, 0, 960) };
    score[12] = { note(12, 67, 0, 960) };
    score[13] = { note(13, 60, 0, 960) };
    score[14] = { note(14, 55, 0, 960) }; // an octave under the melody
    const Score before = score;
    resolveMelodyClashes(score, cThenG(), 0, {});
    for (int p : { 12, 13, 14 })
        EXPECT_EQ(events(score[static_cast<std::size_t>(p)]), events(before[static_cast<std::size_t>(p)])) << p;
}

TEST(MelodyClashes, OctaveAwayFromTheMelodyWhenFree)
{
    Score score = makeEmptyScore();
    score[16] = { note(16, 65, 0, 960) };
    score[13] = { note(13, 64, 0, 960) }; // a semitone under: an octave down
    score[1] = { note(1, 67, 0, 960) };   // a tone over: an octave up
    score[11] = { note(11, 64, 0, 960) }; // violins I double the melody: left alone
    score[5] = { note(5, 66, 0, 960) };
    score[25] = { note(25, 66, 0, 960) }; // percussion: an instrument, not a pitch
    Score march = score;
    resolveMelodyClashes(score, cThenG(), 5, {});
    EXPECT_EQ(events(score[13]), (std::vector<Event> { { 52, 0, 960 } }));
    EXPECT_EQ(events(score[1]), (std::vector<Event> { { 79, 0, 960 } }));
    EXPECT_EQ(events(score[11]), (std::vector<Event> { { 64, 0, 960 } }));
    EXPECT_EQ(events(score[5]), (std::vector<Event> { { 78, 0, 960 } }));
    EXPECT_EQ(events(score[25]), (std::vector<Event> { { 66, 0, 960 } }));

    resolveMelodyClashes(march, cThenG(), 9, {}); // the march's trumpets double the melody
    EXPECT_EQ(events(march[5]), (std::vector<Event> { { 66, 0, 960 } }));
}

TEST(MelodyClashes, RefusedOctaveTakesTheNearestChordToneThatFits)
{
    // The alto's E under the melody's passing F: an octave down would take it
    // under the tenor's G, so it takes the nearest tone of C major that clashes
    // with no melody note, stays under the melody and over the tenor: C.
    Score score = choraleBar(64, 55);
    resolveMelodyClashes(score, cThenG(), 0, {});
    EXPECT_EQ(events(score[12]), (std::vector<Event> { { 60, 0, 1920 } }));
    EXPECT_EQ(events(score[13]), (std::vector<Event> { { 55, 0, 1920 } }));

    // An octave that would pass another melody note the part sounds with is
    // refused too: the oboe's G over the melody's F, then the melody leaps to E5.
    Score leap = makeEmptyScore();
    leap[16] = { note(16, 65, 0, 960), note(16, 76, 960, 960) };
    leap[1] = { note(1, 67, 0, 1920) };
    resolveMelodyClashes(leap, cThenG(), 5, {});
    EXPECT_EQ(events(leap[1]), (std::vector<Event> { { 72, 0, 1920 } })); // C: over the F, under the E
}

TEST(MelodyClashes, WithoutAToneItFallsSilentForTheClash)
{
    // Tenor on C sharp: between it and the melody no tone of C major is free
    // of a clash, so the alto rests while the F sounds and keeps the rest.
    Score score = choraleBar(64, 61);
    resolveMelodyClashes(score, cThenG(), 0, {});
    EXPECT_EQ(events(score[12]), (std::vector<Event> { { 64, 0, 480 }, { 64, 960, 960 } }));
    EXPECT_EQ(events(score[13]), (std::vector<Event> { { 61, 0, 1920 } }));

    // Outside the chorale no voice order binds the violins: they take the C under the violas.
    Score strings = choraleBar(64, 61);
    resolveMelodyClashes(strings, cThenG(), 5, {});
    EXPECT_EQ(events(strings[12]), (std::vector<Event> { { 60, 0, 1920 } }));

    // Nor the side of the melody: the trumpets' held A between a melody
    // moving G, B, G, B takes G, the melody's own G and under its B, rather
    // than be cut four times; a chorale alto over the G may not go there and
    // rests while the melody is a step away.
    Score trumpets = makeEmptyScore();
    trumpets[16] = { note(16, 67, 0, 480), note(16, 71, 480, 480), note(16, 67, 960, 480), note(16, 71, 1440, 480) };
    trumpets[5] = { note(5, 69, 0, 1920) };
    trumpets[12] = { note(12, 69, 0, 1920) };
    trumpets[13] = { note(13, 60, 0, 1920) };
    Score alone = trumpets;
    resolveMelodyClashes(trumpets, cThenG(), 4, {});
    EXPECT_EQ(events(trumpets[5]), (std::vector<Event> { { 67, 0, 1920 } }));
    resolveMelodyClashes(alone, cThenG(), 0, {});
    EXPECT_TRUE(alone[12].empty()) << alone[12].size();
}

TEST(MelodyClashes, NotesAreJudgedWhereTheFoldingPutsThem)
{
    // The violins' F3 lies under their range: folded it is F4, a semitone
    // under the melody's F sharp; down is out of range and E would still be
    // a tone away, so it takes C.
    Score score = makeEmptyScore();
    score[16] = { note(16, 66, 0, 960) };
    score[12] = { note(12, 53, 0, 960) };
    resolveMelodyClashes(score, cThenG(), 5, {});
    EXPECT_EQ(events(score[12]), (std::vector<Event> { { 60, 0, 960 } }));

    // The user's range bounds the octave: violas up to 76 take a tone of the
    // chord in force (G major from bar 2) instead.
    Score user = makeEmptyScore();
    user[16] = { note(16, 65, 2000, 960) };
    user[13] = { note(13, 67, 2000, 960) };
    std::vector<Rango> ranges(16);
    ranges[13].desde = 60;
    ranges[13].hasta = 76;
    resolveMelodyClashes(user, cThenG(), 5, ranges);
    EXPECT_EQ(events(user[13]), (std::vector<Event> { { 71, 2000, 960 } })); // B, over the F
}

TEST(MelodyClashes, WithoutMelodyChordsOrAFittingOctave)
{
    // No melody: nothing is a clash, and a score without a guide part is left as it is.
    Score silent = makeEmptyScore();
    silent[12] = { note(12, 66, 0, 960) };
    const Score silentBefore = silent;
    resolveMelodyClashes(silent, cThenG(), 5, {});
    EXPECT_EQ(silent, silentBefore);
    Score shortScore(10);
    shortScore[5] = { note(5, 66, 0, 960) };
    const Score shortBefore = shortScore;
    resolveMelodyClashes(shortScore, cThenG(), 5, {});
    EXPECT_EQ(shortScore, shortBefore);

    // No chords: with the octave out of the user's range there is no tone to
    // take, so the violins fall silent while the melody sounds.
    std::vector<Rango> ranges(16);
    ranges[12].desde = 60;
    ranges[12].hasta = 76;
    Score noChords = makeEmptyScore();
    noChords[16] = { note(16, 65, 0, 960) };
    noChords[12] = { note(12, 67, 0, 1920) };
    resolveMelodyClashes(noChords, {}, 5, ranges);
    EXPECT_EQ(events(noChords[12]), (std::vector<Event> { { 67, 960, 960 } }));

    // A note no octave of which fits its part's range stays for the range folding to remove.
    ranges[12].desde = 61;
    ranges[12].hasta = 62;
    Score unfit = makeEmptyScore();
    unfit[16] = { note(16, 62, 0, 960) };
    unfit[12] = { note(12, 60, 0, 960) };
    resolveMelodyClashes(unfit, cThenG(), 5, ranges);
    EXPECT_EQ(events(unfit[12]), (std::vector<Event> { { 60, 0, 960 } }));
}
