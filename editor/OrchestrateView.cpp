#include "editor/OrchestrateView.h"

#include "translation/Translation.h"

TessaranEditor::OrchestrateView::OrchestrateView(TessaranProcessor& p) : processor(p)
{
    setName("OrchestrateView");
    undoButton.setButtonText(trString("Deshacer"));
    undoButton.setEnabled(false);
    abButton.setEnabled(false);
    statusLine.setText(trString("Importa o captura al menos 4 compases de una sola voz"), juce::dontSendNotification);
    addAndMakeVisible(statusLine);
    processor.onLearnedStyleChanged = [this] { repaint(); };
}

void TessaranEditor::OrchestrateView::resized() { statusLine.setBounds(getLocalBounds().removeFromBottom(22)); }

void TessaranEditor::OrchestrateView::syncFromProcessor() { refreshRoll(); }

void TessaranEditor::OrchestrateView::refreshRoll() { repaint(); }

TessaranEditor::OrchestrateView::~OrchestrateView() = default;
