/*
 * Runs a state machine over fixed hops: it waits for a loud hop, requires the level to fall, times
 * the next strong rise to find the slot, then averages a fixed stretch of that note. update
 * gathers spans into the hop in progress and calls judgeHop when it is full; judgeHop alone moves
 * the state forward, while a stop or a jump sends it back through reset. Call prepare first and
 * cut spans with samplesToHopEnd, because update never splits one.
 */
#include "meter/dsp/CalibrationDetector.h"

#include <algorithm>
#include <cmath>

namespace meter
{
namespace
{
/** Beat comparisons allow for the rounding of positions interpolated inside host blocks. */
constexpr double beatSlack = 1e-6;

// Applies the -0.691 offset of BS.1770. Silence and non-finite input both give about -200.7, so
// later comparisons never meet NaN or infinity.
double loudness(double meanSquare) noexcept
{
    const double ms = std::isfinite(meanSquare) ? meanSquare : 0.0;
    return 10.0 * std::log10(std::max(ms, 1e-20)) - 0.691;
}
}

void CalibrationDetector::prepare(double sampleRate) noexcept
{
    const double length = std::isfinite(sampleRate) ? std::round(hopSeconds * sampleRate) : 1.0;
    // Clamping before the cast keeps the conversion within int range. 44100 Hz gives hops of 2205
    // samples.
    hopLength = static_cast<int>(std::clamp(length, 1.0, 1.0e7));
    clearHops();
}

// The hop in progress, the one before it and lastEnd stay as they are, so a reset during playback
// is not mistaken for a jump.
void CalibrationDetector::reset(int expectedSlot, int slotCount) noexcept
{
    expected = expectedSlot;
    measuringSlotIndex = -1;
    slots = std::max(1, slotCount);
    peak = -200.0;
    current = waitingSync;
    floor = 0.0;
    energy = 0.0;
    samples = 0;
}

int CalibrationDetector::samplesToHopEnd() const noexcept { return std::max(1, hopLength - hopFilled); }

void CalibrationDetector::clearHops() noexcept
{
    hopFilled = 0;
    hopStart = hopEnd = 0.0;
    hopEnergy = 0.0;
    hopBandSums.fill(0.0);
    hopBandSamples = 0;
    previousEnergy = 0.0;
    previousFilled = 0;
}

void CalibrationDetector::update(double start, double end, double meanSquare, int count, bool playing,
                                 const double* bands) noexcept
{
    // A stop, or a jump of the play head by more than a quarter beat either way, starts over.
    if (! playing || (lastEnd >= 0.0 && std::abs(start - lastEnd) > 0.25))
    {
        if (current != waitingSync)
            reset(expected, slots);
        clearHops();
        if (! playing)
        {
            // -1 means there is no earlier span to compare with, so playback may resume at any
            // position without counting as a jump.
            lastEnd = -1.0;
            return;
        }
    }
    lastEnd = end;
    if (count <= 0)
        return;

    // A non-finite or negative value counts as silence, but its samples still count towards the
    // hop.
    const double ms = std::isfinite(meanSquare) && meanSquare > 0.0 ? meanSquare : 0.0;
    if (hopFilled == 0)
        hopStart = start;
    hopEnd = end;
    // Weighting by length makes the hop independent of how it was cut: 1000 samples at 0.2 and
    // 1400 at 0.1 sum to 340, a mean of 0.142 over 2400.
    hopEnergy += static_cast<double>(count) * ms;
    hopFilled += count;
    if (bands != nullptr)
    {
        for (int j = 0; j < bandCount; ++j)
            hopBandSums[static_cast<std::size_t>(j)] += std::isfinite(bands[j]) ? static_cast<double>(count) * bands[j] : 0.0;
        hopBandSamples += count;
    }

    if (hopFilled >= hopLength)
    {
        // Judging has to precede the handover below, or the hop would be averaged with itself
        // instead of with its predecessor.
        judgeHop();
        previousEnergy = hopEnergy;
        previousFilled = hopFilled;
        hopFilled = 0;
        hopEnergy = 0.0;
        hopBandSums.fill(0.0);
        hopBandSamples = 0;
    }
}

void CalibrationDetector::judgeHop() noexcept
{
    // After clearHops the previous length is 0, so the first hop is judged on its own.
    const double g = loudness((hopEnergy + previousEnergy) / static_cast<double>(hopFilled + previousFilled));
    const double start = hopStart, end = hopEnd;

    switch (current)
    {
        case waitingSync:
            if (g > -60.0)
            {
                syncTime = start;
                peak = g;
                current = synced;
            }
            break;

        case synced:
            // The peak follows the loudest hop of the first four beats. The first hop after them
            // must lie at least 3 dB below it.
            peak = std::max(peak, g);
            if (start > syncTime + 4.0 + beatSlack)
            {
                if (g > peak - 3.0)
                    current = notCalibration; // the level never fell: music, not the sync hit
                else
                {
                    current = waitingNote;
                    floor = g;
                }
            }
            break;

        // The wait ends twelve beats after the last slot's entry: 660 beats after the sync for 108
        // slots.
        case waitingNote:
        {
            // The floor follows the quietest hop, so a decaying sync tail keeps lowering the first
            // threshold. With a peak of -20 and a floor of -60 the note must exceed both -48 and
            // -38, so -38 decides.
            floor = std::min(floor, g);
            if (g > floor + 12.0 && g > peak - 18.0)
            {
                // A rise 12.4 beats after the sync gives m = 2.07 and k = 2, which is 0.4 beats
                // off and means slot 1. At 13.6 beats the distance is 1.6 and the rise is
                // rejected.
                const double m = (start - syncTime) / 6.0;
                const double k = std::round(m); // halves away from zero
                if (std::abs(m - k) * 6.0 < 1.5 && k >= 1.0 && k <= static_cast<double>(slots))
                {
                    const int slot = static_cast<int>(k) - 1;
                    if (expected >= 0 && slot != expected)
                    {
                        floor = g; // another part on the same bus: keep waiting
                        return;
                    }
                    onsetTime = start;
                    measuringSlotIndex = slot;
                    energy = 0.0;
                    samples = 0;
                    bandSums.fill(0.0);
                    bandSamples = 0;
                    current = measuring;
                }
                else
                    current = notCalibration;
            }
            else if (start > syncTime + 6.0 * slots + 12.0)
                current = notCalibration;
            break;
        }

        case measuring:
            // Only hops lying wholly inside the window count, which leaves out the attack: an
            // onset at beat 12 is measured from 13.5 to 15.6.
            if (start >= onsetTime + 1.5 - beatSlack && end <= onsetTime + 3.6 + beatSlack)
            {
                energy += hopEnergy;
                samples += hopFilled;
                if (hopBandSamples > 0)
                {
                    for (int j = 0; j < bandCount; ++j)
                        bandSums[static_cast<std::size_t>(j)] += hopBandSums[static_cast<std::size_t>(j)];
                    bandSamples += hopBandSamples;
                }
            }
            if (start >= onsetTime + 3.5 - beatSlack)
            {
                if (samples > 0)
                {
                    resultSlotIndex = measuringSlotIndex;
                    resultLufs = loudness(energy / static_cast<double>(samples));
                    // Zeroed first, so that a measurement without bands does not present the
                    // levels of an earlier one.
                    bandLevels = 0;
                    if (bandSamples > 0)
                    {
                        for (int j = 0; j < bandCount; ++j)
                        {
                            const double b = bandSums[static_cast<std::size_t>(j)] / static_cast<double>(bandSamples);
                            bandDb[static_cast<std::size_t>(j)] = 10.0 * std::log10(std::max(b, 1e-20));
                        }
                        bandLevels = bandCount;
                    }
                }
                current = measured;
            }
            break;

        case measured:
        case notCalibration: break;
    }
}
}
