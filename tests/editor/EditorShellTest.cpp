// The real editor on a real processor: tabs, remembered size and tab, the
// header's undo button, the tab watcher through the message loop, drops of
// files written at test time, and the language file.
#include "editor/TessaranEditor.h"
#include "editor/TessLookAndFeel.h"

#include "balance/EquilibrioView.h"
#include "editor/BaseGenView.h"
#include "editor/FullDragButton.h"
#include "editor/OrchestrateView.h"
#include "editor/RecipesView.h"
#include "editor/StructureView.h"
#include "engine/LearnedStyleModel.h"
#include "processor/OwnFileDrag.h"
#include "translation/Translation.h"

#include "tests/editor/TextFit.h"
#include "tests/support/EnglishOff.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// Lets the message loop run for this long, so that timers and posted callbacks take effect.
// Without it a test would see the state from before them.
void dispatchFor(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

juce::File testFolder()
{
    auto folder = juce::File(testing_support::temporaryHome()).getChildFile("editor-shell");
    folder.createDirectory();
    return folder;
}

/** A one-track MIDI file of `count` quarter notes from middle C at 480 per quarter. */
juce::File writeMelodyFile(const juce::String& name, int count)
{
    juce::MidiMessageSequence track;
    for (int i = 0; i < count; ++i)
    {
        // Each note sounds for 400 of its 480 ticks, which leaves a gap of 80 before the next one.
        // The pitches rise by a semitone, so six notes run from 60 to 65.
        track.addEvent(juce::MidiMessage::noteOn(1, 60 + i, (juce::uint8) 90), i * 480);
        track.addEvent(juce::MidiMessage::noteOff(1, 60 + i), i * 480 + 400);
    }
    track.updateMatchedPairs();
    juce::MidiFile file;
    file.setTicksPerQuarterNote(480);
    file.addTrack(track);
    auto target = testFolder().getChildFile(name);
    // A JUCE FileOutputStream appends to a file that exists, so one left by an earlier run would
    // end up in front of the new data. The stream is closed when the function returns, before the
    // caller reads the file.
    target.deleteFile();
    juce::FileOutputStream out(target);
    EXPECT_TRUE(out.openedOk());
    file.writeTo(out);
    return target;
}

// For a plain press the press position is `position` itself, and `down` counts only when `dragged`
// is true. Both component arguments of the event are `c`, so positions are relative to it.
juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> position, juce::Point<float> down = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, {},
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            dragged ? down : position, now, 1, dragged);
}

/** A press and a drag of 40 px in a roll's grid: the roll's drag-out. */
void dragOutOfRoll(MidiRoll& roll)
{
    const juce::Point<float> start(52.0f + 200.0f, 120.0f);
    roll.mouseDown(mouseAt(roll, start));
    roll.mouseDrag(mouseAt(roll, start + juce::Point<float>(40.0f, 3.0f), start, true));
    roll.mouseUp(mouseAt(roll, start + juce::Point<float>(40.0f, 3.0f), start, true));
}

struct EditorOnProcessor
{
    // The tab is written before the editor is built, since the editor picks its first tab from the
    // stored one. The inner block releases the state lock before the construction.
    explicit EditorOnProcessor(int tab = 0)
    {
        {
            const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
            processor.editorSettings.pestana = tab;
        }
        editor = std::make_unique<TessaranEditor>(processor);
    }
    ~EditorOnProcessor() { editor.reset(); }

    TessaranProcessor processor;
    std::unique_ptr<TessaranEditor> editor;
};
}

TEST(EditorShell, OpensOnTheFirstTabAtTheDefaultSizeWithSixTabs)
{
    EditorOnProcessor fixture;
    auto& editor = *fixture.editor;
    EXPECT_EQ(editor.getWidth(), 680);
    EXPECT_EQ(editor.getHeight(), 800);
    auto& tabs = editor.getTabs();
    ASSERT_EQ(tabs.getNumTabs(), 6);
    EXPECT_EQ(tabs.getCurrentTabIndex(), 0);

    const char* names[] = { "Orquestar", "Melodía base", "Estructura", "Recetas", "Exportación", "Equilibrio" };
    const char* views[] = { "OrchestrateView", "BaseGenView", "StructureView", "RecipesView", "BounceView", "EquilibrioView" };
    for (int i = 0; i < 6; ++i)
    {
        // Compared through trString, so the check holds in whichever language the editor was
        // opened.
        EXPECT_EQ(tabs.getTabNames()[i], trString(names[i]));
        ASSERT_NE(tabs.getTabContentComponent(i), nullptr);
        EXPECT_EQ(tabs.getTabContentComponent(i)->getName(), views[i]);
        EXPECT_EQ(tabs.getTabBackgroundColour(i), juce::Colour(0xa8101219));
    }
    // The tab component does not own the views; the editor does.
    EXPECT_EQ(tabs.getTabContentComponent(0), &editor.getOrchestrateView());
    EXPECT_EQ(tabs.getTabContentComponent(5), (juce::Component*) &editor.getEquilibrioView());

    // The header's buttons are the editor's children, laid out by the header layout.
    auto& undo = editor.getOrchestrateView().undoButton;
    // The button is a member of the Orchestrate view, but its parent is the editor, so it is laid
    // out in the header and stays in sight on every tab.
    EXPECT_EQ(undo.getParentComponent(), &editor);
    EXPECT_EQ(undo.getBounds(), juce::Rectangle<int>(206, 10, 166, 24));
    EXPECT_EQ(editor.getLanguageList().getBounds(), juce::Rectangle<int>(526, 10, 144, 24));
    // The header takes the top 44 pixels and the tabs the rest: 44 + 756 = 800, the full height.
    EXPECT_EQ(editor.getTabs().getBounds(), juce::Rectangle<int>(0, 44, 680, 756));
}

TEST(EditorShell, RemembersSizeAndTabUnderTheStateLock)
{
    struct Case
    {
        int stored;
        int shown;
    };
    // An index outside the six tabs goes to the nearest one: 7 opens tab 5 and -3 opens tab 0,
    // while 3 is kept.
    for (const auto c : { Case { 7, 5 }, Case { -3, 0 }, Case { 3, 3 } })
    {
        EditorOnProcessor fixture(c.stored);
        EXPECT_EQ(fixture.editor->getTabs().getCurrentTabIndex(), c.shown);
    }

    {
        // A stored size outside the resize limits opens within them.
        TessaranProcessor processor;
        {
            const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
            processor.editorSettings.ancho = 100;
            processor.editorSettings.alto = 9000;
        }
        TessaranEditor editor(processor);
        // Each side is limited on its own: the width of 100 rises to 560 and the height of 9000
        // falls to 4096.
        EXPECT_EQ(editor.getWidth(), 560);
        EXPECT_EQ(editor.getHeight(), 4096);
    }

    EditorOnProcessor fixture;
    // The size is checked right away without running the message loop, so it has to be stored
    // during the resize itself, unlike the tab, which waits for the watcher.
    fixture.editor->setSize(900, 700);
    {
        const TessaranProcessor::ScopedStateLock lock(fixture.processor.stateLock);
        EXPECT_EQ(fixture.processor.editorSettings.ancho, 900);
        EXPECT_EQ(fixture.processor.editorSettings.alto, 700);
    }
    // The tab watcher stores the tab shown within 400 ms.
    fixture.editor->getTabs().setCurrentTabIndex(4);
    dispatchFor(900);
    const TessaranProcessor::ScopedStateLock lock(fixture.processor.stateLock);
    EXPECT_EQ(fixture.processor.editorSettings.pestana, 4);
}

TEST(EditorShell, UndoButtonFollowsTheHistory)
{
    EditorOnProcessor fixture;
    auto& editor = *fixture.editor;
    auto& undo = editor.getOrchestrateView().undoButton;
    {
        const TessaranProcessor::ScopedStateLock lock(fixture.processor.stateLock);
        // Starts from an empty history whatever the construction has recorded, so the disabled
        // button is tested on its own.
        fixture.processor.undoSnapshots.clear();
    }
    editor.updateUndoButton();
    EXPECT_FALSE(undo.isEnabled());
    EXPECT_EQ(undo.getButtonText(), trString("Deshacer"));

    ASSERT_TRUE(fixture.processor.pushUndo(trString("textura"), false));
    dispatchFor(500); // the tab watcher updates the button
    EXPECT_TRUE(undo.isEnabled());
    EXPECT_EQ(undo.getButtonText(), trString("Deshacer: ") + trString("textura"));

    // A step without a name still enables the button, but the caption is the bare word with no
    // colon behind it.
    ASSERT_TRUE(fixture.processor.pushUndo({}, false));
    editor.updateUndoButton();
    EXPECT_TRUE(undo.isEnabled());
    EXPECT_EQ(undo.getButtonText(), trString("Deshacer"));
}

TEST(EditorShell, DroppedFileLists)
{
    struct Case
    {
        juce::StringArray files;
        int first;
    };
    // The answer is the index of the first file whose extension is .mid or .midi in upper or lower
    // case, or -1. "/a/mid" has no extension, "x.mid.txt" ends in another one, and .kar does not
    // count although it can hold MIDI data.
    const Case cases[] = {
        { {}, -1 },
        { { "/a/notes.txt" }, -1 },
        { { "/a/SONG.MID" }, 0 },
        { { "/a/notes.txt", "/a/b.midi" }, 1 },
        { { "/a/x.Midi", "/a/y.mid" }, 0 },
        { { "/a/mid", "/a/x.mid.txt", "/a/z.kar" }, -1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.files.joinIntoString(" "));
        EXPECT_EQ(TessaranEditor::firstMidiFile(c.files), c.first);
    }

    EditorOnProcessor fixture;
    auto& editor = *fixture.editor;
    EXPECT_TRUE(editor.isInterestedInFileDrag({ "/a/notes.txt", "/a/SONG.MID" }));
    EXPECT_FALSE(editor.isInterestedInFileDrag({ "/a/notes.txt" }));

    // A text file first, a MIDI file second: the MIDI file becomes the base melody.
    const auto text = testFolder().getChildFile("notes.txt");
    text.replaceWithText("not a melody");
    const auto midi = writeMelodyFile("Theme.MID", 6);
    editor.filesDropped({ text.getFullPathName(), midi.getFullPathName() }, 10, 10);
    {
        const TessaranProcessor::ScopedStateLock lock(fixture.processor.stateLock);
        EXPECT_EQ(fixture.processor.melody.notes.size(), 6u);
    }
    EXPECT_EQ(editor.getStatusText(), trString("Archivo soltado: ") + "6" + trString(" notas"));
    EXPECT_EQ(editor.getOrchestrateView().statusLine.getText(), editor.getStatusText());

    // No MIDI file at all, and a MIDI file that does not import: the header says so, nothing changes.
    editor.filesDropped({ text.getFullPathName() }, 10, 10);
    EXPECT_EQ(editor.getStatusText(), trString("Ningún archivo .mid o .midi entre los soltados"));
    const auto broken = testFolder().getChildFile("broken.mid");
    // The name passes the extension test and the first four letters are those of a MIDI header,
    // but the rest is no valid file. The refusal must therefore come from the import, and the six
    // notes must stay.
    broken.replaceWithText("MThd but not really");
    editor.filesDropped({ broken.getFullPathName() }, 10, 10);
    EXPECT_EQ(editor.getStatusText(), trString("No se pudo importar el archivo soltado"));
    const TessaranProcessor::ScopedStateLock lock(fixture.processor.stateLock);
    EXPECT_EQ(fixture.processor.melody.notes.size(), 6u);
}

TEST(EditorShell, AFileTheWindowDragsOutIsNeverTakenAsADropOnItself)
{
    testing_support::EnglishOff english;
    EditorOnProcessor fixture;
    auto& p = fixture.processor;
    auto& editor = *fixture.editor;
    editor.setSize(900, 800);
    auto& orchestrate = editor.getOrchestrateView();

    // A melody, a piece generated from it and a learned style: every drag source has a file to give.
    engine::LearnedStyleModel::instance().forget();
    editor.filesDropped({ writeMelodyFile("for-the-piece.mid", 16).getFullPathName() }, 10, 10);
    ASSERT_TRUE(p.generate());
    int soundingPart = 0;
    {
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        // Selects the first part that has notes, because a roll showing an empty part would have
        // nothing to drag out.
        while (soundingPart < (int) p.score.size() && p.score[(size_t) soundingPart].empty())
            ++soundingPart;
        p.editorSettings.pista = soundingPart;
    }
    editor.refreshAllViews();
    orchestrate.refreshRoll();
    // Copied under the lock by a lambda called on the spot, so the lock is released before the
    // drags start.
    const auto melodyBefore = [&p] {
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        return p.melody.notes;
    }();
    const auto learnedBefore = engine::LearnedStyleModel::instance().toText();
    ASSERT_GT(engine::LearnedStyleModel::instance().noteCount(), 0);

    // Each drag is let go over the window itself while the drag runs.
    juce::StringArray dragged;
    // Takes the place of the system's drag: it notes the files and drops them on the editor before
    // returning, which is while the drag still counts as running. It captures local variables by
    // reference, so it has to be removed before the test ends.
    ownFileDrag::setPerformer([&](const juce::StringArray& files, juce::Component&) {
        dragged = files;
        // Asks first, as the window system does before it delivers a drop. If the editor declined
        // here, filesDropped would not run and the status check below would fail.
        if (editor.isInterestedInFileDrag(files))
            editor.filesDropped(files, 100, 100);
        return true;
    });

    struct Source
    {
        const char* what;
        std::function<void()> drag;
    };
    const Source sources[] = {
        { "Arrastrar todo al DAW",
          [&] {
              orchestrate.dragAllButton.mouseDown(mouseAt(orchestrate.dragAllButton, { 4.0f, 4.0f }));
          } },
        { "the Orchestrate roll on a generated part", [&] { dragOutOfRoll(orchestrate.roll); } },
        { "the Orchestrate roll on the base melody",
          [&] {
              // Switches the roll to the base melody for this drag only. The synchronous
              // notifications make the roll change before the drag and change back before the next
              // source.
              orchestrate.editBaseToggle.setToggleState(true, juce::sendNotificationSync);
              dragOutOfRoll(orchestrate.roll);
              orchestrate.editBaseToggle.setToggleState(false, juce::sendNotificationSync);
          } },
        { "the Base melody tab's roll", [&] { dragOutOfRoll(editor.getBaseGenView().roll); } },
        { "Arrastrar el MIDI de calibración",
          [&] {
              auto& button = editor.getEquilibrioView().dragButton;
              button.mouseDown(mouseAt(button, { 4.0f, 4.0f }));
          } },
    };
    for (const auto& source : sources)
    {
        SCOPED_TRACE(source.what);
        const auto stepsBefore = p.undoSnapshots.size();
        // Emptied before each source, so that a source which drags nothing can't pass with the
        // files of the one before.
        dragged.clear();
        source.drag();
        ASSERT_FALSE(dragged.isEmpty()) << "the source dragged nothing";
        EXPECT_TRUE(dragged[0].endsWithIgnoreCase(".mid")) << dragged[0];
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        ASSERT_EQ(p.melody.notes.size(), melodyBefore.size());
        // The sizes were asserted equal just above, so the index is valid in both lists.
        for (size_t i = 0; i < melodyBefore.size(); ++i)
            EXPECT_EQ(p.melody.notes[i].pitch, melodyBefore[i].pitch) << i;
        EXPECT_EQ(engine::LearnedStyleModel::instance().toText(), learnedBefore);
        EXPECT_EQ(p.undoSnapshots.size(), stepsBefore) << "no undo step either";
        EXPECT_EQ(editor.getStatusText(),
                  trString("Soltado sobre la propia ventana: nada ha cambiado. Suéltalo sobre una pista del DAW."));
        // Once the drag has ended the same file is an ordinary drop again.
        EXPECT_FALSE(ownFileDrag::isOwn(dragged));
    }
    ownFileDrag::setPerformer({});

    // The same file dropped from elsewhere, after its drag, imports as any file does.
    editor.filesDropped(dragged, 10, 10);
    EXPECT_TRUE(editor.getStatusText().startsWith(trString("Archivo soltado: "))) << editor.getStatusText();
    // Leaves the shared model empty for the tests that follow.
    engine::LearnedStyleModel::instance().forget();
}

TEST(EditorShell, LanguageChoiceWritesTheWordAloneAndKeepsTheWindowLanguage)
{
    testing_support::EnglishOff restore;
    const auto file = userApplicationDataFolder().getChildFile("Tessaran").getChildFile("idioma.txt");
    // Written before the editor exists, since the list shows the stored setting when it opens. Id
    // 1 is "auto", 2 is "es" and 3 is "en".
    ASSERT_TRUE(writeLanguageSetting("Tessaran", "es"));
    EditorOnProcessor fixture;
    auto& editor = *fixture.editor;
    auto& list = editor.getLanguageList();
    EXPECT_EQ(list.getSelectedId(), 2);
    ASSERT_EQ(list.getNumItems(), 3);
    EXPECT_EQ(list.getItemText(2), "Language: English");

    struct Case
    {
        int id;
        const char* bytes;
        bool english;
    };
    // Starts with 3 because 2 is already selected, and choosing the shown item again would send no
    // change. The message appears in the language just chosen; for "auto" the test expects
    // English.
    for (const auto c : { Case { 3, "en", true }, Case { 2, "es", false }, Case { 1, "auto", true } })
    {
        list.setSelectedId(c.id, juce::sendNotificationSync);
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        EXPECT_EQ(bytes.toString(), juce::String(c.bytes)); // no line end, no byte-order mark
        // The length is compared as well, since a byte-order mark could be lost in the conversion
        // to a string and so go unnoticed above.
        EXPECT_EQ(bytes.getSize(), std::strlen(c.bytes));
        const auto message = editor.getOrchestrateView().statusLine.getText();
        EXPECT_EQ(message.startsWith("Close and reopen"), c.english) << message;
        EXPECT_EQ(list.getTooltip(), message);
        EXPECT_FALSE(isUsingEnglish()); // the window keeps its language until it is opened again
    }
    file.deleteFile();
}

TEST(EditorShell, DestructionClearsTheProcessorCallbacks)
{
    TessaranProcessor processor;
    {
        // The inner block destroys the editor while the processor lives on, as happens when a host
        // closes the window. Callbacks left behind would then call into a deleted editor.
        TessaranEditor editor(processor);
        EXPECT_TRUE(processor.onUndoRestored && processor.onLearnedStyleChanged && processor.onRecipesChanged);
    }
    // One callback still set would make the whole expression true, so this demands that all three
    // are empty.
    EXPECT_FALSE(processor.onUndoRestored || processor.onLearnedStyleChanged || processor.onRecipesChanged);
}

TEST(EditorShell, ProjectMenuRunsTheHiddenSaveAndLoadActions)
{
    EditorOnProcessor fixture;
    auto& editor = *fixture.editor;
    auto& view = editor.getOrchestrateView();
    // Runs while onClick is still empty. Calling an empty std::function throws, so the menu has to
    // check before it calls.
    editor.projectMenuChosen(1); // nothing set yet: nothing happens
    int saved = 0, loaded = 0;
    view.saveProjectButton.onClick = [&] { ++saved; };
    view.loadProjectButton.onClick = [&] { ++loaded; };
    // Result 1 occurs once and 2 twice, which gives the counts below. 0, the result of a menu
    // closed without a choice, and the unknown 3 and -1 must do nothing.
    for (const int result : { 0, 1, 2, 3, -1, 2 })
        editor.projectMenuChosen(result);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(loaded, 2);
    EXPECT_EQ(view.saveProjectButton.getParentComponent(), nullptr); // never shown
    EXPECT_EQ(editor.getProjectButton().getButtonText(), trString("Proyecto…"));
}

TEST(EditorShell, TabsReachEachOtherThroughTheEditorsCallbacks)
{
    EditorOnProcessor fixture;
    auto& editor = *fixture.editor;
    int generated = 0;
    editor.getOrchestrateView().generateAction = [&] { ++generated; };
    ASSERT_TRUE(editor.getStructureView().onGenerate);
    // The Structure tab does not know the Orchestrate tab; its request passes through the editor,
    // which calls generateAction if one is set. The action is looked up at each call, so replacing
    // it after the editor was built takes effect.
    editor.getStructureView().onGenerate();
    EXPECT_EQ(generated, 1);
    editor.getOrchestrateView().generateAction = nullptr;
    editor.getStructureView().onGenerate(); // unset: nothing
    for (const auto* callback : { &editor.getBaseGenView().onBaseMelodyChanged, &editor.getStructureView().onRefreshRoll,
                                  &editor.getOrchestrateView().onBaseMelodyChanged, &editor.getOrchestrateView().onProjectLoaded,
                                  &editor.getRecipesView().onRecipeApplied })
        EXPECT_TRUE((bool) *callback);
    EXPECT_TRUE((bool) fixture.processor.onUndoRestored);
}

TEST(EditorShell, HeaderStatusGivesWayToTheSubtitleOnAnotherTab)
{
    EditorOnProcessor fixture;
    auto& editor = *fixture.editor;
    dispatchFor(500); // the watcher's first tick counts the shown tab as a change; the status is not set yet
    // The path need not exist: the extension alone decides that there is no MIDI file here, and
    // that sets the status.
    editor.filesDropped({ "/nowhere/notes.txt" }, 0, 0);
    EXPECT_EQ(editor.getStatusText(), trString("Ningún archivo .mid o .midi entre los soltados"));
    dispatchFor(500); // same tab: the status stays
    EXPECT_FALSE(editor.getStatusText().isEmpty());
    editor.getTabs().setCurrentTabIndex(2);
    dispatchFor(500);
    EXPECT_TRUE(editor.getStatusText().isEmpty());
    EXPECT_FALSE(editor.getOrchestrateView().statusLine.getText().isEmpty()); // the tab's own line keeps it
}

//==============================================================================
namespace
{
/** Every tab of an editor built in `language` on a generated piece, laid out at `size`:
    the texts each tab (and the header) cuts. */
juce::String cutTextsPerTab(const char* language, juce::Point<int> size)
{
    testing_support::EnglishOff restore;
    // The setting must be in place before the editor is built, since a window keeps the language
    // it was opened with. The checks in this function are non-fatal because it returns a value,
    // which ASSERT macros don't allow.
    EXPECT_TRUE(writeLanguageSetting("Tessaran", language));
    TessaranProcessor processor;
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        for (int i = 0; i < 16; ++i)
        {
            engine::Note n;
            n.pitch = 60 + (i * 5) % 12;
            n.start = i * 480;
            n.duration = 480;
            n.velocity = 90;
            processor.melody.notes.push_back(n);
        }
        processor.melody.bars = 4;
    }
    EXPECT_TRUE(processor.generate());
    auto editor = std::make_unique<TessaranEditor>(processor);
    editor->setSize(size.x, size.y);
    juce::String report;
    for (int tab = 0; tab < editor->getTabs().getNumTabs(); ++tab)
    {
        // Only the tab shown is laid out on screen, so each one is brought to the front and the
        // message loop runs before its texts are measured.
        editor->getTabs().setCurrentTabIndex(tab, true);
        dispatchFor(20);
        auto cuts = text_fit::cutTexts(*editor);
        // Tabs with no cut text add nothing, so an empty report means that everything fits.
        // Otherwise it names the tab, the size and the language, enough to find the control.
        if (! cuts.empty())
            report << "tab " << tab << " at " << size.x << "x" << size.y << " (" << language << "):\n"
                   << text_fit::describe(cuts);
    }
    editor.reset();
    writeLanguageSetting("Tessaran", "auto");
    return report;
}
}

TEST(EditorShell, EveryTextFitsItsControlAtTheMinimumAndTheDefaultSize)
{
    // Three languages at two sizes make six editors, each on its own newly generated piece,
    // because the language can't change in an open window.
    for (const char* language : { "es", "en", "auto" })
        for (const auto size : { juce::Point<int>(560, 620), juce::Point<int>(680, 800) })
            EXPECT_EQ(cutTextsPerTab(language, size), juce::String()) << language << " " << size.toString();
}

TEST(EditorShell, TheTextCheckFindsACutButtonToggleListLabelAndColumn)
{
    TessLookAndFeel lookAndFeel;
    juce::Component root;
    root.setLookAndFeel(&lookAndFeel);
    root.setSize(400, 300);
    juce::TextButton button("Crear variaciones");
    juce::ToggleButton toggle("Reusar mi multipista");
    juce::ComboBox list;
    list.addItem("Crescendo epico 48", 1);
    list.setSelectedId(1, juce::dontSendNotification);
    juce::Label label({}, "0 notas aprendidas");
    juce::TableListBox table;
    table.getHeader().addColumn("Channel", 1, 30);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &button, &toggle, &list, &label, &table })
        root.addAndMakeVisible(c);
    // Each width is far too small for its text, for instance 40 pixels for "Crear variaciones".
    // This half shows that the check can fail; without it, an empty report in the test above might
    // only mean that nothing was measured.
    button.setBounds(0, 0, 40, 24);
    toggle.setBounds(0, 30, 60, 24);
    list.setBounds(0, 60, 70, 26);
    label.setBounds(0, 90, 40, 22);
    table.setBounds(0, 120, 300, 100);

    const auto cuts = text_fit::cutTexts(root);
    juce::StringArray texts;
    for (const auto& cut : cuts)
        texts.add(cut.text);
    for (const char* text :
         { "Crear variaciones", "Reusar mi multipista", "Crescendo epico 48", "0 notas aprendidas", "Channel" })
        EXPECT_TRUE(texts.contains(text)) << text;

    // Wide enough, nothing is cut.
    button.setBounds(0, 0, 200, 24);
    toggle.setBounds(0, 30, 250, 24);
    list.setBounds(0, 60, 250, 26);
    label.setBounds(0, 90, 200, 22);
    table.getHeader().setColumnWidth(1, 100);
    EXPECT_EQ(text_fit::describe(text_fit::cutTexts(root)), juce::String());
    // Detached before the end of the test, while the look and feel still exists.
    root.setLookAndFeel(nullptr);
}
