/*
 * Turns filter specifications into the five coefficients of a Biquad and reads a section's
 * response back in decibels. The three designs follow one pattern: omega gives the clamped angle,
 * then every term is divided by a0, because Biquad::process has no a0 factor. The designs leave
 * the history alone, so a running section can be redesigned without losing its state.
 */
#include "meter/dsp/Biquad.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace meter
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The clamp keeps the angle at or below 0.9 pi, short of Nyquist, where sin(w) and with it alpha
// would fall to 0. At 48000 Hz a request for 30000 Hz is designed at 21600 Hz.
double omega(double sampleRate, double frequency) noexcept
{
    return 2.0 * pi * std::min(0.45 * sampleRate, frequency) / sampleRate;
}
}

double biquadMagnitudeDb(const Biquad& s, double sampleRate, double frequency) noexcept
{
    const std::complex<double> z1 = std::polar(1.0, -2.0 * pi * frequency / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    const auto num = s.b0 + s.b1 * z1 + s.b2 * z2;
    const auto den = 1.0 + s.a1 * z1 + s.a2 * z2;
    // The floor keeps log10 away from 0; a complete null reads -600 dB.
    return 20.0 * std::log10(std::max(std::abs(num / den), 1e-30));
}

void designHighPass(Biquad& s, double sampleRate, double frequency, double q) noexcept
{
    const double w = omega(sampleRate, frequency);
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    s.b0 = (1.0 + cosw) / 2.0 / a0;
    s.b1 = -(1.0 + cosw) / a0;
    s.b2 = s.b0;
    s.a1 = -2.0 * cosw / a0;
    s.a2 = (1.0 - alpha) / a0;
}

void designPeaking(Biquad& s, double sampleRate, double frequency, double q, double gainDb) noexcept
{
    const double w = omega(sampleRate, frequency);
    // A is the square root of the linear gain, since the centre response is A x A: +6 dB gives A
    // of about 1.41 and a gain of about 2.
    const double A = std::pow(10.0, gainDb / 40.0);
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha / A;
    s.b0 = (1.0 + alpha * A) / a0;
    s.b1 = -2.0 * cosw / a0;
    s.b2 = (1.0 - alpha * A) / a0;
    s.a1 = s.b1;
    s.a2 = (1.0 - alpha / A) / a0;
}

void designHighShelf(Biquad& s, double sampleRate, double frequency, double gainDb) noexcept
{
    const double w = omega(sampleRate, frequency);
    const double A = std::pow(10.0, gainDb / 40.0);
    const double cosw = std::cos(w);
    const double alpha = std::sin(w) / 2.0 * std::sqrt(2.0);
    const double sq = 2.0 * std::sqrt(A) * alpha;
    const double a0 = (A + 1.0) - (A - 1.0) * cosw + sq;
    s.b0 = A * ((A + 1.0) + (A - 1.0) * cosw + sq) / a0;
    s.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosw) / a0;
    s.b2 = A * ((A + 1.0) + (A - 1.0) * cosw - sq) / a0;
    s.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosw) / a0;
    s.a2 = ((A + 1.0) - (A - 1.0) * cosw - sq) / a0;
}
}
