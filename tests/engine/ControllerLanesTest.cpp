/*
 * Checks the controller events of a single part along their path: writePartLane turns a
 * performance context and the part's notes into a lane, normalizeLane sorts and merges one, and
 * interpolateLane adds points between distant values. The expectations follow controllers 1, 11,
 * 21 and 128, where 128 carries the tuning as a value centred on 64. Several tests overwrite the
 * context's intensity before writing the lane, because the written values depend on it.
 */
#include "engine/ControllerLanes.h"

#include "engine/Performance.h"

#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

using namespace engine;

namespace
{
using testing_support::formOf;

// The tick positions in the tests, such as a bar of 1920, rest on the default ppq of 480.
PerformanceContext contextOf(const Form& form, int ppq = 480)
{
    return buildPerformanceContext(form, {}, ppq, 4, 120, 4, std::vector<int>(36, 0), {});
}

// The braces follow Note's field order, pitch first, while the arguments start with the part. The
// cast is needed because braces reject narrowing a run-time int to eight bits.
Note note(int part, int pitch, int start, int duration, int articulation = 1)
{
    return { pitch, start, duration, 100, part, static_cast<std::uint8_t>(articulation) };
}

// Sorting makes comparisons independent of lane order. Repeated ticks are kept, so two events at
// one tick show up.
std::vector<int> ticksOf(const CcLane& lane, int controller)
{
    std::vector<int> ticks;
    for (const auto& e : lane)
        if (e.controller == controller)
            ticks.push_back(e.tick);
    std::sort(ticks.begin(), ticks.end());
    return ticks;
}

// Lane order is kept, so tests that read front(), back() or neighbours rely on the lane being in
// tick order within a controller.
std::vector<CcEvent> eventsOf(const CcLane& lane, int controller)
{
    std::vector<CcEvent> out;
    for (const auto& e : lane)
        if (e.controller == controller)
            out.push_back(e);
    return out;
}
}

TEST(ControllerLanes, BendValueRoundsAndClamps)
{
    // The cents are rounded first, halves away from zero, then added to 64 and held to 0..127: 2.5
    // becomes 3 and gives 67, -2.5 becomes -3 and gives 61. Rounding 61.5 after the addition would
    // give 62. 1e12 does not fit an int, so it must be limited before such a conversion.
    const std::vector<std::pair<double, int>> cases = { { 0.0, 64 },  { 70.0, 127 }, { -80.0, 0 },  { 2.5, 67 },
                                                        { -2.5, 61 }, { 7.83, 72 },  { -7.83, 56 }, { 1e12, 127 } };
    for (const auto& [cents, value] : cases)
        EXPECT_EQ(bendValue(cents), value) << cents;

    // The lanes and the score records share one rule for a bend value.
    for (double cents : { -1e12, -64.5, -64.0, -63.5, -0.5, 0.5, 62.5, 63.0, 63.5, 64.0, 1e12,
                          std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        EXPECT_EQ(bendValue(cents), bendValueFromCents(cents)) << cents;
}

TEST(ControllerLanes, NormalizeLaneSortsMergesAndDropsRepeats)
{
    CcLane repeats = { { 480, 11, 80, 2 }, { 0, 11, 80, 2 }, { 960, 11, 90, 2 } };
    normalizeLane(repeats, true);
    EXPECT_EQ(repeats, (CcLane { { 0, 11, 80, 2 }, { 960, 11, 90, 2 } }));

    // At one tick the last event in input order wins, so sorting must not swap events with equal
    // ticks.
    CcLane sameTick = { { 480, 1, 70, 2 }, { 480, 1, 75, 2 } };
    normalizeLane(sameTick, true);
    EXPECT_EQ(sameTick, (CcLane { { 480, 1, 75, 2 } }));

    // Without dropping, repeats stay; controllers come out 1, 11, 21, 128.
    CcLane mixed = { { 10, 128, 64, 2 }, { 5, 21, 30, 2 }, { 0, 11, 80, 2 }, { 480, 11, 80, 2 }, { 0, 1, 50, 2 } };
    // The controller is the first sort key and the tick the second: tick 480 of controller 11
    // comes before tick 5 of controller 21, so the lane as a whole is not in time order.
    normalizeLane(mixed, false);
    EXPECT_EQ(mixed, (CcLane { { 0, 1, 50, 2 }, { 0, 11, 80, 2 }, { 480, 11, 80, 2 }, { 5, 21, 30, 2 }, { 10, 128, 64, 2 } }));

    // A later event at the same tick that returns to the value before it removes the point.
    CcLane back = { { 0, 11, 80, 2 }, { 480, 11, 90, 2 }, { 480, 11, 80, 2 }, { 960, 11, 70, 2 } };
    // Merging has to come before the repeat check: tick 480 first becomes 80, which then equals
    // the value at 0 and is dropped.
    normalizeLane(back, true);
    EXPECT_EQ(back, (CcLane { { 0, 11, 80, 2 }, { 960, 11, 70, 2 } }));
}

TEST(ControllerLanes, InterpolateLaneDrawsStraightLines)
{
    CcLane lane = { { 0, 11, 40, 3 }, { 480, 11, 60, 3 } };
    interpolateLane(lane, 480);
    CcLane expected;
    // The line is cut into steps of 48 ticks, a tenth of a quarter: 20 units over 480 ticks give 2
    // per step.
    for (int k = 0; k <= 10; ++k)
        expected.push_back({ 48 * k, 11, 40 + 2 * k, 3 });
    EXPECT_EQ(lane, expected);

    // A change of 2 is too small to get points between.
    CcLane small = { { 0, 11, 40, 3 }, { 480, 11, 42, 3 } };
    interpolateLane(small, 480);
    EXPECT_EQ(small.size(), 2u);

    // Nor does a gap of nine quarters (4320 / 480) get a line, though the value changes by 50.
    CcLane far = { { 0, 11, 40, 3 }, { 4320, 11, 90, 3 } };
    interpolateLane(far, 480);
    EXPECT_EQ(far.size(), 2u);

    // No line between different controllers, nor across a step of one tick.
    CcLane apart = { { 0, 1, 40, 3 }, { 100, 11, 90, 3 }, { 101, 11, 40, 3 } };
    interpolateLane(apart, 480);
    EXPECT_EQ(apart.size(), 3u);
}

TEST(ControllerLanes, PercussionGetsOneExpressionValuePerBar)
{
    auto ctx = contextOf(formOf({ 8 }));
    ctx.intensity.clear(); // intensity 0.5 everywhere
    const int bar = 1920;
    // Bar 4 has no note of its own but still gets a value, since it lies between the first and
    // last notes.
    const NoteList inside = { note(24, 36, 3 * bar, 240), note(24, 36, 5 * bar + 100, 240) };
    EXPECT_EQ(writePartLane(ctx, 24, inside, 36),
              (CcLane { { 3 * bar, 11, 95, 24 }, { 4 * bar, 11, 95, 24 }, { 5 * bar, 11, 95, 24 } }));

    // The last note ends at 5 * 1920 + 1920, exactly where bar 6 starts, and that bar line counts
    // as inside.
    const NoteList toBarEnd = { note(24, 36, 3 * bar, 240), note(24, 36, 5 * bar + 960, 960) };
    EXPECT_EQ(ticksOf(writePartLane(ctx, 24, toBarEnd, 36), 11), (std::vector<int> { 3 * bar, 4 * bar, 5 * bar, 6 * bar }));
}

TEST(ControllerLanes, WholeNoteIsSampledEverySixteenthFromAStepBefore)
{
    const auto ctx = contextOf(formOf({ 4 }));
    const NoteList notes = { note(12, 67, 1920, 1920, 3) };
    const CcLane lane = writePartLane(ctx, 12, notes, 36);
    // The note covers 1920 to 3840 and the step is 480 / 4 = 120, so samples run from one step
    // before the attack to one step after the end.
    std::vector<int> expected;
    for (int t = 1800; t <= 3960; t += 120)
        expected.push_back(t);
    EXPECT_EQ(ticksOf(lane, 11), expected);
    EXPECT_EQ(ticksOf(lane, 1), expected);

    // Vibrato blooms from its base (0.18 of 110) at the attack over 220 ms:
    // the sampled CC21 points inside the bloom give way to the gesture.
    const auto vib = eventsOf(lane, 21);
    const int bloom = ctx.msToTicks(220, 1920);
    EXPECT_EQ(vib.front().tick, 1800);
    // Without this flag the loop would also pass if the lane had no event at the attack.
    bool attack = false;
    for (const auto& e : vib)
    {
        EXPECT_FALSE(e.tick > 1800 && e.tick < 1920) << e.tick;
        EXPECT_FALSE(e.tick > 1920 && e.tick < 1920 + bloom) << e.tick;
        if (e.tick == 1920)
        {
            attack = true;
            EXPECT_EQ(e.value, 20);
        }
    }
    EXPECT_TRUE(attack);
}

TEST(ControllerLanes, WhichPartsGetVibratoAndTuning)
{
    struct Case
    {
        int part;
        bool vibrato;
        bool bend;
    };
    const std::vector<Case> cases = {
        { 0, true, true },   { 2, false, true },  { 7, false, true },   { 20, false, true },  { 22, false, false },
        { 8, false, false }, { 9, false, false }, { 10, false, false }, { 21, false, false }, { 23, true, true },
        { 16, true, false }, { 11, true, true },  { 15, true, true },   { 4, true, true },
    };
    const auto ctx = contextOf(formOf({ 4 }));
    for (const auto& c : cases)
    {
        // Every part gets the same two long notes, so a missing lane comes from the part number
        // alone.
        const NoteList notes = { note(c.part, 60, 960, 1920, 3), note(c.part, 67, 2880, 1920, 3) };
        const CcLane lane = writePartLane(ctx, c.part, notes, 36);
        EXPECT_EQ(! ticksOf(lane, 21).empty(), c.vibrato) << c.part;
        EXPECT_EQ(! ticksOf(lane, 128).empty(), c.bend) << c.part;
        EXPECT_FALSE(ticksOf(lane, 11).empty()) << c.part;
    }
    const CcLane drums = writePartLane(ctx, 30, { note(30, 49, 0, 960) }, 36);
    EXPECT_TRUE(ticksOf(drums, 1).empty());
    EXPECT_TRUE(ticksOf(drums, 21).empty());
    EXPECT_TRUE(ticksOf(drums, 128).empty());
}

TEST(ControllerLanes, TuningDriftStaysInItsBandAndChordsShareOneValue)
{
    auto ctx = contextOf(formOf({ 16 }));
    ctx.intensity.assign(16, 0.2); // no brass bonus
    NoteList horns;
    for (int k = 0; k < 40; ++k)
    {
        horns.push_back(note(4, 60, k * 720, 600));
        horns.push_back(note(4, 64, k * 720, 600)); // a chord: one drift, one value
    }
    const CcLane lane = writePartLane(ctx, 4, horns, 36);
    std::map<int, int> perTick;
    for (const auto& e : eventsOf(lane, 128))
    {
        // Both chord notes start at the same tick, so a second bend event there would raise the
        // count to 2. A missing one reads as 0 and fails as well.
        ++perTick[e.tick];
        if (e.tick <= horns.back().start + horns.back().duration)
        {
            EXPECT_GE(e.value, 56) << e.tick;
            EXPECT_LE(e.value, 72) << e.tick;
        }
    }
    for (int k = 0; k < 40; ++k)
        EXPECT_EQ(perTick[k * 720], 1) << k;

    // The lane ends in tune one tick after the part.
    const auto bends = eventsOf(lane, 128);
    EXPECT_EQ(bends.back().tick, 39 * 720 + 600 + 1);
    EXPECT_EQ(bends.back().value, 64);

    // With the intensity high the brass bonus of 2 cents shows.
    ctx.intensity.assign(16, 1.0);
    // The quiet ceiling of 72 plus 2 cents gives 74.
    for (const auto& e : eventsOf(writePartLane(ctx, 4, horns, 36), 128))
        EXPECT_LE(e.value, 74);
}

TEST(ControllerLanes, HornScoopsNineCentsFromBelowOver90ms)
{
    auto ctx = contextOf(formOf({ 4 }));
    ctx.intensity.assign(4, 0.2);
    const NoteList notes = { note(4, 60, 960, 960) };
    const auto bends = eventsOf(writePartLane(ctx, 4, notes, 36), 128);
    ASSERT_GE(bends.size(), 2u);
    EXPECT_EQ(bends[0].tick, 960);
    EXPECT_EQ(bends[1].tick, 960 + ctx.msToTicks(90, 960));
    // Both points carry the same drift, so it cancels out and the 9-cent scoop remains, give or
    // take one unit of rounding.
    EXPECT_NEAR(bends[1].value - bends[0].value, 9, 1);

    // A staccato note does not scoop.
    const NoteList shortNote = { note(4, 60, 960, 960, 2) };
    const auto plain = eventsOf(writePartLane(ctx, 4, shortNote, 36), 128);
    EXPECT_EQ(plain[0].tick, 960);
    EXPECT_NE(plain[1].tick, 960 + ctx.msToTicks(90, 960));
}

TEST(ControllerLanes, TuningNeverGlidesAcrossNotesOrBackOverTheLastOne)
{
    // Double basses: no scoop, a drift per onset. Interpolation may only add
    // points between two bend points of one note, never from one note's
    // tuning into the next note, nor from the last note back to 64.
    const auto ctx = contextOf(formOf({ 8 }));
    int outOfTuneEndings = 0;
    for (int part : { 15, 11, 4, 19, 0, 6 })
    {
        NoteList notes;
        // Steps of 7 modulo 12 visit all twelve pitches from 40 to 51 once. Each note leaves a gap
        // of 60 ticks before the next.
        for (int k = 0; k < 12; ++k)
            notes.push_back(note(part, 40 + (k * 7) % 12, 480 + k * 960, 900));
        CcLane lane = writePartLane(ctx, part, notes, 36);
        interpolateLane(lane, ctx.ppq);
        const int partEnd = notes.back().start + notes.back().duration;

        const auto bends = eventsOf(lane, 128);
        ASSERT_GE(bends.size(), 2u);
        // The part ends in tune one tick after its end (or already is).
        EXPECT_EQ(bends.back().value, 64);
        EXPECT_LE(bends.back().tick, partEnd + 1);
        if (bends.back().tick == partEnd + 1 && std::abs(bends[bends.size() - 2].value - 64) > 2)
            ++outOfTuneEndings;
        std::set<int> onsets;
        for (const auto& n : notes)
            onsets.insert(n.start);
        const int scoopTicks = ctx.msToTicks(std::max(1, bendProfile(part).scoopMs), 0);
        // The last point, the return to 64 after the part, is left out of this check.
        for (std::size_t k = 0; k + 1 < bends.size(); ++k)
        {
            // Every point lies on an onset, just before one (the hold), or
            // within the scoop that follows an onset.
            const int t = bends[k].tick;
            // upper_bound finds the first onset after t, so the one before it is the latest onset
            // at or before t. With no such onset, std::prev on begin() would be undefined, hence
            // the end() marker.
            auto after = onsets.upper_bound(t);
            auto atOrBefore = after == onsets.begin() ? onsets.end() : std::prev(after);
            const bool onOrScoop = atOrBefore != onsets.end() && t - *atOrBefore <= scoopTicks;
            const bool hold = after != onsets.end() && *after - t == 1;
            EXPECT_TRUE(onOrScoop || hold) << "part " << part << " tick " << t;
        }
    }
    // Some of these parts end more than 2 cents off: a straight line back to
    // 64 would have been drawn over their last note.
    EXPECT_GT(outOfTuneEndings, 0);
}

TEST(ControllerLanes, LeadDipsBetweenConnectedNotes)
{
    const auto ctx = contextOf(formOf({ 4 }));
    const NoteList notes = { note(11, 67, 960, 960, 3), note(11, 69, 1920, 960, 3) };
    const CcLane lane = writePartLane(ctx, 11, notes, 36);
    const int dip = 1920 - ctx.msToTicks(40, 1920);
    const int back = 1920 + ctx.msToTicks(30, 1920);
    int dipValue = -1;
    int backValue = -1;
    for (const auto& e : eventsOf(lane, 11))
    {
        if (e.tick == dip)
            dipValue = e.value;
        if (e.tick == back)
            backValue = e.value;
        // Ordinary samples from less than 120 ticks before the dip up to the return point must be
        // gone, or they would break up the dip.
        EXPECT_FALSE(e.tick > dip - 120 && e.tick <= back && e.tick != dip && e.tick != back) << e.tick;
    }
    ASSERT_GT(backValue, 0);
    // The dip is 87% of the value after it and at least 1: a return value of 80 would give 69.6,
    // so 70.
    EXPECT_EQ(dipValue, std::max(1, static_cast<int>(std::round(0.87 * backValue))));

    // Violins II (normal role) get no dip.
    const NoteList second = { note(12, 67, 960, 960, 3), note(12, 69, 1920, 960, 3) };
    const auto ticks = ticksOf(writePartLane(ctx, 12, second, 36), 11);
    EXPECT_EQ(std::count(ticks.begin(), ticks.end(), dip), 0);
}

TEST(ControllerLanes, EventsCarryTheFirstNotesPartClamped)
{
    const auto ctx = contextOf(formOf({ 2 }));
    // The part in the events comes from the note, 40 limited to 35, and not from the 12 passed as
    // argument.
    const CcLane lane = writePartLane(ctx, 12, { note(40, 60, 0, 480) }, 36);
    ASSERT_FALSE(lane.empty());
    for (const auto& e : lane)
        EXPECT_EQ(e.part, 35);
    EXPECT_TRUE(writePartLane(ctx, 12, {}, 36).empty());
}
