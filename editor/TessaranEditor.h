#pragma once
/*  TessaranEditor: the window of the program and of the instrument plug-in.

    A 44-pixel header (background picture, emblem, title, subtitle, undo and
    A/B buttons, project menu button, language list) above a tab component
    with the six tabs. Created by TessaranProcessor::createEditor and owned by
    the standalone window or the host, which delete it before the processor.
    It keeps a reference to the processor, pulls what it shows from it (the
    model broadcasts nothing) and calls its operations; it and its views fill
    the processor's three callbacks on construction and it clears them in its
    destructor.

    Types that go with it: the nested tab views (one header each in editor/:
    OrchestrateView.h, BaseGenView.h, StructureView.h, RecipesView.h,
    BounceView.h; the balance tab is balance/EquilibrioView.h), the look and
    feel (TessLookAndFeel.h), the header layout (HeaderLayout.h) and the
    process-wide keeper of file dialogs (FileChooserKeeper.h).

    Message thread only.
*/
#include "editor/FileChooserKeeper.h"
#include "editor/TessLookAndFeel.h"
#include "processor/TessaranProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class EquilibrioView;

namespace tessaran_editor_detail
{
/** Sets the process-wide language from "idioma.txt" before the editor's base is built. */
struct StoredLanguageFirst
{
    StoredLanguageFirst();
};
}

class TessaranEditor : private tessaran_editor_detail::StoredLanguageFirst,
                       public juce::AudioProcessorEditor,
                       public juce::FileDragAndDropTarget
{
public:
    class OrchestrateView;
    class BaseGenView;
    class StructureView;
    class RecipesView;
    class BounceView;
    class FullDragButton;

    explicit TessaranEditor(TessaranProcessor& processor);
    ~TessaranEditor() override;

    //==============================================================================
    // Component and drop target
    void paint(juce::Graphics& g) override;
    void resized() override;
    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    //==============================================================================
    // Operations
    /** Fills every view from the processor, then updates the undo button. */
    void refreshAllViews();
    /** Enables and labels the header's undo button from the processor's undo history. */
    void updateUndoButton();
    /** The project button's action: a menu to save or load the project. */
    void showProjectMenu();
    /** What the project menu does with its result: 1 save, 2 load (the Orchestrate tab's hidden
        buttons' actions, when set); anything else, a dismissed menu included, nothing. */
    void projectMenuChosen(int result);
    /** The language list's action: writes "idioma.txt" and tells how to apply it. */
    void languageChanged();

    /** Launches a file dialog through the process-wide keeper (see FileChooserKeeper.h);
        `callback` runs only while `owner` (when given) still exists. */
    static void launchFileChooser(std::unique_ptr<juce::FileChooser> chooser, int flags, fileChooserKeeper::Callback callback,
                                  juce::Component* owner = nullptr);

    /** Index in `files` of the first path ending in ".mid" or ".midi" (any case); -1 when none. */
    static int firstMidiFile(const juce::StringArray& files);

    /** Shows `text` in the header (in place of the subtitle until the tab changes) and in the
        Orchestrate tab's status line. */
    void setStatus(const juce::String& text);
    /** The header's status text; empty when the subtitle shows. */
    juce::String getStatusText() const { return headerStatus; }

    //==============================================================================
    // Parts (tests and the tabs' wiring)
    static constexpr int numTabs = 6;
    static constexpr juce::uint32 tabColour = 0xa8101219;

    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    juce::ComboBox& getLanguageList() noexcept { return languageList; }
    juce::TextButton& getProjectButton() noexcept { return projectButton; }
    TessLookAndFeel& getTessLookAndFeel() noexcept { return lookAndFeel; }
    OrchestrateView& getOrchestrateView() noexcept { return *orchestrateView; }
    BaseGenView& getBaseGenView() noexcept { return *baseGenView; }
    StructureView& getStructureView() noexcept { return *structureView; }
    RecipesView& getRecipesView() noexcept { return *recipesView; }
    BounceView& getBounceView() noexcept { return *bounceView; }
    EquilibrioView& getEquilibrioView() noexcept { return *equilibrioView; }

private:
    /** Every 400 ms: stores and refreshes a newly shown tab, follows the undo history. */
    class TabWatcher : public juce::Timer
    {
    public:
        explicit TabWatcher(TessaranEditor& owner) : editor(&owner) {}
        void timerCallback() override;

    private:
        TessaranEditor* editor;
        int lastTab = -1;
    };

    /** Stores and refreshes the tab now shown; a change from another tab clears the header status. */
    void showTabChanged(int index, bool fromAnotherTab);

    TessaranProcessor& processor;
    TessLookAndFeel lookAndFeel;
    juce::Rectangle<int> headerArea;
    juce::ComboBox languageList;
    juce::TextButton projectButton;
    int titleRight = 0;
    juce::TooltipWindow tooltipWindow { this, 700 };
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    std::unique_ptr<OrchestrateView> orchestrateView;
    std::unique_ptr<BaseGenView> baseGenView;
    std::unique_ptr<StructureView> structureView;
    std::unique_ptr<RecipesView> recipesView;
    std::unique_ptr<BounceView> bounceView;
    std::unique_ptr<EquilibrioView> equilibrioView;
    TabWatcher tabWatcher { *this };
    juce::String headerStatus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessaranEditor)
};
