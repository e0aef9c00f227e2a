#pragma once
/*  TessaranEditor::RecipesView: tab 3, tr("Recetas"), of the editor.

    Lists the saved recipes, shows what the chosen one holds, saves the
    current settings under a typed name, applies, renames and deletes
    recipes (a delete asks for a second press to confirm), and explains all
    this in a help text. The recipes, their file and the apply step are the
    processor's; the view calls its operations and shows the outcome. The
    shown recipe is followed by its position, so of two recipes with one name
    the one the user chose stays chosen.

    Created by TessaranEditor with the processor, which outlives it; it sets
    the processor's onRecipesChanged, which the editor clears. Message thread.
*/
#include "editor/RecipesTexts.h"
#include "editor/TessaranEditor.h"

#include <functional>

class TessaranEditor::RecipesView : public juce::Component
{
public:
    explicit RecipesView(TessaranProcessor& processor);
    ~RecipesView() override;

    void resized() override;

    /** Rebuilds the recipe list from the processor, keeps the shown recipe, shows its details. */
    void refreshList();
    /** Fills the name field and the detail text for the shown recipe. */
    void showRecipeDetails();
    static juce::String helpText() { return recipestab::helpText(); }

    /** Set by the editor: after a recipe was applied. */
    std::function<void()> onRecipeApplied;

    //==============================================================================
    // Actions
    void chooseRecipe(int index);
    void saveCurrent();
    void loadChosen();
    void renameChosen();
    void deleteChosen();

    //==============================================================================
    // Parts (tests)
    int getCurrentIndex() const noexcept { return currentIndex; }
    juce::ComboBox& getRecipeBox() noexcept { return recipeBox; }
    juce::TextEditor& getNameField() noexcept { return nameField; }
    juce::Label& getDetailLabel() noexcept { return detailLabel; }
    juce::TextEditor& getHelpField() noexcept { return helpField; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }
    juce::TextButton& getRenameButton() noexcept { return renameButton; }
    juce::TextButton& getDeleteButton() noexcept { return deleteButton; }

private:
    const Recipe* shownRecipe() const;

    int currentIndex = -1;
    juce::String shownName; // the name the shown recipe had when it was shown
    int pendingDelete = -1; // the recipe a first press of "Borrar" asked about
    TessaranProcessor& processor;
    juce::ComboBox recipeBox;
    juce::TextButton saveButton, loadButton, renameButton, deleteButton;
    juce::GroupComponent listGroup, detailGroup, helpGroup;
    juce::TextEditor nameField;
    juce::Label nameLabel, detailLabel;
    juce::TextEditor helpField;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RecipesView)
};
