#include "meter/MedidorEditor.h"

#include "translation/Translation.h"

MedidorEditor::MedidorEditor(MedidorProcessor& p) : juce::AudioProcessorEditor(p), meter(p) { setSize(360, 240); }

void MedidorEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1d2026));
    g.setColour(juce::Colours::white);
    g.setFont(juce::Font(20.0f, juce::Font::bold));
    g.drawText(trString("Tessaran Medidor"), getLocalBounds().reduced(12).removeFromTop(32),
               juce::Justification::centredLeft);
}
