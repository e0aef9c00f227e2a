/*
 * Draws the next scale step of a melody and the note values of one bar by weighted chance. Both
 * samplers start from fixed base weights, multiply in the output of a small feed-forward network
 * and, where its weight is above zero, the learned style, then pick the entry whose running sum
 * reaches a random share of the total. The networks read times rescaled to 480 ticks per quarter,
 * so the caller's resolution does not shift their inputs. The generator belongs to the caller and
 * moves on with each draw, so the number and order of draws decide what a seed yields.
 */
#include "engine/MelodyNetworks.h"

#include "engine/LearnedStyleModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine
{
// Base weight of scale step k at index k + 7. The centre entry is 0, which all but rules out
// staying on the same scale index.
const std::array<double, 15> pitchStepWeights { 0.4, 0.8, 1.5, 3.0, 5.0, 12.0, 30.0, 0.0, 30.0, 12.0, 5.0, 3.0, 1.5, 0.8, 0.4 };

// Indexed by semitone interval + 12: index 12 is the repeated note, index 10 the whole tone down.
const std::array<float, 25> intervalPrior { 0.038718f, 0.002367f, 0.010460f, 0.023325f, 0.017847f, 0.064436f, 0.009010f,
                                            0.119886f, 0.114656f, 0.230650f, 0.629497f, 0.234133f, 1.000000f, 0.196567f,
                                            0.529330f, 0.224676f, 0.103675f, 0.136060f, 0.011452f, 0.067361f, 0.019719f,
                                            0.030799f, 0.014241f, 0.005007f, 0.039586f };

namespace
{
namespace nw = networkWeights;

/** p480 = value x 480 / ppq, ppq at least 1. */
double at480(int value, int ppq) noexcept { return static_cast<double>(value) * 480.0 / static_cast<double>(std::max(1, ppq)); }

// Position 0 counts as a multiple, so a bar's first note is on the beat.
bool isQuarterMultiple(double p480) noexcept { return std::fmod(p480, 480.0) == 0.0; }

/** One dense layer: out[j] = bias[j] + sum_i W[j][i] x in[i], in float32. */
template <int inputs, int outputs>
void dense(const float* weights, const float* bias, const float* in, float* out, bool relu) noexcept
{
    for (int j = 0; j < outputs; ++j)
    {
        // Weights are stored row by row, one row of inputs for each output.
        const float* row = weights + j * inputs;
        float sum = 0.0f;
        for (int i = 0; i < inputs; ++i)
            sum += row[i] * in[i];
        float v = bias[j] + sum;
        out[j] = relu ? std::max(v, 0.0f) : v;
    }
}

template <size_t n>
void normalisedExponential(std::array<float, n>& values) noexcept
{
    // The largest value is subtracted before the exponential, so the exponents are at most 0 and
    // std::exp cannot overflow; the ratios between the results stay the same.
    float largest = -1e30f;
    for (float v : values)
        largest = std::max(largest, v);
    float sum = 0.0f;
    for (float& v : values)
    {
        v = std::exp(v - largest);
        sum += v;
    }
    sum = std::max(sum, 1e-9f);
    for (float& v : values)
        v /= sum;
}

template <int inputs, int outputs>
void runNetwork(const float* w1, const float* b1, const float* w2, const float* b2, const float* w3, const float* b3,
                const std::array<float, inputs>& x, std::array<float, outputs>& out) noexcept
{
    std::array<float, nw::hiddenUnits> h1 {}, h2 {};
    dense<inputs, nw::hiddenUnits>(w1, b1, x.data(), h1.data(), true);
    dense<nw::hiddenUnits, nw::hiddenUnits>(w2, b2, h1.data(), h2.data(), true);
    // The last layer skips the rectifier: negative outputs must survive, since the normalisation
    // turns them into small probabilities.
    dense<nw::hiddenUnits, outputs>(w3, b3, h2.data(), out.data(), false);
    normalisedExponential(out);
}

const LearnedStyleModel& styleOf(const LearnedStyleModel* style)
{
    return style != nullptr ? *style : LearnedStyleModel::instance();
}
}

//==============================================================================
double randomUnit(std::mt19937& generator)
{
    // Two separate statements fix the order of the draws. The first gives the low 21 bits and the
    // second the high 32, together a 53-bit integer scaled into 0 up to but not including 1.
    const std::uint32_t a = static_cast<std::uint32_t>(generator());
    const std::uint32_t b = static_cast<std::uint32_t>(generator());
    const double high = static_cast<double>(b) * 2097152.0; // 2^21
    const double low = static_cast<double>(a >> 11);
    return (high + low) * (1.0 / 9007199254740992.0); // 2^-53
}

// The limits lie between the common note values: at 480 per quarter, 120 gives class 0, 240 class
// 1, 480 class 2, 960 class 3 and 1920 class 4. At ppq 960 a duration of 480 becomes 240, so class
// 1.
int networkDurationClass(int duration, int ppq) noexcept
{
    const double t = at480(duration, ppq);
    if (t <= 150.0)
        return 0;
    if (t <= 300.0)
        return 1;
    if (t <= 600.0)
        return 2;
    if (t <= 1200.0)
        return 3;
    return 4;
}

// The order and scaling of these inputs must match the weight tables; moving one changes the
// result without any error.
std::array<float, nw::pitchInputs> pitchNetworkInputs(const PitchContext& c)
{
    std::array<float, nw::pitchInputs> x {};
    x[0] = static_cast<float>(std::clamp(c.lastInterval, -12, 12) / 24.0 + 0.5);
    x[1] = static_cast<float>(std::clamp(c.intervalBefore, -12, 12) / 24.0 + 0.5);
    // Widened before subtracting to avoid overflow, and folded twice so that a previous pitch
    // below the tonic still gives 0..11. Pitch 71 over tonic 0 gives 11 and sets x[13].
    const long long relative = static_cast<long long>(c.previousPitch) - c.tonic;
    x[(size_t) (2 + ((relative % 12) + 12) % 12)] = 1.0f;
    x[14] = c.minorLike ? 1.0f : 0.0f;
    const double position = at480(c.position, c.ppq);
    // Wraps every 1920 units, while the rhythm network's position is capped at 1 instead.
    x[15] = static_cast<float>(std::fmod(position, 1920.0) / 1920.0);
    x[16] = isQuarterMultiple(position) ? 1.0f : 0.0f;
    x[17] = static_cast<float>(std::min(at480(c.duration, c.ppq) / 1920.0, 1.0));
    x[18] = static_cast<float>(std::clamp((c.previousPitch - 48) / 48.0, 0.0, 1.0));
    return x;
}

std::array<float, nw::rhythmInputs> rhythmNetworkInputs(const RhythmContext& c, int position, int previousDuration,
                                                        int durationBefore)
{
    std::array<float, nw::rhythmInputs> x {};
    x[(size_t) networkDurationClass(previousDuration, c.ppq)] = 1.0f;
    x[(size_t) (5 + networkDurationClass(durationBefore, c.ppq))] = 1.0f;
    const double p = at480(position, c.ppq);
    x[10] = static_cast<float>(std::min(p / 1920.0, 1.0));
    x[11] = isQuarterMultiple(p) ? 1.0f : 0.0f;
    x[12] = position == 0 ? 1.0f : 0.0f;
    // Time left in the bar, not capped above: a bar longer than 1920 units starts above 1.
    x[13] = static_cast<float>(std::max(0.0, (at480(c.barLength, c.ppq) - p) / 1920.0));
    return x;
}

const PitchProbabilities& runPitchNetwork(const PitchContext& context)
{
    // The returned reference stays valid per thread, but the next call on that thread overwrites
    // its contents.
    thread_local PitchProbabilities out {};
    const auto x = pitchNetworkInputs(context);
    runNetwork<nw::pitchInputs, nw::pitchOutputs>(nw::pitchW1, nw::pitchb1, nw::pitchW2, nw::pitchb2, nw::pitchW3, nw::pitchb3, x,
                                                  out);
    return out;
}

const RhythmProbabilities& runRhythmNetwork(const RhythmContext& context, int position, int previousDuration, int durationBefore)
{
    thread_local RhythmProbabilities out {};
    const auto x = rhythmNetworkInputs(context, position, previousDuration, durationBefore);
    runNetwork<nw::rhythmInputs, nw::rhythmOutputs>(nw::rhythmW1, nw::rhythmb1, nw::rhythmW2, nw::rhythmb2, nw::rhythmW3,
                                                    nw::rhythmb3, x, out);
    return out;
}

//==============================================================================
int ScaleWalk::pitchAt(int index) const noexcept
{
    // An empty scale counts as one degree at offset 0, so each index step is an octave and the
    // division below never meets 0.
    const int n = degrees.empty() ? 1 : static_cast<int>(degrees.size());
    int octave = index / n;
    int degree = index % n;
    // Division truncates toward zero, so negative indices need a correction. With 7 degrees, index
    // -1 gives octave 0 and degree -1, which become octave -1 and degree 6.
    if (degree < 0)
    {
        degree += n;
        --octave;
    }
    const int offset = degrees.empty() ? 0 : degrees[(size_t) degree];
    return basePitch + 12 * octave + offset;
}

// Returns a step in scale indices (-7..7), not semitones. The range is not checked here, so the
// caller has to test the resulting pitch.
int sampleNextPitch(const PitchSamplerContext& context, std::mt19937& generator, int previousIndex, bool leapFlag,
                    int recoveryDirection)
{
    const LearnedStyleModel& style = styleOf(context.style);
    const int from = context.walk.pitchAt(previousIndex);

    std::array<double, 15> w {};
    std::array<int, 15> interval {};
    for (int k = -7; k <= 7; ++k)
    {
        interval[(size_t) (k + 7)] = context.walk.pitchAt(previousIndex + k) - from;
        w[(size_t) (k + 7)] = pitchStepWeights[(size_t) (k + 7)];
    }

    // Prior, relative to the step down of a whole tone.
    const double reference = static_cast<double>(intervalPrior[10]);
    for (size_t i = 0; i < w.size(); ++i)
    {
        const int v = interval[i];
        // Intervals wider than an octave lie outside the table and count as 0, which leaves them a
        // factor of 0.55. The cap at 1 keeps the repeated note from gaining more than the
        // reference.
        const double r = std::abs(v) <= 12 ? std::min(static_cast<double>(intervalPrior[(size_t) (v + 12)]) / reference, 1.0)
                                           : 0.0;
        w[i] *= 0.9 * r + 0.55;
    }

    // Network, relative to its most likely candidate.
    const PitchProbabilities& probabilities = runPitchNetwork(context.pitch);
    std::array<double, 15> p {};
    double largest = 0.0;
    for (size_t i = 0; i < w.size(); ++i)
    {
        const int v = interval[i];
        p[i] = std::abs(v) <= 12 ? static_cast<double>(probabilities[(size_t) (v + 12)]) : 0.0;
        largest = std::max(largest, p[i]);
    }
    // Keeps the division below defined when no candidate has any probability.
    largest = std::max(largest, 1e-6);
    for (size_t i = 0; i < w.size(); ++i)
        w[i] *= 1.1 * p[i] / largest + 0.45;

    // Learned statistics.
    const double learned = style.weight();
    if (learned > 0.0)
        for (size_t i = 0; i < w.size(); ++i)
            w[i] *= 1.0 + 1.6 * learned * style.intervalProbability(from, interval[i]);

    // Steps against leaps.
    double steps = 0.0, leaps = 0.0;
    for (int k = -7; k <= 7; ++k)
        (std::abs(k) <= 2 ? steps : leaps) += w[(size_t) (k + 7)];
    if (steps > 0.0 && leaps > 0.0)
    {
        // Target share of the steps, 0.65 to 0.95. Scaling the leaps by f makes steps / (steps +
        // leaps) equal t, unless f hits its limits. With pasosSaltos 0.7, t is 0.86; steps 6 and
        // leaps 4 give f of about 0.244, so leaps drop to about 0.98 and 6 / 6.98 is 0.86.
        const double t = 0.3 * context.pasosSaltos + 0.65;
        double f = (1.0 - t) * steps / (leaps * t);
        f = std::max(std::min(f, 10.0), 0.05);
        for (int k = -7; k <= 7; ++k)
            if (std::abs(k) >= 3)
                w[(size_t) (k + 7)] *= f;
    }

    // Recovery after a leap.
    if (leapFlag)
        for (int k = -7; k <= 7; ++k)
        {
            // Without a direction, the small steps both ways remain.
            const bool kept = recoveryDirection > 0   ? (k == 1 || k == 2)
                              : recoveryDirection < 0 ? (k == -1 || k == -2)
                                                      : std::abs(k) <= 2;
            if (! kept)
                w[(size_t) (k + 7)] = 0.0;
        }

    // Temperature.
    const double exponent = 1.0 / (0.8 * context.aleatoriedad + 0.2);
    double total = 0.0;
    for (double& v : w)
    {
        // The exponent runs from 5 at aleatoriedad 0 to 1 at aleatoriedad 1, so a 2 to 1
        // preference becomes 32 to 1 at the low end. The floors keep every weight above zero, so a
        // step zeroed above remains barely possible and the caller must still test for recovery.
        v = std::pow(std::max(v, 1e-6), exponent) + 1e-9;
        total += v;
    }

    const double u = randomUnit(generator) * total;
    double running = 0.0;
    for (int k = -7; k <= 7; ++k)
    {
        running += w[(size_t) (k + 7)];
        if (running >= u)
            return k;
    }
    return 1;
}

// The values never add up to more than the bar, but may fall short: with values 480 and 960 in a
// bar of 1680, drawing stops at 1440. The result is empty when nothing fits at the start.
std::vector<int> sampleRhythm(const RhythmSamplerContext& context, std::mt19937& generator, bool cadence)
{
    const LearnedStyleModel& style = styleOf(context.style);
    const int ppq = context.ppq;
    const int unit = std::max(1, context.unit);
    std::vector<int> result;

    // The bar opens as if two quarter notes had come before it.
    int position = 0, previous = ppq, before = ppq;
    std::vector<int> candidates;
    std::vector<double> weights;
    candidates.reserve(context.values.size());
    weights.reserve(context.values.size());

    for (;;)
    {
        candidates.clear();
        // Requiring positive values makes the position grow on each pass, so the loop ends. A
        // value listed twice stays twice and so gets two chances.
        for (int value : context.values)
            if (value > 0 && value % unit == 0 && static_cast<long long>(position) + value <= context.barLength)
                candidates.push_back(value);
        if (candidates.empty())
            break;

        weights.clear();
        for (int value : candidates)
            weights.push_back(value == ppq ? 3.0 : value == ppq / 2 ? 2.5 : 1.0);

        const RhythmProbabilities& probabilities = runRhythmNetwork(context.rhythm, position, previous, before);
        double largest = 0.0;
        // The maximum is taken over the values that still fit, so the likeliest of them gets the
        // full factor of 1.9.
        for (int value : candidates)
            largest = std::max(largest, static_cast<double>(probabilities[(size_t) networkDurationClass(value, ppq)]));
        largest = std::max(largest, 1e-6);
        for (size_t i = 0; i < candidates.size(); ++i)
            weights[i] *= 1.4 * static_cast<double>(probabilities[(size_t) networkDurationClass(candidates[i], ppq)]) / largest
                          + 0.5;

        const double learned = style.weight();
        if (learned > 0.0)
            for (size_t i = 0; i < candidates.size(); ++i)
                weights[i] *= 1.0 + 1.4 * learned * style.durationProbability(previous, candidates[i], ppq);

        // A cadence lifts one candidate picked at random. This takes an extra number from the
        // generator, so the flag also shifts all later draws.
        if (cadence)
            weights[static_cast<std::uint32_t>(generator()) % candidates.size()] += 1.5;

        double total = 0.0;
        for (double v : weights)
            total += v;
        const double u = randomUnit(generator) * total;
        size_t chosen = candidates.size() - 1;
        double running = 0.0;
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            running += weights[i];
            if (running >= u)
            {
                chosen = i;
                break;
            }
        }

        const int value = candidates[chosen];
        result.push_back(value);
        // Must run before previous is replaced, or both history inputs would hold the same note.
        before = previous;
        position += value;
        if (position >= context.barLength)
            break;
        previous = value;
    }
    return result;
}
}
