#pragma once
/*  TessaranEditor::StructureView: tab 2, tr("Estructura"), of the editor.

    For now an empty view: it paints nothing but its background and offers the
    members the editor shell calls and fills. Created by TessaranEditor with the
    processor, which outlives it; message thread only.
*/
#include "editor/TessaranEditor.h"

#include <functional>

class TessaranEditor::StructureView : public juce::Component
{
public:
    explicit StructureView(TessaranProcessor& processor);
    ~StructureView() override;

    //==============================================================================
    // What the editor shell uses of this tab (keep these names when the tab is built)

    /** Rebuilds every row from the edited form. */
    void rebuild();

    /** Set by the editor: the Orchestrate tab's roll refresh. */
    std::function<void()> onRefreshRoll;
    /** Set by the editor: the Orchestrate tab's generate action. */
    std::function<void()> onGenerate;

private:
    TessaranProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StructureView)
};
