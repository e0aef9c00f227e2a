// The Orchestrate and Base melody tabs of the real editor on a real processor
// with a real bank (TimGM6mb): opening changes nothing, the settings and their
// undo steps, generate, variations, A/B and undo, capture through processBlock,
// import of a mido-written file, base-edit runs and their undo, the drags and
// exports read back with mido, luac5.4 and xmllint, a render while audio blocks
// arrive read with soxi, the render bar and status through a whole render with
// no audio device and through renders stopped by a bank load or a generation,
// the download panel, every failure sentence, and snapshots of both tabs after
// a generation.
#include "editor/BaseGenView.h"
#include "editor/FullDragButton.h"
#include "editor/OrchestrateView.h"
#include "editor/TessaranEditor.h"

#include "engine/LearnedStyleModel.h"
#include "export/ExportFolder.h"
#include "processor/Catalogue.h"
#include "processor/HostDevices.h"
#include "translation/Translation.h"

#include "tests/editor/ChildBounds.h"
#include "tests/editor/ViewTestSupport.h"
#include "tests/export/MidoReader.h"
#include "tests/support/EnglishOff.h"
#include "tests/support/MusicFixtures.h"
#include "tests/support/TempHome.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace daw;
using namespace tessaran;

namespace
{
using Lock = TessaranProcessor::ScopedStateLock;
const juce::File timBank("/usr/share/sounds/sf2/TimGM6mb.sf2");

using view_test::dispatchFor;

// A plain juce::String constructor expects ASCII from a char pointer, so literals with accents or
// typographic quotes have to pass through fromUTF8 before they are compared with what the views
// show.
juce::String s(const char* utf8) { return juce::String::fromUTF8(utf8); }

// Empties the folder on each call, so a test starts without files from an earlier run. Calling it
// twice with the same name discards what the first call's user wrote; the tests take the folder
// once and keep the File.
juce::File testFolder(const juce::String& name)
{
    auto folder = juce::File(testing_support::temporaryHome()).getChildFile("orchestrate-tab").getChildFile(name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

/** Runs a program and returns its exit code; its output goes to `output`. */
int run(const juce::StringArray& command, juce::String* output = nullptr)
{
    // Returns -1 when the program cannot be started, which no caller mistakes for success since
    // they all compare with 0.
    juce::ChildProcess child;
    if (! child.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;
    // The output is read to its end before waiting, because a child that fills its pipe would
    // block and never exit. Both streams were requested, so error text reaches the failure message
    // too.
    const auto text = child.readAllProcessOutput();
    child.waitForProcessToFinish(60000);
    if (output != nullptr)
        *output = text;
    return (int) child.getExitCode();
}

// The press point equals the position and the event is not marked as dragged, so it serves for
// presses and releases in place.
juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {})
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, position, now, 1,
                            false);
}

/** A processor with the Debian bank, prepared like a host, and the real editor on it. */
struct Rig
{
    // The language is fixed to Spanish before an editor exists, since the expected sentences are
    // Spanish. With `openEditor` false a test can first fill the processor and then call open(),
    // which is how a stored project meets a new editor.
    explicit Rig(bool openEditor = true)
    {
        writeLanguageSetting("Tessaran", "es");
        setUseEnglish(false);
        // Undo steps merge by time, so the clock is replaced by a number that tests advance by
        // hand. Steps then merge or stay apart no matter how fast the machine is. The lambda reads
        // the member through `this`, so the Rig has to stay where it was built.
        processor.undoClock = [this] { return clock; };
        EXPECT_TRUE(processor.sampler.loadBank(timBank)) << processor.sampler.getLastError();
        processor.prepareToPlay(44100.0, 512);
        if (openEditor)
            open();
    }
    ~Rig()
    {
        // The editor holds a reference to the processor and goes first. The stored language is
        // then put back to "auto", so that a later test does not start from Spanish by accident.
        editor.reset();
        writeLanguageSetting("Tessaran", "auto");
    }

    void open()
    {
        editor = std::make_unique<TessaranEditor>(processor);
        editor->setSize(900, 800);
    }

    // These accessors dereference `editor`, so they may be used only after open().
    TessaranEditor::OrchestrateView& view() { return editor->getOrchestrateView(); }
    TessaranEditor::BaseGenView& base() { return editor->getBaseGenView(); }
    juce::String status() { return view().statusLine.getText(); }

    int undoSteps()
    {
        // Undo history, melody and score are shared with other threads of the processor, so the
        // helpers take the state lock for direct access.
        const Lock lock(processor.stateLock);
        return (int) processor.undoSnapshots.size();
    }
    void clearUndo()
    {
        // The running size goes to zero together with the snapshots. Clearing the list alone would
        // leave a total that no longer matches it.
        const Lock lock(processor.stateLock);
        processor.undoSnapshots.clear();
        processor.undoTotalSize = 0;
    }
    // Writes `count` quarter notes, one after another, whose pitches step by 7 within the octave
    // above 60: 60, 67, 62, 69 and so on. Four notes fill a 4/4 bar, so 16 give 4 bars and 5 give
    // 2. It writes the melody directly instead of making an edit, so tests that count steps still
    // call clearUndo() where it matters.
    void setMelody(int count)
    {
        {
            const Lock lock(processor.stateLock);
            processor.melody.notes.clear();
            for (int i = 0; i < count; ++i)
                processor.melody.notes.push_back(testing_support::note(0, 60 + (i * 7) % 12, i * 480, 480, 90));
            processor.melody.ppq = 480;
        }
        // The bar count is derived from the notes, so it is updated after them and before the
        // views read it. The inner scope has released the lock by then.
        processor.updateMelodyBars();
        if (editor != nullptr)
            editor->refreshAllViews();
    }
    engine::NoteList melodyNotes()
    {
        // The copy is made while the lock is held, so the caller can inspect it later without
        // locking.
        const Lock lock(processor.stateLock);
        return processor.melody.notes;
    }
    /** A score of 24 parts over `bars` bars of 4/4 at 120 bpm: its render takes a while. */
    void setLongScore(int bars)
    {
        // With 150 bars this makes 600 quarters in each of 24 parts, 14400 notes, and 600 beats at
        // 120 bpm last 300 s. Controller lanes and timeline are reset too, so nothing of an
        // earlier generation shapes the render.
        const Lock lock(processor.stateLock);
        processor.score = engine::makeEmptyScore();
        processor.ccLanes = engine::makeEmptyLanes();
        for (int part = 0; part < 24; ++part)
            for (int beat = 0; beat < 4 * bars; ++beat)
                processor.score[(size_t) part].push_back(
                    testing_support::note(part, 48 + (part % 3) * 12 + (beat * 5 + part) % 12, beat * 480, 450, 90));
        processor.generationSettings.tempo = 120;
        processor.timeline = {};
    }

    /** Lets the message loop run (the render watcher's timer among it) until `done` or 60 s. */
    bool dispatchUntil(const std::function<bool()>& done)
    {
        // The limit is checked between slices of 20 ms, so the call returns soon after the
        // condition holds instead of sleeping for a fixed time.
        const auto until = juce::Time::getMillisecondCounter() + 60000;
        while (! done() && juce::Time::getMillisecondCounter() < until)
            view_test::dispatchFor(20);
        // The condition is evaluated once more, so the result is right even if it came true in the
        // last slice. A predicate with side effects must therefore tolerate the extra call.
        return done();
    }

    /** A small score of one part, so that renders and exports are quick. */
    void setSmallScore()
    {
        // Four quarters of 400 ticks at 120 bpm last 2 s. Part 0 is the only one with notes, so
        // tests that play or show a part select list id 1.
        const Lock lock(processor.stateLock);
        processor.score = engine::makeEmptyScore();
        processor.ccLanes = engine::makeEmptyLanes();
        for (int i = 0; i < 4; ++i)
            processor.score[0].push_back(testing_support::note(0, 60 + i, i * 480, 400, 100));
        processor.generationSettings.tempo = 120;
        processor.timeline = {};
    }

    // Members are destroyed in reverse order: the editor goes before the processor, the clock
    // outlives the processor that reads it, and the language guard goes last.
    testing_support::EnglishOff english;
    juce::uint32 clock = 100000;
    TessaranProcessor processor;
    std::unique_ptr<TessaranEditor> editor;
};

/** The first part of the score with notes (the selected part may be silent in a piece). */
int firstSoundingPart(TessaranProcessor& p)
{
    // The score is walked under the lock. A score with no notes at all also gives 0, so callers
    // use this only after something was generated.
    const Lock lock(p.stateLock);
    for (size_t i = 0; i < p.score.size(); ++i)
        if (! p.score[i].empty())
            return (int) i;
    return 0;
}

/** What a file dialog asked for. */
struct AskedDialog
{
    juce::String title;
    juce::File initial;
    int flags = 0;
    // Kept with the request but not run by these tests. They pass the chosen file, or an empty
    // File for a cancelled dialog, straight to the view's method.
    fileChooserKeeper::Callback callback;
};

void recordDialogs(TessaranEditor::OrchestrateView& view, std::vector<AskedDialog>& asked)
{
    // Replaces the launcher, so no file window opens and the test can look at the title, the
    // proposed name and the flags. The vector is captured by reference and must live as long as
    // dialogs may be asked for.
    view.launchDialog = [&asked](const TessaranEditor::OrchestrateView::DialogRequest& request,
                                 fileChooserKeeper::Callback callback) {
        asked.push_back({ request.title, request.initial, request.flags, std::move(callback) });
    };
}
} // namespace

//==============================================================================
TEST(OrchestrateView, OpeningOnAStoredProjectChangesNothing)
{
    const auto folder = testFolder("reopen");
    const auto projectFile = folder.getChildFile("forma.tessproj");
    {
        // The first processor lives only in this scope. What the second one shows can then come
        // from the project file alone.
        Rig first(false);
        const Lock lock(first.processor.stateLock);
        first.processor.generationSettings.style = 0; // its default structure is 0
        // Structure 3 is deliberately not what style 0 would select by itself. If opening the
        // editor fired the style list's change handler, the structure would fall back to 0 and the
        // test would see it.
        first.processor.generationSettings.structure = 3;
        first.processor.generationSettings.textureTarget = 1;
        first.processor.midiInputTrack.store(5);
        first.processor.editorSettings.pista = 7;
        first.processor.generationSettings.fullOrchestra = false;
        ASSERT_TRUE(first.processor.saveProjectFile(projectFile));
    }

    Rig rig(false);
    ASSERT_TRUE(rig.processor.loadProjectFile(projectFile));
    // Drops whatever history the setup and the load left, so any step counted below was pushed by
    // opening the editor.
    rig.clearUndo();
    rig.open();
    // The wait matters because a selection notified asynchronously would change a setting only
    // after the constructor had returned.
    dispatchFor(300); // deferred notifications, the tab watcher and the timers run
    {
        const Lock lock(rig.processor.stateLock);
        EXPECT_EQ(rig.processor.generationSettings.style, 0);
        EXPECT_EQ(rig.processor.generationSettings.structure, 3);
        EXPECT_EQ(rig.processor.generationSettings.textureTarget, 1);
        EXPECT_EQ(rig.processor.midiInputTrack.load(), 5);
        EXPECT_EQ(rig.processor.editorSettings.pista, 7);
        EXPECT_FALSE(rig.processor.generationSettings.fullOrchestra);
    }
    EXPECT_EQ(rig.undoSteps(), 0);
    auto& view = rig.view();
    // A combo box reserves id 0 for "nothing selected", so the ids are shifted: most lists use the
    // value plus 1, as style 0 is id 1 and part 7 is id 8. The texture list uses the value plus 2,
    // so texture 1 is id 3.
    EXPECT_EQ(view.styleList.getSelectedId(), 1);
    EXPECT_EQ(view.structureList.getSelectedId(), 4);
    EXPECT_EQ(view.textureList.getSelectedId(), 3);
    EXPECT_EQ(view.midiInputList.getSelectedId(), 6);
    EXPECT_EQ(view.partList.getSelectedId(), 8);
    EXPECT_FALSE(view.fullOrchestraToggle.getToggleState());
    EXPECT_FALSE(view.undoButton.isEnabled());
    EXPECT_EQ(view.abButton.getButtonText(), "A/B");
    EXPECT_EQ(view.styleList.getNumItems(), 23);
    EXPECT_EQ(view.structureList.getNumItems(), 7);
    EXPECT_EQ(view.timbreList.getNumItems(), rig.processor.sampler.getNumPresets());
    // The layer list has one entry more than the timbre list: its first entry stands for no layer.
    EXPECT_EQ(view.layerList.getNumItems(), rig.processor.sampler.getNumPresets() + 1);
    EXPECT_EQ(view.bankButton.getButtonText(), "TimGM6mb.sf2");
}

TEST(OrchestrateView, SettingsPushTheirStepsAndMergeRepeats)
{
    Rig rig;
    rig.clearUndo();
    auto& view = rig.view();

    // Minimalista selects its structure 6 and records one "género" step; a second choice within
    // 900 ms records nothing more.
    view.styleList.setSelectedId(8, juce::sendNotificationSync);
    // Choosing a style also moves the structure list. That second change must not push its own
    // step, or one click would take two undos.
    EXPECT_EQ(view.structureList.getSelectedId(), 7);
    EXPECT_EQ(rig.undoSteps(), 1);
    EXPECT_EQ(rig.processor.getUndoLabel(), s("género"));
    // 300 ms is inside the 900 ms window, so the second choice joins the open step. The settings
    // still change; just the history stays at one entry.
    rig.clock += 300;
    view.styleList.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(rig.undoSteps(), 1);
    {
        const Lock lock(rig.processor.stateLock);
        EXPECT_EQ(rig.processor.generationSettings.style, 0);
        EXPECT_EQ(rig.processor.generationSettings.structure, 0);
    }

    // `act` performs the change as a user would, `label` is the undo name it must leave, and
    // `written` tells whether the processor received the value. `written` is called with the state
    // lock held.
    struct Case
    {
        std::function<void()> act;
        const char* label;
        std::function<bool()> written;
    };
    auto& p = rig.processor;
    const Case cases[] = {
        { [&] { view.structureList.setSelectedId(3, juce::sendNotificationSync); }, "estructura",
          [&] { return p.generationSettings.structure == 2; } },
        { [&] { view.textureList.setSelectedId(4, juce::sendNotificationSync); }, "textura",
          [&] { return p.generationSettings.textureTarget == 2; } },
        { [&] { view.midiInputList.setSelectedId(12, juce::sendNotificationSync); }, "entrada MIDI",
          [&] { return p.midiInputTrack.load() == 11; } },
        { [&] {
             // The toggle is set silently and its handler then called by hand. That makes exactly
             // one notification, and the handler reads the new state from the button.
             view.autoInstrumentsToggle.setToggleState(false, juce::dontSendNotification);
             view.autoInstrumentsToggle.onClick();
         },
          "instrumentos automáticos", [&] { return ! p.generationSettings.autoInstruments; } },
        { [&] {
             view.useImportedToggle.setToggleState(false, juce::dontSendNotification);
             view.useImportedToggle.onClick();
         },
          "usar material propio", [&] { return ! p.generationSettings.useImported; } },
        { [&] { view.timbreList.setSelectedId(3, juce::sendNotificationSync); }, "instrumento",
          [&] { return p.sampler.getPartPreset(p.editorSettings.pista) == 2; } },
        { [&] { view.articulationList.setSelectedId(3, juce::sendNotificationSync); }, "articulación",
          [&] { return p.sampler.getPartArticulation(p.editorSettings.pista) == 2; } },
        { [&] {
             // The mix is set without notification, so the step counted for this case comes from
             // the layer choice alone. Layer id 5 is preset 3, since id 1 means none.
             view.mixSlider.setValue(0.4, juce::dontSendNotification);
             view.layerList.setSelectedId(5, juce::sendNotificationSync);
         },
          "morph", [&] { return p.sampler.getPartMorphPreset(p.editorSettings.pista) == 3; } },
    };
    for (const auto& c : cases)
    {
        // 5000 ms is well past the merge window, so each case has to add a step of its own.
        rig.clock += 5000;
        const int before = rig.undoSteps();
        c.act();
        EXPECT_EQ(rig.undoSteps(), before + 1) << c.label;
        EXPECT_EQ(rig.processor.getUndoLabel(), s(c.label));
        const Lock lock(p.stateLock);
        EXPECT_TRUE(c.written()) << c.label;
    }
    // The morph case ran last but wrote no sentence, so the status still shows the articulation
    // chosen before it.
    EXPECT_EQ(rig.status(), partLabel(rig.processor.editorSettings.pista) + s(": articulación staccato"))
        << "the last sentence was the articulation's";

    // Orquesta completa says what it does both ways.
    rig.clock += 5000;
    view.fullOrchestraToggle.setToggleState(false, juce::dontSendNotification);
    view.fullOrchestraToggle.onClick();
    EXPECT_EQ(rig.status(), s("Plantilla apropiada al género: solo las partes con notas"));
    rig.clock += 5000;
    view.fullOrchestraToggle.setToggleState(true, juce::dontSendNotification);
    view.fullOrchestraToggle.onClick();
    EXPECT_EQ(rig.status(), s("Orquesta completa: el MIDI lleva las 36 partes, también las vacías"));

    // Mix and view changes record nothing.
    const int before = rig.undoSteps();
    view.reverbSlider.setValue(0.5, juce::sendNotificationSync);
    view.volumeSlider.setValue(1.7, juce::sendNotificationSync);
    view.releaseSlider.setValue(0.3, juce::sendNotificationSync);
    view.partList.setSelectedId(3, juce::sendNotificationSync);
    // This list uses the length in ticks as its id: 1920 is a whole note at 480 per quarter. The
    // choice becomes the length of notes drawn in the roll.
    view.noteLengthList.setSelectedId(1920, juce::sendNotificationSync);
    EXPECT_EQ(rig.undoSteps(), before);
    EXPECT_FLOAT_EQ(rig.processor.sampler.reverbMix.load(), 0.5f);
    EXPECT_FLOAT_EQ(rig.processor.sampler.masterGain.load(), 1.7f);
    EXPECT_FLOAT_EQ(rig.processor.sampler.releaseScale.load(), 0.3f);
    EXPECT_EQ(rig.processor.editorSettings.pista, 2);
    EXPECT_EQ(view.roll.defaultLength, 1920);
}

TEST(OrchestrateView, GenerateVariationsABAndUndo)
{
    Rig rig;
    auto& view = rig.view();
    // Three notes are one short of the minimum, so the generation is refused. The disabled undo
    // button shows that a refusal leaves no step behind.
    rig.setMelody(3);
    rig.clearUndo();
    view.generateButton.onClick();
    EXPECT_EQ(rig.status(), s("Faltan notas (mínimo 4)"));
    EXPECT_FALSE(view.undoButton.isEnabled());
    EXPECT_FALSE(view.abButton.isEnabled());
    EXPECT_EQ(view.abButton.getButtonText(), "A/B: A");

    rig.setMelody(16);
    // The base editing toggle is on when the generation starts, so the check below can show that
    // generating switches the roll back to the score.
    view.editBaseToggle.setToggleState(true, juce::dontSendNotification);
    view.generateButton.onClick();
    EXPECT_EQ(rig.status(), s("Obra generada: el informe, arriba a la derecha"));
    EXPECT_FALSE(view.isEditingBase()) << "the roll shows the generated part";
    EXPECT_TRUE(view.undoButton.isEnabled());
    EXPECT_FALSE(view.abButton.isEnabled()) << "no previous generation yet";
    EXPECT_EQ(view.reportBox.getText(), juce::String::fromUTF8(rig.processor.report.c_str()));
    EXPECT_EQ(view.roll.getModel().shownNotes().size(), rig.processor.score[(size_t) rig.processor.editorSettings.pista].size());

    rig.clock += 5000;
    // Kept to recognise the first generation later: the A/B button must bring back its report as
    // well as its notes.
    const auto firstReport = view.reportBox.getText();
    view.generateButton.onClick();
    EXPECT_TRUE(view.abButton.isEnabled());
    EXPECT_EQ(view.abButton.getButtonText(), "A/B: A");

    // The button names the generation that the next click will show, and the status names the one
    // on view. With the current one shown the button reads A; after this click A is shown and the
    // button reads B.
    view.abButton.onClick();
    EXPECT_EQ(view.abButton.getButtonText(), "A/B: B");
    EXPECT_EQ(rig.status(), s("Mostrando generación A (anterior)"));
    EXPECT_EQ(view.reportBox.getText(), firstReport);
    view.abButton.onClick();
    EXPECT_EQ(view.abButton.getButtonText(), "A/B: A");
    EXPECT_EQ(rig.status(), s("Mostrando generación B (actual)"));

    // Variations: four, the best active, the list enabled; choosing one reports it.
    rig.clock += 5000;
    view.variationsButton.onClick();
    EXPECT_EQ(rig.status(), s("4 variaciones generadas; activa la mejor"));
    EXPECT_EQ(view.variationList.getNumItems(), 4);
    EXPECT_TRUE(view.variationList.isEnabled());
    // List ids are the variation's index plus 1.
    EXPECT_EQ(view.variationList.getSelectedId(), rig.processor.activeVariation + 1);
    EXPECT_TRUE(view.variationList.getItemText(0).startsWith(s("Variación 1  (")));
    // Picks an id that is not selected yet, since choosing the selected one again would send no
    // change. If variation 1 (id 2) is active it takes id 3, otherwise id 2.
    const int other = rig.processor.activeVariation == 1 ? 3 : 2;
    view.variationList.setSelectedId(other, juce::sendNotificationSync);
    EXPECT_EQ(rig.status(), s("Variación ") + juce::String(other) + " activa");
    EXPECT_EQ(rig.processor.activeVariation, other - 1);

    // Undo names the step it undid; with an empty history nothing is shown.
    const auto label = rig.processor.getUndoLabel();
    view.undoButton.onClick();
    EXPECT_EQ(rig.status(), s("Deshecho: ") + label);
    // Each undo has to remove one step for this loop to end. It leaves the empty history that the
    // next check needs.
    while (rig.undoSteps() > 0)
        view.undo();
    // The placeholder text shows whether undo wrote anything. With nothing to undo the previous
    // sentence has to stay.
    view.statusLine.setText("antes", juce::dontSendNotification);
    view.undo();
    EXPECT_EQ(rig.status(), "antes");
    EXPECT_FALSE(view.undoButton.isEnabled());

    // A step with an empty label.
    rig.processor.pushUndo({}, false);
    // A step without a name still gets a readable sentence, not one that ends after the colon.
    view.undo();
    EXPECT_EQ(rig.status(), s("Deshecho: cambio anterior"));
}

TEST(OrchestrateView, AfterAGenerationAPartWithNotesIsShownAndTheTrackListMarksThem)
{
    Rig rig;
    auto& view = rig.view();
    rig.setMelody(16);
    view.generateButton.onClick();
    // A reference to the live score, so the checks after the second generation read the new notes.
    // The size is asserted again there before the score is indexed.
    const auto& score = rig.processor.score;
    ASSERT_EQ(score.size(), (size_t) engine::numParts);
    // Choose a part the generation left empty and generate again.
    int empty = 0;
    // The bound is tested before the index, so the search stops at numParts when every part has
    // notes, and the assertion below reports that case.
    while (empty < engine::numParts && ! score[(size_t) empty].empty())
        ++empty;
    ASSERT_LT(empty, engine::numParts) << "some part stays silent";
    view.partList.setSelectedId(empty + 1, juce::sendNotificationSync);
    EXPECT_EQ(rig.processor.editorSettings.pista, empty);
    rig.clock += 5000;
    view.generateButton.onClick();
    ASSERT_EQ(score.size(), (size_t) engine::numParts);
    // The view was on a silent part, so the generation has to move the selection. The setting, the
    // list and the roll must agree on the part it moved to.
    const int shown = rig.processor.editorSettings.pista;
    ASSERT_GE(shown, 0);
    EXPECT_FALSE(score[(size_t) shown].empty()) << "the roll does not open on an empty part";
    EXPECT_EQ(view.partList.getSelectedId(), shown + 1);
    EXPECT_EQ(view.roll.getModel().shownNotes().size(), score[(size_t) shown].size());
    // The list entries are rebuilt after a generation, since which parts have notes changes with
    // each one.
    for (size_t part = 0; part < score.size(); ++part)
        EXPECT_EQ(view.partList.getItemText((int) part), OrchestrateController::trackItemText((int) part, ! score[part].empty()))
            << part;

    // A chosen part with notes stays chosen.
    view.partList.setSelectedId(shown + 1, juce::sendNotificationSync);
    rig.clock += 5000;
    view.generateButton.onClick();
    // A new generation may leave this part silent, and then the selection rightly moves. Only the
    // case where it still has notes is checked.
    if (! score[(size_t) shown].empty())
    {
        EXPECT_EQ(rig.processor.editorSettings.pista, shown);
    }

    // The choice itself: the chosen part with notes, else the one with the most, the first of equals.
    engine::Score table(4);
    // Part 1 has one note, parts 2 and 3 have two each. Choosing part 1 keeps it although others
    // have more. Choosing the empty part 0 gives 2, the first of the two equals. With no notes
    // anywhere the choice itself comes back.
    table[1] = { testing_support::note(1, 60, 0, 480) };
    table[2] = { testing_support::note(2, 60, 0, 480), testing_support::note(2, 62, 480, 480) };
    table[3] = table[2];
    EXPECT_EQ(OrchestrateController::partToShow(table, 1), 1);
    EXPECT_EQ(OrchestrateController::partToShow(table, 0), 2);
    EXPECT_EQ(OrchestrateController::partToShow(engine::Score(4), 0), 0);
    EXPECT_NE(OrchestrateController::trackItemText(3, true), OrchestrateController::trackItemText(3, false));
    EXPECT_TRUE(OrchestrateController::trackItemText(3, true).startsWith(OrchestrateController::partItemText(3)));
}

TEST(OrchestrateView, VariationAndDownloadTextsTable)
{
    testing_support::EnglishOff english;
    setUseEnglish(false);
    // The index is shown counting from 1 and the score as a rounded percentage: 0.846 gives 85 and
    // 0.834 gives 83.
    EXPECT_EQ(OrchestrateController::variationText(0, 0.846), s("Variación 1  (85%)"));
    EXPECT_EQ(OrchestrateController::variationText(2, 0.834), s("Variación 3  (83%)"));

    const auto host = OrchestrateController::catalogueHost();
    EXPECT_EQ(host, "www.kestrix.com");
    const std::int64_t mib = 1048576;
    struct Case
    {
        // The numbers are the downloader's raw state and error codes, passed as plain integers.
        // The error matters only in state 6, and the byte counts only in state 2.
        int state, error;
        std::int64_t bytes, total;
        double progress;
        juce::String text;
    };
    // Unlike the variation score, these figures are cut down, not rounded: one and a half MiB
    // shows as 1, and 0.427 as 42 %. The download line takes its numbers from the byte counts, as
    // the row with progress 0 shows. In the failed state, error 0 shares the text of error 2, and
    // errors 5 and 6 share theirs.
    const Case cases[] = {
        { 0, 0, 0, 0, 0.0, {} },
        { 1, 0, 0, 0, 0.0, s("Buscando los sonidos en www.kestrix.com...") },
        { 2, 0, 50 * mib, 500 * mib, 0.1, s("Descargando sonidos: 50 / 500 MB") },
        { 2, 0, mib + mib / 2, 500 * mib, 0.0, s("Descargando sonidos: 1 / 500 MB") },
        { 3, 0, 0, 0, 0.0, s("Comprobando la descarga...") },
        { 4, 0, 0, 0, 0.427, s("Instalando los sonidos: 42 %") },
        { 5, 0, 0, 0, 1.0, s("Sonidos instalados.") },
        { 7, 0, 0, 0, 0.0, s("Descarga cancelada.") },
        { 6, 1, 0, 0, 0.0, s("No se puede conectar con www.kestrix.com. Comprueba la conexión a internet.") },
        { 6, 2, 0, 0, 0.0, s("La lista de sonidos de www.kestrix.com no se entiende. Prueba más tarde.") },
        { 6, 3, 0, 0, 0.0, s("No hay espacio en el disco: hacen falta unos 1,2 GB libres.") },
        { 6, 4, 0, 0, 0.0, s("La descarga se cortó. Vuelve a pulsar \"Descargar sonidos\".") },
        { 6, 5, 0, 0, 0.0, s("Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\".") },
        { 6, 6, 0, 0, 0.0, s("Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\".") },
        { 6, 7, 0, 0, 0.0, s("No se pudieron instalar los sonidos en la carpeta de Gravello.") },
        { 6, 0, 0, 0, 0.0, s("La lista de sonidos de www.kestrix.com no se entiende. Prueba más tarde.") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrchestrateController::downloadStatusText(c.state, c.error, c.bytes, c.total, c.progress), c.text)
            << c.state << "/" << c.error;

    // The texts are built at each call, so switching the language takes effect at once, without
    // creating a view again.
    setUseEnglish(true);
    EXPECT_EQ(OrchestrateController::downloadStatusText(1, 0, 0, 0, 0.0), "Looking for the sounds on www.kestrix.com...");
    EXPECT_EQ(OrchestrateController::downloadStatusText(2, 0, 50 * mib, 500 * mib, 0.1), "Downloading sounds: 50 / 500 MB");
    EXPECT_EQ(OrchestrateController::downloadTooltip(),
              "Downloads the Kestrix sound bank from www.kestrix.com (about 510 MB, only once)");
}

TEST(OrchestrateView, DownloadProgressGoesToThePanelAndTheOutcomeOnce)
{
    Rig rig;
    auto& view = rig.view();
    // No download runs in this test. It writes the downloader's atomic fields itself and calls the
    // timer's handler by hand, so each state lasts exactly as long as the checks need.
    auto& downloader = rig.processor.bankDownloader;
    EXPECT_TRUE(view.downloadButton.isVisible());
    EXPECT_FALSE(view.downloadBar.isVisible());
    EXPECT_EQ(view.downloadButton.getButtonText(), s("Descargar sonidos"));

    view.statusLine.setText("Proyecto guardado", juce::dontSendNotification);
    downloader.bytesDownloaded.store(50 * 1048576);
    downloader.bytesTotal.store(500 * 1048576);
    downloader.progress.store(0.1);
    // The state is stored after the figures, so a view that sees the new state finds the matching
    // byte counts and progress.
    downloader.state.store(sandrel::downloadDownloading);
    view.timerTick();
    EXPECT_EQ(rig.status(), "Proyecto guardado") << "the progress does not overwrite the last sentence";
    EXPECT_TRUE(view.downloadBar.isVisible());
    EXPECT_FALSE(view.bankButton.isVisible());
    EXPECT_EQ(view.downloadButton.getButtonText(), s("Cancelar descarga"));
    // The bar takes the bank button's row while a download runs. The hidden button keeps its
    // bounds, so the two centres can be compared.
    EXPECT_EQ(view.downloadBar.getBounds().getCentreY(), view.bankButton.getBounds().getCentreY());

    // The error code is written before the failed state, since the sentence is chosen from both
    // when the state change is noticed.
    downloader.errorCode.store(sandrel::downloadErrorHash);
    downloader.state.store(sandrel::downloadFailed);
    view.timerTick();
    EXPECT_EQ(rig.status(), s("Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\"."));
    EXPECT_FALSE(view.downloadBar.isVisible());
    EXPECT_TRUE(view.bankButton.isVisible());
    // The state is still failed at the next tick. Only a change of state may write the status, or
    // the failure would keep replacing later sentences.
    view.statusLine.setText("otra cosa", juce::dontSendNotification);
    view.timerTick();
    EXPECT_EQ(rig.status(), "otra cosa") << "a new state is reported once";
    // Puts the fields back at rest, so the processor is not destroyed with a failed download on
    // record.
    downloader.state.store(sandrel::downloadIdle);
    downloader.errorCode.store(0);
}

TEST(OrchestrateView, CaptureThroughProcessBlockAndImportOfAMidoFile)
{
    Rig rig;
    auto& view = rig.view();
    bool baseChanged = false;
    view.onBaseMelodyChanged = [&] { baseChanged = true; };

    view.captureButton.onClick();
    EXPECT_EQ(view.captureButton.getButtonText(), s("Stop (4+ compases)"));
    // The base cannot be edited while a capture is about to replace it.
    EXPECT_FALSE(view.editBaseToggle.isEnabled());
    juce::AudioBuffer<float> audio(2, 512);
    // 200 blocks of 512 samples are about 2.3 s at 44100 Hz. Each group of 20 blocks starts a note
    // at its first block and ends it at block 15, roughly 174 ms later. block / 20 is the same for
    // both, so each note-off matches its note-on, and the ten groups give pitches 60 to 69.
    for (int block = 0; block < 200; ++block)
    {
        juce::MidiBuffer midi;
        if (block % 20 == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60 + block / 20, (juce::uint8) 90), 0);
        if (block % 20 == 15)
            midi.addEvent(juce::MidiMessage::noteOff(1, 60 + block / 20), 0);
        // processBlock renders into the same buffer, so it is cleared to hand over silence each
        // time, as a host would for an instrument.
        audio.clear();
        rig.processor.processBlock(audio, midi);
    }
    view.captureButton.onClick();
    EXPECT_EQ(view.captureButton.getButtonText(), s("Capturar"));
    EXPECT_TRUE(view.editBaseToggle.isEnabled());
    EXPECT_EQ(rig.melodyNotes().size(), 10u);
    EXPECT_EQ(rig.status(), s("Capturadas 10 notas"));
    EXPECT_TRUE(baseChanged);

    // A file written by mido: one melody track of 6 notes.
    const auto file = testFolder("import").getChildFile("tema.mid");
    // Message times in mido are delta ticks: each note-on follows the last note-off at once and
    // lasts 480 ticks, so the file holds six quarters in a row with no overlap. A file from
    // another library checks the importer against something other than its own writer.
    const auto script = "import mido\n"
                        "f = mido.MidiFile(ticks_per_beat=480)\n"
                        "t = mido.MidiTrack(); f.tracks.append(t)\n"
                        "for n in [60, 62, 64, 65, 67, 69]:\n"
                        "    t.append(mido.Message('note_on', note=n, velocity=90, time=0))\n"
                        "    t.append(mido.Message('note_off', note=n, velocity=0, time=480))\n"
                        "f.save('"
                        + file.getFullPathName() + "')\n";
    ASSERT_EQ(run({ TESSARAN_PYTHON, "-c", script }), 0);
    // Reset because the capture already set it; the import has to raise it again.
    baseChanged = false;
    std::vector<AskedDialog> asked;
    recordDialogs(view, asked);
    view.importButton.onClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, s("Importar melodía monofónica"));
    // The flags are masked, so the check holds whatever other options the dialog was given.
    EXPECT_EQ(asked[0].flags & juce::FileBrowserComponent::openMode, juce::FileBrowserComponent::openMode);
    view.importMelodyFile(file);
    EXPECT_EQ(rig.status(), s("Importadas 6 notas"));
    EXPECT_TRUE(baseChanged);
    EXPECT_EQ(rig.processor.getUndoLabel(), s("importar MIDI"));
    // An empty File is what a cancelled dialog delivers. Import reports it as a failure, whereas
    // saving a project leaves the status alone.
    view.importMelodyFile({});
    EXPECT_EQ(rig.status(), s("Import fallido")) << "a cancelled dialog";
}

/** Puts in place what the standalone program would report of its devices; none when unset. */
struct DevicesAre
{
    explicit DevicesAre(std::optional<hostDevices::State> state)
    {
        // The state is copied into the probe, so the probe does not refer back to the
        // constructor's argument. Without a state the probe is cleared, and the processor is then
        // judged as running inside a host.
        if (state)
            hostDevices::setProbe([s = *state] { return s; });
        else
            hostDevices::setProbe({});
    }
    // The probe is global and would otherwise answer for later tests too.
    ~DevicesAre() { hostDevices::setProbe({}); }
};

// Sends silent blocks without MIDI. They show the processor that audio is running and add nothing
// to a capture.
void runBlocks(TessaranProcessor& p, int count)
{
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < count; ++i)
    {
        audio.clear();
        p.processBlock(audio, midi);
    }
}

TEST(OrchestrateView, ACaptureThatTakesNoNoteKeepsTheMelodyAndSaysWhy)
{
    // The menu path names the framework's own menu in the window's language, which the editor
    // installs: it is filled in once the editor is up.
    const juce::String place = "@place";
    struct Case
    {
        const char* what;
        // The second flag of the state says that an audio output runs and the third that a MIDI
        // input is open, as the rows below show. An empty optional stands for a host, where the
        // arrival of blocks is the only evidence.
        std::optional<hostDevices::State> devices;
        bool blocks; // audio blocks arrive (a host, or a device without the probe)
        // Empty means that pressing Capture has nothing to warn about, so the status line must
        // keep its earlier text.
        juce::String whenPressed;
        juce::String whenStopped;
    };
    const Case cases[] = {
        { "no MIDI input open", hostDevices::State { true, true, false }, true,
          s("Capturando, pero no hay ninguna entrada MIDI abierta: elige una en ") + place,
          s("Nada capturado: no hay ninguna entrada MIDI abierta. La base sigue como estaba.") },
        { "no audio output", hostDevices::State { true, false, true }, false,
          s("Capturando, pero no hay ninguna salida de audio en marcha y sin ella no llega el MIDI: elige una en ") + place,
          s("Nada capturado: sin salida de audio en marcha no llega el MIDI. La base sigue como estaba.") },
        { "neither", hostDevices::State { true, false, false }, false,
          s("Capturando, pero no hay ninguna entrada MIDI abierta ni salida de audio en marcha: elige las dos en ") + place,
          s("Nada capturado: no hay ninguna entrada MIDI abierta ni salida de audio en marcha. La base sigue como "
            "estaba.") },
        { "both ready, nothing played",
          hostDevices::State { true, true, true },
          true,
          {},
          s("Nada capturado: no llegó ninguna nota. La base sigue como estaba.") },
        { "in a host that runs", std::nullopt, true, {}, s("Nada capturado: no llegó ninguna nota. La base sigue como estaba.") },
        { "in a host that sends no block", std::nullopt, false,
          s("Capturando, pero el host no está procesando audio y sin él no llega el MIDI."),
          s("Nada capturado: sin salida de audio en marcha no llega el MIDI. La base sigue como estaba.") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Declared before the Rig, so the devices are in place when the editor is built and until
        // it has been destroyed.
        DevicesAre devices(c.devices);
        Rig rig;
        auto& view = rig.view();
        rig.setMelody(8);
        rig.clearUndo();
        // A copy of the melody as it was, to prove afterwards that an empty capture did not
        // replace it.
        const auto before = rig.melodyNotes();
        // The blocks come before the press, because the warning is decided at that moment from
        // whether audio has been arriving.
        if (c.blocks)
            runBlocks(rig.processor, 2);
        const juce::String earlier("la frase de antes");
        view.statusLine.setText(earlier, juce::dontSendNotification);

        view.captureButton.onClick();
        // The warning does not refuse the capture. It starts anyway, so notes can arrive once a
        // device has been chosen.
        EXPECT_TRUE(rig.processor.captureOn.load());
        // The menu path can be asked for only now, with the editor's language installed. Replacing
        // inside an empty text leaves it empty, which the next check reads as "no warning".
        const auto whenPressed = c.whenPressed.replace(place, OrchestrateController::deviceSettingsPlace()
                                                                  + s(", arriba a la izquierda de la ventana."));
        EXPECT_EQ(rig.status(), whenPressed.isEmpty() ? earlier : whenPressed);
        EXPECT_EQ(rig.melodyNotes().size(), before.size()) << "the melody stays while capturing";
        if (c.blocks)
            runBlocks(rig.processor, 20); // blocks, but no note in them

        view.captureButton.onClick();
        EXPECT_EQ(view.captureButton.getButtonText(), s("Capturar"));
        EXPECT_TRUE(view.editBaseToggle.isEnabled());
        EXPECT_EQ(rig.status(), c.whenStopped);
        const auto after = rig.melodyNotes();
        // The size is asserted first because the loop below indexes both lists together.
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i].pitch, before[i].pitch) << i;
        // Nothing changed, so there is nothing to undo. A step here would make the next undo
        // appear to do nothing.
        EXPECT_EQ(rig.undoSteps(), 0);
        EXPECT_EQ(rig.base().roll.getModel().shownNotes().size(), before.size()) << "the roll still shows the melody";
    }
}

TEST(OrchestrateView, PlayWithNoAudioOutputSaysWhereToChooseOne)
{
    // The menu path names the framework's own menu in the window's language, which the editor
    // installs: it is filled in once the editor is up.
    const juce::String place = "@place";
    const auto standaloneText = s("No hay ninguna salida de audio en marcha, así que no suena nada: elige una en ") + place
                                + s(", arriba a la izquierda de la ventana.");
    const auto hostText = s("El host no está procesando audio, así que no suena nada: pon en marcha su motor de audio.");
    // The three ways to play are tried against each combination of device and blocks. The sentence
    // depends on which kind of silence it is: the standalone program can choose an output, a host
    // has to start its own engine.
    struct Case
    {
        const char* what;
        std::optional<hostDevices::State> devices;
        bool blocks;
        juce::String said; // empty: the status line keeps what it had
    };
    const Case cases[] = {
        { "the standalone with output none", hostDevices::State { true, false, true }, false, standaloneText },
        { "the standalone with a device", hostDevices::State { true, true, true }, true, {} },
        { "a host that sends no block", std::nullopt, false, hostText },
        { "a host that runs", std::nullopt, true, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        DevicesAre devices(c.devices);
        Rig rig;
        auto& view = rig.view();
        // The melody is for the play button of the base tab and the small score for the two that
        // play the orchestra. Without them the views would answer that there is nothing to play.
        rig.setMelody(8);
        rig.setSmallScore();
        view.partList.setSelectedId(1, juce::sendNotificationSync); // the part with notes
        if (c.blocks)
            runBlocks(rig.processor, 2);
        const juce::String earlier("la frase de antes");

        // The first two ways report in the Orchestrate tab's status line, the third in the label
        // of the base tab.
        const std::function<void()> plays[] = {
            [&] { view.playOrchestraButton.onClick(); },
            [&] { view.roll.getPlayButton().onClick(); },
            [&] { rig.base().roll.getPlayButton().onClick(); },
        };
        for (size_t i = 0; i < std::size(plays); ++i)
        {
            // Both labels are reset before each way, so a sentence left by the previous one cannot
            // satisfy the check.
            view.statusLine.setText(earlier, juce::dontSendNotification);
            rig.base().statusLabel.setText(earlier, juce::dontSendNotification);
            plays[i]();
            EXPECT_TRUE(rig.processor.player.playing.load()) << i << ": playback starts, for a device chosen later";
            const auto& shown = i < 2 ? view.statusLine : rig.base().statusLabel;
            const auto said = c.said.replace(place, OrchestrateController::deviceSettingsPlace());
            EXPECT_EQ(shown.getText(), said.isEmpty() ? earlier : said) << i;
            // Each way has to start from a stopped player; otherwise the playing check would pass
            // on the previous start.
            rig.processor.stopPlayback();
        }
    }
}

TEST(OrchestrateView, AfterARestartTheStatusSaysWhatIsLoaded)
{
    struct Case
    {
        const char* what;
        int melodyNotes;
        bool piece;
        juce::String orchestrate;
        juce::String base;
    };
    // Eight quarters make the two bars named in the texts. When a piece is loaded as well, the
    // Orchestrate line suggests playing it, while the base tab says the same with or without it.
    const Case cases[] = {
        { "nothing yet: the first-run hints", 0, false, s("Importa o captura al menos 4 compases de una sola voz"),
          s("Elige los parámetros y pulsa Generar base") },
        { "a melody", 8, false, s("Base: 8 notas, 2 compases · pulsa «Generar» para orquestarla"),
          s("Base: 8 notas, 2 compases") },
        { "a melody and its piece", 8, true,
          s("Base: 8 notas, 2 compases · obra generada cargada: pulsa «Tocar la orquesta» o «Generar»"),
          s("Base: 8 notas, 2 compases") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The content is set before the editor exists, as when a host restores a session. The
        // constructor of the views then has to choose the sentence itself, with no refresh to help
        // it.
        Rig rig(false);
        rig.setMelody(c.melodyNotes);
        if (c.piece)
            rig.setSmallScore();
        rig.open();
        EXPECT_EQ(rig.status(), c.orchestrate);
        EXPECT_EQ(rig.base().statusLabel.getText(), c.base);
    }
}

TEST(OrchestrateView, ABaseEditRunIsOneStepHoldingTheMelodyBeforeIt)
{
    Rig rig;
    auto& view = rig.view();
    rig.setMelody(6);
    rig.clearUndo();
    view.editBaseToggle.setToggleState(true, juce::dontSendNotification);
    view.editBaseToggle.onClick();
    EXPECT_EQ(rig.status(), s("Editando base: clic añade, arrastrar lleva la base al DAW como archivo, flechas "
                              "mueven la nota, clic-der borra"));
    auto& roll = view.roll;
    // The clicks below mean edits only in this mode, so the test stops here if the toggle did not
    // reach the roll.
    ASSERT_TRUE(roll.isEditMode());

    // The position is looked up afresh at each call, since an edit changes both the notes and
    // their indices.
    const auto noteCentre = [&](int index) {
        return roll.getModel().noteBounds(roll.getModel().shownNotes()[(size_t) index]).getCentre();
    };
    // A right click deletes the note; the step holds the melody with it.
    const auto where = noteCentre(2);
    roll.mouseDown(mouseAt(roll, where, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    roll.mouseUp(mouseAt(roll, where, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ(rig.melodyNotes().size(), 5u);
    EXPECT_EQ(rig.undoSteps(), 1);
    EXPECT_EQ(rig.processor.getUndoLabel(), s("melodía base"));
    // Five notes remain but the last still ends at tick 2880, past the first bar of 1920, so the
    // base keeps its two bars.
    EXPECT_EQ(rig.status(), s("Base: 5 notas, 2 compases"));

    // More edits of the run, later than the merge time, add no step.
    rig.clock += 5000;
    // A plain click on a note selects it without adding another. The arrow key then raises it from
    // 60 to 61.
    const auto first = noteCentre(0);
    roll.mouseDown(mouseAt(roll, first));
    roll.mouseUp(mouseAt(roll, first));
    EXPECT_TRUE(roll.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    // Edits of the base join their run however much time passes, unlike the settings, which merge
    // only within the window.
    EXPECT_EQ(rig.undoSteps(), 1);

    // One undo takes back the whole run, the deletion and the move together, because the step
    // holds the melody from before the first edit.
    view.undo();
    EXPECT_EQ(rig.melodyNotes().size(), 6u) << "undo brings the deleted note back";
    EXPECT_EQ(rig.melodyNotes()[0].pitch, 60) << "and the moved one home";

    // After a generation the next edit starts a run of its own.
    rig.setMelody(16);
    // Moves past the merge window, so the generation gets a step that cannot join the edits above.
    rig.clock += 5000;
    view.generate();
    const int afterGeneration = rig.undoSteps();
    view.editBaseToggle.setToggleState(true, juce::dontSendNotification);
    view.editBaseToggle.onClick();
    const auto last = noteCentre(15);
    // The press alone is enough, since a right click deletes without waiting for the release.
    roll.mouseDown(mouseAt(roll, last, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ(rig.undoSteps(), afterGeneration + 1);
    // This undo must take back the deletion only. If the edit had joined the earlier run or the
    // generation's step, the score would be lost with it.
    view.undo();
    EXPECT_EQ(rig.melodyNotes().size(), 16u);
    EXPECT_FALSE(rig.processor.score.empty()) << "the generation is still there";
}

TEST(BaseGenView, EditsAndMetreChangesPushTheirStepAndGenerationFillsTheRoll)
{
    Rig rig;
    auto& base = rig.base();
    bool orchestraRefreshed = false;
    base.onBaseMelodyChanged = [&] { orchestraRefreshed = true; };
    rig.setMelody(5);
    rig.clearUndo();

    // Initial selections: stored settings, no undo step.
    EXPECT_EQ(base.tonicList.getSelectedId(), 1);
    EXPECT_EQ(base.phraseList.getSelectedId(), 4);
    EXPECT_EQ(base.densityList.getSelectedId(), 2);
    // The metre list's id packs both numbers as numerator times 100 plus denominator: 404 is 4/4,
    // 608 is 6/8 and 708 is 7/8.
    EXPECT_EQ(base.metreList.getSelectedId(), 404);
    // The parameters of the base generator are stored in the editor settings and push no step.
    // Only what alters the melody does.
    base.tonicList.setSelectedId(3, juce::sendNotificationSync);
    base.randomnessSlider.setValue(0.25, juce::sendNotificationSync);
    EXPECT_EQ(rig.undoSteps(), 0);
    {
        const Lock lock(rig.processor.stateLock);
        EXPECT_EQ(rig.processor.editorSettings.tonica, 2);
        EXPECT_DOUBLE_EQ(rig.processor.editorSettings.aleatoriedad, 0.25);
    }

    auto& roll = base.roll;
    const auto where = roll.getModel().noteBounds(roll.getModel().shownNotes()[1]).getCentre();
    roll.mouseDown(mouseAt(roll, where, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier)));
    EXPECT_EQ(rig.undoSteps(), 1);
    EXPECT_EQ(rig.processor.getUndoLabel(), s("melodía base"));
    EXPECT_EQ(base.statusLabel.getText(), s("Base: 4 notas, 2 compases"));
    EXPECT_TRUE(orchestraRefreshed);
    // Undone through the processor, not the view, to check the stored step itself. It also empties
    // the history, so the count after the metre change starts from zero.
    rig.processor.undo();
    EXPECT_EQ(rig.melodyNotes().size(), 5u);

    // 6/8: beats per bar and the bar count follow; 7/8 draws its own bar lines.
    rig.clock += 5000;
    base.metreList.setSelectedId(608, juce::sendNotificationSync);
    {
        const Lock lock(rig.processor.stateLock);
        EXPECT_EQ(rig.processor.melody.timeNum, 6);
        EXPECT_EQ(rig.processor.melody.timeDen, 8);
        // `beats` counts quarters, not eighths: six eighths are three quarters, or 1440 ticks. The
        // melody's 2400 ticks need 1.67 such bars, which rounds up to 2.
        EXPECT_EQ(rig.processor.melody.beats, 3);
        EXPECT_EQ(rig.processor.melody.bars, 2); // 2400 ticks in bars of 1440
    }
    EXPECT_EQ(rig.undoSteps(), 1);
    EXPECT_EQ(roll.getModel().beatsPerBar(), 3);
    base.metreList.setSelectedId(708, juce::sendNotificationSync);
    // A 7/8 bar is three and a half quarters, which a whole number of beats cannot express, so the
    // roll receives explicit bar starts. Seven eighths of 240 ticks put the second one at 1680.
    // The size is asserted before it is indexed.
    ASSERT_GE(roll.getModel().barStarts().size(), 3u);
    EXPECT_EQ(roll.getModel().barStarts()[1], 1680);

    // A metre not in the list shows 4/4 and leaves the melody as it is.
    {
        const Lock lock(rig.processor.stateLock);
        rig.processor.melody.timeNum = 3;
        rig.processor.melody.timeDen = 8;
    }
    // A second view is built on the same processor, because only the constructor maps a stored
    // metre to a list entry.
    TessaranEditor::BaseGenView fresh(rig.processor);
    EXPECT_EQ(fresh.metreList.getSelectedId(), 404);
    // The list shows 4/4 just as a fallback. Writing that back would change the piece merely by
    // opening the tab.
    EXPECT_EQ(rig.processor.melody.timeNum, 3);

    base.generateButton.onClick();
    EXPECT_TRUE(base.statusLabel.getText().startsWith(s("Base: ")));
    EXPECT_FALSE(rig.melodyNotes().empty());
    // The roll has to be given the new melody by the generation itself, since no refresh is called
    // here.
    EXPECT_EQ(roll.getModel().shownNotes().size(), rig.melodyNotes().size());

    // Dragging an empty melody drags nothing.
    {
        const Lock lock(rig.processor.stateLock);
        rig.processor.melody.notes.clear();
    }
    juce::StringArray files;
    // An empty melody must both refuse and leave the list untouched, so that no empty file is
    // dragged out.
    EXPECT_FALSE(roll.dragFilesProvider(files));
    EXPECT_TRUE(files.isEmpty());
}

TEST(OrchestrateView, DragsAndExportsReadBackByIndependentTools)
{
    Rig rig;
    auto& view = rig.view();
    rig.setMelody(16);
    view.generate();

    // The whole piece: the drag asks for "orquesta.mid", which mido reads as a type-1 file.
    juce::StringArray dragged;
    // Replaces the system drag with a recorder, so the press does not start a real one and the
    // exported path can be read.
    view.dragAllButton.externalDrag = [&](const juce::StringArray& files, juce::Component& source) {
        dragged = files;
        EXPECT_EQ(&source, &view.dragAllButton);
    };
    // This button starts its drag on the press; it needs no movement.
    view.dragAllButton.mouseDown(mouseAt(view.dragAllButton, { 5.0f, 5.0f }));
    ASSERT_EQ(dragged.size(), 1);
    EXPECT_TRUE(dragged[0].endsWith("orquesta.mid"));
    juce::String error;
    const auto piece = test_support::readWithMido(juce::File(dragged[0]), &error);
    ASSERT_FALSE(piece.isVoid()) << error;
    EXPECT_EQ((int) piece["type"], 1);
    // A single track would mean that the parts had been merged.
    EXPECT_GE(piece["tracks"].size(), 2);

    // One part from the roll.
    view.partList.setSelectedId(firstSoundingPart(rig.processor) + 1, juce::sendNotificationSync);
    juce::StringArray partFiles;
    // The provider is called directly, which writes the file without simulating the mouse
    // movement.
    ASSERT_TRUE(view.roll.dragFilesProvider(partFiles));
    ASSERT_EQ(partFiles.size(), 1);
    // The name counts parts from 1, as the list does, while the setting counts from 0.
    EXPECT_TRUE(partFiles[0].endsWith("pista_" + juce::String(rig.processor.editorSettings.pista + 1) + ".mid"));
    EXPECT_FALSE(test_support::readWithMido(juce::File(partFiles[0])).isVoid());

    // Stems: a copy with ".mid".
    const auto folder = testFolder("exports");
    std::vector<AskedDialog> asked;
    recordDialogs(view, asked);
    view.stemsButton.onClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].initial.getFileName(), "stems.mid");
    EXPECT_EQ(asked[0].flags & juce::FileBrowserComponent::warnAboutOverwriting,
              juce::FileBrowserComponent::warnAboutOverwriting);
    // The chosen extension is replaced, so "mis_stems.txt" is written as "mis_stems.mid" and the
    // status must name the real file.
    view.exportStems(folder.getChildFile("mis_stems.txt"));
    const auto stems = folder.getChildFile("mis_stems.mid");
    EXPECT_EQ(rig.status(), s("Stems guardados: ") + stems.getFullPathName());
    EXPECT_FALSE(test_support::readWithMido(stems).isVoid());

    // Reaper: the script beside "orquesta.mid" parses under Lua 5.4.
    view.reaperButton.onClick();
    // The script is written beside the MIDI file that was dragged before, so it is looked for as
    // its sibling.
    const auto script = juce::File(dragged[0]).getSiblingFile("orchestra_reaper.lua");
    EXPECT_EQ(rig.status(), s("Proyecto Reaper: ") + script.getFullPathName());
    juce::String luaOutput;
    // With -p, luac only parses the script. This proves its syntax, not what it does when run.
    EXPECT_EQ(run({ "luac5.4", "-p", script.getFullPathName() }, &luaOutput), 0) << luaOutput;

    // Project save: the name rules, the overwrite warning, and the file read by xmllint.
    view.saveProjectButton.onClick();
    // The recorder still holds the stems request at index 0, so the project dialog is the second
    // one.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, s("Guardar proyecto"));
    EXPECT_EQ(asked[1].initial.getFileName(), "proyecto.tessproj");
    EXPECT_EQ(asked[1].flags & juce::FileBrowserComponent::warnAboutOverwriting,
              juce::FileBrowserComponent::warnAboutOverwriting);
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // A name without an extension gets ".tessproj", and a name that already has one is kept as it
    // is, even an unknown one like ".v2".
    for (const auto c : { Case { "x", "x.tessproj" }, Case { "x.v2", "x.v2" }, Case { "y.tessproj", "y.tessproj" } })
    {
        view.saveProjectFile(folder.getChildFile(c.chosen));
        EXPECT_EQ(rig.status(), s("Proyecto guardado")) << c.chosen;
        const auto written = folder.getChildFile(c.written);
        ASSERT_TRUE(written.existsAsFile()) << c.chosen;
        juce::String xml;
        EXPECT_EQ(run({ "xmllint", "--noout", written.getFullPathName() }, &xml), 0) << xml;
    }
    EXPECT_FALSE(folder.getChildFile("x.v2.tessproj").exists());
    // Counted before the cancelled save, so a file written under any name would be noticed.
    const auto filesBefore = folder.findChildFiles(juce::File::findFiles, false).size();
    view.statusLine.setText("antes", juce::dontSendNotification);
    view.saveProjectFile({});
    EXPECT_EQ(rig.status(), "antes") << "a cancelled dialog changes nothing";
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), filesBefore);

    // Load: the project comes back and every tab is refreshed.
    bool loaded = false;
    view.onProjectLoaded = [&] { loaded = true; };
    // This reads the file that the first round of the loop wrote, so save and load are checked as
    // a pair.
    view.loadProjectFile(folder.getChildFile("x.tessproj"));
    EXPECT_EQ(rig.status(), s("Proyecto cargado"));
    EXPECT_TRUE(loaded);
}

TEST(OrchestrateView, ARenderWhileAudioBlocksArriveIsReadBackWithSoxi)
{
    Rig rig;
    auto& view = rig.view();
    rig.setSmallScore();
    // The watcher is ticked by hand because this test does not run the message loop.
    view.renderWatcherTick();
    EXPECT_FALSE(view.renderBar.isVisible()) << "hidden from the first tick on";

    std::vector<AskedDialog> asked;
    recordDialogs(view, asked);
    view.wavButton.onClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].initial.getFileName(), "orquesta.wav");
    EXPECT_EQ(asked[0].flags & juce::FileBrowserComponent::warnAboutOverwriting,
              juce::FileBrowserComponent::warnAboutOverwriting);

    const auto wav = testFolder("render").getChildFile("obra.wav");
    view.renderAudio(wav);
    EXPECT_EQ(rig.status(), s("Renderizando audio..."));
    EXPECT_FALSE(view.wavButton.isEnabled());
    EXPECT_TRUE(view.renderBar.isVisible());

    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    // The limit keeps a stalled render from hanging the whole test run.
    const auto until = juce::Time::getMillisecondCounter() + 60000;
    while (rig.processor.isRenderRunning() && juce::Time::getMillisecondCounter() < until)
    {
        // The audio callback runs on this thread while the render works on its own, as in a host
        // that keeps playing during an export. Yielding lets the render make progress on a machine
        // with few cores.
        rig.processor.processBlock(audio, midi);
        juce::Thread::yield();
    }
    // An assertion, not an expectation, because what follows would read an unfinished file.
    ASSERT_FALSE(rig.processor.isRenderRunning()) << "the render did not end within 60 s";
    // The end of the render reaches the view only through the watcher, so this tick restores the
    // button, hides the bar and takes the message.
    view.renderWatcherTick();
    EXPECT_FALSE(view.renderBar.isVisible());
    EXPECT_TRUE(view.wavButton.isEnabled());
    EXPECT_EQ(rig.status(), s("Audio exportado: ") + wav.getFullPathName());
    view.statusLine.setText("luego", juce::dontSendNotification);
    view.renderWatcherTick();
    EXPECT_EQ(rig.status(), "luego") << "the finished message shows once";

    juce::String channels, rate;
    ASSERT_EQ(run({ "soxi", "-c", wav.getFullPathName() }, &channels), 0);
    ASSERT_EQ(run({ "soxi", "-r", wav.getFullPathName() }, &rate), 0);
    EXPECT_EQ(channels.trim(), "2");
    EXPECT_EQ(rate.trim(), "44100");
    juce::String seconds;
    ASSERT_EQ(run({ "soxi", "-D", wav.getFullPathName() }, &seconds), 0);
    // Four quarters at 120 bpm last 2 s and the tail adds 3 s. The tolerance of 0.6 s leaves room
    // for block rounding and for the last note ending before its beat.
    EXPECT_NEAR(seconds.trim().getDoubleValue(), 2.0 + 3.0, 0.6) << "four quarters at 120 and the 3 s tail";
}

TEST(OrchestrateView, TheBarAndStatusFollowAWholeRenderWithNoAudioDevice)
{
    Rig rig;
    auto& view = rig.view();
    // The length matters: a short piece could finish between two looks at the bar, and no value on
    // the way would be seen.
    rig.setLongScore(150); // 300 s of music
    const auto wav = testFolder("no-device").getChildFile("entera.wav");

    // No audio block ever arrives: the watcher's own timer and the message loop only.
    view.renderAudio(wav);
    ASSERT_TRUE(rig.processor.isRenderRunning());
    EXPECT_EQ(rig.status(), s("Renderizando audio..."));
    // Holds the progress at each look while the bar is visible. The bar disappearing is the sign
    // that the watcher has seen the end.
    std::vector<double> shown;
    ASSERT_TRUE(rig.dispatchUntil([&] {
        if (view.renderBar.isVisible())
        {
            shown.push_back(view.renderProgress);
            EXPECT_FALSE(view.wavButton.isEnabled());
        }
        return ! view.renderBar.isVisible();
    })) << "the render did not finish within 60 s";

    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << "the bar only moves forward";
    // Values of 0 and 1 alone would also be sorted, so at least one has to lie strictly between
    // them.
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](double v) { return v > 0.0 && v < 1.0; }))
        << "the bar showed the render on its way (" << shown.size() << " looks)";
    EXPECT_TRUE(view.wavButton.isEnabled());
    EXPECT_EQ(rig.status(), s("Audio exportado: ") + wav.getFullPathName());
    juce::String seconds;
    ASSERT_EQ(run({ "soxi", "-D", wav.getFullPathName() }, &seconds), 0);
    EXPECT_NEAR(seconds.trim().getDoubleValue(), 300.0 + 3.0, 0.3);
}

TEST(OrchestrateView, ABankLoadOrAGenerationDuringARenderStopsItAndSaysSo)
{
    Rig rig;
    auto& view = rig.view();
    // The generation case needs a melody long enough to be accepted; a refused one would not stop
    // the render.
    rig.setMelody(16);
    const auto folder = testFolder("stopped");
    const auto wav = folder.getChildFile("parada.wav");
    struct Case
    {
        const char* name;
        std::function<void()> action;
        const char* status;
    } cases[] = {
        { "bank", [&] { view.loadBank(timBank); }, "Render detenido: se cargó otro banco de sonido" },
        { "generation", [&] { view.generate(); }, "Render detenido: se generó una obra nueva" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set again in each round, because a generation replaces the score and a long one is
        // needed for the action to arrive in the middle of the render.
        rig.setLongScore(150);
        // Puts an earlier export in place of the target. A stopped render has to leave it as it
        // was, so the new audio may not replace it before the render is complete.
        ASSERT_TRUE(wav.replaceWithText("anterior"));
        view.renderAudio(wav);
        ASSERT_TRUE(rig.processor.isRenderRunning());
        c.action();
        ASSERT_TRUE(rig.dispatchUntil([&] { return ! view.renderBar.isVisible(); }));
        EXPECT_TRUE(view.wavButton.isEnabled());
        EXPECT_EQ(rig.status(), s(c.status));
        EXPECT_EQ(wav.loadFileAsString(), "anterior");
        // The count of one is that earlier export; a temporary file beside it would make two.
        EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false).size(), 1) << "no partial file";
        juce::String message;
        // The watcher has already taken the message, so asking again gives nothing.
        EXPECT_FALSE(rig.processor.takeRenderMessage(message)) << "the sentence shows once";
    }
}

TEST(OrchestrateView, EveryFailureIsOneSentence)
{
    Rig rig;
    auto& view = rig.view();
    rig.setMelody(0);
    {
        const Lock lock(rig.processor.stateLock);
        // The score is emptied altogether, not just its parts, so the actions below also have to
        // cope with a score that has no part to index.
        rig.processor.score.clear();
    }
    const auto folder = testFolder("failures");
    const auto exportDir = exportFolder(trString("Tessaran"));

    // The toggle is set without notification and refreshRoll() then applies it, which leaves the
    // status line for the drag to write.
    view.editBaseToggle.setToggleState(true, juce::dontSendNotification);
    view.refreshRoll();
    juce::StringArray files;
    EXPECT_FALSE(view.roll.dragFilesProvider(files));
    // Saved now because the cases below overwrite the status. It is compared after the table.
    const auto emptyBase = rig.status();
    view.editBaseToggle.setToggleState(false, juce::dontSendNotification);
    view.refreshRoll();

    struct Case
    {
        const char* what;
        std::function<void()> act;
        juce::String expected;
    };
    // The cases run in order on one Rig with neither melody nor score. None of them may create
    // either, or the later ones would no longer fail.
    const Case cases[] = {
        { "generate", [&] { view.generate(); }, s("Faltan notas (mínimo 4)") },
        { "variations", [&] { view.createVariations(); }, s("Faltan notas (mínimo 4)") },
        { "play", [&] { view.playOrchestra(); }, s("Pulsa Generar antes de tocar la orquesta") },
        { "drag all",
          [&] {
              juce::StringArray f;
              view.provideWholeWorkDragFiles(f);
          },
          s("Primero pulsa Generar") },
        { "drag part",
          [&] {
              juce::StringArray f;
              view.roll.dragFilesProvider(f);
          },
          s("Primero pulsa Generar") },
        { "stems", [&] { view.exportStems(folder.getChildFile("s.mid")); }, s("Primero pulsa Generar") },
        { "reaper", [&] { view.exportReaperProject(); }, s("Pulsa Generar primero") },
        { "render", [&] { view.renderAudio(folder.getChildFile("r.wav")); }, s("No se pudo iniciar el render") },
        { "import", [&] { view.importMelodyFile(folder.getChildFile("nada.mid")); }, s("Import fallido") },
        { "load",
          [&] {
              folder.getChildFile("malo.tessproj").replaceWithText("<no");
              view.loadProjectFile(folder.getChildFile("malo.tessproj"));
          },
          s("Error al cargar") },
        { "save",
          [&] {
              // A folder already occupies the file's name, which makes the write fail whatever
              // rights the test runs with.
              folder.getChildFile("carpeta.tessproj").createDirectory();
              view.saveProjectFile(folder.getChildFile("carpeta.tessproj"));
          },
          s("Error al guardar") },
    };
    EXPECT_EQ(emptyBase, s("Base vacía: importa, captura o dibuja notas"));
    view.renderWatcherTick(); // the render bar shows until the watcher's first tick
    for (const auto& c : cases)
    {
        // The placeholder makes sure that each action writes its own sentence; two cases in a row
        // may expect the same one.
        view.statusLine.setText("-", juce::dontSendNotification);
        c.act();
        EXPECT_EQ(rig.status(), c.expected) << c.what;
    }
    EXPECT_TRUE(view.wavButton.isEnabled()) << "a render that failed to start";
    EXPECT_FALSE(view.renderBar.isVisible());

    // With a piece: a stems copy that cannot be written and Reaper files that cannot be written.
    rig.setSmallScore();
    // Creating the inner file also creates the folder "bloqueado.mid". Not being empty, it cannot
    // simply be replaced by the stems file of that name.
    folder.getChildFile("bloqueado.mid").getChildFile("dentro.txt").create();
    view.exportStems(folder.getChildFile("bloqueado"));
    EXPECT_EQ(rig.status(), s("No se pudieron guardar los stems en ") + folder.getChildFile("bloqueado.mid").getFullPathName());
    const auto lua = exportDir.getChildFile("orchestra_reaper.lua");
    // A script from an earlier export may lie here as a plain file, and no folder of that name
    // could then be made over it.
    lua.deleteRecursively();
    lua.getChildFile("dentro.txt").create();
    view.exportReaperProject();
    EXPECT_TRUE(rig.status().isNotEmpty());
    EXPECT_TRUE(rig.status().contains("orchestra_reaper.lua")) << rig.status();
    // The error has to name the file, so this makes sure that it is not the success sentence,
    // which names it as well.
    EXPECT_FALSE(rig.status().startsWith(s("Proyecto Reaper: ")));
    // The export folder is shared with other tests, so the obstacle is removed again.
    lua.deleteRecursively();

    // A bank that cannot be loaded: the player's own error, the previous bank kept.
    const auto bad = folder.getChildFile("roto.sf2");
    // The header tag looks right but nothing valid follows, so the failure comes from reading the
    // bank and not from its name or extension.
    bad.replaceWithText("RIFF nada");
    view.loadBank(bad);
    EXPECT_TRUE(rig.status().startsWith(s("No se pudo cargar el banco: ")));
    EXPECT_TRUE(rig.status().endsWith(rig.processor.sampler.getLastError())) << rig.status();
    // The failed load must leave the old bank in use, and the button has to go on naming it.
    EXPECT_EQ(rig.processor.sampler.getBankPath(), timBank);
    EXPECT_EQ(view.bankButton.getButtonText(), "TimGM6mb.sf2");
}

TEST(OrchestrateView, BankChoiceAndPlaybackFromTheRoll)
{
    Rig rig;
    auto& view = rig.view();
    // An SFZ file describes one instrument, so its folder is taken as the bank. A SoundFont is a
    // bank by itself and is returned unchanged, in upper case too.
    EXPECT_EQ(OrchestrateController::bankFileFor(juce::File("/b/cuerdas/violin.sfz")), juce::File("/b/cuerdas"));
    EXPECT_EQ(OrchestrateController::bankFileFor(juce::File("/b/banco.SF2")), juce::File("/b/banco.SF2"));

    // Choosing an SFZ file loads the folder that holds it.
    const auto folder = testFolder("sfz");
    {
        juce::AudioBuffer<float> tone(1, 4410);
        // 0.0627 radians per sample at 44100 Hz is about 440 Hz, the pitch of key 69, which the
        // SFZ files give as the centre of the sample.
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample(0, i, 0.3f * std::sin(0.0627f * (float) i));
        auto stream = std::make_unique<juce::FileOutputStream>(folder.getChildFile("tono.wav"));
        ASSERT_TRUE(stream->openedOk());
        std::unique_ptr<juce::AudioFormatWriter> writer(
            juce::WavAudioFormat().createWriterFor(stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE(writer, nullptr);
        // Once created, the writer owns the stream, so the unique_ptr gives it up. Releasing it
        // before the null check would leak it on failure. The end of the scope destroys the
        // writer, which completes the file before the bank is loaded.
        stream.release();
        writer->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    }
    folder.getChildFile("flauta.sfz").replaceWithText("<region> sample=tono.wav lokey=0 hikey=127 pitch_keycenter=69\n");
    folder.getChildFile("oboe.sfz").replaceWithText("<region> sample=tono.wav lokey=0 hikey=127 pitch_keycenter=69\n");
    view.loadBank(folder.getChildFile("oboe.sfz"));
    EXPECT_EQ(rig.status(), s("Banco: ") + rig.processor.sampler.getBankSummary());
    EXPECT_EQ(rig.processor.sampler.getNumPresets(), 2) << "every SFZ file of the folder";
    EXPECT_EQ(view.timbreList.getNumItems(), 2);
    EXPECT_EQ(view.layerList.getNumItems(), 3);
    EXPECT_EQ(view.layerList.getItemText(0), s("Ningún timbre"));
    view.loadBank(timBank);
    EXPECT_EQ(view.bankButton.getButtonText(), "TimGM6mb.sf2");

    // Playback from a cursor in bar 5; the roll's play resumes a paused player.
    rig.setSmallScore();
    {
        const Lock lock(rig.processor.stateLock);
        // The extra note lies in bar 5, which starts at tick 7680. Without it the part would end
        // in bar 1 and the cursor might not be placeable there.
        rig.processor.score[0].push_back(testing_support::note(0, 72, 4 * 1920 + 480, 480));
    }
    view.partList.setSelectedId(1, juce::sendNotificationSync);
    // The cursor is set from a pixel, so the tick is first turned into an x. The assertion checks
    // that the round trip gives back the same tick.
    view.roll.getModel().setCursorFromX(view.roll.getModel().tickToX(4 * 1920));
    ASSERT_EQ(view.roll.getCursor(), 4 * 1920) << "the roll shows the whole part";
    view.playOrchestraButton.onClick();
    EXPECT_TRUE(rig.processor.player.playing.load());
    // No audio block runs in this test, so the position stays where playback put it and can be
    // compared exactly.
    EXPECT_DOUBLE_EQ(rig.processor.player.position.load(), 4.0 * 1920);
    // The roll does not follow the player by itself: this tick copies the playing state to its
    // button and the position to its playhead.
    view.timerTick();
    EXPECT_TRUE(view.roll.getPlayButton().getToggleState());
    EXPECT_EQ(view.roll.getModel().playheadTick(), 4 * 1920);

    // 2000 differs from the cursor's 7680, so resuming and restarting can be told apart.
    rig.processor.seekPlayback(2000);
    rig.processor.pausePlayback();
    view.roll.getPlayButton().onClick();
    EXPECT_TRUE(rig.processor.player.playing.load());
    EXPECT_DOUBLE_EQ(rig.processor.player.position.load(), 2000.0) << "resumed where it paused";
    view.roll.getPlayButton().onClick();
    EXPECT_DOUBLE_EQ(rig.processor.player.position.load(), 4.0 * 1920) << "while playing it restarts from the cursor";
    view.roll.getStopButton().onClick();
    view.timerTick();
    EXPECT_FALSE(view.roll.getPlayButton().getToggleState());
    // A playhead of -1 means that none is drawn.
    EXPECT_EQ(view.roll.getModel().playheadTick(), -1);
}

TEST(OrchestrateView, LearnedStyleLabelAndForget)
{
    Rig rig;
    auto& view = rig.view();
    EXPECT_EQ(view.learnedStyleLabel.getText(), OrchestrateController::learnedStyleText());
    EXPECT_TRUE(view.learnedStyleLabel.getText().contains(s(" notas aprendidas · peso ")));
    view.forgetStyleButton.onClick();
    EXPECT_EQ(rig.status(), s("Estilo aprendido borrado"));
    EXPECT_EQ(view.learnedStyleLabel.getText(), s("0 notas aprendidas · peso 0%"));
    EXPECT_EQ(rig.processor.getUndoLabel(), s("olvidar tu estilo"));
    rig.clock += 5000;
    // The toggle is set silently and the handler called once, past the merge window so that the
    // change stays apart from the forgetting step.
    view.learnToggle.setToggleState(false, juce::dontSendNotification);
    view.learnToggle.onClick();
    EXPECT_FALSE(engine::LearnedStyleModel::instance().isEnabled());
    view.learnToggle.setToggleState(true, juce::dontSendNotification);
    rig.clock += 5000;
    view.learnToggle.onClick();
    // The model is a single instance for the whole process, so the test also leaves learning
    // switched on for those that follow.
    EXPECT_TRUE(engine::LearnedStyleModel::instance().isEnabled());
}

TEST(FullDragButton, DragsOnlyWhatTheProviderGives)
{
    TessaranEditor::FullDragButton button("Arrastrar");
    button.setSize(100, 28);
    button.setVisible(true);
    int drags = 0;
    juce::StringArray seen;
    button.externalDrag = [&](const juce::StringArray& files, juce::Component&) {
        ++drags;
        seen = files;
    };
    struct Case
    {
        bool result;
        juce::StringArray files;
        int drags;
    };
    // A drag needs both a true result and at least one path. The first case has a path but a false
    // result, the second a true result but no path.
    const Case cases[] = { { false, { "/a.mid" }, 0 }, { true, {}, 0 }, { true, { "/a.mid", "/b.mid" }, 1 } };
    for (const auto& c : cases)
    {
        drags = 0;
        button.pathsProvider = [&](juce::StringArray& files) {
            files.addArray(c.files);
            return c.result;
        };
        button.mouseDown(mouseAt(button, { 4.0f, 4.0f }));
        EXPECT_EQ(drags, c.drags);
        if (c.drags == 1)
        {
            EXPECT_EQ(seen, c.files);
        }
        // When a drag starts, the button must not stay pressed, since the release may go to the
        // program that receives the files.
        EXPECT_EQ(button.isDown(), c.drags == 0) << "an ordinary press when nothing is dragged";
        // The release is sent through the base class, where mouseUp is public. It ends the
        // ordinary press, so the next round starts with the button up.
        static_cast<juce::Component&>(button).mouseUp(mouseAt(button, { 4.0f, 4.0f }));
    }
}

TEST(OrchestrateView, SnapshotsOfBothTabsAfterAGeneration)
{
    Rig rig;
    rig.setMelody(16);
    rig.view().generate();
    // The selected part is set explicitly to one with notes, so that the images show a filled
    // roll.
    rig.view().partList.setSelectedId(firstSoundingPart(rig.processor) + 1, juce::sendNotificationSync);
    rig.base().showBaseMelody();
    rig.base().generateBase();
    // One tick hides the render bar, which would otherwise be in the images and in the check of
    // the bounds.
    rig.view().renderWatcherTick();
    for (const auto size : { juce::Point<int>(680, 800), juce::Point<int>(1100, 900) })
    {
        rig.editor->setSize(size.x, size.y);
        // The page has to be selected before it is measured, since the tab component lays out the
        // page it shows. Index 0 is Orchestrate and 1 the base melody.
        for (int tab = 0; tab < 2; ++tab)
        {
            rig.editor->getTabs().setCurrentTabIndex(tab);
            auto& view = tab == 0 ? (juce::Component&) rig.view() : (juce::Component&) rig.base();
            SCOPED_TRACE(juce::String(tab) + " at " + size.toString());
            EXPECT_GT(view.getWidth(), 0);
            view_test::snapshot(*rig.editor, "tab" + juce::String(tab) + "-generated-" + juce::String(size.x));
            child_bounds::expectSane(view, view.getName());
        }
    }
    EXPECT_GT(rig.view().roll.getModel().shownNotes().size(), 0u);
    EXPECT_TRUE(rig.view().reportBox.getText().isNotEmpty());
}
