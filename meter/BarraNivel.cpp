/*
 * Paints a level meter from two plain fields, `level` and `measured`, which the owner sets before
 * calling repaint. Fill, mark and scale all take their x from levelX, so they stay aligned at any
 * width.
 */
#include "meter/BarraNivel.h"

BarraNivel::BarraNivel() { setOpaque(false); }

float BarraNivel::levelX(juce::Rectangle<float> b, float lufs) noexcept
{
    // Maps linearly: -60 falls on the left edge, -30 in the middle and 0 on the right edge.
    return b.getX() + (juce::jlimit(-60.0f, 0.0f, lufs) + 60.0f) * b.getWidth() / 60.0f;
}

void BarraNivel::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth();
    const float barHeight = std::min(bounds.getHeight(), 16.0f);
    // Inset by 2 pixels above and below; the lower limit of 0 avoids a negative height in a very
    // flat component.
    const juce::Rectangle<float> bar(x, y + 2.0f, w, std::max(barHeight - 4.0f, 0.0f));

    g.setColour(juce::Colour(0xff0d0f14));
    g.fillRoundedRectangle(bar, 3.0f);

    if (level > -60.0f)
    {
        // The gradient spans the full width rather than the fill, so each colour belongs to a
        // fixed level: the stop at 0.82 lies at -10.8 LUFS.
        juce::ColourGradient gradient(juce::Colour(0xff4f9d5a), x, 0.0f, juce::Colour(0xffd0503c), x + w, 0.0f, false);
        gradient.addColour(0.62, juce::Colour(0xff6fbf73));
        gradient.addColour(0.82, juce::Colour(0xffd9b13b));
        g.setGradientFill(gradient);
        g.fillRoundedRectangle(bar.withRight(levelX(bounds, level)), 3.0f);
    }

    g.setColour(juce::Colour(0xff4a5062));
    g.drawRoundedRectangle(bar, 3.0f, 1.0f);

    if (measured > -60.0f)
    {
        g.setColour(juce::Colour(0xffe0b94a));
        g.fillRect(juce::Rectangle<float>(levelX(bounds, measured) - 1.0f, y, 2.0f, barHeight));
    }

    g.setFont(juce::Font(11.0f));
    for (int mark : { -48, -36, -24, -12, 0 })
    {
        const float mx = levelX(bounds, static_cast<float>(mark));
        g.setColour(juce::Colour(0xff4a5062));
        g.fillRect(juce::Rectangle<float>(mx - 0.5f, bar.getBottom(), 1.0f, 3.0f));
        juce::Rectangle<float> box(mx - 16.0f, y + barHeight + 2.0f, 32.0f, 12.0f);
        // The box of the 0 mark would be cut off at the right edge, so it is pushed inside and its
        // text right-aligned.
        if (box.getRight() > x + w)
            box.setX(x + w - box.getWidth());
        g.setColour(juce::Colour(0xff8c8f99));
        g.drawText(juce::String(mark), box, mark == 0 ? juce::Justification::centredRight : juce::Justification::centred, false);
    }
}
