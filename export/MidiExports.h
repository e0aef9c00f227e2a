#pragma once
/*  The MIDI file exports of the processor, as free functions over copies of
    its records: the whole work "orquesta.mid", one part "pista_<part + 1>.mid"
    and the base melody "melodia_base.mid", each written by writeMidiFile into
    the given folder (normally exportFolder()).

    The processor's wrappers take the state lock, build the options
    (pieceExportOptions / baseMelodyExportOptions plus addBouncePlan), pass the
    36 translated part names and its tr, and on success remember `written`.

    Message thread; the arguments are the caller's copies.
*/
#include "engine/MusicRecords.h"
#include "export/DawTrackPlan.h"
#include "export/MidiExportOptions.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace daw
{
/** File names of the exports. */
juce::String orquestaMidiFileName();
juce::String partMidiFileName(int part);
juce::String baseMelodyMidiFileName();

/** Writes the whole score with its lanes as "orquesta.mid" in `folder` (plan mode when the
    options carry a bounce plan). False, writing nothing, when the score has no lists or no notes,
    or when the file could not be written; `written` is set only on success. */
bool exportOrquestaMidi(const juce::File& folder, const engine::Score& score, const engine::CcLanes& lanes,
                        const std::vector<std::string>& partNames, const MidiExportOptions& options, TextTranslator translate,
                        juce::File& written);

/** Writes part `part` alone as "pista_<part + 1>.mid" (empty parts are not kept). False for a part
    outside the score, a part without notes or a file that could not be written. */
bool exportPartMidi(const juce::File& folder, int part, const engine::Score& score, const engine::CcLanes& lanes,
                    const std::vector<std::string>& partNames, MidiExportOptions options, TextTranslator translate,
                    juce::File& written);

/** Writes the base melody as "melodia_base.mid": one track "Base" on channel 1 in plain mode
    (the options' bounce plan is ignored). False for an empty melody or a failed write. */
bool exportBaseMelodyMidi(const juce::File& folder, const engine::NoteList& melodyNotes, MidiExportOptions options,
                          juce::File& written);
} // namespace daw
