// The Structure and Recipes tabs of the real editor on a real processor: row
// edits and their undo steps, deferred rebuilds, layout switching, apply and
// generate, recipes written to the temporary HOME and read back with xmllint,
// and snapshots of both tabs at the default and the minimum width.
#include "editor/RecipesView.h"
#include "editor/StructureView.h"
#include "editor/TessaranEditor.h"

#include "translation/Translation.h"

#include "tests/support/EnglishOff.h"
#include "tests/support/MusicFixtures.h"
#include "tests/editor/ChildBounds.h"
#include "tests/editor/ViewTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

namespace
{
using view_test::dispatchFor;

// A real processor and editor in a known state: Spanish texts, no recipes, the Structure tab in
// front and an undo clock moved by hand. Members are destroyed in reverse order, so the editor
// goes before the processor it refers to, and the clock outlives the processor whose undoClock
// reads it.
struct EditorFixture
{
    EditorFixture()
    {
        // The editor follows the stored language; these tests read the Spanish texts.
        writeLanguageSetting("Tessaran", "es");
        setUseEnglish(false);
        // Undo steps close in time are merged. Reading the time from a field lets a test choose
        // whether two edits fall together, whatever the speed of the machine.
        processor.undoClock = [this] { return clock; };
        {
            // The lock covers only the recipe reset and is released before the editor is built.
            // The empty list is also written out, so recipes saved by an earlier test do not
            // remain stored.
            const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
            processor.recipes.clear();
            processor.writeRecipes();
        }
        editor = std::make_unique<TessaranEditor>(processor);
        editor->getTabs().setCurrentTabIndex(2);
        dispatchFor(20);
    }
    // The editor is destroyed before the language setting is put back, and resetting is harmless
    // when a test has already destroyed it.
    ~EditorFixture()
    {
        editor.reset();
        writeLanguageSetting("Tessaran", "auto");
    }

    TessaranEditor::StructureView& structure() { return editor->getStructureView(); }
    TessaranEditor::RecipesView& recipes() { return editor->getRecipesView(); }

    // Returns a copy taken under the lock, so a test can inspect it after the lock is released. It
    // does not follow later edits; call it again after each one.
    engine::Form form()
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        return processor.formEdit;
    }
    int undoSteps()
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        return static_cast<int>(processor.undoSnapshots.size());
    }
    // Assigns the edited form directly, not through the row handlers, and then rebuilds the view
    // explicitly. The inner scope releases the lock before the rebuild. References to rows taken
    // before this call must not be used after it.
    void setForm(const engine::Form& form)
    {
        {
            const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
            processor.formEdit = form;
        }
        structure().rebuild();
    }

    // Declared first and therefore destroyed last, after the editor and the processor.
    testing_support::EnglishOff english;
    juce::uint32 clock = 100000;
    TessaranProcessor processor;
    std::unique_ptr<TessaranEditor> editor;
};

using testing_support::namedFormOf;

}

//==============================================================================
TEST(StructureView, RowsFollowTheEditedForm)
{
    EditorFixture f;
    auto& view = f.structure();
    const auto form = f.form();
    // Stops the test here if the form is empty, since the checks below read section 0 and row 0.
    ASSERT_FALSE(form.sections.empty()) << "an empty edited form is reset to the preset";
    ASSERT_EQ(view.getNumRows(), static_cast<int>(form.sections.size()));

    auto& row = view.getRow(0);
    EXPECT_EQ(row.barsValue.getText(), juce::String(form.sections[0].bars));
    // JUCE keeps combo id 0 for "nothing selected", so ids start at 1: intensity 0 is id 1,
    // intensity 1 is id 2.
    EXPECT_EQ(row.level.getSelectedId(), form.sections[0].intensity + 1);
    EXPECT_EQ(row.transp.getNumItems(), 13);
    EXPECT_EQ(row.solo.getNumItems(), 37);
    EXPECT_EQ(row.meter.getNumItems(), 14);
    EXPECT_EQ(row.tempo.getNumItems(), 15);
    EXPECT_GE(row.key.getNumItems(), 2);
    // getItemText takes a position, not an id, so 0 is the first entry, the automatic key.
    EXPECT_TRUE(row.key.getItemText(0).endsWith(" (auto)"));
    EXPECT_TRUE(view.getSummaryLabel().getText().startsWith(juce::String(form.sections.size())
                                                            + juce::String::fromUTF8(" secciones · ")));
}

TEST(StructureView, PlusTwentyTimesIsOneStepAndStopsAt64)
{
    EditorFixture f;
    // From 50 bars, fourteen presses reach 64 and the other six must change nothing.
    f.setForm(namedFormOf({ { "A", 50 }, { "B", 8 } }));
    const int before = f.undoSteps();
    for (int i = 0; i < 20; ++i)
    {
        // The row is fetched again on each pass, because the dispatch below lets the pending
        // rebuild replace the rows.
        f.structure().getRow(0).plus.onClick();
        f.clock += 40; // all twenty within the merge time
        dispatchFor(5);
    }
    EXPECT_EQ(f.form().sections[0].bars, 64);
    EXPECT_EQ(f.undoSteps(), before + 1);
    EXPECT_EQ(f.processor.getUndoLabel(), trString("compases"));
    EXPECT_EQ(f.structure().getRow(0).barsValue.getText(), "64") << "the rows were rebuilt";

    // At the limit nothing changes and nothing is recorded, even after the merge time.
    f.clock += 5000;
    // With the clock this far on, a wrongly recorded step could not hide by merging into the
    // previous one; the count would show it.
    f.structure().getRow(0).plus.onClick();
    dispatchFor(5);
    EXPECT_EQ(f.undoSteps(), before + 1);
}

TEST(StructureView, ImpossibleMovesAndDeletionsRecordNothing)
{
    EditorFixture f;
    f.setForm(namedFormOf({ { "A", 8 } }));
    const int before = f.undoSteps();
    auto& view = f.structure();
    // The only section can go neither up nor down, and it cannot be removed, so the form keeps at
    // least one section.
    view.getRow(0).up.onClick();
    view.getRow(0).down.onClick();
    view.getRow(0).remove.onClick();
    // Rows are rebuilt later than the form changes, so a handler can arrive with an index that no
    // longer exists. Here 7 is far past the only row and must be ignored.
    view.changeBars(7, +1); // a stale row index
    dispatchFor(10);
    EXPECT_EQ(f.undoSteps(), before);
    EXPECT_EQ(f.form().sections.size(), 1u);

    // A combo set to the value it has (focus moved, nothing picked) records nothing either.
    view.getRow(0).tempo.setSelectedId(1, juce::sendNotificationSync);
    view.getRow(0).level.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(f.undoSteps(), before);
}

TEST(StructureView, RowButtonsRebuildAfterTheirHandlerReturns)
{
    EditorFixture f;
    f.setForm(namedFormOf({ { "A", 8 }, { "B", 8 }, { "C", 8 } }));
    auto& view = f.structure();

    // The row whose button is pressed still exists until the message loop runs.
    auto* pressed = &view.getRow(1);
    // The handler belongs to a button inside the row it removes. Rebuilding at once would destroy
    // that button while its own callback is still running.
    pressed->remove.onClick();
    // Until messages are dispatched the view still shows three rows, although the removal has been
    // requested. Comparing the address proves it is the same row object and not a rebuilt one.
    EXPECT_EQ(view.getNumRows(), 3);
    EXPECT_EQ(&view.getRow(1), pressed);
    dispatchFor(10);
    ASSERT_EQ(view.getNumRows(), 2);
    EXPECT_EQ(f.form().sections[1].name, "C");

    f.clock += 2000;
    // The copy goes right after its source with an apostrophe added to the name: A, C becomes A,
    // A', C.
    view.getRow(0).duplicate.onClick();
    dispatchFor(10);
    ASSERT_EQ(view.getNumRows(), 3);
    EXPECT_EQ(f.form().sections[1].name, "A'");

    f.clock += 2000;
    // Moving the last row up swaps it with its neighbour: A, A', C becomes A, C, A'.
    view.getRow(2).up.onClick();
    dispatchFor(10);
    EXPECT_EQ(f.form().sections[1].name, "C");
    EXPECT_EQ(f.processor.getUndoLabel(), trString("mover sección"));

    // A rebuild that is still pending when the view goes is dropped.
    view.getRow(0).remove.onClick();
    f.editor.reset();
    // Runs the message loop with the view already gone. A rebuild still holding the view would
    // touch a destroyed object here.
    dispatchFor(10);
}

TEST(StructureView, RowControlsStoreTheirValues)
{
    EditorFixture f;
    f.setForm(namedFormOf({ { "A", 8 }, { "B", 8 } }));
    // This reference serves all the combo edits because the message loop does not run between
    // them. After the dispatch and setForm below, the row has to be fetched again.
    auto& row = f.structure().getRow(1);

    // The synchronous notification runs the change handler inside this call, so the form can be
    // checked on the next line.
    row.tempo.setSelectedId(15, juce::sendNotificationSync); // 180 bpm
    EXPECT_EQ(f.form().sections[1].tempo, 180);
    row.meter.setSelectedId(11, juce::sendNotificationSync); // 6/8
    EXPECT_EQ(f.form().sections[1].meterNum, 6);
    EXPECT_EQ(f.form().sections[1].meterDen, 8);
    // The id is 13 plus the transposition: 13 - 4 = 9 stores -4, and no transposition would be id
    // 13.
    row.transp.setSelectedId(13 - 4, juce::sendNotificationSync);
    EXPECT_EQ(f.form().sections[1].transp, -4);
    // Solo ids are offset by 2, so id 14 stores 12.
    row.solo.setSelectedId(2 + 12, juce::sendNotificationSync);
    EXPECT_EQ(f.form().sections[1].solo, 12);
    // Dynamics and key are both one below their id: id 3 stores 2.
    row.dyn.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(f.form().sections[1].dyn, 2);
    row.key.setSelectedId(3, juce::sendNotificationSync);
    EXPECT_EQ(f.form().sections[1].tonalidad, 2);
    dispatchFor(10);

    // A section's own tempo gets an item of its own and keeps it.
    auto own = f.form();
    // 95 is not among the 15 standard entries, so the combo gets a sixteenth that stands for it
    // and is selected. Without it the row could not show the section's real tempo.
    own.sections[0].tempo = 95;
    f.setForm(own);
    auto& first = f.structure().getRow(0);
    EXPECT_EQ(first.tempo.getNumItems(), 16);
    EXPECT_EQ(first.tempo.getSelectedId(), 16);

    // Renaming stores what was typed; confirming the shown name changes nothing.
    const int before = f.undoSteps();
    // Counted after setForm, so only the name edits can add a step.
    first.name.setText(first.name.getText(), juce::sendNotificationSync);
    EXPECT_EQ(f.undoSteps(), before);
    first.name.setText("Intro nueva", juce::sendNotificationSync);
    EXPECT_EQ(f.form().sections[0].name, "Intro nueva");
    EXPECT_EQ(f.processor.getUndoLabel(), trString("nombre de sección"));
}

TEST(StructureView, EnglishNamesAreStoredAsTyped)
{
    EditorFixture f;
    engine::Form form = namedFormOf({ { "Estribillo", 8 }, { "Coda", 8 } });
    f.setForm(form);
    // The language switch alone does not refresh the rows here; the rebuild after it makes them
    // show the translated name.
    setUseEnglish(true);
    f.structure().rebuild();
    auto& name = f.structure().getRow(0).name;
    const auto shown = name.getText();
    name.setText(shown, juce::sendNotificationSync);
    // The field shows a translation, but the form holds the Spanish name. Storing the shown text
    // on a mere confirmation would replace the original with its translation.
    EXPECT_EQ(f.form().sections[0].name, "Estribillo") << "confirming the translated name keeps the stored one";
    name.setText("Chorus two", juce::sendNotificationSync);
    EXPECT_EQ(f.form().sections[0].name, "Chorus two");
    f.structure().rebuild();
    // A typed name reads the same in both languages, as the check after switching back to Spanish
    // confirms.
    EXPECT_EQ(f.structure().getRow(0).name.getText(), "Chorus two");
    setUseEnglish(false);
    f.structure().rebuild();
    EXPECT_EQ(f.structure().getRow(0).name.getText(), "Chorus two");
}

TEST(StructureView, HeaderAndRowsSwitchLinesTogether)
{
    EditorFixture f;
    auto& view = f.structure();
    // Row layout width = view width - 16 (margins) - 20 (group) - 8 (scroll bar) - 24.
    for (const auto& [width, oneLine] : { std::pair<int, bool> { 1064, true }, { 1063, false } })
    {
        view.setSize(width, 700);
        // At 1064 px the viewport is 1028 wide and a row gets 1028 - 32 = 996, the smallest width
        // that keeps one line. One pixel less gives 995 and the two-line layout.
        const int a = view.getViewport().getWidth() - 8 - 24;
        EXPECT_EQ(a, width - 68);
        auto& row = view.getRow(0);
        // Captions and headers replace each other: on one line the header names the columns, on
        // two lines each row carries its own captions.
        EXPECT_EQ(row.levelCaption.isVisible(), ! oneLine) << width;
        EXPECT_EQ(view.getHeader("hdrLevel")->isVisible(), oneLine) << width;
        EXPECT_EQ(view.getHeader("hdrSolo")->isVisible(), oneLine) << width;
        EXPECT_TRUE(view.getHeader("hdrName")->isVisible());
        // The header's columns sit exactly above the rows' columns.
        const auto headerX = view.getHeader("hdrTempo")->getX() - view.getViewport().getX();
        // The header's x is relative to the view and the row's to the scrolled list, so the
        // viewport's x is taken off before comparing them.
        EXPECT_EQ(headerX, row.tempo.getX()) << width;
        // A row takes 59 px on one line or 89 on two, followed by a 6 px gap that the last row
        // lacks. Three rows on one line make 3 * 65 - 6 = 189.
        EXPECT_EQ(view.getList().getHeight(), view.getNumRows() * (oneLine ? 65 : 95) - 6);
    }
}

TEST(StructureView, AddScrollsToTheEndAndHelpToggles)
{
    EditorFixture f;
    f.setForm(namedFormOf({ { "A", 8 }, { "B", 8 }, { "C", 8 }, { "D", 8 }, { "E", 8 } }));
    auto& view = f.structure();
    // Narrow enough for two-line rows and low enough to need scrolling: six rows take 6 * 95 - 6 =
    // 564 px, more than the whole view's 500.
    view.setSize(680, 500);
    view.getAddButton().onClick();
    // No dispatch is needed: the add button is not part of a row, so the rebuild can happen inside
    // its own click.
    EXPECT_EQ(view.getNumRows(), 6);
    // The new section is named after its position, the sixth here.
    EXPECT_EQ(f.form().sections.back().name, "S6");
    // The furthest scroll position is the list height less the viewport height, or 0 when
    // everything fits.
    EXPECT_EQ(view.getViewport().getViewPositionY(), std::max(0, view.getList().getHeight() - view.getViewport().getHeight()));

    view.getHelpButton().onClick();
    EXPECT_TRUE(view.isHelpShown());
    EXPECT_EQ(view.getHelpButton().getButtonText(), trString("Ocultar ayuda"));
    view.getHelpButton().onClick();
    EXPECT_EQ(view.getHelpButton().getButtonText(), trString("Mostrar ayuda"));
}

TEST(StructureView, ApplyAndGenerateUsesTheEditedForm)
{
    EditorFixture f;
    {
        // The lock is held only while the melody is replaced and is released before the button is
        // pressed.
        const TessaranProcessor::ScopedStateLock lock(f.processor.stateLock);
        f.processor.melody = {};
        // Sixteen notes, 480 apart and 480 long, four to each of the 4 bars. The pitches run 60,
        // 65, 70, 63 and so on, and the remainder keeps them between 60 and 71.
        for (int i = 0; i < 16; ++i)
            f.processor.melody.notes.push_back({ 60 + (i * 5) % 12, i * 480, 480, 90, 16, 0 });
        f.processor.melody.bars = 4;
    }
    auto form = namedFormOf({ { "A", 6 }, { "B", 4 }, { "C", 3 } });
    // Each section differs in length, and B also in meter and tempo, so an entry taken from the
    // wrong section would show. A keeps its automatic tempo, which is why its bpm is not checked
    // below.
    form.sections[1].meterNum = 3;
    form.sections[1].meterDen = 4;
    form.sections[1].tempo = 90;
    form.sections[2].tempo = 140;
    f.setForm(form);

    auto& view = f.structure();
    // The view only asks for a generation through this callback. The test answers by calling the
    // processor directly, so the result is ready when onClick returns.
    view.onGenerate = [&f] { f.processor.generate(); };
    view.getApplyButton().onClick();

    // Held to the end of the test, because entries is a reference into the processor's timeline
    // and not a copy.
    const TessaranProcessor::ScopedStateLock lock(f.processor.stateLock);
    ASSERT_EQ(f.processor.currentForm.sections.size(), 3u);
    const auto& entries = f.processor.timeline.entries;
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].bars, 6);
    EXPECT_EQ(entries[1].bars, 4);
    EXPECT_EQ(entries[1].numerator, 3);
    EXPECT_EQ(entries[1].denominator, 4);
    EXPECT_EQ(entries[1].bpm, 90);
    EXPECT_EQ(entries[2].bars, 3);
    EXPECT_EQ(entries[2].bpm, 140);
    // The chords of the new generation appear on the rows.
    EXPECT_TRUE(view.getRow(0).chords.getText().startsWith(trString("Acordes")));
    // The placeholder also begins with "Acordes", so the check above would pass without any
    // chords; this one rules the placeholder out.
    EXPECT_NE(view.getRow(0).chords.getText(), trString("Acordes: se ven al pulsar «Aplicar y orquestar»"));
}

//==============================================================================
TEST(RecipesView, SaveRenameDeleteWithDuplicateNames)
{
    EditorFixture f;
    auto& view = f.recipes();
    EXPECT_EQ(view.getRecipeBox().getTextWhenNothingSelected(), trString("Ninguna receta guardada"));
    EXPECT_EQ(view.getDetailLabel().getText(), trString("Todavía no hay ninguna receta. Pon la obra como te guste y guárdala."));

    // A name of spaces alone counts as empty, and so does the field's own prompt text, tried next.
    // Neither may store a recipe.
    view.getNameField().setText("   ", false);
    view.saveCurrent();
    EXPECT_EQ(view.getDetailLabel().getText(), trString("Escribe un nombre arriba antes de guardar"));
    view.getNameField().setText(trString("Nombre de la receta"), false);
    view.saveCurrent();
    EXPECT_EQ(f.processor.getRecipe(0), nullptr);

    // Names are trimmed before they are compared, so the third save replaces the first. What
    // remains is "swing" at index 0 and "marcha" at index 1.
    for (const char* name : { "  swing  ", "marcha", "swing" })
    {
        view.getNameField().setText(name, false);
        view.saveCurrent();
    }
    ASSERT_NE(f.processor.getRecipe(1), nullptr);
    EXPECT_EQ(f.processor.getRecipe(2), nullptr) << "saving under an existing name replaces it";
    EXPECT_EQ(f.processor.getRecipe(0)->name, "swing");

    // Rename "marcha" to "swing": two recipes of that name, the renamed one stays chosen.
    view.getRecipeBox().setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(view.getCurrentIndex(), 1);
    view.getNameField().setText("swing", false);
    // Unlike saving, renaming to a name in use does not replace the other recipe. The choice
    // therefore has to be kept by index, as the name no longer tells the two apart.
    view.renameChosen();
    EXPECT_EQ(f.processor.getRecipe(1)->name, "swing");
    EXPECT_EQ(view.getCurrentIndex(), 1);
    EXPECT_EQ(view.getRecipeBox().getSelectedId(), 2);

    // Delete asks first; the second press removes the recipe the user sees.
    view.deleteChosen();
    // The first press only asks, naming the recipe in the detail label; nothing is removed yet.
    ASSERT_NE(f.processor.getRecipe(1), nullptr);
    EXPECT_TRUE(view.getDetailLabel().getText().contains("swing"));
    // With two recipes called "swing", deleting by name could take the wrong one. Index 1 must go
    // and index 0 stay, after which nothing is chosen.
    view.deleteChosen();
    EXPECT_EQ(f.processor.getRecipe(1), nullptr);
    EXPECT_EQ(f.processor.getRecipe(0)->name, "swing");
    EXPECT_EQ(view.getCurrentIndex(), -1);
    EXPECT_EQ(view.getDetailLabel().getText(), trString("Borrada: ") + "swing");

    // The file in the temporary HOME is well-formed XML holding the one recipe left.
    const auto file =
        juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(".config/Tessaran/recipes.tessrec");
    ASSERT_TRUE(file.existsAsFile()) << file.getFullPathName();
    // The expression counts elements at any depth whose name attribute is "swing". The path is in
    // single quotes so that the shell passes it on as one argument.
    const auto command = "xmllint --noout --xpath 'count(//*[@name=\"swing\"])' '" + file.getFullPathName().toStdString() + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    // One byte less than the buffer is read, and the text is built from the count returned by
    // fread.
    char buffer[64] = {};
    const auto read = std::fread(buffer, 1, sizeof(buffer) - 1, pipe);
    // The exit status is not zero if the XML is malformed, and also if xmllint cannot be run, so
    // this test needs it installed.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(juce::String(std::string(buffer, read)).trim(), "1");
}

TEST(RecipesView, TheSavedRecipeIsShownAndTheSaveConfirmed)
{
    EditorFixture f;
    // The fixture opens the Structure tab, so the Recipes tab is brought to the front to check
    // what the user sees after saving.
    f.editor->getTabs().setCurrentTabIndex(3);
    dispatchFor(20);
    auto& view = f.recipes();
    // A second save under a new name while the first is shown: the new one is shown after it.
    for (const char* name : { "cuerdas", "  metales " })
    {
        const auto trimmed = juce::String(name).trim();
        SCOPED_TRACE(trimmed);
        view.getNameField().setText(name, false);
        view.saveCurrent();
        // Stops here at -1, before the index is used to look up the recipe.
        ASSERT_GE(view.getCurrentIndex(), 0) << "the saved recipe is the chosen one";
        const auto* recipe = f.processor.getRecipe(view.getCurrentIndex());
        ASSERT_NE(recipe, nullptr);
        EXPECT_EQ(recipe->name, trimmed);
        EXPECT_EQ(view.getRecipeBox().getSelectedId(), view.getCurrentIndex() + 1);
        EXPECT_EQ(view.getRecipeBox().getText(), trimmed);
        EXPECT_EQ(view.getNameField().getText(), trimmed);
        EXPECT_TRUE(view.getDetailLabel().getText().startsWith(recipe->summaryLine())) << view.getDetailLabel().getText();
        // The confirmation goes to the editor's status line, because the detail label is taken up
        // by the saved recipe's description.
        EXPECT_EQ(f.editor->getStatusText(), trString("Receta guardada: ") + trimmed);
    }
}

TEST(RecipesView, DetailsAndLoad)
{
    EditorFixture f;
    {
        // The form is edited and applied under one lock, so both sections are in place before the
        // recipe is saved.
        const TessaranProcessor::ScopedStateLock lock(f.processor.stateLock);
        f.processor.formEdit = namedFormOf({ { "A", 8 }, { "B", 4 } });
        f.processor.formEdit.sections[1].meterNum = 6;
        f.processor.formEdit.sections[1].meterDen = 8;
        f.processor.formEdit.sections[1].tempo = 120;
        f.processor.formEdit.sections[1].dyn = 4;
        f.processor.applyEditedForm();
    }
    auto& view = f.recipes();
    view.getNameField().setText("prueba", false);
    view.saveCurrent();
    view.getRecipeBox().setSelectedId(1, juce::sendNotificationSync);
    const auto details = view.getDetailLabel().getText();
    const auto* recipe = f.processor.getRecipe(0);
    ASSERT_NE(recipe, nullptr);
    EXPECT_TRUE(details.startsWith(recipe->summaryLine() + "\n\n" + trString("Secciones:"))) << details;
    // A sets only its bars, so meter, tempo and dynamics must all read as automatic; B sets each
    // of them and must show its values instead.
    EXPECT_TRUE(details.contains(juce::String::fromUTF8("  1. A · 8 c · auto · tempo automático · dinámica automática\n")))
        << details;
    EXPECT_TRUE(details.contains(juce::String::fromUTF8("  2. B · 4 c · 6/8 · 120 bpm · mf\n"))) << details;
    // Adding 0.5 before the cast rounds to the nearest percent instead of cutting off: 28.6 reads
    // as 29.
    EXPECT_TRUE(details.endsWith(juce::String::fromUTF8("Mezcla: reverberación ")
                                 + juce::String(static_cast<int>(recipe->reverb * 100 + 0.5f)) + "% · volumen "
                                 + juce::String(static_cast<int>(recipe->master * 100 + 0.5f)) + "%"));

    int applied = 0;
    // Connected only after the save and the selection, so the count covers loadChosen alone.
    view.onRecipeApplied = [&applied] { ++applied; };
    view.loadChosen();
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(view.getDetailLabel().getText(), trString("Cargada: ") + "prueba" + trString(". Pulsa Generar para oírla."));
    EXPECT_EQ(f.processor.getUndoLabel(), trString("cargar receta"));
}

//==============================================================================
TEST(StructureAndRecipes, SnapshotsAtDefaultAndMinimumWidth)
{
    EditorFixture f;
    for (const auto& [width, label] : { std::pair<int, const char*> { 680, "default" }, { 560, "minimum" } })
    {
        // This sizes the whole editor, so the tab's view gets whatever width the editor leaves it.
        f.editor->setSize(width, 800);
        for (int tab : { 2, 3 })
        {
            f.editor->getTabs().setCurrentTabIndex(tab);
            // Lets pending rebuilds and layout finish before bounds are checked and the picture is
            // taken.
            dispatchFor(20);
            auto* view = f.editor->getTabs().getTabContentComponent(tab);
            ASSERT_NE(view, nullptr);
            EXPECT_GT(view->getWidth(), 0);
            child_bounds::expectSane(*view, view->getName());
            // Tab and width both go into the name, as in "structure-default" and
            // "recipes-minimum", so the four snapshots do not overwrite each other.
            view_test::snapshot(*f.editor, juce::String(tab == 2 ? "structure-" : "recipes-") + label);
        }
    }
}
