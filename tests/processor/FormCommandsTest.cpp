// The edited-form commands of the structure tab and their undo steps.
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

// Drives the processor's edited-form commands and checks the form, its active flag and the undo
// history after each. A reset copies a preset into formEdit and records no step, while apply and
// revert switch formEditActive and record one step each, which undo takes back in reverse order.
// Applying needs sections, so cases that expect an effect reset first.
TEST(FormCommands, ResetCopiesTheSelectedPresetLimitedToTheSeven)
{
    struct Case
    {
        int structure, preset;
    };
    // Structure 9 is limited to the last preset, 6, and -1 to the first, 0; 3 is in range and
    // stays.
    for (const auto& c : { Case { 9, 6 }, Case { -1, 0 }, Case { 3, 3 } })
    {
        TessaranProcessor p;
        p.generationSettings.structure = c.structure;
        p.formEditActive = true;
        p.resetEditedForm();
        EXPECT_EQ(p.formEdit.name, engine::formPresets()[(size_t) c.preset].name);
        EXPECT_EQ(engine::formToText(p.formEdit), engine::formToText(engine::formPresets()[(size_t) c.preset]));
        EXPECT_FALSE(p.formEditActive);
        EXPECT_TRUE(p.undoSnapshots.empty());
    }
}

TEST(FormCommands, ApplyWithoutSectionsDoesNothing)
{
    TessaranProcessor p;
    p.applyEditedForm();
    EXPECT_FALSE(p.formEditActive);
    EXPECT_TRUE(p.undoSnapshots.empty());
}

TEST(FormCommands, ApplyAndRevertAreUndoneStepByStep)
{
    TessaranProcessor p;
    p.resetEditedForm();
    p.formEdit.sections[1].bars = 12;

    p.applyEditedForm();
    EXPECT_TRUE(p.formEditActive);
    EXPECT_EQ(p.getUndoLabel(), trString("estructura aplicada"));

    p.revertToPresetForm();
    EXPECT_FALSE(p.formEditActive);
    EXPECT_EQ(p.getUndoLabel(), trString("vuelta a la forma predefinida"));
    p.resetEditedForm();
    // The preset's 8 has now overwritten the edited 12, so the 12 seen after the undo must come
    // from the snapshot.
    EXPECT_EQ(p.formEdit.sections[1].bars, 8);

    ASSERT_TRUE(p.undo());
    EXPECT_TRUE(p.formEditActive);
    EXPECT_EQ(p.formEdit.sections[1].bars, 12);
    ASSERT_TRUE(p.undo());
    EXPECT_FALSE(p.formEditActive);
    EXPECT_FALSE(p.undo());
}

TEST(FormCommands, LabelsAreTranslated)
{
    setUseEnglish(true);
    TessaranProcessor p;
    p.resetEditedForm();
    p.applyEditedForm();
    EXPECT_EQ(p.getUndoLabel(), "structure applied");
    p.revertToPresetForm();
    EXPECT_EQ(p.getUndoLabel(), "back to the default form");
    // The language is set outside the processor and would carry over into later tests.
    setUseEnglish(false);
}
