#pragma once
/*  The two random choices of the melody generator: the next scale step of the
    melody (sampleNextPitch) and the durations of one bar (sampleRhythm).

    Each choice blends four sources into one weight per candidate and draws
    from the weights: a fixed prior, a small network evaluated on the recent
    context (runPitchNetwork, runRhythmNetwork; weights in NetworkWeights), the
    statistics of the LearnedStyleModel, and the user's settings.

    The generator is the caller's 32-bit Mersenne Twister; the order in which
    these functions draw from it is part of their contract.

    Thread contract: safe to call from several threads at once. The network
    outputs live in arrays local to the calling thread (the view returned by a
    run stays valid until the next run of the same network on that thread), the
    weights are read-only, and the learned model is read through its own mutex.
*/
#include "engine/NetworkWeights.h"

#include <array>
#include <cstdint>
#include <random>
#include <vector>

namespace engine
{
class LearnedStyleModel;

//==============================================================================
// Priors

/** Base weight of each scale step -7..+7 (index = step + 7). */
extern const std::array<double, 15> pitchStepWeights;

/** Likelihood of a melodic interval -12..+12 semitones (index = interval + 12). */
extern const std::array<float, 25> intervalPrior;

//==============================================================================
// Random source

/** Two consecutive outputs a, b of the generator as the double
    (b x 2^21 + floor(a / 2^11)) x 2^-53, in [0, 1). */
double randomUnit(std::mt19937& generator);

//==============================================================================
// Networks

/** What the pitch network sees of the melody so far. Ticks are the melody's. */
struct PitchContext
{
    int ppq = 480;
    int lastInterval = 0;   ///< semitones from the note before last to the last
    int intervalBefore = 0; ///< the interval before that
    int previousPitch = 72;
    int tonic = 0; ///< pitch class 0..11
    bool minorLike = false;
    int position = 0;   ///< of the current note within its bar
    int duration = 480; ///< of the current note
};

/** What the rhythm network sees of the bar. */
struct RhythmContext
{
    int ppq = 480;
    int barLength = 1920;
};

using PitchProbabilities = std::array<float, networkWeights::pitchOutputs>;
using RhythmProbabilities = std::array<float, networkWeights::rhythmOutputs>;

/** The 19 inputs of the pitch network for a context. */
std::array<float, networkWeights::pitchInputs> pitchNetworkInputs(const PitchContext& context);

/** The 14 inputs of the rhythm network. */
std::array<float, networkWeights::rhythmInputs> rhythmNetworkInputs(const RhythmContext& context, int position,
                                                                    int previousDuration, int durationBefore);

/** Probabilities of the next interval -12..+12 (index = interval + 12). The
    returned view belongs to the calling thread until its next pitch run. */
const PitchProbabilities& runPitchNetwork(const PitchContext& context);

/** Probabilities of the five duration classes of the next value in the bar. */
const RhythmProbabilities& runRhythmNetwork(const RhythmContext& context, int position, int previousDuration, int durationBefore);

/** Duration class of the rhythm network: with t = duration x 480 / max(1, ppq),
    0 for t <= 150, 1 for <= 300, 2 for <= 600, 3 for <= 1200, else 4. */
int networkDurationClass(int duration, int ppq) noexcept;

//==============================================================================
// Samplers

/** The candidate's walk over the scale: index i stands for
    basePitch + 12 x floor(i / n) + degrees[i mod n]. */
struct ScaleWalk
{
    std::vector<int> degrees { 0, 2, 4, 5, 7, 9, 11 };
    int basePitch = 72;

    int pitchAt(int index) const noexcept;
};

struct PitchSamplerContext
{
    ScaleWalk walk;
    double aleatoriedad = 0.5; ///< already clamped to 0..1
    double pasosSaltos = 0.7;  ///< already clamped to 0..1
    PitchContext pitch;
    const LearnedStyleModel* style = nullptr; ///< nullptr: the process-wide model
};

/** Draws the next scale step -7..+7 from the previous index. With the leap flag
    on, only steps of one or two degrees in the recovery direction (-2..+2 for
    direction 0) keep a real weight. Draws two outputs of the generator. */
int sampleNextPitch(const PitchSamplerContext& context, std::mt19937& generator, int previousIndex, bool leapFlag,
                    int recoveryDirection);

struct RhythmSamplerContext
{
    int ppq = 480;
    int barLength = 1920;
    std::vector<int> values; ///< the rhythm value set, in order, repetitions kept
    int unit = 240;          ///< a value is used only when it is a whole multiple of it
    RhythmContext rhythm;
    const LearnedStyleModel* style = nullptr; ///< nullptr: the process-wide model
};

/** The durations of one bar, drawn value by value until nothing fits. Values
    of 0 or less are never used, and a unit of 0 or less counts as 1. */
std::vector<int> sampleRhythm(const RhythmSamplerContext& context, std::mt19937& generator, bool cadence);
}
