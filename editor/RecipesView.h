#pragma once
/*  TessaranEditor::RecipesView: tab 3, tr("Recetas"), of the editor.

    For now an empty view: it paints nothing but its background and offers the
    members the editor shell calls and fills. Created by TessaranEditor with the
    processor, which outlives it; message thread only.
*/
#include "editor/TessaranEditor.h"

#include <functional>

class TessaranEditor::RecipesView : public juce::Component
{
public:
    explicit RecipesView(TessaranProcessor& processor);
    ~RecipesView() override;

    //==============================================================================
    // What the editor shell uses of this tab (keep these names when the tab is built)

    /** Rebuilds the recipe list from the processor. */
    void refreshList();

    /** Set by the editor: after a recipe was applied. */
    std::function<void()> onRecipeApplied;

private:
    TessaranProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RecipesView)
};
