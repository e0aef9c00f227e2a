#pragma once
/*  The performance pass: turns the arranged, folded score into a performed
    one and writes its controller lanes.

    applyPerformance   the whole pass over a score, in place; returns the lanes
    performPartNotes   the note pass of one part (timing, velocity, length,
                       articulation); applyPerformance calls it part by part

    Each pitched instrument plays a few milliseconds early or late in its own
    way with a small random spread, velocities follow the section dynamics,
    the intensity curve and the phrase arches of the guide line, lengths are
    shaped per family (legato overlaps, breaths before phrase ends) and every
    note gets an articulation code. A legato overlap never runs a note into
    the next note of the same pitch in the same part.

    Deterministic: the random numbers come from a 32-bit Mersenne Twister
    seeded with 42 in every call, drawn part by part and note by note.
    Free functions; no state between calls; safe from any thread on its own
    data.
*/
#include "engine/Form.h"
#include "engine/MusicRecords.h"
#include "engine/PerformanceContext.h"

#include <random>
#include <vector>

namespace engine
{
/** Seed of the note pass's generator. */
constexpr unsigned performanceSeed = 42;

/** Performs the score in place and returns its controller lanes, one per
    part list. A score of fewer than 16 lists is first extended to 16.
    `ppq` 480 when below 1, `baseTempo` 112 when below 1; numerator and
    denominator are the piece's default metre. `articulationSettings` holds
    per part 0 (automatic) or a fixed articulation 1..7 (missing entries 0);
    `rolePlan` per part the role (0 background, 1 normal, 2 lead) by section
    index; an empty plan makes part 11 and the guide lead and all other parts
    normal. On return every part list is sorted by start. */
CcLanes applyPerformance(Score& score, const Form& form, int ppq, int numerator, int baseTempo, int denominator,
                         const std::vector<int>& articulationSettings, const std::vector<std::vector<int>>& rolePlan);

/** The note pass of part `part` on its notes, in place, drawing from
    `generator`; the notes come back sorted by start. */
void performPartNotes(const PerformanceContext& context, int part, NoteList& notes, std::mt19937& generator);

//==============================================================================
// The pieces of the note pass

/** 0 without drawing for amplitude <= 0; otherwise one draw mapped onto
    -amplitude..amplitude. */
int randomOffset(std::mt19937& generator, int amplitude);

/** The part's fixed onset offset in ms (negative: early). */
int partOnsetOffsetMs(int part) noexcept;

/** Velocity factor of a section dynamic 0..6 (auto, pp .. ff); 1 outside. */
double dynamicFactor(int dyn) noexcept;

/** The articulation of a note sounding `seconds`: `code` when it is 1..7;
    otherwise staccato (2) under 0.11 s, marcato (7) under 0.24 s, normal (1)
    under 0.7 s, else legato (3). */
int articulationFor(double seconds, int code) noexcept;

/** True for staccato (2) and marcato (7). */
bool isShortArticulation(int code) noexcept;
}
