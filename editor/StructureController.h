#pragma once
/*  StructureController: the actions of the Estructura tab, over the processor.

    The tab (StructureView.h) forwards every row control and button here. Each
    edit of the edited form takes the state lock, records its undo step only
    when it really changes a section (repeats of one label within 900 ms
    merge) and returns whether it did; the reads the view fills its rows from
    (the sections, the chords of the last generation, the key items, the
    summary) are taken under the same lock. The texts and form edits are the
    pure functions of StructureTexts.h; the controller never touches a
    component, so every edit is checked without a window. The tab has no
    status line: the outcomes carry no sentence.

    Owned by the view; the processor outlives both. Message thread only.
*/
#include "processor/ActionOutcome.h"
#include "editor/StructureTexts.h"
#include "processor/TessaranProcessor.h"

#include <functional>
#include <vector>

class StructureController
{
public:
    explicit StructureController(TessaranProcessor& p) : processor(p) {}

    //==============================================================================
    // Reads
    /** Starts the edited form from the current one when it is empty. */
    void ensureEditedForm();
    std::vector<engine::Seccion> sections() const;
    int styleTempo() const;
    int workKeyPitchClass() const;
    std::vector<structuretab::SectionChords> chordsBySection() const;
    juce::String summaryText() const;
    /** The key items of every section of the edited form, in its order. */
    std::vector<structuretab::RowKeys> rowKeys() const;

    //==============================================================================
    // Edits of one section (ok: the form changed, after its undo step)
    /** A typed name; confirming the shown (translated) name keeps the stored one. */
    ActionOutcome renameSection(int section, const juce::String& typed);
    /** The metre list's id: 1 auto, 2.. the metres of structuretab::metreItems. */
    ActionOutcome setMeter(int section, int id);
    /** A tempo in bpm, 0 auto. */
    ActionOutcome setTempo(int section, int bpm);
    ActionOutcome setLevel(int section, int level);
    ActionOutcome setDynamics(int section, int dynamics);
    ActionOutcome setTransposition(int section, int semitones);
    /** -1 tutti, else the soloist part. */
    ActionOutcome setSoloist(int section, int part);
    /** The key list's id: 1 auto, 2 the work's mode, 3 the parallel. */
    ActionOutcome setKey(int section, int id);

    // Edits of the list of sections
    ActionOutcome changeBars(int section, int delta);
    ActionOutcome moveSection(int section, int direction);
    ActionOutcome duplicateSection(int section);
    ActionOutcome deleteSection(int section);
    ActionOutcome addSection();

    //==============================================================================
    // The form the generation uses
    /** "Aplicar y orquestar": the edited form becomes the work's (the generation follows). */
    void applyEditedForm();
    /** "Volver a la forma predefinida": the style's form, and the edited form from it. */
    void revertToPreset();

private:
    /** Records `label` and applies `edit` to the edited form, only when the edit changes it. */
    ActionOutcome editForm(const char* label, const std::function<bool(engine::Form&)>& edit);
    ActionOutcome editSection(const char* label, int section, const std::function<void(engine::Seccion&)>& edit);

    TessaranProcessor& processor;
};
