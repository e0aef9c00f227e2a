#pragma once
/*  BarraNivel: the meter editor's level bar, a horizontal bar from -60 to
    0 LUFS with the current level as a green-to-red fill, the level of the last
    calibration measurement as a golden mark, and a scale under it.
    Message thread only; the editor sets both levels.
*/
#include <juce_gui_basics/juce_gui_basics.h>

class BarraNivel : public juce::Component, public juce::SettableTooltipClient
{
public:
    BarraNivel();

    float level = -200.0f;     ///< current level, LUFS
    float measured = -1000.0f; ///< last measurement, LUFS

    void paint(juce::Graphics& g) override;

    /** x of a level inside `bounds` (levels clipped to -60..0). */
    static float levelX(juce::Rectangle<float> bounds, float lufs) noexcept;
};
