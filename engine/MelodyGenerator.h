#pragma once
/*  The base-melody generator: a monophonic melody of 2, 4 or 8 bars from
    tonic, scale, phrase length, rhythmic density, randomness, the balance of
    steps against leaps, style and metre.

    generateMelody builds `count` candidates (2..32) from one seed and returns
    the best by scoreMelodyCandidate. Each candidate (buildMelodyCandidate)
    draws the rhythm of every bar first, then its pitches note by note from
    the scale-step sampler, tested against range, harmony and leap rules; see
    MelodyNetworks for the samplers.

    Every bar starts on its own bar line, also when its drawn rhythm does not
    fill it. Ticks per quarter below 4 (where the rhythm grid's smallest value
    would be 0 ticks) are generated on a 480 grid and scaled down.

    Thread contract: pure functions of their arguments and of the state of the
    process-wide LearnedStyleModel (read through its mutex); any thread.
*/
#include "engine/MusicRecords.h"

#include <cstdint>

namespace engine
{
/** The generator's settings. Values are folded on use as described per field. */
struct BaseMelodySettings
{
    int tonica = 0;            ///< tonic pitch class; folded to 0..11
    int escala = 0;            ///< ScaleType; outside 0..12 the major scale
    int frase = 4;             ///< bars: 2, 4 or 8; anything else means 4
    double aleatoriedad = 0.5; ///< randomness 0..1 (clamped; not a number counts as 0.5)
    double pasosSaltos = 0.7;  ///< steps against leaps 0..1 (clamped; not a number counts as 0.7)
    int densidad = 1;          ///< 0 sparse, 1 medium, 2 dense
    int style = 2;             ///< Style 0..22
    int timeNum = 4;           ///< below 1 counts as 1, above 32 as 32
    int timeDen = 4;           ///< 8 and 2 stand, anything else counts as 4
};

/** A candidate's score: total, then the components 0..1, monotony a penalty. */
struct MelodyCandidateScore
{
    double total = 0.0;
    double motif = 0.0;
    double contour = 0.0;
    double ending = 0.0;
    double rhythm = 0.0;
    double range = 0.0;
    double variety = 0.0;
    double monotony = 0.0;
};

/** The best of max(2, min(count, 32)) candidates, candidate i built with seed
    + i x 0x9E3779B1 (wrapping). Empty only when every candidate was empty. */
NoteList generateMelody(const BaseMelodySettings& settings, int seed, int ppq, int count);

/** One candidate melody from its own MT19937 generator seeded with `seed`. */
NoteList buildMelodyCandidate(const BaseMelodySettings& settings, std::uint32_t seed, int ppq);

/** Seven musical criteria and the weighted total; all 0 below 4 notes. */
MelodyCandidateScore scoreMelodyCandidate(const NoteList& notes, const BaseMelodySettings& settings, int ppq);

/** The bar length of the generator: max(q/4, num x q x 4 / d), with the metre
    folded as in BaseMelodySettings. */
int melodyGeneratorBarLength(const BaseMelodySettings& settings, int ppq) noexcept;
}
