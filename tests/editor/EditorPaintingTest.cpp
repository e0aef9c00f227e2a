// The editor and a gallery of controls painted into images (no window):
// written as artefacts, checked for content and for children that stay inside
// their parents without overlapping their siblings.
#include "editor/TessaranEditor.h"

#include "editor/TessLookAndFeel.h"

#include "tests/editor/ChildBounds.h"
#include "tests/support/ImageArtefacts.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace
{
// The folder comes from a macro defined by the build, so the pictures land in the same place
// wherever the test is started.
void writePng(const juce::Image& image, const juce::String& name)
{
    testing_support::writeArtefactPng(image, juce::File(TESSARAN_ARTEFACT_DIR), name);
}

int distinctColours(const juce::Image& image) { return testing_support::distinctColours(image, 3); }
}

TEST(EditorPainting, EveryTabAtTheDefaultAndTheMinimumSize)
{
    TessaranProcessor processor;
    TessaranEditor editor(processor);
    struct Size
    {
        int width, height;
        const char* name;
    };
    // The same editor is resized instead of being built anew, so the second pass also checks that
    // every tab is laid out again after a change of size.
    for (const auto size : { Size { 680, 800, "default" }, Size { 560, 620, "minimum" } })
    {
        editor.setSize(size.width, size.height);
        for (int tab = 0; tab < TessaranEditor::numTabs; ++tab)
        {
            SCOPED_TRACE(juce::String(size.name) + " tab " + juce::String(tab));
            editor.getTabs().setCurrentTabIndex(tab);
            const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true);
            writePng(image, "editor-tab" + juce::String(tab) + "-" + size.name + ".png");
            EXPECT_EQ(image.getWidth(), size.width);
            // A low bound rather than an exact count: a tab that failed to paint would show only a
            // few colours, while small changes of the design still pass.
            EXPECT_GE(distinctColours(image), 40);
            child_bounds::expectSane(editor, "editor");
        }
    }
}

TEST(EditorPainting, GalleryOfSkinnedControls)
{
    TessLookAndFeel lookAndFeel;
    juce::Component gallery;
    gallery.setLookAndFeel(&lookAndFeel);
    gallery.setSize(520, 300);

    juce::TextButton plain("Normal"), toggled("Activado"), primary("Generar"), disabled("Inactivo");
    toggled.setClickingTogglesState(true);
    toggled.setToggleState(true, juce::dontSendNotification);
    TessLookAndFeel::markPrimary(primary);
    disabled.setEnabled(false);
    juce::ComboBox combo;
    combo.addItem("1 Coral Bach", 1);
    combo.setSelectedId(1);
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    slider.setRange(0.0, 1.0);
    slider.setValue(0.6);
    juce::ToggleButton tick("Orquesta completa");
    tick.setToggleState(true, juce::dontSendNotification);
    juce::TextEditor field;
    field.setText("Mi receta");
    juce::GroupComponent frame({}, "Sonido"), sub({}, juce::String::fromUTF8("Técnicas"));
    TessLookAndFeel::markSubgroup(sub);

    juce::Component* all[] = { &plain, &toggled, &primary, &disabled, &combo, &slider, &tick, &field, &frame, &sub };
    // Paired with `all` by index, ten entries each. The loop runs over `all`, so a control added
    // there needs its rectangle here, or the loop reads past the end of this array.
    const juce::Rectangle<int> bounds[] = { { 10, 10, 110, 30 },   { 130, 10, 110, 30 }, { 250, 10, 110, 30 },
                                            { 370, 10, 110, 30 },  { 10, 50, 200, 26 },  { 220, 50, 280, 26 },
                                            { 10, 90, 200, 24 },   { 220, 90, 280, 26 }, { 10, 130, 240, 150 },
                                            { 270, 130, 240, 150 } };
    for (size_t i = 0; i < std::size(all); ++i)
    {
        gallery.addAndMakeVisible(all[i]);
        all[i]->setBounds(bounds[i]);
    }
    gallery.setOpaque(false);
    // The image starts transparent and the gallery is not opaque, so the dark fill supplies the
    // background the controls are seen on. The block ends the Graphics object before the image is
    // written.
    juce::Image image(juce::Image::ARGB, gallery.getWidth(), gallery.getHeight(), true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff12151c));
        gallery.paintEntireComponent(g, true);
    }
    writePng(image, "controls-gallery.png");
    EXPECT_GE(distinctColours(image), 60);
    // The gallery must let go of the look and feel before either is destroyed; JUCE expects no
    // component to be using a look and feel when it is deleted.
    gallery.setLookAndFeel(nullptr);
}
