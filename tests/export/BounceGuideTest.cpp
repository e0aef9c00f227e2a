// The bounce guide: the worked examples as golden files (the empty plan; the
// mixed plan with a keyswitch-only track, split and layer tracks, Spanish
// and English), the header's variants, the rows and the row layout.
#include "export/BounceGuide.h"

#include "export/ExportTextFile.h"
#include "tests/export/DawFilesFixture.h"
#include "tests/support/EnglishOff.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

using namespace daw;

using namespace daw_fixture;

// The builder's text is turned to CRLF only for the comparison, because `golden` returns the raw
// bytes of the stored file; a difference in line ends alone fails the test.
TEST(BounceGuide, GoldenGuidesOfTheEmptyAndTheMixedPlan)
{
    // The language is a program-wide switch and the first two goldens are Spanish, so this guard
    // has to stand before any text is built.
    const testing_support::EnglishOff englishOff;
    const auto summaries = mixedSummaries();

    EXPECT_EQ(withCrLfLineEnds(buildBounceGuideText({}, "Tessaran", guideSettings(false, 21, 2, false), summaries, tr)),
              golden("empty_es_bounce.txt"));
    EXPECT_EQ(withCrLfLineEnds(buildBounceGuideText(mixedPlan(), "Tessaran", guideSettings(true, 21, 2, true), summaries, tr)),
              golden("mixed_es_bounce.txt"));

    // Must come after the two Spanish guides, since `tr` follows the switch at the moment of the
    // call. The empty title and the zero CC and bend range also put the shorter header variants
    // into the English golden.
    setUseEnglish(true);
    EXPECT_EQ(withCrLfLineEnds(buildBounceGuideText(mixedPlan(), "", guideSettings(true, 0, 0, false), summaries, tr)),
              golden("mixed_en_bounce.txt"));
}

TEST(BounceGuide, EmptyPlanFollowsTheWorkedExampleLineByLine)
{
    // With a null translator the guide keeps its Spanish source text, so this test needs no
    // language guard.
    const auto text = buildBounceGuideText({}, "Tessaran", guideSettings(false, 21, 2, false), {}, nullptr);
    juce::StringArray lines;
    // The empty set of quote characters stops a quoted phrase from joining two lines, and empty
    // tokens are kept, so the "" entries below line up with the blank lines of the guide.
    lines.addTokens(juce::String::fromUTF8(text.c_str()), "\n", {});
    const char* expected[] = {
        "BOUNCE: Tessaran",
        "0 pistas (una por parte)",
        "Las notas, como en Cubase: C3 = 60, C-2 = 0.",
        "El vibrato va en el CC21 (CC1 dinámica, CC11 expresión).",
        "",
        "La afinación va en el pitch bend, con un rango de +-2 semitonos: pon el mismo en cada patch.",
        "",
        "Percusión muda en este género: Bass Drum, Snare, Tom1, Tom2, hi-hat cerrado, hi-hat abierto, Crash, Ride, "
        "Cymbals, Piatti, Triangle, Tam Tam",
        "  (el género elige el set; no es una pista vacía por error)",
        "",
        "PISTA | parte | notas | registro | vel min/med/max | articulación | canal | keyswitches",
        "------+-------+-------+----------+-----------------+--------------+-------+------------",
        "",
        "QUÉ HAY QUE HACER EN LA DAW",
    };
    // The guide goes on after the last expected heading, so only a minimum is asked: the array is
    // a prefix of the text, not the whole of it.
    ASSERT_GE(lines.size(), static_cast<int>(std::size(expected)));
    for (int i = 0; i < static_cast<int>(std::size(expected)); ++i)
        EXPECT_EQ(lines[i], juce::String::fromUTF8(expected[i])) << "line " << i + 1;
    // The settings turn the layer off, so no instruction may mention layer tracks.
    EXPECT_EQ(text.find("(capa)"), std::string::npos);
}

TEST(BounceGuide, HeaderVariants)
{
    struct Case
    {
        std::string title;
        BounceSettings settings;
        std::vector<DawTrack> tracks;
        // Compared as a prefix, so a case may stop in mid-line, as the one ending in "CC1 " does.
        std::string expectedStart;
        // Whether the line of silent percussion and the remark under it are expected; the two
        // appear or vanish together.
        bool silentLine;
    };
    std::vector<DawTrack> allPercussion;
    // Parts 24 to 35 are the twelve percussion parts. Once each has a note, nothing is silent and
    // the line has to go.
    for (int i = 0; i < 12; ++i)
        allPercussion.push_back(track("p", 24 + i, false, false, 9, { { 36, 90, 0 } })); // any note counts here
    // A track without notes still counts in "1 pistas", yet its part stays in the silent list.
    std::vector<DawTrack> silentBassDrum = { track("bd", 24, false, false, 9, {}) };

    // A vibrato controller or bend range of 0 means not exported and swaps the sentence for a
    // shorter one. An empty title drops the BOUNCE line altogether.
    const Case cases[] = {
        { "",
          guideSettings(false, 0, 0, false),
          {},
          "0 pistas (una por parte)\nLas notas, como en Cubase: C3 = 60, C-2 = 0.\n"
          "El vibrato no se exporta.\nLa afinación no se exporta.\n\nPercusión muda",
          true },
        { "Obra",
          guideSettings(true, 11, 12, false),
          {},
          "BOUNCE: Obra\n0 pistas (divididas en largas y cortas)\nLas notas, como en Cubase: C3 = 60, C-2 = 0.\n"
          "El vibrato va en el CC11 (CC1 dinámica, CC11 expresión).\n\n"
          "La afinación va en el pitch bend, con un rango de +-12 semitonos: pon el mismo en cada patch.\n\n",
          true },
        { "", guideSettings(false, 1, 1, false), allPercussion,
          "12 pistas (una por parte)\nLas notas, como en Cubase: C3 = 60, C-2 = 0.\nEl vibrato va en el CC1 ", false },
        { "", guideSettings(false, 1, 1, false), silentBassDrum, "1 pistas (una por parte)", true },
    };
    for (const auto& c : cases)
    {
        const auto header = buildBounceGuideHeader(c.tracks, c.title, c.settings, nullptr);
        EXPECT_EQ(header.substr(0, c.expectedStart.size()), c.expectedStart) << header;
        EXPECT_EQ(header.find("Percusión muda en este género: ") != std::string::npos, c.silentLine) << header;
        EXPECT_EQ(header.find("  (el género elige el set") != std::string::npos, c.silentLine) << header;
        // The header closes with a blank line, which keeps it apart from what follows. A header
        // under two characters would make `substr` throw here.
        EXPECT_EQ(header.substr(header.size() - 2), "\n\n") << header;
    }
    const auto all = buildBounceGuideHeader(allPercussion, "", guideSettings(false, 1, 1, false), nullptr);
    EXPECT_NE(all.find("PERCUSIÓN QUE SE EXPORTA: Bass Drum, Snare, Tom1, Tom2, hi-hat cerrado, hi-hat abierto, "
                       "Crash, Ride, Cymbals, Piatti, Triangle, Tam Tam\n\n"),
              std::string::npos);
    // The exported list goes by notes, not by tracks: with no percussion sounding its heading is
    // left out too.
    EXPECT_EQ(buildBounceGuideHeader(silentBassDrum, "", guideSettings(false, 1, 1, false), nullptr).find("EXPORTA"),
              std::string::npos);
}

TEST(BounceGuide, RowsCountOnlyCountedNotesAndNameTheirArticulations)
{
    const auto rows = buildBounceGuideRows(mixedPlan(), mixedSummaries(), nullptr);
    ASSERT_EQ(rows.size(), 6u);
    // Both notes have code 0, which marks a keyswitch, so the count is 0 and register and
    // articulation become "-". Part 0 and channel 1 are printed counting from one, as 1 and 2.
    const std::vector<std::string> keyswitchOnly = { "Flautas 1+2", "1", "0", "-", "0/0/0", "-", "2", "Legato=C-1 " };
    EXPECT_EQ(rows[0].cells, keyswitchOnly);
    EXPECT_EQ(rows[0].warnings, (std::vector<std::string> { "aviso a (x2)", "aviso b" }));
    EXPECT_EQ(rows[1].cells[5], "legato");
    EXPECT_EQ(rows[1].cells[4], "100/100/101"); // integer average
    // The counted notes have codes 2 and 7; two different articulations are not listed but give
    // "varias".
    EXPECT_EQ(rows[2].cells[5], "varias");
    // The keyswitch at pitch 15 stays out of the register. The one counted note, 64, is both
    // lowest and highest, and is E3 because C3 is 60.
    EXPECT_EQ(rows[3].cells[3], "E3-E3");

    // Articulation bytes outside 1..7 are "auto"; warnings already counted by the plan stay as they are.
    auto odd = track("x", 3, false, false, 0, { { 60, 50, 9 }, { 62, 60, 200 } }, { "w (x3)", "v" });
    const auto oddRows = buildBounceGuideRows({ odd }, {}, nullptr);
    EXPECT_EQ(oddRows[0].cells[5], "auto");
    // The summary list is empty, so part 3 has no entry in it and the cell stays blank.
    EXPECT_EQ(oddRows[0].cells[7], "");
    EXPECT_EQ(oddRows[0].warnings, (std::vector<std::string> { "w (x3)", "v" }));
    EXPECT_TRUE(buildBounceGuideRows({}, {}, nullptr).empty());
}

TEST(BounceGuide, RowLayoutCountsCharactersAndNeverPadsTheLastCell)
{
    // The width counts characters, not bytes: this word takes 7 bytes and shows as 6 characters.
    EXPECT_EQ(guideTextWidth("\xC3\x93rgano"), 6);
    EXPECT_EQ(guideTextWidth("\xE2\x82\xAC"), 1);
    struct Case
    {
        // Printing stops at the shorter of the two lists, and a cell wider than its column is
        // printed whole. The unpadded cell is the last one in `cells`, so "a" is padded to "a  "
        // when two more cells follow it without widths.
        std::vector<int> widths;
        std::vector<std::string> cells;
        std::string row;
    } cases[] = {
        { { 6, 3, 4 }, { "\xC3\x93rg", "1", "x" }, "\xC3\x93rg    | 1   | x" },
        { { 2, 2 }, { "wider", "y " }, "wider | y " },
        { { 3 }, { "a", "b", "c" }, "a  " }, // fewer widths than cells: the printed cell is padded
        { { 3, 3, 3 }, { "a", "b" }, "a   | b" },
        { {}, { "a" }, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatGuideRow(c.widths, c.cells), c.row);
}

TEST(BounceGuide, EnglishTitlesKeepTheKeyswitchColumnAndTheMapNames)
{
    const testing_support::EnglishOff englishOff;
    setUseEnglish(true);
    const auto titles = bounceGuideTitles(tr);
    EXPECT_EQ(titles.front(), "TRACK");
    EXPECT_EQ(titles.back(), "keyswitches");
    // The layer option is on here so that the sentence about layer tracks, checked last, is in the
    // text.
    const auto text = buildBounceGuideText({}, "Tessaran", guideSettings(false, 21, 2, true), {}, tr);
    EXPECT_NE(text.find("closed hi-hat"), std::string::npos);
    // The drum names go through the translator as well; finding the English name alone would not
    // show that the Spanish one is gone.
    EXPECT_EQ(text.find("hi-hat cerrado"), std::string::npos);
    EXPECT_NE(text.find("WHAT TO DO IN THE DAW"), std::string::npos);
    EXPECT_NE(text.find("(layer) tracks"), std::string::npos);
}
