#pragma once
/*  TessaranEditor::OrchestrateView: tab 0, tr("Orquestar"), of the editor.

    For now an empty view: it paints nothing but its background and offers the
    members the editor shell calls and fills. Created by TessaranEditor with the
    processor, which outlives it; message thread only.
*/
#include "editor/TessaranEditor.h"

#include <functional>

class TessaranEditor::OrchestrateView : public juce::Component
{
public:
    explicit OrchestrateView(TessaranProcessor& processor);
    ~OrchestrateView() override;

    void resized() override;

    //==============================================================================
    // What the editor shell uses of this tab (keep these names when the tab is built)

    /** Sets every control from the processor. */
    void syncFromProcessor();
    /** Points the roll at the base melody or at the selected part. */
    void refreshRoll();

    /** Set by the editor: after a project was loaded here. */
    std::function<void()> onProjectLoaded;
    /** Set by the editor: after the base melody changed here. */
    std::function<void()> onBaseMelodyChanged;
    /** The generate action; the view sets it itself, the editor reuses it for the Structure tab. */
    std::function<void()> generateAction;

    /** Shown in the editor's header on every tab; the editor makes them its own children. */
    juce::TextButton undoButton;
    juce::TextButton abButton { "A/B" };
    /** Never added to the tab: they hold the save and load actions the project menu runs. */
    juce::TextButton saveProjectButton;
    juce::TextButton loadProjectButton;
    /** Every action writes its outcome here. */
    juce::Label statusLine;

private:
    TessaranProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(OrchestrateView)
};
