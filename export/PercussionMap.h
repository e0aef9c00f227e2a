#pragma once
/*  The percussion map: for each of the twelve percussion instruments (parts
    24..35, row = part - 24) and each of its five hit kinds (columns "Golpe
    directo", "Golpe fuerte", "Golpe muteado", "Golpe en el borde", "Redoble"),
    the MIDI note that the user's percussion library plays.

    The arranger writes percussion notes with the map's notes and the exports
    write them unchanged; playback and the offline render translate them to the
    built-in sampler's own notes (samplerPercussionNotes).

    The processor holds one map next to its BounceSettings, under its state
    lock. These are pure functions over values; any thread.
*/
#include "engine/MusicRecords.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr int percussionInstrumentCount = 12;
constexpr int percussionHitKindCount = 5;

using MapaPercusion = std::array<std::array<int, percussionHitKindCount>, percussionInstrumentCount>;

namespace daw
{
/** The map of a new project and the fallback for notes outside 0..127. */
MapaPercusion defaultMapaPercusion() noexcept;

/** The notes the built-in sampler is sent for each instrument and hit kind. */
MapaPercusion samplerPercussionNotes() noexcept;

/** The General MIDI drum notes each instrument and hit kind plays on a General MIDI bank's drum
    kit (bank 128), for banks the sampler plays through its built-in General MIDI mapping. */
MapaPercusion generalMidiPercussionNotes() noexcept;

/** Untranslated hit-kind name of column 0..4; empty outside. */
const char* percussionHitKindName(int column) noexcept;

/** True when every note of the map is within 0..127. */
bool isMapaPercusionInRange(const MapaPercusion& map) noexcept;

/** A copy in which notes outside 0..127 take the default map's note, and a note already
    used by an earlier column of the same row moves up (127 wrapping to 0) to a free one. */
MapaPercusion normaliseMapaPercusion(const MapaPercusion& map) noexcept;

/** Every percussion note of `score` whose pitch is in row r of `oldMap` (first matching
    column k) gets `newMap`[r][k]; other notes stay. In place. */
void remapPercussionNotes(engine::Score& score, const MapaPercusion& oldMap, const MapaPercusion& newMap);

/** The sampler note for a map note `pitch` of percussion part 24..35: the sampler note of the
    first column whose map note equals the pitch, else of column 0. Other parts keep the pitch. */
int samplerPercussionNote(const MapaPercusion& map, int part, int pitch) noexcept;

/** The same translation onto another table of sampler notes (generalMidiPercussionNotes). */
int samplerPercussionNote(const MapaPercusion& map, int part, int pitch, const MapaPercusion& samplerNotes) noexcept;
} // namespace daw

/** Result of storing a new map: the map kept and whether it had to be normalised. */
struct MapaPercusionChange
{
    MapaPercusion stored {};
    bool corrected = false;
};

namespace daw
{
/** What the processor's setMapaPercusion does under its state lock: keeps `requested` as given
    when every note is in range, else its normalised copy (corrected = true), and remaps the notes
    of `score` and of every score in `variations` from `current` to the stored map. */
MapaPercusionChange applyMapaPercusion(const MapaPercusion& current, const MapaPercusion& requested, engine::Score& score,
                                       std::vector<engine::Score>& variations);

/** Total number of notes over all part lists. */
std::int64_t scoreNoteCount(const engine::Score& score) noexcept;
} // namespace daw
