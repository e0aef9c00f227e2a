#include "meter/dsp/BandBank.h"

#include <cmath>

namespace meter
{
namespace
{
constexpr double pi = 3.14159265358979323846;
}

// The 31 bands run side by side; where the processor has wider vector units the same loop is
// also built for them and chosen at load time (the same operations, no fused multiply-add, so
// the results are identical).
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__) && ! defined(__clang__)
#define TESSARAN_BAND_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define TESSARAN_BAND_CLONES
#endif

double BandBank::centre(int index) noexcept { return 1000.0 * std::pow(2.0, (index - 17) / 3.0); }

void BandBank::design(double sampleRate, int channels)
{
    rate = sampleRate;
    lanes.assign(static_cast<std::size_t>(channels < 1 ? 1 : channels), Lanes {});
    for (auto& l : lanes)
    {
        for (int j = 0; j < bandCount; ++j)
        {
            const double fc = centre(j);
            if (0.45 * sampleRate > fc)
            {
                const double w = 2.0 * pi * fc / sampleRate;
                const double alpha = std::sin(w) / 8.636;
                const double d = 1.0 + alpha;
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

TESSARAN_BAND_CLONES
void BandBank::process(const float* const* samples, int channels, int start, int count, double* out) noexcept
{
    for (int j = 0; j < bandCount; ++j)
        out[j] = 0.0;
    if (count <= 0 || samples == nullptr)
        return;
    const int used = channels < channelCount() ? channels : channelCount();
    for (int c = 0; c < used; ++c)
    {
        const float* in = samples[c];
        if (in == nullptr)
            continue;
        in += start;
        Lanes& l = lanes[static_cast<std::size_t>(c)];
        alignas(32) double sum[width] = {};
        alignas(32) double y1[width], y2[width];
        for (int j = 0; j < width; ++j)
        {
            y1[j] = l.y1[static_cast<std::size_t>(j)];
            y2[j] = l.y2[static_cast<std::size_t>(j)];
        }
        const double* b0 = l.b0.data();
        const double* b1 = l.b1.data();
        const double* b2 = l.b2.data();
        const double* a1 = l.a1.data();
        const double* a2 = l.a2.data();
        double x1 = l.x1, x2 = l.x2;
        for (int i = 0; i < count; ++i)
        {
            const double x = static_cast<double>(in[i]);
            for (int j = 0; j < width; ++j)
            {
                const double y = b0[j] * x + b1[j] * x1 + b2[j] * x2 - a1[j] * y1[j] - a2[j] * y2[j];
                y2[j] = y1[j];
                y1[j] = y;
                sum[j] += y * y;
            }
            x2 = x1;
            x1 = x;
        }
        l.x1 = x1;
        l.x2 = x2;
        for (int j = 0; j < width; ++j)
        {
            l.y1[static_cast<std::size_t>(j)] = y1[j];
            l.y2[static_cast<std::size_t>(j)] = y2[j];
        }
        for (int j = 0; j < bandCount; ++j)
            out[j] += sum[j] / count;
    }
}

void BandBank::clearState() noexcept
{
    for (auto& l : lanes)
    {
        l.x1 = l.x2 = 0.0;
        l.y1.fill(0.0);
        l.y2.fill(0.0);
    }
}

Biquad BandBank::section(int channel, int index) const noexcept
{
    Biquad s;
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
