// The meter editor built on a real MedidorProcessor, driven through its
// handlers and its timer, and painted into images (written to the build's
// artefacts folder).
#include "tests/meter/MeterTestSupport.h"
#include "tests/support/EnglishOff.h"

#include "meter/MedidorEditor.h"

#include <gtest/gtest.h>

using namespace meter_test;

namespace
{
// The folder is created on each call, which does nothing when it already exists, so a test can run
// alone or in any order.
juce::File artefacts()
{
    juce::File folder(TESSARAN_ARTEFACTS);
    folder.createDirectory();
    return folder;
}

// Draws the component at scale 1, so one image pixel is one component unit and the bounds of a
// child can serve directly as a pixel area. The image comes back even when the file could not be
// opened.
juce::Image snapshot(juce::Component& c, const char* name)
{
    auto image = c.createComponentSnapshot(c.getLocalBounds(), true, 1.0f);
    juce::PNGImageFormat png;
    auto file = artefacts().getChildFile(name);
    // A JUCE file stream opens at the end of an existing file, so without the delete a second run
    // would append its picture behind the old one.
    file.deleteFile();
    if (auto out = file.createOutputStream())
        png.writeImageToStream(image, *out);
    return image;
}

// Right and bottom edges are exclusive, as in juce::Rectangle. An area with no width or height
// counts 0, which would satisfy a check for zero pixels without looking at anything.
int countPixels(const juce::Image& image, juce::Rectangle<int> area, std::function<bool(juce::Colour)> match)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += match(image.getPixelAt(x, y)) ? 1 : 0;
    return count;
}

// Compares each colour channel separately and ignores alpha. With the default tolerance a red of
// 224 accepts 200 to 248, both ends included.
bool near(juce::Colour a, juce::Colour b, int tolerance = 24)
{
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}
}

TEST(MedidorEditor, PartAndTrackChoicesSetTheFixedPart)
{
    MedidorProcessor p(nullptr);
    MedidorEditor editor(p);
    EXPECT_EQ(editor.getWidth(), 440);
    EXPECT_EQ(editor.getHeight(), 280);
    EXPECT_EQ(editor.partChoice.getNumItems(), 36); // automatic and the 35 parts without the guide melody
    EXPECT_EQ(editor.partChoice.getItemId(0), 1);
    EXPECT_EQ(editor.partChoice.getItemId(16), 17);
    EXPECT_EQ(editor.partChoice.getItemId(17), 19); // part 16 is not offered
    EXPECT_EQ(editor.partChoice.getSelectedId(), 1);
    EXPECT_FALSE(editor.trackChoice.isEnabled());

    struct Case
    {
        int partId, trackId, fixed;
        bool trackEnabled;
    };
    // A fixed code is the part plus 36 for the short track or 72 for the layer track, and the part
    // is the item id minus 2. Ids 7 and 3 give 5 + 72 = 77. Parts 24 and 35 keep their plain
    // number whatever the track box says.
    const Case cases[] = {
        { 2, 1, 0, true },                         // part 0, single or long track
        { 2, 2, 36, true },                        // part 0, short track
        { 7, 3, 77, true },                        // part 5, layer track
        { 26, 2, 24, false },                      // percussion: the track is ignored
        { 37, 3, 35, false }, { 1, 2, -1, false }, // automatic
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.partId) + "/" + std::to_string(c.trackId));
        // Cleared in every round, so the check below proves that this handler call raised it and
        // not an earlier one.
        p.needsReconfigure = false;
        // Both boxes are set silently, so the handler runs once, by hand, with the two choices
        // already in place.
        editor.partChoice.setSelectedId(c.partId, juce::dontSendNotification);
        editor.trackChoice.setSelectedId(c.trackId, juce::dontSendNotification);
        (c.trackId == 2 ? editor.trackChoice : editor.partChoice).onChange(); // either box's handler
        EXPECT_EQ(p.parteFija.load(), c.fixed);
        EXPECT_EQ(editor.trackChoice.isEnabled(), c.trackEnabled);
        EXPECT_TRUE(p.needsReconfigure.load());
    }

    // Opened on a fixed part: its part and track are selected; part 16 selects no part item.
    struct Open
    {
        int fixed, partId, trackId;
    };
    // The reverse of the table above: 40 is 36 + 4, so part 4 (id 6) on track 2, and 90 is 72 +
    // 18, so id 20 on track 3. A combo box with nothing selected reports id 0, as for part 16.
    for (const Open o : { Open { 40, 6, 2 }, Open { 90, 20, 3 }, Open { 30, 32, 1 }, Open { 16, 0, 1 } })
    {
        MedidorProcessor q(nullptr);
        // Set before the editor exists, because its constructor is what turns the code into the
        // two selections.
        q.parteFija = o.fixed;
        MedidorEditor e(q);
        EXPECT_EQ(e.partChoice.getSelectedId(), o.partId) << o.fixed;
        EXPECT_EQ(e.trackChoice.getSelectedId(), o.trackId) << o.fixed;
        EXPECT_EQ(q.parteFija.load(), o.fixed); // opening changes nothing
    }
}

TEST(MedidorEditor, TextsFollowTheProcessor)
{
    MedidorProcessor p(nullptr);
    MedidorEditor editor(p);
    EXPECT_EQ(editor.connection.getText(), "Sin conexión con el plugin principal: aplica su corrección guardada.");
    EXPECT_EQ(editor.eqDescription.getText(), "sin ecualización todavía");
    EXPECT_EQ(editor.loudness.getText(), "Oye: silencio");

    // The processor's values are written directly and the timer callback is called by hand, so the
    // texts can be checked without a running message loop.
    p.currentLufs = -12.34f;
    p.detectorStatus = 3;
    p.parteMedida = 47; // an older measurement: part 11, short track
    p.medido = -20.0f;
    p.cuerpoDb = -1.5f;
    p.brilloDb = 2.0f;
    p.ganancia = 4.5f;
    // Switching the equaliser off changes only the toggle; the description goes on listing the
    // bands the meter holds.
    p.eqActiva = false;
    editor.timerCallback();
    EXPECT_EQ(editor.loudness.getText(), "Oye: -12.3 LUFS");
    EXPECT_EQ(editor.status.getText(), juce::String::fromUTF8("Calibración: midiendo…"));
    EXPECT_EQ(editor.eqDescription.getText(), "cuerpo -1.5 dB, brillo +2.0 dB");
    EXPECT_NEAR(editor.gain.getValue(), 4.5, 1e-6);
    EXPECT_FALSE(editor.eqSwitch.getToggleState());

    // The stored measurement was there in state 3 too, but the state text took its place. In state
    // 4 it is shown, with code 47 read as 36 + 11.
    p.detectorStatus = 4;
    // A high-pass of 0 was left out of the description above; a set one comes first, rounded to
    // whole hertz.
    p.pasoAlto = 79.6f;
    editor.timerCallback();
    EXPECT_EQ(editor.status.getText(), "Medido: Violines I (corto), -20.0 LUFS");
    EXPECT_EQ(editor.eqDescription.getText(), "paso alto 80 Hz, cuerpo -1.5 dB, brillo +2.0 dB");

    struct Status
    {
        int state;
        const char* text;
    };
    p.medido = -1000.0f; // never measured: the calibration state alone
    // States 1 and 2 share a text, and an unknown state such as 9 gives an empty one.
    for (const Status s :
         { Status { 0, "Calibración: esperando la sincronía" }, Status { 1, "Calibración: sincronizado, esperando su nota" },
           Status { 2, "Calibración: sincronizado, esperando su nota" }, Status { 4, "Calibración: medida" },
           Status { 5, "Calibración: lo que suena no es la calibración" }, Status { 9, "" } })
    {
        p.detectorStatus = s.state;
        editor.timerCallback();
        EXPECT_EQ(editor.status.getText(), juce::String::fromUTF8(s.text));
    }

    // The user's gain and switch reach the processor.
    editor.gain.setValue(-7.0, juce::sendNotificationSync);
    // The synchronous notification has run the slider's handler before setValue returns, so the
    // value can be read at once.
    EXPECT_EQ(p.ganancia.load(), -7.0f);
    // Setting the toggle silently does not run onClick, so the handler is called separately.
    editor.eqSwitch.setToggleState(true, juce::dontSendNotification);
    editor.eqSwitch.onClick();
    EXPECT_TRUE(p.eqActiva.load());

    // The first argument is a part code, so 83 = 72 + 11 yields the same name as 11. Track kind 0
    // adds no suffix, and percussion gets none even with kind 1.
    EXPECT_EQ(medidorPartLabel(11, 0), "Violines I");
    EXPECT_EQ(medidorPartLabel(11, 1), "Violines I (largo)");
    EXPECT_EQ(medidorPartLabel(24, 1), juce::String::fromUTF8("Percusión: Bass Drum"));
    EXPECT_EQ(medidorPartLabel(83, 3), "Violines I (capa)");

    // Declared before the processor so that it is destroyed after it: the processor still writes
    // to its slot when it releases it.
    TestBlock shared("editor");
    MedidorProcessor connected(shared.block);
    MedidorEditor connectedEditor(connected);
    EXPECT_EQ(connectedEditor.connection.getText(), "Conectado: el plugin principal ve este medidor.");
}

TEST(MedidorEditor, PaintsItsRowsAndTheLevelBar)
{
    // Lives until the test ends, past the last round, which leaves English switched on.
    testing_support::EnglishOff spanishAfter;
    for (bool english : { false, true })
    {
        setUseEnglish(english);
        MedidorProcessor p(nullptr);
        p.currentLufs = -18.0f;
        p.medido = -10.0f;
        p.parteMedida = 14;
        p.detectorStatus = 4;
        p.pasoAlto = 65.0f;
        p.cuerpoDb = 1.0f;
        MedidorEditor editor(p);
        editor.timerCallback();
        const auto image = snapshot(editor, english ? "medidor-en.png" : "medidor-es.png");
        ASSERT_EQ(image.getWidth(), 440);
        // This pixel lies in the 12-pixel margin that the children must stay out of, so only the
        // background can colour it.
        EXPECT_EQ(image.getPixelAt(2, 2), juce::Colour(0xff15171e));

        // Every child inside the content area, the rows one under the other.
        const auto content = editor.getLocalBounds().reduced(12);
        int bottom = content.getY();
        for (juce::Component* c :
             std::initializer_list<juce::Component*> { &editor.title, &editor.partChoice, &editor.trackChoice, &editor.bar,
                                                       &editor.status, &editor.gain, &editor.eqSwitch, &editor.connection })
        {
            EXPECT_TRUE(content.contains(c->getBounds())) << c->getBounds().toString();
            // Neighbouring rows may overlap by at most 2 pixels.
            EXPECT_GE(c->getY(), bottom - 2);
            EXPECT_GT(c->getWidth(), 50);
            bottom = c->getBottom();
        }
        // Text was drawn: light pixels in the status row and the title row.
        EXPECT_GT(countPixels(image, editor.status.getBounds(), [](juce::Colour c) { return c.getBrightness() > 0.6f; }), 20);
        EXPECT_GT(countPixels(image, editor.title.getBounds(), [](juce::Colour c) { return c.getBrightness() > 0.6f; }), 20);
        if (english)
        {
            EXPECT_TRUE(editor.status.getText().startsWith("Measured: ")) << editor.status.getText();
            EXPECT_TRUE(editor.loudness.getText().startsWith("Hears: "));
        }

        // The bar: green fill up to -18 LUFS (seven tenths), the golden mark at five sixths.
        const auto barArea = editor.bar.getBounds();
        // The scale runs from -60 to 0 LUFS, so the measured -10 sits at 50/60 of the width.
        const int markX = barArea.getX() + juce::roundToInt(barArea.getWidth() * 5.0 / 6.0);
        EXPECT_GT(countPixels(image, { markX - 2, barArea.getY(), 4, 16 },
                              [](juce::Colour c) { return near(c, juce::Colour(0xffe0b94a)); }),
                  8);
        // The same scale for the heard level: (-18 + 60) / 60 = 42/60.
        const int fillEnd = barArea.getX() + juce::roundToInt(barArea.getWidth() * 42.0 / 60.0);
        // The strip stops 4 pixels short of both ends of the fill, which keeps the edges of the
        // drawing out of the count.
        EXPECT_GT(countPixels(image, { barArea.getX() + 4, barArea.getY() + 6, fillEnd - barArea.getX() - 8, 4 },
                              [](juce::Colour c) { return c.getGreen() > c.getRed() + 30 || c.getGreen() > 150; }),
                  100);
        // The gap from 4 pixels after the fill to 6 before the mark must hold no bright green, so
        // a fill that runs too far is caught.
        EXPECT_EQ(countPixels(image, { fillEnd + 4, barArea.getY() + 6, markX - fillEnd - 10, 4 },
                              [](juce::Colour c) { return c.getGreen() > 120; }),
                  0);
    }
}

// The level of -75 is below the scale and -1000 stands for no measurement, so neither a fill nor a
// mark may appear. The position function clamps to the bar: with x = 10 and width 300 the results
// stay between 10 and 310.
TEST(BarraNivel, LevelsBelowTheScaleLeaveItEmpty)
{
    BarraNivel bar;
    bar.setSize(300, 28);
    bar.level = -75.0f;
    bar.measured = -1000.0f;
    const auto image = snapshot(bar, "barra-vacia.png");
    EXPECT_EQ(countPixels(image, { 4, 5, 292, 6 }, [](juce::Colour c) { return c.getGreen() > 120; }), 0);
    EXPECT_NEAR(BarraNivel::levelX({ 0.0f, 0.0f, 300.0f, 28.0f }, -10.0f), 250.0f, 1e-4f);
    EXPECT_EQ(BarraNivel::levelX({ 10.0f, 0.0f, 300.0f, 28.0f }, -90.0f), 10.0f);
    EXPECT_EQ(BarraNivel::levelX({ 10.0f, 0.0f, 300.0f, 28.0f }, 6.0f), 310.0f);
}
