#pragma once
/*  TessaranEditor::OrchestrateView: tab 0, tr("Orquestar"), of the editor.

    The place where a piece is made: style, structure and texture, the
    learned-style switches, per-part sound (timbre, layered timbre and its mix,
    articulation), global reverb, volume and release; importing, capturing and
    editing the base melody; "Generar", variations, A/B and undo; playback; the
    exports to the DAW; the sound bank and its download; the harmonic report;
    and a piano roll that shows the base melody (editable) or the selected part
    of the generated score.

    The view fills and syncs its controls; what a control does is an action of
    its OrchestrateController (OrchestrateController.h), whose outcome sentence
    goes to the status line. Its 100 ms timer follows the player and the bank
    download; its RenderWatcher (120 ms) follows a WAV render.

    Created by TessaranEditor with the processor, which outlives it; message
    thread only.
*/
#include "editor/FileChooserKeeper.h"
#include "editor/FullDragButton.h"
#include "editor/MidiRoll.h"
#include "editor/OrchestrateController.h"
#include "editor/StatusLine.h"
#include "editor/TessaranEditor.h"

#include <functional>
#include <memory>

class TessaranEditor::OrchestrateView : public juce::Component, private juce::Timer
{
public:
    explicit OrchestrateView(TessaranProcessor& processor);
    ~OrchestrateView() override;

    void resized() override;

    //==============================================================================
    // What the editor shell uses of this tab

    /** Sets every control from the processor, without change notifications. */
    void syncFromProcessor();
    /** Points the roll at the base melody or at the selected part. */
    void refreshRoll();

    /** Set by the editor: after a project was loaded here. */
    std::function<void()> onProjectLoaded;
    /** Set by the editor: after the base melody changed here. */
    std::function<void()> onBaseMelodyChanged;
    /** The generate action; the view sets it itself, the editor reuses it for the Structure tab. */
    std::function<void()> generateAction;

    /** A file dialog the tab asks for: title, initial file or folder, patterns and the
        juce::FileBrowserComponent flags (open, or save with the overwrite warning). */
    struct DialogRequest
    {
        juce::String title;
        juce::File initial;
        juce::String patterns;
        int flags = 0;
    };
    /** Launches a file dialog; empty means a native juce::FileChooser launched through
        TessaranEditor::launchFileChooser with this view as owner (tests replace it). */
    std::function<void(const DialogRequest&, fileChooserKeeper::Callback)> launchDialog;

    //==============================================================================
    // Fill and sync
    void showPartSettings();
    void fillTimbreLists();
    void updateBankControls();
    void updateDownloadPanel();
    void updateLearnedStyleLabel();
    void fillVariationList();
    /** The undo and A/B buttons from the history. */
    void updateHistoryButtons();

    //==============================================================================
    // Actions (the controls call these; tests call them too)
    void generate();
    void createVariations();
    void activateVariation();
    void toggleAB();
    void undo();
    void importMelodyFile(const juce::File& file);
    void toggleCapture();
    void baseNotesEdited();
    void playOrchestra();
    void playFromRoll();
    bool provideWholeWorkDragFiles(juce::StringArray& files);
    bool provideRollDragFiles(juce::StringArray& files);
    void exportStems(const juce::File& chosen);
    void exportReaperProject();
    void renderAudio(const juce::File& file);
    void saveProjectFile(const juce::File& chosen);
    void loadProjectFile(const juce::File& file);
    void loadBank(const juce::File& chosen);
    void downloadButtonClicked();
    /** One tick of the render watcher. */
    void renderWatcherTick();
    /** One tick of the tab's 100 ms timer. */
    void timerTick() { timerCallback(); }

    bool isEditingBase() const noexcept { return editBaseToggle.getToggleState(); }
    OrchestrateController& getController() noexcept { return controller; }

    //==============================================================================
    // Controls
    /** Shown in the editor's header on every tab; the editor makes them its own children. */
    juce::TextButton undoButton;
    juce::TextButton abButton { "A/B" };
    /** Never added to the tab: they hold the save and load actions the project menu runs. */
    juce::TextButton saveProjectButton;
    juce::TextButton loadProjectButton;
    /** Every action writes its outcome here: across the whole tab at its bottom, wrapped
        into the lines the text needs, the whole text as its tooltip. */
    StatusLine statusLine;

    /** The left column (sound, base melody, generate, the DAW group) scrolls when the tab is
        shorter than the column; the status line stays below both columns. */
    juce::Viewport leftViewport;
    juce::Component leftColumn;

    juce::GroupComponent soundGroup, baseGroup, dawGroup, reportGroup, rollGroup;
    juce::Label styleLabel, structureLabel;
    juce::ComboBox styleList, structureList, textureList;
    juce::ToggleButton fullOrchestraToggle, autoInstrumentsToggle, learnToggle, useImportedToggle;
    juce::TextButton forgetStyleButton;
    juce::Label learnedStyleLabel;
    juce::Label articulationLabel, reverbLabel, volumeLabel, releaseLabel;
    juce::ComboBox articulationList;
    juce::Slider reverbSlider, volumeSlider, releaseSlider;

    juce::TextButton importButton, captureButton;
    juce::Label midiInputLabel;
    juce::ComboBox midiInputList;
    juce::ToggleButton editBaseToggle;

    juce::TextButton generateButton, playOrchestraButton;
    juce::ComboBox variationList;
    juce::TextButton variationsButton;

    FullDragButton dragAllButton;
    double renderProgress = 0.0;
    juce::ProgressBar renderBar { renderProgress };
    juce::TextButton stemsButton, reaperButton, wavButton;

    juce::TextEditor reportBox;
    juce::Label partLabelText, timbreLabel, noteLengthLabel, bankLabel, mixLabel;
    juce::ComboBox partList, timbreList, noteLengthList, layerList;
    juce::TextButton bankButton, downloadButton;
    double downloadProgress = 0.0;
    juce::ProgressBar downloadBar { downloadProgress };
    juce::Slider mixSlider;
    MidiRoll roll;

    /** The render watcher: a timer (120 ms) that runs its callback. */
    class RenderWatcher : public juce::Timer
    {
    public:
        explicit RenderWatcher(std::function<void()> tick) : callback(std::move(tick)) {}
        void timerCallback() override
        {
            if (callback)
                callback();
        }

    private:
        std::function<void()> callback;
    };
    RenderWatcher& getRenderWatcher() noexcept { return *renderWatcher; }

private:
    void timerCallback() override;
    void setStatus(const juce::String& text);
    void setStatusWhenNotEmpty(const juce::String& text);
    void show(const ActionOutcome& outcome);
    void showResult();
    /** After a generation: a part with notes when the chosen one has none. */
    void showPartWithNotes();
    /** The track list marks the parts that have notes in the shown score. */
    void markTracksWithNotes();
    void launch(const DialogRequest& request, fileChooserKeeper::Callback callback);
    /** The settings the controls open with, read once under the state lock. */
    struct StoredSettings
    {
        GenerationSettings generation;
        int part = 10, midiInput = 0;
    };
    // Builders, one per group: texts, items, stored values and tooltips.
    void buildControls();
    void buildSoundGroup(const StoredSettings& stored);
    void buildBaseGroup();
    void buildGenerateRows();
    void buildDawGroup();
    void buildReport();
    void buildRollGroup(const StoredSettings& stored);
    void connectActions();

    // Layout, one function per group
    void layoutLeftColumn(juce::Rectangle<int> area);
    void layoutSoundGroup(juce::Rectangle<int> group, bool narrow);
    void layoutBaseGroup(juce::Rectangle<int> group, bool narrow);
    /** The generate row and the variations row, taken off the top of `left`. */
    void layoutGenerateRows(juce::Rectangle<int>& left);
    void layoutDawGroup(juce::Rectangle<int> group, bool narrow);
    void layoutRightColumn(juce::Rectangle<int> area);
    void layoutRollGroup(juce::Rectangle<int> group);

    /** Below this inner width the left column's groups put their pairs on rows of their own. */
    static constexpr int narrowColumn = 260;

    TessaranProcessor& processor;
    OrchestrateController controller;
    std::unique_ptr<RenderWatcher> renderWatcher;
    int lastDownloadState = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrchestrateView)
};
