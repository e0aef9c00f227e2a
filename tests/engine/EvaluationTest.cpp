#include "engine/Evaluation.h"

#include <gtest/gtest.h>

using namespace engine;

namespace
{
Form formOfBars(std::initializer_list<int> bars)
{
    Form f;
    for (int b : bars)
    {
        Seccion s;
        s.bars = b;
        f.sections.push_back(s);
    }
    return f;
}

Note note(int part, int pitch, int start, int duration)
{
    Note n;
    n.part = part;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    return n;
}

void expectQuality(const ArrangementQuality& q, const ArrangementQuality& e, double tol = 1e-9)
{
    EXPECT_NEAR(q.total, e.total, tol);
    EXPECT_NEAR(q.claridad, e.claridad, tol);
    EXPECT_NEAR(q.densidad, e.densidad, tol);
    EXPECT_NEAR(q.equilibrioRegistro, e.equilibrioRegistro, tol);
    EXPECT_NEAR(q.cobertura, e.cobertura, tol);
    EXPECT_NEAR(q.articulacion, e.articulacion, tol);
    EXPECT_NEAR(q.desarrollo, e.desarrollo, tol);
    EXPECT_NEAR(q.polifonia, e.polifonia, tol);
    EXPECT_NEAR(q.familias, e.familias, tol);
}
}

TEST(Evaluation, EmptyScoreOrEmptyFormGivesNineZeros)
{
    const ArrangementQuality zeros;
    expectQuality(evaluateArrangement({}, 0, formOfBars({ 8 }), 480, 4, 4), zeros, 0.0);
    expectQuality(evaluateArrangement(makeEmptyScore(), 0, Form {}, 480, 4, 4), zeros, 0.0);
}

TEST(Evaluation, SilentScoreWorkedTotals)
{
    // 36 empty lists, "Coral Bach", two sections: the guide share 0 gives 0.31,
    // missing brass in a style that does not expect it gives the whole 0.14.
    ArrangementQuality e;
    e.polifonia = 0.0;
    e.densidad = 0.25;
    e.equilibrioRegistro = 0.0;
    e.cobertura = 0.0;
    e.familias = 0.14;
    e.claridad = 0.31;
    e.articulacion = 0.35;
    e.desarrollo = 0.35;
    e.total = 0.1802;
    expectQuality(evaluateArrangement(makeEmptyScore(), 0, formOfBars({ 8, 8 }), 480, 4, 4), e);

    const auto one = evaluateArrangement(makeEmptyScore(), 0, formOfBars({ 8 }), 480, 4, 4);
    EXPECT_NEAR(one.desarrollo, 0.5, 1e-12);
    EXPECT_NEAR(one.total, 0.1802 + 0.1 * 0.15, 1e-9);
}

TEST(Evaluation, SmallScoreWorkedByHand)
{
    // One 2-bar section of 4/4. Guide: four half notes at 72; violins I double
    // it a tone higher (four clashes); basses (never counted) at 40; one piano
    // eighth at 60 overlaps the first guide note an octave away.
    Score s = makeEmptyScore();
    for (int i = 0; i < 4; ++i)
    {
        s[16].push_back(note(16, 72, i * 960, 960));
        s[11].push_back(note(11, 74, i * 960, 960));
    }
    s[15] = { note(15, 40, 0, 1920), note(15, 40, 1920, 1920) };
    s[10] = { note(10, 60, 0, 240) };

    // N = 11, 10 long notes, 3 durations, low + middle register, largest onset 4,
    // 4 of 36 parts play, B = 2; guide share 4/11 gives base 0.8, 5 overlaps, 4 clashes.
    ArrangementQuality e;
    e.polifonia = 1.0 - (22.1 - 5.5) / 18.0;
    e.densidad = 1.0 - (0.75 - 11.0 / 72.0);
    e.equilibrioRegistro = 0.5;
    e.cobertura = 4.0 / 36.0;
    e.familias = 0.28 * 0.4 + 0.14 * 1.0;
    e.claridad = 0.8 * (1.0 - 0.65 * 4.0 / 5.0);
    e.articulacion = 0.65 * 10.0 / 11.0 + 0.35 * (1.0 - 3.0 / 12.0);
    e.desarrollo = 0.5;
    e.total = 0.22 * e.claridad + 0.14 * e.densidad + 0.13 * e.equilibrioRegistro + 0.12 * e.cobertura + 0.08 * e.articulacion
              + 0.10 * e.desarrollo + 0.11 * e.polifonia + 0.10 * e.familias;
    expectQuality(evaluateArrangement(s, 1, formOfBars({ 2 }), 480, 4, 4), e);
    EXPECT_NEAR(e.total, 0.3712305, 1e-6);
    EXPECT_EQ(countDistinctDurations(s), 3);
}

TEST(Evaluation, RegisterBalance)
{
    struct Case
    {
        std::vector<int> pitches;
        double expected;
    };
    const Case cases[] = {
        { { 40, 51 }, 0.25 }, { { 52, 75 }, 0.25 }, { { 76 }, 0.25 }, { { 40, 90 }, 0.5 }, { { 40, 60, 90 }, 1.0 }
    };
    for (const auto& c : cases)
    {
        Score s = makeEmptyScore();
        for (int p : c.pitches)
            s[0].push_back(note(0, p, 0, 480));
        EXPECT_DOUBLE_EQ(evaluateArrangement(s, 1, formOfBars({ 4 }), 480, 4, 4).equilibrioRegistro, c.expected);
    }
}

TEST(Evaluation, NocturneAtItsTargetHasFullPolyphony)
{
    // 127 notes over 10 bars, onsets of at most 24 notes.
    Score s = makeEmptyScore();
    for (int i = 0; i < 127; ++i)
        s[static_cast<size_t>(i % 24)].push_back(note(i % 24, 60, (i / 24) * 1920, 480));
    EXPECT_NEAR(evaluateArrangement(s, 10, formOfBars({ 10 }), 480, 4, 4).polifonia, 1.0, 1e-12);
}

TEST(Evaluation, GuideClarity)
{
    // Without a part 16 the share is 0.
    Score sixteen(16);
    sixteen[0].push_back(note(0, 60, 0, 480));
    EXPECT_NEAR(evaluateArrangement(sixteen, 1, formOfBars({ 4 }), 480, 4, 4).claridad, 0.31, 1e-12);

    // A guide alone: share 1, base 0.8, and a guide note is no clash with itself.
    Score guideOnly = makeEmptyScore();
    for (int i = 0; i < 8; ++i)
        guideOnly[16].push_back(note(16, 72, i * 480, 480));
    EXPECT_NEAR(evaluateArrangement(guideOnly, 1, formOfBars({ 4 }), 480, 4, 4).claridad, 0.8, 1e-12);

    // The same line in unison: the double basses are not counted, violins I are.
    Score basses = guideOnly;
    basses[15] = guideOnly[16];
    for (auto& n : basses[15])
        n.part = 15;
    Score violins = guideOnly;
    violins[11] = basses[15];
    for (auto& n : violins[11])
        n.part = 11;
    const double withBasses = evaluateArrangement(basses, 1, formOfBars({ 4 }), 480, 4, 4).claridad;
    const double withViolins = evaluateArrangement(violins, 1, formOfBars({ 4 }), 480, 4, 4).claridad;
    // basses: share 8/16 keeps base 0.8, no overlap counted
    EXPECT_NEAR(withBasses, 0.8, 1e-12);
    // violins: 8 overlaps, all clashes
    EXPECT_NEAR(withViolins, 0.8 * 0.35, 1e-12);
}

TEST(Evaluation, DevelopmentFollowsTheSectionsOwnBarLengths)
{
    // A: 2 bars of 7/8 (1680 ticks each), B: 2 bars of 4/4. A note at tick
    // 3360 opens section B; with 4/4 bars throughout it would still be in A.
    Form f = formOfBars({ 2, 2 });
    f.sections[0].meterNum = 7;
    f.sections[0].meterDen = 8;
    Score s = makeEmptyScore();
    s[0] = { note(0, 60, 0, 480), note(0, 62, 1680, 480) };
    s[1] = { note(1, 64, 3360, 480), note(1, 65, 3360 + 1920, 480) };

    // densities 1 and 1 -> no change
    EXPECT_NEAR(evaluateArrangement(s, 1, f, 480, 4, 4).desarrollo, 0.35, 1e-12);
    // all four in section A (start 0) -> densities 2 and 0
    Score early = makeEmptyScore();
    for (int i = 0; i < 4; ++i)
        early[0].push_back(note(0, 60, 0, 480 + i));
    EXPECT_NEAR(evaluateArrangement(early, 1, f, 480, 4, 4).desarrollo, 1.0, 1e-12);
}

TEST(Evaluation, FamiliesByStyle)
{
    Score s = makeEmptyScore();
    for (int p : { 4, 5, 6, 7, 8 })
        s[static_cast<size_t>(p)].push_back(note(p, 50, 0, 480));
    // brass expected (style 2): 0.14 x 1 + 0.22 x 1
    EXPECT_NEAR(evaluateArrangement(s, 2, formOfBars({ 4 }), 480, 4, 4).familias, 0.36, 1e-12);
    // brass not expected (style 1): 0.14 x 0.5 + 0.22
    EXPECT_NEAR(evaluateArrangement(s, 1, formOfBars({ 4 }), 480, 4, 4).familias, 0.29, 1e-12);
    // fugue: tuba and timpani count 1 - 0.4
    EXPECT_NEAR(evaluateArrangement(s, 5, formOfBars({ 4 }), 480, 4, 4).familias, 0.07 + 0.22 * 0.6, 1e-12);
}
