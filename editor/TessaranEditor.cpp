#include "editor/TessaranEditor.h"

#include "translation/Translation.h"

namespace
{
juce::Font makeFont(float height, int style = juce::Font::plain) { return juce::Font(height, style); }
}

TessaranEditor::TessaranEditor(TessaranProcessor& p) : juce::AudioProcessorEditor(p), processor(p)
{
    // Each newly opened window follows the language file.
    applyStoredLanguage("Tessaran");

    processor.onUndoRestored = [this] { repaint(); };
    processor.onLearnedStyleChanged = [this] { repaint(); };
    processor.onRecipesChanged = [this] { repaint(); };

    title.setText(trString("Tessaran"), juce::dontSendNotification);
    title.setFont(makeFont(28.0f, juce::Font::bold));
    title.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(title);

    status.setJustificationType(juce::Justification::centredLeft);
    status.setFont(makeFont(15.0f));
    addAndMakeVisible(status);

    setResizable(true, true);
    setResizeLimits(480, 400, 4000, 3000);
    int width = 680, height = 800;
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        width = juce::jlimit(480, 4000, processor.ancho);
        height = juce::jlimit(400, 3000, processor.alto);
    }
    setSize(width, height);
}

TessaranEditor::~TessaranEditor()
{
    processor.onUndoRestored = nullptr;
    processor.onLearnedStyleChanged = nullptr;
    processor.onRecipesChanged = nullptr;
}

void TessaranEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff1d2026));
    g.setColour(juce::Colour(0xff2b3038));
    g.fillRect(getLocalBounds().removeFromTop(64));
}

void TessaranEditor::resized()
{
    auto area = getLocalBounds().reduced(16, 0);
    title.setBounds(area.removeFromTop(64));
    status.setBounds(area.removeFromBottom(32));
    title.setColour(juce::Label::textColourId, juce::Colours::white);
    status.setColour(juce::Label::textColourId, juce::Colour(0xffc8ccd4));
}

void TessaranEditor::setStatus(const juce::String& text) { status.setText(text, juce::dontSendNotification); }

juce::AudioProcessorEditor* createTessaranEditor(TessaranProcessor& processor) { return new TessaranEditor(processor); }
