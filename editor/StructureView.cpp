#include "editor/StructureView.h"

#include "translation/Translation.h"

TessaranEditor::StructureView::StructureView(TessaranProcessor& p) : processor(p)
{
    setName("StructureView");
}

void TessaranEditor::StructureView::rebuild() { repaint(); }

TessaranEditor::StructureView::~StructureView() = default;
