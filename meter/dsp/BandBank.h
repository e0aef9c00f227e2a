#pragma once
/*  BandBank: 31 third-octave band-pass filters per channel (band k centred at
    1000 x 2^((k - 17) / 3) Hz, k = 0..30; constant-peak-gain band-pass of
    Q 4.318, 0 dB at the centre). One call gives each band's mean square over a
    span, summed over channels. Bands at or above 0.45 x the sample rate are
    off and give 0.

    Owned by the meter's processor: designed in prepareToPlay, run on the audio
    thread only while a calibration measurement is in progress, cleared once at
    the start of each measurement. No allocation outside design().

    The sections of a channel are kept band by band side by side, so that one
    pass over the samples runs all 31 bands together.
*/
#include "meter/dsp/Biquad.h"

#include <array>
#include <vector>

namespace meter
{
class BandBank
{
public:
    static constexpr int bandCount = 31;

    /** Centre of band `index` in Hz. */
    static double centre(int index) noexcept;

    /** Stores the rate; max(1, channels) channels of 31 sections with zero state, every band designed. */
    void design(double sampleRate, int channels);

    /** out[j] = sum over channels 0..channels-1 (up to the designed ones) of band j's mean square
        over samples start..start+count-1; all 0 when count <= 0. */
    void process(const float* const* samples, int channels, int start, int count, double* out) noexcept;

    /** Zero state of every section; coefficients stay. */
    void clearState() noexcept;

    double sampleRate() const noexcept { return rate; }
    int channelCount() const noexcept { return static_cast<int>(lanes.size()); }

    /** A copy of band `index` of `channel` (coefficients and state). */
    Biquad section(int channel, int index) const noexcept;

private:
    static constexpr int width = 32; // 31 bands and one idle lane
    struct Lanes
    {
        alignas(32) std::array<double, width> b0 {}, b1 {}, b2 {}, a1 {}, a2 {};
        alignas(32) std::array<double, width> y1 {}, y2 {};
        double x1 = 0.0, x2 = 0.0; // every band of a channel hears the same input: one input history
    };

    double rate = 48000.0;
    std::vector<Lanes> lanes;
};
}
