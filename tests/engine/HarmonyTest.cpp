#include "engine/Harmony.h"

#include "engine/Catalogues.h"
#include "engine/FormTimeline.h"
#include "engine/ThemeDevelopment.h"

#include <gtest/gtest.h>

using namespace engine;

namespace
{
Seccion section(int bars, int transp = 0, int tonalidad = 1, int dyn = 0)
{
    Seccion s;
    s.bars = bars;
    s.transp = transp;
    s.tonalidad = tonalidad;
    s.dyn = dyn;
    return s;
}

Form formOf(std::vector<Seccion> sections)
{
    Form f;
    f.sections = std::move(sections);
    return f;
}

Melody scaleMelody(int scale = 0)
{
    Melody m;
    m.ppq = 480;
    m.bars = 2;
    m.scale = scale;
    const int pitches[] = { 60, 64, 67, 72, 69, 65, 62, 67 };
    for (int i = 0; i < 8; ++i)
    {
        Note n;
        n.pitch = pitches[i];
        n.start = 480 * i;
        n.duration = 480;
        m.notes.push_back(n);
    }
    return m;
}

Chord chord(int root, bool minor, bool dominant = false)
{
    Chord c;
    c.root = root;
    c.minor = minor;
    c.dominant = dominant;
    return c;
}
}

TEST(Harmony, ChordTonesOfMajorMinorAndDominant)
{
    EXPECT_EQ(chordTones(chord(0, false)), (std::array<int, 4> { 0, 4, 7, 11 }));
    EXPECT_EQ(chordTones(chord(9, true)), (std::array<int, 4> { 9, 0, 4, 7 }));
    EXPECT_EQ(chordTones(chord(7, false, true)), (std::array<int, 4> { 7, 11, 2, 5 }));
    EXPECT_EQ(chordTones(chord(11, false)), (std::array<int, 4> { 11, 3, 6, 10 }));
}

TEST(Harmony, VocabularyTablesInOrder)
{
    const auto bach = chordVocabulary(0);
    ASSERT_EQ(bach.size(), 6u);
    const int offsets[] = { 0, 5, 7, 9, 2, 4 };
    const int weights[] = { 3, 3, 3, 2, 1, 1 };
    const bool minors[] = { false, false, false, true, true, true };
    for (std::size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(bach[i].offset, offsets[i]);
        EXPECT_EQ(bach[i].weight, weights[i]);
        EXPECT_EQ(bach[i].minor, minors[i]);
    }
    const std::size_t sizes[] = { 6, 4, 6, 5, 5, 5, 5, 4, 5, 4, 4, 4, 5, 5, 4, 5, 5, 6, 5, 5, 4, 5, 5 };
    for (int s = 0; s < 23; ++s)
        EXPECT_EQ(chordVocabulary(s).size(), sizes[s]) << s;
    EXPECT_EQ(chordVocabulary(4).front().offset, 9);
    EXPECT_TRUE(chordVocabulary(4).front().minor);
    EXPECT_EQ(chordVocabulary(23).size(), 3u);
    EXPECT_EQ(chordVocabulary(-1).size(), 3u);
    const auto minorList = minorVocabulary();
    ASSERT_EQ(minorList.size(), 6u);
    EXPECT_TRUE(minorList[0].minor);
    EXPECT_FALSE(minorList[1].minor);
    EXPECT_EQ(minorList[5].offset, 10);
    EXPECT_EQ(chordsPerBar(0), 2);
    EXPECT_EQ(chordsPerBar(1), 2);
    EXPECT_EQ(chordsPerBar(6), 2);
    EXPECT_EQ(chordsPerBar(2), 1);
}

TEST(Harmony, ChooseChordCases)
{
    const struct
    {
        std::vector<int> classes;
        int tonic, style, previous, scale;
        int root;
        bool minor;
    } cases[] = {
        { { 0, 4, 7 }, 0, 0, -1, 0, 0, false },     // C E G: C major, count 3
        { { 9, 0, 4 }, 0, 0, -1, 0, 9, true },      // A C E: A minor on count over C major
        { { 0 }, 0, 0, -1, 0, 0, false },           // C, F and Am count 1: C first
        { { 0 }, 0, 0, 0, 0, 5, false },            // after C: F rises a fourth (+2)
        { { 0 }, 0, 0, 7, 0, 0, false },            // after G: C and F both +2, C first
        { {}, 0, 0, -1, 0, 0, false },              // no notes: the first best score
        { { 3, 7, 10 }, 0, 2, -1, 0, 3, false },    // Eb G Bb: bIII wins even with its loss
        { { 3, 7, 10, 0 }, 0, 2, -1, 0, 0, false }, // ... but a tie on count goes to I (4 > 2)
        { {}, 0, 5, -1, 1, 0, true },               // minor scale: i of the minor vocabulary
        { { 7, 11, 2 }, 2, 1, -1, 0, 7, false },    // in D the G chord (IV)
        { { 10, 2, 5 }, 0, 8, -1, 4, 10, false },   // minor-like pentatonic: VII
    };
    for (const auto& c : cases)
    {
        const auto choice = chooseChord(c.classes, c.tonic, c.style, c.previous, c.scale);
        EXPECT_EQ(choice.root, c.root) << c.style << " " << c.classes.size();
        EXPECT_EQ(choice.minor, c.minor) << c.style << " " << c.classes.size();
    }
}

TEST(Harmony, ProgressionCoversEveryBarWithCadences)
{
    const auto m = scaleMelody();
    const auto f = formOf({ section(4), section(2), section(1) });
    const auto chords = buildChordProgression(m, 5, 0, f);
    ASSERT_EQ(chords.size(), 7u);
    for (std::size_t i = 0; i < chords.size(); ++i)
    {
        EXPECT_EQ(chords[i].start, static_cast<int>(1920 * i));
        EXPECT_EQ(chords[i].length, 1920);
        EXPECT_GE(chords[i].root, 0);
        EXPECT_LT(chords[i].root, 12);
    }
    // Section 0: bars 2 and 3 are V7 and I.
    EXPECT_EQ(chords[2].root, 7);
    EXPECT_TRUE(chords[2].dominant);
    EXPECT_TRUE(chords[2].colour); // not a band style
    EXPECT_EQ(chords[3].root, 0);
    EXPECT_FALSE(chords[3].minor);
    EXPECT_FALSE(chords[3].colour);
    // A 2-bar section is all cadence; a 1-bar section gets a chosen chord.
    EXPECT_EQ(chords[4].root, 7);
    EXPECT_TRUE(chords[4].dominant);
    EXPECT_EQ(chords[5].root, 0);
    EXPECT_FALSE(chords[5].dominant);
}

TEST(Harmony, TwoChordsPerBarAndCadenceHalves)
{
    const auto chords = buildChordProgression(scaleMelody(), 0, 0, formOf({ section(3) }));
    ASSERT_EQ(chords.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(chords[i].start, static_cast<int>(960 * i));
        EXPECT_EQ(chords[i].length, 960);
    }
    // Bar 0 from the guide line: C E (C major) then G C (C major).
    EXPECT_EQ(chords[0].root, 0);
    // Style 0: no colour on chosen chords, colour on the cadence dominant.
    EXPECT_FALSE(chords[0].colour);
    EXPECT_FALSE(chords[1].colour);
    for (int h : { 2, 3 })
    {
        EXPECT_EQ(chords[static_cast<std::size_t>(h)].root, 7);
        EXPECT_TRUE(chords[static_cast<std::size_t>(h)].colour);
        EXPECT_TRUE(chords[static_cast<std::size_t>(h)].dominant);
    }
    for (int h : { 4, 5 })
        EXPECT_EQ(chords[static_cast<std::size_t>(h)].root, 0);
}

TEST(Harmony, MinorSectionUsesMinorVocabularyAndMinorTonic)
{
    // Tonalidad 2: the parallel (natural minor) scale of a major piece.
    const auto chords = buildChordProgression(scaleMelody(), 13, 0, formOf({ section(4, 0, 2) }));
    ASSERT_EQ(chords.size(), 4u);
    const auto vocabulary = minorVocabulary();
    for (int i = 0; i < 2; ++i)
    {
        bool inVocabulary = false;
        for (const auto& c : vocabulary)
            inVocabulary = inVocabulary
                           || (c.offset == chords[static_cast<std::size_t>(i)].root
                               && c.minor == chords[static_cast<std::size_t>(i)].minor);
        EXPECT_TRUE(inVocabulary) << i;
    }
    EXPECT_EQ(chords[2].root, 7);
    EXPECT_FALSE(chords[2].minor);
    EXPECT_TRUE(chords[2].dominant);
    EXPECT_EQ(chords[3].root, 0);
    EXPECT_TRUE(chords[3].minor);
}

TEST(Harmony, SectionTonicAndTransposition)
{
    EXPECT_EQ(sectionTonic(2, section(4, -5)), 9);
    EXPECT_EQ(sectionTonic(-1, section(4, 0)), 11);
    const auto chords = buildChordProgression(scaleMelody(), 1, 2, formOf({ section(2, -5) }));
    ASSERT_EQ(chords.size(), 4u);
    EXPECT_EQ(chords[0].root, 4); // E, the dominant of A
    EXPECT_EQ(chords[3].root, 9);
}

TEST(Harmony, ColourRules)
{
    const auto m = scaleMelody();
    const auto loud = formOf({ section(6, 0, 1, 6) }); // ff: intensity above 0.72 in every bar
    const auto soft = formOf({ section(6, 0, 1, 1) }); // pp: below 0.72 in every bar
    for (double v : buildIntensityCurve(loud))
        ASSERT_GE(v, 0.72);

    const auto chosen = [](const std::vector<Chord>& c) { return std::vector<Chord>(c.begin(), c.begin() + 4); };
    for (const auto& c : chosen(buildChordProgression(m, 4, 0, loud)))
        EXPECT_TRUE(c.colour);
    for (const auto& c : chosen(buildChordProgression(m, 4, 0, soft)))
        EXPECT_FALSE(c.colour);
    for (const auto& c : chosen(buildChordProgression(m, 15, 0, loud)))
        EXPECT_FALSE(c.colour);
    for (int style : { 2, 3 })
        for (const auto& c : buildChordProgression(m, style, 0, soft))
            EXPECT_TRUE(c.colour);
    // A band style gets no colour on its cadence dominant either.
    EXPECT_FALSE(buildChordProgression(m, 15, 0, loud)[4].colour);
}

TEST(Harmony, EmptyInputs)
{
    EXPECT_TRUE(buildChordProgression(Melody {}, 0, 0, formOf({ section(4) })).empty());
    auto noBars = scaleMelody();
    noBars.bars = 0;
    EXPECT_TRUE(buildChordProgression(noBars, 0, 0, formOf({ section(4) })).empty());
    EXPECT_TRUE(buildChordProgression(scaleMelody(), 0, 0, Form {}).empty());
}
