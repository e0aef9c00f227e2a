/*
 * Checks the timing, intensity, phrase and role queries of the context that a performance is
 * shaped by. Each test builds a context from a small form, sometimes with a guide line or role
 * plan, and asks it about single ticks. Some tests overwrite the intensity curve or the phrases
 * after building, so that the expected values follow from simple numbers.
 */
#include "engine/PerformanceContext.h"

#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace
{
using testing_support::formOf;

// A 4/4 bar at 480 ppq has 1920 ticks, the unit behind most positions below. The last argument is
// the role plan; left empty, it gives the default roles.
PerformanceContext contextOf(const Form& form, const NoteList& guide = {}, int ppq = 480)
{
    return buildPerformanceContext(form, guide, ppq, 4, 120, 4, {}, {});
}
}

TEST(PerformanceContext, MillisecondsToTicksRoundAtTheLocalTempo)
{
    const auto ctx = contextOf(formOf({ 3 })); // 120 bpm, no ritardando under 4 bars
    // 1 ms is 0.96 ticks at 120 bpm and 480 ppq.
    const std::vector<std::pair<int, int>> cases = { { 0, 0 },   { 1, 1 },   { -3, -3 },   { -6, -6 },  { -9, -9 },
                                                     { 65, 62 }, { 40, 38 }, { 125, 120 }, { -12, -12 } };
    for (const auto& [ms, ticks] : cases)
        EXPECT_EQ(ctx.msToTicks(ms, 0), ticks) << ms;

    // At least one tick in magnitude, sign kept.
    const auto slow = contextOf(formOf({ 2 }, 40), {}, 24);
    EXPECT_EQ(slow.msToTicks(1, 0), 1);
    EXPECT_EQ(slow.msToTicks(-1, 0), -1);
}

TEST(PerformanceContext, IntensityMovesTowardsTheNextBarInsideABar)
{
    auto ctx = contextOf(formOf({ 4 }));
    // Three values for four bars leave bar 3 past the curve. Inside bar 1, a quarter of the way
    // gives 0.6 + 0.25 * (1.0 - 0.6) = 0.7.
    ctx.intensity = { 0.2, 0.6, 1.0 };
    EXPECT_DOUBLE_EQ(ctx.intensityAtTick(0), 0.2);
    EXPECT_DOUBLE_EQ(ctx.intensityAtTick(960), 0.4); // half of bar 0
    EXPECT_DOUBLE_EQ(ctx.intensityAtTick(1920 + 480), 0.7);
    EXPECT_DOUBLE_EQ(ctx.intensityAtTick(3840 + 960), 1.0);   // last value of the curve
    EXPECT_DOUBLE_EQ(ctx.intensityAtTick(3 * 1920 + 5), 1.0); // bar past the curve

    ctx.intensity.clear();
    EXPECT_DOUBLE_EQ(ctx.intensityAtTick(100), 0.5);
}

TEST(PerformanceContext, PhrasesCutSectionsInFourBars)
{
    struct Case
    {
        std::vector<int> bars;
        std::vector<std::pair<int, int>> phraseBars; // (first bar, bar after)
    };
    // A single bar left over joins the phrase before it, so 9 bars split into 4 and 5; two left
    // over form their own phrase, as 6 bars show. Phrases don't cross a section border.
    const std::vector<Case> cases = {
        { { 4 }, { { 0, 4 } } },           { { 5 }, { { 0, 5 } } },           { { 1 }, { { 0, 1 } } },
        { { 9 }, { { 0, 4 }, { 4, 9 } } }, { { 6 }, { { 0, 4 }, { 4, 6 } } }, { { 8, 2 }, { { 0, 4 }, { 4, 8 }, { 8, 10 } } },
    };
    for (const auto& c : cases)
    {
        const auto ctx = contextOf(formOf(c.bars));
        ASSERT_EQ(ctx.phrases.size(), c.phraseBars.size());
        for (std::size_t k = 0; k < c.phraseBars.size(); ++k)
        {
            const auto& p = ctx.phrases[k];
            EXPECT_EQ(p.start, c.phraseBars[k].first * 1920);
            EXPECT_EQ(p.end, c.phraseBars[k].second * 1920);
            const int len = p.end - p.start;
            // Without a guide the peak lies at 0.6 of the length, cut to a whole tick: 4608 for
            // four bars.
            EXPECT_EQ(p.peak, p.start + static_cast<int>(0.6 * len));
        }
    }
}

TEST(PerformanceContext, PhrasePeakFollowsTheHighestGuideNote)
{
    const Form form = formOf({ 4 }); // one phrase 0..7680
    const NoteList guide = { { 64, 0, 480, 90, 16, 0 }, { 72, 3000, 480, 90, 16, 0 }, { 72, 4000, 480, 90, 16, 0 } };
    EXPECT_EQ(contextOf(form, guide).phrases.front().peak, 3000 + 240); // the first of the highest

    // Kept at least a fifth into the phrase and a seventh before its end.
    const NoteList early = { { 80, 0, 2, 90, 16, 0 } };
    EXPECT_EQ(contextOf(form, early).phrases.front().peak, 7680 / 5);
    const NoteList late = { { 80, 7600, 80, 90, 16, 0 } };
    EXPECT_EQ(contextOf(form, late).phrases.front().peak, 7680 - 7680 / 7);
}

TEST(PerformanceContext, PhraseArchRisesToThePeakAndFalls)
{
    auto ctx = contextOf(formOf({ 4 }));
    // The fields are start, end and peak. Ticks 200 and 700 lie halfway up and halfway down, where
    // the arch is 0.5.
    ctx.phrases = { { 0, 1000, 400 } };
    EXPECT_NEAR(ctx.phraseArch(0), 0.0, 1e-12);
    EXPECT_NEAR(ctx.phraseArch(200), 0.5, 1e-12);
    EXPECT_NEAR(ctx.phraseArch(400), 1.0, 1e-12);
    EXPECT_NEAR(ctx.phraseArch(700), 0.5, 1e-12);
    EXPECT_NEAR(ctx.phraseArch(1000), 0.0, 1e-12); // outside (end exclusive)
    EXPECT_EQ(ctx.phraseAt(1000), nullptr);
    // At the peak the arch is 1, so the share is the intensity plus 0.10, limited to 0..1.
    EXPECT_NEAR(ctx.intensityShareAt(400), std::clamp(0.16 + ctx.intensityAtTick(400) - 0.06, 0.0, 1.0), 1e-12);
}

TEST(PerformanceContext, RolesFromThePlanOrTheDefaults)
{
    const Form form = formOf({ 2, 2 });
    const auto plain = contextOf(form);
    EXPECT_EQ(plain.roleAt(11, 0), roleLead);
    EXPECT_EQ(plain.roleAt(16, 5000), roleLead);
    for (int part : { 0, 12, 13, 14, 15, 24 })
        EXPECT_EQ(plain.roleAt(part, 0), roleNormal) << part;

    // The plan is indexed by part, then by section. An empty list, as for part 16, keeps the
    // default role, while an entry for part 11 replaces its default lead.
    std::vector<std::vector<int>> plan(36);
    plan[12] = { roleBackground, roleLead };
    plan[11] = { roleNormal };
    const auto planned = buildPerformanceContext(form, {}, 480, 4, 120, 4, {}, plan);
    EXPECT_EQ(planned.roleAt(12, 0), roleBackground);
    EXPECT_EQ(planned.roleAt(12, 2 * 1920), roleLead);
    EXPECT_EQ(planned.roleAt(12, 99999), roleLead);      // last section, clamped
    EXPECT_EQ(planned.roleAt(11, 2 * 1920), roleNormal); // a short list repeats its last entry
    EXPECT_EQ(planned.roleAt(16, 0), roleLead);
}

TEST(PerformanceContext, SectionAndPhraseEnds)
{
    const auto ctx = contextOf(formOf({ 2, 8 })); // section ends 3840 and 19200; phrases end 3840, 11520, 19200
    // This limit is exclusive, 239 ticks pass and 240 don't, whereas the phrase-end limit below
    // includes its 120 ticks.
    EXPECT_TRUE(ctx.isNearSectionEnd(3840 - 239));
    EXPECT_FALSE(ctx.isNearSectionEnd(3840 - 240)); // an eighth of the bar is 240
    EXPECT_FALSE(ctx.isNearSectionEnd(11520));
    EXPECT_TRUE(ctx.isPhraseOrSectionEnd(11520 + 120)); // a sixteenth from a phrase end
    EXPECT_FALSE(ctx.isPhraseOrSectionEnd(11520 + 121));
    EXPECT_EQ(ctx.barDynamicsAt(0), 0);
}
