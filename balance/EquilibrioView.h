#pragma once
/*  EquilibrioView: the balance tab, tab 5 tr("Equilibrio") of the editor.

    For now an empty view: it paints nothing but its background and offers
    what the editor shell calls. Created by TessaranEditor with the processor,
    which outlives it; message thread only.
*/
#include "processor/TessaranProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class EquilibrioView : public juce::Component
{
public:
    explicit EquilibrioView(TessaranProcessor& processor);
    ~EquilibrioView() override;

    //==============================================================================
    // What the editor shell uses of this tab (keep these names when the tab is built)

    /** Reads the switches and the table from the processor again. */
    void refreshAll();

private:
    TessaranProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EquilibrioView)
};
