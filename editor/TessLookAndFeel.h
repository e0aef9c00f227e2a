#pragma once
/*  TessLookAndFeel: the dark stage-and-gold look of the program's editor.

    The editor shell owns one and installs it on itself, so every tab and
    control inherits it. It sets the palette on the framework's colour ids,
    chooses the default sans-serif face (in one place: defaultSansSerifName),
    and renders the skin pictures once from SVG texts built into the program.

    Component properties read by the drawing code: "principal" on a button
    (a gold primary button with bold text, see markPrimary) and "subgrupo" on
    a group (a gold sub-heading over a thin line, see markSubgroup).

    Message thread only; built with the editor and destroyed after the editor
    has removed it from itself.
*/
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** Index of a skin picture of TessLookAndFeel. */
enum class SkinImage
{
    background = 0,
    emblem,
    groupFrame,
    button,
    buttonOver,
    buttonDown,
    buttonOn,
    comboBox,
    comboArrow,
    frontTab,
    otherTab,
    sliderKnob,
    sliderTrack,
    sliderFill,
    textField,
    tickBox,
    tick,
    count
};

constexpr int numSkinImages = (int) SkinImage::count;

/** A font of the given height and style (juce::Font::plain, bold, ...) in the default face. */
juce::Font tessFont(float height, int style = juce::Font::plain);

class TessLookAndFeel : public juce::LookAndFeel_V4
{
public:
    TessLookAndFeel();
    ~TessLookAndFeel() override;

    /** The default sans-serif face: "Segoe UI" on Windows, the installed DejaVu Sans elsewhere. */
    static juce::String defaultSansSerifName();

    /** A skin picture; null when its SVG text did not parse. */
    const juce::Image& getSkinImage(SkinImage which) const noexcept { return skin[(size_t) which]; }

    /** Whether `component` carries the "principal" mark. */
    static bool isPrimary(const juce::Component& component);
    /** Marks `button` as a primary action: property "principal" and dark text on gold. */
    static void markPrimary(juce::Button& button);
    /** Marks `group` as a sub-group: property "subgrupo". */
    static void markSubgroup(juce::GroupComponent& group);

private:
    void buildSkinImages();
    void setColours();

    std::array<juce::Image, numSkinImages> skin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessLookAndFeel)
};
