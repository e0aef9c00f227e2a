/*
 * Shows the processor's saved recipes in a combo box and turns the buttons into processor calls.
 * The shown recipe is held as a position plus the name it had, and refreshList() uses that pair to
 * find it again after the list changed. Saving and renaming therefore set the pair before they
 * call the processor, whose change callback can run refreshList() in the middle of the call. A
 * refresh also rewrites the detail label, so outcome messages are written after it.
 */
#include "editor/RecipesView.h"

#include "editor/TessLookAndFeel.h"
#include "translation/Translation.h"

#include <algorithm>

TessaranEditor::RecipesView::RecipesView(TessaranProcessor& p) : processor(p)
{
    setName("RecipesView");
    nameField.setTextToShowWhenEmpty(trString("Escribe un nombre para la receta"), juce::Colour(tesscolours::placeholderText));
    nameField.setIndents(8, 5);
    detailLabel.setJustificationType(juce::Justification::topLeft);
    helpField.setReadOnly(true);
    helpField.setMultiLine(true, true);
    helpField.setScrollbarsShown(true);
    helpField.setText(helpText(), false);

    listGroup.setText(trString("Tus recetas"));
    detailGroup.setText(trString("Qué lleva dentro"));
    helpGroup.setText(trString("Para qué sirve"));
    helpGroup.setTitle(trString("Para qué sirve"));
    recipeBox.setTextWhenNothingSelected(trString("Ninguna receta guardada"));
    nameLabel.setText(trString("Nombre"), juce::dontSendNotification);

    saveButton.setButtonText(trString("Guardar la actual"));
    loadButton.setButtonText(trString("Cargar"));
    renameButton.setButtonText(trString("Renombrar"));
    deleteButton.setButtonText(trString("Borrar"));
    TessLookAndFeel::markPrimary(saveButton);

    // The groups are added first, which places them behind the controls laid out inside them.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &listGroup, &detailGroup, &helpGroup, &recipeBox,
                                                                        &nameLabel, &nameField, &saveButton, &loadButton,
                                                                        &renameButton, &deleteButton, &detailLabel, &helpField })
        addAndMakeVisible(c);

    // Item ids start at 1 because a combo box uses 0 for no selection, so an empty selection
    // arrives as index -1.
    recipeBox.onChange = [this] { chooseRecipe(recipeBox.getSelectedId() - 1); };
    saveButton.onClick = [this] { saveCurrent(); };
    loadButton.onClick = [this] { loadChosen(); };
    renameButton.onClick = [this] { renameChosen(); };
    deleteButton.onClick = [this] { deleteChosen(); };

    // The safe pointer turns the callback into a no-op if it runs after the view has been
    // destroyed.
    processor.onRecipesChanged = [safe = juce::Component::SafePointer<RecipesView>(this)] {
        if (safe != nullptr)
            safe->refreshList();
    };
    refreshList();
}

TessaranEditor::RecipesView::~RecipesView() = default;

// The result points into the processor's own data and is null when nothing is shown, so callers
// test it and copy the name before an operation that changes the recipes.
const Recipe* TessaranEditor::RecipesView::shownRecipe() const { return processor.getRecipe(currentIndex); }

void TessaranEditor::RecipesView::refreshList()
{
    // The names are copied under the state lock, and the controls are filled from the copy once
    // the lock is released.
    std::vector<juce::String> names;
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        for (int i = 0;; ++i)
        {
            const auto* recipe = processor.getRecipe(i);
            if (recipe == nullptr)
                break;
            names.push_back(recipe->name);
        }
    }

    // Notifications stay off here and below; otherwise onChange would run chooseRecipe() and
    // replace currentIndex while it is still needed for the lookup.
    recipeBox.clear(juce::dontSendNotification);
    for (size_t i = 0; i < names.size(); ++i)
        recipeBox.addItem(names[i], static_cast<int>(i) + 1);

    currentIndex = recipestab::indexAfterRefresh(names, currentIndex, shownName);
    if (currentIndex >= 0)
        recipeBox.setSelectedId(currentIndex + 1, juce::dontSendNotification);
    // A pending delete refers to a position, so it lapses when another entry is shown: asked about
    // 2, now showing 1, it is dropped.
    if (pendingDelete != currentIndex)
        pendingDelete = -1;
    showRecipeDetails();
}

void TessaranEditor::RecipesView::showRecipeDetails()
{
    if (const auto* recipe = shownRecipe())
    {
        shownName = recipe->name;
        nameField.setText(recipe->name, juce::dontSendNotification);
        detailLabel.setText(recipestab::detailText(*recipe), juce::dontSendNotification);
        return;
    }
    // With the name forgotten as well, the next refresh has nothing to look up and leaves the list
    // unselected.
    shownName.clear();
    nameField.clear();
    // Positions run from 0 without gaps, so asking for the first recipe tells whether the list is
    // empty.
    detailLabel.setText(trString(processor.getRecipe(0) != nullptr
                                     ? "Elige una receta de la lista para ver qué lleva dentro."
                                     : "Todavía no hay ninguna receta. Pon la obra como te guste y guárdala."),
                        juce::dontSendNotification);
}

void TessaranEditor::RecipesView::chooseRecipe(int index)
{
    currentIndex = index;
    // Choosing an entry cancels a delete that was waiting for its second press.
    pendingDelete = -1;
    if (const auto* recipe = shownRecipe())
        nameField.setText(recipe->name, juce::dontSendNotification);
    showRecipeDetails();
}

void TessaranEditor::RecipesView::saveCurrent()
{
    pendingDelete = -1;
    const auto name = nameField.getText().trim();
    if (name.isEmpty() || name == trString("Nombre de la receta"))
    {
        detailLabel.setText(trString("Escribe un nombre arriba antes de guardar"), juce::dontSendNotification);
        return;
    }
    // Shown by name: the refresh (also the one the save itself calls) selects the saved recipe.
    const auto previousName = shownName;
    shownName = name;
    // An index of -1 makes the lookup skip the position test and go by name alone.
    currentIndex = -1;
    const bool saved = processor.saveRecipe(name);
    // After a failed save the refresh looks for the earlier name again, or shows nothing if there
    // was none.
    if (! saved)
        shownName = previousName;
    refreshList();

    // The list shows the saved recipe and its contents; the status line confirms the save.
    const auto message = saved ? trString("Receta guardada: ") + name : trString("No se pudo guardar la receta: ") + name;
    if (! saved)
        detailLabel.setText(message, juce::dontSendNotification);
    // There may be no editor above the view, for instance when it is used on its own.
    if (auto* editor = findParentComponentOfClass<TessaranEditor>())
        editor->setStatus(message);
}

void TessaranEditor::RecipesView::loadChosen()
{
    pendingDelete = -1;
    const auto* recipe = shownRecipe();
    if (recipe == nullptr)
        return;
    // Copied because the message is built after applyRecipe(), when the pointer may no longer be
    // valid.
    const auto name = recipe->name;
    if (! processor.applyRecipe(currentIndex))
        return;
    if (onRecipeApplied)
        onRecipeApplied();
    detailLabel.setText(trString("Cargada: ") + name + trString(". Pulsa Generar para oírla."), juce::dontSendNotification);
}

void TessaranEditor::RecipesView::renameChosen()
{
    pendingDelete = -1;
    const auto* recipe = shownRecipe();
    if (recipe == nullptr)
        return;
    const auto name = nameField.getText().trim();
    // An empty or unchanged name ends here without a call to the processor.
    if (name.isEmpty() || name == recipe->name)
        return;
    // The same entry stays shown under its new name (the processor's change callback
    // refreshes the list while the rename runs).
    const auto previousName = shownName;
    // Renaming entry 2 from swing to vals, a refresh during the call finds vals at 2 and keeps it.
    // With the old name it would lose the entry or jump to another swing.
    shownName = name;
    if (! processor.renameRecipe(currentIndex, name))
        shownName = previousName;
    refreshList();
}

void TessaranEditor::RecipesView::deleteChosen()
{
    const auto* recipe = shownRecipe();
    if (recipe == nullptr)
        return;
    // Copied now, since the recipe is gone by the time the closing message needs its name.
    const auto name = recipe->name;

    // The first press asks; the second press on the same recipe deletes it.
    if (pendingDelete != currentIndex)
    {
        pendingDelete = currentIndex;
        detailLabel.setText(trString("¿Borrar la receta «") + name + trString("»? Pulsa «Borrar» otra vez para confirmarlo."),
                            juce::dontSendNotification);
        return;
    }

    pendingDelete = -1;
    processor.deleteRecipe(currentIndex);
    // Cleared after the call because a refresh during it may have selected another recipe of the
    // same name. The refresh below then leaves nothing chosen.
    currentIndex = -1;
    shownName.clear();
    refreshList();
    detailLabel.setText(trString("Borrada: ") + name, juce::dontSendNotification);
}

void TessaranEditor::RecipesView::resized()
{
    auto area = getLocalBounds().reduced(10);
    // The larger top inset leaves room for the group's title.
    const auto content = [](juce::Rectangle<int> group) {
        return group.withTrimmedLeft(10).withTrimmedRight(10).withTrimmedTop(24).withTrimmedBottom(8);
    };

    // Each strip is capped by the height still left, so a small tab shrinks the later parts to
    // nothing. At a height of 400 the margins leave 380: help takes 170, the list 66 and the gap
    // 6, which leaves 138 for the details.
    const auto help = area.removeFromBottom(std::min(170, area.getHeight()));
    const auto top = area.removeFromTop(std::min(66, area.getHeight()));
    area.removeFromTop(std::min(6, area.getHeight()));
    helpGroup.setBounds(help);
    listGroup.setBounds(top);
    detailGroup.setBounds(area);
    helpField.setBounds(content(help));
    recipeBox.setBounds(content(top));

    auto inside = content(area);
    auto nameRow = inside.removeFromTop(std::min(26, inside.getHeight()));
    nameLabel.setBounds(nameRow.removeFromLeft(std::min(70, nameRow.getWidth())));
    nameField.setBounds(nameRow);
    inside.removeFromTop(std::min(6, inside.getHeight()));
    auto buttons = inside.removeFromTop(std::min(28, inside.getHeight()));
    // Three buttons take a quarter plus a gap of 4 and the last one takes the rest: at a width of
    // 400 that is 100 for each of the three and 88 for delete.
    const int quarter = inside.getWidth() / 4;
    for (auto* button : { &saveButton, &loadButton, &renameButton })
    {
        button->setBounds(buttons.removeFromLeft(std::min(quarter, buttons.getWidth())));
        buttons.removeFromLeft(std::min(4, buttons.getWidth()));
    }
    deleteButton.setBounds(buttons);
    inside.removeFromTop(std::min(8, inside.getHeight()));
    detailLabel.setBounds(inside);
}
