// Finished arrangements of small melodies the arranger was not written
// against, through the real driver: the chorale's voice leading (no parallel
// fifths or octaves where the voicing had another spacing, no voice above the
// melody, the melody's own last note), and in every style no repeated notes
// and every part but the guide inside its range.
#include "engine/Arranger.h"
#include "engine/Catalogues.h"
#include "engine/FormTimeline.h"
#include "engine/Harmony.h"
#include "engine/ThemeDevelopment.h"
#include "processor/TessaranProcessor.h"

#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace
{
using testing_support::note;

struct Tune
{
    const char* name;
    int root, timeNum, timeDen;
    std::vector<std::pair<int, int>> notes; // pitch, length in ticks
};

/** A chorale phrase in G major (4/4), a folk tune in D major (3/4) and a jig in G major (6/8). */
const std::vector<Tune>& tunes()
{
    static const std::vector<Tune> list = {
        { "chorale phrase 4/4",
          7,
          4,
          4,
          { { 67, 480 },
            { 67, 480 },
            { 69, 480 },
            { 71, 480 },
            { 72, 480 },
            { 71, 480 },
            { 69, 480 },
            { 67, 480 },
            { 69, 480 },
            { 71, 480 },
            { 69, 480 },
            { 67, 480 },
            { 66, 480 },
            { 64, 480 },
            { 62, 960 } } },
        { "folk tune 3/4",
          2,
          3,
          4,
          { { 62, 480 },
            { 66, 480 },
            { 69, 480 },
            { 69, 960 },
            { 71, 480 },
            { 69, 480 },
            { 67, 480 },
            { 66, 480 },
            { 64, 960 },
            { 62, 480 },
            { 61, 480 },
            { 64, 480 },
            { 62, 1440 } } },
        { "jig 6/8",
          7,
          6,
          8,
          { { 67, 240 },
            { 71, 240 },
            { 74, 240 },
            { 71, 240 },
            { 67, 240 },
            { 71, 240 },
            { 72, 480 },
            { 76, 240 },
            { 74, 240 },
            { 71, 240 },
            { 69, 240 },
            { 67, 240 },
            { 69, 240 },
            { 71, 240 },
            { 67, 720 } } },
    };
    return list;
}

engine::Melody melodyOf(const Tune& tune)
{
    engine::Melody m;
    int tick = 0;
    for (const auto& [pitch, length] : tune.notes)
    {
        m.notes.push_back(note(16, pitch, tick, length, 92));
        tick += length;
    }
    m.timeNum = tune.timeNum;
    m.timeDen = tune.timeDen;
    m.beats = std::max(1, tune.timeNum * 4 / tune.timeDen);
    const int bar = engine::ticksPerBar(m.ppq, m.timeNum, m.timeDen);
    m.bars = (tick + bar - 1) / bar;
    m.root = tune.root;
    m.scale = 0;
    return m;
}

const int seeds[] = { 11, 2027, -90001 };

/** The pitch of the last note of `notes` (ordered by start) struck at or before `tick`, -1 when none. */
int lastStruckAt(const engine::NoteList& notes, long long tick)
{
    int pitch = -1;
    for (const auto& n : notes)
    {
        if (n.start > tick)
            break;
        pitch = n.pitch;
    }
    return pitch;
}

/** The chorale's four voices (soprano part 11, alto 12, tenor 13, bass 14) at
    every chord of the progression: for a voice that strikes a note with the
    chord, the last pitch it strikes before the next chord starts, so that a
    suspension counts by its resolution; -1 for a voice that rests or holds
    over (a thinned texture, a tie). */
std::vector<std::array<int, 4>> choraleChords(const engine::Score& score, const std::vector<engine::Chord>& progression, int ppq)
{
    std::vector<std::array<int, 4>> chords;
    engine::NoteList voices[4];
    for (int v = 0; v < 4; ++v)
    {
        voices[v] = score[static_cast<size_t>(11 + v)];
        std::stable_sort(voices[v].begin(), voices[v].end(),
                         [](const engine::Note& a, const engine::Note& b) { return a.start < b.start; });
    }
    const int tolerance = ppq / 8;
    for (const auto& chord : progression)
    {
        const long long at = static_cast<long long>(chord.start) + chord.length - tolerance;
        std::array<int, 4> pitches {};
        for (int v = 0; v < 4; ++v)
        {
            const bool struck = std::any_of(voices[v].begin(), voices[v].end(), [&](const engine::Note& n) {
                return std::abs(static_cast<long long>(n.start) - chord.start) <= tolerance;
            });
            pitches[static_cast<size_t>(v)] = struck ? lastStruckAt(voices[v], at) : -1;
        }
        chords.push_back(pitches);
    }
    return chords;
}

bool parallelBetween(const std::array<int, 4>& a, const std::array<int, 4>& b, int upper, int lower)
{
    const auto u = static_cast<size_t>(upper), l = static_cast<size_t>(lower);
    if (a[u] < 0 || a[l] < 0 || b[u] < 0 || b[l] < 0)
        return false;
    return engine::isParallelPerfect(a[u], b[u], a[l], b[l]);
}

int parallelsInChange(const std::array<int, 4>& a, const std::array<int, 4>& b)
{
    int count = 0;
    for (int upper = 0; upper < 4; ++upper)
        for (int lower = upper + 1; lower < 4; ++lower)
            count += parallelBetween(a, b, upper, lower) ? 1 : 0;
    return count;
}

bool isToneOf(int pitch, const engine::Chord& chord, bool withSeventh)
{
    const auto tones = engine::chordTones(chord);
    const int pc = engine::pitchClassOf(pitch);
    return pc == tones[0] || pc == tones[1] || pc == tones[2] || (withSeventh && pc == tones[3]);
}

/** Whether the voicing had another way into `chord`: a spacing of its tones
    in the voices' windows (alto 55..the soprano and at most 74, tenor 48..67,
    bass root or fifth 40..62, bass < tenor < alto) without parallels from `from`. */
bool parallelFreeSpacingExists(const std::array<int, 4>& from, int soprano, const engine::Chord& chord)
{
    const bool seventh = chord.colour || chord.dominant;
    const auto tones = engine::chordTones(chord);
    for (int a = 55; a <= std::min(soprano, 74); ++a)
        for (int t = 48; t <= 67 && t < a; ++t)
            for (int b = 40; b <= 62 && b < t; ++b)
                if (isToneOf(a, chord, seventh) && isToneOf(t, chord, seventh)
                    && (engine::pitchClassOf(b) == tones[0] || engine::pitchClassOf(b) == tones[2])
                    && parallelsInChange(from, { soprano, a, t, b }) == 0)
                    return true;
    return false;
}

class GenerationResult : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { shared() = std::make_unique<TessaranProcessor>(); }
    static void TearDownTestSuite() { shared().reset(); }

    /** The suite's one processor (building one per run would load the sound bank
        each time), set to the tune and the style. */
    static TessaranProcessor* processorFor(const Tune& tune, int style)
    {
        auto* p = shared().get();
        p->melody = melodyOf(tune);
        p->generationSettings.style = style;
        return p;
    }

private:
    static std::unique_ptr<TessaranProcessor>& shared()
    {
        static std::unique_ptr<TessaranProcessor> processor;
        return processor;
    }
};
}

//==============================================================================
TEST_F(GenerationResult, ChoraleVoiceLeadingOfUnseenMelodies)
{
    int changes = 0, parallels = 0;
    for (const auto& tune : tunes())
        for (int seed : seeds)
        {
            auto* p = processorFor(tune, 0);
            ASSERT_TRUE(p->runGeneration(seed)) << tune.name;
            const auto& score = p->score;
            const auto& guide = score[16];
            ASSERT_FALSE(guide.empty());

            // The guide ends on the last note of the melody as the form develops it.
            const auto grid = engine::buildBarGrid(p->currentForm, p->melody.ppq, p->melody.timeNum, p->melody.timeDen);
            const auto developed = engine::developTheme(p->melody, p->currentForm, grid, p->generationSettings.key);
            ASSERT_FALSE(developed.empty());
            EXPECT_EQ(guide.back().pitch, developed.back().pitch) << tune.name << " seed " << seed;
            EXPECT_EQ(guide.back().start, developed.back().start) << tune.name << " seed " << seed;

            // The voicing of this run moves no two voices in parallel fifths or
            // octaves where another spacing of the chord tones avoided them.
            const auto progression = engine::buildChordProgression(p->melody, 0, p->generationSettings.key, p->currentForm);
            const auto voicing = engine::voiceChorale(progression, developed);
            ASSERT_EQ(voicing.size(), progression.size());
            for (size_t k = 1; k < voicing.size(); ++k)
            {
                const auto& a = voicing[k - 1];
                const auto& b = voicing[k];
                const std::array<int, 4> from { a.soprano, a.alto, a.tenor, a.bass };
                if (parallelsInChange(from, { b.soprano, b.alto, b.tenor, b.bass }) > 0)
                {
                    EXPECT_FALSE(parallelFreeSpacingExists(from, b.soprano, progression[k]))
                        << tune.name << " seed " << seed << " chord " << k;
                }
            }

            // In the finished score (suspensions, thinned textures, the driver's
            // passes) parallels stay rare; the final chord has a rule of its own.
            const auto chords = choraleChords(score, progression, p->melody.ppq);
            const int lastBar = grid.barStart(grid.size() - 1);
            for (size_t k = 1; k < chords.size() && progression[k].start < lastBar; ++k)
            {
                ++changes;
                parallels += parallelsInChange(chords[k - 1], chords[k]);
            }

            // No lower voice above a melody note it is struck with, where the
            // voice's register leaves room beneath the melody (the alto's floor
            // is 55, the tenor's 48, the bass's 40).
            const int tolerance = p->melody.ppq / 8;
            const int floors[] = { 55, 48, 40 };
            for (int v = 0; v < 3; ++v)
                for (const auto& n : score[static_cast<size_t>(12 + v)])
                {
                    const engine::Note* g = nullptr;
                    for (const auto& m : guide)
                        if (std::abs(m.start - n.start) <= tolerance)
                            g = &m;
                    if (g == nullptr || g->pitch <= floors[v])
                        continue;
                    EXPECT_LE(n.pitch, g->pitch) << tune.name << " seed " << seed << " part " << 12 + v << " tick " << n.start;
                }
        }
    EXPECT_GT(changes, 400);
    EXPECT_LT(parallels * 100, 3 * changes) << parallels << " in " << changes; // under 3 in 100 chord changes
}

TEST_F(GenerationResult, NoRepeatedNotesAndEveryPartInItsRangeInEveryStyle)
{
    for (int style = 0; style < engine::numStyles; ++style)
        for (const auto& tune : tunes())
            for (int seed : seeds)
            {
                auto* p = processorFor(tune, style);
                ASSERT_TRUE(p->runGeneration(seed)) << tune.name << " style " << style;
                const auto ranges = p->getRangos();
                for (int part = 0; part < static_cast<int>(p->score.size()); ++part)
                {
                    std::set<std::pair<int, int>> seen;
                    int repeated = 0, outside = 0;
                    const auto range = engine::orderedRange(engine::effectivePartRange(part, ranges));
                    for (const auto& n : p->score[static_cast<size_t>(part)])
                    {
                        if (! seen.insert({ n.pitch, n.start }).second)
                            ++repeated;
                        if (part < engine::firstPercussionPart && part != engine::guidePart
                            && (n.pitch < range.first || n.pitch > range.second))
                            ++outside;
                    }
                    EXPECT_EQ(repeated, 0) << tune.name << " style " << style << " seed " << seed << " part " << part;
                    EXPECT_EQ(outside, 0) << tune.name << " style " << style << " seed " << seed << " part " << part;
                }
            }
}
