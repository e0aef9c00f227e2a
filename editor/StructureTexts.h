#pragma once
/*  The Structure tab's derived texts and its form edits, as pure functions.

    Texts: the summary line, the key names and key items of a row, the chords
    of the last generation per section and their repeat notation, the help
    text. Form edits: the changes a row or the bottom buttons make to the
    edited form; each returns whether the form really changed, so the tab
    records an undo step only for a real change.

    Everything here reads only its arguments (and the translation table);
    any thread.
*/
#include "engine/Form.h"
#include "engine/Melody.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace structuretab
{
//==============================================================================
// Texts

/** Typical tempo of a style: the midpoint of its tempo range; 100 outside 0..22. */
int styleTempo(int style);

/** Tonic 0..11 of the work: the melody's root, else the key detected from its notes,
    else the key setting (negative counts as C). */
int workKeyPitchClass(const engine::Melody& melody, int keySetting);

/** tr(note name) + " " + the lower-cased tr(scale name); an unknown scale type leaves
    the text ending with the blank. */
juce::String keyName(int pitchClass, int scaleType);

/** The summary line: sections, bars, estimated duration at the style's tempo, tempo
    and the key of the work. */
juce::String summaryText(const engine::Form& edited, int style, int workTonic, int melodyScale);

struct SectionChords
{
    juce::String chords;
    int bars = 0;
};

/** The chords of each section of the last generation, read from its report; empty
    unless the report's sections, the last generation's form and the edited form all
    agree section for section (count and names). */
std::vector<SectionChords> chordsBySection(const std::string& report, const engine::Form& lastForm, const engine::Form& edited);

/** Chord tokens joined by "  –  ", the longest repeated block written once in
    parentheses followed by "×" and its count. */
juce::String formatRepeatPattern(const juce::String& chords);

/** The text of a row's chords label and whether it shows real chords (else the hint). */
struct ChordsLabel
{
    juce::String text;
    juce::String tooltip;
    bool hasChords = false;
};
ChordsLabel chordsLabel(const std::vector<SectionChords>& chords, int sectionIndex, int sectionBars);

/** The key items of one row: ids 1 (auto), 2 (the work's mode), 3 (the parallel,
    only when the scale has one), and the id to select. */
struct RowKeys
{
    juce::StringArray items; // items[id - 1]
    int selectedId = 1;
};

/** Whether the edited form is the form the last generation used: the per-section scale
    list has one entry per section and the names agree position by position. */
bool formMatchesLastGeneration(const engine::Form& edited, const engine::Form& lastForm, const std::vector<int>& escalasObra);

RowKeys rowKeys(const engine::Form& edited, int sectionIndex, int workTonic, int melodyScale, bool matchesLastGeneration,
                const std::vector<int>& escalasObra);

/** The tab's help text, every line translated on its own. */
juce::String helpText();

//==============================================================================
// Row controls' values

/** The metres of the metre combo (ids 2..14), in item order. */
const std::vector<std::pair<int, int>>& metreItems();

/** The tempos of a row's tempo combo (ids 2..): 50..180 in steps of 10, and the
    section's own tempo when it is above 0 and not among them. */
std::vector<int> tempoItems(int sectionTempo);

/** The section's tempo after choosing combo item `id` (1 = auto = 0). */
int tempoForItem(int id, const std::vector<int>& values);

//==============================================================================
// Form edits (false: nothing changed, nothing to record)

bool changeBars(engine::Form& form, int section, int delta);
bool moveSection(engine::Form& form, int section, int direction);
bool duplicateSection(engine::Form& form, int section);
bool deleteSection(engine::Form& form, int section);
/** Appends "S<n>" with 8 bars, base level, no soloist, every other value auto. */
bool addSection(engine::Form& form);

/** Applies `change` to a copy of section `section`; stores it and returns true only
    when the copy differs (an index out of range changes nothing). */
template <typename Change>
bool editSection(engine::Form& form, int section, Change&& change)
{
    if (section < 0 || section >= static_cast<int>(form.sections.size()))
        return false;
    auto edited = form.sections[static_cast<size_t>(section)];
    change(edited);
    auto& stored = form.sections[static_cast<size_t>(section)];
    const bool same = edited.name == stored.name && edited.bars == stored.bars && edited.transp == stored.transp
                      && edited.intensity == stored.intensity && edited.solo == stored.solo && edited.dyn == stored.dyn
                      && edited.tempo == stored.tempo && edited.meterNum == stored.meterNum && edited.meterDen == stored.meterDen
                      && edited.tonalidad == stored.tonalidad;
    if (same)
        return false;
    stored = edited;
    return true;
}
}

namespace structuretab
{
//==============================================================================
// Column layout of the section list

enum Column
{
    colName,
    colBars,
    colMetre,
    colTempo,
    colKey,
    colLevel,
    colDynamics,
    colTransposition,
    colSoloist,
    colButtons,
    colLevelCaption,
    colDynamicsCaption,
    colTranspositionCaption,
    colSoloistCaption,
    numColumns
};

struct ColumnSpan
{
    int start = 0;
    int end = 0;
    int line = 0; // the line of the row the column stands on, from 0
};

struct ColumnTable
{
    bool oneLine = true;
    int lines = 1;
    ColumnSpan columns[numColumns];
};

/** Below this layout width the row takes three lines: two would squeeze its lists and buttons
    below their texts. */
constexpr int threeLineWidth = 600;

/** The columns of a row for a layout width `a`: one line above 995 px, two down to
    threeLineWidth, three below it (every list and button at its full width). */
ColumnTable columnLayout(int a);
}
