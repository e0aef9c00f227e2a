// The Estructura tab's controller on a real processor, without a window: each
// section edit stores its clamped value after one undo step and an edit that
// changes nothing records nothing; the list edits, the key items and the summary
// follow the edited form; applying and reverting reach the work's form.
#include "editor/StructureController.h"

#include "tests/editor/ControllerTestSupport.h"
#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>

namespace
{
struct StructureControllerTest : controller_test::ControllerTest<StructureController>
{
    StructureControllerTest() { clock = 100000; }

    // Hands back a copy made under the state lock, which is released on return. Each call is a
    // fresh snapshot, so a check after an edit has to call it again.
    engine::Form form()
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        return processor.formEdit;
    }
    // Writes the processor's field directly instead of going through the controller, so a test
    // takes its undo count after this call.
    void setForm(const engine::Form& form)
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        processor.formEdit = form;
    }
};
using testing_support::namedFormOf;
}

TEST_F(StructureControllerTest, SectionEditsStoreClampedValuesWithOneStepEach)
{
    setForm(namedFormOf({ { "A", 8 }, { "B", 8 } }));
    struct Case
    {
        // Doubles as the expected undo label: it is passed through trString before it is compared
        // with the processor's label.
        const char* label;
        std::function<ActionOutcome()> edit;
        // Reads the edited field back as one int, so a single table serves all the edits. A metre
        // is packed as numerator * 100 + denominator: 6/8 reads as 608.
        std::function<int(const engine::Seccion&)> stored;
        int expected;
    };
    // The rows run in order on the same section, each starting from what the row before left.
    // Metre 99 is thus a change from 6/8 to 0/0, and soloist -9 a change from 12 to -1. An unknown
    // metre falls back to 0/0 and not to the last metre of the list.
    const Case cases[] = {
        { "tempo", [&] { return controller.setTempo(1, 180); }, [](const auto& s) { return s.tempo; }, 180 },
        { "compás", [&] { return controller.setMeter(1, 11); }, [](const auto& s) { return s.meterNum * 100 + s.meterDen; },
          608 },
        { "compás", [&] { return controller.setMeter(1, 99); }, [](const auto& s) { return s.meterNum * 100 + s.meterDen; }, 0 },
        { "nivel", [&] { return controller.setLevel(1, 7); }, [](const auto& s) { return s.intensity; }, 2 },
        { "dinámica", [&] { return controller.setDynamics(1, 9); }, [](const auto& s) { return s.dyn; }, 6 },
        { "transporte", [&] { return controller.setTransposition(1, 30); }, [](const auto& s) { return s.transp; }, 12 },
        { "solista", [&] { return controller.setSoloist(1, 12); }, [](const auto& s) { return s.solo; }, 12 },
        { "solista", [&] { return controller.setSoloist(1, -9); }, [](const auto& s) { return s.solo; }, -1 },
        { "tonalidad", [&] { return controller.setKey(1, 3); }, [](const auto& s) { return s.tonalidad; }, 2 },
    };
    for (const auto& c : cases)
    {
        // Moves past the merge time, so this edit cannot join the undo step of the previous row
        // and hide a missing step.
        later();
        const int before = undoSteps();
        EXPECT_TRUE(c.edit().ok) << c.label;
        EXPECT_EQ(c.stored(form().sections[1]), c.expected) << c.label;
        EXPECT_EQ(undoSteps(), before + 1) << c.label;
        EXPECT_EQ(processor.getUndoLabel(), trString(c.label));
        // The expected value comes from a newly built section, so the table need not repeat the
        // defaults. An edit that ignored its index would show here.
        EXPECT_EQ(c.stored(form().sections[0]), c.stored(namedFormOf({ { "A", 8 } }).sections[0])) << "section 0 untouched";

        // Time has to pass here too: without it, a step wrongly recorded for the repeated value
        // could merge into the first one and the count would look right.
        later();
        EXPECT_FALSE(c.edit().ok) << c.label << ": the same value again changes nothing";
        EXPECT_EQ(undoSteps(), before + 1) << c.label;
    }
    EXPECT_FALSE(controller.setTempo(5, 120).ok) << "no such section";

    // Renaming stores what was typed; confirming the shown name changes nothing.
    const int before = undoSteps();
    EXPECT_FALSE(controller.renameSection(0, trString("A")).ok);
    EXPECT_EQ(undoSteps(), before);
    EXPECT_TRUE(controller.renameSection(0, "Intro nueva").ok);
    EXPECT_EQ(form().sections[0].name, "Intro nueva");
}

TEST_F(StructureControllerTest, ListEditsKeysAndSummaryFollowTheForm)
{
    setForm(namedFormOf({ { "A", 50 }, { "B", 8 } }));
    const int before = undoSteps();
    // From 50 bars, fourteen presses reach 64 and the last six find the limit. The presses are 40
    // apart on the clock, so the whole run counts as one undo step.
    for (int i = 0; i < 20; ++i)
    {
        controller.changeBars(0, +1);
        clock += 40; // within the merge time
    }
    EXPECT_EQ(form().sections[0].bars, 64);
    EXPECT_EQ(undoSteps(), before + 1);
    later();
    EXPECT_FALSE(controller.changeBars(0, +1).ok) << "at the limit";
    EXPECT_EQ(undoSteps(), before + 1);

    EXPECT_FALSE(controller.moveSection(0, -1).ok);
    EXPECT_TRUE(controller.moveSection(0, +1).ok);
    EXPECT_EQ(form().sections[0].name, "B");
    // After the move the order is B, A. Copying index 1 puts the copy of A at index 2, and the
    // added section lands at index 3, which is the one deleted below.
    EXPECT_TRUE(controller.duplicateSection(1).ok);
    EXPECT_TRUE(controller.addSection().ok);
    const auto sections = controller.sections();
    ASSERT_EQ(sections.size(), 4u);
    EXPECT_TRUE(juce::String(sections[2].name).startsWith(sections[1].name)) << "the copy follows its section";
    EXPECT_EQ(sections[2].bars, sections[1].bars);
    EXPECT_TRUE(controller.deleteSection(3).ok);
    EXPECT_EQ(controller.sections().size(), 3u);

    const auto keys = controller.rowKeys();
    ASSERT_EQ(keys.size(), 3u);
    for (const auto& k : keys)
    {
        EXPECT_GE(k.items.size(), 2);
        EXPECT_TRUE(k.items[0].endsWith(" (auto)"));
    }
    EXPECT_TRUE(controller.summaryText().startsWith(juce::String::fromUTF8("3 secciones · ")));
}

TEST_F(StructureControllerTest, EmptyFormStartsFromThePresetAndRevertGoesBack)
{
    setForm({});
    controller.ensureEditedForm();
    // Kept as the reference for the end of the test, so it has to be read before the first edit.
    const auto preset = form();
    ASSERT_FALSE(preset.sections.empty());

    controller.changeBars(0, +1);
    controller.applyEditedForm();
    {
        // The lock lasts only for this block and is released before the controller is called
        // again.
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        EXPECT_TRUE(processor.formEditActive) << "the generation follows the edited form";
    }
    EXPECT_EQ(processor.getUndoLabel(), trString("estructura aplicada"));
    controller.revertToPreset();
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        EXPECT_FALSE(processor.formEditActive);
    }
    EXPECT_EQ(form().sections.size(), preset.sections.size());
    EXPECT_EQ(form().sections[0].bars, preset.sections[0].bars);
}
