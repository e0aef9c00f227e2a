/*
 * Pins the catalogue tables and their lookup functions to literal values: parts, styles,
 * ensembles, legacy numbers, default programs, note names and ranges. The tests share no state, so
 * they can run in any order. Valid indices are compared with rows written out here, out-of-range
 * ones with the fallback the lookup returns. A deliberate change to a catalogue row therefore
 * needs the same change in the rows below.
 */
#include "engine/Catalogues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

using namespace engine;

TEST(Catalogues, PartTableRowsAndRanges)
{
    struct Row
    {
        int index;
        const char* name;
        int low, high;
    };
    const Row sample[] = {
        { 0, "Flautas 1+2", 62, 96 },
        { 7, "Tuba", 28, 67 },
        { 9, "Arpa", 28, 96 },
        { 11, "Violines I", 55, 100 },
        { 14, "Violonchelos", 36, 81 },
        { 16, "Guía melodía", 60, 96 },
        { 17, "Contrabagote", 24, 55 },
        { 18, "Corno inglés", 50, 78 },
        { 19, "Piccolo", 74, 103 },
        { 22, "Órgano", 36, 91 },
        { 23, "Coro mixto", 48, 84 },
        { 24, "Percusión: Bass Drum", 36, 50 },
        { 28, "Percusión: hi-hat cerrado", 36, 51 },
        { 35, "Percusión: Tam Tam", 58, 73 },
    };
    for (const auto& r : sample)
    {
        SCOPED_TRACE(r.index);
        EXPECT_STREQ(partTable[r.index].name, r.name);
        EXPECT_EQ(partTable[r.index].low, r.low);
        EXPECT_EQ(partTable[r.index].high, r.high);
    }
    // The index field has to equal the row's position, because the loop above subscripts the table
    // by part number. low must stay strictly below high, so a one-note range fails here.
    for (int i = 0; i < numParts; ++i)
    {
        EXPECT_EQ(partTable[i].index, i);
        EXPECT_LT(partTable[i].low, partTable[i].high);
        EXPECT_EQ(partName(i), partTable[i].name);
    }
    // Percussion rows are "Percusión: " + the instrument name.
    for (int p = 0; p < numPercussionInstruments; ++p)
        EXPECT_EQ(partName(firstPercussionPart + p), "Percusión: " + percussionInstrumentName(p));
}

TEST(Catalogues, NamesOutsideTheTables)
{
    EXPECT_EQ(partName(36), "Pista 36");
    EXPECT_EQ(partName(-2), "Pista -2");
    // The fallback has no accent, unlike the "Percusión: " prefix of the part names. Index 4 is a
    // valid one: it is the instrument of part 28 in the sampled rows.
    EXPECT_EQ(percussionInstrumentName(12), "Percusion");
    EXPECT_EQ(percussionInstrumentName(-1), "Percusion");
    EXPECT_EQ(percussionInstrumentName(4), "hi-hat cerrado");
    EXPECT_EQ(styleName(23), "Desconocido");
    EXPECT_EQ(styleName(-1), "Desconocido");
    EXPECT_EQ(styleTempoRange(-1), std::make_pair(90, 110));
    EXPECT_DOUBLE_EQ(styleLengthFactor(23), 1.0);
    EXPECT_DOUBLE_EQ(formBaseSeconds(7), 120.0);
    EXPECT_DOUBLE_EQ(formBaseSeconds(-1), 120.0);
}

TEST(Catalogues, StyleRows)
{
    struct Row
    {
        int style;
        const char* name;
        int lo, hi;
        double factor;
    };
    const Row rows[] = {
        { 0, "Coral Bach", 72, 96, 0.9 },
        { 1, "Clasico Vienes", 104, 126, 1.1 },
        { 2, "Romantico Tardio", 66, 88, 1.2 },
        { 7, "Minimalista", 92, 108, 1.3 },
        { 8, "Epico Trailer", 96, 120, 0.7 },
        { 11, "Scherzo", 132, 152, 0.7 },
        { 14, "Solo", 56, 92, 0.6 },
        { 17, "Banda jazz", 96, 180, 0.9 },
        { 21, "Musica latina", 88, 132, 0.9 },
        { 22, "Banda de marcha", 96, 126, 0.8 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(r.style);
        EXPECT_EQ(styleName(r.style), r.name);
        EXPECT_EQ(styleTempoRange(r.style), std::make_pair(r.lo, r.hi));
        EXPECT_DOUBLE_EQ(styleLengthFactor(r.style), r.factor);
    }
    // The loop runs past both ends of the table, so unknown numbers must answer false too. Style
    // 22, "Banda de marcha", lies outside the 15 to 21 band range despite its name.
    for (int s = -3; s < 26; ++s)
        EXPECT_EQ(isBandStyle(s), s >= 15 && s <= 21) << s;
    const double base[] = { 75, 480, 300, 240, 210, 180, 300 };
    for (int f = 0; f < 7; ++f)
        EXPECT_DOUBLE_EQ(formBaseSeconds(f), base[f]);
}

TEST(Catalogues, EnsemblesOfAllStyles)
{
    // The row position is the style number, so there must be a row for every s below numStyles.
    // Vector equality also compares order, so the parts have to come out ascending.
    const std::vector<int> expected[] = {
        { 0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 13, 14, 15, 16, 19 },
        { 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 23, 24 },
        { 0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 24 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24 },
        { 0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 15, 16 },
        { 0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16 },
        { 0, 4, 9, 10, 11, 12, 13, 14, 15, 16 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 23, 24 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 15, 16, 24 },
        { 0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15, 16 },
        { 0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24 },
        { 0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 16 },
        { 11, 12, 13, 14, 16 },
        { 9, 10, 16 },
        { 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24 },
        { 0, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24 },
        { 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24 },
        { 0, 4, 5, 9, 10, 11, 13, 14, 15, 16, 24 },
        { 0, 1, 2, 4, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24 },
        { 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 24 },
        { 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 24 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 14, 15, 16, 17, 18, 19, 23, 24 },
    };
    for (int s = 0; s < numStyles; ++s)
    {
        SCOPED_TRACE(s);
        EXPECT_EQ(styleEnsemble(s), expected[s]);
        const auto tmpl = styleEnsembleTemplate(s);
        // Templates use legacy numbers, and legacyPartIndex never yields 7 or 10. The ensemble
        // adds them: 7 goes with legacy 6, and 10 with legacy 9. In style 14 the template 9, 15
        // becomes 9, 10, 16, since 9 stays 9 and brings 10, while 15 maps to 16.
        const bool hasLegacy6 = std::find(tmpl.begin(), tmpl.end(), 6) != tmpl.end();
        const bool hasLegacy9 = std::find(tmpl.begin(), tmpl.end(), 9) != tmpl.end();
        const auto& e = expected[s];
        EXPECT_EQ(std::find(e.begin(), e.end(), 7) != e.end(), hasLegacy6);
        EXPECT_EQ(std::find(e.begin(), e.end(), 10) != e.end(), hasLegacy9);
    }
    const std::vector<int> other { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24 };
    EXPECT_EQ(styleEnsemble(23), other);
    EXPECT_EQ(styleEnsemble(-1), other);
    EXPECT_EQ(styleEnsembleTemplate(14), (std::vector<int> { 9, 15 }));
}

TEST(Catalogues, LegacyNumbering)
{
    // The position is the legacy number. Legacy 9 and 20 both map to 9, so the mapping cannot be
    // reversed.
    const int map[] = { 0, 1, 2, 3, 4, 5, 6, 8, 24, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 9, 21, 22, 23 };
    for (int i = 0; i < numLegacyParts; ++i)
        EXPECT_EQ(legacyPartIndex(i), map[i]) << i;
    EXPECT_EQ(legacyPartIndex(-1), -1);
    EXPECT_EQ(legacyPartIndex(24), -1);
}

TEST(Catalogues, DefaultProgramRules)
{
    struct Case
    {
        int part, style, level, program;
    };
    // The result depends on all three inputs: part 7 in style 0 gives 40 at level 1 but 34 at
    // level 2, and part 8 at level 0 gives 38 in style 0 but 40 in style 8. Parts 36 and -1 give
    // 1, which is also a real entry of the base row, so it does not mark an error.
    const Case cases[] = {
        { 7, 0, 2, 34 },  { 7, 0, 1, 40 },   { 5, 10, 2, 1 },  { 6, 10, 0, 1 },  { 8, 8, 0, 40 }, { 8, 4, 1, 40 },
        { 8, 0, 0, 38 },  { 36, 0, 0, 1 },   { -1, 0, 1, 1 },  { 16, 0, 0, 12 }, { 16, 0, 1, 1 }, { 1, 0, 0, 16 },
        { 2, 0, 0, 20 },  { 5, 0, 0, 27 },   { 6, 3, 0, 31 },  { 3, 0, 2, 24 },  { 10, 0, 2, 0 }, { 24, 0, 2, 36 },
        { 35, 0, 0, 36 }, { 23, 5, -1, 35 }, { 21, 1, 1, 42 }, { 0, 0, 0, 15 },  { 4, 0, 0, 30 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(defaultProgramForPart(c.part, c.style, c.level), c.program) << c.part << " " << c.style << " " << c.level;
    const int base[] = { 15, 17, 21, 24, 30, 28, 32, 40, 40, 1, 0, 2, 4, 6, 8, 10, 1, 25, 19, 18, 22, 42, 35, 35 };
    for (int p = 0; p < numPitchedParts; ++p)
        EXPECT_EQ(defaultProgramForPart(p, 0, 1), base[p]) << p;
}

TEST(Catalogues, NoteAndPitchClassNames)
{
    // The octave is note / 12 - 2: 60 gives 5 - 2, so C3, and 127 is 10 * 12 + 7, so G8. Numbers
    // outside 0 to 127 give an empty string.
    EXPECT_EQ(midiNoteName(0), "C-2");
    EXPECT_EQ(midiNoteName(13), "C#-1");
    EXPECT_EQ(midiNoteName(59), "B2");
    EXPECT_EQ(midiNoteName(60), "C3");
    EXPECT_EQ(midiNoteName(127), "G8");
    EXPECT_EQ(midiNoteName(128), "");
    EXPECT_EQ(midiNoteName(-1), "");
    EXPECT_EQ(pitchClassName(0), "Do");
    // Pitch classes wrap to 0..11 for negative input too: -13 + 24 = 11 is Si, and 15 - 12 = 3 is
    // Mib. The C++ remainder of -13 by 12 is -1, so a plain % would not do.
    EXPECT_EQ(pitchClassName(-1), "Si");
    EXPECT_EQ(pitchClassName(15), "Mib");
    EXPECT_EQ(pitchClassName(-13), "Si");
    EXPECT_EQ(pitchClassName(8), "Lab");
    EXPECT_EQ(dynamicNames(), (std::vector<std::string> { "auto", "pp", "p", "mp", "mf", "f", "ff" }));
    EXPECT_EQ(pitchClassOf(-1), 11);
    EXPECT_EQ(pitchClassOf(-12), 0);
}

TEST(Catalogues, EffectivePartRange)
{
    std::vector<Rango> user(36);
    // An unknown part gets the span from the low of part 17 to the high of part 19.
    EXPECT_EQ(effectivePartRange(40, user), std::make_pair(24, 103));
    EXPECT_EQ(effectivePartRange(-1, user), std::make_pair(24, 103));
    EXPECT_EQ(effectivePartRange(0, {}), std::make_pair(62, 96));
    // -1 leaves that end to the catalogue, and the two ends are decided separately: { -1, 90 }
    // over 62..96 gives 62..90.
    user[0] = { -1, 90 };
    EXPECT_EQ(effectivePartRange(0, user), std::make_pair(62, 90));
    user[3] = { 50, -1 };
    EXPECT_EQ(effectivePartRange(3, user), std::make_pair(50, 74));
    // An inverted user range comes back as it is; orderedRange sorts it for clamping.
    user[11] = { 90, 70 };
    EXPECT_EQ(effectivePartRange(11, user), std::make_pair(90, 70));
    EXPECT_EQ(orderedRange(effectivePartRange(11, user)), std::make_pair(70, 90));
    // A list shorter than the part index leaves the catalogue range.
    EXPECT_EQ(effectivePartRange(20, std::vector<Rango>(5, Rango { 1, 2 })), std::make_pair(34, 62));
}
