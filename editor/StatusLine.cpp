/*
 * Wraps the label's text at word boundaries, counts the lines and draws them. The sizing side runs
 * from layoutOf through linesAt to preferredHeight, and paint lays the same text out again with
 * its colour. Both must use the same font, wrapping and borders, or the height asked for would not
 * fit what is drawn. The line count last seen is kept in shownLines, so that a text change calls
 * back only when the count differs.
 */
#include "editor/StatusLine.h"

#include "editor/TessLookAndFeel.h"

#include <cmath>

namespace
{
constexpr int verticalBorder = 2;   // above and below the text
constexpr int horizontalBorder = 5; // left and right of the text

int lineHeight() { return (int) std::ceil(tessFont(StatusLine::fontHeight).getHeight()); }
}

StatusLine::StatusLine()
{
    setFont(tessFont(fontHeight));
    setJustificationType(juce::Justification::centredLeft);
    setBorderSize({ verticalBorder, horizontalBorder, verticalBorder, horizontalBorder });
    setMinimumHorizontalScale(1.0f);
}

juce::TextLayout StatusLine::layoutOf(const juce::String& text, const juce::Font& font, float width)
{
    juce::AttributedString s;
    s.setWordWrap(juce::AttributedString::byWord);
    s.setJustification(juce::Justification::left);
    s.append(text, font);
    juce::TextLayout layout;
    layout.createLayout(s, juce::jmax(1.0f, width));
    return layout;
}

int StatusLine::linesAt(int width) const
{
    const auto text = getText();
    if (text.isEmpty())
        return 1;
    // The side borders come off first: a label 210 wide wraps at 200. Below 11 pixels the result
    // is under 1, which layoutOf raises to 1.
    const auto layout = layoutOf(text, getFont(), (float) (width - 2 * horizontalBorder));
    return juce::jmax(1, layout.getNumLines());
}

int StatusLine::preferredHeight(int width) const
{
    return juce::jmin(maxLines, linesAt(width)) * lineHeight() + 2 * verticalBorder;
}

void StatusLine::textWasChanged()
{
    const int lines = juce::jmin(maxLines, linesAt(getWidth()));
    if (lines != shownLines)
    {
        // Stored before the callback, since the owner may resize the label or set another text
        // from within it.
        shownLines = lines;
        if (onLinesChanged)
            onLinesChanged();
    }
}

// Records the count for the new width without calling back, so an owner that lays out the label in
// onLinesChanged is not called again by its own resize.
void StatusLine::resized() { shownLines = juce::jmin(maxLines, linesAt(getWidth())); }

void StatusLine::paint(juce::Graphics& g)
{
    g.fillAll(findColour(backgroundColourId));
    const auto area = getBorderSize().subtractedFrom(getLocalBounds()).toFloat();
    if (area.isEmpty())
        return;
    g.setColour(findColour(textColourId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    juce::AttributedString s;
    s.setWordWrap(juce::AttributedString::byWord);
    s.setJustification(juce::Justification::left);
    s.append(getText(), getFont(), findColour(textColourId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f));
    juce::TextLayout layout;
    layout.createLayout(s, area.getWidth());
    // Fewer lines than the height holds sit in the middle; more start at the top and are cut
    // at the bottom (the tooltip holds the whole text).
    const float h = layout.getHeight();
    const float top = h < area.getHeight() ? area.getY() + (area.getHeight() - h) / 2.0f : area.getY();
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(area.toNearestInt());
    layout.draw(g, { area.getX(), top, area.getWidth(), juce::jmax(h, area.getHeight()) });
}
