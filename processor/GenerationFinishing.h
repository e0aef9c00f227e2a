#pragma once
/*  The finishing passes of a generation and the tables of its sound set-up.

    applySectionAccents     velocity lift of the notes that start a section
    applyFinalFade          velocity drop of the notes that end in the last bar
    finishingTextureLevel   the texture level the sounds and gains follow
    automaticLayerFor       the layer instrument and mix of a part
    partGainFactor /        the gain of a part: its table factor times the
    textureGainFactor /     texture factor; the brass factor follows the
    brassGainFactor         clarity of the result

    After the driver's per-section part removal, computeGeneration
    (GenerationDriver.cpp) folds the ranges, gives the accents, runs the
    performance pass, the fade and the final quality; then
    TessaranProcessor::finishGeneration (GenerationFinishing.cpp) takes the
    result over and sets sounds and gains, writes the report and
    "orquesta.mid". The accents are given while the notes still stand where
    the arranger put them, so that humanised timing does not move a note off
    its section line before it is accented.

    Free functions, pure over the records they are given; any thread.
    Its functions are in namespace tessaran.
*/
#include "engine/ArrangementQuality.h"
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/MusicRecords.h"

namespace tessaran
{
/** Every note that starts exactly on a section's first bar line gains 4
    velocity steps in the first section and 8 in every later one (at most
    127). Section spans come from `grid` and the sections' bars (at least one
    each). */
void applySectionAccents(engine::Score& score, const engine::Form& form, const engine::BarGrid& grid);

/** With e the end of the last section on `grid`, every note of the score with
    start + duration >= e - ticksPerBar loses 6 velocity steps (at least 30).
    Nothing for a form without sections. */
void applyFinalFade(engine::Score& score, const engine::Form& form, const engine::BarGrid& grid, int ticksPerBar);

/** The texture target when it is 0 or above; for auto 2 when polifonia is at
    least 0.72, 1 when it is above 0.42, else 0. */
int finishingTextureLevel(int textureTarget, const engine::ArrangementQuality& quality) noexcept;
} // namespace tessaran

/** The layer of a part when sounds are chosen automatically: the instrument
    id given to MultiSampler::resolvePreset and the layer mix (0 = no layer).
    Percussion parts 24..35 and any part outside 0..23: id 36, mix 0. */
struct AutomaticLayer
{
    int instrumentId = 36;
    double mix = 0.0;
};
namespace tessaran
{
AutomaticLayer automaticLayerFor(int part) noexcept;

/** The styles (1, 8, 9 and 11) whose violins II, violas and cellos take the
    ids 5, 7 and 9 and whose upper strings play without layer. */
bool usesChamberStrings(int style) noexcept;

/** 0.82 for level 2, 1.12 for level 0, 1.0 otherwise. */
double textureGainFactor(int level) noexcept;

/** 0.6 x (1 - (1 - m) x 0.5) with m = max(0.7 - claridad, 0). */
double brassGainFactor(double claridad) noexcept;

/** The table factor of a part: 0..3 0.74; 4..6 `brass`; 7 and 8 0.62; 9 0.7;
    10..12 0.88; 13 and 14 0.82; 15 1.25; 16..35 0.72. 1 outside 0..35. */
double partGainFactor(int part, double brass) noexcept;
} // namespace tessaran
