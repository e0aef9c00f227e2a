#pragma once
/*  Range folding: the notes of every pitched part are moved by whole octaves
    into the part's effective range (the user's bounds, else the catalogue's);
    a note that no octave of it can place inside the range is removed. The
    guide line (part 16) is folded only when the user has set a range for it,
    and the percussion parts, whose notes name instruments and techniques,
    are left exactly as they are.

    Runs once per generation after the texture choice and before the
    performance pass. Works in place; safe from any thread on its own score.
*/
#include "engine/Catalogues.h"
#include "engine/MusicRecords.h"

#include <vector>

namespace engine
{
/** Folds every part but the percussion parts 24..35 into its
    effectivePartRange (ordered low <= high); the guide line only when its user
    range has at least one bound set. Only pitches change; the remaining notes
    keep their order. */
void foldScoreIntoRanges(Score& score, const std::vector<Rango>& userRanges);

/** The pitch folded into [low, high] (low <= high): raised by the fewest
    octaves that reach low, then lowered by the fewest that reach high or
    below; -1 when the result falls under low (no octave fits). */
int foldPitchIntoRange(int pitch, int low, int high) noexcept;
}
