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
#include <vector>

/** The palette by name. The look and feel gives the framework's colour ids these values
    (TessLookAndFeel::setColours), and the views use the same names where they colour one
    control apart or draw beside the framework's ids. */
namespace tesscolours
{
constexpr juce::uint32 gold = 0xffc9a227;            // headings, ticks, the focus outline
constexpr juce::uint32 brightText = 0xfff5ebd7;      // lists, buttons, chords
constexpr juce::uint32 text = 0xffd8cfbb;            // labels, toggles, fields
constexpr juce::uint32 headingText = 0xfff0d67a;     // table headings, the title
constexpr juce::uint32 mutedText = 0xffb9ae95;       // hints, the subtitle
constexpr juce::uint32 dimText = 0xff8c8f99;         // empty table cells
constexpr juce::uint32 placeholderText = 0xff808080; // an empty field's hint
constexpr juce::uint32 noChordsText = 0xff8a8370;    // a section the last generation did not reach
constexpr juce::uint32 warning = 0xffd9a93b;         // a table row with warnings
constexpr juce::uint32 tableHeader = 0xff1b1f29;
constexpr juce::uint32 tableBackground = 0xff12151c; // also the editor's header strip
constexpr juce::uint32 tableOutline = 0xff3a3f4c;
constexpr juce::uint32 progressFill = 0xffd4af37;
constexpr juce::uint32 progressTrack = 0xff2a2f3c;
constexpr juce::uint32 stripeEven = 0xff1c202b; // the structure list's row stripes
constexpr juce::uint32 stripeOdd = 0xff191c26;
constexpr juce::uint32 stripeLine = 0xff3a3424;
} // namespace tesscolours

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

/** Size in pixels at which skin picture `which` is rendered. */
juce::Point<int> skinImageSize(SkinImage which) noexcept;

/** The built-in SVG text of skin picture `which` (UTF-8, not terminated). */
juce::MemoryBlock skinImageSvg(SkinImage which);

/** The SVG text rendered into a transparent ARGB image of width x height, stretched to fit;
    a null image when the text does not parse. */
juce::Image svgToImage(const void* svgText, size_t numBytes, int width, int height);

/** One piece of a nine-slice drawing: a part of the picture and where it goes. */
struct NineSlicePiece
{
    juce::Rectangle<int> source;
    juce::Rectangle<int> destination;
};

/** The pieces (at most nine, rows top to bottom, columns left to right) that draw a picture of
    imageWidth x imageHeight into `destination` with corners of `corner` pixels: the corners keep
    their size while the destination is large enough, the edges stretch along one axis, the centre
    in both. Pieces with an empty source or destination are left out; none for an empty picture
    or a destination under 1 x 1. */
std::vector<NineSlicePiece> nineSlicePieces(int imageWidth, int imageHeight, juce::Rectangle<int> destination, int corner);

/** Draws `image` into `destination` by nine-slice scaling; nothing for a null image. */
void drawNineSlice(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> destination, int corner);

/** The picture of an ordinary (not primary) button: the toggle state wins over pressed, pressed
    over the mouse being over it. */
SkinImage buttonSkin(bool toggledOn, bool pressed, bool mouseOver) noexcept;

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

    //==============================================================================
    // Drawing from the pictures (every other method is LookAndFeel_V4's with the palette)
    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& background, bool mouseOver,
                              bool pressed) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h, bool ticked, bool enabled,
                     bool mouseOver, bool pressed) override;
    void fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool pressed, int buttonX, int buttonY, int buttonW, int buttonH,
                      juce::ComboBox& box) override;
    void drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float position, float minPosition,
                          float maxPosition, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    void drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool mouseOver, bool pressed) override;
    void drawGroupComponentOutline(juce::Graphics& g, int width, int height, const juce::String& text,
                                   const juce::Justification& justification, juce::GroupComponent& group) override;

private:
    void buildSkinImages();
    void setColours();

    std::array<juce::Image, numSkinImages> skin;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessLookAndFeel)
};
