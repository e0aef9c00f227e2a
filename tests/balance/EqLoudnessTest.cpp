// The loudness change a correction EQ makes, as predicted from a measured
// 31-band spectrum, against the meter's own filters run on noise shaped like
// that spectrum: the noise's bands measured by the meter's band analyser, its
// K-weighted loudness through the correction EQ and without it. The spectra
// are those the meters measured of FluidR3_GM's woodwinds and cellos in the
// calibration pass, with the corrections they got and harder ones.
#include "balance/EqLoudness.h"

#include "balance/BalanceCorrections.h"
#include "meter/dsp/BandBank.h"
#include "meter/dsp/CorrectionEq.h"
#include "meter/dsp/KWeighting.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace balance;

namespace
{
constexpr double rate = 48000.0;
constexpr int fftOrder = 17; // 131072 samples, 2.7 s

struct MeasuredSpectrum
{
    const char* name;
    std::vector<double> bands;
    EqCorrection eq; // what the balance gave it
};

const MeasuredSpectrum measuredSpectra[] = {
    { "flutes",
      { -72.79, -70.83, -68.84, -66.83, -64.82, -62.79, -60.75, -58.69, -56.58, -54.42, -52.16,
        -49.72, -46.99, -43.71, -39.23, -32.00, -32.78, -38.85, -37.53, -38.70, -42.13, -45.81,
        -48.77, -51.47, -54.49, -57.28, -59.60, -60.57, -64.91, -69.44, -76.63 },
      { 234.9, 2095, 4.0, 6985, 4.0 } },
    { "oboes",
      { -73.66, -71.67, -69.70, -67.71, -65.71, -63.70, -61.68, -59.62, -57.53, -55.37, -53.11,
        -50.66, -47.84, -44.21, -38.41, -35.16, -39.08, -34.98, -31.62, -31.92, -33.23, -38.53,
        -42.28, -45.84, -49.10, -51.85, -54.48, -57.21, -60.31, -64.33, -71.35 },
      { 186.5, 1762, -3.5, 5873, 1.5 } },
    { "clarinets",
      { -69.30, -67.33, -65.35, -63.36, -61.34, -59.30, -57.23, -55.10, -52.88, -50.52, -47.92,
        -44.84, -40.80, -34.43, -31.14, -38.32, -41.02, -39.26, -32.84, -33.41, -35.82, -34.99,
        -39.04, -43.70, -47.86, -51.08, -53.90, -56.74, -59.89, -63.95, -70.98 },
      { 131.9, 1398, 3.5, 4662, 1.0 } },
    { "bassoons",
      { -69.09, -67.21, -65.24, -63.31, -61.26, -59.16, -56.96, -54.56, -51.71, -47.27, -45.78,
        -43.00, -36.26, -36.41, -35.07, -38.14, -39.96, -41.89, -45.95, -48.56, -51.99, -55.20,
        -57.68, -59.91, -62.36, -64.69, -67.10, -69.72, -72.73, -76.63, -83.02 },
      { 52.3, 524, -4.0, 2000, -4.0 } },
    { "cellos",
      { -69.28, -67.41, -65.43, -63.43, -61.33, -59.11, -56.78, -54.13, -50.92, -46.35, -39.15,
        -42.73, -44.16, -38.47, -39.91, -35.62, -37.57, -40.50, -42.93, -41.90, -42.81, -44.76,
        -49.62, -53.54, -56.63, -59.03, -61.62, -64.75, -67.93, -72.00, -78.89 },
      { 52.3, 623, -1.5, 2077, -4.0 } },
    { "piccolo",
      { -78.29, -76.29, -74.29, -72.26, -70.25, -68.28, -66.27, -64.24, -62.21, -60.15, -58.07,
        -55.93, -53.72, -51.38, -48.80, -45.82, -42.02, -36.35, -29.77, -37.06, -41.10, -38.87,
        -45.06, -48.97, -52.06, -54.71, -57.36, -60.03, -63.16, -67.16, -74.24 },
      { 469.9, 3000, 4.0, 12000, 4.0 } },
};

/** Harder corrections than the balance gives, tried on every spectrum. */
const EqCorrection harderCorrections[] = {
    { 400.0, 0.0, 0.0, 0.0, 0.0 },        // a high-pass well into the sound
    { 0.0, 300.0, 6.0, 0.0, 0.0 },        // the meter's largest body boost
    { 0.0, 0.0, 0.0, 2000.0, -6.0 },      // the meter's largest brightness cut
    { 100.0, 1000.0, -4.0, 8000.0, 4.0 }, // all three
    { 20.0, 150.0, -4.0, 12000.0, -4.0 }, // the low and high ends of the ranges produced
};

/** Two periods of noise whose band levels follow `bands` (a band's power grows with its width,
    so the density falls as 1/f under the interpolated band levels). */
std::vector<float> shapedNoise(const std::vector<double>& bands, juce::Random& random)
{
    const int n = 1 << fftOrder;
    std::vector<float> spectrum(static_cast<std::size_t>(2 * n), 0.0f);
    for (int bin = 1; bin < n / 2; ++bin)
    {
        const double f = bin * rate / n;
        const double density = std::pow(10.0, bandLevelAt(bands, f) / 10.0) / f;
        const double phase = 2.0 * juce::MathConstants<double>::pi * random.nextDouble();
        spectrum[static_cast<std::size_t>(2 * bin)] = static_cast<float>(std::sqrt(density) * std::cos(phase));
        spectrum[static_cast<std::size_t>(2 * bin + 1)] = static_cast<float>(std::sqrt(density) * std::sin(phase));
    }
    juce::dsp::FFT fft(fftOrder);
    fft.performRealOnlyInverseTransform(spectrum.data());
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max(peak, std::fabs(spectrum[static_cast<std::size_t>(i)]));
    std::vector<float> noise(static_cast<std::size_t>(2 * n));
    for (int i = 0; i < 2 * n; ++i)
        noise[static_cast<std::size_t>(i)] = 0.25f * spectrum[static_cast<std::size_t>(i % n)] / peak;
    return noise;
}

/** The band levels the meter's analyser measures over the second period. */
std::vector<double> measureBands(const std::vector<float>& noise)
{
    const int n = static_cast<int>(noise.size() / 2);
    meter::BandBank bank;
    bank.design(rate, 1);
    const float* channel[] = { noise.data() };
    double squares[meter::BandBank::bandCount] {};
    bank.process(channel, 1, 0, n, squares);
    bank.process(channel, 1, n, n, squares);
    std::vector<double> bands;
    for (double s : squares)
        bands.push_back(10.0 * std::log10(std::max(s, 1e-20)));
    return bands;
}

/** K-weighted mean square of the second period. */
double kWeightedMeanSquare(const std::vector<float>& signal)
{
    const int n = static_cast<int>(signal.size() / 2);
    meter::KWeighting weighting;
    weighting.design(rate, 1);
    const float* channel[] = { signal.data() };
    weighting.meanSquare(channel, 1, 0, n);
    return weighting.meanSquare(channel, 1, n, n);
}

/** The loudness change the meter's correction EQ really makes to `noise`. */
double measuredChange(const std::vector<float>& noise, const EqCorrection& e)
{
    meter::EqSettings settings;
    settings.pasoAlto = static_cast<float>(std::clamp(e.pasoAlto, 0.0, 2000.0));
    settings.cuerpoHz = static_cast<float>(e.cuerpoHz);
    settings.cuerpoDb = static_cast<float>(std::clamp(e.cuerpoDb, -6.0, 6.0));
    settings.brilloHz = static_cast<float>(e.brilloHz);
    settings.brilloDb = static_cast<float>(std::clamp(e.brilloDb, -6.0, 6.0));
    meter::ChannelEq eq;
    meter::designChannelEq(eq, rate, settings);
    std::vector<float> filtered(noise.size());
    for (std::size_t i = 0; i < noise.size(); ++i)
        filtered[i] = static_cast<float>(eq.process(noise[i]));
    return 10.0 * std::log10(kWeightedMeanSquare(filtered) / kWeightedMeanSquare(noise));
}
}

TEST(EqLoudness, PredictionMatchesTheFiltersOnNoiseShapedLikeAMeasuredSpectrum)
{
    juce::Random random(34);
    for (const auto& s : measuredSpectra)
    {
        SCOPED_TRACE(s.name);
        const auto noise = shapedNoise(s.bands, random);
        const auto bands = measureBands(noise);
        // The noise measures like the instrument did, within a few dB where it matters.
        EXPECT_NEAR(bands[15] - bands[20], s.bands[15] - s.bands[20], 3.0);

        std::vector<EqCorrection> corrections { s.eq };
        corrections.insert(corrections.end(), std::begin(harderCorrections), std::end(harderCorrections));
        for (const auto& e : corrections)
        {
            SCOPED_TRACE(testing::Message() << "high-pass " << e.pasoAlto << ", body " << e.cuerpoHz << " Hz " << e.cuerpoDb
                                            << " dB, brightness " << e.brilloHz << " Hz " << e.brilloDb << " dB");
            const double real = measuredChange(noise, e);
            EXPECT_NEAR(predictedEqLoudnessChangeDb(bands, e), real, 0.2);
        }
    }
}

TEST(EqLoudness, WhatThePredictionLeavesOut)
{
    const auto& oboe = measuredSpectra[1];
    const EqCorrection none {};
    EXPECT_EQ(predictedEqLoudnessChangeDb(oboe.bands, none), 0.0);

    // Body and brightness without a frequency build no section: nothing changes.
    EqCorrection unplaced;
    unplaced.cuerpoDb = 4.0;
    unplaced.brilloDb = -4.0;
    EXPECT_EQ(predictedEqLoudnessChangeDb(oboe.bands, unplaced), 0.0);

    // Not a 31-band spectrum, or no band measured: nothing to predict from.
    EXPECT_EQ(predictedEqLoudnessChangeDb({}, oboe.eq), 0.0);
    EXPECT_EQ(predictedEqLoudnessChangeDb(std::vector<double>(30, -30.0), oboe.eq), 0.0);
    EXPECT_EQ(predictedEqLoudnessChangeDb(std::vector<double>(31, -200.0), oboe.eq), 0.0);
    EXPECT_EQ(predictedEqLoudnessChangeDb(oboe.bands, oboe.eq, 0.0), 0.0);
    EXPECT_EQ(predictedEqLoudnessChangeDb(oboe.bands, oboe.eq, std::nan("")), 0.0);

    // Every rate the meters run at gives nearly the same answer below the highest band.
    const double at48k = predictedEqLoudnessChangeDb(oboe.bands, oboe.eq);
    EXPECT_NEAR(predictedEqLoudnessChangeDb(oboe.bands, oboe.eq, 44100.0), at48k, 0.05);
    EXPECT_NEAR(predictedEqLoudnessChangeDb(oboe.bands, oboe.eq, 96000.0), at48k, 0.05);

    // A band reading NaN is left out like one not measured.
    auto withNan = oboe.bands;
    withNan[0] = std::nan("");
    auto without = oboe.bands;
    without[0] = -200.0;
    EXPECT_DOUBLE_EQ(predictedEqLoudnessChangeDb(withNan, oboe.eq), predictedEqLoudnessChangeDb(without, oboe.eq));

    // A band the meter did not measure (above its Nyquist frequency) is left out.
    auto at44k = oboe.bands;
    at44k[30] = -200.0;
    auto quieter = oboe.bands;
    quieter[30] = -400.0;
    EXPECT_DOUBLE_EQ(predictedEqLoudnessChangeDb(at44k, oboe.eq), predictedEqLoudnessChangeDb(quieter, oboe.eq));

    // The meter clamps what it receives, and so does the prediction: +9 dB of body is +6.
    EqCorrection loud { 0.0, 500.0, 9.0, 0.0, 0.0 }, held { 0.0, 500.0, 6.0, 0.0, 0.0 };
    EXPECT_DOUBLE_EQ(predictedEqLoudnessChangeDb(oboe.bands, loud), predictedEqLoudnessChangeDb(oboe.bands, held));
    EXPECT_GT(predictedEqLoudnessChangeDb(oboe.bands, held), 1.0);

    // 108 at once, 0 where a spectrum or a correction is missing.
    std::vector<std::vector<double>> spectra(108);
    spectra[1] = oboe.bands;
    spectra[2] = oboe.bands;
    std::vector<EqCorrection> eq(2, oboe.eq);
    const auto changes = predictedEqLoudnessChanges(spectra, eq);
    ASSERT_EQ(changes.size(), 108u);
    EXPECT_EQ(changes[0], 0.0);
    EXPECT_DOUBLE_EQ(changes[1], predictedEqLoudnessChangeDb(oboe.bands, oboe.eq));
    EXPECT_EQ(changes[2], 0.0);
}
