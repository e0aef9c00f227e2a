/*
 * Links the meter's controls to the processor's values in both directions. The constructor loads
 * the current values into the controls silently and then attaches the callbacks, which write the
 * user's changes back. The timer polls the processor and refreshes the texts, the bar, the gain
 * and the EQ switch, again without notification, so a refresh does not come back as a user edit.
 * Part and track travel as one code, part + 36 * track kind, which medidorPartLabel, the
 * constructor and partOrTrackChanged must all read alike.
 */
#include "meter/MedidorEditor.h"

#include "engine/Catalogues.h"
#include "translation/Translation.h"

#include <cmath>

namespace
{
juce::String partText(int part) { return trString(engine::partName(part).c_str()); }

// Item ids are the part number plus 2, so 26..37 stand for the percussion parts 24..35.
bool isPercussionItem(int id) noexcept { return id >= 26 && id <= 37; }

juce::String oneDecimal(double value) { return juce::String(value, 1); }
}

// Code 41 is part 5 with kind 1, so it gets " (corto)". Kind 0 is marked as long only when bit 0
// of the flags is set and the part is below 24. A negative code gives an empty text.
juce::String medidorPartLabel(int code, std::uint32_t bounceFlags)
{
    if (code < 0)
        return {};
    const int part = code % 36, kind = code / 36;
    auto text = partText(part);
    if (kind == 1)
        text << trString(" (corto)");
    else if (kind == 2)
        text << trString(" (capa)");
    else if (kind == 0 && (bounceFlags & 1u) != 0 && part <= 23)
        text << trString(" (largo)");
    return text;
}

MedidorEditor::MedidorEditor(MedidorProcessor& p) : juce::AudioProcessorEditor(p), medidor(p)
{
    title.setText("Tessaran Medidor", juce::dontSendNotification);
    title.setFont(juce::Font(17.0f, juce::Font::bold));
    addAndMakeVisible(title);

    partChoice.addItem(trString("Parte: automática (por la calibración)"), 1);
    // Ids start at 2 because 1 is the automatic choice and a ComboBox reserves 0 for no selection.
    // Part 16 is not offered, but the parts after it keep their own ids, so id - 2 is still the
    // part.
    for (int part = 0; part < 36; ++part)
        if (part != 16)
            partChoice.addItem(partText(part), part + 2);
    partChoice.setTooltip(trString("Déjalo en automático si el medidor va en una pista de un solo instrumento. En un bus de "
                                   "grupo, elige la parte que tiene que medir."));
    addAndMakeVisible(partChoice);

    trackChoice.addItem(trString("Pista única o larga"), 1);
    trackChoice.addItem(trString("Pista corta"), 2);
    trackChoice.addItem(trString("Pista de la capa"), 3);
    trackChoice.setTooltip(trString("Con la obra dividida en notas largas y cortas, cada instrumento tiene dos pistas (y tres "
                                    "con la capa), y cada una se mide por separado."));
    addAndMakeVisible(trackChoice);

    addAndMakeVisible(loudness);
    bar.setTooltip(trString("Lo que oye ahora, en LUFS. La marca dorada es lo que midió en la calibración."));
    addAndMakeVisible(bar);
    addAndMakeVisible(status);

    gainCaption.setText(trString("Corrección"), juce::dontSendNotification);
    addAndMakeVisible(gainCaption);
    gain.setSliderStyle(juce::Slider::LinearHorizontal);
    gain.setRange(-24.0, 24.0, 0.1);
    gain.setTextValueSuffix(" dB");
    gain.setTextBoxStyle(juce::Slider::TextBoxRight, false, 70, 20);
    gain.setDoubleClickReturnValue(true, 0.0, juce::ModifierKeys::altModifier);
    addAndMakeVisible(gain);

    connection.setFont(juce::Font(12.0f));
    connection.setText(p.isConnected() ? trString("Conectado: el plugin principal ve este medidor.")
                                       : trString("Sin conexión con el plugin principal: aplica su corrección guardada."),
                       juce::dontSendNotification);
    addAndMakeVisible(connection);

    eqSwitch.setButtonText(trString("Ecualizar"));
    eqSwitch.setTooltip(trString("El paso alto por debajo del rango del instrumento y el color (cuerpo y brillo) frente a su "
                                 "familia. Lo manda el plugin principal con la calibración."));
    addAndMakeVisible(eqSwitch);
    eqDescription.setFont(juce::Font(12.0f));
    addAndMakeVisible(eqDescription);

    // Current choices, without notification.
    const int fixed = p.parteFija.load();
    // Splits the stored code back into the two lists: 77 gives part 5 (id 7) and kind 2 (id 3). A
    // negative code means automatic.
    if (fixed < 0)
    {
        partChoice.setSelectedId(1, juce::dontSendNotification);
        trackChoice.setSelectedId(1, juce::dontSendNotification);
    }
    else
    {
        partChoice.setSelectedId(fixed % 36 + 2, juce::dontSendNotification);
        trackChoice.setSelectedId(fixed / 36 + 1, juce::dontSendNotification);
    }
    // Attached after the silent selection above, so opening the window does not ask the detector
    // for a reset.
    partChoice.onChange = [this] { partOrTrackChanged(); };
    trackChoice.onChange = [this] { partOrTrackChanged(); };

    gain.setValue(p.ganancia.load(), juce::dontSendNotification);
    gain.onValueChange = [this] { medidor.ganancia = static_cast<float>(gain.getValue()); };

    eqSwitch.setToggleState(p.eqActiva.load(), juce::dontSendNotification);
    eqSwitch.onClick = [this] { medidor.eqActiva = eqSwitch.getToggleState(); };

    setSize(440, 280);
    // Fills the texts and enables or disables the track list at once, instead of leaving them
    // until the first timer tick.
    timerCallback();
    startTimerHz(8);
}

// Ends the refresh before the components it writes to are destroyed.
MedidorEditor::~MedidorEditor() { stopTimer(); }

void MedidorEditor::paint(juce::Graphics& g) { g.fillAll(juce::Colour(0xff15171e)); }

void MedidorEditor::resized()
{
    auto area = getLocalBounds().reduced(12);
    // Both helpers cut from the shared `area`, so the order of the calls below is the layout from
    // top to bottom. When the height runs out, the remaining rows get height 0.
    const auto row = [&area](int height) { return area.removeFromTop(std::min(height, area.getHeight())); };
    const auto gap = [&area](int height) { area.removeFromTop(std::min(height, area.getHeight())); };

    title.setBounds(row(24));
    gap(4);
    partChoice.setBounds(row(24));
    gap(4);
    trackChoice.setBounds(row(24));
    gap(6);
    {
        auto levelRow = row(30);
        const int labelWidth = std::min(levelRow.getWidth(), 150);
        loudness.setBounds(levelRow.getX(), levelRow.getY(), labelWidth, std::min(20, levelRow.getHeight()));
        levelRow.removeFromLeft(std::min(levelRow.getWidth(), labelWidth + 6));
        bar.setBounds(levelRow.getX(), levelRow.getY() + 2, levelRow.getWidth(), 28);
    }
    status.setBounds(row(20));
    gap(6);
    {
        auto gainRow = row(24);
        gainCaption.setBounds(gainRow.removeFromLeft(std::min(gainRow.getWidth(), 90)));
        gain.setBounds(gainRow);
    }
    gap(4);
    {
        auto eqRow = row(22);
        eqSwitch.setBounds(eqRow.removeFromLeft(std::min(eqRow.getWidth(), 110)));
        eqDescription.setBounds(eqRow);
    }
    gap(6);
    connection.setBounds(row(20));
}

// Packs the two choices into parteFija: part id 7 with track id 2 gives 5 + 36 * 1 = 41.
// Percussion has no track kinds, so its code is the bare part and the track list is disabled. No
// selection (id 0) counts as automatic for the part and as the first kind for the track.
void MedidorEditor::partOrTrackChanged()
{
    const int partId = partChoice.getSelectedId(), trackId = trackChoice.getSelectedId();
    const bool automatic = partId < 2;
    trackChoice.setEnabled(! automatic && ! isPercussionItem(partId));
    if (automatic)
        medidor.parteFija = -1;
    else if (isPercussionItem(partId))
        medidor.parteFija = partId - 2;
    else
        medidor.parteFija = partId - 2 + 36 * (juce::jlimit(1, 3, trackId) - 1);
    // Raised after parteFija is stored, so that whoever acts on the flag finds the new choice.
    medidor.needsReconfigure = true;
}

void MedidorEditor::timerCallback()
{
    const int partId = partChoice.getSelectedId();
    // Repeated here because the constructor selects its items without notification, and
    // partOrTrackChanged does not run for them.
    trackChoice.setEnabled(partId >= 2 && ! isPercussionItem(partId));

    const float lufs = medidor.currentLufs.load();
    loudness.setText(trString("Oye: ") + (lufs > -90.0f ? oneDecimal(lufs) + " LUFS" : trString("silencio")),
                     juce::dontSendNotification);

    const float measuredLufs = medidor.medido.load();
    // Repaints only on a change above 0.05, half of the tenth that the text shows, so a steady
    // level costs no drawing.
    if (std::abs(lufs - bar.level) > 0.05f || std::abs(measuredLufs - bar.measured) > 0.05f)
    {
        bar.level = lufs;
        bar.measured = measuredLufs;
        bar.repaint();
    }

    // States 1 and 2 show the same text, and an unknown state leaves it empty.
    const int state = medidor.detectorStatus.load();
    juce::String text;
    switch (state)
    {
        case 0: text = trString("Calibración: esperando la sincronía"); break;
        case 1:
        case 2: text = trString("Calibración: sincronizado, esperando su nota"); break;
        case 3: text = trString("Calibración: midiendo…"); break;
        case 4: text = trString("Calibración: medida"); break;
        case 5: text = trString("Calibración: lo que suena no es la calibración"); break;
        default: break;
    }
    const int measuredPart = medidor.parteMedida.load();
    // A finished measurement replaces the status text, except in state 3, where the measurement in
    // progress is shown instead of the old result.
    if (measuredPart >= 0 && measuredLufs > -200.0f && state != 3)
        text = trString("Medido: ") + medidorPartLabel(measuredPart, static_cast<std::uint32_t>(medidor.readBlockFlags())) + ", "
               + oneDecimal(measuredLufs) + " LUFS";
    status.setText(text, juce::dontSendNotification);

    const float gainDb = medidor.ganancia.load();
    // The slider is left alone while the mouse holds it, or the refresh would pull it from under
    // the user. The 0.05 margin is half its 0.1 step, so rounding alone does not move it.
    if (! gain.isMouseButtonDown(true) && std::abs(gain.getValue() - gainDb) > 0.05)
        gain.setValue(gainDb, juce::dontSendNotification);

    eqSwitch.setToggleState(medidor.eqActiva.load(), juce::dontSendNotification);

    juce::String eq;
    const float hp = medidor.pasoAlto.load(), body = medidor.cuerpoDb.load(), bright = medidor.brilloDb.load();
    if (hp > 0.0f)
        eq << trString("paso alto ") << juce::String(juce::roundToInt(hp)) << " Hz";
    // Appends one band to `eq`, with a comma only if something precedes it; a band at exactly 0 dB
    // is left out. A high-pass at 80 Hz and a body of 1.5 dB read "paso alto 80 Hz, cuerpo +1.5
    // dB" before translation. Negative values bring their own sign.
    const auto band = [&eq](const char* name, float db) {
        if (db == 0.0f)
            return;
        if (eq.isNotEmpty())
            eq << ", ";
        eq << trString(name) << (db >= 0.0f ? "+" : "") << oneDecimal(db) << " dB";
    };
    band("cuerpo ", body);
    band("brillo ", bright);
    eqDescription.setText(eq.isEmpty() ? trString("sin ecualización todavía") : eq, juce::dontSendNotification);
}
