#pragma once
/*  CalibrationDetector: recognises, from the sound that reaches one meter and
    the host's play-head position, which track of the calibration MIDI file
    this meter hears, and measures that track's loudness and 31-band spectrum.

    The calibration file starts every track with a common sync hit at beat 0
    and lets each track sound alone from 6 x (slot + 1) quarter-note beats
    after it: the detector tells the slot by the time between the sync hit and
    the track's own entry. All times are quarter-note beats.

    Its decisions do not depend on the host's block size: the audio is cut
    into fixed hops of 50 ms, each judged by the loudness of the last 100 ms
    (its own hop and the one before), and the measurement sums whole hops. The
    caller feeds spans that end at hop boundaries (samplesToHopEnd); the
    processor cuts each host block accordingly.

    Owned by the meter's processor, audio thread only, no allocation.
*/
#include <array>
#include <cstdint>
#include <limits>

namespace meter
{
enum DetectorState : int
{
    waitingSync = 0,
    synced = 1,
    waitingNote = 2,
    measuring = 3,
    measured = 4,
    notCalibration = 5
};

class CalibrationDetector
{
public:
    static constexpr int bandCount = 31;
    static constexpr double hopSeconds = 0.05;

    /** Hop length for `sampleRate` (max(1, round(0.05 x rate)) samples); clears the hop in progress. */
    void prepare(double sampleRate) noexcept;

    /** Back to waitingSync for `expectedSlot` (-1 any) among max(1, slotCount) slots. Keeps the last
        result, its slot and band levels. */
    void reset(int expectedSlot, int slotCount) noexcept;

    /** Samples left in the hop in progress: the longest span the next update may bring. */
    int samplesToHopEnd() const noexcept;

    /** One span of `count` samples from `startBeat` to `endBeat`, its K-weighted mean square, whether
        the transport plays, and (while measuring) the span's 31 band mean squares or null. */
    void update(double startBeat, double endBeat, double meanSquare, int count, bool playing,
                const double* bandMeanSquares) noexcept;

    //==============================================================================
    DetectorState state() const noexcept { return current; }
    int expectedSlot() const noexcept { return expected; }
    int slotCount() const noexcept { return slots; }
    int measuringSlot() const noexcept { return measuringSlotIndex; }
    int resultSlot() const noexcept { return resultSlotIndex; }
    /** Loudness of the last finished measurement in LUFS; NaN before the first. */
    double result() const noexcept { return resultLufs; }
    /** 31 after a measurement that brought bands, else 0. */
    int bandLevelCount() const noexcept { return bandLevels; }
    /** Band level j in dB of the last finished measurement (valid below bandLevelCount). */
    double bandLevel(int j) const noexcept { return bandDb[static_cast<std::size_t>(j)]; }
    double syncBeat() const noexcept { return syncTime; }
    double onsetBeat() const noexcept { return onsetTime; }

private:
    void clearHops() noexcept;
    void judgeHop() noexcept;

    DetectorState current = waitingSync;
    int expected = -1;
    int slots = 108;
    int measuringSlotIndex = -1;
    int resultSlotIndex = -1;
    double syncTime = 0.0, onsetTime = 0.0;
    double peak = -200.0;
    double lastEnd = -1.0;
    double floor = 0.0;
    double energy = 0.0;
    std::int64_t samples = 0;
    std::array<double, bandCount> bandSums {};
    std::int64_t bandSamples = 0;
    double resultLufs = std::numeric_limits<double>::quiet_NaN();
    std::array<double, bandCount> bandDb {};
    int bandLevels = 0;

    // The hop in progress and the one before it.
    int hopLength = 2400;
    int hopFilled = 0;
    double hopStart = 0.0, hopEnd = 0.0;
    double hopEnergy = 0.0;
    std::array<double, bandCount> hopBandSums {};
    std::int64_t hopBandSamples = 0;
    double previousEnergy = 0.0;
    int previousFilled = 0;
};
}
