/*
 * Lays out and paints the balance tab and passes its buttons and switches to the controller. A
 * half-second timer and most actions lead to refresh(), which asks the controller for a new table,
 * condenses it into one string of the shown texts and replaces the rows only when that string
 * changed. The table then calls back into getNumRows() and paintCell(), which read those stored
 * rows and never the processor. The switches are read back in the constructor and in refreshAll(),
 * not by the timer. The same small text functions serve the string and the cells, so that what is
 * compared follows what is drawn.
 */
#include "balance/EquilibrioView.h"

#include "balance/BalanceCorrections.h"
#include "balance/MedidoresBlock.h"
#include "processor/Catalogue.h"
#include "processor/OwnFileDrag.h"
#include "translation/Translation.h"

#include <algorithm>
#include <cmath>

using namespace balance;
using namespace tessaran;

namespace
{
const juce::Colour dimColour { 0xff8c8f99 };
const juce::Colour darkText { 0xff1b1608 };
const juce::Colour warningColour { 0xffc0584a };
const juce::Colour appliedColour { 0xff4f9d5a };

juce::String t(const char* spanish) { return trString(spanish); }

juce::String oneDecimal(double v) { return juce::String(v, 1); }

// Used for the change check in refresh(); paintCell() draws the state and the level separately.
// The level is part of the text so that a moving level alone triggers a repaint.
juce::String meterText(const EquilibrioView::EquilibrioRow& r)
{
    if (r.meterState == -1)
        return "-";
    auto text = EquilibrioView::meterStateText(r.meterState);
    // The row's default level of -200 falls under this limit, so a meter without a level shows its
    // state alone.
    if (r.currentLevel > -90.0f)
        text << " " << oneDecimal(r.currentLevel);
    return text;
}

// A measurement wins over silence, and the dash stands for a track with neither.
juce::String measuredText(const EquilibrioView::EquilibrioRow& r)
{
    if (r.hasMeasurement)
        return oneDecimal(r.measured) + " LUFS";
    return r.silent ? t("silencio") : juce::String("-");
}

juce::String correctionText(const EquilibrioView::EquilibrioRow& r) { return signedDbText(r.correction) + " dB"; }

juce::String highPassText(const EquilibrioView::EquilibrioRow& r)
{
    // Rounded to whole hertz, so 82.6 reads "83 Hz"; zero or less means no high-pass.
    return r.highPass > 0.0 ? juce::String(static_cast<long long>(std::lround(r.highPass))) + " Hz" : juce::String("-");
}

juce::String appliedText(const EquilibrioView::EquilibrioRow& r)
{
    return r.applied < 0 ? juce::String("-") : (r.applied > 0 ? t("sí") : t("no"));
}

void drawText(juce::Graphics& g, const juce::String& text, juce::Colour colour, float fontHeight, int x, int width, int height)
{
    g.setColour(colour);
    g.setFont(juce::Font(fontHeight));
    // The last argument lets JUCE shorten a text that is too wide with an ellipsis; the width is
    // held at zero or more for very narrow columns.
    g.drawText(text, x, 0, std::max(0, width), height, juce::Justification::centredLeft, true);
}

/** The largest font height from 15 down to 9 at which `text` wrapped to `area`'s width fits its
    height (the smallest when none does). */
float fittingFontHeight(const juce::String& text, juce::Rectangle<int> area)
{
    float height = 15.0f;
    // Tries 15, 14.5 and so on down to 9.5. If none fits, the loop ends at 9, which is returned
    // without being measured.
    for (; height > 9.0f; height -= 0.5f)
    {
        juce::AttributedString attributed(text);
        attributed.setFont(juce::Font(height));
        juce::TextLayout layout;
        // Wrapping at 2 px less than the real width leaves a little slack for rounding, and the
        // floor of 1 keeps the layout width positive in a collapsed window.
        layout.createLayout(attributed, static_cast<float>(std::max(1, area.getWidth() - 2)));
        if (layout.getHeight() <= static_cast<float>(area.getHeight()))
            break;
    }
    return height;
}

/** The component mark of the look and feel's primary button, set as the look and feel reads it. */
void markPrimaryButton(juce::TextButton& button)
{
    button.getProperties().set("principal", true);
    // Both toggle states get the dark text, so the caption looks the same whichever one the button
    // draws.
    button.setColour(juce::TextButton::textColourOffId, darkText);
    button.setColour(juce::TextButton::textColourOnId, darkText);
}
}

namespace balance
{
//==============================================================================
juce::String signedDbText(double db) { return (db >= 0.0 ? "+" : "") + juce::String(db, 1); }

// Makes a field of exactly `width` characters: "abc" at 5 gains two spaces, "abcdef" at 4 becomes
// "abcd", and a negative width gives an empty text. The fixed widths keep neighbouring fields of
// the string in refresh() from running into each other.
juce::String padText(const juce::String& text, int width)
{
    width = std::max(0, width);
    if (text.length() >= width)
        return text.substring(0, width);
    return text + juce::String::repeatedString(" ", width - text.length());
}
} // namespace balance

//==============================================================================
void EquilibrioView::BotonArrastrar::mouseDown(const juce::MouseEvent&)
{
    // The files are made at the moment of the press, so the drag carries the settings of now. No
    // provider, a refusal or an empty list means no drag starts.
    juce::StringArray files;
    if (! filesProvider || ! filesProvider(files) || files.isEmpty())
        return;
    // Noted as the program's own drag: let go over this window, it imports nothing.
    if (startDrag)
    {
        // begin() has to come before the drag and finish() after it with the same serial, so that
        // the drag is already noted when the files are dropped. The other branch leaves the whole
        // sequence to dragOut().
        const int serial = ownFileDrag::begin(files);
        startDrag(files);
        ownFileDrag::finish(serial);
    }
    else
    {
        ownFileDrag::dragOut(files, *this);
    }
}

//==============================================================================
EquilibrioView::EquilibrioView(TessaranProcessor& p)
    : controller(p), calibrationGroup({}, t("Cómo se calibra")), metersGroup({}, t("Lo que miden los medidores")),
      dragButton(t("Arrastrar el MIDI de calibración")), computeButton(t("Calcular la corrección")),
      applyButton(t("Aplicar a los medidores")), zeroButton(t("Corrección a cero")),
      cc7Toggle(t("Escribir la corrección como CC7 en el MIDI exportado")),
      eqToggle(t("Ecualizar: paso alto por el rango y color frente a su familia"))
{
    setName("EquilibrioView");
    // Component names are not translated, unlike the captions, so they stay the same in every
    // language.
    const std::pair<juce::Component*, const char*> names[] = { { &calibrationGroup, "calibrationGroup" },
                                                               { &metersGroup, "metersGroup" },
                                                               { &instructions, "instructions" },
                                                               { &dragButton, "dragButton" },
                                                               { &computeButton, "computeButton" },
                                                               { &applyButton, "applyButton" },
                                                               { &zeroButton, "zeroButton" },
                                                               { &cc7Toggle, "cc7Toggle" },
                                                               { &eqToggle, "eqToggle" },
                                                               { &table, "table" },
                                                               { &status, "status" },
                                                               { &count, "count" } };
    for (const auto& [component, name] : names)
        component->setName(name);
    instructions.setText(t("1. Pon «Tessaran Medidor» como inserto en cada pista de instrumento de tu plantilla.\n"
                           "2. Arrastra el MIDI de calibración a esas pistas, una pista por parte, como la obra.\n"
                           "3. Reprodúcelo entero desde el principio: cada parte suena sola en su hueco.\n"
                           "4. Pulsa «Calcular la corrección» y después «Aplicar a los medidores».\n"
                           "La corrección iguala las librerías entre sí; la dinámica la sigue poniendo la partitura."),
                         juce::dontSendNotification);
    instructions.setJustificationType(juce::Justification::topLeft);
    // The table keeps a plain pointer to this view, which the destructor takes back.
    table.setModel(this);

    dragButton.setTooltip(t("Una pista por parte: un golpe de sincronía en todas a la vez y luego cada parte sola, "
                            "en mf. El medidor sabe qué parte es por la distancia entre las dos, así que da igual "
                            "el tempo del proyecto y dónde lo sueltes."));
    cc7Toggle.setTooltip(t("El MIDI que se arrastra lleva un CC7 al principio de cada pista con la corrección (100 "
                           "es 0 dB). Sirve sin medidores, pero solo deja subir 4 dB."));
    eqToggle.setTooltip(t("Con la corrección de volumen, cada medidor recibe un paso alto suave por debajo de la nota "
                          "más grave del instrumento y, si se ha medido, el cuerpo y el brillo que lo igualan con "
                          "los de su familia (+-4 dB como mucho)."));
    markPrimaryButton(computeButton);

    // A false result from here stops mouseDown() before any drag begins; the reason is by then in
    // the status line.
    dragButton.filesProvider = [this](juce::StringArray& files) { return provideCalibrationFile(files); };
    computeButton.onClick = [this] { compute(); };
    applyButton.onClick = [this] { apply(); };
    zeroButton.onClick = [this] { zeroCorrection(); };
    // JUCE flips the toggle before it calls onClick, so the state read here is the new one. Each
    // click goes through the controller and so adds an undo step.
    cc7Toggle.onClick = [this] { controller.setCc7(cc7Toggle.getToggleState()); };
    eqToggle.onClick = [this] { controller.setEq(eqToggle.getToggleState()); };

    auto& header = table.getHeader();
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                      | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    // No column narrower than its title (bold, half the header's height, 4 px each side); a
    // window too narrow for all of them scrolls the table sideways. A 24 px header keeps the
    // titles small enough for the default window.
    table.setHeaderHeight(24);
    // Raises all three widths to what the title needs. With a title needing 80 px, a column asked
    // for as 64 wide, 40 to 100, becomes 80 wide, 80 to 100.
    const auto addColumn = [&header, this, flags](const juce::String& title, int id, int width, int minimum, int maximum) {
        const int titleWidth =
            (int) std::ceil(juce::Font((float) table.getHeaderHeight() * 0.5f, juce::Font::bold).getStringWidthFloat(title)) + 12;
        const int least = std::max(minimum, titleWidth);
        header.addColumn(title, id, std::max(width, least), least, std::max(maximum, least), flags);
    };
    // The cells' own texts set the least width of the first columns: the longest part name,
    // "sin medidor", a measured level with its unit, a correction with its bar.
    const juce::Font cellFont(13.0f);
    int longestPart = 0;
    for (int part = 0; part < engine::numParts; ++part)
        longestPart = std::max(longestPart, (int) std::ceil(cellFont.getStringWidthFloat(partLabel(part))));
    const auto cell = [&cellFont](const juce::String& text) { return (int) std::ceil(cellFont.getStringWidthFloat(text)) + 12; };
    // The floor is capped at 130 px, so a very long part name does not force a wide column; its
    // text is shortened when the column is narrow.
    addColumn(t("Pista"), columnTrack, 190, std::min(130, longestPart + 12), 400);
    addColumn(t("Medidor"), columnMeter, 150, std::max(70, cell(t("sin medidor"))), 220);
    addColumn(t("Medido"), columnMeasured, 84, std::max(48, cell("-23.0 LUFS")), 120);
    addColumn(t("Objetivo"), columnTarget, 64, 40, 100);
    // The bar starts at half the width at the latest, so each half must hold the text. A text of
    // 45 px gives cell() 57 and a minimum of 2 * 53 = 106: the bar starts at 53 and the text,
    // drawn from 4, ends at 49.
    addColumn(t("Corrección"), columnCorrection, 150, std::max(60, 2 * (cell("+0.0 dB") - 4)), 260);
    addColumn(t("Paso alto"), columnHighPass, 70, 40, 100);
    addColumn(t("Color"), columnColour, 170, 30, 400);
    addColumn(t("Aplicada"), columnApplied, 70, 40, 100);
    header.setStretchToFitActive(true);
    header.setColour(juce::TableHeaderComponent::backgroundColourId, juce::Colour(0xff1b1f29));
    header.setColour(juce::TableHeaderComponent::textColourId, juce::Colour(0xfff0d67a));
    header.setColour(juce::TableHeaderComponent::outlineColourId, juce::Colour(0xff3a3f4c));
    table.setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff12151c));
    table.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff3a3f4c));
    table.setOutlineThickness(1);
    table.setRowHeight(22);
    status.setJustificationType(juce::Justification::centredLeft);
    count.setJustificationType(juce::Justification::centredLeft);
    count.setFont(juce::Font(12.0f));

    for (juce::Component* c :
         std::initializer_list<juce::Component*> { &calibrationGroup, &metersGroup, &instructions, &dragButton, &computeButton,
                                                   &applyButton, &zeroButton, &cc7Toggle, &eqToggle, &table, &status, &count })
        addAndMakeVisible(c);

    // Set without notification: a notified change would run onClick, write the value back and push
    // an undo step nobody asked for.
    const auto switches = controller.switches();
    cc7Toggle.setToggleState(switches.cc7, juce::dontSendNotification);
    eqToggle.setToggleState(switches.eq, juce::dontSendNotification);
    // Filled once here, since the timer's first tick comes half a second later and is skipped
    // while the view is hidden.
    refresh();
    startTimer(500);
}

EquilibrioView::~EquilibrioView()
{
    // Both must happen before the members go: a late tick or a table callback would otherwise
    // reach rows that are being destroyed.
    stopTimer();
    table.setModel(nullptr);
}

//==============================================================================
void EquilibrioView::refreshAll()
{
    // For changes made outside this tab, such as an undo: refresh() alone updates the table and
    // the count but leaves the switches as they are.
    const auto switches = controller.switches();
    cc7Toggle.setToggleState(switches.cc7, juce::dontSendNotification);
    eqToggle.setToggleState(switches.eq, juce::dontSendNotification);
    refresh();
}

void EquilibrioView::refresh()
{
    auto fresh = controller.table();

    // One line per row with the texts as shown, so changes smaller than the display are ignored:
    // 3.02 and 3.04 dB both give "+3.0". A new column or mark must be added here too, or its
    // changes alone will not be drawn.
    juce::String digest;
    for (const auto& r : fresh.rows)
        digest << padText(r.label, 32) << padText(meterText(r), 20) << padText(measuredText(r), 12)
               << padText(signedDbText(r.target), 8) << padText(correctionText(r), 12) << padText(highPassText(r), 8)
               << padText(r.colourText.isEmpty() ? "-" : r.colourText, 32) << padText(appliedText(r), 4)
               << (r.beyondCc7 ? "!" : " ") << "\n";
    const auto countText = juce::String(fresh.meters) + t(" medidores abiertos.");
    // The count is part of the string, so a newly opened meter that belongs to no row still
    // updates the label.
    digest << countText;

    if (digest == rowDigest)
        return;
    rowDigest = digest;
    // The rows must be in place before updateContent(), which asks getNumRows(). The repaint
    // covers new values in an unchanged number of rows.
    rows = std::move(fresh.rows);
    count.setText(countText, juce::dontSendNotification);
    table.updateContent();
    table.repaint();
}

void EquilibrioView::timerCallback()
{
    // A hidden tab costs no table building, and it catches up at the first tick after it is shown
    // again.
    if (isShowing())
        refresh();
}

//==============================================================================
bool EquilibrioView::provideCalibrationFile(juce::StringArray& files)
{
    const auto outcome = controller.provideCalibrationFile(files);
    // On success the status line keeps its last message, because the controller returns an empty
    // sentence.
    if (! outcome.ok)
        setStatus(outcome.status);
    return outcome.ok;
}

void EquilibrioView::compute()
{
    const auto outcome = controller.computeCorrection();
    // Runs after a failed computation as well; the status is set separately because refresh()
    // never writes it.
    refresh();
    setStatus(outcome.status);
}

// No refresh here: the applied column follows with a timer tick, once a meter's reading matches
// the command sent to it.
void EquilibrioView::apply() { setStatus(controller.sendToMeters().status); }

void EquilibrioView::zeroCorrection()
{
    // This clears the settings, not the meters, so the correction column drops to +0.0 dB while
    // the meters still hold what they were sent.
    setStatus(controller.zeroCorrection().status);
    refresh();
}

void EquilibrioView::setStatus(const juce::String& text) { status.setText(text, juce::dontSendNotification); }

//==============================================================================
juce::String EquilibrioView::meterStateText(int state)
{
    // States 1 and 2 look the same to the user, here and in meterStateColour(). The default takes
    // in -2 and any value not listed.
    switch (state)
    {
        case -1: return t("sin medidor");
        case 0: return t("esperando");
        case 1:
        case 2: return t("sincronizado");
        case 3: return t("midiendo");
        case 4: return t("medido");
        case 5: return t("oye música");
        default: return t("desconocido");
    }
}

juce::Colour EquilibrioView::meterStateColour(int state)
{
    // There is no case for -1, because paintCell() writes "sin medidor" as plain text before it
    // would ask for a colour.
    switch (state)
    {
        case 0: return juce::Colour(0xff5a6070);
        case 1:
        case 2: return juce::Colour(0xff4e7fc0);
        case 3: return juce::Colour(0xffd9a93b);
        case 4: return juce::Colour(0xff4f9d5a);
        case 5: return juce::Colour(0xffc0584a);
        default: return juce::Colour(0xff7a5a8c);
    }
}

int EquilibrioView::getNumRows() { return static_cast<int>(rows.size()); }

void EquilibrioView::paintRowBackground(juce::Graphics& g, int row, int, int, bool selected)
{
    // The shades are derived from the table's own background, so the stripes follow a change of
    // that colour. Selection takes precedence over the odd-row stripe.
    auto colour = table.findColour(juce::ListBox::backgroundColourId);
    if (selected)
        colour = colour.contrasting(0.15f);
    else if (row % 2 == 1)
        colour = colour.contrasting(0.04f);
    g.fillAll(colour);
}

void EquilibrioView::paintCell(juce::Graphics& g, int rowNumber, int column, int width, int height, bool)
{
    // The table may ask for a row that is not in the list, and the vector access below does no
    // check of its own.
    if (rowNumber < 0 || rowNumber >= static_cast<int>(rows.size()))
        return;
    const auto& r = rows[static_cast<std::size_t>(rowNumber)];
    const auto text = getLookAndFeel().findColour(juce::Label::textColourId);
    const int textWidth = width - 8;

    switch (column)
    {
        case columnTrack: drawText(g, r.label, text, 13.0f, 4, textWidth, height); break;
        case columnMeter:
        {
            if (r.meterState == -1)
            {
                drawText(g, t("sin medidor"), dimColour, 13.0f, 4, textWidth, height);
                break;
            }
            const auto label = meterStateText(r.meterState);
            const juce::Font bold(12.0f, juce::Font::bold);
            // The pill needs the text plus 7 px on each side. A 60 px label wants 74: a 150 px
            // column grants it, while a 70 px column cuts the pill to 62 and the label is
            // shortened.
            const float wanted = bold.getStringWidthFloat(label) + 14.0f;
            const float pillWidth = std::max(0.0f, std::min(wanted, static_cast<float>(width - 8)));
            const float pillHeight = static_cast<float>(std::max(0, height - 8));
            const auto colour = meterStateColour(r.meterState);
            g.setColour(colour);
            // A corner radius of half the height makes the ends round: a cell 22 px high gives a
            // pill of 14 with a radius of 7.
            g.fillRoundedRectangle(4.0f, 4.0f, pillWidth, pillHeight, pillHeight / 2.0f);
            // Light fills get dark text and dark fills white, so a new state colour needs no text
            // colour of its own.
            g.setColour(colour.getPerceivedBrightness() > 0.55f ? darkText : juce::Colours::white);
            g.setFont(bold);
            g.drawText(label, juce::Rectangle<float>(4.0f, 4.0f, pillWidth, pillHeight), juce::Justification::centred, true);
            // The level is left out when the pill had to be cut, as no room remains beside it.
            if (r.currentLevel > -90.0f && pillWidth >= wanted)
            {
                // The pill starts at 4, so this leaves a 4 px gap after it, and the width below
                // leaves 4 px at the right. A 74 px pill in a 150 px cell puts the level from 82
                // to 146.
                const int x = static_cast<int>(pillWidth) + 8;
                drawText(g, oneDecimal(r.currentLevel), dimColour, 12.0f, x, width - static_cast<int>(pillWidth) - 12, height);
            }
            break;
        }
        case columnMeasured:
            drawText(g, measuredText(r), r.hasMeasurement ? text : dimColour, 13.0f, 4, textWidth, height);
            break;
        case columnTarget: drawText(g, signedDbText(r.target), text, 13.0f, 4, textWidth, height); break;
        case columnCorrection:
        {
            // The CC7 warning comes first. Below 0.05 dB the text reads zero at one decimal, so it
            // is dimmed like an absent value.
            const auto colour = r.beyondCc7 ? warningColour : (std::fabs(r.correction) < 0.05 ? dimColour : text);
            drawText(g, correctionText(r), colour, 13.0f, 4, textWidth, height);
            // The text keeps at most 62 px and the bar takes the rest: a 150 px cell gives a bar
            // of 82 px from x = 62. With less than 10 px left, the text stands alone.
            const float x0 = static_cast<float>(std::min(width / 2, 62));
            const float w = std::max(width - x0 - 6.0f, 0.0f);
            if (w < 10.0f)
                break;
            const float h = static_cast<float>(height);
            g.setColour(juce::Colour(0xff0d0f14));
            g.fillRoundedRectangle(x0, 0.3f * h, w, 0.4f * h, 2.0f);
            const float cx = x0 + w / 2.0f;
            // Zero is in the middle and each half spans 12 dB. With the 82 px bar the middle is at
            // 103, so +6 dB ends at 123.5, and +20 dB is clamped to 12 and ends at 144.
            const float end = cx + w / 2.0f * static_cast<float>(std::clamp(r.correction, -12.0, 12.0)) / 12.0f;
            g.setColour(r.correction >= 0.0 ? juce::Colour(0xffd9b13b) : juce::Colour(0xff6f95c9));
            // Taking the smaller x and the absolute length lets a negative correction grow to the
            // left without a negative width.
            g.fillRect(juce::Rectangle<float>(std::min(cx, end), 0.3f * h, std::fabs(end - cx), 0.4f * h));
            g.setColour(dimColour);
            // Drawn last, so the zero line stays visible over the fill, reaching 2 px above and
            // below the bar.
            g.fillRect(juce::Rectangle<float>(cx - 0.5f, 0.3f * h - 2.0f, 1.0f, 0.4f * h + 4.0f));
            break;
        }
        case columnHighPass:
            drawText(g, highPassText(r), r.highPass > 0.0 ? text : dimColour, 13.0f, 4, textWidth, height);
            break;
        case columnColour:
            drawText(g, r.colourText.isEmpty() ? juce::String("-") : r.colourText, r.colourText.isEmpty() ? dimColour : text,
                     13.0f, 4, textWidth, height);
            break;
        case columnApplied:
            // Three cases: grey when nothing was sent, green when the meter holds what was sent,
            // red when it does not.
            drawText(g, appliedText(r), r.applied < 0 ? dimColour : (r.applied > 0 ? appliedColour : warningColour), 13.0f, 4,
                     textWidth, height);
            break;
        default: break;
    }
}

//==============================================================================
void EquilibrioView::resized()
{
    // The layout cuts strips off this rectangle, so the order of the calls decides the positions:
    // what is taken from the bottom first ends up lowest, and the table gets what remains.
    auto area = getLocalBounds().reduced(10);
    // Works on a copy, so the group's own bounds stay whole; the larger margin at the top leaves
    // room for its title.
    auto inside = [](juce::Rectangle<int> r) {
        r.removeFromLeft(10);
        r.removeFromRight(10);
        r.removeFromTop(22);
        r.removeFromBottom(8);
        return r;
    };

    // Of the fixed 150 px, the margins take 30, the drag button 28 and the gap 4, which leaves 88
    // for the instructions whatever the window's height.
    const auto calibration = area.removeFromTop(150);
    calibrationGroup.setBounds(calibration);
    auto inCalibration = inside(calibration);
    dragButton.setBounds(inCalibration.removeFromBottom(28));
    inCalibration.removeFromBottom(4);
    instructions.setBounds(inCalibration);
    // The steps stay whole in a narrow window: the text takes the largest font that fits.
    const auto border = instructions.getBorderSize();
    // The label's border is taken off first, as the text is drawn inside it; measuring the full
    // area would choose a font that is slightly too large.
    instructions.setFont(juce::Font(fittingFontHeight(instructions.getText(), border.subtractedFrom(inCalibration))));
    area.removeFromTop(6);

    status.setBounds(area.removeFromBottom(20));
    area.removeFromBottom(4);
    auto buttons = area.removeFromBottom(26);
    // The two 4 px gaps come off before dividing. At 501 px the first two buttons get 164 each,
    // and the third takes the remaining 165, rounding included.
    const int buttonWidth = std::max(0, (buttons.getWidth() - 8) / 3);
    computeButton.setBounds(buttons.removeFromLeft(buttonWidth));
    buttons.removeFromLeft(4);
    applyButton.setBounds(buttons.removeFromLeft(buttonWidth));
    buttons.removeFromLeft(4);
    zeroButton.setBounds(buttons);
    area.removeFromBottom(4);
    // The two switches share a row when both texts fit half of it, else take a row each.
    const auto toggleNeeds = [](const juce::ToggleButton& b) {
        // An estimate, not the exact width: a caption of 400 px counts as 400 * 0.7 + 30 = 310, so
        // the switches share a row from a width of 620 px, if the other caption needs no more.
        return juce::Font(15.0f).getStringWidthFloat(b.getButtonText()) * 0.7f + 30.0f;
    };
    const float half = (float) area.getWidth() / 2.0f;
    if (toggleNeeds(cc7Toggle) <= half && toggleNeeds(eqToggle) <= half)
    {
        auto toggles = area.removeFromBottom(24);
        cc7Toggle.setBounds(toggles.removeFromLeft(toggles.getWidth() / 2));
        eqToggle.setBounds(toggles);
    }
    else
    {
        // Taken from the bottom, so the EQ switch goes first to end up below the CC7 one. Two rows
        // use 50 px instead of 24, at the table's expense.
        eqToggle.setBounds(area.removeFromBottom(24));
        area.removeFromBottom(2);
        cc7Toggle.setBounds(area.removeFromBottom(24));
    }
    area.removeFromBottom(4);

    // The table's group absorbs each change of the window's height; JUCE limits every strip to
    // what is left, so a tiny window gives empty bounds, not negative ones.
    metersGroup.setBounds(area);
    auto inMeters = inside(area);
    count.setBounds(inMeters.removeFromBottom(18));
    inMeters.removeFromBottom(2);
    table.setBounds(inMeters);
}
