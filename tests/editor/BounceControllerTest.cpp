// The Export tab's controller on a real processor, without a window: the option
// edits and their undo steps, technique keys and spans, the percussion map's
// swaps and the range's sentences, and the map file and bounce guide outcomes.
#include "editor/BounceController.h"

#include "export/NoteNames.h"

#include "tests/editor/ControllerTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
using BounceControllerTest = controller_test::ControllerTest<BounceController>;
using Option = BounceController::Option;
}

TEST_F(BounceControllerTest, OptionValuesStoreOnlyAcceptedChangesWithOneStepEach)
{
    // Switching an option off stores 0 and ignores the text, even one that is out of range.
    controller.setOption(Option::vibrato, false, "300");
    EXPECT_EQ(controller.settings().bounceVibratoCC, 0);
    later();
    // Switching on brings the number into range, 300 becoming 127, whereas setOptionValue() below
    // refuses a number out of range and keeps the old one.
    controller.setOption(Option::vibrato, true, "300");
    EXPECT_EQ(controller.settings().bounceVibratoCC, 127);

    // "refused" means the text is not acceptable, "changed" that the stored value moved. An
    // accepted text equal to the stored value is neither.
    struct Case
    {
        Option option;
        const char* text;
        bool refused, changed;
        int stored;
    };
    // The order matters, as each case starts from what the one before left: vibrato begins at the
    // 127 stored above, and the second bend "12" is unchanged only because the first stored it.
    const Case cases[] = {
        { Option::vibrato, "0", true, false, 127 },    { Option::vibrato, "128", true, false, 127 },
        { Option::vibrato, "127", false, false, 127 }, { Option::vibrato, "11", false, true, 11 },
        { Option::bend, "25", true, false, 2 },        { Option::bend, "12", false, true, 12 },
        { Option::bend, "12", false, false, 12 },
    };
    for (const auto& c : cases)
    {
        // Moves past the merge window, so that an accepted change cannot join the step of the
        // previous case and hide a missing one.
        later();
        const int before = undoSteps();
        const auto edit = controller.setOptionValue(c.option, c.text);
        const auto settings = controller.settings();
        EXPECT_EQ(edit.refused, c.refused) << c.text;
        EXPECT_EQ(edit.changed, c.changed) << c.text;
        EXPECT_EQ(c.option == Option::vibrato ? settings.bounceVibratoCC : settings.bounceBendRange, c.stored) << c.text;
        EXPECT_EQ(undoSteps(), before + (c.changed ? 1 : 0)) << c.text;
    }

    // A lead beyond its limit is stored at the limit; the stored value again records nothing
    // and asks the field to show it.
    later();
    // The lead is limited rather than refused: 500 is stored as 240.
    EXPECT_TRUE(controller.setLeadOrLength(true, "500").changed);
    EXPECT_EQ(controller.settings().bounceLead, 240);
    later();
    const int before = undoSteps();
    const auto again = controller.setLeadOrLength(true, "240");
    EXPECT_FALSE(again.changed);
    ASSERT_TRUE(again.shown.has_value());
    EXPECT_EQ(*again.shown, 240);
    EXPECT_EQ(undoSteps(), before);

    // The same toggle several times within the merge window: one step.
    later();
    const int beforeToggles = undoSteps();
    // The values go on, off, on, off, so the option ends off. The first and last toggles are 150
    // clock units apart, within the merge window.
    for (int i = 0; i < 4; ++i)
    {
        controller.setOption(Option::oneChannel, i % 2 == 0);
        clock += 50;
    }
    EXPECT_EQ(undoSteps(), beforeToggles + 1);
    EXPECT_FALSE(controller.settings().bounceOneChannel);
}

TEST_F(BounceControllerTest, TechniqueKeysAndSpansOfAPitchedPart)
{
    // 99 is beyond the last part, so the choice is brought back to numParts - 1, and that is also
    // what gets stored.
    EXPECT_EQ(controller.choosePart(99), engine::numParts - 1) << "a stored part stays inside the parts";
    EXPECT_EQ(controller.storedPart(), engine::numParts - 1);
    const int part = controller.effectivePart(controller.choosePart(3));
    ASSERT_EQ(part, 3);
    ASSERT_EQ(controller.keyEntries(part).size(), 5u);

    EXPECT_TRUE(controller.applyDefaultKeyswitches(part).changed);
    // The default keys are consecutive notes from 12, one per technique: 12, 13, 14, 15, 16.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(controller.keyEntries(part)[static_cast<size_t>(i)].note, 12 + i);
    later();
    const int before = undoSteps();
    EXPECT_FALSE(controller.applyDefaultKeyswitches(part).changed);
    EXPECT_EQ(undoSteps(), before) << "nothing changed, nothing recorded";

    // A text that is no note clears the key; a row that is not there is refused.
    const auto cleared = controller.setTechniqueNote(part, 1, "zz");
    // Clearing counts as a change, and the field is told to show -1, the value for no key.
    EXPECT_TRUE(cleared.changed);
    ASSERT_TRUE(cleared.shown.has_value());
    EXPECT_EQ(*cleared.shown, -1);
    EXPECT_EQ(controller.settings().bounceTechs[3][1].note, -1);
    // Row 9 is outside the five techniques, so even a valid note is refused.
    EXPECT_TRUE(controller.setTechniqueNote(part, 9, "C1").refused);
    EXPECT_TRUE(controller.applyDefaultKeyswitches(engine::firstPercussionPart).refused);

    // Spans: added, moved, left as they were, removed; the list stays sorted.
    EXPECT_TRUE(controller.addSpan(part).changed);
    later();
    EXPECT_TRUE(controller.addSpan(part).changed);
    EXPECT_EQ(controller.spans(part), (TramoList { { 0, 2 }, { 4, 2 } }));
    // The text counts from 1 and the stored start from 0, so "9" becomes 8. Sorting then moves the
    // edited span from row 0 to row 1, which means a row index is good only until the next edit.
    EXPECT_TRUE(controller.editSpan(part, 0, "9", 2).changed);
    EXPECT_EQ(controller.settings().bounceSpans[3], (TramoList { { 4, 2 }, { 8, 2 } }));
    later();
    const int beforeFocus = undoSteps();
    // Row 0 is now { 4, 2 }, and "5" with length 2 is that same span. As when a field merely loses
    // focus, the edit is accepted but records no step.
    const auto unchanged = controller.editSpan(part, 0, "5", 2);
    EXPECT_FALSE(unchanged.changed);
    EXPECT_FALSE(unchanged.refused);
    EXPECT_EQ(undoSteps(), beforeFocus);
    // Row 1 is the span moved to 8, so { 4, 2 } remains.
    EXPECT_TRUE(controller.removeSpan(part, 1).changed);
    EXPECT_EQ(controller.spans(part), (TramoList { { 4, 2 } }));
    EXPECT_TRUE(controller.removeSpan(part, 5).refused);
    EXPECT_TRUE(controller.addSpan(engine::firstPercussionPart).refused);
    EXPECT_TRUE(controller.spans(engine::firstPercussionPart).empty());
}

TEST_F(BounceControllerTest, PercussionNotesSwapNeverMergeAndRangesSaySo)
{
    const int part = engine::firstPercussionPart + 1;
    // A copy, and row refers into it, so row[0] below is still hit 0's note from before the edit.
    const auto map = processor.getMapaPercusion();
    const auto& row = map[1];
    // A precondition: if both hits already had the same note, asking for it would test no
    // conflict.
    ASSERT_NE(row[0], row[1]);

    // Hit 1 onto hit 0's note: it moves elsewhere, and the sentence names where.
    const auto edit = controller.setTechniqueNote(part, 1, juce::String(engine::midiNoteName(row[0])));
    EXPECT_TRUE(edit.changed);
    ASSERT_TRUE(edit.shown.has_value());
    const auto after = processor.getMapaPercusion();
    EXPECT_EQ(*edit.shown, after[1][1]);
    // Compares hit 1 with every other hit of the instrument, since the replacement note could
    // clash with one other than hit 0.
    for (int k = 0; k < percussionHitKindCount; ++k)
        if (k != 1)
        {
            EXPECT_NE(after[1][static_cast<size_t>(k)], after[1][1]) << "two hits never share a note";
        }
    EXPECT_NE(after[1][1], row[0]);
    EXPECT_EQ(edit.status, trString("Esa nota ya es de otro golpe de este instrumento: este pasa a ")
                               + juce::String(engine::midiNoteName(after[1][1])) + ".");
    // The count is one past the last valid row, the nearest index that has to be refused.
    EXPECT_TRUE(controller.setTechniqueNote(part, percussionHitKindCount, "C1").refused);
    EXPECT_EQ(controller.keyEntries(part)[1].note, after[1][1]);

    // Ranges: none for percussion; a refused text says so and stores nothing.
    EXPECT_TRUE(controller.applyNoteRange(part, false, "C3").refused);
    // Unlike a technique key, which a text that is no note clears, a range limit keeps its value
    // and the status explains why.
    const auto refused = controller.applyNoteRange(3, false, "zz");
    EXPECT_FALSE(refused.changed);
    EXPECT_TRUE(refused.status.contains(juce::String::fromUTF8("no es una nota")));
    EXPECT_TRUE(controller.applyNoteRange(3, false, "C3").changed);
    const auto high = controller.applyNoteRange(3, true, "C4");
    EXPECT_TRUE(high.changed);
    EXPECT_EQ(high.status, trString("El rango se aplica en la próxima generación y en el MIDI de calibración."));
    // Names follow the convention where C3 is 60, so C4 is 72.
    EXPECT_EQ(controller.storedRange(3).desde, 60);
    EXPECT_EQ(controller.storedRange(3).hasta, 72);
    // C2 is 48, below the stored low limit of 60, so the high limit stays at 72.
    EXPECT_FALSE(controller.applyNoteRange(3, true, "C2").changed) << "inverted: refused";
    EXPECT_EQ(controller.storedRange(3).hasta, 72);
}

TEST_F(BounceControllerTest, MapFileAndGuideOutcomes)
{
    // An empty juce::File stands for a dialog closed without a choice: not a success, yet no error
    // to show.
    EXPECT_FALSE(controller.saveKeyMap({}).ok);
    EXPECT_TRUE(controller.saveKeyMap({}).status.isEmpty()) << "a cancelled dialog says nothing";
    EXPECT_TRUE(controller.loadKeyMap({}).status.isEmpty());

    controller.applyDefaultKeyswitches(5);
    const auto folder = juce::File(testing_support::temporaryHome()).getChildFile("bounce-controller");
    ASSERT_TRUE(folder.createDirectory());
    const auto saved = controller.saveKeyMap(folder.getChildFile("mapa"));
    const auto file = folder.getChildFile("mapa.txt");
    EXPECT_TRUE(saved.ok);
    EXPECT_TRUE(file.existsAsFile()) << "a name without extension gets .txt";
    EXPECT_EQ(saved.status, trString("Mapa guardado en ") + file.getFullPathName());

    // A second processor with its own settings, so the technique keys compared below can only have
    // come through the file.
    TessaranProcessor other;
    BounceController otherController(other);
    const auto loaded = otherController.loadKeyMap(file);
    EXPECT_TRUE(loaded.ok);
    EXPECT_TRUE(loaded.status.isNotEmpty());
    EXPECT_EQ(otherController.settings().bounceTechs[5], controller.settings().bounceTechs[5]);

    const auto guide = controller.writeBounceGuide(controller.bounceGuideFile());
    EXPECT_TRUE(guide.ok);
    EXPECT_TRUE(controller.bounceGuideFile().existsAsFile());
    EXPECT_EQ(guide.status, trString("Guía escrita en ") + controller.bounceGuideFile().getFullPathName());

    // The summary: the count line of a fresh plan, then the guide's header.
    const auto tracks = processor.planDawTracks();
    const auto summary = controller.summary();
    EXPECT_TRUE(summary.text.startsWith(bouncetab::summaryLine(bouncetab::countTracks(tracks), false) + ".\n")) << summary.text;
    EXPECT_EQ(summary.rows.size(), processor.buildBounceGuideRows(tracks).size());
}
