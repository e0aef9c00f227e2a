#pragma once
/*  The DAW project files written beside "orquesta.mid":

    "orchestra_reaper.lua"  a script run inside Reaper: it deletes the tracks
                            of the open project (one undo block), creates one
                            named track per DAW track of the plan and inserts
                            the MIDI file;
    "daw_map.csv"           one row per DAW track (RFC 4180): track, name,
                            part, channel, articulation group, keyswitches,
                            note count and velocity statistics;
    "LEEME.txt"             the read-me with the import steps for Reaper,
                            Cubase and Logic.

    Also the per-part keyswitch text (keyswitchSummary) that the CSV and the
    bounce guide show. Counted notes are the notes whose articulation byte is
    not 0: the keyswitch notes the plan inserts carry 0.

    The texts are built from copies (the plan, the techniques, the map); user
    texts pass through the given translator. Files are written through
    writeExportTextFile (UTF-8, no byte-order mark, CR LF).

    Pure functions apart from writeDawProjectFiles (file system); any thread.
*/
#include "export/DawTrackPlan.h"
#include "export/PercussionMap.h"
#include "export/Techniques.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

/** Statistics of a track's counted notes (articulation byte not 0). */
struct CountedNotes
{
    int count = 0;
    int velocityMin = 0, velocityAvg = 0, velocityMax = 0; // 0 without counted notes; average by integer division
    int pitchMin = 0, pitchMax = 0;                        // meaningful only when count > 0
};

namespace daw
{
CountedNotes countCountedNotes(const engine::NoteList& notes) noexcept;

/** File names of the three files. */
juce::String reaperScriptFileName();
juce::String dawMapFileName();
juce::String leemeFileName();

/** "Tessaran build " + build date ("Mmm dd yyyy") + " " + build time ("hh:mm:ss") + " partes=36". */
std::string tessaranBuildBanner();

/** The keyswitch text of a part: "name=note " per entry. Percussion parts 24..35: the five hit
    kinds with the map's notes (an empty note name outside 0..127); other parts: the techniques
    of their list that have a keyswitch note; empty for a negative part or one without a list. */
std::string keyswitchSummary(int part, const std::vector<TechniqueList>& techniques, const MapaPercusion& map);

/** The keyswitch texts of parts 0..35, in part order. */
std::vector<std::string> keyswitchSummaries(const std::vector<TechniqueList>& techniques, const MapaPercusion& map);

/** A Lua string literal holding `text` byte for byte: a long bracket of the lowest level whose
    closing bracket the text does not contain, or, for a text with control characters (which a
    long bracket would alter), a quoted string with escapes. */
std::string luaStringLiteral(const std::string& text);

/** The Reaper script for the MIDI file at `midiPath` (absolute, UTF-8) and the plan. */
std::string buildReaperScript(const std::string& midiPath, const std::vector<DawTrack>& tracks, TextTranslator translate);

/** One CSV field: as it is, or between double quotes with inner quotes doubled when it holds a
    comma, a double quote, a CR or a LF (RFC 4180). */
std::string csvField(const std::string& text);

/** The CSV map, CR LF line ends included; `summaries` indexed by part (missing ones empty). */
std::string buildDawMapCsv(const std::vector<DawTrack>& tracks, const std::vector<std::string>& summaries,
                           TextTranslator translate);

/** The read-me text (line feeds). */
std::string buildLeemeText(TextTranslator translate);
} // namespace daw

/** Outcome of writing the three files. */
struct DawProjectFilesResult
{
    bool ok = false;
    juce::File script;     // "orchestra_reaper.lua" beside the MIDI file
    juce::File failedFile; // the first file that could not be written (empty when ok or nothing tried)
};

namespace daw
{
/** Writes the three files beside `midiFile`. Nothing is written when `midiFile` is not an existing
    file. Each file is attempted even when an earlier one failed; ok only when all three were
    written, failedFile names the first one that was not. */
DawProjectFilesResult writeDawProjectFiles(const juce::File& midiFile, const std::vector<DawTrack>& tracks,
                                           const std::vector<std::string>& summaries, TextTranslator translate);
} // namespace daw
