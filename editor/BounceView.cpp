#include "editor/BounceView.h"

#include "translation/Translation.h"

TessaranEditor::BounceView::BounceView(TessaranProcessor& p) : processor(p)
{
    setName("BounceView");
}

void TessaranEditor::BounceView::refreshAll() { repaint(); }

TessaranEditor::BounceView::~BounceView() = default;
