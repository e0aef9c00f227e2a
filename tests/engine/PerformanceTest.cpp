/*
 * Checks the step that turns an arranged score into a performed one: it changes starts, lengths,
 * velocities and articulations in place and returns the controller lanes. Tests keep a copy of the
 * arranged score, since the expected values derive from the notes as they were before. Several
 * replay the random generator from seed 42, so they depend on the number and order of draws per
 * note. The last part performs whole arrangements in many styles and checks rules that must hold
 * for any result.
 */
#include "engine/Performance.h"

#include "engine/Arranger.h"
#include "engine/ArrangerPercussion.h"
#include "engine/ControllerLanes.h"
#include "engine/Harmony.h"
#include "engine/Melody.h"

#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

using namespace engine;

namespace
{
using testing_support::formOf;

// Takes the part first, unlike the field order of Note, which begins with the pitch.
Note note(int part, int pitch, int start, int duration, int velocity = 100)
{
    return { pitch, start, duration, velocity, part, 0 };
}

// Changes the score in place. Empty settings become 36 zeros, which leave the articulation of each
// part to be chosen automatically.
CcLanes perform(Score& score, const Form& form, std::vector<int> settings = {}, const std::vector<std::vector<int>>& plan = {},
                int ppq = 480)
{
    if (settings.empty())
        settings.assign(36, 0);
    return applyPerformance(score, form, ppq, 4, 120, 4, settings, plan);
}

// std::round takes halves away from zero, so 12.5 becomes 13 and -12.5 becomes -13.
int roundHalfAway(double v) { return static_cast<int>(std::round(v)); }
}

TEST(Performance, ViolinsPlayThreeToNineMillisecondsEarly)
{
    // At 120 bpm and 480 ppq one millisecond is 0.96 ticks.
    Score score = makeEmptyScore();
    // The first note starts at 960, so no shift is cut off at tick 0, and the gaps are far larger
    // than any shift, so index k stays the same note before and after.
    for (int k = 0; k < 40; ++k)
        score[11].push_back(note(11, 60 + (k % 5), 960 + k * 960, 240));
    const Score arranged = score;
    perform(score, formOf({ 24 }));
    ASSERT_EQ(score[11].size(), arranged[11].size());
    std::map<int, int> seen;
    for (std::size_t k = 0; k < score[11].size(); ++k)
    {
        // -3 ms are -2.88 ticks and -9 ms are -8.64, so after rounding the limits in ticks equal
        // those in milliseconds. That leaves seven possible shifts, of which at least five must
        // occur.
        const int shift = score[11][k].start - arranged[11][k].start;
        EXPECT_GE(shift, -9);
        EXPECT_LE(shift, -3);
        ++seen[shift];
    }
    EXPECT_GE(seen.size(), 5u); // the spread really spreads
}

TEST(Performance, NoteBeforeTickZeroStartsAtZero)
{
    Score score = makeEmptyScore();
    // Violins play at least 3 ticks early here, so a start of 2 would become negative without the
    // limit at zero.
    score[11] = { note(11, 67, 2, 480) };
    perform(score, formOf({ 2 }));
    EXPECT_EQ(score[11][0].start, 0);
}

TEST(Performance, GuideKeepsTimingAndTakesHalfTheShaping)
{
    const Form form = formOf({ 4 }, 120, 6); // ff
    Score score = makeEmptyScore();
    for (int k = 0; k < 8; ++k)
        score[16].push_back(note(16, 60 + 2 * k, k * 960, 960, 90));
    const Score arranged = score;
    // Built from the arranged guide, since the highest guide note sets the phrase peak.
    const auto ctx = buildPerformanceContext(form, arranged[16], 480, 4, 120, 4, {}, {});
    perform(score, form);
    for (std::size_t k = 0; k < arranged[16].size(); ++k)
    {
        const auto& a = arranged[16][k];
        const auto& n = score[16][k];
        EXPECT_EQ(n.start, a.start);
        EXPECT_EQ(n.duration, a.duration);
        // The arch scales between 0.94 and 1.06, and 1.1 is the factor for this dynamic. The first
        // note has arch 0: f = 0.94 * 1.1 = 1.034, half of the excess gives 1.017, and 90 * 1.017
        // = 91.53 rounds to 92. No random draw enters the guide's velocity.
        const double f = (0.94 + 0.12 * ctx.phraseArch(a.start)) * 1.1;
        EXPECT_EQ(n.velocity, std::clamp(roundHalfAway(90 * (1.0 + (f - 1.0) * 0.5)), 16, 127)) << k;
    }
}

TEST(Performance, VelocitiesFollowTheDrawsTheDynamicsAndTheRole)
{
    struct Case
    {
        const char* name;
        int part;
        int dyn;
        std::vector<std::vector<int>> plan;
        double roleFactor;
        int amplitude;
    };
    std::vector<std::vector<int>> background(36);
    background[12] = { roleBackground };
    const std::vector<Case> cases = {
        { "violins I lead, auto dynamics", 11, 0, {}, 1.05, 6 },    { "violins II normal, ff", 12, 6, {}, 1.0, 6 },
        { "violins II background, pp", 12, 1, background, 0.9, 6 }, { "trumpets normal, mf", 5, 4, {}, 1.0, 5 },
        { "timpani take no role factor", 8, 0, {}, 1.0, 8 },
    };
    for (const auto& c : cases)
    {
        const Form form = formOf({ 8 }, 120, c.dyn);
        Score score = makeEmptyScore();
        for (int k = 0; k < 12; ++k)
            score[static_cast<std::size_t>(c.part)].push_back(note(c.part, 55 + k, k * 1200, 600, 70 + 4 * k));
        const Score arranged = score;
        const auto ctx = buildPerformanceContext(form, arranged[16], 480, 4, 120, 4, {}, c.plan);
        perform(score, form, {}, c.plan);

        // Only one part has notes, so the draws of this generator line up with the performed
        // notes: first the onset, then the velocity. Another draw per note, or a different order,
        // would shift every later expectation.
        std::mt19937 generator(42);
        for (std::size_t k = 0; k < arranged[static_cast<std::size_t>(c.part)].size(); ++k)
        {
            const auto& a = arranged[static_cast<std::size_t>(c.part)][k];
            generator(); // onset offset
            // The remainder covers 2 * amplitude + 1 values: amplitude 6 gives 0..12, moved to
            // -6..6.
            const int d = static_cast<int>(generator() % static_cast<unsigned>(2 * c.amplitude + 1)) - c.amplitude;
            // A written dynamic uses the phrase arch and its own factor; dynamic 0 uses the
            // intensity share instead. With share 0.5 the factor is 0.7 + 0.23 = 0.93, so velocity
            // 70 with draw 0 in a lead part gives 70 * 0.93 * 1.05 = 68.4, rounded to 68. The
            // arranged start is used, not the shifted one.
            const double f = c.dyn > 0 ? (0.94 + 0.12 * ctx.phraseArch(a.start)) * dynamicFactor(c.dyn)
                                       : 0.7 + 0.46 * ctx.intensityShareAt(a.start);
            const int expected = std::clamp(roundHalfAway(std::clamp(a.velocity + d, 1, 127) * f * c.roleFactor), 16, 127);
            EXPECT_EQ(score[static_cast<std::size_t>(c.part)][k].velocity, expected) << c.name << " note " << k;
        }
    }
}

TEST(Performance, RisingHarpRunLosesThreeStepsPerNote)
{
    const Form form = formOf({ 8 }, 120, 0);
    Score score = makeEmptyScore();
    for (int k = 0; k < 7; ++k)
        score[9].push_back(note(9, 60 + 2 * k, 1920 + k * 240, 240, 96));
    const Score arranged = score;
    const auto ctx = buildPerformanceContext(form, arranged[16], 480, 4, 120, 4, {}, {});
    perform(score, form);

    std::mt19937 generator(42);
    // The number of rising notes before each one, held at 4, so the run takes off at most 12.
    const int runs[] = { 0, 1, 2, 3, 4, 4, 4 };
    for (int k = 0; k < 7; ++k)
    {
        generator(); // onset offset
        // The generator must still advance here although the value isn't used; otherwise the next
        // draw would be the wrong one.
        generator(); // the spread that the harp discards
        const int d = static_cast<int>(generator() % 5) - 2 - 3 * runs[k];
        const double f = 0.7 + 0.46 * ctx.intensityShareAt(arranged[9][static_cast<std::size_t>(k)].start);
        // The general limits of 16..127 apply first, then the narrower harp range of 30..115.
        const int expected = std::clamp(std::clamp(roundHalfAway((96 + d) * f), 16, 127), 30, 115);
        EXPECT_EQ(score[9][static_cast<std::size_t>(k)].velocity, expected) << k;
    }
}

TEST(Performance, FixedArticulationSettingHoldsOnEveryNote)
{
    Score score = makeEmptyScore();
    // The lengths run from 30 to 930 ticks, enough to call for different articulations if the
    // fixed setting didn't take precedence.
    for (int k = 0; k < 10; ++k)
        score[12].push_back(note(12, 60 + k, k * 300, 30 + 100 * k));
    std::vector<int> settings(36, 0);
    settings[12] = 3;
    perform(score, formOf({ 4 }), settings);
    for (const auto& n : score[12])
        EXPECT_EQ(n.articulation, 3);
}

TEST(Performance, ArticulationFromLengthAndNeighbours)
{
    // On the guide (no timing or length changes) at 120 bpm, 480 ppq:
    // 0.1 s = 96 ticks, 0.2 s = 192, 0.3 s = 288, 0.5 s = 480, 1 s = 960.
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> notes; // start, duration
        std::vector<int> expected;
    };
    // The length gives a first choice, seen in the last case, where wide gaps keep neighbours out:
    // 50 ticks is 2 (staccato), 150 is 7 (marcato), 400 is 1 (normal) and 700 is 3. Neighbours can
    // then change it. A 48-tick note 432 ticks before the next becomes normal, while a 96-tick
    // note with 1344 ticks of silence after it stays staccato.
    const std::vector<Case> cases = {
        { "0.1 s into the next onset plays normal", { { 0, 96 }, { 96, 960 } }, { 1, 3 } },
        { "0.2 s into the next onset plays normal", { { 0, 192 }, { 192, 960 } }, { 1, 3 } },
        { "0.1 s after a gap stays staccato", { { 0, 96 }, { 1440, 960 } }, { 2, 3 } },
        { "0.3 s between connected staccatos becomes marcato",
          { { 0, 48 }, { 240, 48 }, { 480, 288 }, { 960, 48 }, { 1200, 48 } },
          { 2, 2, 7, 2, 2 } },
        { "0.5 s between connected staccatos stays normal",
          { { 0, 48 }, { 240, 48 }, { 480, 480 }, { 960, 48 }, { 1200, 48 } },
          { 2, 2, 1, 2, 2 } },
        { "a lone staccato among long notes plays normal", { { 0, 48 }, { 480, 960 } }, { 1, 3 } },
        { "staccato between connected long notes becomes normal", { { 0, 960 }, { 960, 48 }, { 1200, 960 } }, { 3, 1, 3 } },
        { "lengths pick the articulation", { { 0, 50 }, { 4000, 150 }, { 8000, 400 }, { 12000, 700 } }, { 2, 7, 1, 3 } },
    };
    for (const auto& c : cases)
    {
        Score score = makeEmptyScore();
        for (const auto& [start, duration] : c.notes)
            score[16].push_back(note(16, 72, start, duration));
        perform(score, formOf({ 8 }));
        ASSERT_EQ(score[16].size(), c.expected.size());
        for (std::size_t k = 0; k < c.expected.size(); ++k)
            EXPECT_EQ(score[16][k].articulation, c.expected[k]) << c.name << " note " << k;
    }
}

TEST(Performance, LengthsPerFamily)
{
    const Form form = formOf({ 4, 4 }); // phrases end at 7680 and 15360
    struct Case
    {
        const char* name;
        int part;
        std::vector<std::pair<int, int>> notes;
        int expectedFirst;
    };
    // Milliseconds become ticks at 0.96 each: 65 ms are 62.4, so 62 are added. Shares are cut to
    // whole ticks: 480 * 0.92 = 441.6 gives 441. For the short wind note 40 * 0.92 = 36.8 falls
    // below the minimum, so it is lengthened to 60. The breath case ends exactly at the phrase
    // end, 6720 + 960 = 7680.
    const std::vector<Case> cases = {
        { "strings legato overlap of 65 ms", 12, { { 960, 480 }, { 1440, 480 } }, 480 + 62 },
        { "strings detached shorten to 88 %", 12, { { 960, 480 }, { 2400, 480 } }, 422 },
        { "winds legato overlap of 40 ms", 0, { { 960, 480 }, { 1440, 480 } }, 480 + 38 },
        { "brass legato overlap of 50 ms", 5, { { 960, 480 }, { 1440, 480 } }, 480 + 48 },
        { "winds breathe 125 ms before a phrase end", 0, { { 6720, 960 }, { 7680, 480 } }, 960 - 120 },
        { "free winds keep 92 %", 0, { { 960, 480 }, { 3000, 480 } }, 441 },
        { "a short wind note keeps 60 ticks", 0, { { 960, 40 }, { 3000, 480 } }, 60 },
        { "harp keeps its length", 9, { { 960, 480 }, { 1440, 480 } }, 480 },
    };
    for (const auto& c : cases)
    {
        Score score = makeEmptyScore();
        int pitch = 60;
        for (const auto& [start, duration] : c.notes)
            score[static_cast<std::size_t>(c.part)].push_back(note(c.part, pitch++, start, duration));
        perform(score, form);
        EXPECT_EQ(score[static_cast<std::size_t>(c.part)][0].duration, c.expectedFirst) << c.name;
    }
}

TEST(Performance, LegatoNeverRunsIntoTheSamePitch)
{
    // Legato strings and winds on repeated notes: the overlap would cut the
    // repeated note at its own start.
    for (int part : { 0, 5, 12, 14 })
    {
        Score score = makeEmptyScore();
        for (int k = 0; k < 16; ++k)
            score[static_cast<std::size_t>(part)].push_back(note(part, 64, 960 + k * 480, 480));
        perform(score, formOf({ 8 }));
        const auto& notes = score[static_cast<std::size_t>(part)];
        for (std::size_t k = 0; k + 1 < notes.size(); ++k)
        {
            // Both notes have been shifted in time by now, so the end must be fitted to the
            // performed start of the next note, not to the arranged one.
            EXPECT_LE(notes[k].start + notes[k].duration, notes[k + 1].start) << part << " note " << k;
            EXPECT_GE(notes[k].duration, 1);
        }
        // Another pitch still gets its overlap.
        Score other = makeEmptyScore();
        other[static_cast<std::size_t>(part)] = { note(part, 64, 960, 480), note(part, 65, 1440, 480) };
        perform(other, formOf({ 8 }));
        EXPECT_GT(other[static_cast<std::size_t>(part)][0].start + other[static_cast<std::size_t>(part)][0].duration,
                  other[static_cast<std::size_t>(part)][1].start)
            << part;
    }
}

TEST(Performance, ShortScoresAreExtendedTo16Lists)
{
    // Only three lists go in; the missing ones are added to the caller's score, and the lanes get
    // the same length. A lane has events only where its part has notes.
    Score score(3);
    score[1] = { note(1, 70, 0, 480) };
    const auto lanes = perform(score, formOf({ 2 }));
    EXPECT_EQ(score.size(), 16u);
    EXPECT_EQ(lanes.size(), 16u);
    EXPECT_FALSE(lanes[1].empty());
    EXPECT_TRUE(lanes[0].empty());
}

//==============================================================================
// Whole arrangements of every style

namespace
{
Melody testMelody()
{
    Melody m;
    m.ppq = 480;
    m.bars = 2;
    m.scale = 0;
    m.root = 0;
    // Eight quarters fill two 4/4 bars. All but the last stop 60 ticks before the next onset, and
    // the last one ends exactly on the bar line at 3840.
    const int pitches[] = { 60, 62, 64, 67, 65, 64, 62, 60 };
    for (int k = 0; k < 8; ++k)
        m.notes.push_back({ pitches[k], k * 480, k == 7 ? 480 : 420, 96, 16, 0 });
    return m;
}

Form testForm()
{
    Form form;
    // The sections mix what the shaping depends on: a five-bar length that doesn't divide by four,
    // written and automatic dynamics, and a tempo change together with 3/4 in the third section.
    const int bars[] = { 4, 5, 3, 4 };
    const int dyn[] = { 0, 3, 6, 0 };
    const int tempo[] = { 0, 0, 132, 0 };
    for (int k = 0; k < 4; ++k)
    {
        Seccion s;
        s.name = std::string(1, static_cast<char>('A' + k));
        s.bars = bars[k];
        s.dyn = dyn[k];
        s.tempo = tempo[k];
        s.intensity = k % 3;
        form.sections.push_back(s);
    }
    form.sections[2].meterNum = 3;
    form.sections[2].meterDen = 4;
    return form;
}

void expectPerformedInvariants(const Score& score, const CcLanes& lanes, const std::string& what)
{
    // Must stop here on a mismatch, because the lanes are indexed by the score's part numbers
    // below.
    ASSERT_EQ(lanes.size(), score.size()) << what;
    for (std::size_t p = 0; p < score.size(); ++p)
    {
        const auto& notes = score[p];
        for (std::size_t k = 0; k < notes.size(); ++k)
        {
            const auto& n = notes[k];
            EXPECT_GE(n.duration, 1) << what;
            EXPECT_GE(n.start, 0) << what;
            EXPECT_GE(n.velocity, 1) << what;
            EXPECT_LE(n.velocity, 127) << what;
            EXPECT_GE(n.articulation, 1) << what;
            EXPECT_LE(n.articulation, 7) << what;
            if (k > 0)
            {
                EXPECT_LE(notes[k - 1].start, n.start) << what << " part " << p;
            }
        }
        // For each note, looks at the later ones that start before it ends. The inner loop may
        // stop at the first that starts later only because the list is in order of start. Equal
        // pitches on the same start are allowed; a later start inside a sounding note of the same
        // pitch is a failure.
        for (std::size_t a = 0; a < notes.size(); ++a)
            for (std::size_t b = a + 1; b < notes.size() && notes[b].start < notes[a].start + notes[a].duration; ++b)
                if (notes[b].pitch == notes[a].pitch && notes[b].start > notes[a].start)
                    ADD_FAILURE() << what << ": part " << p << " pitch " << notes[a].pitch << " at " << notes[a].start
                                  << " runs into " << notes[b].start;

        const auto& lane = lanes[p];
        EXPECT_EQ(lane.empty(), notes.empty()) << what << " part " << p;
        for (std::size_t k = 0; k < lane.size(); ++k)
        {
            const auto& e = lane[k];
            EXPECT_EQ(e.part, static_cast<int>(p)) << what;
            EXPECT_GE(e.value, 0) << what;
            EXPECT_LE(e.value, 127) << what;
            EXPECT_TRUE(e.controller == 1 || e.controller == 11 || e.controller == 21 || e.controller == 128) << what;
            if (k == 0)
                continue;
            const auto& prev = lane[k - 1];
            // Events are grouped by rising controller number, and within a controller each tick
            // occurs once at most. Equal neighbouring values are rejected below, since the second
            // would change nothing.
            const bool ordered = prev.controller < e.controller || (prev.controller == e.controller && prev.tick < e.tick);
            EXPECT_TRUE(ordered) << what << " part " << p << " at " << e.tick;
            if (prev.controller == e.controller)
            {
                EXPECT_NE(prev.value, e.value) << what << " part " << p << " cc " << e.controller << " at " << e.tick;
            }
        }
        // Parts from 24 up may carry controller 11 alone, so neither bends nor other controllers
        // appear there.
        if (p >= 24)
        {
            for (const auto& e : lane)
                EXPECT_EQ(e.controller, 11) << what;
        }
        bool hasBend = false;
        for (const auto& e : lane)
            hasBend = hasBend || e.controller == 128;
        if (hasBend)
        {
            // 128 lies above the MIDI controller range of 0 to 127 and marks pitch bend here. As
            // the highest number it sorts last, so the lane's final event is the last bend, and it
            // must return to the centre, 64.
            EXPECT_EQ(lane.back().controller, 128);
            EXPECT_EQ(lane.back().value, 64) << what << " part " << p << ": the part ends in tune";
        }
    }
}
}

TEST(Performance, EveryStyleHoldsTheInvariantsAndIsDeterministic)
{
    const Melody melody = testMelody();
    const Form form = testForm();
    for (int style = 0; style < 23; ++style)
    {
        const auto chords = buildChordProgression(melody, style, 0, form);
        const Score arranged = arrangeScore(melody, chords, style, 0, form, defaultPercussionNoteMap(), {});
        // Every fourth style, beginning with 1, fixes the articulation of part 12, so the
        // invariants are checked with and without a fixed setting.
        std::vector<int> settings(36, 0);
        if (style % 4 == 1)
            settings[12] = 3;

        // Two copies are needed because performing overwrites its input. Equal results from both
        // also show that no random state carries over from the first call to the second.
        Score first = arranged;
        Score second = arranged;
        const auto lanesFirst = applyPerformance(first, form, melody.ppq, 4, 100, 4, settings, {});
        const auto lanesSecond = applyPerformance(second, form, melody.ppq, 4, 100, 4, settings, {});
        EXPECT_EQ(first, second) << "style " << style;
        EXPECT_EQ(lanesFirst, lanesSecond) << "style " << style;
        expectPerformedInvariants(first, lanesFirst, "style " + std::to_string(style));
    }
}

TEST(Performance, DeterministicAtAnotherPpq)
{
    Melody melody = testMelody();
    melody.ppq = 96;
    // 480 / 5 = 96, and the lengths 420 and 480 also divide by 5 without a remainder, so the
    // melody keeps its exact rhythm at the new resolution. Notes and ppq have to change together.
    for (auto& n : melody.notes)
    {
        n.start /= 5;
        n.duration /= 5;
    }
    const Form form = testForm();
    const auto chords = buildChordProgression(melody, 4, 2, form);
    const Score arranged = arrangeScore(melody, chords, 4, 2, form, defaultPercussionNoteMap(), {});
    Score a = arranged;
    Score b = arranged;
    const auto la = applyPerformance(a, form, 96, 4, 90, 4, std::vector<int>(36, 0), {});
    const auto lb = applyPerformance(b, form, 96, 4, 90, 4, std::vector<int>(36, 0), {});
    EXPECT_EQ(a, b);
    EXPECT_EQ(la, lb);
    expectPerformedInvariants(a, la, "ppq 96");
}
