// The look and feel: nine-slice rectangles, the picture a button gets, the
// built-in SVG pictures (checked by xmllint, rendered by the framework), the
// palette and the drawing of marked controls.
#include "editor/TessLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using R = juce::Rectangle<int>;

/** Pixels of `image` that are not fully transparent. */
int paintedPixels(const juce::Image& image)
{
    int count = 0;
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            count += data.getPixelColour(x, y).getAlpha() > 0 ? 1 : 0;
    return count;
}

// The names have to stand in the order of the SkinImage values, because the test turns the index
// of a name into the picture.
const char* const skinFileNames[] = { "background",   "emblem",      "group_frame", "button",    "button_over", "button_down",
                                      "button_on",    "combo_box",   "combo_arrow", "front_tab", "other_tab",   "slider_knob",
                                      "slider_track", "slider_fill", "text_field",  "tick_box",  "tick" };
}

TEST(NineSlice, PiecesOfAButtonPicture)
{
    // A 60 x 20 button, inset by 1: 58 x 18; corners 8; the 144 px middle squeezed into 42 px.
    const auto pieces = nineSlicePieces(160, 34, { 1, 1, 58, 18 }, 8);
    ASSERT_EQ(pieces.size(), 9u);
    // The pieces come row by row from the top, each row from left to right. Only the middle strips
    // change size; the corners are copied at 8 x 8.
    const R expectedSources[] = { { 0, 0, 8, 8 },    { 8, 0, 144, 8 }, { 152, 0, 8, 8 },  { 0, 8, 8, 18 },  { 8, 8, 144, 18 },
                                  { 152, 8, 8, 18 }, { 0, 26, 8, 8 },  { 8, 26, 144, 8 }, { 152, 26, 8, 8 } };
    // Taking two corners from each side of the target leaves 58 - 16 = 42 across and 18 - 16 = 2
    // down for the middle; the picture's middle is 144 x 18.
    const R expectedTargets[] = { { 1, 1, 8, 8 },  { 9, 1, 42, 8 }, { 51, 1, 8, 8 },  { 1, 9, 8, 2 },  { 9, 9, 42, 2 },
                                  { 51, 9, 8, 2 }, { 1, 11, 8, 8 }, { 9, 11, 42, 8 }, { 51, 11, 8, 8 } };
    for (size_t i = 0; i < 9; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(pieces[i].source, expectedSources[i]);
        EXPECT_EQ(pieces[i].destination, expectedTargets[i]);
    }
}

TEST(NineSlice, CornersShrinkAndDegenerateCases)
{
    struct Case
    {
        int imageW, imageH;
        R destination;
        int corner;
        size_t pieces;
        R firstSource, firstTarget;
    };
    // The number of pieces drops when strips vanish: in an 8 x 4 target the corners of 4 x 2
    // already fill everything, so four pieces remain of nine. For the 14 x 9 picture, half of 9
    // rounds down to 4, and the corner of 16 shrinks to that in both source and target.
    const Case cases[] = {
        // A 10 x 6 button: inset 8 x 4, corners 4 across and 2 down from the 8 px picture corners.
        { 160, 34, { 1, 1, 8, 4 }, 8, 4, { 0, 0, 8, 8 }, { 1, 1, 4, 2 } },
        // Corner 0 or less uses a 1 px source corner.
        { 160, 34, { 0, 0, 100, 30 }, 0, 9, { 0, 0, 1, 1 }, { 0, 0, 1, 1 } },
        { 160, 34, { 0, 0, 100, 30 }, -5, 9, { 0, 0, 1, 1 }, { 0, 0, 1, 1 } },
        // The source corner never exceeds half the picture's smaller side.
        { 14, 9, { 0, 0, 100, 100 }, 16, 9, { 0, 0, 4, 4 }, { 0, 0, 4, 4 } },
        // Nothing for an empty destination or picture.
        { 160, 34, { 0, 0, 0, 30 }, 8, 0, {}, {} },
        { 0, 0, { 0, 0, 50, 30 }, 8, 0, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.destination.toString() + " corner " + juce::String(c.corner));
        const auto pieces = nineSlicePieces(c.imageW, c.imageH, c.destination, c.corner);
        ASSERT_EQ(pieces.size(), c.pieces);
        // The cases that expect no pieces stop here, as front() needs at least one.
        if (! pieces.empty())
        {
            EXPECT_EQ(pieces.front().source, c.firstSource);
            EXPECT_EQ(pieces.front().destination, c.firstTarget);
            // The pieces tile the destination exactly.
            int area = 0;
            for (const auto& piece : pieces)
            {
                // Containment and area work together: a gap makes the sum too small, an overlap
                // makes it too large, and a piece outside the target fails on its own.
                EXPECT_TRUE(c.destination.contains(piece.destination));
                area += piece.destination.getWidth() * piece.destination.getHeight();
            }
            EXPECT_EQ(area, c.destination.getWidth() * c.destination.getHeight());
        }
    }
}

TEST(ButtonSkin, ToggleWinsOverPressedOverMouseOver)
{
    struct Case
    {
        bool on, down, over;
        SkinImage expected;
    };
    const Case cases[] = {
        { false, false, false, SkinImage::button },    { false, false, true, SkinImage::buttonOver },
        { false, true, false, SkinImage::buttonDown }, { false, true, true, SkinImage::buttonDown },
        { true, false, false, SkinImage::buttonOn },   { true, true, false, SkinImage::buttonOn },
        { true, true, true, SkinImage::buttonOn },     { true, false, true, SkinImage::buttonOn },
    };
    for (const auto& c : cases)
        EXPECT_EQ(buttonSkin(c.on, c.down, c.over), c.expected) << c.on << c.down << c.over;
}

TEST(SkinPictures, EverySvgIsWellFormedAndRendersAtItsSize)
{
    // Has to hold before the loop, which uses one index for both the names and the enum.
    ASSERT_EQ(std::size(skinFileNames), (size_t) numSkinImages);
    // The pictures are read from the source tree, so the sources must be present where the test
    // runs.
    const auto folder = juce::File(TESSARAN_SOURCE_DIR).getChildFile("editor/skin");
    TessLookAndFeel lookAndFeel;
    for (int i = 0; i < numSkinImages; ++i)
    {
        const auto which = (SkinImage) i;
        SCOPED_TRACE(skinFileNames[i]);
        const auto file = folder.getChildFile(juce::String(skinFileNames[i]) + ".svg");
        ASSERT_TRUE(file.existsAsFile());

        // An independent XML reader accepts the file, and the embedded text is that file.
        const auto command = "xmllint --noout '" + file.getFullPathName() + "' 2>&1";
        // The command also fails when xmllint is not installed, so the tool has to be on the path.
        // The quotes around the file name keep a path with blanks in one piece.
        EXPECT_EQ(std::system(command.toRawUTF8()), 0);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE(file.loadFileAsData(onDisk));
        // Compared byte for byte: after a change to an SVG file, the embedded copy has to be built
        // again.
        EXPECT_EQ(skinImageSvg(which), onDisk);

        const auto& image = lookAndFeel.getSkinImage(which);
        const auto size = skinImageSize(which);
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), size.x);
        EXPECT_EQ(image.getHeight(), size.y);
        // More than a twentieth of the pixels must be painted, so a picture that parses but draws
        // next to nothing fails. For 160 x 34 that means more than 272 pixels.
        EXPECT_GT(paintedPixels(image), size.x * size.y / 20);
    }
}

TEST(SkinPictures, TextThatDoesNotParseGivesANullPicture)
{
    const char broken[] = "<svg><rect";
    // sizeof also counts the closing zero of the literal; the - 1 leaves it out, so the parser
    // gets just the text.
    EXPECT_FALSE(svgToImage(broken, sizeof(broken) - 1, 20, 20).isValid());
    EXPECT_FALSE(svgToImage(nullptr, 0, 20, 20).isValid());

    // Drawing a null picture draws nothing and does not fail.
    juce::Image canvas(juce::Image::ARGB, 40, 40, true);
    // The canvas was created cleared, so a count of 0 below means that no pixel was touched.
    juce::Graphics g(canvas);
    drawNineSlice(g, {}, { 0, 0, 40, 40 }, 8);
    EXPECT_EQ(paintedPixels(canvas), 0);
}

TEST(TessLookAndFeel, PaletteFaceAndMarks)
{
    TessLookAndFeel lookAndFeel;
    // Colours are written alpha first: 0xff is opaque, the 0x80 of the tab outline is half
    // transparent, and the text editor's outline with 0x00 is invisible.
    EXPECT_EQ(lookAndFeel.findColour(juce::Label::textColourId), juce::Colour(0xffd8cfbb));
    EXPECT_EQ(lookAndFeel.findColour(juce::TabbedComponent::outlineColourId), juce::Colour(0x808a6d2b));
    EXPECT_EQ(lookAndFeel.findColour(juce::PopupMenu::headerTextColourId), juce::Colour(0xffc9a227));
    EXPECT_EQ(lookAndFeel.findColour(juce::TextEditor::outlineColourId), juce::Colour(0x00000000));
#if ! JUCE_WINDOWS
    EXPECT_EQ(TessLookAndFeel::defaultSansSerifName(), "DejaVu Sans");
#endif
    // A font made without a name asks for the default face, which the look and feel has to resolve
    // to its own sans serif.
    EXPECT_EQ(lookAndFeel.getTypefaceForFont(juce::Font(12.0f))->getName(), TessLookAndFeel::defaultSansSerifName());

    juce::TextButton button("Generar");
    EXPECT_FALSE(TessLookAndFeel::isPrimary(button));
    // The mark is kept on the button itself: it sets both text colours there, and the look and
    // feel reads it to choose the bold font. No look and feel has to be attached for that.
    TessLookAndFeel::markPrimary(button);
    EXPECT_TRUE(TessLookAndFeel::isPrimary(button));
    EXPECT_EQ(button.findColour(juce::TextButton::textColourOffId), juce::Colour(0xff1b1608));
    EXPECT_EQ(button.findColour(juce::TextButton::textColourOnId), juce::Colour(0xff1b1608));
    EXPECT_TRUE(lookAndFeel.getTextButtonFont(button, 24).isBold());
    juce::TextButton plain("Otro");
    EXPECT_FALSE(lookAndFeel.getTextButtonFont(plain, 24).isBold());
    EXPECT_FLOAT_EQ(lookAndFeel.getTextButtonFont(plain, 40).getHeight(), 16.0f);
}

TEST(TessLookAndFeel, DrawsMarkedAndDisabledControls)
{
    // Declared before the controls so that it is destroyed after them, as they point to it.
    TessLookAndFeel lookAndFeel;
    // A point of the face away from the border and the text.
    const auto centreOf = [](juce::Component& c) {
        // Paints the control into an image, which needs no window. The snapshot starts
        // transparent, so its alpha shows what the control itself has drawn.
        const auto image = c.createComponentSnapshot(c.getLocalBounds(), false);
        return image.getPixelAt(10, c.getHeight() / 2);
    };

    juce::TextButton primary("Generar"), plain("Otro");
    for (auto* b : { &primary, &plain })
    {
        b->setLookAndFeel(&lookAndFeel);
        b->setBounds(0, 0, 120, 30);
    }
    TessLookAndFeel::markPrimary(primary);
    const auto gold = centreOf(primary);
    // Gold has much more red than blue, while the plain button below must keep the two within 40
    // of each other. Such wide limits let the shading change without breaking the test.
    EXPECT_GT(gold.getRed(), gold.getBlue() + 60) << gold.toDisplayString(true); // gold, not grey
    primary.setEnabled(false);
    // The disabled face has to let the background through: alpha below 160 where 255 is opaque.
    EXPECT_LT(centreOf(primary).getAlpha(), 160);
    const auto grey = centreOf(plain);
    EXPECT_LT(std::abs(grey.getRed() - grey.getBlue()), 40) << grey.toDisplayString(true);

    // A sub-group draws the faint line at y 19 and no frame.
    juce::GroupComponent group({}, {});
    group.setLookAndFeel(&lookAndFeel);
    group.setBounds(0, 0, 200, 80);
    TessLookAndFeel::markSubgroup(group);
    const auto image = group.createComponentSnapshot(group.getLocalBounds(), false);
    EXPECT_GT(image.getPixelAt(100, 19).getAlpha(), 0);
    // The same point, in the middle of the group, is checked again below: empty for a sub-group,
    // nearly opaque once the full frame is drawn.
    EXPECT_EQ(image.getPixelAt(100, 40).getAlpha(), 0);
    EXPECT_EQ(image.getPixelAt(2, 40).getAlpha(), 0);
    // The mark is a property of the component that is read when it paints, so setting it to false
    // brings the frame back in the next snapshot.
    group.getProperties().set("subgrupo", false);
    const auto framed = group.createComponentSnapshot(group.getLocalBounds(), false);
    EXPECT_GT(framed.getPixelAt(100, 40).getAlpha(), 200);

    // JUCE expects a look and feel to be detached from its components before it is destroyed.
    for (auto* c : std::initializer_list<juce::Component*> { &primary, &plain, &group })
        c->setLookAndFeel(nullptr);
}

TEST(TessLookAndFeel, SliderFillFollowsThePosition)
{
    TessLookAndFeel lookAndFeel;
    struct Case
    {
        float position;
        bool anyFill;
        bool fullFill;
    };
    // Positions outside the track are included: -20 must draw no fill, and 500 must fill the 200
    // px without running past them.
    for (const auto c : { Case { -20.0f, false, false }, Case { 100.0f, true, false }, Case { 500.0f, true, true } })
    {
        juce::Image canvas(juce::Image::ARGB, 200, 20, true);
        juce::Graphics g(canvas);
        juce::Slider slider;
        // The position is a pixel coordinate between the limits 0 and 200, not the slider's value,
        // so the slider can stay at its defaults.
        lookAndFeel.drawLinearSlider(g, 0, 0, 200, 20, c.position, 0.0f, 200.0f, juce::Slider::LinearHorizontal, slider);
        // Gold fill is bright and warm; the empty track is near black.
        const auto isFill = [&](int x) {
            const auto p = canvas.getPixelAt(x, 10);
            return p.getRed() > 150 && p.getGreen() > 110;
        };
        SCOPED_TRACE(c.position);
        // With the position at 100, x 40 lies inside the fill and x 170 beyond it; the two points
        // together tell no fill, half fill and full fill apart.
        EXPECT_EQ(isFill(40), c.anyFill);
        EXPECT_EQ(isFill(170), c.fullFill);
    }
}
