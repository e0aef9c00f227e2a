/*
 * Paints the editor's controls from SVG pictures embedded in the program, with plain colours and
 * gradients where no picture is used. The constructor rasterises each table entry once into the
 * shared skin array, and the draw methods reuse those images through getSkinImage, so painting
 * never parses SVG. Frames go through drawNineSlice, which stretches the middle and keeps the
 * corners, while knobs, arrows and ticks go through drawPictureCentred. A picture that fails to
 * load stays an invalid image, which both helpers skip. Property flags set by markPrimary and
 * markSubgroup on a component pick its alternative look at paint time.
 */
#include "editor/TessLookAndFeel.h"

#include "TessSkin.h"

namespace
{
// One embedded picture and the pixel size it is rasterised to. That size also fixes the source
// coordinates for nine-slice drawing, so changing it changes how much of the picture a given
// corner covers.
struct SkinPicture
{
    // Passed as it is to TessSkin::getNamedResource, so it must match the embedded name exactly; a
    // name that isn't found ends as an empty picture, not as an error.
    const char* resource; // name of the embedded SVG file
    int width, height;
};

// In SkinImage order.
constexpr SkinPicture skinPictures[numSkinImages] = {
    { "background_svg", 680, 800 }, { "emblem_svg", 96, 96 },       { "group_frame_svg", 240, 140 },
    { "button_svg", 160, 34 },      { "button_over_svg", 160, 34 }, { "button_down_svg", 160, 34 },
    { "button_on_svg", 160, 34 },   { "combo_box_svg", 160, 30 },   { "combo_arrow_svg", 14, 9 },
    { "front_tab_svg", 140, 30 },   { "other_tab_svg", 140, 30 },   { "slider_knob_svg", 20, 20 },
    { "slider_track_svg", 40, 10 }, { "slider_fill_svg", 40, 10 },  { "text_field_svg", 200, 40 },
    { "tick_box_svg", 16, 16 },     { "tick_svg", 16, 16 },
};

// Used for buttons, tick boxes and combo boxes; sliders dim to 0.5 and group frames to 0.6 with
// their own literals.
constexpr float disabledOpacity = 0.45f;

/** Medium resampling and opaque white, so a picture keeps its own colours. */
void prepareForPicture(juce::Graphics& g, float opacity = 1.0f)
{
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    // JUCE draws an image with the opacity of the current colour, so this alpha is what fades a
    // disabled control. Callers set the opacity back to 1 when they may have lowered it.
    g.setColour(juce::Colours::white.withAlpha(opacity));
}

// Scales the picture to fit the area while keeping its proportions, unlike drawNineSlice. Invalid
// images and empty areas draw nothing.
void drawPictureCentred(juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
{
    if (image.isValid() && area.getWidth() > 0 && area.getHeight() > 0)
        g.drawImage(image, area, juce::RectanglePlacement::centred);
}
}

// No typeface is named, so JUCE falls back on its default sans-serif, the setting the constructor
// makes.
juce::Font tessFont(float height, int style) { return juce::Font(height, style); }

// Indexes the table without a range check, so the value must be a real picture below
// numSkinImages.
juce::Point<int> skinImageSize(SkinImage which) noexcept
{
    const auto& picture = skinPictures[(size_t) which];
    return { picture.width, picture.height };
}

// Returns a copy of the embedded bytes, or an empty block when the lookup fails. svgToImage turns
// an empty block into an invalid image, so the failure passes quietly down to the draw helpers.
juce::MemoryBlock skinImageSvg(SkinImage which)
{
    int size = 0;
    const char* data = TessSkin::getNamedResource(skinPictures[(size_t) which].resource, size);
    if (data == nullptr || size <= 0)
        return {};
    return { data, (size_t) size };
}

// Rasterises the SVG to exactly width by height pixels. Null data, no bytes, a size below 1 or
// text that JUCE can't parse gives an invalid image.
juce::Image svgToImage(const void* svgText, size_t numBytes, int width, int height)
{
    if (svgText == nullptr || numBytes == 0 || width < 1 || height < 1)
        return {};
    const auto drawable = juce::Drawable::createFromImageData(svgText, numBytes);
    if (drawable == nullptr)
        return {};
    // The last argument clears the pixels to transparent; without it, parts the drawing leaves
    // uncovered would hold undefined content.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    // stretchToFit fills the whole image even if the SVG's own proportions differ, so the
    // nine-slice corners fall where the table's size says they do.
    drawable->drawWithin(g, juce::Rectangle<float>(0.0f, 0.0f, (float) width, (float) height),
                         juce::RectanglePlacement::stretchToFit, 1.0f);
    return image;
}

// Splits the image and the destination into matching 3 by 3 grids and returns the pairs to copy,
// row by row. Corners keep their size, edges stretch along one axis and the middle along both. For
// a 160x30 image, corner 8 and a 100x24 destination at the origin, the columns split at 8 and 152
// in the image and at 8 and 92 in the destination, so the middle goes from 144x14 to 84x8.
std::vector<NineSlicePiece> nineSlicePieces(int imageWidth, int imageHeight, juce::Rectangle<int> destination, int corner)
{
    std::vector<NineSlicePiece> pieces;
    const int w = destination.getWidth(), h = destination.getHeight();
    if (imageWidth < 1 || imageHeight < 1 || w < 1 || h < 1)
        return pieces;

    // The corner is held to half the image's shorter side, so that opposite corners can't overlap
    // in the source; zero or a negative corner becomes 1.
    const int c = corner > 0 ? juce::jmin(juce::jmin(imageWidth, imageHeight) / 2, corner) : 1;
    // A destination too small for two full corners gets smaller ones. With w = 10 and c = 8, cx is
    // 5, the column edges are 0, 5, 5, 10, and the middle column vanishes instead of turning
    // negative.
    const int cx = juce::jmin(w / 2, c);
    const int cy = juce::jmin(h / 2, c);

    const int sx[4] = { 0, c, imageWidth - c, imageWidth };
    const int sy[4] = { 0, c, imageHeight - c, imageHeight };
    const int x = destination.getX(), y = destination.getY();
    const int dx[4] = { x, x + cx, x + w - cx, x + w };
    const int dy[4] = { y, y + cy, y + h - cy, y + h };

    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
        {
            const juce::Rectangle<int> source(sx[column], sy[row], sx[column + 1] - sx[column], sy[row + 1] - sy[row]);
            const juce::Rectangle<int> target(dx[column], dy[row], dx[column + 1] - dx[column], dy[row + 1] - dy[row]);
            // Columns or rows squeezed to nothing on either side are dropped here, so callers may
            // get fewer than nine pieces.
            if (source.getWidth() > 0 && source.getHeight() > 0 && target.getWidth() > 0 && target.getHeight() > 0)
                pieces.push_back({ source, target });
        }
    return pieces;
}

// Uses the opacity and resampling already set on g, so prepareForPicture has to come first.
void drawNineSlice(juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> destination, int corner)
{
    if (! image.isValid())
        return;
    for (const auto& piece : nineSlicePieces(image.getWidth(), image.getHeight(), destination, corner))
        g.drawImage(image, piece.destination.getX(), piece.destination.getY(), piece.destination.getWidth(),
                    piece.destination.getHeight(), piece.source.getX(), piece.source.getY(), piece.source.getWidth(),
                    piece.source.getHeight());
}

// The order of the tests is the priority: a toggled-on button keeps its "on" picture even while
// pressed or hovered, and pressed wins over hover.
SkinImage buttonSkin(bool toggledOn, bool pressed, bool mouseOver) noexcept
{
    if (toggledOn)
        return SkinImage::buttonOn;
    if (pressed)
        return SkinImage::buttonDown;
    if (mouseOver)
        return SkinImage::buttonOver;
    return SkinImage::button;
}

TessLookAndFeel::TessLookAndFeel()
{
    setDefaultSansSerifTypefaceName(defaultSansSerifName());
    buildSkinImages();
    setColours();
}

TessLookAndFeel::~TessLookAndFeel() = default;

// Chosen at compile time; every platform other than Windows gets the second name.
juce::String TessLookAndFeel::defaultSansSerifName()
{
#if JUCE_WINDOWS
    return "Segoe UI";
#else
    return "DejaVu Sans";
#endif
}

// Reads a flag kept in the component's own properties, so an ordinary juce::Button can be primary
// without a subclass. The key must stay the same as in markPrimary.
bool TessLookAndFeel::isPrimary(const juce::Component& component)
{
    return (bool) component.getProperties().getWithDefault("principal", false);
}

// Besides the flag, sets dark text on the button itself. Colours set on a component win over those
// of the look and feel, so the light text from setColours doesn't end up on the gold gradient.
void TessLookAndFeel::markPrimary(juce::Button& button)
{
    button.getProperties().set("principal", true);
    button.setColour(juce::TextButton::textColourOffId, juce::Colour(0xff1b1608));
    button.setColour(juce::TextButton::textColourOnId, juce::Colour(0xff1b1608));
}

// Read by drawGroupComponentOutline, which then draws a heading and a line in place of the frame.
void TessLookAndFeel::markSubgroup(juce::GroupComponent& group) { group.getProperties().set("subgrupo", true); }

// Relies on SkinImage values running from 0 to numSkinImages - 1 in table order, since the same
// index picks the resource, its size and the slot in skin.
void TessLookAndFeel::buildSkinImages()
{
    for (int i = 0; i < numSkinImages; ++i)
    {
        const auto which = (SkinImage) i;
        const auto svg = skinImageSvg(which);
        const auto size = skinImageSize(which);
        skin[(size_t) i] = svgToImage(svg.getData(), svg.getSize(), size.x, size.y);
    }
}

//==============================================================================
void TessLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&, bool mouseOver,
                                           bool pressed)
{
    // The background colour JUCE passes in is ignored, so changing buttonColourId has no effect on
    // what is drawn here.
    const bool enabled = button.isEnabled();
    if (isPrimary(button))
    {
        // Takes 1.5 px off each side, so the 1 px outline, centred on the path, isn't cut off at
        // the component's edge. A 100x30 button paints a 97x27 shape; the jmax calls keep tiny
        // buttons from getting a negative size.
        auto bounds = button.getLocalBounds().toFloat();
        bounds = bounds.withSizeKeepingCentre(juce::jmax(0.0f, bounds.getWidth() - 3.0f),
                                              juce::jmax(0.0f, bounds.getHeight() - 3.0f));
        auto top = juce::Colour(0xffddb640), bottom = juce::Colour(0xffa98419);
        if (pressed)
        {
            top = top.darker(0.25f);
            bottom = bottom.darker(0.25f);
        }
        else if (mouseOver)
        {
            top = top.brighter(0.12f);
            bottom = bottom.brighter(0.12f);
        }
        auto outline = juce::Colour(0xff5c4612);
        if (! enabled)
        {
            top = top.withMultipliedAlpha(disabledOpacity);
            bottom = bottom.withMultipliedAlpha(disabledOpacity);
            outline = outline.withMultipliedAlpha(disabledOpacity);
        }
        g.setGradientFill(juce::ColourGradient::vertical(top, bounds.getY(), bottom, bounds.getBottom()));
        g.fillRoundedRectangle(bounds, 6.0f);
        g.setColour(outline);
        g.drawRoundedRectangle(bounds, 6.0f, 1.0f);
        return;
    }

    const auto which = buttonSkin(button.getToggleState(), pressed, mouseOver);
    // Leaves a 1 px margin on each side: a 100x30 button gets a 98x28 picture at (1, 1).
    auto area = button.getLocalBounds();
    area = area.withSizeKeepingCentre(juce::jmax(0, area.getWidth() - 2), juce::jmax(0, area.getHeight() - 2));
    prepareForPicture(g, enabled ? 1.0f : disabledOpacity);
    drawNineSlice(g, getSkinImage(which), area, 8);
    g.setOpacity(1.0f);
}

juce::Font TessLookAndFeel::getTextButtonFont(juce::TextButton& button, int buttonHeight)
{
    auto font = juce::LookAndFeel_V4::getTextButtonFont(button, buttonHeight);
    if (isPrimary(button))
        font.setBold(true);
    return font;
}

void TessLookAndFeel::drawTickBox(juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                                  bool enabled, bool, bool)
{
    prepareForPicture(g, enabled ? 1.0f : disabledOpacity);
    drawPictureCentred(g, getSkinImage(SkinImage::tickBox), { x, y, w, h });
    // The tick is a separate picture laid over the box and inset by 1 px, so a 16x16 box holds a
    // 14x14 tick.
    if (ticked)
        drawPictureCentred(g, getSkinImage(SkinImage::tick),
                           { x + 1.0f, y + 1.0f, juce::jmax(0.0f, w - 2.0f), juce::jmax(0.0f, h - 2.0f) });
    g.setOpacity(1.0f);
}

void TessLookAndFeel::fillTextEditorBackground(juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    prepareForPicture(g);
    drawNineSlice(g, getSkinImage(SkinImage::textField), { 0, 0, width, height }, 6);
}

void TessLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    prepareForPicture(g, box.isEnabled() ? 1.0f : disabledOpacity);
    drawNineSlice(g, getSkinImage(SkinImage::comboBox), { 0, 0, width, height }, 8);
    // The arrow gets its native 14x9 size and so isn't rescaled; starting at width - 22 leaves 8
    // px to its right, the same as the frame's corner. In a 100x30 box it sits at (78, 10).
    drawPictureCentred(g, getSkinImage(SkinImage::comboArrow),
                       juce::Rectangle<int>(width - 22, (height - 9) / 2, 14, 9).toFloat());
    g.setOpacity(1.0f);
}

void TessLookAndFeel::drawLinearSlider(juce::Graphics& g, int x, int y, int width, int height, float position, float minPosition,
                                       float maxPosition, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool horizontal = style == juce::Slider::LinearHorizontal;
    // Bars, ranges and rotary-like styles aren't skinned; the base class draws them.
    if (! horizontal && style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider(g, x, y, width, height, position, minPosition, maxPosition, style, slider);
        return;
    }

    const auto track = horizontal ? juce::Rectangle<int>(x, y + height / 2 - 5, width, 10)
                                  : juce::Rectangle<int>(x + width / 2 - 5, y, 10, height);
    prepareForPicture(g, slider.isEnabled() ? 1.0f : 0.5f);
    drawNineSlice(g, getSkinImage(SkinImage::sliderTrack), track, 5);

    const int p = (int) position;
    // The part of the track up to the value, with the position held inside the track.
    // Horizontally, x = 10, width = 100 and p = 60 give 50 px from the left. Vertically it runs
    // from the position down to the bottom, because higher values have smaller y.
    const auto filled = horizontal ? juce::Rectangle<int>(track.getX(), track.getY(),
                                                          juce::jlimit(x, x + width, p) - track.getX(), track.getHeight())
                                   : juce::Rectangle<int>::leftTopRightBottom(track.getX(), juce::jlimit(y, y + height, p),
                                                                              track.getRight(), track.getBottom());
    if (filled.getWidth() >= 1 && filled.getHeight() >= 1)
    {
        // The fill is drawn at full track size and clipped to the value, so its rounded ends don't
        // move or shrink as the slider does. The saved state ends with this block, which lifts the
        // clip before the knob is drawn across its edge.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(filled);
        drawNineSlice(g, getSkinImage(SkinImage::sliderFill), track, 5);
    }

    const auto centre = horizontal ? juce::Point<float>(position, (float) y + (float) height / 2.0f)
                                   : juce::Point<float>((float) x + (float) width / 2.0f, position);
    drawPictureCentred(g, getSkinImage(SkinImage::sliderKnob), juce::Rectangle<float>(20.0f, 20.0f).withCentre(centre));
    g.setOpacity(1.0f);
}

void TessLookAndFeel::drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const bool sideways = orientation == juce::TabbedButtonBar::TabsAtLeft || orientation == juce::TabbedButtonBar::TabsAtRight;
    // Top and bottom tabs use only the active area, which leaves out the extra space around the
    // tab; side tabs fill their whole bounds. The text stays horizontal in both cases.
    const auto area = sideways ? button.getLocalBounds() : button.getActiveArea();
    const bool front = button.isFrontTab();

    prepareForPicture(g);
    drawNineSlice(g, getSkinImage(front ? SkinImage::frontTab : SkinImage::otherTab), area, 8);
    g.setColour(juce::Colour(front ? 0xffffe9b0 : 0xff9a917e));
    g.setFont(tessFont(13.0f));
    g.drawText(button.getButtonText(), area, juce::Justification::centred, true);
}

void TessLookAndFeel::drawGroupComponentOutline(juce::Graphics& g, int width, int height, const juce::String& text,
                                                const juce::Justification& justification, juce::GroupComponent& group)
{
    // Subgroups return before the frame picture: a 16 px title row, then a faint line at y = 19
    // that is drawn even when the title is empty.
    if ((bool) group.getProperties().getWithDefault("subgrupo", false))
    {
        if (text.isNotEmpty())
        {
            g.setColour(juce::Colour(0xffc9a227));
            g.setFont(tessFont(12.5f, juce::Font::bold));
            g.drawText(text, 0, 0, width, 16, justification, true);
        }
        g.setColour(juce::Colour(0x40c9a227));
        g.fillRect(0, 19, width, 1);
        return;
    }

    prepareForPicture(g, group.isEnabled() ? 1.0f : 0.6f);
    drawNineSlice(g, getSkinImage(SkinImage::groupFrame), { 0, 0, width, height }, 16);
    // Only the frame fades when the group is disabled; the title below keeps its full colour.
    g.setOpacity(1.0f);
    if (text.isNotEmpty())
    {
        g.setColour(juce::Colour(0xffc9a227));
        g.setFont(tessFont(13.0f, juce::Font::bold));
        g.drawText(text, 14, 7, juce::jmax(0, width - 28), 15, justification, true);
    }
}

// Sets defaults for the text drawn over the pictures and for the parts JUCE still paints itself,
// such as popup menus. A colour set on a single component overrides these.
void TessLookAndFeel::setColours()
{
    // Values are ARGB, so 0x00000000 means fully transparent: the tab area lets what is behind it
    // show, and an unfocused text editor has no outline beyond its picture.
    static constexpr std::pair<int, juce::uint32> palette[] = {
        { juce::Label::textColourId, tesscolours::text },
        { juce::ComboBox::backgroundColourId, 0xff232733 },
        { juce::ComboBox::textColourId, tesscolours::brightText },
        { juce::ComboBox::outlineColourId, 0xff8a6d2b },
        { juce::ComboBox::arrowColourId, tesscolours::gold },
        { juce::TextButton::buttonColourId, 0xff2a2e3a },
        { juce::TextButton::buttonOnColourId, 0xff6b5518 },
        { juce::TextButton::textColourOffId, tesscolours::brightText },
        { juce::TextButton::textColourOnId, 0xfffff6e0 },
        { juce::Slider::thumbColourId, tesscolours::gold },
        { juce::Slider::trackColourId, 0xff3a3f52 },
        { juce::Slider::textBoxTextColourId, tesscolours::brightText },
        { juce::Slider::textBoxBackgroundColourId, 0xff232733 },
        { juce::Slider::textBoxOutlineColourId, 0xff4a5062 },
        { juce::ToggleButton::textColourId, tesscolours::text },
        { juce::ToggleButton::tickColourId, tesscolours::gold },
        { juce::TabbedComponent::backgroundColourId, 0x00000000 },
        { juce::TabbedComponent::outlineColourId, 0x808a6d2b },
        { juce::TabbedButtonBar::frontTextColourId, tesscolours::gold },
        { juce::TextEditor::backgroundColourId, 0xff101218 },
        { juce::TextEditor::textColourId, tesscolours::text },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, tesscolours::gold },
        { juce::GroupComponent::textColourId, tesscolours::gold },
        { juce::GroupComponent::outlineColourId, 0xff5a4d24 },
        { juce::PopupMenu::backgroundColourId, 0xff171a22 },
        { juce::PopupMenu::textColourId, tesscolours::brightText },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff6b5518 },
        { juce::PopupMenu::highlightedTextColourId, 0xfffff6e0 },
        { juce::PopupMenu::headerTextColourId, tesscolours::gold },
    };
    for (const auto& [id, argb] : palette)
        setColour(id, juce::Colour(argb));
}
