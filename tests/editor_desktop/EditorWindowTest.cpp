// The real editor in a window on a virtual display: screenshots of every tab
// at the default and the minimum size (taken from the X server), checked for
// content and for children that stay inside their parents without overlapping
// their siblings; a WAV render in the window of a program with no audio device,
// its bar on the way and its status at the end; file dialogs whose view or
// window goes while they are open.
#include "editor/FileChooserKeeper.h"
#include "editor/OrchestrateView.h"
#include "editor/TessaranEditor.h"

#include "translation/Translation.h"
#include "tests/editor/ChildBounds.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
/** Under a bare X server a program that is not a framework application gets no X error
    handler, and the first window dies on a BadAtom; errors are ignored instead. */
void ignoreXErrors()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    if (void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
    {
        using Handler = int (*)(void*, void*);
        using SetHandler = Handler (*)(Handler);
        if (auto set = (SetHandler) dlsym(x11, "XSetErrorHandler"))
            set([](void*, void*) { return 0; });
    }
}

void dispatchFor(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

juce::File artefacts()
{
    const juce::File folder(TESSARAN_ARTEFACT_DIR);
    folder.createDirectory();
    return folder;
}

/** Takes the screen from the X server and keeps the part `area` covers; the number of colours in it. */
int screenshot(juce::Rectangle<int> area, const juce::File& target)
{
    target.deleteFile();
    const auto command = "xwd -root -silent | /usr/bin/convert xwd:- -crop " + juce::String(area.getWidth()) + "x"
                         + juce::String(area.getHeight()) + "+" + juce::String(area.getX()) + "+" + juce::String(area.getY())
                         + " +repage 'png:" + target.getFullPathName() + "'";
    if (std::system(command.toRawUTF8()) != 0)
        return 0;
    const auto count = "/usr/bin/convert '" + target.getFullPathName() + "' -format '%k' info:";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(count.toRawUTF8(), "r"), pclose);
    if (pipe == nullptr)
        return 0;
    int colours = 0;
    return std::fscanf(pipe.get(), "%d", &colours) == 1 ? colours : 0;
}

/** Sixteen quarter notes at 480 ticks a quarter, and the melody's bars after them. */
void setSixteenNoteMelody(TessaranProcessor& processor)
{
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        for (int i = 0; i < 16; ++i)
            processor.melody.notes.push_back({ 60 + (i * 7) % 12, i * 480, 480, 90, 0, 0 });
        processor.melody.ppq = 480;
    }
    processor.updateMelodyBars();
}

/** A window like the standalone program's: the editor as content, the framework's title bar. */
class EditorWindow : public juce::DocumentWindow
{
public:
    explicit EditorWindow(TessaranProcessor& processor)
        : juce::DocumentWindow("Tessaran", juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(false);
        setContentOwned(processor.createEditor(), true);
        setTopLeftPosition(20, 20);
        setVisible(true);
    }
    void closeButtonPressed() override {}
    TessaranEditor& editor() { return *dynamic_cast<TessaranEditor*>(getContentComponent()); }
};

juce::FileChooserDialogBox* openDialog()
{
    auto* modal = juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal->getNumModalComponents(); ++i)
        if (auto* box = dynamic_cast<juce::FileChooserDialogBox*>(modal->getModalComponent(i)))
            return box;
    return nullptr;
}

std::unique_ptr<juce::FileChooser> ownChooser()
{
    // The framework's own dialog (not a native one), so the test can close it.
    return std::make_unique<juce::FileChooser>("Importar", juce::File(testing_support::temporaryHome()), "*.mid", false);
}

constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
}

TEST(EditorWindow, ScreenshotsOfEveryTabAtTheDefaultAndTheMinimumSize)
{
    ignoreXErrors();
    TessaranProcessor processor;
    EditorWindow window(processor);
    auto& editor = window.editor();
    struct Size
    {
        int width, height;
        const char* name;
    };
    for (const auto size : { Size { 680, 800, "default" }, Size { 560, 620, "minimum" } })
    {
        editor.setSize(size.width, size.height);
        dispatchFor(300);
        ASSERT_EQ(editor.getWidth(), size.width);
        for (int tab = 0; tab < TessaranEditor::numTabs; ++tab)
        {
            SCOPED_TRACE(juce::String(size.name) + " tab " + juce::String(tab));
            editor.getTabs().setCurrentTabIndex(tab);
            dispatchFor(250);
            const auto file = artefacts().getChildFile("window-tab" + juce::String(tab) + "-" + size.name + ".png");
            const int colours = screenshot(editor.getScreenBounds(), file);
            EXPECT_GE(colours, 100) << file.getFullPathName();
            EXPECT_TRUE(juce::Desktop::getInstance().getDisplays().getTotalBounds(true).contains(window.getScreenBounds()));
            child_bounds::expectSane(editor, "editor");
        }
    }
}

TEST(EditorWindow, ScreenshotsOfTheOrchestrateAndBaseMelodyTabsAfterAGeneration)
{
    ignoreXErrors();
    TessaranProcessor processor;
    setSixteenNoteMelody(processor);
    EditorWindow window(processor);
    auto& editor = window.editor();
    editor.setSize(900, 800);
    auto& orchestrate = editor.getOrchestrateView();
    orchestrate.generateButton.onClick();
    {
        // Show a part that sounds in this piece.
        int part = 0;
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        while (part + 1 < (int) processor.score.size() && processor.score[(size_t) part].empty())
            ++part;
        orchestrate.partList.setSelectedId(part + 1, juce::sendNotificationSync);
    }
    dispatchFor(400);
    for (int tab = 0; tab < 2; ++tab)
    {
        SCOPED_TRACE("tab " + juce::String(tab));
        editor.getTabs().setCurrentTabIndex(tab);
        dispatchFor(250);
        const auto file = artefacts().getChildFile("window-tab" + juce::String(tab) + "-generated.png");
        EXPECT_GE(screenshot(editor.getScreenBounds(), file), 100) << file.getFullPathName();
        child_bounds::expectSane(editor, "editor");
    }
    EXPECT_FALSE(orchestrate.roll.getModel().shownNotes().empty());
    EXPECT_FALSE(orchestrate.renderBar.isVisible()) << "the render watcher ran on the message loop";
}

TEST(EditorWindow, AWavRenderWithNoAudioDeviceShowsItsBarAndFinishes)
{
    ignoreXErrors();
    TessaranProcessor processor; // no device: no audio block ever arrives
    setSixteenNoteMelody(processor);
    EditorWindow window(processor);
    auto& editor = window.editor();
    editor.setSize(900, 800);
    auto& orchestrate = editor.getOrchestrateView();
    orchestrate.generateButton.onClick();
    {
        // A long piece, so that the bar is seen on its way: the generated parts repeated.
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        int end = 0;
        for (const auto& part : processor.score)
            for (const auto& n : part)
                end = std::max(end, n.start + n.duration);
        for (auto& part : processor.score)
        {
            const auto once = part;
            for (int copy = 1; copy < 3 && end > 0; ++copy)
                for (auto n : once)
                {
                    n.start += copy * end;
                    part.push_back(n);
                }
        }
    }
    dispatchFor(300);

    const auto wav = juce::File(testing_support::temporaryHome()).getChildFile("ventana.wav");
    orchestrate.renderAudio(wav); // what the save dialog hands over
    ASSERT_TRUE(processor.isRenderRunning());
    bool seenOnItsWay = false;
    const auto until = juce::Time::getMillisecondCounter() + 120000;
    while (orchestrate.renderBar.isVisible() && juce::Time::getMillisecondCounter() < until)
    {
        dispatchFor(40);
        if (! seenOnItsWay && orchestrate.renderProgress > 0.05 && orchestrate.renderProgress < 0.9)
        {
            seenOnItsWay = true;
            EXPECT_FALSE(orchestrate.wavButton.isEnabled());
            const auto file = artefacts().getChildFile("window-render-running.png");
            EXPECT_GE(screenshot(editor.getScreenBounds(), file), 100) << file.getFullPathName();
        }
    }
    EXPECT_TRUE(seenOnItsWay) << "the bar never showed the render on its way";
    EXPECT_FALSE(orchestrate.renderBar.isVisible()) << "the render did not finish within 120 s";
    EXPECT_TRUE(orchestrate.wavButton.isEnabled());
    EXPECT_EQ(orchestrate.statusLine.getText(), trString("Audio exportado: ") + wav.getFullPathName());
    EXPECT_GT(wav.getSize(), 44100 * 4 * 10);
    dispatchFor(200);
    const auto file = artefacts().getChildFile("window-render-finished.png");
    EXPECT_GE(screenshot(editor.getScreenBounds(), file), 100) << file.getFullPathName();
}

TEST(FileDialogs, ACallbackWhoseViewHasGoneDoesNotRun)
{
    ignoreXErrors();
    auto owner = std::make_unique<juce::Component>("view");
    int delivered = 0;
    fileChooserKeeper::launch(
        ownChooser(), openFlags,
        [&, view = owner.get()](const juce::FileChooser&) {
            view->setName("touched"); // would be a use after free if it ran
            ++delivered;
        },
        owner.get());
    dispatchFor(200);
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(fileChooserKeeper::numKept(), 1);

    owner.reset();
    dialog->exitModalState(0);
    dispatchFor(300);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(fileChooserKeeper::numKept(), 0); // freed all the same
}

TEST(FileDialogs, AResultStillReachesAViewThatLives)
{
    ignoreXErrors();
    juce::Component owner("view");
    int delivered = 0;
    bool empty = false;
    fileChooserKeeper::launch(
        ownChooser(), openFlags,
        [&](const juce::FileChooser& chooser) {
            ++delivered;
            empty = chooser.getResult() == juce::File();
        },
        &owner);
    dispatchFor(200);
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    dialog->exitModalState(0); // cancelled
    dispatchFor(300);
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(empty);
    EXPECT_EQ(fileChooserKeeper::numKept(), 0);
}

TEST(FileDialogs, ClosingTheWindowWithADialogOpenIsSafe)
{
    ignoreXErrors();
    TessaranProcessor processor;
    int delivered = 0;
    {
        EditorWindow window(processor);
        dispatchFor(200);
        auto* view = &window.editor().getOrchestrateView();
        TessaranEditor::launchFileChooser(
            ownChooser(), openFlags,
            [&delivered, view](const juce::FileChooser&) {
                view->statusLine.setText("Import fallido", juce::dontSendNotification);
                ++delivered;
            },
            view);
        dispatchFor(200);
        ASSERT_NE(openDialog(), nullptr);
    } // the window and its editor go while the dialog is open
    dispatchFor(200);
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr); // the dialog keeps working
    dialog->exitModalState(0);
    dispatchFor(300);
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(fileChooserKeeper::numKept(), 0);
    EXPECT_FALSE(processor.onUndoRestored || processor.onLearnedStyleChanged || processor.onRecipesChanged);
}
