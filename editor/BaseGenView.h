#pragma once
/*  TessaranEditor::BaseGenView: tab 1, tr("Melodía base"), of the editor.

    For now an empty view: it paints nothing but its background and offers the
    members the editor shell calls and fills. Created by TessaranEditor with the
    processor, which outlives it; message thread only.
*/
#include "editor/TessaranEditor.h"

#include <functional>

class TessaranEditor::BaseGenView : public juce::Component
{
public:
    explicit BaseGenView(TessaranProcessor& processor);
    ~BaseGenView() override;

    //==============================================================================
    // What the editor shell uses of this tab (keep these names when the tab is built)

    /** Binds the roll to the base melody again. */
    void showBaseMelody();

    /** Set by the editor: after a generation and after every edit in the roll. */
    std::function<void()> onBaseMelodyChanged;

private:
    TessaranProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BaseGenView)
};
