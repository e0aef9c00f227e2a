/*
 * Splits a signal into bands a third of an octave apart and gives the mean square of each.
 * design() sets the coefficients and clears the memory for a given rate and channel count, and has
 * to run before process() can give anything but zeros. process() then runs all bands of a channel
 * side by side, one lane per band, and adds the channels together. Filter memory carries over from
 * call to call, so consecutive spans act as one signal until clearState().
 */
#include "meter/dsp/BandBank.h"

#include <cmath>

namespace meter
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int lanes32 = 32;

/** One channel's 32 lanes over `count` samples: the outputs and the sum of their squares per lane. */
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline void
runLanes(const double* __restrict b0, const double* __restrict b1, const double* __restrict b2, const double* __restrict a1,
         const double* __restrict a2, double* __restrict y1, double* __restrict y2, double& x1, double& x2,
         const float* __restrict in, int count, double* __restrict sum) noexcept
{
    // All bands of a channel hear the same input, so x1 and x2 exist once per channel while y1 and
    // y2 exist per lane. A lane with zero coefficients gives 0.
    for (int i = 0; i < count; ++i)
    {
        const double x = static_cast<double>(in[i]), h1 = x1, h2 = x2;
        for (int j = 0; j < lanes32; ++j)
        {
            const double y = b0[j] * x + b1[j] * h1 + b2[j] * h2 - a1[j] * y1[j] - a2[j] * y2[j];
            // The older output has to be saved before y1 is overwritten.
            y2[j] = y1[j];
            y1[j] = y;
            sum[j] += y * y;
        }
        x2 = h1;
        x1 = x;
    }
}

void runLanesPlain(const double* b0, const double* b1, const double* b2, const double* a1, const double* a2, double* y1,
                   double* y2, double& x1, double& x2, const float* in, int count, double* sum) noexcept
{
    runLanes(b0, b1, b2, a1, a2, y1, y2, x1, x2, in, count, sum);
}

// Where the processor has wider vector units the same loop is also built for them and chosen at
// run time: the same operations in the same order per band, no fused multiply-add, so the
// results are identical.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define TESSARAN_WIDE_BANDS 1
__attribute__((target("avx2"))) void runLanesWide(const double* b0, const double* b1, const double* b2, const double* a1,
                                                  const double* a2, double* y1, double* y2, double& x1, double& x2,
                                                  const float* in, int count, double* sum) noexcept
{
    runLanes(b0, b1, b2, a1, a2, y1, y2, x1, x2, in, count, sum);
}

bool wideBands() noexcept
{
    // The processor is asked once, on the first call, and the answer is kept.
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    return wide;
}
#endif
}

// Index 17 is 1000 Hz and three steps double it: index 20 is 2000 Hz, index 0 about 19.7 Hz.
double BandBank::centre(int index) noexcept { return 1000.0 * std::pow(2.0, (index - 17) / 3.0); }

void BandBank::design(double sampleRate, int channels)
{
    rate = sampleRate;
    // Allocates, so it does not belong on the audio thread. At least one channel is kept.
    lanes.assign(static_cast<std::size_t>(channels < 1 ? 1 : channels), Lanes {});
    for (auto& l : lanes)
    {
        for (int j = 0; j < bandCount; ++j)
        {
            const double fc = centre(j);
            // At 44.1 kHz the limit is 19845 Hz, which switches off a band centred at 20159 Hz; at
            // 48 kHz the limit is 21600 Hz and it would stay on.
            if (0.45 * sampleRate > fc)
            {
                const double w = 2.0 * pi * fc / sampleRate;
                const double alpha = std::sin(w) / 8.636;
                const double d = 1.0 + alpha;
                // With b1 at 0 and b2 opposite to b0, the filter passes nothing at 0 Hz or at half
                // the rate, and its gain at fc is 1.
                l.b0[j] = alpha / d;
                l.b1[j] = 0.0;
                l.b2[j] = -alpha / d;
                l.a1[j] = -2.0 * std::cos(w) / d;
                l.a2[j] = (1.0 - alpha) / d;
            }
            // else: all five stay 0, the band is off
        }
    }
}

void BandBank::process(const float* const* samples, int channels, int start, int count, double* out) noexcept
{
    for (int j = 0; j < bandCount; ++j)
        out[j] = 0.0;
    if (count <= 0 || samples == nullptr)
        return;
    // Channels beyond those designed are left out, as they have no filter memory.
    const int used = channels < channelCount() ? channels : channelCount();
    for (int c = 0; c < used; ++c)
    {
        const float* in = samples[c];
        if (in == nullptr)
            continue;
        in += start;
        Lanes& l = lanes[static_cast<std::size_t>(c)];
        alignas(32) double sum[width] = {};
#if TESSARAN_WIDE_BANDS
        if (wideBands())
            runLanesWide(l.b0.data(), l.b1.data(), l.b2.data(), l.a1.data(), l.a2.data(), l.y1.data(), l.y2.data(), l.x1, l.x2,
                         in, count, sum);
        else
#endif
            runLanesPlain(l.b0.data(), l.b1.data(), l.b2.data(), l.a1.data(), l.a2.data(), l.y1.data(), l.y2.data(), l.x1, l.x2,
                          in, count, sum);
        for (int j = 0; j < bandCount; ++j)
            out[j] += sum[j] / count;
    }
}

void BandBank::clearState() noexcept
{
    for (auto& l : lanes)
    {
        // Clears the memory alone; the coefficients stay, so no new design is needed.
        l.x1 = l.x2 = 0.0;
        l.y1.fill(0.0);
        l.y2.fill(0.0);
    }
}

Biquad BandBank::section(int channel, int index) const noexcept
{
    Biquad s;
    // An index out of range gives a default Biquad. Otherwise the result is a copy, and running it
    // does not disturb the bank.
    if (channel < 0 || channel >= channelCount() || index < 0 || index >= bandCount)
        return s;
    const Lanes& l = lanes[static_cast<std::size_t>(channel)];
    s.b0 = l.b0[index];
    s.b1 = l.b1[index];
    s.b2 = l.b2[index];
    s.a1 = l.a1[index];
    s.a2 = l.a2[index];
    s.x1 = l.x1;
    s.x2 = l.x2;
    s.y1 = l.y1[index];
    s.y2 = l.y2[index];
    return s;
}
}
