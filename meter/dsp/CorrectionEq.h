#pragma once
/*  The meter's output stage: the correction gain with its multiplicative
    50 ms ramp (GainSmoother) and the three-band correction EQ (CorrectionEq:
    one ChannelEq per output channel, a high-pass, a "cuerpo" peaking band and
    a "brillo" high shelf in series).

    The EQ never switches abruptly: switching on fades from the dry signal to
    the filtered one (starting from cleared filter states), switching off fades
    back to dry, and new coefficients while filtering cross-fade from the old
    sections to the new ones, each over eqFadeSeconds. A change that arrives
    during a fade is taken when the fade ends.

    Owned by the meter's processor; prepare on the message thread before
    playback, everything else on the audio thread. No allocation outside prepare.
*/
#include "meter/dsp/Biquad.h"

#include <vector>

namespace meter
{
/** The five EQ values and the switch, as the processor holds them. */
struct EqSettings
{
    float pasoAlto = 0.0f; // Hz, 0 = off
    float cuerpoHz = 0.0f;
    float cuerpoDb = 0.0f;
    float brilloHz = 0.0f;
    float brilloDb = 0.0f;
    bool eqActiva = true;
};

/** True when the EQ is switched on and at least one band is set (pasoAlto > 0, cuerpoDb or brilloDb not 0). */
bool eqFilters(const EqSettings& settings) noexcept;

struct ChannelEq
{
    Biquad highPass, cuerpo, brillo;

    double process(double x) noexcept { return brillo.process(cuerpo.process(highPass.process(x))); }
    void clear() noexcept
    {
        highPass.clear();
        cuerpo.clear();
        brillo.clear();
    }
};

/** Coefficients of the three sections for `settings` at `sampleRate` (identity where a band is unset);
    the states are not touched. */
void designChannelEq(ChannelEq& eq, double sampleRate, const EqSettings& settings) noexcept;

//==============================================================================
class GainSmoother
{
public:
    /** Ramp length in samples; current and target both `gain`, no ramp. */
    void prepare(int rampLength, float gain) noexcept;

    /** A new target: a ramp of the full length from the gain reached so far (nothing when approximately
        the same as the target held; immediate when the ramp length is 0). */
    void setTarget(float target) noexcept;

    bool isRamping() const noexcept { return stepsLeft >= 1; }
    float getTarget() const noexcept { return target; }
    float getCurrent() const noexcept { return current; }
    int getRampLength() const noexcept { return length; }

    /** The gain of the next sample. */
    float next() noexcept;

    /** Multiplies `count` samples of every channel: by the target when no ramp runs (untouched when the
        target is 1 within 1e-6), sample by sample along the ramp otherwise. */
    void apply(float* const* channels, int channelCount, int count) noexcept;

private:
    float current = 1.0f, target = 1.0f, factor = 1.0f;
    int stepsLeft = 0, length = 0;
};

//==============================================================================
class CorrectionEq
{
public:
    static constexpr double fadeSeconds = 0.02;

    /** `channels` identity ChannelEq with zero state, designed revision 0, not filtering. */
    void prepare(double sampleRate, int channels);

    /** Redesigns when `revision` differs from the designed one, fades as the settings ask, and filters
        channels 0 .. min(channelCount, prepared channels) - 1 in place. */
    void process(float* const* channels, int channelCount, int count, const EqSettings& settings, int revision) noexcept;

    /** Zero state of every section (after a fault in the audio). */
    void clearState() noexcept;

    int designedRevision() const noexcept { return designed; }
    int channelCount() const noexcept { return static_cast<int>(eqs.size()); }
    const ChannelEq& channel(int index) const noexcept { return eqs[static_cast<std::size_t>(index)]; }
    /** True while the output is (at least partly) filtered. */
    bool isFiltering() const noexcept { return mode != Mode::off; }
    bool isFading() const noexcept { return mode == Mode::fadingIn || mode == Mode::fadingOut || mode == Mode::crossfading; }
    int fadeLength() const noexcept { return fadeSamples; }

private:
    enum class Mode
    {
        off,
        on,
        fadingIn,
        fadingOut,
        crossfading
    };

    void run(float* const* channels, int used, int from, int to) noexcept;

    double rate = 48000.0;
    std::vector<ChannelEq> eqs, previous;
    int designed = 0;
    Mode mode = Mode::off;
    bool freshStart = true;
    int fadeSamples = 960;
    int fadePosition = 0;
};
}
