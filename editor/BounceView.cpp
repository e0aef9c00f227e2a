/*
 * Builds and runs the editor page that prepares a bounce: options shared by the tracks, one
 * instrument's keys, spans and note range, and a summary with a table of tracks. A control's
 * handler passes its state or raw text to the controller, and the returned edit (changed, refused,
 * shown, status) decides what is redrawn; refreshSummary then reads the settings back into the
 * controls. The updating flag is held while code fills text fields, so commit handlers ignore
 * those moments. Key and span rows are destroyed and recreated on a rebuild, so a rebuild started
 * by a row goes through afterHandler.
 */
#include "editor/BounceView.h"

#include "editor/TessLookAndFeel.h"
#include "engine/Catalogues.h"
#include "export/ExportFolder.h"
#include "export/NoteNames.h"
#include "processor/Catalogue.h"
#include "translation/Translation.h"

#include <algorithm>
#include <cmath>

using namespace daw;
using namespace tessaran;

namespace
{
juce::String noteText(int note) { return juce::String(engine::midiNoteName(note)); }

// The length is passed along, so the text need not end at a zero byte. Decoding is explicit
// because a juce::String built straight from a char pointer does not expect accented UTF-8 text.
juce::String utf8(const std::string& text) { return juce::String::fromUTF8(text.data(), static_cast<int>(text.size())); }

/** Takes a strip of `amount` off the left of `area` (what is left when it is narrower). */
juce::Rectangle<int> takeLeft(juce::Rectangle<int>& area, int amount)
{
    // The lower bound matters as much as the upper one: callers pass differences such as
    // row.getWidth() - 50, which for a row 30 px wide is -20 and takes nothing here. Asking 44 px
    // of those 30 takes the 30 and leaves an empty area, so later strips in the same row come out
    // with zero width.
    return area.removeFromLeft(std::clamp(amount, 0, area.getWidth()));
}
juce::Rectangle<int> takeRight(juce::Rectangle<int>& area, int amount)
{
    return area.removeFromRight(std::clamp(amount, 0, area.getWidth()));
}
juce::Rectangle<int> takeTop(juce::Rectangle<int>& area, int amount)
{
    return area.removeFromTop(std::clamp(amount, 0, area.getHeight()));
}
juce::Rectangle<int> takeBottom(juce::Rectangle<int>& area, int amount)
{
    return area.removeFromBottom(std::clamp(amount, 0, area.getHeight()));
}

// The usable inside of a group box: 10 px in from both sides, `top` px down to clear the title and
// 8 px up from the foot. A 300 x 100 group with top 24 gives 280 x 68. A group too small for its
// margins gives zero sizes, never negative ones, which the clamps in the take functions depend on.
juce::Rectangle<int> groupContent(juce::Rectangle<int> group, int top)
{
    return juce::Rectangle<int>(group.getX() + 10, group.getY() + top, std::max(0, group.getWidth() - 20),
                                std::max(0, group.getHeight() - top - 8));
}

}

//==============================================================================
TessaranEditor::BounceView::BounceView(TessaranProcessor& p) : controller(p)
{
    setName("BounceView");

    const int storedPart = controller.storedPart();
    const auto stored = controller.settings();
    const bool split = stored.bounceSplit, oneChannel = stored.bounceOneChannel;

    // A combo box item id is the part index plus 1, because JUCE keeps id 0 for "nothing
    // selected". Code that reads the box has to subtract 1 again.
    for (int j = 0; j < engine::numParts; ++j)
        partBox.addItem(partLabel(j) + trString(" · ") + juce::String(j + 1), j + 1);
    partBox.setSelectedId(storedPart + 1, juce::dontSendNotification);
    currentPart = storedPart;

    // The build methods set texts, fonts and limits but connect no control callbacks. The table
    // gets its model here, which is harmless while guideRows is still empty.
    buildOptionControls(split, oneChannel);
    buildPartControls();
    buildSummaryControls();
    buildButtonsAndGroups();
    setTooltips();
    buildTrackTable();

    // The controls become children of content, not of the view, so that they scroll together.
    // Later children are drawn in front of earlier ones: the group boxes come first so that they
    // stay behind the controls placed inside them. Key and span rows are not listed, as the
    // rebuild methods add them.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &optionsGroup,   &partGroup,         &techniquesGroup, &spansGroup,    &summaryGroup,  &partBox,
             &splitToggle,    &oneChannelToggle,  &vibratoToggle,   &bendToggle,    &capaToggle,    &vibratoCcField,
             &bendRangeField, &semitonesLabel,    &leadField,       &durField,      &leadLabel,     &durLabel,
             &mapLabel,       &noSpansHint,       &rangeLabel,      &rangeToLabel,  &rangeLowField, &rangeHighField,
             &addSpanButton,  &defaultKeysButton, &guideButton,     &saveMapButton, &loadMapButton, &statusLabel,
             &mapInfoLabel,   &summaryText,       &trackTable })
        content.addAndMakeVisible(c);
    // The false leaves ownership with this view: content is a member, and the viewport must not
    // delete it.
    scroller.setViewedComponent(&content, false);
    scroller.setScrollBarsShown(true, false);
    scroller.setScrollBarThickness(8);
    addAndMakeVisible(scroller);

    // Handlers are connected once the initial part and toggle states are in place. The calls that
    // follow then fill the rows, the range and the summary from the controller, and both rebuilds
    // end in resized(), which copes with a view that has no size yet.
    connectHandlers();
    rebuildTechniqueKeys();
    showPartRange();
    rebuildTechniqueSpans();
    mapInfoText();
    refreshSummary();
}

// Only the split and single-channel toggles get their state here. The other toggles and the
// numbers in the option fields are filled in by refreshSummary.
void TessaranEditor::BounceView::buildOptionControls(bool split, bool oneChannel)
{
    splitToggle.setButtonText(trString("Dividir en notas largas y cortas"));
    oneChannelToggle.setButtonText(trString("Un solo canal para todas las pistas"));
    vibratoToggle.setButtonText(trString("Vibrato en el CC"));
    bendToggle.setButtonText(trString("Afinación por pitch bend, ±"));
    capaToggle.setButtonText(trString("Capa corta bajo lo largo"));
    splitToggle.setToggleState(split, juce::dontSendNotification);
    oneChannelToggle.setToggleState(oneChannel, juce::dontSendNotification);

    // This limits what can be typed, not the value: three digits still allow 999. The range has to
    // be judged where the text is committed, in the controller.
    vibratoCcField.setInputRestrictions(3, "0123456789");
    bendRangeField.setInputRestrictions(2, "0123456789");
    for (auto* field : { &vibratoCcField, &bendRangeField, &leadField, &durField, &rangeLowField, &rangeHighField })
        field->setJustification(juce::Justification::centred);
    leadField.setFont(tessFont(12.0f));
    durField.setFont(tessFont(12.0f));

    semitonesLabel.setText(trString("semitonos"), juce::dontSendNotification);
    leadLabel.setText(trString("Keyswitch, en ticks: antelación"), juce::dontSendNotification);
    durLabel.setText(trString("duración"), juce::dontSendNotification);
    mapLabel.setText(trString("Mapa de teclas"), juce::dontSendNotification);
    for (auto* label : { &leadLabel, &durLabel, &mapLabel })
    {
        label->setFont(tessFont(13.0f));
        // Lets a long translated text be squeezed to 80 % of its width before it is cut with an
        // ellipsis.
        label->setMinimumHorizontalScale(0.8f);
    }
    durLabel.setJustificationType(juce::Justification::centredRight);
}

void TessaranEditor::BounceView::buildPartControls()
{
    // noSpansHint and mapInfoLabel share the space of the spans group. The hint belongs to a
    // pitched part without spans, the map text to a percussion part; layoutPart and
    // rebuildTechniqueSpans switch between them.
    noSpansHint.setText(trString("Sin tramos: cada nota toma la técnica que le toca por su duración."),
                        juce::dontSendNotification);
    noSpansHint.setFont(tessFont(12.0f));
    noSpansHint.setJustificationType(juce::Justification::topLeft);
    noSpansHint.setColour(juce::Label::textColourId, juce::Colour(tesscolours::mutedText));
    mapInfoLabel.setName("tessaran.exporta.avisoMapa");
    mapInfoLabel.setFont(tessFont(11.0f));
    mapInfoLabel.setJustificationType(juce::Justification::topLeft);
    statusLabel.setText(trString("Técnica = una tecla que cambia el patch. Tramo = desde qué compás."),
                        juce::dontSendNotification);
    statusLabel.setFont(tessFont(12.0f));
    statusLabel.setJustificationType(juce::Justification::centredLeft);
    rangeLabel.setText(trString("Rango"), juce::dontSendNotification);
    rangeToLabel.setText(trString("a"), juce::dontSendNotification);
    rangeToLabel.setJustificationType(juce::Justification::centred);
    rangeToLabel.setMinimumHorizontalScale(0.5f);
    // layoutPart gives this label a column of just 18 px. The default label border would use 10 of
    // them, so it is removed and the text may also shrink to half its width.
    rangeToLabel.setBorderSize({});
}

void TessaranEditor::BounceView::buildSummaryControls()
{
    summaryText.setReadOnly(true);
    // The second argument turns on word wrap, so long summary lines need no sideways scrolling.
    summaryText.setMultiLine(true, true);
    summaryText.setScrollbarsShown(true);
    summaryText.setIndents(8, 4);
    summaryText.setFont(tessFont(12.0f));
}

void TessaranEditor::BounceView::buildButtonsAndGroups()
{
    addSpanButton.setButtonText(trString("+ tramo"));
    defaultKeysButton.setButtonText(trString("Poner C-1…E-1"));
    guideButton.setButtonText(trString("Guardar como texto"));
    saveMapButton.setButtonText(trString("Guardar mapa…"));
    loadMapButton.setButtonText(trString("Cargar mapa…"));

    optionsGroup.setText(trString("Para todas las pistas"));
    partGroup.setText(trString("Instrumento"));
    techniquesGroup.setText(trString("Técnicas y sus teclas"));
    spansGroup.setText(trString("Dónde se usa, por compás"));
    summaryGroup.setText(trString("Lo que se va a exportar"));
    // The group names are fixed identifiers, separate from the visible title. They are not
    // translated and stay the same when techniquesGroup and spansGroup change their titles for a
    // percussion part.
    summaryGroup.setName("tessaran.exporta.resumen");
    optionsGroup.setName("tessaran.exporta.opciones");
    partGroup.setName("tessaran.exporta.parte");
    techniquesGroup.setName("tessaran.exporta.tecnicas");
    spansGroup.setName("tessaran.exporta.tramos");
    // These two groups are nested: layoutPart places them inside partGroup.
    TessLookAndFeel::markSubgroup(techniquesGroup);
    TessLookAndFeel::markSubgroup(spansGroup);
}

void TessaranEditor::BounceView::setTooltips()
{
    oneChannelToggle.setTooltip(trString("En una DAW el canal no enruta nada: cada pista es una pista. Ponerlo todo en "
                                         "el mismo funciona igual tengas o no el filtrado por canal activado."));
    // One text serves both the toggle and its number field, so the pair gives the same help
    // wherever the mouse rests. The pitch bend pair below works the same way.
    const auto vibratoTip = trString("La curva de vibrato: entra tras el ataque de cada nota tenida y crece con la "
                                     "tensión. El 21 es el de Spitfire, Cinematic Studio y muchas otras; si tu "
                                     "librería usa otro, cámbialo. Desmarcado, no se exporta.");
    vibratoToggle.setTooltip(vibratoTip);
    vibratoCcField.setTooltip(vibratoTip);
    const auto bendTip = trString("La afinación de cada nota: unos cents arriba o abajo, y los vientos entran un poco "
                                  "por debajo. Va en el pitch bend, así que el rango tiene que ser el mismo que el del "
                                  "patch (casi siempre ±2): con otro, los cents salen multiplicados. Desmarcado, no se "
                                  "exporta.");
    bendToggle.setTooltip(bendTip);
    bendRangeField.setTooltip(bendTip);
    capaToggle.setTooltip(trString("Una pista más por instrumento, «(capa)», para un patch corto (spiccato o "
                                   "staccato) debajo del largo: una nota corta y más suave en el ataque de las notas "
                                   "largas que lo piden (tras un silencio, un acento, un salto grande) y doblando las "
                                   "escalas rápidas ligadas. Da definición al legato."));
    leadField.setTooltip(trString("Ticks de antelación de la keyswitch. Cuanto más, más tiempo tiene la librería para "
                                  "conmutar. A 120 BPM suele hacer falta 30 o 40; a 60, 10 bastan."));
    durField.setTooltip(trString("Ticks que dura la nota de keyswitch. Veinte es un corchea a 120 BPM, que es lo que "
                                 "suele necesitar Kontakt para registrar el cambio."));
    guideButton.setTooltip(trString("Escribe este resumen en Documentos/bounce.txt, para tenerlo a mano al montar las "
                                    "pistas."));
    defaultKeysButton.setTooltip(trString("Las cinco técnicas en C-1 a E-1, por orden (notas 12 a 16). Es el mapa más "
                                          "habitual; luego cambias lo que haga falta."));
    saveMapButton.setTooltip(trString("Guarda las keyswitches de todos los instrumentos y las notas de la percusión en "
                                      "un fichero de texto, para cargarlas en otra obra."));
    loadMapButton.setTooltip(trString("Carga keyswitches y notas de percusión de un fichero. Lo que el fichero no trae "
                                      "se queda como está."));
    const auto rangeTip = trString("El rango de notas que acepta este instrumento en tu librería, como en Cubase (C3 = "
                                   "60). La orquestación lleva a una octava que entre lo que se salga, y la calibración "
                                   "toca dentro de él. Vacío: el de la plantilla, en gris.");
    // The list uses the tooltip base class because it mixes text fields with a label.
    for (auto* c : std::initializer_list<juce::SettableTooltipClient*> { &rangeLowField, &rangeHighField, &rangeLabel })
        c->setTooltip(rangeTip);
}

void TessaranEditor::BounceView::buildTrackTable()
{
    auto& header = trackTable.getHeader();
    const int flags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                      | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
    // Widths are in pixels. The title is the untranslated text; it goes through trString when the
    // column is added.
    struct ColumnSpec
    {
        const char* title;
        int width, minimum, maximum;
    };
    // The order is a contract with the controller's rows: column ids count up from 1 in this
    // order, and paintCell and getCellTooltip read cells[columnId - 1]. paintCell also names
    // columns 1, 2, 3 and 7 by number, so moving or inserting a column means changing it too.
    const ColumnSpec columns[] = { { "Pista", 190, 70, 400 },   { "Parte", 46, 30, 60 },        { "Notas", 52, 34, 80 },
                                   { "Registro", 80, 44, 120 }, { "Velocidad", 96, 44, 140 },   { "Articulación", 96, 44, 160 },
                                   { "Canal", 48, 30, 70 },     { "Keyswitches", 200, 30, 600 } };
    // JUCE does not accept 0 as a column id, so the count starts at 1.
    int id = 1;
    for (const auto& c : columns)
    {
        // No column narrower than its title (bold, half the header's height, 4 px each side);
        // a window too narrow for all of them scrolls the table sideways.
        const auto title = trString(c.title);
        const int titleWidth =
            (int) std::ceil(juce::Font((float) trackTable.getHeaderHeight() * 0.5f, juce::Font::bold).getStringWidthFloat(title))
            + 12;
        // Width and maximum are raised along with the minimum, to keep minimum <= width <=
        // maximum. If the "Canal" title needed 74 px, its 48, 30 and 70 would all become 74.
        const int minimum = std::max(c.minimum, titleWidth);
        header.addColumn(title, id++, std::max(c.width, minimum), minimum, std::max(c.maximum, minimum), flags);
    }
    // The columns share out the width of the table when it is resized, within their own minimum
    // and maximum.
    header.setStretchToFitActive(true);
    header.setColour(juce::TableHeaderComponent::backgroundColourId, juce::Colour(tesscolours::tableHeader));
    header.setColour(juce::TableHeaderComponent::textColourId, juce::Colour(tesscolours::headingText));
    header.setColour(juce::TableHeaderComponent::outlineColourId, juce::Colour(tesscolours::tableOutline));
    trackTable.setColour(juce::ListBox::backgroundColourId, juce::Colour(tesscolours::tableBackground));
    trackTable.setColour(juce::ListBox::outlineColourId, juce::Colour(tesscolours::tableOutline));
    trackTable.setOutlineThickness(1);
    trackTable.setRowHeight(22);
    // The table now calls back into this view for row counts, painting and tooltips, so the
    // destructor has to undo this.
    trackTable.setModel(this);
}

void TessaranEditor::BounceView::connectHandlers()
{
    partBox.onChange = [this] { partChosen(); };
    // The pointer is captured by value, since the loop variable is gone by the time of a click.
    // Setting a toggle with dontSendNotification does not run onClick, so refreshSummary can
    // update the toggles without coming back here.
    for (auto* toggle : { &splitToggle, &oneChannelToggle, &vibratoToggle, &bendToggle, &capaToggle })
        toggle->onClick = [this, toggle] { toggleClicked(*toggle); };
    onCommit(vibratoCcField, [this] { vibratoFieldCommitted(); });
    onCommit(bendRangeField, [this] { bendFieldCommitted(); });
    // The flag says which of the two fields was committed: true for the lead, false for the
    // length. The range fields below use true for the high bound.
    onCommit(leadField, [this] { leadOrDurCommitted(true); });
    onCommit(durField, [this] { leadOrDurCommitted(false); });
    onCommit(rangeLowField, [this] { applyNoteRange(false); });
    onCommit(rangeHighField, [this] { applyNoteRange(true); });
    defaultKeysButton.onClick = [this] { applyDefaultKeyswitches(); };
    addSpanButton.onClick = [this] { addSpan(); };
    guideButton.onClick = [this] { writeBounceGuide(); };

    saveMapButton.onClick = [this] {
        auto chooser = std::make_unique<juce::FileChooser>(
            trString("Guardar el mapa de teclas"), exportFolder(trString("Tessaran")).getChildFile("teclas.txt"), "*.txt");
        // The chooser is moved into the call, so this handler no longer owns it. The result
        // arrives in the callback, where a cancelled dialog gives an empty File; saveKeyMapTo
        // hands that on to the controller as it is.
        launchFileChooser(
            std::move(chooser),
            juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                | juce::FileBrowserComponent::warnAboutOverwriting,
            [this](const juce::FileChooser& c) { saveKeyMapTo(c.getResult()); }, this);
    };
    loadMapButton.onClick = [this] {
        // Opening starts in the folder itself, whereas saving also proposes the name teclas.txt.
        auto chooser = std::make_unique<juce::FileChooser>(trString("Cargar un mapa de teclas"),
                                                           exportFolder(trString("Tessaran")), "*.txt");
        launchFileChooser(
            std::move(chooser), juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
            [this](const juce::FileChooser& c) { loadKeyMapFrom(c.getResult()); }, this);
    };
}

// trackTable is a member and is destroyed after this body has run. Clearing the model first keeps
// it from calling a view that is already half destroyed.
TessaranEditor::BounceView::~BounceView() { trackTable.setModel(nullptr); }

// Runs work from the message queue, after the current event handler has returned. This is what
// lets a row's own callback ask for a rebuild that deletes the row. The SafePointer turns null if
// the view is deleted in between, and the work is then dropped. Work receives the view as an
// argument, so callers need not capture this.
void TessaranEditor::BounceView::afterHandler(std::function<void(BounceView&)> work)
{
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<BounceView>(this), work = std::move(work)] {
        if (safe != nullptr)
            work(*safe);
    });
}

// A commit is either Return or loss of focus. Pressing Return and then leaving the field runs the
// handler twice for one edit, so a handler must cope with text that has already been applied.
void TessaranEditor::BounceView::onCommit(juce::TextEditor& field, std::function<void()> handler)
{
    field.onReturnKey = handler;
    field.onFocusLost = handler;
}

bool TessaranEditor::BounceView::isPercussionPart() const { return BounceController::isPercussion(selectedPart()); }

// The handlers and rebuilds below ask for the part here instead of reading currentPart, so that
// the controller's mapping is applied in the same way throughout. isPercussionPart goes through it
// as well.
int TessaranEditor::BounceView::selectedPart() const { return controller.effectivePart(currentPart); }

//==============================================================================
void TessaranEditor::BounceView::refreshAll()
{
    // The part the project holds (after a load or an undo), then everything from it.
    const int stored = controller.storedPart();
    // No notification is sent: it would run partChosen and report a choice to the controller, when
    // this is only showing what the project already holds.
    partBox.setSelectedId(stored + 1, juce::dontSendNotification);
    // Turns the id back into an index and keeps it in range. Id 3 gives index 2; id 0, when
    // nothing is selected, would give -1 and is raised to 0.
    currentPart = std::max(0, std::min(partBox.getSelectedId(), partBox.getNumItems()) - 1);
    rebuildTechniqueKeys();
    showPartRange();
    rebuildTechniqueSpans();
    mapInfoText();
    refreshSummary();
}

void TessaranEditor::BounceView::partChosen()
{
    // The index the controller answers with is kept, not the one that was asked for, so the
    // rebuilds below follow its decision. They replace the key and span rows, because those belong
    // to one part.
    currentPart = controller.choosePart(partBox.getSelectedId() - 1);
    rebuildTechniqueKeys();
    showPartRange();
    rebuildTechniqueSpans();
    mapInfoText();
    resized();
    refreshSummary();
}

void TessaranEditor::BounceView::refreshSummary()
{
    // A local copy of the summary is taken. The reference below points into it, and moving out its
    // rows further down leaves the settings intact.
    auto summary = controller.summary();
    const auto& settings = summary.settings;
    summaryText.setText(summary.text, juce::dontSendNotification);

    // The rows must be in place before updateContent, because the table asks getNumRows at once.
    // The repaint is for the case where the number of rows is unchanged but their text is not.
    guideRows = std::move(summary.rows);
    trackTable.updateContent();
    trackTable.repaint();

    splitToggle.setToggleState(settings.bounceSplit, juce::dontSendNotification);
    oneChannelToggle.setToggleState(settings.bounceOneChannel, juce::dontSendNotification);
    // There is no separate on/off setting for vibrato: a CC number above 0 means on. The bend
    // range is read the same way.
    vibratoToggle.setToggleState(settings.bounceVibratoCC > 0, juce::dontSendNotification);
    // The fields are written from here on, and the flag makes a commit that arrives meanwhile
    // return without touching the settings.
    updating = true;
    // A field that has the focus is left alone, so that a refresh does not overwrite what is being
    // typed. With the option off the field shows the default in grey: a stored 0 shows 21, while a
    // stored 11 shows 11. toggleClicked sends that visible text along when the toggle is clicked
    // again.
    if (! vibratoCcField.hasKeyboardFocus(true))
        vibratoCcField.setText(juce::String(settings.bounceVibratoCC < 1 ? 21 : settings.bounceVibratoCC), false);
    vibratoCcField.setEnabled(settings.bounceVibratoCC > 0);
    bendToggle.setToggleState(settings.bounceBendRange > 0, juce::dontSendNotification);
    if (! bendRangeField.hasKeyboardFocus(true))
        bendRangeField.setText(juce::String(settings.bounceBendRange < 1 ? 2 : settings.bounceBendRange), false);
    // As with vibrato, the number can be edited just while its option is on.
    bendRangeField.setEnabled(settings.bounceBendRange > 0);
    capaToggle.setToggleState(settings.bounceCapa, juce::dontSendNotification);
    leadField.setText(juce::String(settings.bounceLead), false);
    durField.setText(juce::String(settings.bounceDur), false);
    updating = false;
}

//==============================================================================
// Options

void TessaranEditor::BounceView::toggleClicked(juce::ToggleButton& toggle)
{
    using Option = BounceController::Option;
    // JUCE has already flipped the toggle when onClick runs, so this is the new state. The toggle
    // is then recognised by its address.
    const bool on = toggle.getToggleState();
    if (&toggle == &splitToggle)
        controller.setOption(Option::split, on);
    else if (&toggle == &oneChannelToggle)
        controller.setOption(Option::oneChannel, on);
    else if (&toggle == &vibratoToggle)
        controller.setOption(Option::vibrato, on, vibratoCcField.getText());
    else if (&toggle == &bendToggle)
        controller.setOption(Option::bend, on, bendRangeField.getText());
    else if (&toggle == &capaToggle)
        controller.setOption(Option::capa, on);
    // Needed after a click on any toggle: it enables or greys the number fields and brings the
    // summary and table in line with the new option.
    refreshSummary();
}

void TessaranEditor::BounceView::vibratoFieldCommitted()
{
    optionFieldCommitted(vibratoCcField, BounceController::Option::vibrato);
}

void TessaranEditor::BounceView::bendFieldCommitted() { optionFieldCommitted(bendRangeField, BounceController::Option::bend); }

// Shared by the vibrato and bend fields. Suppose Return is pressed on a value the controller
// refuses: the refresh leaves the text alone because the field still has the focus. When the focus
// then leaves, this runs again, is refused again, and this time refreshSummary writes the stored
// value back.
void TessaranEditor::BounceView::optionFieldCommitted(juce::TextEditor& field, BounceController::Option option)
{
    if (updating)
        return;
    // Refused, the stored value shows again once the field lets go.
    const auto edit = controller.setOptionValue(option, field.getText());
    if (edit.refused || edit.changed)
        refreshSummary();
}

// Here the controller can return the number to display in `shown`, and it is written into the
// field even if nothing changed. The full refresh is kept for a real change, because the summary
// depends on it.
void TessaranEditor::BounceView::leadOrDurCommitted(bool lead)
{
    if (updating)
        return;
    auto& field = lead ? leadField : durField;
    const auto edit = controller.setLeadOrLength(lead, field.getText());
    if (edit.shown)
        field.setText(juce::String(*edit.shown), false);
    if (edit.changed)
        refreshSummary();
}

//==============================================================================
// Bounce guide

void TessaranEditor::BounceView::writeBounceGuide()
{
    // The guide goes to a fixed file with no file dialog, so the question about replacing an
    // existing one has to be asked here. A new file is written straight away.
    const auto file = controller.bounceGuideFile();
    if (! file.existsAsFile())
    {
        writeBounceGuideTo(file);
        return;
    }
    // The order of the buttons has a meaning: the callback tests for result 1, which is the first
    // button added. Putting Cancel first would make it the one that overwrites the file.
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::QuestionIcon)
                       .withTitle(trString("Guardar como texto"))
                       .withMessage(trString("Ya existe ") + file.getFullPathName() + trString(". ¿Reemplazarlo?"))
                       .withButton(trString("Reemplazar"))
                       .withButton(trString("Cancelar"))
                       .withAssociatedComponent(this);
    // The box does not block, so this method returns before the answer comes. The file is captured
    // by value and the view through a SafePointer, because the editor may be closed while the
    // question is still open.
    juce::AlertWindow::showAsync(options, [safe = juce::Component::SafePointer<BounceView>(this), file](int result) {
        if (safe != nullptr && result == 1)
            safe->writeBounceGuideTo(file);
    });
}

void TessaranEditor::BounceView::writeBounceGuideTo(const juce::File& file)
{
    // The status is shown whatever the outcome, since it is the user's sole feedback here.
    statusLabel.setText(controller.writeBounceGuide(file).status, juce::dontSendNotification);
}

//==============================================================================
// Table

int TessaranEditor::BounceView::getNumRows() { return static_cast<int>(guideRows.size()); }

void TessaranEditor::BounceView::paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected)
{
    const auto base = trackTable.findColour(juce::ListBox::backgroundColourId);
    // Odd rows are slightly shaded to tell lines apart; selection replaces that shade with a
    // stronger one.
    g.fillAll(selected ? base.contrasting(0.15f) : (row % 2 == 1 ? base.contrasting(0.04f) : base));
    // guideRows is indexed directly, so the row number is checked first.
    if (row >= 0 && row < getNumRows() && ! guideRows[static_cast<size_t>(row)].warnings.empty())
    {
        // The tint is 12 % opaque, so the striping and the selection still show through it. The 3
        // px bar at the left edge is solid.
        g.fillAll(juce::Colour(tesscolours::warning).withAlpha(0.12f));
        g.setColour(juce::Colour(tesscolours::warning));
        g.fillRect(0, 0, 3, height);
    }
    juce::ignoreUnused(width);
}

void TessaranEditor::BounceView::paintCell(juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    if (row < 0 || row >= getNumRows())
        return;
    const auto& cells = guideRows[static_cast<size_t>(row)].cells;
    // Column ids start at 1 and cells at 0. A row with fewer cells than there are columns leaves
    // the remaining ones blank.
    if (columnId < 1 || columnId > static_cast<int>(cells.size()))
        return;
    auto text = utf8(cells[static_cast<size_t>(columnId - 1)]);
    // Cells that say nothing are greyed: empty, a dash, or a zero in the note count column. A zero
    // in another column keeps the normal colour.
    const bool dim = text.isEmpty() || text == "-" || (columnId == 3 && text == "0");
    g.setColour(dim ? juce::Colour(tesscolours::dimText) : getLookAndFeel().findColour(juce::Label::textColourId));
    // The mark goes in front of the track name in the first column. It is added after dim is
    // decided, so an empty or dashed name stays grey.
    if (columnId == 1 && ! guideRows[static_cast<size_t>(row)].warnings.empty())
        text = "! " + text;
    g.setFont(tessFont(13.0f));
    // These are the part, note count and channel columns, set right so that their short values
    // line up.
    const bool right = columnId == 2 || columnId == 3 || columnId == 7;
    g.drawText(text, 4, 0, width - 8, height,
               (right ? juce::Justification::right : juce::Justification::left) | juce::Justification::verticallyCentred, true);
}

// A row with warnings shows them in whichever column the mouse is, one per line, in place of the
// cell's text. Other rows show the whole cell, which helps when paintCell has cut it with an
// ellipsis. An empty result means no tooltip.
juce::String TessaranEditor::BounceView::getCellTooltip(int row, int columnId)
{
    if (row < 0 || row >= getNumRows())
        return {};
    const auto& entry = guideRows[static_cast<size_t>(row)];
    if (! entry.warnings.empty())
    {
        juce::StringArray lines;
        for (const auto& w : entry.warnings)
            lines.add(utf8(w));
        return lines.joinIntoString("\n");
    }
    if (columnId < 1 || columnId > static_cast<int>(entry.cells.size()))
        return {};
    return utf8(entry.cells[static_cast<size_t>(columnId - 1)]);
}

//==============================================================================
// Technique keys

void TessaranEditor::BounceView::rebuildTechniqueKeys()
{
    // Replaces the key rows with new ones for the part in view: technique keys for a pitched part,
    // drum strokes and their notes for percussion.
    const int part = selectedPart();
    const bool percussion = isPercussionPart();
    const auto entries = controller.keyEntries(part);

    // Set before the old rows go, so that a commit fired while they are torn down is not applied
    // to an index of the new part.
    updating = true;
    // This deletes the row objects, and JUCE takes a deleted component out of its parent. That is
    // why a row's handler must not call this method directly.
    keyRows.clear();
    for (size_t k = 0; k < entries.size(); ++k)
    {
        auto* row = keyRows.add(new TechniqueKeyRow());
        row->nameField.setReadOnly(true);
        row->nameField.setFont(tessFont(12.0f));
        row->nameField.setText(trString(entries[k].name.c_str()), false);
        row->noteField.setFont(tessFont(12.0f));
        row->noteField.setJustification(juce::Justification::centred);
        row->noteField.setText(noteText(entries[k].note), false);
        row->noteField.setTooltip(
            trString(percussion ? "Nota de este golpe en tu librería, como en Cubase (C3 = 60): C1, F#1, Db2... Es la "
                                  "que lleva el MIDI exportado. Vacío = la nota por defecto"
                                : "Tecla que activa esta técnica en tu librería, como en Cubase (C3 = 60): C-2, C#-1, "
                                  "C1... Vacío = sin keyswitch"));
        // The row number is also the entry number the controller expects. It stays valid because
        // the rows are replaced together and not one by one.
        const int index = static_cast<int>(k);
        onCommit(row->noteField, [this, index] { editTechniqueNote(index); });
        content.addAndMakeVisible(row->nameField);
        content.addAndMakeVisible(row->noteField);
    }
    techniquesGroup.setText(trString(percussion ? "Golpes y su nota" : "Técnicas y sus teclas"));
    // The five default keys are for techniques, so a percussion part has no use for the button.
    defaultKeysButton.setEnabled(! percussion);
    updating = false;
    // The new fields have no bounds until this layout, which also decides how many of them fit.
    resized();
}

void TessaranEditor::BounceView::editTechniqueNote(int k)
{
    // Ignores commits caused by code filling the fields, and an index that no longer has a row.
    if (updating || k < 0 || k >= keyRows.size())
        return;
    auto& field = keyRows[k]->noteField;
    const auto edit = controller.setTechniqueNote(selectedPart(), k, field.getText());
    // The controller may answer with a note to show. Writing it through noteText replaces what was
    // typed with the spelling used in the other rows.
    if (edit.shown)
    {
        updating = true;
        field.setText(noteText(*edit.shown), false);
        updating = false;
    }
    if (! edit.changed)
        return;
    // For a pitched part the rows stay as they are, so the summary can be refreshed at once. A
    // percussion change also rebuilds the rows and the map text, and that has to wait.
    if (! isPercussionPart())
    {
        refreshSummary();
        return;
    }
    if (edit.status.isNotEmpty())
        statusLabel.setText(edit.status, juce::dontSendNotification);
    // The rebuild destroys the calling row: it runs once the row's handler has returned.
    afterHandler([](BounceView& view) {
        view.rebuildTechniqueKeys();
        view.mapInfoText();
        view.refreshSummary();
    });
}

void TessaranEditor::BounceView::applyDefaultKeyswitches()
{
    // The button is not part of a key row and survives the rebuild, so no afterHandler is needed
    // here.
    if (! controller.applyDefaultKeyswitches(selectedPart()).changed)
        return;
    rebuildTechniqueKeys();
    refreshSummary();
}

//==============================================================================
// Technique spans

void TessaranEditor::BounceView::rebuildTechniqueSpans()
{
    const int part = selectedPart();
    const bool percussion = isPercussionPart();
    const auto techniques = controller.techniques(part);
    const auto spans = controller.spans(part);

    // Held for the whole rebuild, as for the key rows: editSpan returns at once while it is set.
    updating = true;
    spanRows.clear();
    // At most 20 spans get a row. Later ones stay with the controller and are not shown, and the
    // row numbers still match its span numbers.
    for (size_t k = 0; k < std::min<size_t>(spans.size(), 20); ++k)
    {
        auto* row = spanRows.add(new SpanRow());
        row->barField.setFont(tessFont(12.0f));
        row->barField.setJustification(juce::Justification::centred);
        // Bars are counted from 0 in the data and from 1 on screen: a span with fromBar 0 shows 1.
        row->barField.setText(juce::String(spans[k].fromBar + 1), false);
        row->barField.setTooltip(trString("Compás de la obra desde el que empieza esta técnica"));
        for (size_t t = 0; t < techniques.size(); ++t)
            row->techniqueBox.addItem(trString(techniques[t].name.c_str()), static_cast<int>(t) + 1);
        // The technique number in a span is used directly as the item id, so it counts from 1:
        // technique 2 selects the second entry of techniques.
        row->techniqueBox.setSelectedId(spans[k].technique, juce::dontSendNotification);
        row->techniqueBox.setTooltip(trString("La técnica que suena desde ese compás"));
        row->removeButton.setButtonText(juce::String::fromUTF8("✖"));
        const int index = static_cast<int>(k);
        // The bar field and the technique box share one handler, because editSpan reads both
        // controls of the row whichever of them changed.
        onCommit(row->barField, [this, index] { editSpan(index); });
        row->techniqueBox.onChange = [this, index] { editSpan(index); };
        row->removeButton.onClick = [this, index] { removeSpan(index); };
        content.addAndMakeVisible(row->barField);
        content.addAndMakeVisible(row->techniqueBox);
        content.addAndMakeVisible(row->removeButton);
    }
    spansGroup.setText(trString(percussion ? "Mapa de percusión" : "Dónde se usa, por compás"));
    // A percussion part has no spans to add; the map text takes their place.
    addSpanButton.setVisible(! percussion);
    mapInfoLabel.setVisible(percussion);
    updating = false;
    resized();
}

void TessaranEditor::BounceView::editSpan(int k)
{
    if (updating || k < 0 || k >= spanRows.size())
        return;
    const auto edit = controller.editSpan(selectedPart(), k, spanRows[k]->barField.getText(),
                                          spanRows[k]->techniqueBox.getSelectedId());
    // On a refusal the row is left as typed, with no rebuild and no refresh.
    if (edit.refused)
        return;
    // The row that called may be rebuilt away: do it once its handler has returned. Focus
    // moved without an edit: the stored value shows again.
    if (edit.changed)
        afterHandler([](BounceView& view) {
            view.rebuildTechniqueSpans();
            view.refreshSummary();
        });
    else
        afterHandler([](BounceView& view) { view.rebuildTechniqueSpans(); });
}

void TessaranEditor::BounceView::removeSpan(int k)
{
    // The button that was clicked belongs to a row the rebuild will delete, so the rebuild waits
    // until the click has been handled. If nothing was removed, the rows stay.
    if (controller.removeSpan(selectedPart(), k).changed)
        afterHandler([](BounceView& view) {
            view.rebuildTechniqueSpans();
            view.refreshSummary();
        });
}

void TessaranEditor::BounceView::addSpan()
{
    // The add button lives outside the rows, so the rebuild can follow directly.
    if (! controller.addSpan(selectedPart()).changed)
        return;
    rebuildTechniqueSpans();
    refreshSummary();
}

//==============================================================================
// Range

void TessaranEditor::BounceView::showPartRange()
{
    const int part = selectedPart();
    const auto stored = controller.storedRange(part);
    // Given an empty range, this returns the template's own bounds. They appear in grey wherever
    // the user has set none.
    const auto [templateLow, templateHigh] = engine::effectivePartRange(part, {});
    const bool pitched = ! isPercussionPart();

    // The earlier value is put back at the end instead of false, so a caller that already holds
    // the flag does not lose it.
    const bool wasUpdating = updating;
    updating = true;
    // A negative bound means none is stored. The two are independent: with a low bound and no high
    // one, the first field shows its note and the second the grey template note.
    rangeLowField.setText(stored.desde >= 0 ? noteText(stored.desde) : juce::String(), false);
    rangeHighField.setText(stored.hasta >= 0 ? noteText(stored.hasta) : juce::String(), false);
    rangeLowField.setTextToShowWhenEmpty(noteText(templateLow), juce::Colour(tesscolours::placeholderText));
    rangeHighField.setTextToShowWhenEmpty(noteText(templateHigh), juce::Colour(tesscolours::placeholderText));
    // applyNoteRange ignores percussion parts, so their range fields are greyed out as well.
    rangeLowField.setEnabled(pitched);
    rangeHighField.setEnabled(pitched);
    rangeLabel.setEnabled(pitched);
    updating = wasUpdating;
}

void TessaranEditor::BounceView::applyNoteRange(bool highBound)
{
    if (updating || isPercussionPart())
        return;
    // One bound is sent at a time, as raw text; the controller turns it into a note or refuses it.
    const auto edit = controller.applyNoteRange(selectedPart(), highBound,
                                                (highBound ? rangeHighField : rangeLowField).getText());
    // An empty status leaves the previous message standing.
    if (edit.status.isNotEmpty())
        statusLabel.setText(edit.status, juce::dontSendNotification);
    // Runs whether or not the edit was accepted, so the fields go back to the stored notes and
    // their usual spelling. The summary is refreshed just when the range has changed.
    showPartRange();
    if (edit.changed)
        refreshSummary();
}

//==============================================================================
// Percussion map notes and the map file

void TessaranEditor::BounceView::mapInfoText()
{
    // The text is set for pitched parts too, though rebuildTechniqueSpans shows the label only for
    // percussion.
    mapInfoLabel.setText(controller.mapInfo(selectedPart()), juce::dontSendNotification);
}

void TessaranEditor::BounceView::saveKeyMapTo(const juce::File& chosen)
{
    const auto outcome = controller.saveKeyMap(chosen);
    if (outcome.status.isNotEmpty())
        statusLabel.setText(outcome.status, juce::dontSendNotification);
}

void TessaranEditor::BounceView::loadKeyMapFrom(const juce::File& chosen)
{
    // An empty File means the dialog was cancelled. Returning here leaves the settings and the
    // last message alone.
    if (chosen == juce::File())
        return;
    const auto outcome = controller.loadKeyMap(chosen);
    // A map file covers several instruments, so the whole page is read again. If loading fails the
    // page is left as it is and just the status tells.
    if (outcome.ok)
        refreshAll();
    statusLabel.setText(outcome.status, juce::dontSendNotification);
}

//==============================================================================
// Layout

void TessaranEditor::BounceView::resized()
{
    // Shorter than its groups need (the editor's smallest sizes), the tab scrolls; the
    // narrow layout stacks the options in more rows and needs more height.
    const int contentHeight = getWidth() - 20 < 620 ? 780 : 640;
    scroller.setBounds(getLocalBounds());
    const bool scrolls = getHeight() < contentHeight;
    // The content is as tall as the view or as the layout needs, whichever is more. When it
    // scrolls, the width of the bar is taken off so that it does not cover the controls. A 700 x
    // 600 view needs 640, so it scrolls, and with an 8 px bar the content becomes 692 x 640.
    content.setSize(std::max(0, getWidth() - (scrolls ? scroller.getScrollBarThickness() : 0)),
                    std::max(getHeight(), contentHeight));

    auto area = content.getLocalBounds().reduced(10);
    const bool narrow = area.getWidth() < 620;

    // The summary takes a third of the height, but at least 110 px if there are that many. In the
    // 692 x 640 example the area is 672 x 620: summary 206, options 189, two gaps of 6, and 213
    // left for the instrument.
    const auto summary = takeBottom(area, std::min(area.getHeight(), std::max(110, area.getHeight() / 3)));
    takeBottom(area, 6);
    // These heights match layoutOptions exactly: 32 px of margins plus rows of 22 with gaps of 5.
    // Six rows need 157 and give 189; the narrow layout has eight, needs 211 and gives 243. One
    // more row of options costs another 27 px here, taken from the instrument group.
    const auto options = takeTop(area, narrow ? 243 : 189);
    takeTop(area, 6);
    const auto part = area;

    summaryGroup.setBounds(summary);
    optionsGroup.setBounds(options);
    partGroup.setBounds(part);

    // From here to the end of the method, this rectangle hides the member component of the same
    // name.
    auto content = groupContent(summary, 24);
    // The text gets 64 px, or half the space if that is less, so the table keeps a share in a low
    // window. With a 206 px summary, 174 are usable: 64 for text, 4 of gap and 106 for the table.
    summaryText.setBounds(takeTop(content, std::min(64, content.getHeight() / 2)));
    takeTop(content, 4);
    trackTable.setBounds(content);
    const int guideWidth = std::min(150, summary.getWidth() / 3);
    // The button sits in the title strip of the group, at its right end. It ends 23 px down, just
    // above the content, which starts at 24.
    guideButton.setBounds(summary.getRight() - 10 - guideWidth, summary.getY() + 3, guideWidth, 20);

    layoutOptions(groupContent(options, 24), narrow);
    layoutPart(part);
}

void TessaranEditor::BounceView::layoutOptions(juce::Rectangle<int> content, bool narrow)
{
    // Cuts the next 22 px row and the gap under it from the local copy of content. Once the height
    // is used up it returns empty rows, so what does not fit collapses instead of overlapping.
    const auto nextRow = [&content]() {
        auto row = takeTop(content, 22);
        takeTop(content, 5);
        return row;
    };

    if (narrow)
    {
        splitToggle.setBounds(nextRow());
        oneChannelToggle.setBounds(nextRow());
        auto row = nextRow();
        // The 50 px held back cover the 4 px gap and the 44 px field. In a row 180 px wide the
        // toggle shrinks to 130 and the field keeps its full size.
        vibratoToggle.setBounds(takeLeft(row, std::min(150, row.getWidth() - 50)));
        takeLeft(row, 4);
        vibratoCcField.setBounds(takeLeft(row, 44));
        capaToggle.setBounds(nextRow());
    }
    else
    {
        auto row = nextRow();
        // Two equal columns with 8 px between them: a row of 600 gives 296 on the left and 296
        // from x = 304 on.
        const int half = std::min(row.getWidth(), row.getWidth() / 2 - 4);
        auto right = row;
        splitToggle.setBounds(takeLeft(row, half));
        right.removeFromLeft(std::min(right.getWidth(), half + 8));
        oneChannelToggle.setBounds(right);

        row = nextRow();
        // The row is copied before the left half is cut from it, so that `right` can be measured
        // from the same starting edge as in the row above.
        right = row;
        right.removeFromLeft(std::min(right.getWidth(), half + 8));
        auto left = takeLeft(row, half);
        vibratoToggle.setBounds(takeLeft(left, std::min(half, half < 200 ? half - 50 : 150)));
        takeLeft(left, 4);
        vibratoCcField.setBounds(takeLeft(left, 44));
        capaToggle.setBounds(right);
    }

    auto tuning = nextRow();
    // The text gives way first when space is short; 110 px are kept for the number and its unit.
    bendToggle.setBounds(takeLeft(tuning, std::min(210, tuning.getWidth() - 110)));
    takeLeft(tuning, 4);
    bendRangeField.setBounds(takeLeft(tuning, 34));
    takeLeft(tuning, 4);
    semitonesLabel.setBounds(takeLeft(tuning, 70));

    auto keys = nextRow();
    // The 160 px kept back are exactly the two fields and the second label: 44 + 68 + 4 + 44.
    leadLabel.setBounds(takeLeft(keys, std::min(200, keys.getWidth() - 160)));
    leadField.setBounds(takeLeft(keys, 44));
    durLabel.setBounds(takeLeft(keys, 68));
    takeLeft(keys, 4);
    durField.setBounds(takeLeft(keys, 44));

    auto map = nextRow();
    mapLabel.setBounds(takeLeft(map, std::min(120, map.getWidth() / 4)));
    // The two buttons share what the label leaves, up to 150 px each. Of 400 px the label takes
    // 100, and the remaining 300 give 148 + 4 + 148.
    const int buttonWidth = std::min(150, (map.getWidth() - 4) / 2);
    saveMapButton.setBounds(takeLeft(map, buttonWidth));
    takeLeft(map, 4);
    loadMapButton.setBounds(takeLeft(map, buttonWidth));

    statusLabel.setBounds(nextRow());
}

void TessaranEditor::BounceView::layoutPart(juce::Rectangle<int> group)
{
    auto content = groupContent(group, 22);
    auto first = takeTop(content, 22);
    // This line is filled from the right: high note, the word between, low note, label. Those and
    // the gap take 170 px, and the part box gets the rest.
    rangeHighField.setBounds(takeRight(first, 48));
    rangeToLabel.setBounds(takeRight(first, 18));
    rangeLowField.setBounds(takeRight(first, 48));
    rangeLabel.setBounds(takeRight(first, 50));
    takeRight(first, 6);
    partBox.setBounds(first);
    takeTop(content, 10);

    // Two columns with 16 px between them: 652 px gives 318 for techniques and 318 for spans.
    const int leftWidth = std::min(content.getWidth(), content.getWidth() / 2 - 8);
    auto techniques = takeLeft(content, leftWidth);
    takeLeft(content, 16);
    auto spans = content;
    techniquesGroup.setBounds(techniques);
    spansGroup.setBounds(spans);

    const bool percussion = isPercussionPart();

    // Technique keys
    {
        auto rows = techniques.withTrimmedTop(std::min(24, techniques.getHeight()));
        const int h = std::max(0, techniques.getHeight() - 24);
        // Counts the 22 px rows that fit under the title, at least one. A pitched part also keeps
        // 30 px for the button and its gap: a height of 140 holds 6 rows for percussion and 5
        // otherwise.
        const int fit = std::max(1, percussion ? h / 22 : (h - 30) / 22);
        for (int i = 0; i < keyRows.size(); ++i)
        {
            auto* row = keyRows[i];
            // Rows that do not fit are hidden, not deleted, and come back when the window grows.
            // Visibility is therefore set on each layout, in both directions.
            const bool shown = i < fit && rows.getHeight() > 0;
            row->nameField.setVisible(shown);
            row->noteField.setVisible(shown);
            if (! shown)
                continue;
            auto line = takeTop(rows, 22);
            row->noteField.setBounds(takeRight(line, 44));
            takeRight(line, 3);
            row->nameField.setBounds(line);
        }
        defaultKeysButton.setVisible(! percussion);
        if (! percussion)
        {
            // The button follows the last visible row, so it moves up when there are few
            // techniques.
            takeTop(rows, 6);
            defaultKeysButton.setBounds(rows.getX(), rows.getY(), std::min(techniques.getWidth(), 160),
                                        std::min(24, rows.getHeight()));
        }
    }

    // Technique spans, or the percussion notes
    {
        auto rows = spans.withTrimmedTop(std::min(24, spans.getHeight()));
        if (percussion)
        {
            // With percussion the map text takes the whole area, so span rows, if there are some,
            // are hidden. The early return leaves out the rest of the span layout.
            for (auto* row : spanRows)
                for (juce::Component* c :
                     std::initializer_list<juce::Component*> { &row->barField, &row->techniqueBox, &row->removeButton })
                    c->setVisible(false);
            noSpansHint.setVisible(false);
            mapInfoLabel.setBounds(rows);
            return;
        }
        // The 76 px cover the 24 px title and leave room under the rows for the add button. A
        // group 151 px high shows 3 rows.
        const int fit = std::max(1, (spans.getHeight() - 76) / 22);
        for (int i = 0; i < spanRows.size(); ++i)
        {
            auto* row = spanRows[i];
            const bool shown = i < fit && rows.getHeight() > 0;
            for (juce::Component* c :
                 std::initializer_list<juce::Component*> { &row->barField, &row->techniqueBox, &row->removeButton })
                c->setVisible(shown);
            if (! shown)
                continue;
            auto line = takeTop(rows, 22);
            // The fixed parts are cut first and the technique box takes what remains: 318 px less
            // 20, 3, 38 and 3 leaves 254.
            row->removeButton.setBounds(takeRight(line, 20));
            takeLeft(line, 3);
            row->barField.setBounds(takeLeft(line, 38));
            takeLeft(line, 3);
            row->techniqueBox.setBounds(line);
        }
        // The hint stands in for the rows when there are none, and takes 34 px so that the add
        // button lands below it.
        noSpansHint.setVisible(spanRows.isEmpty());
        if (spanRows.isEmpty())
            noSpansHint.setBounds(takeTop(rows, 34));
        takeTop(rows, 4);
        addSpanButton.setBounds(rows.getX(), rows.getY(), std::min(spans.getWidth(), 160), std::min(22, rows.getHeight()));
        // Empties the area the map text may have had from a percussion part shown earlier.
        mapInfoLabel.setBounds({});
    }
}
