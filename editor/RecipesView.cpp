#include "editor/RecipesView.h"

#include "translation/Translation.h"

TessaranEditor::RecipesView::RecipesView(TessaranProcessor& p) : processor(p)
{
    setName("RecipesView");
    processor.onRecipesChanged = [this] { refreshList(); };
}

void TessaranEditor::RecipesView::refreshList() { repaint(); }

TessaranEditor::RecipesView::~RecipesView() = default;
