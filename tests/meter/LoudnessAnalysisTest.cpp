// K-weighted loudness and the third-octave bands, against BS.1770-4's own
// coefficients, EBU Tech 3341-style signals, libebur128 and ffmpeg's ebur128
// filter on the same audio, and sox's band-pass.
#include "tests/meter/MeterTestSupport.h"
#include "tests/support/TempHome.h"

#include "meter/dsp/BandBank.h"
#include "meter/dsp/KWeighting.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <regex>

using namespace balance;

using namespace meter_test;

namespace
{
/** Our ungated K-weighted loudness of a whole buffer (states from zero, one call). */
double ourLoudness(const juce::AudioBuffer<float>& b, double rate)
{
    meter::KWeighting k;
    k.design(rate, b.getNumChannels());
    return lufsFromMeanSquare(k.meanSquare(b.getArrayOfReadPointers(), b.getNumChannels(), 0, b.getNumSamples()));
}

/** libebur128's integrated loudness of the same buffer. */
double libebur128Loudness(const juce::AudioBuffer<float>& b, double rate)
{
    const int channels = b.getNumChannels(), n = b.getNumSamples();
    ebur128_state* st = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate), EBUR128_MODE_I);
    std::vector<float> interleaved(static_cast<size_t>(channels * n));
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c)
            interleaved[static_cast<size_t>(i * channels + c)] = b.getSample(c, i);
    ebur128_add_frames_float(st, interleaved.data(), static_cast<size_t>(n));
    double lufs = 0.0;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}

/** ffmpeg's ebur128 filter: the integrated loudness it prints for the file (one decimal). */
double ffmpegLoudness(const juce::File& wav)
{
    const auto out = run("ffmpeg -nostats -hide_banner -i '" + wav.getFullPathName().toStdString() + "' -af ebur128 -f null -");
    const std::regex integrated(R"(I:\s+(-?[0-9]+\.[0-9]+) LUFS)");
    double value = std::nan("");
    for (auto it = std::sregex_iterator(out.begin(), out.end(), integrated); it != std::sregex_iterator(); ++it)
        value = std::stod((*it)[1].str());
    return value;
}
}

TEST(KWeighting, CoefficientsAt48kHzAreThoseOfTheStandard)
{
    meter::KWeighting k;
    k.design(48000.0, 2);
    // ITU-R BS.1770-4, tables 1 and 2.
    const auto& pre = k.preFilter();
    EXPECT_NEAR(pre.b0, 1.53512485958697, 1e-10);
    EXPECT_NEAR(pre.b1, -2.69169618940638, 1e-10);
    EXPECT_NEAR(pre.b2, 1.19839281085285, 1e-10);
    EXPECT_NEAR(pre.a1, -1.69065929318241, 1e-10);
    EXPECT_NEAR(pre.a2, 0.73248077421585, 1e-10);
    const auto& hp = k.highPass();
    EXPECT_EQ(hp.b0, 1.0);
    EXPECT_EQ(hp.b1, -2.0);
    EXPECT_EQ(hp.b2, 1.0);
    EXPECT_NEAR(hp.a1, -1.99004745483398, 1e-10);
    EXPECT_NEAR(hp.a2, 0.99007225036621, 1e-10);
    EXPECT_EQ(k.stateChannels(), 2);
}

TEST(KWeighting, AgreesWithTheStandardLibebur128AndFfmpeg)
{
    struct Case
    {
        const char* name;
        double hz, amplitude;
        int channels;
        double expected;
    };
    const Case cases[] = {
        { "997 Hz full scale, mono", 997.0, 1.0, 1, -3.01 },
        { "997 Hz full scale, stereo", 997.0, 1.0, 2, 0.00 },
        { "1 kHz at -23 dBFS, stereo (Tech 3341 case 1)", 1000.0, std::pow(10.0, -23.0 / 20.0), 2, -23.0 },
        { "1 kHz at -33 dBFS, stereo (Tech 3341 case 2)", 1000.0, std::pow(10.0, -33.0 / 20.0), 2, -33.0 },
        { "white noise, stereo", 0.0, 0.25, 2, std::nan("") },
    };
    const juce::File folder = juce::File(testing_support::temporaryHome()).getChildFile("loudness");
    folder.createDirectory();
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(static_cast<int>(rate)) + " Hz");
            const int n = static_cast<int>(4.0 * rate);
            const auto signal = c.hz > 0.0 ? sine(rate, c.hz, c.amplitude, c.channels, n) : noise(c.amplitude, c.channels, n, 7);
            const double ours = ourLoudness(signal, rate);
            if (! std::isnan(c.expected))
            {
                // The figures of the standard hold at 48 kHz; re-derived for other rates the filter
                // stays within 0.02 dB of them at 997 Hz.
                EXPECT_NEAR(ours, c.expected, c.hz == 997.0 ? (rate == 48000.0 ? 0.005 : 0.02) : 0.1);
            }
            // Steady signals: the gated integrated loudness equals the ungated one.
            EXPECT_NEAR(ours, libebur128Loudness(signal, rate), 0.02);
            const auto wav = folder.getChildFile("signal.wav");
            ASSERT_TRUE(writeWav(wav, signal, rate));
            EXPECT_NEAR(ours, ffmpegLoudness(wav), 0.1);
        }
}

TEST(KWeighting, SilenceStatesAndGrowth)
{
    meter::KWeighting k;
    k.design(48000.0, 1);
    juce::AudioBuffer<float> quiet(2, 512);
    quiet.clear();
    EXPECT_EQ(k.meanSquare(quiet.getArrayOfReadPointers(), 1, 0, 512), 0.0);
    EXPECT_NEAR(lufsFromMeanSquare(0.0), -200.691, 1e-9);
    EXPECT_EQ(k.meanSquare(quiet.getArrayOfReadPointers(), 1, 0, 0), 0.0);
    EXPECT_EQ(k.meanSquare(quiet.getArrayOfReadPointers(), 0, 0, 512), 0.0);

    // More channels than designed: the states grow with zeros and every channel counts.
    const auto tone = sine(48000.0, 997.0, 1.0, 2, 48000);
    k.meanSquare(tone.getArrayOfReadPointers(), 2, 0, 24000);
    EXPECT_EQ(k.stateChannels(), 2);
    EXPECT_NEAR(lufsFromMeanSquare(k.meanSquare(tone.getArrayOfReadPointers(), 2, 24000, 24000)), 0.0, 0.01);

    // States carry over: two halves give the mean square of the whole.
    meter::KWeighting whole, halves;
    whole.design(48000.0, 2);
    halves.design(48000.0, 2);
    const auto noisy = noise(0.5, 2, 4096, 3);
    const double all = whole.meanSquare(noisy.getArrayOfReadPointers(), 2, 0, 4096);
    const double first = halves.meanSquare(noisy.getArrayOfReadPointers(), 2, 0, 1000);
    const double second = halves.meanSquare(noisy.getArrayOfReadPointers(), 2, 1000, 3096);
    EXPECT_NEAR((first * 1000 + second * 3096) / 4096, all, 1e-12);
}

TEST(BandBank, CentresNeighboursAndBandsOff)
{
    EXPECT_NEAR(meter::BandBank::centre(0), 19.69, 0.01);
    EXPECT_NEAR(meter::BandBank::centre(17), 1000.0, 1e-9);
    EXPECT_NEAR(meter::BandBank::centre(30), 20158.74, 0.01);

    const double rate = 48000.0;
    meter::BandBank bank;
    bank.design(rate, 2);
    for (int centreBand : { 5, 17, 26 })
    {
        SCOPED_TRACE(centreBand);
        const auto tone = sine(rate, meter::BandBank::centre(centreBand), 1.0, 1, 96000);
        double out[31];
        bank.clearState();
        bank.process(tone.getArrayOfReadPointers(), 1, 0, 48000, out); // settle
        bank.process(tone.getArrayOfReadPointers(), 1, 48000, 48000, out);
        EXPECT_NEAR(10.0 * std::log10(out[centreBand]), -3.01, 0.02); // 0 dB at the centre
        for (int side : { centreBand - 1, centreBand + 1 })
        {
            const double below = 10.0 * std::log10(out[centreBand]) - 10.0 * std::log10(out[side]);
            EXPECT_GT(below, 6.0);
            if (centreBand == 17) // about 7 dB around 1 kHz; narrower near the top of the range
            {
                EXPECT_LT(below, 7.5);
            }
        }
    }

    // Bands off at common rates give exactly 0; at 48 kHz band 30 is active.
    struct Rate
    {
        double rate;
        int firstOff;
    };
    for (const Rate r : { Rate { 22050.0, 27 }, Rate { 32000.0, 29 }, Rate { 44100.0, 30 }, Rate { 48000.0, 31 } })
    {
        meter::BandBank b;
        b.design(r.rate, 1);
        const auto hiss = noise(0.5, 1, 4096, 11);
        double out[31];
        b.process(hiss.getArrayOfReadPointers(), 1, 0, 4096, out);
        for (int j = 0; j < 31; ++j)
            EXPECT_EQ(out[j] == 0.0, j >= r.firstOff) << r.rate << " band " << j;
    }

    // Only the designed channels are processed.
    meter::BandBank one;
    one.design(rate, 1);
    const auto two = noise(0.5, 2, 2048, 5);
    double both[31], first[31];
    one.process(two.getArrayOfReadPointers(), 2, 0, 2048, both);
    one.clearState();
    one.process(two.getArrayOfReadPointers(), 1, 0, 2048, first);
    for (int j = 0; j < 31; ++j)
        EXPECT_EQ(both[j], first[j]);
    double none[31];
    one.process(two.getArrayOfReadPointers(), 2, 0, 0, none);
    for (double v : none)
        EXPECT_EQ(v, 0.0);
}

TEST(BandBank, MatchesSoxBandPass)
{
    // sox's "bandpass" without -c is the same constant 0 dB peak band-pass: the same sine through
    // sox and through our band must lose the same.
    const double rate = 48000.0;
    const juce::File folder = juce::File(testing_support::temporaryHome()).getChildFile("bands");
    folder.createDirectory();
    const auto in = folder.getChildFile("in.wav"), out = folder.getChildFile("out.wav");
    for (int band : { 14, 17, 20 })
        for (double hz : { 800.0, 1000.0, 1250.0 })
        {
            SCOPED_TRACE(std::to_string(band) + " / " + std::to_string(hz));
            const auto tone = sine(rate, hz, 0.5, 1, 48000);
            ASSERT_TRUE(writeWav(in, tone, rate));
            run("sox '" + in.getFullPathName().toStdString() + "' -e floating-point -b 32 '" + out.getFullPathName().toStdString()
                + "' bandpass " + std::to_string(meter::BandBank::centre(band)) + " 4.318q");
            const auto filtered = readWav(out);
            ASSERT_EQ(filtered.getNumSamples(), 48000);
            const double soxDb = db(rms(filtered.getReadPointer(0, 24000), 24000) / rms(tone.getReadPointer(0, 24000), 24000));

            meter::BandBank bank;
            bank.design(rate, 1);
            double ms[31];
            bank.process(tone.getArrayOfReadPointers(), 1, 0, 24000, ms);
            bank.process(tone.getArrayOfReadPointers(), 1, 24000, 24000, ms);
            const double ourDb = 10.0 * std::log10(ms[band]) - db(rms(tone.getReadPointer(0, 24000), 24000));
            EXPECT_NEAR(ourDb, soxDb, 0.05);
        }
}
