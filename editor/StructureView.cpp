/*
 * Builds the tab: fixed headings, a scrolling list with one row of controls per section, the
 * summary, the help and four buttons. A change in a row goes through its callback to the
 * controller, which edits the form. Edits that alter the bars or the list of sections rebuild all
 * rows from the form; the other choices leave the row standing, since its control already shows
 * them. Callbacks hold the section's index, so the rows must be rebuilt after sections move. A
 * rebuild destroys the row controls, so an action started from a row posts it for later. Layout
 * takes both headings and rows from the same column table.
 */
#include "editor/StructureView.h"

#include "editor/TessLookAndFeel.h"
#include "engine/Catalogues.h"
#include "processor/Catalogue.h"
#include "translation/Translation.h"

#include <algorithm>

using namespace tessaran;

namespace
{
constexpr int scrollBarThickness = 8;

/** The duplicate button's symbol "⧉". The Linux face (DejaVu Sans) has no such glyph and
    would draw an empty box, so its nearest shape "❐" stands in there. */
juce::String duplicateSymbol()
{
#if JUCE_LINUX
    return juce::String::fromUTF8("❐");
#else
    return juce::String::fromUTF8("⧉");
#endif
}

void styleCaption(juce::Label& label, const char* text, juce::Justification justification)
{
    label.setText(trString(text), juce::dontSendNotification);
    label.setFont(tessFont(12.0f, juce::Font::bold));
    label.setColour(juce::Label::textColourId, juce::Colour(tesscolours::gold));
    // Lets a long translated caption be squeezed to 70 % of its width before the label cuts it.
    label.setMinimumHorizontalScale(0.7f);
    label.setJustificationType(justification);
}
}

//==============================================================================
TessaranEditor::StructureView::StructureView(TessaranProcessor& p) : controller(p)
{
    setName("StructureView");
    sectionsGroup.setText(trString("Secciones"));
    helpGroup.setText(trString("Cómo funciona"));
    addAndMakeVisible(sectionsGroup);
    // Added without being shown; resized sets the visibility of the help from helpShown.
    addChildComponent(helpGroup);

    // The order must match the column list in resized, which pairs headings and columns by
    // position. The first text of each pair is the component name that getHeader looks for.
    const std::pair<const char*, const char*> headerTexts[] = {
        { "hdrName", "Sección" }, { "hdrBars", "Compases" },  { "hdrMeter", "Compás" },
        { "hdrTempo", "Tempo" },  { "hdrKey", "Tonalidad" },  { "hdrLevel", "Nivel" },
        { "hdrDyn", "Dinámica" }, { "hdrTransp", "Transp." }, { "hdrSolo", "Solista" },
    };
    for (const auto& [name, text] : headerTexts)
    {
        auto* label = headers.add(new juce::Label(name));
        styleCaption(*label, text,
                     juce::String(name) == "hdrBars" ? juce::Justification::centred : juce::Justification::centredLeft);
        addAndMakeVisible(label);
    }

    // The false keeps ownership of the list here: the viewport must not delete it.
    viewport.setViewedComponent(&list, false);
    // Only vertical scrolling is offered, because the columns are computed to follow the
    // viewport's width.
    viewport.setScrollBarsShown(true, false);
    viewport.setScrollBarThickness(scrollBarThickness);
    addAndMakeVisible(viewport);

    applyButton.setButtonText(trString("Aplicar y orquestar"));
    TessLookAndFeel::markPrimary(applyButton);
    revertButton.setButtonText(trString("Volver a la forma predefinida"));
    addButton.setButtonText(trString("Añadir sección"));
    helpButton.setButtonText(trString("Mostrar ayuda"));
    for (auto* button : { &applyButton, &revertButton, &addButton, &helpButton })
        addAndMakeVisible(button);

    summary.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(summary);

    helpEditor.setReadOnly(true);
    helpEditor.setMultiLine(true, true);
    helpEditor.setText(helpText(), false);
    addChildComponent(helpEditor);

    // Must come before rebuild, which creates its rows from the sections of the edited form.
    controller.ensureEditedForm();

    applyButton.onClick = [this] { applyAndGenerate(); };
    revertButton.onClick = [this] { revertToPreset(); };
    addButton.onClick = [this] { addSection(); };
    helpButton.onClick = [this] { toggleHelp(); };

    // Comes last because it ends in resized, which measures the button texts and places headings,
    // help and viewport set up above.
    rebuild();
}

// The row controls are children of the list. Clearing the rows here destroys them while the list
// still exists, whatever the order of the members.
TessaranEditor::StructureView::~StructureView() { rows.clear(); }

// Finds a heading by its component name, not by its translated text; an unknown name gives
// nullptr, which the caller has to check.
juce::Label* TessaranEditor::StructureView::getHeader(const juce::String& componentName)
{
    for (auto* label : headers)
        if (label->getName() == componentName)
            return label;
    return nullptr;
}

//==============================================================================
// Derived texts

int TessaranEditor::StructureView::styleTempo() const { return controller.styleTempo(); }

int TessaranEditor::StructureView::workKeyPitchClass() const { return controller.workKeyPitchClass(); }

std::vector<structuretab::SectionChords> TessaranEditor::StructureView::chordsBySection() const
{
    return controller.chordsBySection();
}

void TessaranEditor::StructureView::updateSummary() { summary.setText(controller.summaryText(), juce::dontSendNotification); }

// Refills the key lists without recreating the rows, since the key names depend on the
// transposition and the selected mode. It can therefore run on its own after such an edit.
void TessaranEditor::StructureView::updateRowKeys()
{
    const auto keys = controller.rowKeys();
    for (auto& row : rows)
    {
        // Between an edit and the posted rebuild the form may have fewer sections than there are
        // rows; the leftover rows are skipped.
        if (row->section >= static_cast<int>(keys.size()))
            continue;
        const auto& rowKeys = keys[static_cast<size_t>(row->section)];
        // Clearing and selecting are done silently, otherwise the list's change handler would send
        // the refill back to the controller as an edit.
        row->key.clear(juce::dontSendNotification);
        for (int i = 0; i < rowKeys.items.size(); ++i)
            row->key.addItem(rowKeys.items[i], i + 1);
        row->key.setSelectedId(rowKeys.selectedId, juce::dontSendNotification);
    }
}

//==============================================================================
// Rows

void TessaranEditor::StructureView::rebuild()
{
    // Destroys the controls of the old rows, so this must not run inside a callback of one of
    // them; those go through rebuildLater.
    rows.clear();
    // Read once for all the rows, as it means parsing the whole report.
    const auto chords = chordsBySection();

    const auto sections = controller.sections();

    for (size_t i = 0; i < sections.size(); ++i)
    {
        auto row = std::make_unique<Fila>();
        // Has to be set before the two calls below: fillRow looks up the chords by it and wireRow
        // copies it into the callbacks.
        row->section = static_cast<int>(i);
        fillRow(*row, sections[i], chords);
        wireRow(*row);
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &row->name,        &row->barsValue, &row->levelCaption, &row->dynCaption, &row->transpCaption,
                 &row->soloCaption, &row->chords,    &row->minus,        &row->plus,       &row->up,
                 &row->down,        &row->duplicate, &row->remove,       &row->level,      &row->transp,
                 &row->solo,        &row->dyn,       &row->tempo,        &row->meter,      &row->key })
            list.addAndMakeVisible(c);
        // Only the pointer moves into the vector; the row itself keeps its address, and the
        // callbacks that captured it stay valid.
        rows.push_back(std::move(row));
    }

    // Needs the finished rows, because it goes through the vector and not through the row just
    // built.
    updateRowKeys();
    updateSummary();
    resized();
}

namespace
{
using Fila = TessaranEditor::StructureView::Fila;

/** The name (edited in place) and the bar count with its buttons. */
void fillNameAndBars(Fila& row, const engine::Seccion& section)
{
    row.name.setName("nameSeccion");
    row.name.setText(trString(section.name.c_str()), juce::dontSendNotification);
    // A double click starts the edit, a single one does not, and leaving the field keeps the typed
    // text instead of discarding it.
    row.name.setEditable(false, true, false);
    row.name.setFont(tessFont(15.0f, juce::Font::bold));
    row.name.setJustificationType(juce::Justification::centredLeft);
    row.name.setTooltip(trString("Doble clic para cambiar el nombre"));

    row.barsValue.setName("lblBars");
    row.barsValue.setText(juce::String(section.bars), juce::dontSendNotification);
    row.barsValue.setJustificationType(juce::Justification::centred);
    row.barsValue.setTooltip(trString("Compases de la sección"));
    row.minus.setTooltip(trString("Un compás menos"));
    row.plus.setTooltip(trString("Un compás más"));
}

/** The metre and tempo lists: "auto" first, a section's own tempo among the items. */
void fillMetreAndTempo(Fila& row, const engine::Seccion& section)
{
    row.meter.setName("meter");
    row.meter.addItem("auto", 1);
    const auto& metres = structuretab::metreItems();
    // Auto stays selected unless a listed metre matches both numbers, so the 0/0 of an auto
    // section leaves id 1.
    int meterId = 1;
    for (size_t k = 0; k < metres.size(); ++k)
    {
        const int id = static_cast<int>(k) + 2;
        row.meter.addItem(juce::String(metres[k].first) + "/" + juce::String(metres[k].second), id);
        if (metres[k].first == section.meterNum && metres[k].second == section.meterDen)
            meterId = id;
    }
    row.meter.setSelectedId(meterId, juce::dontSendNotification);

    row.tempo.setName("tempo");
    row.tempo.addItem("auto", 1);
    // Kept in the row because the list can hold an extra tempo of this section; the change handler
    // needs the same values to turn the id back into bpm.
    row.tempoValues = structuretab::tempoItems(section.tempo);
    int tempoId = 1;
    for (size_t k = 0; k < row.tempoValues.size(); ++k)
    {
        const int id = static_cast<int>(k) + 2;
        row.tempo.addItem(juce::String(row.tempoValues[k]) + " bpm", id);
        if (section.tempo > 0 && row.tempoValues[k] == section.tempo)
            tempoId = id;
    }
    row.tempo.setSelectedId(tempoId, juce::dontSendNotification);
}

/** Key (filled later, see updateRowKeys), level, dynamics, transposition and soloist. */
void fillChoices(Fila& row, const engine::Seccion& section)
{
    row.key.setName("tonalidad");
    row.key.setTooltip(trString("Tonalidad de la sección: la de la obra con el transporte, en el modo de la obra, "
                                "en el paralelo o en auto"));

    row.level.setName("intensity");
    row.level.addItem(trString("calma"), 1);
    row.level.addItem("base", 2);
    row.level.addItem("tutti", 3);
    // The ids are the stored value plus 1, because JUCE reserves id 0 for "nothing selected";
    // wireRow takes the 1 off again.
    row.level.setSelectedId(section.intensity + 1, juce::dontSendNotification);
    row.level.setTooltip(trString("Cuántas familias entran: calma, base o tutti"));

    row.dyn.setName("dyn");
    const auto dynamics = engine::dynamicNames();
    for (size_t k = 0; k < dynamics.size(); ++k)
        row.dyn.addItem(trString(dynamics[k].c_str()), static_cast<int>(k) + 1);
    row.dyn.setSelectedId(section.dyn + 1, juce::dontSendNotification);

    row.transp.setName("transp");
    // Ids are t + 13, so -12 becomes 1, 0 becomes 13 and +12 becomes 25. The handler subtracts the
    // same 13, and both places must change together.
    for (int t = -12; t <= 12; t += 2)
        row.transp.addItem((t > 0 ? "+" : "") + juce::String(t), t + 13);
    row.transp.setSelectedId(section.transp + 13, juce::dontSendNotification);
    row.transp.setTooltip(trString("Semitonos sobre la tonalidad de la obra"));

    row.solo.setName("solo");
    row.solo.addItem("tutti", 1);
    for (int part = 0; part < engine::numParts; ++part)
        row.solo.addItem(partLabel(part), part + 2);
    // The offset is 2 because the value starts at -1: tutti gets id 1 and part 0 gets id 2.
    row.solo.setSelectedId(section.solo + 2, juce::dontSendNotification);
}

// These captions name the lists inside the row and are used when the lists leave the heading's
// line; layoutRows decides whether they are visible.
void fillCaptions(Fila& row)
{
    const std::pair<juce::Label*, std::pair<const char*, const char*>> captions[] = {
        { &row.levelCaption, { "lblLevel", "Nivel" } },
        { &row.dynCaption, { "lblDyn", "Dinámica" } },
        { &row.transpCaption, { "lblTransp", "Transp." } },
        { &row.soloCaption, { "lblSolo", "Solista" } },
    };
    for (const auto& [label, names] : captions)
    {
        label->setName(names.first);
        styleCaption(*label, names.second, juce::Justification::centredRight);
    }
}

/** The chords of the last generation, dimmed when there are none. */
void fillChords(Fila& row, const engine::Seccion& section, const std::vector<structuretab::SectionChords>& chords)
{
    row.chords.setName("acordes");
    row.chords.setFont(tessFont(14.0f));
    row.chords.setJustificationType(juce::Justification::centredLeft);
    row.chords.setMinimumHorizontalScale(0.6f);
    // Without a matching generation this returns the hint and an empty tooltip, and hasChords
    // selects the dimmer colour.
    const auto label = structuretab::chordsLabel(chords, row.section, section.bars);
    row.chords.setText(label.text, juce::dontSendNotification);
    row.chords.setColour(juce::Label::textColourId,
                         juce::Colour(label.hasChords ? tesscolours::brightText : tesscolours::noChordsText));
    row.chords.setTooltip(label.tooltip);
}

/** Move, duplicate and delete. */
void fillButtons(Fila& row)
{
    row.up.setButtonText(juce::String::fromUTF8("↑"));
    row.down.setButtonText(juce::String::fromUTF8("↓"));
    row.duplicate.setButtonText(duplicateSymbol());
    row.remove.setButtonText(juce::String::fromUTF8("✕"));
    row.up.setTooltip(trString("Subir la sección"));
    row.down.setTooltip(trString("Bajar la sección"));
    row.duplicate.setTooltip(trString("Duplicar la sección"));
    row.remove.setTooltip(trString("Eliminar la sección"));
}
} // namespace

void TessaranEditor::StructureView::fillRow(Fila& row, const engine::Seccion& section,
                                            const std::vector<structuretab::SectionChords>& chords)
{
    fillNameAndBars(row, section);
    fillMetreAndTempo(row, section);
    fillChoices(row, section);
    fillCaptions(row);
    fillChords(row, section, chords);
    fillButtons(row);
}

// Connects the controls after fillRow has set their values. The index is captured as a copy and is
// right only until the sections change places, which is why those edits lead to new rows.
void TessaranEditor::StructureView::wireRow(Fila& row)
{
    const int i = row.section;
    // The handlers belong to controls inside this row, so the captured pointer lives as long as
    // they do.
    auto* r = &row;

    r->name.onTextChange = [this, i, r] { controller.renameSection(i, r->name.getText()); };
    r->minus.onClick = [this, i] { changeBars(i, -1); };
    r->plus.onClick = [this, i] { changeBars(i, +1); };
    r->up.onClick = [this, i] { moveSection(i, -1); };
    r->down.onClick = [this, i] { moveSection(i, +1); };
    r->duplicate.onClick = [this, i] { duplicateSection(i); };
    r->remove.onClick = [this, i] { deleteSection(i); };

    r->meter.onChange = [this, i, r] { controller.setMeter(i, r->meter.getSelectedId()); };
    // The id is translated with this row's own tempo values, since the same id above the standard
    // ones can mean another tempo in another row.
    r->tempo.onChange = [this, i, r] {
        controller.setTempo(i, structuretab::tempoForItem(r->tempo.getSelectedId(), r->tempoValues));
    };
    r->key.onChange = [this, i, r] { sectionKeyChanged(i, r->key.getSelectedId()); };
    r->level.onChange = [this, i, r] { controller.setLevel(i, r->level.getSelectedId() - 1); };
    r->dyn.onChange = [this, i, r] { controller.setDynamics(i, r->dyn.getSelectedId() - 1); };
    r->transp.onChange = [this, i, r] {
        // The transposition moves the tonic, so the key names have to be written again. This can
        // happen at once because the list being refilled is not the one whose handler is running.
        if (controller.setTransposition(i, r->transp.getSelectedId() - 13).ok)
            updateRowKeys();
    };
    r->solo.onChange = [this, i, r] { controller.setSoloist(i, r->solo.getSelectedId() - 2); };
}

void TessaranEditor::StructureView::rebuildLater()
{
    // The message loop runs this after the current callback has returned, when destroying the
    // clicked button is no longer a problem. The safe pointer becomes null if the view is deleted
    // in the meantime.
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<StructureView>(this)] {
        if (safe != nullptr)
            safe->rebuild();
    });
}

//==============================================================================
// Actions

void TessaranEditor::StructureView::changeBars(int section, int delta)
{
    // Without a real change, such as minus at 1 bar, the rows stay as they are. After one, the
    // rebuild also renews the summary and the bar note beside the chords.
    if (controller.changeBars(section, delta).ok)
        rebuildLater();
}

void TessaranEditor::StructureView::moveSection(int section, int direction)
{
    if (controller.moveSection(section, direction).ok)
        rebuildLater();
}

void TessaranEditor::StructureView::duplicateSection(int section)
{
    if (controller.duplicateSection(section).ok)
        rebuildLater();
}

void TessaranEditor::StructureView::deleteSection(int section)
{
    if (controller.deleteSection(section).ok)
        rebuildLater();
}

void TessaranEditor::StructureView::addSection()
{
    if (! controller.addSection().ok)
        return;
    // Can rebuild directly, as the button that calls this stands outside the rows and survives.
    rebuild();
    // Scrolls to the new last row and must follow the rebuild, which sets the list's new height:
    // 900 px of list in a 300 px viewport gives 600. A list that fits gives 0.
    viewport.setViewPosition(0, std::max(0, list.getHeight() - viewport.getHeight()));
}

void TessaranEditor::StructureView::sectionKeyChanged(int section, int id)
{
    // The refresh below follows whatever the outcome, because the texts depend on the selection:
    // rowKeys may write the last generation's scale into the selected item.
    controller.setKey(section, id);
    // The combo is refilled later: never while its own change handler runs.
    juce::MessageManager::callAsync([safe = juce::Component::SafePointer<StructureView>(this)] {
        if (safe != nullptr)
            safe->updateRowKeys();
    });
}

void TessaranEditor::StructureView::applyAndGenerate()
{
    // The order matters: the form is applied first so that generation works with it, and the rows
    // are rebuilt afterwards to read the chords and keys as the call left them. Both callbacks are
    // optional.
    controller.applyEditedForm();
    if (onGenerate)
        onGenerate();
    rebuild();
    if (onRefreshRoll)
        onRefreshRoll();
}

void TessaranEditor::StructureView::revertToPreset()
{
    controller.revertToPreset();
    rebuild();
    if (onRefreshRoll)
        onRefreshRoll();
}

void TessaranEditor::StructureView::toggleHelp()
{
    // Only flips the flag and the button text; resized then shows or hides the help and gives the
    // sections the remaining height.
    helpShown = ! helpShown;
    helpButton.setButtonText(trString(helpShown ? "Ocultar ayuda" : "Mostrar ayuda"));
    resized();
}

//==============================================================================
// Layout and painting

void TessaranEditor::StructureView::resized()
{
    // Works from the bottom up: buttons, help if shown, summary, and what is left goes to the
    // sections. Each removeFrom call shrinks the area, so the order of the steps is the order on
    // screen.
    auto area = getLocalBounds().reduced(8, 6);
    const int d = area.getWidth();

    // The four buttons share the width in proportion to their texts (each with its margins),
    // so a short window squeezes every text alike instead of cutting one.
    auto bottom = area.removeFromBottom(30);
    juce::TextButton* buttons[] = { &applyButton, &revertButton, &addButton, &helpButton };
    float need[4] {}, total = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        const auto font = getLookAndFeel().getTextButtonFont(*buttons[i], 30);
        // "Mostrar ayuda" and "Ocultar ayuda" take turns: room for the longer one.
        const auto text = buttons[i] == &helpButton ? juce::String(trString("Mostrar ayuda")).length()
                                                              >= juce::String(trString("Ocultar ayuda")).length()
                                                          ? trString("Mostrar ayuda")
                                                          : trString("Ocultar ayuda")
                                                    : buttons[i]->getButtonText();
        need[i] = font.getStringWidthFloat(text) + 24.0f;
        total += need[i];
    }
    // The 18 px are the three gaps of 6 between the four buttons.
    const int shared = std::max(0, d - 18);
    for (int i = 0; i < 4; ++i)
    {
        // The last button takes the remaining width, which absorbs the rounding of the others.
        // With needs of 150, 200, 110 and 140 in 318 px, 300 are shared and the widths are 75,
        // 100, 55 and 70.
        const int w = i == 3 ? bottom.getWidth() : static_cast<int>((float) shared * need[i] / std::max(1.0f, total));
        buttons[i]->setBounds(bottom.removeFromLeft(std::min(w, bottom.getWidth())));
        if (i < 3)
            bottom.removeFromLeft(std::min(6, bottom.getWidth()));
    }

    area.removeFromBottom(4);
    helpGroup.setVisible(helpShown);
    helpEditor.setVisible(helpShown);
    if (helpShown)
    {
        // The help takes at most half of the height still free and no more than 220 px, so the
        // sections keep room in a low window.
        const auto group = area.removeFromBottom(std::min(area.getHeight() / 2, 220));
        helpGroup.setBounds(group);
        helpEditor.setBounds(group.withTrimmedLeft(10).withTrimmedRight(10).withTrimmedTop(24).withTrimmedBottom(8));
        area.removeFromBottom(4);
    }

    summary.setBounds(area.removeFromBottom(20));
    area.removeFromBottom(4);

    sectionsGroup.setBounds(area);
    auto inside = area.reduced(10, 0);
    const auto headerRow = juce::Rectangle<int>(inside.getX(), area.getY() + 24, inside.getWidth(), 18);
    const int viewportTop = headerRow.getBottom() + 2;
    viewport.setBounds(inside.getX(), viewportTop, inside.getWidth(), std::max(0, area.getBottom() - 8 - viewportTop));

    // The header uses the rows' width and left edge, so both switch between one and two lines together.
    const int rowWidth = std::max(0, viewport.getWidth() - scrollBarThickness - 24);
    const auto table = columnLayout(rowWidth);
    // One column per heading, in the order in which the constructor created them.
    const structuretab::Column order[] = { structuretab::colName,     structuretab::colBars,          structuretab::colMetre,
                                           structuretab::colTempo,    structuretab::colKey,           structuretab::colLevel,
                                           structuretab::colDynamics, structuretab::colTransposition, structuretab::colSoloist };
    for (int h = 0; h < headers.size(); ++h)
    {
        const auto span = table.columns[order[h]];
        const int left = viewport.getX() + 12 + span.start;
        // Cut at the viewport's right edge, because columns with minimum widths can reach beyond
        // it in a narrow window.
        const int right = std::min(viewport.getRight(), viewport.getX() + 12 + span.end);
        auto* label = headers[h];
        label->setBounds(left, headerRow.getY(), std::max(0, right - left), headerRow.getHeight());
        // A heading shows only for a column with some width on the rows' first line. With two
        // lines, for example, the level heading disappears and the caption inside the row takes
        // over.
        label->setVisible(span.end > span.start && span.line == 0);
    }

    // Must come after the viewport has its bounds, since the rows take their width from it.
    layoutRows();
}

void TessaranEditor::StructureView::layoutRows()
{
    const int listWidth = std::max(0, viewport.getWidth() - scrollBarThickness - 2);
    // The same formula as rowWidth in resized, 12 px of margin on each side plus the scroll bar.
    // If the two differed, headings and rows could choose different layouts: a viewport of 732 px
    // gives 700 and two lines.
    const int a = std::max(0, viewport.getWidth() - scrollBarThickness - 24);
    const auto table = columnLayout(a);
    // 30 px a line of controls, the chords below them, 6 px between rows.
    const int pitch = 35 + 30 * table.lines;
    // The coloured band leaves out the 6 px between rows. With two lines the pitch is 95 and the
    // band 89.
    const int stripe = pitch - 6;

    // The stripes are what the list paints, so they are made anew with the rows and stay one per
    // row.
    list.stripes.clear();
    for (size_t r = 0; r < rows.size(); ++r)
    {
        auto& row = *rows[r];
        const int y = static_cast<int>(r) * pitch;
        const auto span = [&](structuretab::Column c) { return table.columns[c]; };
        // Adds 30 px for each line down: in the second row of a two-line layout y is 95, so the
        // level list starts at 130.
        const auto lineTop = [&](structuretab::Column column) { return y + 5 + 30 * span(column).line; };
        const auto place = [&](juce::Component& c, structuretab::Column column, int height) {
            const auto s = span(column);
            c.setBounds(s.start + 12, lineTop(column), s.end - s.start, height);
        };

        place(row.name, structuretab::colName, 26);
        place(row.meter, structuretab::colMetre, 26);
        place(row.tempo, structuretab::colTempo, 26);
        place(row.key, structuretab::colKey, 26);

        const auto bars = span(structuretab::colBars);
        const int w = bars.end - bars.start;
        // Minus and plus get a quarter each, at least 14 px but no more than is left, and the
        // number takes the middle: 92 px split into 23, 46 and 23. At 20 px they get 14 and 6, and
        // the number gets no width.
        const int minusWidth = std::min(w, std::max(14, w / 4));
        row.minus.setBounds(bars.start + 12, y + 7, minusWidth, 22);
        const int plusWidth = std::min(w - minusWidth, std::max(14, w / 4));
        row.plus.setBounds(bars.start + w - plusWidth + 12, y + 7, plusWidth, 22);
        row.barsValue.setBounds(bars.start + 12 + minusWidth, y + 5, std::max(0, w - minusWidth - plusWidth), 26);

        const auto buttons = span(structuretab::colButtons);
        const int g = buttons.end - buttons.start;
        int x = buttons.start + 12;
        int left = g;
        // Three buttons take a quarter each and delete takes the rest, so rounding loses nothing:
        // 102 px give 25, 25, 25 and 27. Each is drawn 2 px narrower to leave a gap.
        for (auto* button : { &row.up, &row.down, &row.duplicate })
        {
            const int share = std::min(left, g / 4);
            button->setBounds(x + 1, y + 7, std::max(0, share - 2), 22);
            x += share;
            left -= share;
        }
        row.remove.setBounds(x + 1, y + 7, std::max(0, left - 2), 22);

        place(row.level, structuretab::colLevel, 26);
        place(row.dyn, structuretab::colDynamics, 26);
        place(row.transp, structuretab::colTransposition, 26);
        place(row.solo, structuretab::colSoloist, 26);
        place(row.levelCaption, structuretab::colLevelCaption, 26);
        place(row.dynCaption, structuretab::colDynamicsCaption, 26);
        place(row.transpCaption, structuretab::colTranspositionCaption, 26);
        place(row.soloCaption, structuretab::colSoloistCaption, 26);
        // On a single line the headings above already name these lists, and the caption columns
        // have no width.
        for (auto* caption : { &row.levelCaption, &row.dynCaption, &row.transpCaption, &row.soloCaption })
            caption->setVisible(! table.oneLine);

        // Stands below the last line of controls and uses the full row width: with two lines it
        // runs from y + 64 to y + 84, inside the 89 px band.
        row.chords.setBounds(12, y + 4 + 30 * table.lines, a, 20);
        list.stripes.push_back({ 0, y, listWidth, stripe });
    }
    // The last row needs no gap after it, so 6 px come off; with no rows that would be -6, hence
    // the limit at 0.
    list.setSize(listWidth, std::max(0, static_cast<int>(rows.size()) * pitch - 6));
    // The stripes can change while the size stays the same, and setSize alone would then not cause
    // a repaint.
    list.repaint();
}

// Draws the bands behind the row controls, which are children of the list and so are painted over
// them.
void TessaranEditor::StructureView::Lista::paint(juce::Graphics& g)
{
    for (size_t i = 0; i < stripes.size(); ++i)
    {
        const auto r = stripes[i].toFloat();
        g.setColour(juce::Colour(i % 2 == 0 ? tesscolours::stripeEven : tesscolours::stripeOdd));
        g.fillRoundedRectangle(r, 5.0f);
        g.setColour(juce::Colour(tesscolours::stripeLine));
        // The half-pixel inset keeps the 1 px outline within the band and on whole pixels.
        g.drawRoundedRectangle(r.getX() + 0.5f, r.getY() + 0.5f, r.getWidth() - 1.0f, r.getHeight() - 1.0f, 5.0f, 1.0f);
        g.setColour(juce::Colour(tesscolours::gold));
        g.fillRoundedRectangle(r.getX(), r.getY() + 6.0f, 3.0f, r.getHeight() - 12.0f, 1.5f);
    }
}
