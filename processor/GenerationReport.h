#pragma once
/*  The blocks of the generation report that follow its header.

    ensembleText          the orchestral template named in the header
    developmentPlanText   "Plan de desarrollo:" and one line per section
                          (theme and rhythm treatment, dynamic, tempo, metre,
                          key and mode, soloist, sounding parts)
    qualityLine           the quality of the result in percent
    importedMaterialText  what became of the tracks of an imported MIDI file
    projectWeightKb       size of the stored project in KB

    TessaranProcessor::writeGenerationReport (GenerationReport.cpp) joins
    them with the header (ReportHeader.h), the analysis (AnalysisReport.h)
    and the project weight. Every fixed fragment passes through tr; section
    names, dynamic marks, numbers and the texture word stay as they are.

    Free functions over the records they are given; any thread (tr's contract).
    Its functions are in namespace tessaran.
*/
#include "engine/ArrangementQuality.h"
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/MusicRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace tessaran
{
/** A fingerprint of a report text (64-bit FNV-1a of its bytes): ties the report's copy in
    the other language to the very text it translates. */
std::uint64_t reportFingerprint(const std::string& text) noexcept;

/** With the full orchestra "completa (24 partes, 16 canales)", else
    "del género (" N " partes)" with N the size of the style's ensemble. */
std::string ensembleText(bool fullOrchestra, int style);

/** The development plan of `form` as played on `timeline`. `melodyScale` is
    the base melody's scale; ppq, numerator and denominator are the melody's
    as stored (defaults for values below 1) and give the spans in which the
    sounding parts of `score` are counted. */
std::string developmentPlanText(const engine::Form& form, const engine::FormTimeline& timeline, const engine::Score& score,
                                int melodyScale, int ppq, int numerator, int denominator);

/** "Calidad orquestal: " and the total, claridad, densidad, registro,
    desarrollo, polifonia and familias marks in percent (halves away from
    zero), with the texture word tutti / air / balanced; ends with a line break. */
std::string qualityLine(const engine::ArrangementQuality& quality);

/** The imported-material block (starting and ending with a line break);
    empty when there were no imported tracks. */
std::string importedMaterialText(int importedTracks, bool useImported, int placedTracks);

/** The integer part of length / 1024 + 0.5 of the XML text (0 when empty). */
int projectWeightKb(const juce::String& xmlText);
/** The same for an XML text of `textLength` characters (TessaranProcessor::projectTextLength). */
int projectWeightKbOfLength(juce::int64 textLength);
} // namespace tessaran
