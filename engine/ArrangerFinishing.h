#pragma once
/*  The arranger's finishing steps, run once after the per-chord loop, in this
    order: suspensions at chord changes, the final chord, the guide-line
    doublings (violins I for every style but the chorale, trumpets in the
    march), the clarinets as a copy of the violas, per-style doublings into
    English horn, contrabassoon, harp, piccolo and choir, and last the section
    soloists, who silence every other part in their section.

    Later steps read what earlier ones wrote; the order is part of the result.
    Called by arrangeScore; free functions editing a Score in place.
*/
#include "engine/ArrangerPercussion.h"
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/Harmony.h"
#include "engine/MusicRecords.h"

#include <array>
#include <cstdint>
#include <vector>

namespace engine
{
/** The parts tried for a suspension: violas, violins II, horns. */
constexpr std::array<int, 3> suspensionParts { 13, 12, 4 };

/** The suspension threshold at an intensity: a chord change is suspended when
    its hash mod 100 lies below trunc(intensity x 45 + 20). */
int suspensionThreshold(double intensity) noexcept;

/** The hash of chord index k: low 32 bits of (k x 2654435761) >> 13. */
std::uint32_t suspensionHash(std::uint64_t k) noexcept;

/** Suspensions at chord changes in parts 13, 12 and 4, then the seventh of
    colour chords in part 4 or 13. Nothing for the band styles, fewer than
    two chords or fewer than three bars. */
void addSuspensions(Score& score, const std::vector<Chord>& chords, const BarGrid& grid, const Form& form, int style, int ppq);

/** Every part sounding in the last two bars ends on one note (pitched parts)
    or hit (percussion) of the last chord held through the last bar; the guide
    line (part 16) is left as it is, so the melody keeps its own last note.
    In the chorale (style 0) the soprano (part 11) is the melody and is left
    too, and alto, tenor and bass (parts 12-14, and 15 under the bass) take
    the last chord as the chorale voices every chord, led from the voices
    sounding before the last bar, the bass on the root. Nothing for fewer
    than two bars, no chords or a last bar without length. */
void addFinalChord(Score& score, const std::vector<Chord>& chords, const BarGrid& grid, const PercussionNoteMap& map, int style);

/** Replaces `part` by the guide line (part 16) folded into [low, high] by
    octaves, at `velocity` (1..127). */
void doubleGuideLine(Score& score, int part, int low, int high, int velocity);

/** The whole finishing sequence, as arrangeScore runs it. */
void finishArrangement(Score& score, const std::vector<Chord>& chords, const BarGrid& grid, const Form& form, int style, int ppq,
                       const PercussionNoteMap& map);
}
