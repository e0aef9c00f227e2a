/*
 * Stands between the structure editor and the processor's edited form, formEdit. Reads take the
 * state lock, compute from the processor's records and return values that the caller can use after
 * the lock is gone. Changes to a section or to the section list all end in editForm, which tries
 * the edit on a copy and stores it, with an undo step, only if the edit reports success. The rules
 * for the form itself are in the structuretab functions; here the input from the controls is
 * turned into stored values.
 */
#include "editor/StructureController.h"

#include "translation/Translation.h"

#include <algorithm>

namespace
{
using Lock = TessaranProcessor::ScopedStateLock;
}

//==============================================================================
// Reads

void StructureController::ensureEditedForm()
{
    // The test and the reset share one lock, so no other holder of it can fill the form in
    // between. A form that already has sections keeps its edits.
    const Lock lock(processor.stateLock);
    if (processor.formEdit.sections.empty())
        processor.resetEditedForm();
}

std::vector<engine::Seccion> StructureController::sections() const
{
    const Lock lock(processor.stateLock);
    // The copy is made while the lock is held; changing it does not touch the edited form.
    return processor.formEdit.sections;
}

int StructureController::styleTempo() const
{
    const Lock lock(processor.stateLock);
    return structuretab::styleTempo(processor.getGenerationSettings().style);
}

int StructureController::workKeyPitchClass() const
{
    const Lock lock(processor.stateLock);
    return structuretab::workKeyPitchClass(processor.melody, processor.getGenerationSettings().key);
}

std::vector<structuretab::SectionChords> StructureController::chordsBySection() const
{
    const Lock lock(processor.stateLock);
    // The report, the current form and the edited form are read under one lock, so they belong to
    // the same moment.
    return structuretab::chordsBySection(processor.report, processor.currentForm, processor.formEdit);
}

juce::String StructureController::summaryText() const
{
    const Lock lock(processor.stateLock);
    return structuretab::summaryText(processor.formEdit, processor.getGenerationSettings().style,
                                     structuretab::workKeyPitchClass(processor.melody, processor.getGenerationSettings().key),
                                     processor.melody.scale);
}

std::vector<structuretab::RowKeys> StructureController::rowKeys() const
{
    const Lock lock(processor.stateLock);
    // A reference, not a copy: the lock must stay held through the loop below, or the sections
    // could change while they are counted and read.
    const auto& form = processor.formEdit;
    const int tonic = structuretab::workKeyPitchClass(processor.melody, processor.getGenerationSettings().key);
    // Tonic and match hold for the whole form, so they are worked out once and passed to each row.
    // The result has one entry per section, in form order, and is empty for an empty form.
    const bool matches = structuretab::formMatchesLastGeneration(form, processor.currentForm, processor.escalasObra);
    std::vector<structuretab::RowKeys> keys;
    for (int section = 0; section < static_cast<int>(form.sections.size()); ++section)
        keys.push_back(structuretab::rowKeys(form, section, tonic, processor.melody.scale, matches, processor.escalasObra));
    return keys;
}

//==============================================================================
// Edits

ActionOutcome StructureController::editForm(const char* label, const std::function<bool(engine::Form&)>& edit)
{
    const Lock lock(processor.stateLock);
    // The edit works on a copy, so one that returns false leaves the form untouched, adds no undo
    // step and yields a default outcome.
    auto edited = processor.formEdit;
    if (! edit(edited))
        return {};
    // Must come before the assignment below: the undo step has to be taken while the processor
    // still holds the old form.
    processor.pushUndo(trString(label), true);
    processor.formEdit = std::move(edited);
    return { true, {} };
}

ActionOutcome StructureController::editSection(const char* label, int section, const std::function<void(engine::Seccion&)>& edit)
{
    // Capturing `edit` by reference is fine because editForm runs the function before it returns
    // and does not keep it.
    return editForm(label, [section, &edit](engine::Form& form) { return structuretab::editSection(form, section, edit); });
}

ActionOutcome StructureController::renameSection(int section, const juce::String& typed)
{
    return editSection("nombre de sección", section, [&typed](engine::Seccion& s) {
        // Confirming the shown (translated) name keeps the stored one.
        if (typed != trString(s.name.c_str()))
            s.setName(typed.toStdString());
    });
}

ActionOutcome StructureController::setMeter(int section, int id)
{
    return editSection("compás", section, [id](engine::Seccion& s) {
        const auto& metres = structuretab::metreItems();
        // Ids from 2 up pick from the metre list, so id 4 takes entry 2. Any other id, such as 1
        // or one past the end, stores 0/0. Testing id >= 2 first keeps the index from being
        // negative when it is cast to size_t.
        const bool listed = id >= 2 && id - 2 < static_cast<int>(metres.size());
        s.meterNum = listed ? metres[static_cast<size_t>(id - 2)].first : 0;
        s.meterDen = listed ? metres[static_cast<size_t>(id - 2)].second : 0;
    });
}

ActionOutcome StructureController::setTempo(int section, int bpm)
{
    return editSection("tempo", section, [bpm](engine::Seccion& s) { s.tempo = bpm; });
}

ActionOutcome StructureController::setLevel(int section, int level)
{
    // Out-of-range input is pulled to the nearest limit, not refused: level 5 is stored as 2.
    return editSection("nivel", section, [level](engine::Seccion& s) { s.intensity = std::clamp(level, 0, 2); });
}

ActionOutcome StructureController::setDynamics(int section, int dynamics)
{
    return editSection("dinámica", section, [dynamics](engine::Seccion& s) { s.dyn = std::clamp(dynamics, 0, 6); });
}

ActionOutcome StructureController::setTransposition(int section, int semitones)
{
    return editSection("transporte", section, [semitones](engine::Seccion& s) { s.transp = std::clamp(semitones, -12, 12); });
}

ActionOutcome StructureController::setSoloist(int section, int part)
{
    // -1 is a valid stored value here, so the lower limit lies one below the first index, 0.
    return editSection("solista", section, [part](engine::Seccion& s) { s.solo = std::clamp(part, -1, 35); });
}

ActionOutcome StructureController::setKey(int section, int id)
{
    // Ids count from 1 and stored values from 0: ids 1, 2, 3 become 0, 1, 2. An id of 0 would give
    // -1 and is raised to 0.
    const int value = std::clamp(id - 1, 0, 2);
    return editSection("tonalidad", section, [value](engine::Seccion& s) { s.tonalidad = value; });
}

ActionOutcome StructureController::changeBars(int section, int delta)
{
    // Unlike the field setters, edits of the form's section list or bars pass on the structuretab
    // function's own bool, which decides whether anything is stored.
    return editForm("compases", [section, delta](engine::Form& f) { return structuretab::changeBars(f, section, delta); });
}

ActionOutcome StructureController::moveSection(int section, int direction)
{
    return editForm("mover sección",
                    [section, direction](engine::Form& f) { return structuretab::moveSection(f, section, direction); });
}

ActionOutcome StructureController::duplicateSection(int section)
{
    return editForm("duplicar sección", [section](engine::Form& f) { return structuretab::duplicateSection(f, section); });
}

ActionOutcome StructureController::deleteSection(int section)
{
    return editForm("eliminar sección", [section](engine::Form& f) { return structuretab::deleteSection(f, section); });
}

ActionOutcome StructureController::addSection()
{
    return editForm("añadir sección", [](engine::Form& f) { return structuretab::addSection(f); });
}

//==============================================================================
void StructureController::applyEditedForm() { processor.applyEditedForm(); }

// Bypasses editForm, so no undo step is pushed here.
void StructureController::revertToPreset()
{
    processor.revertToPresetForm();
    processor.resetEditedForm();
}
