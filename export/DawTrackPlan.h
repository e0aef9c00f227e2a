#pragma once
/*  The DAW track plan: which tracks a DAW export holds and what goes on each.

    buildDawTracks turns a score, its controller lanes and options carrying a
    bounce plan into an ordered list of DawTrack records: per part a single
    track, or a long and a short track, then an optional "(capa)" layer track of
    accents and fast runs; keyswitch notes where the technique changes, an
    optional CC7 balance value at tick 0, the part's whole controller lane and a
    MIDI channel. The MIDI file, the Export tab, the bounce guide, the Reaper
    script and the CSV map all show this list in this order.

    User texts (track suffixes, warnings) pass through the given translator
    (the program's tr); without one they stay Spanish.

    Pure functions; any thread.
*/
#include "engine/MusicRecords.h"
#include "export/MidiExportOptions.h"
#include "export/TranslatedText.h"

#include <string>
#include <vector>

/** Kinds of the tracks of one part: single (or long) 0, short 1, layer 2. */
enum TrackKind
{
    trackKindSingle = 0,
    trackKindShort = 1,
    trackKindLayer = 2
};

struct DawTrack
{
    std::string name;
    int part = 0;
    bool corto = false;
    bool capa = false;
    engine::NoteList notes;
    std::vector<engine::CcEvent> controllers;
    int channel = 0;
    std::vector<std::string> warnings;
};

namespace daw
{
/** Channel family of a part index (0 strings and guide, 1 woodwinds, 2 brass, 3 timpani and
    percussion, 4 harp, 5 keyboards and choir); 0 for an index outside 0..35. */
int channelFamily(int part) noexcept;

/** MIDI channel 0..15 per part number found in the notes' part fields (highest + 1 entries). */
std::vector<int> assignMidiChannels(const engine::Score& score);

/** The layer notes ("capa") of one part: accents, entries after rests, leaps and fast runs. */
engine::NoteList buildCapaNotes(const engine::NoteList& notes, const MidiExportOptions& options);

/** The DAW tracks of the score, in part order (single, or long then short; then layer). */
std::vector<DawTrack> buildDawTracks(const engine::Score& score, const std::vector<std::string>& trackNames,
                                     const engine::CcLanes& ccLanes, const MidiExportOptions& options,
                                     TextTranslator translate = nullptr);

/** Seconds of `duration` ticks at `tick` through the options' tempo map. */
double exportSecondsOf(const MidiExportOptions& options, int duration, int tick) noexcept;

/** Each distinct warning once, in first-seen order; one that occurs n > 1 times (once per
    note it concerns) ends in " (xn)". A track's warnings and the bounce guide's rows. */
std::vector<std::string> countedWarnings(const std::vector<std::string>& raw);
} // namespace daw
