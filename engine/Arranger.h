#pragma once
/*  The arranger: the developed guide line and the chord progression become
    the 36-part score of one generation.

    arrangeScore runs a per-chord loop (strings and harp or the four-voice
    chorale of style 0, piano, winds and horns, percussion, brass accents,
    harp arpeggio, timpani and drum figures, remaining percussion; see
    ArrangerTextures.h), then the finishing steps (ArrangerFinishing.h) and
    last the melody-clash pass (MelodyClashes.h).
    Textures are written in fixed registers; fitting parts into the user's
    ranges is the range folding's job.

    Also here: the pitch placement every texture uses, the chorale voicing,
    the bar-line test and the instrument families read by the performance
    pass.

    Free functions over plain records; the same input always gives the same
    score. Run on the caller's thread; no shared state.
*/
#include "engine/ArrangerPercussion.h"
#include "engine/Catalogues.h"
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/Harmony.h"
#include "engine/Melody.h"
#include "engine/MusicRecords.h"

#include <vector>

namespace engine
{
//==============================================================================
// The arrangement

/** The 36-part score of `melody` over `chords` in `style` (0..22), piece key
    `key`, form `form`, the project's percussion map and per-part user ranges
    (-1 = not set). 36 empty lists for an empty melody or no chords. The score
    holds no note shorter than 1 tick, no two notes of one part with the same
    pitch and start, and no note a semitone or a tone from a melody note it
    overlaps (outside the parts doubling the melody and the percussion). In
    the chorale (style 0) violins I play the melody itself. */
Score arrangeScore(const Melody& melody, const std::vector<Chord>& chords, int style, int key, const Form& form,
                   const PercussionNoteMap& percussionMap, const std::vector<Rango>& userRanges);

/** The part table with the user's bounds (each one >= 0) in place of the
    catalogue's, each row then ordered low <= high. One row per part. */
std::vector<ParteInfo> arrangerPartRanges(const std::vector<Rango>& userRanges);

//==============================================================================
// Pitch placement

/** The pitch of class `pc` within [low, high] nearest `centre` (ties to the
    lower), searched two octaves either side; without one, the class folded
    into the range by octaves and clamped to it. */
int placePitchClass(int pc, int centre, int low, int high) noexcept;

/** As placePitchClass, searched three octaves below and two above, giving
    `low` when no candidate lies in [low, high]. */
int placeVoicePitch(int pc, int centre, int low, int high) noexcept;

/** placeVoicePitch(pc, centre, 55, sopranoCeiling) clamped to [55, sopranoCeiling]. */
int placeAltoPitch(int pc, int centre, int sopranoCeiling) noexcept;

/** True when upper voice a (a0 -> a1) and lower voice b (b0 -> b1) both move
    the same way from a perfect fifth to a perfect fifth, or from an octave
    (or unison) to an octave (a - b = 7, or 0, mod 12 before and after). */
bool isParallelPerfect(int a0, int a1, int b0, int b1) noexcept;

/** True for tick <= 0 and for a tick that is the start of its bar; false on
    an empty grid. */
bool isOnBarLine(const BarGrid& grid, int tick) noexcept;

/** Instrument family: 0 strings (11-15), 1 winds and the rest, 2 brass (4-7),
    3 percussion (24-35), 4 timpani (8), 5 harp, piano, celesta (9, 10, 21),
    6 guide (16). */
int partFamily(int part) noexcept;

/** The nearest of the timpani pitches 38, 45, 50 and 53. */
int snapTimpaniPitch(int pitch) noexcept;

//==============================================================================
// Chorale (style 0)

/** The four voices of one chorale chord. */
struct ChoraleVoicing
{
    int soprano = 72;
    int alto = 0;
    int tenor = 0;
    int bass = 0;
    /** The alto can only double the melody in parallel unisons here (a melody
        too low to leave room under it): it rests for this chord. */
    bool altoRests = false;
};

/** The melody over one chord as the chorale reads it. */
struct ChoraleSoprano
{
    int pitch = 72;  ///< the first melody note struck in the chord, else one held over it, else 72
    int before = -1; ///< the melody note sounding as the chord changes (struck before it), -1 for none
    int lowest = 72; ///< the lowest melody note sounding in the chord
};

/** The melody over `chord` in the guide line (ordered by start). */
ChoraleSoprano choraleSoprano(const Chord& chord, const NoteList& guide);

/** One chord's voices led from `previous` (alto below 0: the first chord,
    placed third, fifth and root under one another) at the least cost: small
    motion, no parallel fifths or octaves between any two voices, the
    soprano's pairs checked from both the previous chord's melody note and
    the one sounding as the chord changes, and the alto at or under every
    melody note of the chord. `bassOnRoot` keeps the fifth out of the bass. */
ChoraleVoicing voiceChoraleChord(const ChoraleVoicing& previous, const Chord& chord, const ChoraleSoprano& melody,
                                 bool bassOnRoot = false);

/** The voices of every chord in order: the soprano from the guide line, alto,
    tenor and bass led from chord to chord at the least cost (small motion, no
    parallel fifths or octaves). Alto, tenor and bass are always chord tones
    (the seventh only on colour or dominant chords) and bass < tenor < alto <
    soprano. */
std::vector<ChoraleVoicing> voiceChorale(const std::vector<Chord>& chords, const NoteList& guide);
}
