// The header block of the generation report, in Spanish and in English.
#include "processor/ReportHeader.h"

#include "processor/Catalogue.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

using namespace tessaran;

namespace
{
// Holds English for a scope and puts Spanish back in the destructor, so the switch is undone even
// when a failed ASSERT returns early. The language setting is shared by the whole process, and
// later tests would see it if it leaked.
struct EnglishOn
{
    EnglishOn() { setUseEnglish(true); }
    ~EnglishOn() { setUseEnglish(false); }
};

engine::Chord chord(int root, bool minor, int start, bool colour = false, bool dominant = false)
{
    engine::Chord c;
    c.root = root;
    c.minor = minor;
    c.colour = colour;
    c.dominant = dominant;
    c.start = start;
    c.length = 1920;
    return c;
}

// Two sections of two bars. The -5 on the second is a transposition from the home key: with home
// key 2 it gives 2 - 5 = -3, which wraps to 9 (A).
engine::Form twoSections()
{
    engine::Form f;
    f.name = "Miniatura ABA' 32";
    engine::Seccion a;
    a.name = "Tema";
    a.bars = 2;
    engine::Seccion b;
    b.name = "B";
    b.bars = 2;
    b.transp = -5;
    f.sections = { a, b };
    return f;
}
}

TEST(ReportHeader, ChordSymbols)
{
    // Without colour only the triad is named. With colour, the dominant flag gives "7", a minor
    // chord "m7" and a plain major chord "maj7". Roots wrap modulo 12, so -1 reads as 11 and 15 as
    // 3.
    EXPECT_EQ(chordSymbol(chord(0, false, 0)), "C");
    EXPECT_EQ(chordSymbol(chord(9, true, 0)), "Am");
    EXPECT_EQ(chordSymbol(chord(7, false, 0, true, true)), "G7");
    EXPECT_EQ(chordSymbol(chord(9, true, 0, true)), "Am7");
    EXPECT_EQ(chordSymbol(chord(5, false, 0, true)), "Fmaj7");
    EXPECT_EQ(chordRootName(-1), "B");
    EXPECT_EQ(chordRootName(15), "Eb");
}

TEST(ReportHeader, ChordLinesDropOnlyImmediateRepeatsWithinASection)
{
    const auto form = twoSections();
    // Section 0 spans ticks 0..3840, section 1 3840..7680 (4/4 at 480).
    const std::vector<engine::Chord> chords = {
        chord(0, false, 0),    chord(0, false, 960),  chord(7, false, 1920), chord(7, false, 2880),
        chord(7, false, 3840), chord(0, false, 4800), chord(7, false, 5760),
    };
    const auto lines = sectionChordLines(form, 2, chords, 480, 4, 4);
    ASSERT_EQ(lines.size(), 2u);
    // The C at 960 and the G at 2880 repeat their predecessor and are dropped. The G at 3840 also
    // follows a G but opens section 1, so it is printed again, and the G at 5760 stays because a C
    // stands between.
    EXPECT_EQ(lines[0].chords, (std::vector<std::string> { "C", "G" }));
    EXPECT_EQ(lines[1].chords, (std::vector<std::string> { "G", "C", "G" }));
    EXPECT_EQ(lines[0].key, 2);
    EXPECT_EQ(lines[1].key, 9);
    EXPECT_EQ(lines[1].name, "B");
    EXPECT_EQ(lines[1].bars, 2);

    // A chord before the first section's start is passed over; an empty section prints no chords.
    const auto late = sectionChordLines(form, 0, { chord(0, false, -10), chord(5, false, 4000) }, 480, 4, 4);
    // Tick -10 lies before section 0, and 4000 falls in section 1 (3840..7680), so section 0 keeps
    // its line with an empty list.
    EXPECT_TRUE(late[0].chords.empty());
    EXPECT_EQ(late[1].chords, (std::vector<std::string> { "F" }));
}

TEST(ReportHeader, SpanishHeader)
{
    setUseEnglish(false);
    const auto form = twoSections();
    const auto lines = sectionChordLines(form, 2, { chord(2, false, 0), chord(9, true, 3840, true) }, 480, 4, 4);
    // 59.6 s rounds to 60 and prints as 1:00. The last argument picks the mode: 1 gives minor
    // here, 0 gives major in the English test.
    const std::string header = buildReportHeader("Coral Bach", form, 2, lines, 96, 59.6, "completa", 1);
    EXPECT_EQ(header, "Estilo: Coral Bach\nTonalidad base: Re menor\n"
                      "Forma: Miniatura ABA' 32\n"
                      "Tempo indicado: 96 BPM, 4 compases (~1:00)\n"
                      "Plantilla: completa\n"
                      "Tema (2 c, Re): D\n"
                      "B (2 c, La): Am7\n");
}

TEST(ReportHeader, EnglishHeader)
{
    EnglishOn english;
    const auto form = twoSections();
    const auto lines = sectionChordLines(form, 2, { chord(2, false, 0) }, 480, 4, 4);
    // The empty template name drops its line, while section B, which has no chords, still prints
    // its label with nothing after the colon.
    const std::string header = buildReportHeader("Coral Bach", form, 2, lines, 96, 95.4, "", 0);
    EXPECT_EQ(header, "Style: Bach Chorale\nHome key: D major\n"
                      "Form: ABA' Miniature 32\n"
                      "Marked tempo: 96 BPM, 4 bars (~1:35)\n"
                      "Theme (2 bars, D): D\n"
                      "B (2 bars, A): \n");
}

TEST(ReportHeader, TempoZeroAndEmptyTemplateOmitTheirLines)
{
    setUseEnglish(false);
    const auto form = twoSections();
    // A tempo of 0 drops the whole tempo line, its duration included, although 100 s is passed.
    const std::string header = buildReportHeader("Nocturno", form, 0, {}, 0, 100.0, "", 4);
    EXPECT_EQ(header, "Estilo: Nocturno\nTonalidad base: Do menor\nForma: Miniatura ABA' 32\n");
}

TEST(ReportHeader, Durations)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    // Seconds are rounded before they are split into minutes: 59.6 becomes 60 and then 1:00, never
    // 0:60. There is no hours field, so 3599.5 prints as 60:00.
    for (const auto& c :
         { Case { 59.6, "1:00" }, Case { 95.4, "1:35" }, Case { 3599.5, "60:00" }, Case { 0.0, "0:00" }, Case { 59.49, "0:59" } })
        EXPECT_EQ(formatDuration(c.seconds), c.text) << c.seconds;
}

TEST(Catalogue, TranslatedNames)
{
    setUseEnglish(false);
    EXPECT_EQ(partLabel(14), juce::String::fromUTF8("Violonchelos"));
    // Part 36 has no instrument name and falls back to a numbered label, which stays the same with
    // English on.
    EXPECT_EQ(partLabel(36), "Pista 36");
    EXPECT_EQ(scaleNames().size(), 13);
    EXPECT_EQ(scaleNames()[0], "Mayor");
    EnglishOn english;
    EXPECT_EQ(partLabel(14), "Cellos");
    EXPECT_EQ(partLabel(36), "Pista 36");
    EXPECT_EQ(scaleNames()[0], "Major");
    EXPECT_EQ(scaleNames()[10], "Blues");
    EXPECT_EQ(translateText("generación"), "generation");
}
