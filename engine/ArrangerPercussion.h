#pragma once
/*  The arranger's percussion: the user's percussion map as the engine sees
    it, the instruments each style owns, and the single hit that every
    percussion note of the arranger goes through.

    PercussionNoteMap  12 instruments (parts 24..35) x 5 techniques ("Golpe
                       directo", "Golpe fuerte", "Golpe muteado", "Golpe en el
                       borde", "Redoble") of MIDI notes; the same layout as
                       the project's percussion map, passed in by value so
                       the engine needs nothing of the exporters.

    Instruments: 0 bass drum, 1 snare, 2 tom 1, 3 tom 2, 4 closed hi-hat,
    5 open hi-hat, 6 crash, 7 ride, 8 cymbals, 9 piatti, 10 triangle,
    11 tam-tam.

    Free functions; safe from any thread.
*/
#include "engine/MusicRecords.h"

#include <array>
#include <vector>

namespace engine
{
constexpr int percussionMapInstruments = 12;
constexpr int percussionMapTechniques = 5;

using PercussionNoteMap = std::array<std::array<int, percussionMapTechniques>, percussionMapInstruments>;

/** The map of a new project (also the fallback for notes outside 0..127). */
PercussionNoteMap defaultPercussionNoteMap() noexcept;

/** A copy in which every note outside 0..127 takes the default note, and a
    note already used by an earlier technique of the same instrument moves up
    (127 wrapping to 0, at most 128 steps) to the first free note. */
PercussionNoteMap normalisePercussionNoteMap(const PercussionNoteMap& map) noexcept;

/** The percussion instruments of a style, in the style's order (none for the
    styles without percussion and any unknown style). */
std::vector<int> percussionSetForStyle(int style);

/** True for the instruments that ring long (cymbals 8 and tam-tam 11). */
bool isLongPercussion(int instrument) noexcept;

/** Appends one hit of `instrument` with `technique` to part 24 + instrument
    (pitch from the normalised map, articulation 0) and returns that part;
    returns -1 and writes nothing when the instrument or the technique is
    absent or unknown (outside 0..11 / 0..4). */
int addPercussionHit(Score& score, const PercussionNoteMap& map, int instrument, int technique, int start, int duration,
                     int velocity);
}
