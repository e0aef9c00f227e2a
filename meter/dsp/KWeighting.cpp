/*
 * Measures the K-weighted power of a block: each non-null channel passes a high shelf and then a
 * high-pass, and the mean squares of the results are added up. design sets the coefficients for a
 * rate and zeroes the histories. meanSquare carries the histories from call to call, so
 * consecutive blocks act as one continuous signal until clearState.
 */
#include "meter/dsp/KWeighting.h"

#include <cmath>

namespace meter
{
namespace
{
constexpr double pi = 3.14159265358979323846;

inline double step(const KWeighting::Coefficients& c, double& x1, double& x2, double& y1, double& y2, double x) noexcept
{
    const double y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}
}

void KWeighting::design(double fs, int channels)
{
    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        // The tangent prewarps the frequency for the bilinear transform, which keeps f0 in place
        // at any usable rate.
        const double k = std::tan(pi * f0 / fs);
        // vh is the gain far above the corner, about 1.585; at 0 Hz the numerator and denominator
        // sums agree, so the gain there is 1.
        const double vh = std::pow(10.0, gainDb / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        pre.b0 = (vh + vb * k / q + k * k) / a0;
        pre.b1 = 2.0 * (k * k - vh) / a0;
        pre.b2 = (vh - vb * k / q + k * k) / a0;
        pre.a1 = 2.0 * (k * k - 1.0) / a0;
        pre.a2 = (1.0 - k / q + k * k) / a0;
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan(pi * f0 / fs);
        const double d = 1.0 + k / q + k * k;
        // The numerator stays undivided by d, as in BS.1770, which leaves a passband gain of d,
        // about 1.005 at 48000 Hz.
        rlb.b0 = 1.0;
        rlb.b1 = -2.0;
        rlb.b2 = 1.0;
        rlb.a1 = 2.0 * (k * k - 1.0) / d;
        rlb.a2 = (1.0 - k / q + k * k) / d;
    }
    const auto count = static_cast<std::size_t>(channels < 1 ? 1 : channels);
    preStates.assign(count, State {});
    rlbStates.assign(count, State {});
}

double KWeighting::meanSquare(const float* const* samples, int channels, int start, int count)
{
    if (count < 1 || channels < 1 || samples == nullptr)
        return 0.0;
    if (preStates.size() < static_cast<std::size_t>(channels))
    {
        preStates.resize(static_cast<std::size_t>(channels));
        rlbStates.resize(static_cast<std::size_t>(channels));
    }
    double total = 0.0;
    for (int c = 0; c < channels; ++c)
    {
        const float* in = samples[c];
        if (in == nullptr)
            continue;
        in += start;
        // The loop works on local copies; without the write-back below, the next block would start
        // from an outdated history.
        State p = preStates[static_cast<std::size_t>(c)], h = rlbStates[static_cast<std::size_t>(c)];
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
        {
            const double y = step(rlb, h.x1, h.x2, h.y1, h.y2, step(pre, p.x1, p.x2, p.y1, p.y2, static_cast<double>(in[i])));
            sum += y * y;
        }
        preStates[static_cast<std::size_t>(c)] = p;
        rlbStates[static_cast<std::size_t>(c)] = h;
        // Channels are summed with weight 1, not averaged: two channels at 0.1 give 0.2.
        total += sum / count;
    }
    return total;
}

void KWeighting::clearState() noexcept
{
    for (auto& s : preStates)
        s = State {};
    for (auto& s : rlbStates)
        s = State {};
}
}
