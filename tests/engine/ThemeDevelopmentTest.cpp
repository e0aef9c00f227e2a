/*
 * Checks how a form shapes a theme: section levels and an arch over the piece give one intensity
 * per bar, and a melody is restated section by section as a single line on guidePart. Small
 * builders make the sections, forms and melodies; develop then builds the bar grid from the same
 * form before calling developTheme, since both must describe the same bars. Expected lines are
 * written out in ticks, so a change of note values, pitch or metre shows directly. The last test
 * uses seeded random input and checks only properties that must hold for any line.
 */
#include "engine/ThemeDevelopment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <tuple>

using namespace engine;

namespace
{
// Metre and tonalidad keep their Seccion defaults, which give the 4/4 bars of the test melodies;
// tests that need others set them afterwards.
Seccion section(int bars, int intensity = 1, int dyn = 0, int transp = 0)
{
    Seccion s;
    s.bars = bars;
    s.intensity = intensity;
    s.dyn = dyn;
    s.transp = transp;
    return s;
}

Form formOf(std::vector<Seccion> sections)
{
    Form f;
    f.sections = std::move(sections);
    return f;
}

Note note(int pitch, int start, int duration, int velocity = 100)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    n.velocity = velocity;
    return n;
}

// The metre stays at its default, read here as 4/4, so a bar is 4 x 480 = 1920 ticks. Scale 0 is
// major.
Melody melodyOf(NoteList notes, int bars, int scale = 0)
{
    Melody m;
    m.notes = std::move(notes);
    m.bars = bars;
    m.scale = scale;
    m.ppq = 480;
    return m;
}

using Placed = std::tuple<int, int, int>; // pitch, start, duration

// Leaves out velocity and part, so a comparison covers only pitch and timing.
std::vector<Placed> placed(const NoteList& line)
{
    std::vector<Placed> v;
    for (const auto& n : line)
        v.emplace_back(n.pitch, n.start, n.duration);
    return v;
}

NoteList develop(const Melody& m, const Form& f, int key = 0)
{
    return developTheme(m, f, buildBarGrid(f, m.ppq, m.timeNum, m.timeDen), key);
}
}

TEST(IntensityCurve, OneSectionArchWithAutomaticDynamics)
{
    const auto curve = buildIntensityCurve(formOf({ section(4) }));
    ASSERT_EQ(curve.size(), 4u);
    // With dyn 0 the mix is 0.55 x level + 0.45 x arch, taken at the middle of each bar. Bar 0
    // lies at 0.125 of the piece, where the arch is about 0.093: 0.55 x 0.5 + 0.45 x 0.093 =
    // 0.317. The peak at 0.68 makes bar 2 the highest.
    const double expected[] = { 0.317, 0.471, 0.675, 0.548 };
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(curve[static_cast<std::size_t>(i)], expected[i], 0.001) << i;
}

TEST(IntensityCurve, SectionLevelsFromDynamicsOrTexture)
{
    // A dyn above 0 decides alone, in steps of 0.17 from 0.08, and 9 is held to the level of 6.
    // Only dyn 0 falls back to intensity, which is limited to 0..2, so -3 counts as 0 and 7 as 2.
    const struct
    {
        int dyn, intensity;
        double level;
    } cases[] = { { 1, 1, 0.08 }, { 2, 0, 0.25 }, { 3, 2, 0.42 },  { 4, 1, 0.59 }, { 5, 1, 0.76 }, { 6, 1, 0.93 },
                  { 9, 1, 0.93 }, { 0, 0, 0.22 }, { 0, -3, 0.22 }, { 0, 1, 0.5 },  { 0, 2, 0.82 }, { 0, 7, 0.82 } };
    for (const auto& c : cases)
        EXPECT_NEAR(sectionLevel(section(4, c.intensity, c.dyn)), c.level, 1e-9) << c.dyn << " " << c.intensity;
}

TEST(IntensityCurve, LastTwoBarsGlideTowardsTheNextSection)
{
    // Explicit dynamics pp then ff: 0.8 x level + 0.2 x arch; the last two bars
    // of the first section move a third and two thirds of the way to ff.
    const auto curve = buildIntensityCurve(formOf({ section(4, 1, 1), section(4, 1, 6) }));
    ASSERT_EQ(curve.size(), 8u);
    // The arch rises from 0 to 1 at 0.68 of the piece, then falls to 0.25 at its end.
    const auto arch = [](double d) { return d <= 0.68 ? std::pow(d / 0.68, 1.4) : 1 - 0.75 * std::pow((d - 0.68) / 0.32, 1.3); };
    const double pp = 0.08, ff = 0.93;
    // The factors are 0.33 and 0.66, not exact thirds; with the 1e-9 tolerance, true thirds would
    // fail. Bar 2 gets 0.08 + 0.85 x 0.33 = 0.3605. The last section has nothing to glide to and
    // stays level.
    const double f[] = { pp, pp, pp + (ff - pp) * 0.33, pp + (ff - pp) * 0.66, ff, ff, ff, ff };
    for (int a = 0; a < 8; ++a)
        EXPECT_NEAR(curve[static_cast<std::size_t>(a)], 0.8 * f[a] + 0.2 * arch((a + 0.5) / 8.0), 1e-9) << a;
}

TEST(IntensityCurve, EmptyWithoutSectionsOrBars)
{
    EXPECT_TRUE(buildIntensityCurve(Form {}).empty());
    EXPECT_TRUE(buildIntensityCurve(formOf({ section(0), section(0) })).empty());
    // A bar outside the curve, or an empty curve, reads as the middle level 0.5.
    EXPECT_DOUBLE_EQ(intensityOrDefault({}, 3), 0.5);
    EXPECT_DOUBLE_EQ(intensityOrDefault({ 0.1, 0.9 }, 1), 0.9);
    EXPECT_DOUBLE_EQ(intensityOrDefault({ 0.1, 0.9 }, -1), 0.5);
}

TEST(IntensityAtBar, TextureLevelOfTheSectionHoldingTheBar)
{
    const auto f = formOf({ section(4, 0), section(4, 2) });
    EXPECT_EQ(intensityAtBar(f, 5), 2);
    EXPECT_EQ(intensityAtBar(f, 3), 0);
    // Bars count from 0, so 8 is one past the end of two 4-bar sections; outside the form the
    // answer is the middle texture, 1.
    EXPECT_EQ(intensityAtBar(f, 8), 1);
    EXPECT_EQ(intensityAtBar(f, -1), 1);
}

TEST(ThemeDevelopment, FourSectionsLiteralInversionSequenceRetrograde)
{
    // C4 D4 E4 over two 4/4 bars, four sections of 4 bars, key C major.
    const auto m = melodyOf({ note(60, 0, 960), note(62, 960, 960), note(64, 1920, 1920) }, 2);
    const auto f = formOf({ section(4), section(4), section(4), section(4) });
    const auto line = develop(m, f);

    // Inversion mirrors scale steps around the first note, not semitones: E4 is two steps above C4
    // and becomes A3, two below. The form ends at 16 x 1920 = 30720, so the final E4, 1.5 x 1920 =
    // 2880 long from 28800, keeps only 1920.
    const std::vector<Placed> expected = {
        // section 0: twice literally
        { 60, 0, 960 },
        { 62, 960, 960 },
        { 64, 1920, 1920 },
        { 60, 3840, 960 },
        { 62, 4800, 960 },
        { 64, 5760, 1920 },
        // section 1: inverted C4 B3 A3 in doubled values, one 4-bar statement
        { 60, 7680, 1920 },
        { 59, 9600, 1920 },
        { 57, 11520, 3840 },
        // section 2: half values, raised 1, 2, 3 and again 1 scale steps
        { 62, 15360, 480 },
        { 64, 15840, 480 },
        { 65, 16320, 960 },
        { 64, 17280, 480 },
        { 65, 17760, 480 },
        { 67, 18240, 960 },
        { 65, 19200, 480 },
        { 67, 19680, 480 },
        { 69, 20160, 960 },
        { 62, 21120, 480 },
        { 64, 21600, 480 },
        { 65, 22080, 960 },
        // section 3: 1.5 x values; the second statement runs backwards and is
        // cut at the section's end
        { 60, 23040, 1440 },
        { 62, 24480, 1440 },
        { 64, 25920, 2880 },
        { 64, 28800, 1920 },
    };
    EXPECT_EQ(placed(line), expected);
    for (const auto& n : line)
    {
        EXPECT_EQ(n.part, guidePart);
        EXPECT_EQ(n.velocity, 100);
    }
}

TEST(ThemeDevelopment, OtherMetreSqueezesEachMelodyBarIntoOneSectionBar)
{
    // A 4/4 melody in a 3/4 section: offsets and durations x 0.75 snapped to
    // sixteenths, the last note of each bar held to the bar line, and every
    // statement starting on a bar line.
    const auto m = melodyOf({ note(60, 0, 480), note(62, 480, 480), note(64, 960, 480), note(65, 1920, 960) }, 2);
    auto s = section(4);
    s.meterNum = 3;
    s.meterDen = 4;
    const auto line = develop(m, formOf({ s }));
    // For example, 64 starts at 960 x 0.75 = 720; its scaled length of 360 is stretched to 720 to
    // reach the bar line at 1440. The two-bar statement fills 2880 ticks, where the repeat begins.
    const std::vector<Placed> expected = {
        { 60, 0, 360 },    { 62, 360, 360 },  { 64, 720, 720 },  { 65, 1440, 1440 },
        { 60, 2880, 360 }, { 62, 3240, 360 }, { 64, 3600, 720 }, { 65, 4320, 1440 },
    };
    EXPECT_EQ(placed(line), expected);
}

TEST(ThemeDevelopment, ParallelMinorSectionRemapsLiteralStatements)
{
    const auto m = melodyOf({ note(60, 0, 480), note(64, 480, 480), note(67, 960, 480), note(69, 1440, 480) }, 1);
    auto minorSection = section(1);
    minorSection.tonalidad = 2; // the parallel scale of the piece
    const auto line = develop(m, formOf({ minorSection }), 0);
    // Only the degrees that differ between the scales move: the third 64 drops to 63 and the sixth
    // 69 to 68, while root and fifth stay.
    const std::vector<Placed> expected = { { 60, 0, 480 }, { 63, 480, 480 }, { 67, 960, 480 }, { 68, 1440, 480 } };
    EXPECT_EQ(placed(line), expected);

    // In D (key 2) a major melody stays as it is in a major section.
    const auto inD = melodyOf({ note(62, 0, 480), note(66, 480, 480) }, 1);
    // Degrees count from the key: 66 is 4 semitones above D, a major third, so it needs no change.
    auto majorSection = section(1);
    majorSection.tonalidad = 1;
    EXPECT_EQ(placed(develop(inD, formOf({ majorSection }), 2)), (std::vector<Placed> { { 62, 0, 480 }, { 66, 480, 480 } }));
}

TEST(ThemeDevelopment, TranspositionFoldsIntoGuideRange)
{
    const auto m = melodyOf({ note(90, 0, 960), note(40, 960, 960) }, 1);
    // The guide range is 36..96. 90 + 12 = 102 is too high and folds back an octave to 90, while
    // 40 + 12 = 52 fits. Going down, 40 - 12 = 28 folds up to 40.
    const auto up = develop(m, formOf({ section(1, 1, 0, 12) }));
    EXPECT_EQ(placed(up), (std::vector<Placed> { { 90, 0, 960 }, { 52, 960, 960 } }));
    const auto down = develop(m, formOf({ section(1, 1, 0, -12) }));
    EXPECT_EQ(placed(down), (std::vector<Placed> { { 78, 0, 960 }, { 40, 960, 960 } }));
}

TEST(ThemeDevelopment, OverlapsAreCutAndSharedStartsKeepTheLaterNote)
{
    // Two notes at one start and a note overlapping the next: one line.
    const auto m = melodyOf({ note(60, 0, 960), note(67, 0, 480), note(64, 240, 1680), note(65, 480, 120) }, 1);
    const auto line = develop(m, formOf({ section(1) }));
    // 67 replaces 60 because it comes later in the list at the same start. 67 and 64 are then cut
    // at the next start, but 65 keeps its 120 ticks: without a change of metre nothing is held to
    // the bar line.
    EXPECT_EQ(placed(line), (std::vector<Placed> { { 67, 0, 240 }, { 64, 240, 240 }, { 65, 480, 120 } }));
}

TEST(ThemeDevelopment, EmptyMelodyGivesEmptyLine)
{
    EXPECT_TRUE(develop(melodyOf({}, 2), formOf({ section(4) })).empty());
    EXPECT_TRUE(develop(melodyOf({ note(60, 0, 480) }, 1), Form {}).empty());
}

TEST(ThemeDevelopment, LineIsMonophonicInsideThePieceForRandomInput)
{
    // The fixed seed makes a failing round repeatable; the round number is printed with the timing
    // checks.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round)
    {
        Melody m;
        m.ppq = (round % 3 == 0) ? 960 : 480;
        m.timeNum = (round % 4 == 1) ? 3 : 4;
        m.bars = 1 + static_cast<int>(rng() % 4);
        m.scale = static_cast<int>(rng() % 13);
        const int barTicks = m.ppq * m.timeNum;
        const int count = 1 + static_cast<int>(rng() % 12);
        // Pitches 30..109 reach past both ends of 36..96, and lengths up to a half note make
        // overlaps likely, so folding and cutting are both exercised.
        for (int i = 0; i < count; ++i)
            m.notes.push_back(note(30 + static_cast<int>(rng() % 80), static_cast<int>(rng() % (barTicks * m.bars)),
                                   1 + static_cast<int>(rng() % (2 * m.ppq))));

        Form f;
        const int sections = 1 + static_cast<int>(rng() % 6);
        for (int s = 0; s < sections; ++s)
        {
            // The cast comes before the subtraction because rng() is unsigned; the transposition
            // then runs from -12 to 12.
            auto sec = section(1 + static_cast<int>(rng() % 9), 1, 0, static_cast<int>(rng() % 25) - 12);
            sec.name = "S" + std::to_string(s);
            if (rng() % 3 == 0)
            {
                sec.meterNum = 2 + static_cast<int>(rng() % 6);
                sec.meterDen = (rng() % 2) ? 8 : 4;
            }
            f.sections.push_back(sec);
        }
        const auto grid = buildBarGrid(f, m.ppq, m.timeNum, m.timeDen);
        const int key = static_cast<int>(rng() % 30) - 10;
        const auto line = developTheme(m, f, grid, key);
        // The same input must give the same line, so development may not depend on hidden state or
        // chance.
        EXPECT_EQ(line, developTheme(m, f, grid, key));
        // The index one past the last bar gives the end tick of the piece.
        const int end = grid.barStart(grid.size());
        for (std::size_t i = 0; i < line.size(); ++i)
        {
            const auto& n = line[i];
            EXPECT_GE(n.pitch, 36);
            EXPECT_LE(n.pitch, 96);
            EXPECT_GE(n.duration, 1);
            EXPECT_GE(n.start, 0);
            EXPECT_LT(n.start, end) << round;
            EXPECT_EQ(n.part, guidePart);
            if (i + 1 < line.size())
            {
                // Starts must rise strictly, which rules out two notes at one tick; a note may
                // touch the next start but not pass it.
                EXPECT_LT(n.start, line[i + 1].start) << round;
                EXPECT_LE(n.start + n.duration, line[i + 1].start) << round;
            }
        }
    }
}
