#pragma once
/*  MidiExportOptions: the value record built fresh for every MIDI export from
    the processor's state: timing (ticks per quarter, tempo, metre and key maps
    of the piece), the conductor track's title and a copy of the bounce plan.
    writeMidiFile and buildDawTracks read it; the exporting call owns it.

    The maps of a piece export come from the timeline stored by the last
    generation, so that editing the base melody's metre or scale afterwards
    never moves the bar lines or key signatures of the generated score.

    Pure functions; the processor calls them under its state lock with copies
    of what they read.
*/
#include "engine/FormTimeline.h"
#include "engine/MusicRecords.h"
#include "export/BounceSettings.h"

#include <string>
#include <vector>

struct TimeSignatureChange
{
    int tick = 0;
    int numerator = 4;
    int denominator = 4;
};

struct TempoChange
{
    int tick = 0;
    int bpm = 112;
};

struct KeyChange
{
    int tick = 0;
    int tonic = 0;
};

struct MidiExportOptions
{
    int ppq = 480;
    int tempo = 112;
    int keyTonic = 0;
    int minor = 0;
    std::vector<TimeSignatureChange> timeSignatures;
    std::vector<TempoChange> tempoChanges;
    std::vector<KeyChange> keyChanges;
    std::vector<int> keyChangeMinor;
    std::string title = "Tessaran";
    /** The bounce plan: the project's export settings as the export found them (empty lists
        when the export has none). Its balance values are not read here: cc7ByPartCode holds
        the CC7 values an export writes. */
    BounceSettings bounce;
    std::vector<int> barStarts;
    bool keepEmptyParts = false;
    std::vector<engine::NoteList> capaNotes;
    std::vector<int> cc7ByPartCode;
};

namespace daw
{
/** True when the options carry a bounce plan (split, layer, techniques, masks or CC7 values):
    writeMidiFile then writes the DAW track plan instead of one track per part. */
bool hasBouncePlan(const MidiExportOptions& options) noexcept;
} // namespace daw

/** What the timing part of an export is built from, copied from the processor under its lock. */
struct ExportTimingSource
{
    int melodyPpq = 480;     ///< ticks per quarter of the base melody
    int melodyNumerator = 4; ///< the base melody's metre
    int melodyDenominator = 4;
    bool melodyMinor = false;      ///< the base melody's scale is minor-like
    int tempo = 112;               ///< bpm of the last generation
    int key = 0;                   ///< pitch class of the last generation, -1 automatic
    engine::FormTimeline piece;    ///< timeline stored by the last generation (no entries: none yet)
    std::vector<int> sectionMinor; ///< minor flag (0/1) of each section of the piece, same order
};

namespace daw
{
/** Timing of a piece export (whole work, single parts): tempo, metre and key maps of the stored
    timeline with its ritardando; a single tempo and the melody's metre when nothing was generated. */
MidiExportOptions pieceExportOptions(const ExportTimingSource& source, const std::string& title);

/** Timing of the base-melody file: the piece's tempo and key maps, but the melody's own metre
    and ticks per quarter. */
MidiExportOptions baseMelodyExportOptions(const ExportTimingSource& source, const std::string& title);

/** Adds the bounce plan of `settings` to `options`: split, masks, keyswitch timing, techniques,
    spans, channel policy, controller numbers, layer tracks, the bar starts of the stored piece
    and, with equilibrioCC7, the 108 CC7 values of the balance. */
void addBouncePlan(MidiExportOptions& options, const BounceSettings& settings, bool keepEmptyParts,
                   const engine::FormTimeline& piece);

/** CC7 value of a balance correction: lround(100 x 10^(dB / 40)) within 1..127 (0 dB = 100). */
int dbToCc7(double db) noexcept;
} // namespace daw
