#pragma once
/*  The controller lanes of the performance pass.

    writePartLane    one part's lane from its performed notes: expression
                     (CC11), modulation as dynamics (CC1) and vibrato depth
                     (CC21) sampled every sixteenth note while the part
                     sounds, note gestures on top, and a tuning lane
                     (controller 128, 64 + cents); a percussion part gets one
                     CC11 value per bar
    normalizeLane    sorts a lane by controller, part and tick and merges it
    interpolateLane  fills straight lines between distant points, then
                     normalises with repeats dropped

    The tables the writer reads (LaneProfile, vibratoProfile, bendProfile,
    brassLowLimit) are exposed for the tests and the views. The tuning lane
    holds its last value to the end of the part and returns to 64 one tick
    after it, so it never glides back across the final note.

    applyPerformance (Performance.h) calls writePartLane per part right after
    that part's note pass, and interpolateLane on every lane at the end.
    Pure functions; safe from any thread on their own data.
*/
#include "engine/MusicRecords.h"
#include "engine/PerformanceContext.h"

namespace engine
{
/** Ranges and shape of the sampled controllers of a part. */
struct LaneProfile
{
    int cc11Low = 46;
    int cc11High = 116;
    int cc1Low = 34;
    int cc1High = 118;
    double swell = 0.85;
    double wobble = 4.5;
};

/** Vibrato depth 0..1 and its onset delay in ms. */
struct VibratoProfile
{
    double depth = 0.0;
    int delayMs = 0;
};

/** Tuning drift amplitude and scoop depth in cents, scoop time in ms. */
struct BendProfile
{
    double drift = 0.0;
    double scoop = 0.0;
    int scoopMs = 0;
};

/** Controller numbers of the lanes. */
constexpr int ccModulation = 1;
constexpr int ccExpression = 11;
constexpr int ccVibrato = 21;

/** The part's profile by family (percussion gets the winds' row; it writes
    no sampled points). Oboes and English horn and violas and cellos have
    rows of their own. */
LaneProfile laneProfile(int part) noexcept;

/** The part's vibrato depth and delay; depth 0 for parts without vibrato. */
VibratoProfile vibratoProfile(int part) noexcept;

/** The part's tuning drift and scoop; drift 0 for parts without a bend lane. */
BendProfile bendProfile(int part) noexcept;

/** Lowest pitch at which a brass part may reach its full CC1 (4: 50, 5: 60,
    6: 45, 7: 36); 0 for other parts. */
int brassLowLimit(int part) noexcept;

/** cents to the nearest integer (halves away from zero) + 64, in 0..127. */
int bendValue(double cents) noexcept;

/** The lane of part `part` from its performed notes, sorted by start.
    Events carry the first note's part clamped to 0 .. numPartLists - 1.
    Empty for a part without notes. Not yet interpolated. */
CcLane writePartLane(const PerformanceContext& context, int part, const NoteList& sortedNotes, int numPartLists);

/** Sorts stably by controller, part and tick; of events sharing all three
    the later wins; with dropRepeats an event that repeats the previous
    value of its controller and part is removed. */
void normalizeLane(CcLane& lane, bool dropRepeats);

/** Normalises the lane, adds points on the straight line between
    neighbouring points of one controller that differ by more than 2 and lie
    more than ppq/240 ticks and at most 8 quarter notes apart, and normalises
    again with repeats dropped. */
void interpolateLane(CcLane& lane, int ppq);
}
