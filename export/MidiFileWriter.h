#pragma once
/*  The standard MIDI file writer: the one writer of every MIDI file the program
    makes ("orquesta.mid", "pista_N.mid", "melodia_base.mid", the calibration file).

    writeMidiFile turns a score, its controller lanes, track names and export
    options into a format-1 file: a conductor track (title, tempo, key and time
    signature maps) and one track per part (plain mode) or per DAW track of the
    bounce plan (plan mode, see DawTrackPlan.h). The file is assembled in memory,
    written into a temporary file beside the target and moved over the target
    only when every byte reached the disk, so a failed write never leaves a
    truncated file behind a success.

    Pure apart from the file system; any thread, no shared state.
*/
#include "engine/MusicRecords.h"
#include "export/DawTrackPlan.h"
#include "export/MidiExportOptions.h"

#include <cstdint>
#include <string>
#include <vector>

/** Kind of a timed event of one track; also its rank within one tick. */
enum MidiFileEventKind
{
    midiEventMeta = -1,
    midiEventNoteOff = 0,
    midiEventController = 1,
    midiEventNoteOn = 2
};

/** One timed event of one track before encoding. */
struct MidiFileEvent
{
    int tick = 0;
    int kind = midiEventMeta;
    engine::Note note;
    engine::CcEvent controller;
    const std::vector<std::uint8_t>* meta = nullptr; ///< complete meta event bytes (kind -1)
};

namespace daw
{
/** The tick a note stops at in the MIDI file and in the offline render: its start plus its
    duration, but at least one tick after its start, so its note-off never comes before its
    note-on. */
int noteOffTick(const engine::Note& note) noexcept;

/** Sharps (positive) or flats (negative) of the key signature of a tonic and mode. */
int keySignatureSharps(int tonic, bool minor) noexcept;

/** 14-bit pitch-bend value of an offset in cents for a bend range in semitones (8192 = none). */
int pitchBendValue(double cents, double rangeSemitones) noexcept;
} // namespace daw

/** The last tick a standard MIDI file can place an event at: a delta time holds at most
    four bytes of seven bits. */
constexpr std::uint32_t maxMidiFileTick = 0x0FFFFFFF;

namespace daw
{
/** The whole file as bytes (what writeMidiFile writes); empty when an event (a note-off
    included) lies beyond maxMidiFileTick, which the format cannot hold. */
std::vector<std::uint8_t> buildMidiFileBytes(const engine::Score& score, const std::vector<std::string>& trackNames,
                                             const engine::CcLanes& ccLanes, const MidiExportOptions& options,
                                             TextTranslator translate = nullptr);

/** Writes the file at `path` (UTF-8, absolute or relative to the working folder), replacing
    it as a whole. False when it could not be written completely, or when the piece does not
    fit the format (see buildMidiFileBytes); the old file then stays. */
bool writeMidiFile(const std::string& path, const engine::Score& score, const std::vector<std::string>& trackNames,
                   const engine::CcLanes& ccLanes, const MidiExportOptions& options, TextTranslator translate = nullptr);

/** Writes `bytes` into `file` through a temporary file beside it; true only when all of it was
    written and flushed and the temporary file replaced the target. */
bool replaceFileWithBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
} // namespace daw
