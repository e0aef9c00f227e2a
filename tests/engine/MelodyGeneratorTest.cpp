/*
 * Checks the seeded melody generator at three levels: buildMelodyCandidate turns settings and a
 * seed into one melody, scoreMelodyCandidate rates it, and generateMelody builds several
 * candidates and keeps the best. Most tests run many seeds and check rules on range, scale, bar
 * lines, rhythm and ending; only the last one pins a whole melody note by note. Generation also
 * depends on the process-wide learned model, so the fixture empties its counts before and after
 * each test.
 */
#include "engine/MelodyGenerator.h"

#include "engine/LearnedStyleModel.h"
#include "engine/Scales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace engine;

namespace
{
/** Generation reads the process-wide learned model: keep it empty here. */
class MelodyGenerator : public ::testing::Test
{
protected:
    void SetUp() override { LearnedStyleModel::instance().clear(); }
    void TearDown() override { LearnedStyleModel::instance().clear(); }
};

Note note(int pitch, int start, int duration)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    return n;
}

// The two style sliders, pasosSaltos and aleatoriedad, keep their defaults here; tests that need
// other values set them on the result.
BaseMelodySettings settings(int tonica, int escala, int frase, int densidad, int style, int num = 4, int den = 4)
{
    BaseMelodySettings s;
    s.tonica = tonica;
    s.escala = escala;
    s.frase = frase;
    s.densidad = densidad;
    s.style = style;
    s.timeNum = num;
    s.timeDen = den;
    return s;
}

// In C++ the remainder takes the sign of the left operand: -13 % 12 is -1, and adding 12 before
// the second remainder gives 11.
int pitchClass(int p) { return ((p % 12) + 12) % 12; }
}

TEST_F(MelodyGenerator, BarLengths)
{
    // Each row is numerator, denominator, ticks per quarter and expected length. 6/8 is 6 x 240 =
    // 1440. Denominators 3 and 16 count as 4, so 5/3 gives 5 x 480 = 2400 and 1/16 gives 480; a
    // numerator of 0 counts as 1.
    const std::tuple<int, int, int, int> table[] = { { 4, 4, 480, 1920 }, { 3, 4, 480, 1440 }, { 6, 8, 480, 1440 },
                                                     { 5, 3, 480, 2400 }, { 1, 8, 480, 240 },  { 2, 2, 480, 1920 },
                                                     { 0, 4, 480, 480 },  { 4, 4, 96, 384 },   { 1, 16, 480, 480 },
                                                     { 1, 8, 8, 4 } };
    for (auto [num, den, ppq, length] : table)
    {
        BaseMelodySettings s;
        s.timeNum = num;
        s.timeDen = den;
        EXPECT_EQ(melodyGeneratorBarLength(s, ppq), length) << num << "/" << den << " at " << ppq;
    }
}

TEST_F(MelodyGenerator, SameSeedSameMelody)
{
    // The same seed must give the same notes twice in a row, so no random state may carry over
    // from one call to the next.
    const BaseMelodySettings s = settings(7, 1, 8, 2, 18, 3, 4);
    const NoteList a = generateMelody(s, 123456, 480, 12);
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, generateMelody(s, 123456, 480, 12));
    EXPECT_NE(a, generateMelody(s, 123457, 480, 12));
    EXPECT_EQ(buildMelodyCandidate(s, 99u, 960), buildMelodyCandidate(s, 99u, 960));
}

TEST_F(MelodyGenerator, InvariantsOverSettings)
{
    struct Row
    {
        int tonica, escala, frase, densidad, style, num, den, ppq;
        int bars;
    };
    // The rows mix in tonics outside 0 to 11, a scale of -1 and resolutions down to one tick per
    // quarter. A phrase of 3 is expected to last 4 bars.
    const Row rows[] = {
        { 0, 0, 4, 1, 2, 4, 4, 480, 4 },   { 9, 1, 8, 2, 0, 4, 4, 480, 8 },   { 11, 3, 2, 0, 16, 4, 4, 480, 2 },
        { -5, 4, 8, 1, 18, 3, 4, 480, 8 }, { 6, 10, 4, 2, 21, 6, 8, 480, 4 }, { 14, 12, 3, 0, 9, 2, 2, 96, 4 },
        { 2, 11, 8, 2, 8, 5, 4, 960, 8 },  { 4, 13, 4, 1, 5, 7, 8, 480, 4 },  { 1, -1, 2, 2, 22, 4, 4, 120, 2 },
        { 5, 2, 8, 0, 10, 12, 8, 480, 8 }, { 3, 8, 4, 2, 15, 4, 4, 1, 4 },    { 10, 9, 8, 1, 20, 4, 4, 3, 8 },
    };
    for (const Row& r : rows)
    {
        const BaseMelodySettings s = settings(r.tonica, r.escala, r.frase, r.densidad, r.style, r.num, r.den);
        const int w = pitchClass(r.tonica);
        // Moves the tonic into -5 to 6 so that the two-octave range stays near 60 to 84: tonic 9
        // gives -3 and a range of 57 to 81, tonic 6 gives 66 to 90.
        const int a = w <= 6 ? w : w - 12;
        const auto degrees = scaleDegrees(r.escala);
        const int barLen = melodyGeneratorBarLength(s, r.ppq);
        const bool scaled = r.ppq < 4;
        for (unsigned seed = 0; seed < 15; ++seed)
        {
            const NoteList m = buildMelodyCandidate(s, seed * 7919u, r.ppq);
            const std::string where = "row tonic " + std::to_string(r.tonica) + " style " + std::to_string(r.style) + " ppq "
                                      + std::to_string(r.ppq) + " seed " + std::to_string(seed);
            // This must stop the test, since front() and back() on an empty list are undefined.
            ASSERT_FALSE(m.empty()) << where;
            for (size_t i = 0; i < m.size(); ++i)
            {
                const Note& n = m[i];
                EXPECT_GE(n.pitch, 60 + a) << where;
                EXPECT_LE(n.pitch, 84 + a) << where;
                // Scale degrees count from the tonic, so it is subtracted before folding into one
                // octave.
                EXPECT_NE(std::find(degrees.begin(), degrees.end(), pitchClass(n.pitch - w)), degrees.end()) << where;
                EXPECT_EQ(n.velocity, 90);
                EXPECT_EQ(n.part, 0);
                EXPECT_EQ(n.articulation, 0);
                EXPECT_GE(n.duration, 1) << where;
                // No note crosses its bar line, and the notes are in time order without overlaps.
                EXPECT_LE(n.start / barLen, (n.start + n.duration - 1) / barLen) << where;
                // The end is exclusive, hence the minus one: a note at 1440 lasting 480 ends on
                // the bar line, and 1919 / 1920 is still bar 0.
                EXPECT_EQ(n.start / barLen, (n.start + n.duration - 1) / barLen) << where;
                if (i > 0)
                {
                    EXPECT_GE(n.start, m[i - 1].start + m[i - 1].duration) << where;
                }
            }
            // The last note is the tonic, fills the last bar, which is bar frase - 1.
            EXPECT_EQ(pitchClass(m.back().pitch), w) << where;
            EXPECT_EQ(m.back().start, (r.bars - 1) * barLen) << where;
            EXPECT_EQ(m.back().duration, barLen) << where;
            // At 1 or 3 ticks per quarter the first note is not held to tick 0.
            if (! scaled)
            {
                EXPECT_EQ(m.front().start, 0) << where;
            }
        }
    }
}

TEST_F(MelodyGenerator, EveryBarStartsOnItsBarLineAndIsFilled)
{
    // 4/4 with these sets always fills a bar; 5/8 with halves and quarters leaves 240 ticks over.
    struct Row
    {
        int densidad, style, num, den;
        bool filled;
    };
    const Row rows[] = { { 1, 2, 4, 4, true }, { 2, 0, 4, 4, true }, { 0, 0, 3, 4, true }, { 0, 0, 5, 8, false } };
    for (const Row& r : rows)
        for (unsigned seed = 1; seed <= 20; ++seed)
        {
            const BaseMelodySettings s = settings(0, 0, 4, r.densidad, r.style, r.num, r.den);
            const int barLen = melodyGeneratorBarLength(s, 480);
            const NoteList m = buildMelodyCandidate(s, seed, 480);
            std::vector<std::vector<Note>> bars(4);
            // A phrase of 4 gives four bars, and no onset lies past the last one, so the index
            // stays within 0 to 3.
            for (const Note& n : m)
                bars[(size_t) (n.start / barLen)].push_back(n);
            for (int b = 0; b < 4; ++b)
            {
                ASSERT_FALSE(bars[(size_t) b].empty());
                EXPECT_EQ(bars[(size_t) b].front().start, b * barLen) << "bar " << b << " seed " << seed;
                const Note& last = bars[(size_t) b].back();
                const int end = last.start + last.duration;
                if (r.filled && b != 1) // bar 1 ends with the half cadence's rest
                {
                    EXPECT_EQ(end, (b + 1) * barLen) << "bar " << b << " seed " << seed;
                }
                if (! r.filled && b < 3)
                {
                    // A 5/8 bar has 1200 ticks, of which quarters and halves fill 960. In bar 1
                    // the last note also loses 240 and the bar ends at 720, whether that note was
                    // a half (960 to 720) or a quarter (480 to 240). The final bar is left out
                    // because its one note fills all 1200.
                    EXPECT_EQ(end, b * barLen + (b == 1 ? 720 : 960)) << "bar " << b << " seed " << seed;
                }
            }
        }
}

TEST_F(MelodyGenerator, HalfCadenceLeavesARestAndTheNextBarStaysPut)
{
    // Bar 1 of 4: its last note, when it lasts a quarter or more, is shortened by an eighth and ends
    // on the dominant triad (G, B, D in C major) unless the 24 attempts failed.
    int shortenedHalves = 0;
    for (unsigned seed = 0; seed < 200; ++seed)
    {
        const BaseMelodySettings s = settings(0, 0, 4, 1, 2);
        const NoteList m = buildMelodyCandidate(s, seed, 480);
        const Note* last = nullptr;
        const Note* next = nullptr;
        for (const Note& n : m)
        {
            // Notes come in time order, so the last assignment keeps the final note of bar 1,
            // while the null check below keeps the first note from bar 2 on.
            if (n.start < 3840 && n.start >= 1920)
                last = &n;
            if (n.start >= 3840 && next == nullptr)
                next = &n;
        }
        ASSERT_NE(last, nullptr);
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->start, 3840);
        // The distance to the bar line is the length the note had before the rest was cut out of
        // it. 960 becomes 720 and 480 becomes 240, but an eighth keeps its 240 ticks.
        const int gap = 3840 - last->start;
        EXPECT_EQ(last->duration, gap >= 480 ? gap - 240 : gap) << seed;
        if (gap == 960)
            ++shortenedHalves; // a half note written with 720 ticks
    }
    // Without a shortened half among the 200 seeds, that branch of the rule would pass untested.
    EXPECT_GT(shortenedHalves, 0);
}

TEST_F(MelodyGenerator, RhythmValueSets)
{
    struct Row
    {
        const char* what;
        int densidad, style;
        std::set<int> gaps; // onset gaps outside the last bar
    };
    // In ticks, 120 is a sixteenth, 240 an eighth, 480 a quarter, 960 a half and 1920 a whole
    // note. A whole note fills its 4/4 bar and leaves no second onset there, so 1920 is allowed
    // but cannot turn up as a gap.
    const Row rows[] = {
        { "sparse, band pop: quarters only", 0, 16, { 480 } },
        { "sparse, march: density counts as 1", 0, 9, { 240, 480 } },
        { "medium", 1, 3, { 240, 480, 960 } },
        { "dense", 2, 3, { 120, 240, 480, 960 } },
        { "dense nocturne: density counts as 1", 2, 10, { 240, 480, 960 } },
        { "sparse late romantic", 0, 2, { 960, 1920 } },
        { "sparse", 0, 0, { 480, 960 } },
        { "latin", 1, 21, { 240, 480 } },
    };
    for (const Row& r : rows)
    {
        std::set<int> seen;
        for (unsigned seed = 0; seed < 30; ++seed)
        {
            const NoteList m = buildMelodyCandidate(settings(0, 0, 4, r.densidad, r.style), seed, 480);
            // Gaps between onsets are used, not durations, because the half cadence shortens a
            // note without moving the next one. Gaps across a bar line are left out, and the last
            // bar has a single note and so adds none.
            for (size_t i = 0; i + 1 < m.size(); ++i)
                if (m[i + 1].start / 1920 == m[i].start / 1920)
                    seen.insert(m[i + 1].start - m[i].start);
        }
        // The check runs one way: a gap outside the set fails, while an allowed gap that never
        // appears does not.
        for (int gap : seen)
            EXPECT_TRUE(r.gaps.count(gap)) << r.what << ": gap " << gap;
        EXPECT_FALSE(seen.empty()) << r.what;
    }
}

TEST_F(MelodyGenerator, PhrasesAndTinyBars)
{
    for (unsigned seed = 0; seed < 10; ++seed)
    {
        // Two bars: the second is one whole-bar tonic note.
        const NoteList two = buildMelodyCandidate(settings(5, 0, 2, 1, 2), seed, 480);
        ASSERT_GE(two.size(), 2u);
        EXPECT_EQ(two.back().start, 1920);
        EXPECT_EQ(two.back().duration, 1920);
        EXPECT_EQ(std::count_if(two.begin(), two.end(), [](const Note& n) { return n.start >= 1920; }), 1);

        // Phrase 3 means 4 bars.
        EXPECT_EQ(buildMelodyCandidate(settings(5, 0, 3, 1, 2), seed, 480).back().start, 3 * 1920);

        // 1/8 at 480 with sparse values: nothing fits a 240-tick bar but the last bar's own note.
        const NoteList tiny = buildMelodyCandidate(settings(0, 0, 4, 0, 0, 1, 8), seed, 480);
        ASSERT_EQ(tiny.size(), 1u);
        // Sparse values are a quarter or longer, so the first three 240-tick bars stay silent and
        // the lone note starts at 3 x 240 = 720.
        EXPECT_EQ(tiny[0].start, 720);
        EXPECT_EQ(tiny[0].duration, 240);
        EXPECT_EQ(tiny[0].pitch, 72);
    }
}

TEST_F(MelodyGenerator, LeapsAreRecovered)
{
    int leaps = 0;
    for (unsigned seed = 0; seed < 200; ++seed)
    {
        const BaseMelodySettings s = settings(0, 0, 8, 2, 3);
        BaseMelodySettings wild = s;
        wild.pasosSaltos = 0.0;
        wild.aleatoriedad = 1.0;
        const NoteList m = buildMelodyCandidate(wild, seed, 480);
        const auto degrees = scaleDegrees(0);
        // The phrase has 8 bars, so the last starts at 13440. Its note is the tonic whatever came
        // before, so leaps touching that bar are not judged.
        const int lastBarStart = 7 * 1920;
        // A leap needs a note on either side. Writing i + 1 < size() instead of i < size() - 1
        // keeps an empty list from wrapping the unsigned size.
        for (size_t i = 1; i + 1 < m.size(); ++i)
        {
            // A leap is more than 7 semitones: 60 to 69 gives 9 and counts, 60 to 67 does not. The
            // move after it may be at most two semitones.
            const int v = m[i].pitch - m[i - 1].pitch;
            if (std::abs(v) <= 7 || m[i].start >= lastBarStart || m[i + 1].start >= lastBarStart)
                continue;
            ++leaps;
            const int back = m[i + 1].pitch - m[i].pitch;
            const bool step = v > 0 ? (back == -1 || back == -2) : (back == 1 || back == 2);
            // The fallback moves one scale step the other way (in C major also 1 or 2 semitones),
            // or one step on when that step left the range.
            EXPECT_TRUE(step || std::abs(back) <= 2) << "seed " << seed << " note " << i << " leap " << v << " then " << back;
        }
    }
    // Guards against a run in which hardly a leap occurred and the check above had nothing to
    // test.
    EXPECT_GT(leaps, 10);
}

TEST_F(MelodyGenerator, BestOfNCandidates)
{
    const BaseMelodySettings s = settings(2, 5, 4, 1, 12);
    // Repeats the selection by hand. Candidate i has its own seed, offset in 32-bit unsigned
    // arithmetic so that overflow wraps and a negative seed is well defined. The strict comparison
    // keeps the earlier candidate on a tie, and the empty check accepts the first one whatever its
    // score.
    auto bestOf = [&](int seed, int n) {
        NoteList best;
        double bestTotal = 0;
        for (int i = 0; i < n; ++i)
        {
            const NoteList c = buildMelodyCandidate(
                s, static_cast<std::uint32_t>(seed) + static_cast<std::uint32_t>(i) * 0x9E3779B1u, 480);
            const double t = scoreMelodyCandidate(c, s, 480).total;
            if (best.empty() || t > bestTotal)
            {
                best = c;
                bestTotal = t;
            }
        }
        return best;
    };
    // The number of candidates is held between 2 and 32: asking for 1 must match the best of two,
    // and asking for 100 the best of 32.
    EXPECT_EQ(generateMelody(s, 0, 480, 1), bestOf(0, 2));
    EXPECT_EQ(generateMelody(s, -17, 480, 12), bestOf(-17, 12));
    EXPECT_EQ(generateMelody(s, 5, 480, 100), bestOf(5, 32));
    // Candidate 2 of seed 0 uses twice 0x9E3779B1, wrapped to 32 bits.
    EXPECT_EQ(2u * 0x9E3779B1u, 0x3C6EF362u);
}

TEST_F(MelodyGenerator, ScoreOfAWorkedExample)
{
    // Two bars: C D | E G, rest, C'. Segments of half a bar: C D against E G.
    const NoteList m = { note(60, 0, 480), note(62, 480, 480), note(64, 960, 480), note(67, 1440, 240), note(72, 1920, 1920) };
    // The second half bar repeats the rhythm of the first on other pitches and earns the full
    // motif score, while the exact repeat further down earns only 0.6.
    const MelodyCandidateScore s = scoreMelodyCandidate(m, settings(0, 0, 4, 1, 2), 480);
    EXPECT_DOUBLE_EQ(s.motif, 1.0);
    EXPECT_DOUBLE_EQ(s.contour, 0.504);
    EXPECT_DOUBLE_EQ(s.range, 1.0 - 2.0 / 18.0);
    EXPECT_DOUBLE_EQ(s.variety, 0.6);
    EXPECT_DOUBLE_EQ(s.monotony, 0.0);
    EXPECT_DOUBLE_EQ(s.ending, 1.0);
    EXPECT_NEAR(s.rhythm, 0.45 + 0.4 * (1.0 - 0.1 / 0.6), 1e-12);
    EXPECT_NEAR(s.total, 0.75772, 1e-12);

    // Identical segments: motif x 0.6; Coral Bach adds 0.12.
    const NoteList same = { note(60, 0, 480), note(62, 480, 480), note(60, 960, 480), note(62, 1440, 480), note(60, 1920, 480) };
    EXPECT_DOUBLE_EQ(scoreMelodyCandidate(same, settings(0, 0, 4, 1, 2), 480).motif, 0.6);
    EXPECT_DOUBLE_EQ(scoreMelodyCandidate(same, settings(0, 0, 4, 1, 0), 480).motif, 0.72);

    // A long scale run and repeated intervals.
    NoteList run;
    for (int i = 0; i < 8; ++i)
        run.push_back(note(60 + 2 * i, i * 480, 480));
    const MelodyCandidateScore r = scoreMelodyCandidate(run, settings(0, 0, 4, 1, 8), 480);
    // The sum is 0.6 + 0.6 = 1.2, so this also checks the cap at 1.
    EXPECT_DOUBLE_EQ(r.monotony, std::min(0.15 * 4 + 0.12 * 5, 1.0));
    EXPECT_NEAR(r.rhythm, std::min(0.6 * 0.25 + 0.4 * (1.0 - 0.6 / 0.6) + 0.1, 1.0), 1e-12);

    // Fewer than 4 notes: all zero.
    const MelodyCandidateScore z = scoreMelodyCandidate({ note(60, 0, 480), note(62, 480, 480), note(64, 960, 480) },
                                                        settings(0, 0, 4, 1, 0), 480);
    EXPECT_EQ(z.total, 0.0);
    // Style 0 would add 0.12 to the motif, so a zero shows that no bonus reaches a melody this
    // short.
    EXPECT_EQ(z.motif, 0.0);
    EXPECT_EQ(z.rhythm, 0.0);
}

TEST_F(MelodyGenerator, TinyTicksPerQuarterUseTheirOwnGrid)
{
    for (int ppq : { 1, 2, 3 })
        for (int density : { 0, 1, 2 })
        {
            const BaseMelodySettings s = settings(0, 0, 4, density, 3);
            const NoteList m = generateMelody(s, 42, ppq, 12);
            ASSERT_FALSE(m.empty());
            // A 4/4 bar has 4 x ppq ticks, so the last of four bars starts at 12 x ppq: tick 12 at
            // one tick per quarter.
            EXPECT_EQ(m.back().start, 3 * 4 * ppq);
            EXPECT_EQ(m.back().duration, 4 * ppq);
            for (size_t i = 1; i < m.size(); ++i)
                EXPECT_GT(m[i].start, m[i - 1].start);
        }
}

TEST_F(MelodyGenerator, OddSettingsAreFolded)
{
    // The phrase of 5 becomes 4 bars, and the meter -3/0 becomes 1/4, a bar of 480 ticks. The NaN
    // and the slider of 5.0 must still yield a melody.
    BaseMelodySettings s = settings(-13, 99, 5, 7, 40, -3, 0);
    s.aleatoriedad = std::numeric_limits<double>::quiet_NaN();
    s.pasosSaltos = 5.0;
    const NoteList m = generateMelody(s, 1, 480, 0);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(pitchClass(m.back().pitch), 11); // -13 folds to 11
    EXPECT_EQ(m.back().start, 3 * 480);        // 4 bars of 1/4
    // Uncapped, one bar would be 1000000 x 131068 ticks, far beyond a 32-bit int; capped, it is 32
    // x 32767 = 1048544.
    BaseMelodySettings huge = settings(0, 0, 8, 2, 3, 1000000, 4);
    const NoteList h = buildMelodyCandidate(huge, 3, 32767 * 4);
    ASSERT_FALSE(h.empty());
    EXPECT_EQ(h.back().duration, 32 * 32767); // numerator capped at 32, ppq at 32767
}

TEST_F(MelodyGenerator, LearnedStyleChangesTheMelodies)
{
    const BaseMelodySettings s = settings(0, 0, 8, 1, 3);
    const NoteList plain = generateMelody(s, 77, 480, 12);
    NoteList line;
    // The line falls by semitones from 90 to 61 and then jumps back up. Of its 399 pairs the 13
    // jumps are too wide to count, which leaves 386, past the 360 at which the learned weight
    // reaches its cap of 0.6.
    for (int i = 0; i < 400; ++i)
        line.push_back(note(90 - i % 30, i * 240, 240));
    LearnedStyleModel::instance().learn(line, 480);
    EXPECT_NE(generateMelody(s, 77, 480, 12), plain);
    LearnedStyleModel::instance().setEnabled(false);
    // Switched off, the model keeps its counts but has weight 0, so the melody must match the one
    // made before any learning.
    EXPECT_EQ(generateMelody(s, 77, 480, 12), plain);
    // clear() in TearDown empties the counts but leaves the switch alone, so it is turned on again
    // here for the tests that follow.
    LearnedStyleModel::instance().setEnabled(true);
}

TEST_F(MelodyGenerator, GoldenMelodyOfTheCommittedNetworks)
{
    // Default settings, seed 2024, 12 candidates. Re-training the networks changes this melody;
    // any other change means the order of draws or the arithmetic moved.
    const std::vector<std::tuple<int, int, int>> expected = {
        { 72, 0, 480 },    { 69, 480, 240 },  { 71, 720, 240 },   { 72, 960, 240 },  { 74, 1200, 240 }, { 72, 1440, 240 },
        { 76, 1680, 240 }, { 74, 1920, 240 }, { 81, 2160, 480 },  { 79, 2640, 240 }, { 83, 2880, 480 }, { 81, 3360, 240 },
        { 79, 3600, 240 }, { 74, 3840, 240 }, { 72, 4080, 240 },  { 74, 4320, 480 }, { 76, 4800, 240 }, { 77, 5040, 240 },
        { 76, 5280, 240 }, { 74, 5520, 240 }, { 72, 5760, 1920 },
    };
    const NoteList m = generateMelody(BaseMelodySettings {}, 2024, 480, 12);
    // Velocity, part and articulation are left out; InvariantsOverSettings already fixes their
    // values.
    std::vector<std::tuple<int, int, int>> got;
    for (const Note& n : m)
        got.emplace_back(n.pitch, n.start, n.duration);
    EXPECT_EQ(got, expected);
}
