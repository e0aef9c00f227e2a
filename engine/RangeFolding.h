#pragma once
/*  Range folding: the notes of every pitched part whose range the user has
    edited are moved by whole octaves into that range; a note that no octave
    of it can place inside the range is removed. Parts without a user range
    and the percussion parts are left exactly as they are.

    Runs once per generation after the texture choice and before the
    performance pass. Works in place; safe from any thread on its own score.
*/
#include "engine/Catalogues.h"
#include "engine/MusicRecords.h"

#include <vector>

namespace engine
{
/** Folds every part but the percussion parts 24..35 that has a user range
    with at least one bound set into its effectivePartRange (ordered
    low <= high). Only pitches change; the
    remaining notes keep their order. */
void foldScoreIntoRanges(Score& score, const std::vector<Rango>& userRanges);

/** The pitch folded into [low, high] (low <= high): raised by the fewest
    octaves that reach low, then lowered by the fewest that reach high or
    below; -1 when the result falls under low (no octave fits). */
int foldPitchIntoRange(int pitch, int low, int high) noexcept;
}
