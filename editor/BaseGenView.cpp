#include "editor/BaseGenView.h"

#include "translation/Translation.h"

TessaranEditor::BaseGenView::BaseGenView(TessaranProcessor& p) : processor(p)
{
    setName("BaseGenView");
}

void TessaranEditor::BaseGenView::showBaseMelody() { repaint(); }

TessaranEditor::BaseGenView::~BaseGenView() = default;
