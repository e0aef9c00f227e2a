#include "balance/EquilibrioView.h"

EquilibrioView::EquilibrioView(TessaranProcessor& p) : processor(p) { setName("EquilibrioView"); }

EquilibrioView::~EquilibrioView() = default;

void EquilibrioView::refreshAll() { repaint(); }
