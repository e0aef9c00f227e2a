// The Structure tab's derived texts and form edits, without a window.
#include "editor/StructureTexts.h"

#include "engine/Catalogues.h"
#include "engine/Scales.h"
#include "tests/support/EnglishOff.h"
#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>

#include <tuple>

/** Every case reads the Spanish texts, whatever language an earlier test left on. */
class StructureTexts : public ::testing::Test
{
protected:
    void SetUp() override { setUseEnglish(false); }
    testing_support::EnglishOff english;
};

namespace
{
// An en dash with two blanks on each side. The text is not ASCII, so it has to go through
// fromUTF8; the plain juce::String constructor expects ASCII.
const juce::String dash = juce::String::fromUTF8("  \xe2\x80\x93  ");
const juce::String times = juce::String::fromUTF8("\xc3\x97");

using testing_support::namedFormOf;

// Builds the expected text of a run of chords: C and G give both names with one dash between them,
// and a single chord gets no dash.
juce::String joined(std::initializer_list<const char*> tokens)
{
    juce::StringArray array;
    for (auto* t : tokens)
        array.add(t);
    return array.joinIntoString(dash);
}
}

TEST_F(StructureTexts, RepeatPatternTable)
{
    struct Case
    {
        const char* chords;
        juce::String expected;
    };
    // Hyphens and runs of blanks separate chords just as one blank does, so "C-G  C-G" gives the
    // same text as "C G C G". A repeated group is put in brackets with its count, and what stands
    // before or after it is joined with the dash.
    const Case cases[] = {
        { "", "" },
        { "C G Am", joined({ "C", "G", "Am" }) },
        { "C G C G", "(" + joined({ "C", "G" }) + ") " + times + "2" },
        { "C-G  C-G", "(" + joined({ "C", "G" }) + ") " + times + "2" },
        // Four chords twice, then two more.
        { "C G Am F C G Am F Dm G", "(" + joined({ "C", "G", "Am", "F" }) + ") " + times + "2" + dash + joined({ "Dm", "G" }) },
        // A lead-in before the repeat.
        { "Dm C G C G C G", "Dm" + dash + "(" + joined({ "C", "G" }) + ") " + times + "3" },
        // Ties keep the smallest start, then the shortest period: C G C G C G C G is (C G) x4, not (C G C G) x2.
        { "C G C G C G C G", "(" + joined({ "C", "G" }) + ") " + times + "4" },
        // Nothing repeats.
        { "C D E F G A", joined({ "C", "D", "E", "F", "G", "A" }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(structuretab::formatRepeatPattern(juce::String::fromUTF8(c.chords)), c.expected) << c.chords;
}

TEST_F(StructureTexts, StyleTempoAndWorkTonic)
{
    // One tempo for each style, indexed by style number, 0 to 22. The loop below runs to
    // engine::numStyles, so a new style needs its tempo added here as well.
    const int expected[] = { 84, 115, 77, 72,  96,  94,  122, 100, 108, 119, 66, 142,
                             86, 78,  74, 122, 110, 138, 89,  112, 108, 110, 111 };
    for (int style = 0; style < engine::numStyles; ++style)
        EXPECT_EQ(structuretab::styleTempo(style), expected[style]) << style;
    // The numbers just outside the table, -1 and 23, give the fallback of 100.
    EXPECT_EQ(structuretab::styleTempo(-1), 100);
    EXPECT_EQ(structuretab::styleTempo(23), 100);

    engine::Melody melody;
    // A root that is set wins over the key setting and is reduced to a pitch class: 14 - 12 = 2,
    // whatever the 5 says.
    melody.root = 14;
    EXPECT_EQ(structuretab::workKeyPitchClass(melody, 5), 2);
    // With -1 the root counts as not set. There are no notes yet to detect a key from, so the key
    // setting decides.
    melody.root = -1;
    EXPECT_EQ(structuretab::workKeyPitchClass(melody, 7), 7);
    EXPECT_EQ(structuretab::workKeyPitchClass(melody, -3), 0) << "a negative key setting counts as C";
    // The start is computed from the number of notes already stored, so the notes follow one
    // another every 480 ticks. Four of the eight are a G (67 three times and 79), the first and
    // the last among them. The root is still -1 and the key setting is 0, so the 7 expected below
    // can only come from the notes.
    for (int pitch : { 67, 71, 74, 67, 72, 74, 79, 67 })
        melody.notes.push_back({ pitch, static_cast<int>(melody.notes.size()) * 480, 480, 90, 16, 0 });
    EXPECT_EQ(structuretab::workKeyPitchClass(melody, 0), 7) << "detected from the notes";
}

TEST_F(StructureTexts, KeyNamesAndRowKeys)
{
    // Pitch class 9 is La and 3 is Mib. The scale's name is taken from the engine's catalogue and
    // lowered, so renaming a scale there does not break these lines.
    EXPECT_EQ(structuretab::keyName(9, 1), "La " + juce::String::fromUTF8(engine::scaleNames()[1].c_str()).toLowerCase());
    EXPECT_EQ(structuretab::keyName(3, 0), "Mib " + juce::String::fromUTF8(engine::scaleNames()[0].c_str()).toLowerCase());
    // -3 + 12 = 9, the pitch class of La.
    EXPECT_TRUE(structuretab::keyName(-3, 0).startsWith("La ")) << "pitch classes reduce to 0..11";
    EXPECT_TRUE(structuretab::keyName(0, 99) == "Do ") << "unknown scale: the text ends with the blank";

    // Transposition -3 in C gives A; scale types 10..12 offer two items, the others three.
    auto form = namedFormOf({ { "A", 8 }, { "B", 8 }, { "A", 8 }, { "Coda", 4 } });
    form.sections[1].transp = -3;
    for (int scale = 0; scale < 13; ++scale)
    {
        // The arguments are the form, the section, the work's key and scale, whether the form
        // still matches the last generation, and the scales that generation used. With false and
        // an empty list, the automatic choice is worked out from the form alone.
        const auto keys = structuretab::rowKeys(form, 1, 0, scale, false, {});
        EXPECT_EQ(keys.items.size(), scale >= 10 ? 2 : 3) << scale;
        EXPECT_TRUE(keys.items[0].startsWith("La ")) << keys.items[0];
        EXPECT_TRUE(keys.items[0].endsWith(" (auto)"));
    }

    // Section 1 (starts at 8/28 of the bars, named unlike section 0) is the contrast: auto takes the parallel.
    const auto contrast = structuretab::rowKeys(form, 1, 0, 0, false, {});
    EXPECT_EQ(contrast.items[0], structuretab::keyName(9, engine::parallelScale(0)) + " (auto)");
    // Section 0 is not the contrast and has no transposition, so its automatic choice keeps the
    // work's own key and scale.
    const auto plain = structuretab::rowKeys(form, 0, 0, 0, false, {});
    EXPECT_EQ(plain.items[0], structuretab::keyName(0, 0) + " (auto)");

    // A form of two sections never gives the parallel as its auto choice.
    const auto two = namedFormOf({ { "A", 8 }, { "B", 8 } });
    EXPECT_EQ(structuretab::rowKeys(two, 1, 0, 0, false, {}).items[0], structuretab::keyName(0, 0) + " (auto)");

    // Selection clamps; after a matching generation the selected item names the scale used.
    form.sections[2].tonalidad = 7;
    // Item ids count from 1, and a stored 7 is held to the last item: 3 where the scale offers
    // three items, 2 for scale 11, which offers two.
    EXPECT_EQ(structuretab::rowKeys(form, 2, 0, 0, false, {}).selectedId, 3);
    EXPECT_EQ(structuretab::rowKeys(form, 2, 0, 11, false, {}).selectedId, 2);
    // Back to the automatic choice, whose item is the one that names the scale really used.
    form.sections[2].tonalidad = 0;
    // One scale per section, in form order: section 2 was generated in scale 4, and that is the
    // name its first item must show, in place of the one worked out from the form.
    const std::vector<int> used { 0, 1, 4, 0 };
    ASSERT_TRUE(structuretab::formMatchesLastGeneration(form, form, used));
    EXPECT_EQ(structuretab::rowKeys(form, 2, 0, 0, true, used).items[0], structuretab::keyName(0, 4) + " (auto)");
    // Two scales cannot belong to a form of four sections, so the match fails although both forms
    // are the same.
    EXPECT_FALSE(structuretab::formMatchesLastGeneration(form, form, { 0, 1 }));
}

TEST_F(StructureTexts, ChordsBySectionFollowTheEditedForm)
{
    const auto form = namedFormOf({ { "A", 8 }, { "B", 8 }, { "Coda", 4 } });
    // A section's line holds its name, then the bars and the key in brackets, then the chords
    // after the colon. The last line also has brackets and a colon, yet it must not count as a
    // section: three entries are expected.
    const std::string report = "Plan\n"
                               "A (8c, C mayor): C G Am F\n"
                               "B (12c, A menor): Am Dm E\n"
                               "Coda (4c, C mayor): F G C\n"
                               "Calidad (total): 0.8\n";
    // The second argument is the form the report was generated from, the third the form being
    // edited. Chords are given only while the two still fit together.
    const auto chords = structuretab::chordsBySection(report, form, form);
    ASSERT_EQ(chords.size(), 3u);
    EXPECT_EQ(chords[1].chords, "Am Dm E");
    // The bars come from the report, 12, and not from the form, where B has 8.
    EXPECT_EQ(chords[1].bars, 12);

    // The last argument is the row's present number of bars. Here 12 in the report differs from 8
    // in the row, so the label names the 12; section 0 has 8 in both and gets the plain label.
    const auto label = structuretab::chordsLabel(chords, 1, 8);
    EXPECT_TRUE(label.hasChords);
    EXPECT_EQ(label.text, "Acordes (12 compases en la obra):  " + joined({ "Am", "Dm", "E" }));
    // The tooltip keeps the chords as the report wrote them, with blanks and without dashes.
    EXPECT_EQ(label.tooltip, "Am Dm E");
    EXPECT_EQ(structuretab::chordsLabel(chords, 0, 8).text, "Acordes:  " + joined({ "C", "G", "Am", "F" }));

    // Renamed, added or removed sections: no chords on any row.
    auto renamed = form;
    renamed.sections[2].name = "Final";
    auto added = form;
    structuretab::addSection(added);
    auto removed = form;
    structuretab::deleteSection(removed, 0);
    for (const auto* edited : { &renamed, &added, &removed })
    {
        const auto none = structuretab::chordsBySection(report, form, *edited);
        EXPECT_TRUE(none.empty());
        // The list is empty here, so index 0 is already past its end; the label then shows the
        // hint in place of chords.
        EXPECT_EQ(structuretab::chordsLabel(none, 0, 8).text,
                  juce::String::fromUTF8("Acordes: se ven al pulsar «Aplicar y orquestar»"));
    }
}

TEST_F(StructureTexts, SummaryLine)
{
    const auto form = namedFormOf({ { "A", 8 }, { "B", 8 } });
    const auto text = structuretab::summaryText(form, 7, 0, 0);
    // Style 7 at 100 bpm: 16 bars of 4/4 are 38.4 s before the final ritardando stretches them.
    EXPECT_TRUE(text.startsWith(juce::String::fromUTF8("2 secciones · 16 compases · 0:"))) << text;
    EXPECT_TRUE(text.contains(juce::String::fromUTF8(" min a 100 bpm · tonalidad de la obra: Do "))) << text;
    // The first "0:" in the text is the one of the duration. getIntValue reads the digits after it
    // and stops at the blank, so "0:41 min" would give 41.
    const int seconds = text.fromFirstOccurrenceOf("0:", false, false).getIntValue();
    // 64 beats at 0.6 s each are 38.4 s. The ritardando can only lengthen that, so 38 is the
    // floor, and 45 leaves it some room.
    EXPECT_GE(seconds, 38);
    EXPECT_LE(seconds, 45);

    auto longForm = form;
    // 128 bars are 512 beats, 307.2 s before the ritardando, which is a little over 5:07.
    longForm.sections[0].bars = 64;
    longForm.sections[1].bars = 64;
    EXPECT_TRUE(structuretab::summaryText(longForm, 7, 0, 0).contains(juce::String::fromUTF8(" · 5:")))
        << "128 bars at 100 bpm are a little over five minutes";
}

TEST_F(StructureTexts, HelpTextBlocksAndEnglish)
{
    const auto spanish = structuretab::helpText();
    EXPECT_TRUE(spanish.startsWith(juce::String::fromUTF8("QUÉ ES ESTA PESTAÑA\n\nLa obra se divide en secciones.")));
    // The line breaks around each heading are part of the search, so a heading must stand alone on
    // its line.
    for (const char* heading : { "\nLAS COLUMNAS\n", "\nLOS ACORDES\n", "\nCÓMO SE USA\n", "\nDESHACER\n" })
        EXPECT_TRUE(spanish.contains(juce::String::fromUTF8(heading))) << heading;
    EXPECT_TRUE(spanish.endsWith(juce::String::fromUTF8("  sección con «+» veinte veces es un solo paso.\n")));

    // The language is a global setting. It is left on English here, and SetUp puts it back to
    // Spanish before the next case of this fixture.
    setUseEnglish(true);
    const auto english_ = structuretab::helpText();
    EXPECT_TRUE(english_.startsWith("WHAT THIS TAB IS\n"));
    EXPECT_FALSE(english_.containsIgnoreCase(juce::String::fromUTF8("sección"))) << "every line is translated";
}

TEST_F(StructureTexts, TempoItemsAndFormEdits)
{
    // The argument is the section's own tempo, 0 for none. Item 1 stands for no tempo of its own
    // and gives 0; the listed tempos start at item 2, so item 15 is the fourteenth and last of
    // them, 180.
    const auto standard = structuretab::tempoItems(0);
    ASSERT_EQ(standard.size(), 14u);
    EXPECT_EQ(structuretab::tempoForItem(15, standard), 180);
    EXPECT_EQ(structuretab::tempoForItem(1, standard), 0);
    // A tempo that is not in the list is appended, so the others keep their ids: 95 becomes the
    // fifteenth entry, which is item 16.
    const auto own = structuretab::tempoItems(95);
    ASSERT_EQ(own.size(), 15u);
    EXPECT_EQ(structuretab::tempoForItem(16, own), 95);
    EXPECT_EQ(structuretab::tempoItems(120).size(), 14u) << "a listed tempo adds no item";
    EXPECT_EQ(structuretab::metreItems().size(), 13u);

    // Each section starts next to a limit: one step takes A from 63 to 64, and B already stands at
    // 1.
    auto form = namedFormOf({ { "A", 63 }, { "B", 1 } });
    EXPECT_TRUE(structuretab::changeBars(form, 0, +1));
    EXPECT_FALSE(structuretab::changeBars(form, 0, +1)) << "64 is the limit";
    EXPECT_FALSE(structuretab::changeBars(form, 1, -1)) << "1 is the limit";
    EXPECT_FALSE(structuretab::changeBars(form, 2, +1)) << "stale index";

    // Moves stop at both ends of the list and do not wrap round.
    EXPECT_FALSE(structuretab::moveSection(form, 0, -1));
    EXPECT_FALSE(structuretab::moveSection(form, 1, +1));
    EXPECT_TRUE(structuretab::moveSection(form, 1, -1));
    EXPECT_EQ(form.sections[0].name, "B");

    // The copy goes in right behind its source and takes its name with an apostrophe, so the order
    // is now B, B', A.
    EXPECT_TRUE(structuretab::duplicateSection(form, 0));
    ASSERT_EQ(form.sections.size(), 3u);
    EXPECT_EQ(form.sections[1].name, "B'");

    auto five = namedFormOf({ { "A", 8 }, { "B", 8 }, { "C", 8 }, { "D", 8 }, { "E", 8 } });
    // The new section goes to the end and is named after its place in the list: the sixth is S6.
    EXPECT_TRUE(structuretab::addSection(five));
    EXPECT_EQ(five.sections.back().name, "S6");
    EXPECT_EQ(five.sections.back().bars, 8);
    EXPECT_EQ(five.sections.back().intensity, 1);
    EXPECT_EQ(five.sections.back().solo, -1);

    auto one = namedFormOf({ { "A", 8 } });
    EXPECT_FALSE(structuretab::deleteSection(one, 0)) << "one section always stays";

    // A value set to what it already is changes nothing.
    EXPECT_FALSE(structuretab::editSection(one, 0, [](engine::Seccion& s) { s.tempo = 0; }));
    EXPECT_TRUE(structuretab::editSection(one, 0, [](engine::Seccion& s) { s.tempo = 90; }));
}

TEST_F(StructureTexts, ColumnLayoutSwitchesAt996)
{
    using namespace structuretab;
    // The narrowest width that still fits on one line. The buttons end exactly at the right edge,
    // 996.
    const auto wide = columnLayout(996);
    EXPECT_TRUE(wide.oneLine);
    EXPECT_EQ(wide.columns[colName].end, 90);
    EXPECT_EQ(wide.columns[colButtons].start, 892);
    EXPECT_EQ(wide.columns[colButtons].end, 996);
    EXPECT_EQ(wide.columns[colLevelCaption].end, wide.columns[colLevelCaption].start) << "no captions on one line";

    // One pixel less gives two lines, and the positions on the second start again at 0. The name
    // takes what the fixed columns leave: 92 + 70 + 84 + 170 + 104 = 520, plus five gaps of 6, is
    // 550, and 995 - 550 = 445. A caption stands 4 px before its list.
    const auto narrow = columnLayout(995);
    EXPECT_FALSE(narrow.oneLine);
    const std::pair<Column, ColumnSpan> expected[] = {
        { colName, { 0, 445 } },         { colBars, { 451, 543 } },  { colMetre, { 549, 619 } },
        { colTempo, { 625, 709 } },      { colKey, { 715, 885 } },   { colButtons, { 891, 995 } },
        { colLevelCaption, { 0, 118 } }, { colLevel, { 122, 244 } }, { colDynamicsCaption, { 250, 368 } },
        { colDynamics, { 372, 494 } },
    };
    for (const auto& [column, span] : expected)
    {
        EXPECT_EQ(narrow.columns[column].start, span.start) << column;
        EXPECT_EQ(narrow.columns[column].end, span.end) << column;
    }

    // Every width: the columns of each line follow each other without overlap and stay non-negative.
    for (int a = 0; a <= 1600; a += 7)
    {
        const auto t = columnLayout(a);
        EXPECT_EQ(t.lines, a > 995 ? 1 : a >= threeLineWidth ? 2 : 3) << a;
        // The loops below index this list up to numColumns, so a new column has to be added here
        // too. The order of the entries does not matter, as the check accepts either column of a
        // pair on the left.
        const Column order[] = { colName,
                                 colBars,
                                 colMetre,
                                 colTempo,
                                 colButtons,
                                 colKey,
                                 colLevelCaption,
                                 colLevel,
                                 colDynamicsCaption,
                                 colDynamics,
                                 colTranspositionCaption,
                                 colTransposition,
                                 colSoloistCaption,
                                 colSoloist };
        for (int i = 0; i < numColumns; ++i)
            for (int j = i + 1; j < numColumns; ++j)
            {
                const auto& p = t.columns[order[i]];
                const auto& q = t.columns[order[j]];
                // Only columns on the same line can collide, and a column whose start equals its
                // end takes up no room. Layouts of one line are left out of this comparison.
                if (p.line == q.line && p.end > p.start && q.end > q.start && t.lines > 1)
                {
                    EXPECT_TRUE(p.end <= q.start || q.end <= p.start) << a << ": " << order[i] << " and " << order[j];
                }
            }
        // Hidden columns are checked as well: an empty span is fine, a reversed one is not, and
        // the line number must exist in this layout.
        for (const auto& span : t.columns)
        {
            EXPECT_LE(span.start, span.end) << a;
            EXPECT_LT(span.line, t.lines) << a;
        }
    }

    // Three lines below 600 px: every list and button at its whole width.
    const auto three = columnLayout(500);
    EXPECT_EQ(three.lines, 3);
    // Each entry is a column, its width and its line, counted from 0. With more room per line, the
    // buttons get 116 px against 104 on two lines, and the key list 214 against 170.
    const std::tuple<Column, int, int> widths[] = { { colBars, 92, 0 },     { colMetre, 70, 0 },         { colTempo, 84, 0 },
                                                    { colButtons, 116, 0 }, { colKey, 214, 1 },          { colLevel, 82, 1 },
                                                    { colDynamics, 72, 1 }, { colTransposition, 70, 2 }, { colSoloist, 308, 2 } };
    for (const auto& [column, width, line] : widths)
    {
        EXPECT_EQ(three.columns[column].end - three.columns[column].start, width) << column;
        EXPECT_EQ(three.columns[column].line, line) << column;
    }
}
