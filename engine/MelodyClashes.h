#pragma once
/*  The melody-clash pass: no part sounds a semitone or a whole tone from a
    melody note it overlaps.

    A note within 1 or 2 semitones of a guide note (part 16) it overlaps moves
    an octave away from the melody (up when above it, down when at or below)
    when that keeps it inside its part's range, takes it across no melody
    note it sounds with, clashes with none of them and, for a chorale voice,
    takes it past no other voice it sounds with. Otherwise it takes the
    nearest tone of the chord in force that clashes with none of them and
    stays in range (a chorale voice: under the melody and in its order with
    the other voices); with none, it falls silent while the melody notes it
    clashes with sound. A unison or an octave with the melody is no clash.

    Notes are judged, and left, where the range folding puts them: folded
    into the part's range by octaves first (a note no octave of which fits
    stays for the folding to remove). Left alone: the guide itself, the parts that double it (violins I, and the
    trumpets in the march), and the percussion. Works in place; any thread.
*/
#include "engine/Catalogues.h"
#include "engine/Harmony.h"
#include "engine/MusicRecords.h"

#include <vector>

namespace engine
{
/** True when `pitch` lies 1 or 2 semitones from the melody note `melodyPitch`
    (a melody pitch below 0 is no note). */
bool clashesWithMelody(int pitch, int melodyPitch) noexcept;

/** Parts that double the guide: 11, and 5 in the march (style 9). */
bool isGuideDoublingPart(int part, int style) noexcept;

/** The pass over every pitched part of `score` (see above), with the chords
    of the progression, the style (0: parts 12..15 are chorale voices) and the
    user's part ranges (-1 = not set). Notes keep their list order; a note
    silenced for part of its length leaves the parts before and after the
    clash, in order, in its place. */
void resolveMelodyClashes(Score& score, const std::vector<Chord>& chords, int style, const std::vector<Rango>& userRanges);
}
