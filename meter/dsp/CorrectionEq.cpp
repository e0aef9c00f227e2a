/*
 * Applies the correction gain and the correction EQ to sample buffers in place. GainSmoother
 * multiplies its gain by a constant factor per sample, which makes the ramp even in decibels.
 * CorrectionEq::process first settles the mode, redesigning or starting a fade only while none is
 * running, then lets run filter stretch by stretch, so that a fade can end in the middle of a
 * block. eqs holds the sections in force and previous the ones a cross-fade leaves behind; prepare
 * sizes both.
 */
#include "meter/dsp/CorrectionEq.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace meter
{
bool eqFilters(const EqSettings& s) noexcept
{
    return s.eqActiva && (s.pasoAlto > 0.0f || s.cuerpoDb != 0.0f || s.brilloDb != 0.0f);
}

void designChannelEq(ChannelEq& eq, double fs, const EqSettings& s) noexcept
{
    // A Q of 0.7071 gives a Butterworth response, 3 dB down at the cutoff with no resonance.
    if (s.pasoAlto > 0.0f)
        designHighPass(eq.highPass, fs, s.pasoAlto, 0.70710678);
    else
        eq.highPass.setIdentity();
    // A frequency of 0 would put both poles on the unit circle, so identity is used even when a
    // gain is set.
    if (s.cuerpoDb != 0.0f && s.cuerpoHz > 0.0f)
        designPeaking(eq.cuerpo, fs, s.cuerpoHz, 1.0, s.cuerpoDb);
    else
        eq.cuerpo.setIdentity();
    if (s.brilloDb != 0.0f && s.brilloHz > 0.0f)
        designHighShelf(eq.brillo, fs, s.brilloHz, s.brilloDb);
    else
        eq.brillo.setIdentity();
}

//==============================================================================
void GainSmoother::prepare(int rampLength, float gain) noexcept
{
    length = std::max(0, rampLength);
    current = target = gain;
    factor = 1.0f;
    stepsLeft = 0;
}

void GainSmoother::setTarget(float newTarget) noexcept
{
    const float difference = std::abs(newTarget - target);
    // The tolerance scales with the larger gain, so rounding noise in a repeated target does not
    // restart the ramp; the smallest normal float covers targets near 0.
    const float tolerance = std::max(std::numeric_limits<float>::min(),
                                     std::numeric_limits<float>::epsilon() * std::max(std::abs(newTarget), std::abs(target)));
    if (difference <= tolerance)
        return;
    target = newTarget;
    if (length > 0)
    {
        stepsLeft = length;
        // The factor is the length-th root of the ratio between target and current gain: from 1.0
        // to 0.5 in 2400 samples it is about 0.99971.
        factor = std::exp((std::log(std::abs(target)) - std::log(std::abs(current))) / static_cast<float>(length));
    }
    else
    {
        current = target;
        stepsLeft = 0;
    }
}

float GainSmoother::next() noexcept
{
    if (stepsLeft <= 0)
        return target;
    --stepsLeft;
    // The last step takes the target itself, because repeated multiplication would end slightly
    // beside it.
    current = stepsLeft == 0 ? target : current * factor;
    return current;
}

void GainSmoother::apply(float* const* channels, int channelCount, int count) noexcept
{
    if (count <= 0 || channels == nullptr)
        return;
    if (! isRamping())
    {
        if (std::abs(target - 1.0f) <= 1e-6f)
            return;
        for (int c = 0; c < channelCount; ++c)
            if (float* d = channels[c])
                for (int i = 0; i < count; ++i)
                    d[i] *= target;
        return;
    }
    // Samples form the outer loop because next() advances the ramp: called once per sample, it
    // gives all channels the same gain. If the ramp ends inside the block, next() returns the
    // target for the rest.
    for (int i = 0; i < count; ++i)
    {
        const float g = next();
        for (int c = 0; c < channelCount; ++c)
            if (float* d = channels[c])
                d[i] *= g;
    }
}

//==============================================================================
void CorrectionEq::prepare(double sampleRate, int channels)
{
    rate = sampleRate;
    eqs.assign(static_cast<std::size_t>(std::max(0, channels)), ChannelEq {});
    previous = eqs;
    designed = 0;
    mode = Mode::off;
    // Lets the first block after prepare start fully filtered, since there is no earlier dry
    // output to fade from.
    freshStart = true;
    // 960 samples at 48000 Hz. The minimum of 1 keeps the division in run defined at very low
    // rates.
    fadeSamples = std::max(1, static_cast<int>(std::floor(fadeSeconds * sampleRate)));
    fadePosition = 0;
}

void CorrectionEq::clearState() noexcept
{
    for (auto& e : eqs)
        e.clear();
    for (auto& e : previous)
        e.clear();
}

void CorrectionEq::process(float* const* channels, int channelCount, int count, const EqSettings& settings, int revision) noexcept
{
    if (count <= 0 || eqs.empty())
        return;
    const bool wanted = eqFilters(settings);

    // During a fade neither the revision nor the switch is looked at. designed keeps its old
    // value, so the first call after the fade still sees the difference and acts on it.
    if (! isFading())
    {
        if (revision != designed)
        {
            designed = revision;
            if (mode == Mode::on && wanted)
            {
                // The copy carries coefficients and history, so the old sound continues unbroken.
                // eqs keeps its history too, as designChannelEq replaces coefficients only.
                previous = eqs; // same size: no allocation
                for (auto& e : eqs)
                    designChannelEq(e, rate, settings);
                mode = Mode::crossfading;
                fadePosition = 0;
            }
            else
                for (auto& e : eqs)
                    designChannelEq(e, rate, settings);
        }
        if (mode == Mode::off && wanted)
        {
            // The sections do not run while the mode is off, so their history belongs to audio
            // long past and would ring into the new signal.
            for (auto& e : eqs)
                e.clear();
            mode = freshStart ? Mode::on : Mode::fadingIn;
            fadePosition = 0;
        }
        else if (mode == Mode::on && ! wanted)
        {
            mode = Mode::fadingOut;
            fadePosition = 0;
        }
    }
    freshStart = false;

    const int used = std::min(channelCount, static_cast<int>(eqs.size()));
    int done = 0;
    while (done < count && mode != Mode::off)
    {
        int to = count;
        // Ends the stretch where the fade ends. With 900 of 960 samples done, a block of 512 is
        // run as 60 fading samples and then 452 in the new mode; after a fade-out the loop stops
        // and those 452 stay dry.
        if (isFading())
            to = std::min(count, done + (fadeSamples - fadePosition));
        run(channels, used, done, to);
        if (isFading())
        {
            // Advanced only after run, which reads the position once for every channel and must
            // find the same start each time.
            fadePosition += to - done;
            if (fadePosition >= fadeSamples)
            {
                mode = mode == Mode::fadingOut ? Mode::off : Mode::on;
                fadePosition = 0;
            }
        }
        done = to;
    }
}

void CorrectionEq::run(float* const* channels, int used, int from, int to) noexcept
{
    const double step = 1.0 / fadeSamples;
    for (int c = 0; c < used; ++c)
    {
        float* d = channels[c];
        if (d == nullptr)
            continue;
        ChannelEq& eq = eqs[static_cast<std::size_t>(c)];
        ChannelEq& old = previous[static_cast<std::size_t>(c)];
        switch (mode)
        {
            case Mode::on:
                for (int i = from; i < to; ++i)
                    d[i] = static_cast<float>(eq.process(d[i]));
                break;
            case Mode::fadingIn:
                for (int i = from; i < to; ++i)
                {
                    // The + 1 makes the weight go from 1/960 to exactly 1 on the last sample of a
                    // 960-sample fade, so the switch to Mode::on continues without a step.
                    const double t = (fadePosition + (i - from) + 1) * step;
                    const double x = d[i];
                    d[i] = static_cast<float>(x + t * (eq.process(x) - x));
                }
                break;
            case Mode::fadingOut:
                for (int i = from; i < to; ++i)
                {
                    const double t = (fadePosition + (i - from) + 1) * step;
                    const double x = d[i];
                    const double y = eq.process(x);
                    d[i] = static_cast<float>(y + t * (x - y));
                }
                break;
            case Mode::crossfading:
                for (int i = from; i < to; ++i)
                {
                    const double t = (fadePosition + (i - from) + 1) * step;
                    const double x = d[i];
                    // Old and new sections both hear the dry input, so x has to be read before
                    // d[i] is overwritten.
                    const double before = old.process(x);
                    d[i] = static_cast<float>(before + t * (eq.process(x) - before));
                }
                break;
            case Mode::off: break;
        }
    }
}
}
