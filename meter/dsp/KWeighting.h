#pragma once
/*  KWeighting: the loudness weighting of ITU-R BS.1770 (a high-shelf
    pre-filter and the RLB high-pass), re-derived for any sample rate, turning
    one span of audio into one K-weighted mean square: the sum over channels of
    each channel's mean square, all channel weights 1, no gating.

    Owned by the meter's processor: designed in prepareToPlay, run on the audio
    thread. The states carry over from call to call; a call with more channels
    than designed grows the states with zeros (the only allocation).
*/
#include <vector>

namespace meter
{
class KWeighting
{
public:
    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    /** Both stages for `sampleRate`, and max(1, channels) zeroed states. */
    void design(double sampleRate, int channels);

    /** Sum over channels 0..channels-1 of the mean square of the K-weighted samples
        start..start+count-1; 0 when count < 1 or channels < 1. */
    double meanSquare(const float* const* samples, int channels, int start, int count);

    /** Zero state of every channel; coefficients stay. */
    void clearState() noexcept;

    const Coefficients& preFilter() const noexcept { return pre; }
    const Coefficients& highPass() const noexcept { return rlb; }
    int stateChannels() const noexcept { return static_cast<int>(preStates.size()); }

private:
    struct State
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

    Coefficients pre, rlb;
    std::vector<State> preStates, rlbStates;
};
}
