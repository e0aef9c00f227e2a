#pragma once
/*  TessaranEditor::BounceView: tab 4, tr("Exportación"), of the editor.

    For now an empty view: it paints nothing but its background and offers the
    members the editor shell calls and fills. Created by TessaranEditor with the
    processor, which outlives it; message thread only.
*/
#include "editor/TessaranEditor.h"

#include <functional>

class TessaranEditor::BounceView : public juce::Component
{
public:
    explicit BounceView(TessaranProcessor& processor);
    ~BounceView() override;

    //==============================================================================
    // What the editor shell uses of this tab (keep these names when the tab is built)

    /** Reads the part and rebuilds every field, the summary and the table. */
    void refreshAll();

private:
    TessaranProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BounceView)
};
