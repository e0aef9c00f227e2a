// The calibration detector driven as the processor drives it: host blocks of
// several sizes cut at the detector's hop boundaries, play-head positions from
// the tempo, span mean squares from a script of levels over the beats.
#include "meter/dsp/CalibrationDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
struct Sound
{
    double from, to, meanSquare;
};

/** Mean square heard at a beat: the sum of the sounds that cover it. */
double levelAt(const std::vector<Sound>& script, double beat)
{
    double ms = 0.0;
    for (const auto& s : script)
        if (beat >= s.from && beat < s.to)
            ms += s.meanSquare;
    return ms;
}

struct Transition
{
    meter::DetectorState state;
    double beat; // start of the host block after which the state was seen
};

/** Plays the script from `fromBeat` to `toBeat` in host blocks of `block` samples. */
std::vector<Transition> play(meter::CalibrationDetector& d, const std::vector<Sound>& script, int block, double fromBeat,
                             double toBeat, double rate = 48000.0, double tempo = 120.0, bool withBands = false)
{
    std::vector<Transition> seen;
    const double beatsPerSample = tempo / 60.0 / rate;
    double bands[31];
    for (int j = 0; j < 31; ++j)
        bands[j] = 0.001 * (j + 1);
    auto last = d.state();
    for (long k = 0;; ++k)
    {
        const double start = fromBeat + static_cast<double>(k) * block * beatsPerSample;
        if (start >= toBeat)
            break;
        for (int offset = 0; offset < block;)
        {
            const int length = std::min(block - offset, d.samplesToHopEnd());
            double sum = 0.0;
            for (int i = 0; i < length; ++i)
                sum += levelAt(script, start + (offset + i) * beatsPerSample);
            const bool measuring = d.state() == meter::measuring;
            d.update(start + offset * beatsPerSample, start + (offset + length) * beatsPerSample, sum / length, length, true,
                     withBands && measuring ? bands : nullptr);
            offset += length;
        }
        if (d.state() != last)
        {
            last = d.state();
            seen.push_back({ last, start });
        }
    }
    return seen;
}

/** A calibration pass heard by one track: the sync hit at beat 0 and this track's note at `entry`. */
std::vector<Sound> calibration(double entry, double noteLength = 4.0)
{
    return { { 0.0, 0.5, 0.1 }, { entry, entry + noteLength, 0.05 } };
}

double lufs(double ms) { return 10.0 * std::log10(ms) - 0.691; }

const int blockSizes[] = { 32, 64, 512, 4096 };
}

TEST(CalibrationDetector, WorkedExampleIsTheSameForEveryBlockSize)
{
    // 120 bpm, 48000 Hz: a sync hit at beat 0 and an entry at beat 24 is slot 3, measured from
    // beat 25.5 to 27.6, the result due once the hop starting at beat 27.5 is complete.
    double firstResult = std::nan("");
    for (int block : blockSizes)
    {
        SCOPED_TRACE(block);
        meter::CalibrationDetector d;
        d.prepare(48000.0);
        d.reset(-1, 36);
        const auto seen = play(d, calibration(24.0), block, 0.0, 32.0, 48000.0, 120.0, true);
        ASSERT_EQ(seen.size(), 4u);
        EXPECT_EQ(seen[0].state, meter::synced);
        EXPECT_LT(seen[0].beat, 0.1);
        EXPECT_EQ(seen[1].state, meter::waitingNote);
        EXPECT_EQ(seen[2].state, meter::measuring);
        EXPECT_NEAR(seen[2].beat, 24.0, 0.1 + block / 24000.0);
        EXPECT_EQ(seen[3].state, meter::measured);
        const double blockBeats = block / 24000.0;
        EXPECT_GE(seen[3].beat + blockBeats, 27.6 - 1e-6);
        EXPECT_LT(seen[3].beat, 27.6 + 1e-6);
        EXPECT_EQ(d.measuringSlot(), 3);
        EXPECT_EQ(d.resultSlot(), 3);
        EXPECT_NEAR(d.onsetBeat(), 24.0, 1e-6);
        EXPECT_NEAR(d.result(), lufs(0.05), 1e-9);
        ASSERT_EQ(d.bandLevelCount(), 31);
        for (int j = 0; j < 31; ++j)
            EXPECT_NEAR(d.bandLevel(j), 10.0 * std::log10(0.001 * (j + 1)), 1e-9);
        if (std::isnan(firstResult))
            firstResult = d.result();
        EXPECT_NEAR(d.result(), firstResult, 1e-12);
    }
}

TEST(CalibrationDetector, EntryTimingToleranceAtEveryBlockSize)
{
    struct Case
    {
        double entry;
        int slotCount;
        meter::DetectorState state;
        int slot;
    };
    const Case cases[] = {
        { 6.0, 36, meter::measured, 0 },         { 7.3, 36, meter::measured, 0 },  // 1.3 beats late
        { 7.7, 36, meter::notCalibration, -1 },                                    // 1.7 beats late
        { 10.3, 36, meter::notCalibration, -1 }, { 10.7, 36, meter::measured, 1 }, // 1.3 beats early for slot 1
        { 12.0, 36, meter::measured, 1 },        { 13.4, 36, meter::measured, 1 }, // m = 2.23
        { 16.0, 36, meter::notCalibration, -1 },                                   // m = 2.67, 2 beats off
        { 18.0, 3, meter::measured, 2 },                                           // the last of 3 slots
        { 24.0, 3, meter::notCalibration, -1 },                                    // a fourth slot of 3
    };
    for (int block : blockSizes)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(block) + " samples, entry at " + std::to_string(c.entry));
            meter::CalibrationDetector d;
            d.prepare(48000.0);
            d.reset(-1, c.slotCount);
            play(d, calibration(c.entry), block, 0.0, c.entry + 5.0);
            EXPECT_EQ(d.state(), c.state);
            EXPECT_EQ(d.resultSlot(), c.slot);
        }
}

TEST(CalibrationDetector, ExpectedSlotWaitsForItsOwnEntry)
{
    std::vector<Sound> bus = { { 0.0, 0.5, 0.1 } };
    for (double entry : { 12.0, 18.0, 24.0, 30.0, 36.0 })
        bus.push_back({ entry, entry + 4.0, 0.05 });
    for (int block : { 64, 4096 })
    {
        meter::CalibrationDetector d;
        d.prepare(48000.0);
        d.reset(5, 36);
        play(d, bus, block, 0.0, 41.0);
        EXPECT_EQ(d.state(), meter::measured);
        EXPECT_EQ(d.resultSlot(), 5);
        EXPECT_NEAR(d.onsetBeat(), 36.0, 0.1);
    }
}

TEST(CalibrationDetector, MusicLateStartsAndTimeout)
{
    {
        meter::CalibrationDetector d; // continuous music within 3 dB of its first peak
        d.prepare(44100.0);
        d.reset(-1, 36);
        play(d, { { 0.0, 100.0, 0.05 } }, 512, 0.0, 8.0, 44100.0);
        EXPECT_EQ(d.state(), meter::notCalibration);
    }
    {
        meter::CalibrationDetector d; // playback started after the sync hit: waits, then takes the next sound
        d.prepare(48000.0);
        d.reset(-1, 36);
        const auto script = calibration(24.0);
        play(d, script, 512, 3.0, 20.0);
        EXPECT_EQ(d.state(), meter::waitingSync);
        play(d, script, 512, 20.0, 25.0);
        EXPECT_EQ(d.state(), meter::synced);
        EXPECT_NEAR(d.syncBeat(), 24.0, 0.1);
    }
    {
        meter::CalibrationDetector d; // no entry within 6 x slots + 12 beats
        d.prepare(48000.0);
        d.reset(-1, 2);
        play(d, { { 0.0, 0.5, 0.1 } }, 512, 0.0, 25.0);
        EXPECT_EQ(d.state(), meter::notCalibration);
    }
}

TEST(CalibrationDetector, JumpsEitherWayAndStopsStartOverButKeepTheResult)
{
    meter::CalibrationDetector d;
    d.prepare(48000.0);
    d.reset(-1, 36);
    play(d, calibration(6.0), 512, 0.0, 11.0);
    ASSERT_EQ(d.state(), meter::measured);
    const double result = d.result();

    const auto loudHop = [&d](double start) {
        d.update(start, start + 0.1, 0.1, 2400, true, nullptr); // one whole hop at 120 bpm
    };
    // A stop resets; the result stays.
    d.update(0.0, 0.0, 0.0, 512, false, nullptr);
    EXPECT_EQ(d.state(), meter::waitingSync);
    EXPECT_EQ(d.result(), result);
    EXPECT_EQ(d.resultSlot(), 0);

    struct Case
    {
        double jump;
        bool resets;
    };
    const Case cases[] = { { -0.25, false }, { -0.3, true }, { 0.25, false }, { 0.3, true }, { 8.0, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.jump);
        d.reset(-1, 36);
        loudHop(50.0);
        ASSERT_EQ(d.state(), meter::synced);
        loudHop(50.1 + c.jump);
        EXPECT_EQ(d.state() == meter::waitingSync, false) << "a new sync hit follows any reset";
        EXPECT_EQ(d.syncBeat(), c.resets ? 50.1 + c.jump : 50.0);
    }
    EXPECT_EQ(d.result(), result);

    d.reset(3, 72); // the processor's reconfigure keeps the result too
    EXPECT_EQ(d.state(), meter::waitingSync);
    EXPECT_EQ(d.expectedSlot(), 3);
    EXPECT_EQ(d.slotCount(), 72);
    EXPECT_EQ(d.measuringSlot(), -1);
    EXPECT_EQ(d.resultSlot(), 0);
    EXPECT_EQ(d.result(), result);
    d.reset(-1, 0);
    EXPECT_EQ(d.slotCount(), 1);
}
