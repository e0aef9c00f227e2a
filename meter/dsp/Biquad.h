#pragma once
/*  Biquad: one second-order filter section in direct form I, the building
    block of every filter of the meter (K-weighting, third-octave bands,
    correction EQ), and the three correction designs of the Audio EQ Cookbook.

    Samples arrive as float and are widened to double; coefficients and state
    are double. A section is a plain value: copying it copies its state.
    Audio thread; no allocation.
*/

namespace meter
{
struct Biquad
{
    // Coefficients, a0 normalised to 1. Identity: b0 = 1, all else 0.
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    // State: the last two inputs and the last two outputs.
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    double process(double x) noexcept
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    /** Zero state; coefficients stay. */
    void clear() noexcept { x1 = x2 = y1 = y2 = 0.0; }

    /** Identity coefficients; state stays. */
    void setIdentity() noexcept
    {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
    }

    bool isIdentity() const noexcept { return b0 == 1.0 && b1 == 0.0 && b2 == 0.0 && a1 == 0.0 && a2 == 0.0; }
};

/** Magnitude response of the section's coefficients at `frequency`, in dB (for checks and displays). */
double biquadMagnitudeDb(const Biquad& section, double sampleRate, double frequency) noexcept;

// Designs: set the five coefficients only. Every design works at min(frequency, 0.45 x sampleRate).

/** Second-order high-pass (Cookbook HPF). */
void designHighPass(Biquad& section, double sampleRate, double frequency, double q) noexcept;

/** Peaking band (Cookbook peakingEQ): `gainDb` at `frequency`. */
void designPeaking(Biquad& section, double sampleRate, double frequency, double q, double gainDb) noexcept;

/** High shelf of slope 1 (Cookbook highShelf): `gainDb` above the corner, half of it at the corner. */
void designHighShelf(Biquad& section, double sampleRate, double frequency, double gainDb) noexcept;
}
