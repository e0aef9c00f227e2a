#include "engine/ArrangerFinishing.h"

#include "engine/Arranger.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace engine;

namespace
{
Note note(int part, int pitch, int start, int duration, int velocity = 80)
{
    Note n;
    n.part = part;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    n.velocity = velocity;
    return n;
}

using Event = std::tuple<int, int, int, int>; // pitch, start, duration, velocity

std::vector<Event> events(const NoteList& list)
{
    std::vector<Event> v;
    for (const auto& n : list)
        v.emplace_back(n.pitch, n.start, n.duration, n.velocity);
    return v;
}

Form oneSection(int bars, int intensity, int dyn)
{
    Form f;
    Seccion s;
    s.bars = bars;
    s.intensity = intensity;
    s.dyn = dyn;
    f.sections.push_back(s);
    return f;
}

std::vector<Chord> cThenF()
{
    std::vector<Chord> chords(2);
    chords[0].root = 0;
    chords[0].length = 1920;
    chords[1].root = 5;
    chords[1].start = 1920;
    chords[1].length = 1920;
    return chords;
}
}

TEST(ArrangerFinishing, ThresholdAndHash)
{
    EXPECT_EQ(suspensionThreshold(1.0), 65);
    EXPECT_EQ(suspensionThreshold(0.0), 20);
    EXPECT_EQ(suspensionThreshold(0.5), 42);
    EXPECT_EQ(suspensionHash(1), 324027u);
    EXPECT_EQ(suspensionHash(6), 1944166u);
}

TEST(ArrangerFinishing, SuspensionRaisesAndResolves)
{
    // F major after C major: the violas' F (root) is held as G for an eighth
    // (unit 240 at ppq 480) and resolves down. Chord 1 hashes to 27, below the
    // threshold 49 of a tutti section's second bar and above the 26 of a pp one.
    const auto grid = buildBarGrid(oneSection(4, 2, 0), 480, 4, 4);
    Score score = makeEmptyScore();
    score[13] = { note(13, 65, 1920, 480, 80) };
    score[16] = { note(16, 72, 1920, 960) };
    addSuspensions(score, cThenF(), grid, oneSection(4, 2, 0), 5, 480);
    EXPECT_EQ(events(score[13]), (std::vector<Event> { { 67, 1920, 240, 86 }, { 65, 2160, 240, 70 } }));

    Score soft = makeEmptyScore();
    soft[13] = { note(13, 65, 1920, 480, 80) };
    soft[16] = score[16];
    addSuspensions(soft, cThenF(), grid, oneSection(4, 1, 1), 5, 480);
    EXPECT_EQ(events(soft[13]), (std::vector<Event> { { 65, 1920, 480, 80 } }));

    // A G ending at the chord's start is tied over instead.
    Score tie = makeEmptyScore();
    tie[13] = { note(13, 67, 1440, 480, 75), note(13, 65, 1920, 480, 80) };
    tie[16] = score[16];
    addSuspensions(tie, cThenF(), grid, oneSection(4, 2, 0), 5, 480);
    EXPECT_EQ(events(tie[13]), (std::vector<Event> { { 67, 1440, 720, 75 }, { 65, 2160, 240, 70 } }));
}

TEST(ArrangerFinishing, SuspensionGuards)
{
    const auto form = oneSection(4, 2, 0);
    const auto grid = buildBarGrid(form, 480, 4, 4);
    const struct
    {
        const char* what;
        Note viola;
        int guidePitch;
        int style;
    } cases[] = {
        { "short note", note(13, 65, 1920, 240), 72, 5 },
        { "not root or third", note(13, 72, 1920, 480), 64, 5 },
        { "guide sounds the class", note(13, 65, 1920, 480), 77, 5 },
        { "band style", note(13, 65, 1920, 480), 72, 16 },
    };
    for (const auto& c : cases)
    {
        Score score = makeEmptyScore();
        score[13] = { c.viola };
        score[16] = { note(16, c.guidePitch, 1920, 960) };
        addSuspensions(score, cThenF(), grid, form, c.style, 480);
        EXPECT_EQ(events(score[13]), events({ c.viola })) << c.what;
    }
}

TEST(ArrangerFinishing, FinalChordInLastBar)
{
    Form form = oneSection(4, 1, 0);
    const auto grid = buildBarGrid(form, 480, 4, 4); // last bar 5760..7680, from 3840
    std::vector<Chord> chords(1);
    chords[0].root = 0; // C major
    Score score = makeEmptyScore();
    score[0] = { note(0, 70, 0, 3840) }; // ends two bars before the end
    score[12] = { note(12, 64, 5000, 2000, 70), note(12, 67, 6000, 500, 90) };
    score[14] = { note(14, 52, 4000, 4000, 100) };
    score[30] = { note(30, 57, 4000, 100, 80) };
    score[25] = { note(25, 38, 4000, 100, 100) };
    const auto map = defaultPercussionNoteMap();
    addFinalChord(score, chords, grid, map, 5);

    EXPECT_EQ(events(score[0]), (std::vector<Event> { { 70, 0, 3840, 80 } }));
    EXPECT_EQ(events(score[12]), (std::vector<Event> { { 64, 5000, 760, 70 }, { 67, 5760, 1920, 80 } }));
    EXPECT_EQ(events(score[14]), (std::vector<Event> { { 52, 4000, 1760, 100 }, { 48, 5760, 1920, 100 } }));
    EXPECT_EQ(events(score[30]), (std::vector<Event> { { 57, 4000, 100, 80 }, { map[6][1], 5760, 1920, 90 } }));
    EXPECT_EQ(events(score[25]), (std::vector<Event> { { 38, 4000, 100, 100 }, { map[1][1], 5760, 240, 110 } }));
    EXPECT_EQ(score[30].back().part, 30);
    EXPECT_EQ(score[12].back().articulation, 0);
}

TEST(ArrangerFinishing, DoublingsAndCopies)
{
    Score score = makeEmptyScore();
    for (int i = 0; i < 10; ++i)
        score[16].push_back(note(16, 40 + 8 * i, 480 * i, 480, 70));
    score[13] = { note(13, 60, 0, 480), note(13, 62, 480, 480) };
    score[3] = { note(3, 40, 0, 480, 60), note(3, 43, 480, 480), note(3, 45, 960, 480, 50) };
    score[9] = { note(9, 60, 0, 100), note(9, 62, 100, 100), note(9, 64, 200, 100), note(9, 95, 300, 100) };
    score[14] = { note(14, 50, 0, 1920, 90), note(14, 52, 960, 960), note(14, 55, 1920, 960) };
    finishArrangement(score, {}, BarGrid {}, Form {}, 8, 480, defaultPercussionNoteMap());

    // Violins I: the guide folded into 55..100 at velocity 92.
    ASSERT_EQ(score[11].size(), 10u);
    EXPECT_EQ(score[11][0].pitch, 64);
    EXPECT_EQ(score[11][9].pitch, 100);
    EXPECT_EQ(score[11][9].part, 11);
    EXPECT_EQ(score[11][3].velocity, 92);
    // Clarinets copy the violas.
    EXPECT_EQ(events(score[2]), events(score[13]));
    EXPECT_EQ(score[2][0].part, 2);
    // English horn: every fourth guide note, a fourth up, at most 78.
    EXPECT_EQ(events(score[18]), (std::vector<Event> { { 45, 0, 480, 52 }, { 77, 1920, 480, 52 }, { 78, 3840, 480, 52 } }));
    // Contrabassoon: bassoon notes on every half note.
    EXPECT_EQ(events(score[17]), (std::vector<Event> { { 28, 0, 480, 48 }, { 33, 960, 480, 45 } }));
    // Piccolo from violins I on every quarter.
    EXPECT_EQ(score[19].size(), 10u);
    EXPECT_EQ(score[19][9].pitch, 103);
    // Choir from the cellos on whole bars.
    EXPECT_EQ(events(score[23]), (std::vector<Event> { { 48, 0, 1920, 70 }, { 48, 1920, 960, 60 } }));
    // No harp octave copies in style 8.
    EXPECT_EQ(score[9].size(), 4u);

    Score romantic = makeEmptyScore();
    romantic[9] = { note(9, 60, 0, 100), note(9, 62, 100, 100), note(9, 64, 200, 100), note(9, 95, 300, 100, 50) };
    finishArrangement(romantic, {}, BarGrid {}, Form {}, 2, 480, defaultPercussionNoteMap());
    EXPECT_EQ(events(romantic[9]), (std::vector<Event> { { 72, 0, 100, 65 },
                                                         { 103, 300, 100, 45 },
                                                         { 60, 0, 100, 80 },
                                                         { 62, 100, 100, 80 },
                                                         { 64, 200, 100, 80 },
                                                         { 95, 300, 100, 50 } }));
    EXPECT_TRUE(romantic[11].empty()); // an empty guide line
}

TEST(ArrangerFinishing, ChoraleKeepsItsSopranoAndMarchDoublesTrumpets)
{
    Score chorale = makeEmptyScore();
    chorale[16] = { note(16, 40, 0, 480) };
    chorale[11] = { note(11, 72, 0, 960, 88) };
    finishArrangement(chorale, {}, BarGrid {}, Form {}, 0, 480, defaultPercussionNoteMap());
    EXPECT_EQ(events(chorale[11]), (std::vector<Event> { { 72, 0, 960, 88 } }));
    EXPECT_EQ(events(chorale[19]), (std::vector<Event> { { 84, 0, 960, 63 } }));

    Score march = makeEmptyScore();
    march[16] = { note(16, 90, 0, 480) };
    march[5] = { note(5, 60, 0, 100) };
    finishArrangement(march, {}, BarGrid {}, Form {}, 9, 480, defaultPercussionNoteMap());
    EXPECT_EQ(events(march[5]), (std::vector<Event> { { 78, 0, 480, 96 } }));
}

TEST(ArrangerFinishing, SectionSoloistsSilenceTheOthers)
{
    Form form;
    Seccion solo;
    solo.bars = 2;
    solo.solo = 16;
    Seccion pastParts;
    pastParts.bars = 2;
    pastParts.solo = 40;
    form.sections = { solo, pastParts };
    const auto grid = buildBarGrid(form, 480, 4, 4);

    Score score = makeEmptyScore();
    for (int p = 0; p < 36; ++p)
        score[static_cast<std::size_t>(p)] = { note(p, 60, 0, 960), note(p, 62, 1920, 960), note(p, 64, 3840, 960) };
    score[4].insert(score[4].begin(), note(4, 50, -100, 960)); // rings into the solo
    finishArrangement(score, {}, grid, form, 5, 480, defaultPercussionNoteMap());
    for (int p = 0; p < 36; ++p)
    {
        if (p == 16)
        {
            EXPECT_EQ(score[16].size(), 3u);
            continue;
        }
        for (const auto& n : score[static_cast<std::size_t>(p)])
            EXPECT_TRUE(n.start < 0 || n.start >= 3840) << p;
        EXPECT_FALSE(score[static_cast<std::size_t>(p)].empty()) << p;
    }
    EXPECT_EQ(score[4].front().start, -100);
    EXPECT_EQ(score[2].size(), 1u); // the clarinets' copy of the violas, emptied in the solo
}

TEST(ArrangerFinishing, SuspensionThatWouldCrossOrMoveInParallelIsNotMade)
{
    // The violas' F over F major would be held as G: over a melody F sharp
    // that would take them above the melody, so no suspension is made.
    const auto form = oneSection(4, 2, 0);
    const auto grid = buildBarGrid(form, 480, 4, 4);
    Score crossing = makeEmptyScore();
    crossing[13] = { note(13, 65, 1920, 480) };
    crossing[16] = { note(16, 66, 1920, 960) };
    addSuspensions(crossing, cThenF(), grid, form, 5, 480);
    EXPECT_EQ(events(crossing[13]), (std::vector<Event> { { 65, 1920, 480, 80 } }));

    // Violas from C4 to the held G4 while the cellos go from F3 to C4: fifths
    // in parallel. Without the cellos' move the suspension is made.
    Score parallel = makeEmptyScore();
    parallel[13] = { note(13, 60, 1440, 480), note(13, 65, 1920, 480) };
    parallel[14] = { note(14, 53, 1440, 480), note(14, 60, 1920, 480) };
    parallel[16] = { note(16, 72, 1920, 960) };
    Score held = parallel;
    held[14] = { note(14, 53, 1440, 960) };
    addSuspensions(parallel, cThenF(), grid, form, 5, 480);
    EXPECT_EQ(events(parallel[13]), (std::vector<Event> { { 60, 1440, 480, 80 }, { 65, 1920, 480, 80 } }));
    addSuspensions(held, cThenF(), grid, form, 5, 480);
    EXPECT_EQ(events(held[13]), (std::vector<Event> { { 60, 1440, 480, 80 }, { 67, 1920, 240, 86 }, { 65, 2160, 240, 70 } }));
}

TEST(ArrangerFinishing, ChoraleLastChordIsLedFromTheOneBefore)
{
    // G7 in the third bar (alto F4, tenor B3, bass D3 under the melody's D5),
    // C major in the last bar with the melody on C5. Each part on its own
    // nearest tone would take the bass to C3: octaves with the melody, both
    // falling. Led as the chorale leads every chord, the bass takes its root
    // without them, under the tenor, and the soprano stays the melody.
    const auto form = oneSection(4, 1, 0);
    const auto grid = buildBarGrid(form, 480, 4, 4); // last bar 5760..7680
    std::vector<Chord> chords(2);
    chords[0].root = 7;
    chords[0].dominant = true;
    chords[0].start = 3840;
    chords[0].length = 1920;
    chords[1].root = 0;
    chords[1].start = 5760;
    chords[1].length = 1920;
    Score score = makeEmptyScore();
    score[16] = { note(16, 74, 3840, 1920), note(16, 72, 5760, 1920) };
    score[11] = score[16];
    score[12] = { note(12, 65, 3840, 1920), note(12, 64, 5760, 1920) };
    score[13] = { note(13, 59, 3840, 1920), note(13, 60, 5760, 1920) };
    score[14] = { note(14, 50, 3840, 1920), note(14, 48, 5760, 1920) };
    score[15] = { note(15, 38, 3840, 1920), note(15, 36, 5760, 1920) };

    Score separate = score;
    addFinalChord(separate, chords, grid, defaultPercussionNoteMap(), 5);
    EXPECT_EQ(separate[14].back().pitch, 48); // the fault: parallel octaves 74/50 -> 72/48

    addFinalChord(score, chords, grid, defaultPercussionNoteMap(), 0);
    EXPECT_EQ(events(score[11]), events(score[16]));
    const int s0 = 74, s1 = 72;
    const int voices0[] = { 65, 59, 50 };
    int voices1[3];
    for (int v = 0; v < 3; ++v)
    {
        const auto& last = score[static_cast<std::size_t>(12 + v)].back();
        EXPECT_EQ(last.start, 5760);
        EXPECT_EQ(last.duration, 1920);
        voices1[v] = last.pitch;
        EXPECT_TRUE(pitchClassOf(last.pitch) == 0 || pitchClassOf(last.pitch) == 4 || pitchClassOf(last.pitch) == 7)
            << last.pitch;
        EXPECT_FALSE(isParallelPerfect(s0, s1, voices0[v], voices1[v])) << voices1[v];
    }
    for (int u = 0; u < 3; ++u)
        for (int l = u + 1; l < 3; ++l)
            EXPECT_FALSE(isParallelPerfect(voices0[u], voices1[u], voices0[l], voices1[l])) << u << " " << l;
    EXPECT_EQ(pitchClassOf(voices1[2]), 0); // the bass on the root
    EXPECT_LE(voices1[0], s1);
    EXPECT_GT(voices1[0], voices1[1]);
    EXPECT_GT(voices1[1], voices1[2]);
    EXPECT_EQ(score[15].back().pitch, voices1[2] - 12);
}
