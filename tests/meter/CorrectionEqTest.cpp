// The correction stage: the three designs against the Audio EQ Cookbook
// figures and sox's own biquads on the same sines, the 50 ms gain ramp, and
// the EQ's fades when it switches or changes.
#include "tests/meter/MeterTestSupport.h"
#include "tests/support/TempHome.h"

#include "meter/dsp/CorrectionEq.h"

#include <gtest/gtest.h>

using namespace meter_test;

namespace
{
/** Steady-state gain in dB of a section for a sine (run through the section, second half measured). */
double measuredGainDb(meter::Biquad s, double rate, double hz)
{
    const int n = static_cast<int>(rate);
    const auto tone = sine(rate, hz, 0.5, 1, n);
    std::vector<float> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out[static_cast<size_t>(i)] = static_cast<float>(s.process(tone.getSample(0, i)));
    return db(rms(out.data() + n / 2, n / 2) / rms(tone.getReadPointer(0, n / 2), n / 2));
}
}

TEST(CorrectionEq, DesignsGiveTheCookbookResponses)
{
    const double fs = 48000.0;
    struct Case
    {
        const char* what;
        int kind;
        double f, gainDb, at, expected, tolerance;
    };
    const Case cases[] = {
        { "high-pass 100 Hz at 100 Hz", 0, 100.0, 0.0, 100.0, -3.01, 0.01 },
        { "high-pass 100 Hz at 50 Hz", 0, 100.0, 0.0, 50.0, -12.3, 0.05 },
        { "high-pass 100 Hz at 5 kHz", 0, 100.0, 0.0, 5000.0, 0.0, 0.01 },
        { "cuerpo +3 dB at 500 Hz", 1, 500.0, 3.0, 500.0, 3.0, 0.01 },
        { "cuerpo +3 dB far away", 1, 500.0, 3.0, 15000.0, 0.0, 0.05 },
        { "brillo -2 dB at its corner", 2, 8000.0, -2.0, 8000.0, -1.0, 0.01 },
        { "brillo -2 dB at 20 kHz", 2, 8000.0, -2.0, 20000.0, -2.0, 0.1 },
        { "brillo -2 dB at 100 Hz", 2, 8000.0, -2.0, 100.0, 0.0, 0.01 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        meter::Biquad s;
        if (c.kind == 0)
            meter::designHighPass(s, fs, c.f, 0.70710678);
        else if (c.kind == 1)
            meter::designPeaking(s, fs, c.f, 1.0, c.gainDb);
        else
            meter::designHighShelf(s, fs, c.f, c.gainDb);
        EXPECT_NEAR(meter::biquadMagnitudeDb(s, fs, c.at), c.expected, c.tolerance);
        EXPECT_NEAR(measuredGainDb(s, fs, c.at), c.expected, c.tolerance + 0.01);
    }

    // Above 0.45 fs a design works at 0.45 fs: 2000 Hz at a 4000 Hz rate is 1800 Hz.
    meter::Biquad high, at1800;
    meter::designHighPass(high, 4000.0, 2000.0, 0.70710678);
    meter::designHighPass(at1800, 4000.0, 1800.0, 0.70710678);
    EXPECT_EQ(high.b0, at1800.b0);
    EXPECT_EQ(high.a1, at1800.a1);
}

TEST(CorrectionEq, DesignsMatchSoxOnTheSameSines)
{
    const double fs = 48000.0;
    const juce::File folder = juce::File(testing_support::temporaryHome()).getChildFile("eq");
    folder.createDirectory();
    const auto in = folder.getChildFile("in.wav"), out = folder.getChildFile("out.wav");
    struct Case
    {
        int kind;
        double f, gainDb;
        const char* sox;
    };
    const Case cases[] = {
        { 0, 120.0, 0.0, "highpass 120 0.70710678q" },
        { 1, 700.0, -4.0, "equalizer 700 1q -4" },
        { 2, 6000.0, 3.5, "treble 3.5 6000 1s" },
    };
    for (const auto& c : cases)
    {
        meter::Biquad s;
        if (c.kind == 0)
            meter::designHighPass(s, fs, c.f, 0.70710678);
        else if (c.kind == 1)
            meter::designPeaking(s, fs, c.f, 1.0, c.gainDb);
        else
            meter::designHighShelf(s, fs, c.f, c.gainDb);
        for (double hz : { 60.0, 240.0, 700.0, 3000.0, 12000.0 })
        {
            SCOPED_TRACE(std::string(c.sox) + " at " + std::to_string(hz));
            const auto tone = sine(fs, hz, 0.25, 1, 48000);
            ASSERT_TRUE(writeWav(in, tone, fs));
            run("sox '" + in.getFullPathName().toStdString() + "' -e floating-point -b 32 '" + out.getFullPathName().toStdString()
                + "' " + c.sox);
            const auto filtered = readWav(out);
            ASSERT_EQ(filtered.getNumSamples(), 48000);
            const double soxDb = db(rms(filtered.getReadPointer(0, 24000), 24000) / rms(tone.getReadPointer(0, 24000), 24000));
            EXPECT_NEAR(meter::biquadMagnitudeDb(s, fs, hz), soxDb, 0.02);
        }
    }
}

TEST(CorrectionEq, GainRampOf50Milliseconds)
{
    meter::GainSmoother g;
    g.prepare(static_cast<int>(std::floor(0.05 * 48000.0)), 1.0f);
    EXPECT_EQ(g.getRampLength(), 2400);
    const float target = std::pow(10.0f, 0.05f * 6.0f);
    g.setTarget(target);
    EXPECT_TRUE(g.isRamping());

    // Two blocks of 512 and the rest: every sample's gain is the previous one times the same
    // factor, and the 2400th is exactly the target.
    juce::AudioBuffer<float> ones(2, 2400);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(ones.getWritePointer(c), 1.0f, 2400);
    float* const channels[2] = { ones.getWritePointer(0), ones.getWritePointer(1) };
    g.apply(channels, 2, 512);
    float* const later[2] = { ones.getWritePointer(0, 512), ones.getWritePointer(1, 512) };
    g.apply(later, 2, 512);
    float* const rest[2] = { ones.getWritePointer(0, 1024), ones.getWritePointer(1, 1024) };
    g.apply(rest, 2, 1376);
    const double factor = ones.getSample(0, 1) / ones.getSample(0, 0);
    for (int i = 1; i < 2399; ++i)
        ASSERT_NEAR(ones.getSample(0, i) / ones.getSample(0, i - 1), factor, 1e-5) << i;
    EXPECT_EQ(ones.getSample(0, 2399), target);
    EXPECT_NEAR(ones.getSample(0, 2399), 1.9953f, 1e-4f);
    EXPECT_EQ(ones.getSample(1, 2399), target);
    EXPECT_FALSE(g.isRamping());

    // A change in the middle of a ramp starts a new ramp from the gain reached.
    g.setTarget(1.0f);
    for (int i = 0; i < 1200; ++i)
        g.next();
    const float reached = g.getCurrent();
    g.setTarget(0.5f);
    EXPECT_NEAR(g.next(), reached * std::exp(std::log(0.5f / reached) / 2400.0f), 1e-6);

    // Back at 0 dB after a ramp: the audio is untouched, bit for bit.
    meter::GainSmoother unity;
    unity.prepare(2400, 2.0f);
    unity.setTarget(1.0f);
    for (int i = 0; i < 2400; ++i)
        unity.next();
    auto signal = noise(0.5, 1, 256, 1);
    const auto copy = signal;
    float* const one[1] = { signal.getWritePointer(0) };
    unity.apply(one, 1, 256);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(signal.getSample(0, i), copy.getSample(0, i));

    // With no ramp length the target is taken at once.
    meter::GainSmoother immediate;
    immediate.prepare(0, 1.0f);
    immediate.setTarget(0.25f);
    EXPECT_FALSE(immediate.isRamping());
    EXPECT_EQ(immediate.getCurrent(), 0.25f);
}

namespace
{
/** Largest step between neighbouring samples of one channel. */
double largestStep(const std::vector<float>& v)
{
    double m = 0.0;
    for (size_t i = 1; i < v.size(); ++i)
        m = std::max(m, static_cast<double>(std::abs(v[i] - v[i - 1])));
    return m;
}
}

TEST(CorrectionEq, SwitchingAndChangesFadeWithoutClicks)
{
    // A 40 Hz tone, strongly cut by a 1 kHz high-pass: switching the high-pass on or off at once
    // would jump by most of the tone's amplitude; the fades keep every step near the tone's own.
    const double fs = 48000.0;
    const int block = 64;
    meter::CorrectionEq eq;
    eq.prepare(fs, 2);
    EXPECT_EQ(eq.fadeLength(), 960);
    meter::EqSettings s;
    s.eqActiva = false;
    s.pasoAlto = 1000.0f;
    int revision = 1;
    const auto tone = sine(fs, 40.0, 0.8, 1, static_cast<int>(fs) * 2);
    std::vector<float> out;
    std::vector<bool> filtering;
    const auto runBlocks = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            const int at = static_cast<int>(out.size());
            std::vector<float> chunk(tone.getReadPointer(0, at), tone.getReadPointer(0, at) + block);
            float* const channels[1] = { chunk.data() };
            eq.process(channels, 1, block, s, revision);
            out.insert(out.end(), chunk.begin(), chunk.end());
            filtering.push_back(eq.isFiltering());
        }
    };
    runBlocks(100);
    EXPECT_EQ(eq.designedRevision(), 1); // designed even while off
    EXPECT_FALSE(eq.isFiltering());
    const double toneStep = 2.0 * pi * 40.0 / fs * 0.8;

    s.eqActiva = true; // on: a fade from dry, from cleared states
    runBlocks(100);
    EXPECT_TRUE(eq.isFiltering());
    s.pasoAlto = 20.0f; // new coefficients while on: a cross-fade
    ++revision;
    runBlocks(100);
    EXPECT_EQ(eq.designedRevision(), 2);
    s.pasoAlto = 1000.0f;
    ++revision;
    runBlocks(100);
    s.eqActiva = false; // off: a fade back to dry
    runBlocks(100);
    EXPECT_FALSE(eq.isFiltering());
    EXPECT_LT(largestStep(out), 1.6 * toneStep);

    // The same switches without fades would click: the high-passed tone is far from the dry one.
    meter::ChannelEq plain;
    meter::designChannelEq(plain, fs, s);
    double gap = 0.0;
    for (int i = 0; i < 48000; ++i)
    {
        const double x = tone.getSample(0, i), y = plain.process(x);
        if (i > 24000)
            gap = std::max(gap, std::abs(x - y));
    }
    EXPECT_GT(gap, 10.0 * toneStep);

    // Switched on again, the sections start from cleared states: silence in gives silence out.
    ASSERT_NE(eq.channel(0).highPass.y1, 0.0); // stale state from before the switch-off
    s.eqActiva = true;
    std::vector<float> zeros(block, 0.0f);
    float* const channels[1] = { zeros.data() };
    eq.process(channels, 1, block, s, revision);
    for (float v : zeros)
        EXPECT_EQ(v, 0.0f);
}

TEST(CorrectionEq, NothingToFilterCostsNothingAndIdentityPassesUnchanged)
{
    meter::CorrectionEq eq;
    eq.prepare(48000.0, 2);
    meter::EqSettings s;
    s.cuerpoDb = 3.0f; // without a frequency: identity section, yet the EQ runs
    auto signal = noise(0.5, 2, 512, 9);
    const auto copy = signal;
    eq.process(signal.getArrayOfWritePointers(), 2, 512, s, 1);
    EXPECT_TRUE(eq.isFiltering());
    EXPECT_TRUE(eq.channel(0).cuerpo.isIdentity());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(signal.getSample(c, i), copy.getSample(c, i));

    meter::CorrectionEq off;
    off.prepare(48000.0, 2);
    meter::EqSettings none;
    off.process(signal.getArrayOfWritePointers(), 2, 512, none, 1);
    EXPECT_FALSE(off.isFiltering());
    EXPECT_EQ(off.channel(0).highPass.x1, 0.0); // states not advanced
}
