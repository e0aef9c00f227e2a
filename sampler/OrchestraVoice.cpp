#include "sampler/OrchestraVoice.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sandrel
{
namespace
{
constexpr double twoPi = 6.283185307179586;
constexpr float silence = 0.00001f;
constexpr double maxShiftSemitones = 1200.0; // far beyond any transposition a bank can ask for
constexpr float loudestZoneDb = 6.0f;       // the highest level a zone may ask for (SFZ volume)

float gainFromCentibels(float centibels, float floorDb)
{
    const float db = -centibels / 10.0f;
    return db > floorDb ? std::pow(10.0f, std::min(db, loudestZoneDb) / 20.0f) : 0.0f;
}

void panGains(float pan, float& left, float& right)
{
    const float p = std::clamp(pan / 50.0f, -1.0f, 1.0f);
    left = 1.0f - std::max(p, 0.0f);
    right = 1.0f + std::min(p, 0.0f);
}
}

//==============================================================================
OrchestraSound::OrchestraSound(std::shared_ptr<SF2File> b, VoiceParams& p, juce::Synthesiser& s)
    : params(p), synth(s), bank(std::move(b))
{
}

//==============================================================================
OrchestraVoice::OrchestraVoice(VoiceParams& p, std::atomic<float>& scale) : params(p), releaseScale(scale) {}

OrchestraVoice::~OrchestraVoice() = default;

bool OrchestraVoice::canPlaySound(juce::SynthesiserSound* s) { return dynamic_cast<OrchestraSound*>(s) != nullptr; }

double OrchestraVoice::playbackRate() const noexcept
{
    const double r = getSampleRate();
    return r > 0.0 ? r : 44100.0;
}

double OrchestraVoice::pitchIncrement(double x) const noexcept
{
    if (zone == nullptr)
        return 1.0;
    double semitones = pitchOffsetCents / 100.0 + (x - zone->rootKey) * zone->scaleTuning / 100.0
                       + zone->coarseTune + zone->fineTune / 100.0 + zone->pitchCorrection / 100.0
                       + wheelSemitones;
    // A damaged bank's tuning values must not make the read position infinite (or not a number).
    semitones = std::isfinite(semitones) ? std::clamp(semitones, -maxShiftSemitones, maxShiftSemitones) : 0.0;
    return std::pow(2.0, semitones / 12.0) * zone->sampleRate / playbackRate();
}

double OrchestraVoice::currentNoteValue() const noexcept
{
    return glideProgress < 1.0 ? glideFrom + (glideTo - glideFrom) * glideProgress : (double) note;
}

const SampleZone* OrchestraVoice::findZone(const ZoneList& zones, int n, int vel, bool isSfz)
{
    int lowest = 128, highest = -1;
    for (const auto& z : zones)
    {
        if (vel < z.loVel || vel > z.hiVel)
            continue;
        if (n >= z.loKey && n <= z.hiKey)
            return &z;
        lowest = std::min(lowest, (int) z.loKey);
        highest = std::max(highest, (int) z.hiKey);
    }
    if (! isSfz || highest < 0)
        return nullptr;
    int k;
    if (n < lowest && lowest - n <= 12)
        k = lowest;
    else if (n > highest && n - highest <= 12)
        k = highest;
    else
        return nullptr;
    for (const auto& z : zones)
        if (vel >= z.loVel && vel <= z.hiVel && k >= z.loKey && k <= z.hiKey)
            return &z;
    return nullptr;
}

int OrchestraVoice::findZones(const ZoneList& zones, int n, int vel, bool isSfz, const SampleZone** found,
                              int maxZones)
{
    int count = 0, lowest = 128, highest = -1;
    for (const auto& z : zones)
    {
        if (vel < z.loVel || vel > z.hiVel)
            continue;
        if (n >= z.loKey && n <= z.hiKey)
        {
            if (count < maxZones)
                found[count++] = &z;
            continue;
        }
        lowest = std::min(lowest, (int) z.loKey);
        highest = std::max(highest, (int) z.hiKey);
    }
    if (count > 0 || ! isSfz || highest < 0)
        return count;
    int k;
    if (n < lowest && lowest - n <= 12)
        k = lowest;
    else if (n > highest && n - highest <= 12)
        k = highest;
    else
        return 0;
    for (const auto& z : zones)
        if (vel >= z.loVel && vel <= z.hiVel && k >= z.loKey && k <= z.hiKey && count < maxZones)
            found[count++] = &z;
    return count;
}

void OrchestraVoice::assignZone(std::shared_ptr<SF2File> b, const SampleZone* z, bool withMorph, std::uint32_t s)
{
    assignedBank = std::move(b);
    assignedZone = z;
    assignedWithMorph = withMorph;
    assignedSerial = s;
    hasAssignment = true;
}

//==============================================================================
void PartSynthesiser::noteOn(int midiChannel, int midiNoteNumber, float velocity)
{
    const juce::ScopedLock sl(lock);
    auto* sound = sounds.isEmpty() ? nullptr : dynamic_cast<OrchestraSound*>(sounds.getFirst().get());
    if (sound == nullptr)
    {
        juce::Synthesiser::noteOn(midiChannel, midiNoteNumber, velocity);
        return;
    }

    // A note still ringing (pedal) is released first, as the framework does.
    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel(midiChannel))
            stopVoice(voice, 1.0f, true);

    auto bank = sound->getBank();
    if (bank == nullptr)
        return;
    const int vel = std::clamp((int) std::lround(velocity * 127.0f), 0, 127);
    const SampleZone* found[maxZonesPerNote];
    const int count = OrchestraVoice::findZones(bank->getZones(sound->preset.load()), midiNoteNumber, vel,
                                                bank->isSfz(), found, maxZonesPerNote);
    const std::uint32_t serial = ++noteSerial;
    for (int i = 0; i < count; ++i)
    {
        auto* voice = dynamic_cast<OrchestraVoice*>(findFreeVoice(sound, midiChannel, midiNoteNumber, isNoteStealingEnabled()));
        if (voice == nullptr)
            break;
        voice->assignZone(bank, found[i], i == 0, serial);
        startVoice(voice, sound, midiChannel, midiNoteNumber, velocity);
    }
}

void PartSynthesiser::renderVoices(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    for (auto* voice : voices)
        if (voice->isVoiceActive())
            voice->renderNextBlock(output, startSample, numSamples);
}

int PartSynthesiser::getActiveVoiceCount() const
{
    int count = 0;
    for (auto* voice : voices)
        count += voice->isVoiceActive() ? 1 : 0;
    return count;
}

//==============================================================================
void OrchestraVoice::kill()
{
    stage = idle;
    zone = nullptr;
    morphZone = nullptr;
    bankRef.reset();
    assignedBank.reset();
    hasAssignment = false;
    pos = morphPos = 0.0;
    level = 0.0f;
    clearCurrentNote();
}

void OrchestraVoice::startNote(int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel)
{
    bankRef.reset();
    zone = morphZone = nullptr;
    const bool assigned = std::exchange(hasAssignment, false);
    serial = assigned ? assignedSerial : 0;

    auto* sound = dynamic_cast<OrchestraSound*>(s);
    if (sound != nullptr)
    {
        bankRef = assigned ? std::move(assignedBank) : sound->getBank();
        assignedBank.reset();
        if (bankRef != nullptr)
        {
            const int vel = std::clamp((int) std::lround(velocity * 127.0f), 0, 127);
            const bool sfz = bankRef->isSfz();
            zone = assigned ? assignedZone : findZone(bankRef->getZones(sound->preset.load()), midiNoteNumber, vel, sfz);
            morphLevel = std::clamp(sound->morphMix.load(), 0.0f, 1.0f);
            const int morph = sound->morphPreset.load();
            if (morph >= 0 && morphLevel > 0.001f && (! assigned || assignedWithMorph))
                morphZone = findZone(bankRef->getZones(morph), midiNoteNumber, vel, sfz);

            if (zone != nullptr && zone->exclusiveClass > 0)
            {
                auto& synth = sound->synth;
                for (int i = 0; i < synth.getNumVoices(); ++i)
                {
                    auto* other = dynamic_cast<OrchestraVoice*>(synth.getVoice(i));
                    if (other == nullptr || other == this || other->zone == nullptr)
                        continue;
                    if (serial != 0 && other->serial == serial)
                        continue; // a zone of the same note-on
                    if (other->zone->exclusiveClass == zone->exclusiveClass
                        && other->getCurrentlyPlayingSound() != nullptr && other->getCurrentlyPlayingNote() >= 0)
                        other->kill();
                }
            }
        }
    }

    if (zone == nullptr)
    {
        kill();
        return;
    }

    const double r = std::max(getSampleRate(), 1.0);
    note = midiNoteNumber;
    wheelSemitones = (float) ((wheel - 8192) / 8192.0 * 2.0);
    velocityGain = std::pow(std::clamp(velocity, 0.0f, 1.0f), 1.4f);
    attenuationGain = gainFromCentibels(zone->attenuation, -100.0f);
    sustainLevel = std::min(gainFromCentibels(zone->sustain, -200.0f), 1.0f); // never above the peak
    panGains(zone->pan, panLeft, panRight);
    if (morphZone != nullptr)
    {
        morphAttenuationGain = gainFromCentibels(morphZone->attenuation, -100.0f);
        panGains(morphZone->pan, morphPanLeft, morphPanRight);
    }

    // Hold and decay shorten (or lengthen) with the key: key 60 keeps them as they are.
    const double keyHold = std::exp2(std::clamp((60 - midiNoteNumber) * (double) zone->keynumToHold, -12000.0, 12000.0) / 1200.0);
    const double keyDecay = std::exp2(std::clamp((60 - midiNoteNumber) * (double) zone->keynumToDecay, -12000.0, 12000.0) / 1200.0);
    delaySamples = (std::int64_t) (zone->delay * r);
    holdSamples = (std::int64_t) (zone->hold * keyHold * r);
    attackBase = zone->attack > 0.0f ? (float) (1.0 / std::max(zone->attack * r, 1.0)) : 1.0f;

    releaseFactor = std::clamp((double) params.releaseFactor.load(), 0.15, 2.0);
    pitchOffsetCents = std::clamp((double) params.pitchOffsetCents.load(), -50.0, 50.0);
    attackFactor = std::clamp((double) params.attackFactor.load(), 0.25, 8.0);
    vibratoDepth = std::clamp((double) params.vibratoDepth.load(), 0.0, 80.0);
    tremoloDepth = std::clamp((double) params.tremoloDepth.load(), 0.0, 1.0);
    vibratoIncrement = std::clamp((double) params.vibratoRate.load(), 0.1, 20.0) * twoPi / r;
    tremoloIncrement = std::clamp((double) params.tremoloRate.load(), 0.1, 20.0) * twoPi / r;
    vibratoPhase = params.vibratoPhase.load();
    tremoloPhase = params.tremoloPhase.load();
    const double g = std::clamp((double) params.glideTime.load(), 0.0, 2.0);

    glideProgress = 1.0;
    if (g > 0.001 && previousNote >= 0.0 && std::abs(previousNote - note) < 13.0)
    {
        glideFrom = previousNote;
        glideTo = note;
        glideIncrement = 1.0 / std::max(g * r, 1.0);
        glideProgress = 0.0;
    }
    previousNote = note;

    attackIncrement = (float) (attackFactor * attackBase);
    decayCoefficient = (float) std::exp(std::log(0.00001) / std::max(zone->decay * keyDecay * r, 1.0));
    releaseTime = std::max(releaseScale.load() * zone->release, 0.005f);

    pos = morphPos = 0.0;
    level = 0.0f;
    stage = delaySamples < 1 ? attackStage : delayStage;
    increment = pitchIncrement(currentNoteValue());
}

void OrchestraVoice::stopNote(float, bool allowTailOff)
{
    if (allowTailOff && zone != nullptr)
    {
        if (zone->oneShot)
            return; // a one-shot plays to the end of its data
        if (level < silence)
        {
            kill();
            return;
        }
        const double samples = std::max(releaseTime * releaseFactor * std::max(getSampleRate(), 1.0), 1.0);
        releaseCoefficient = (float) std::exp(std::log(silence / level) / samples);
        stage = releaseStage;
        return;
    }
    kill();
}

void OrchestraVoice::pitchWheelMoved(int w)
{
    wheelSemitones = (float) ((w - 8192) / 8192.0 * 2.0);
    increment = pitchIncrement(currentNoteValue());
}

int OrchestraVoice::fillEnvelope(float* env, int m) noexcept
{
    int i = 0;
    while (i < m)
    {
        switch (stage)
        {
            case delayStage:
            {
                const int run = (int) std::min<std::int64_t>(std::max<std::int64_t>(delaySamples, 1), m - i);
                level = 0.0f;
                std::fill(env + i, env + i + run, 0.0f);
                i += run;
                delaySamples -= run;
                if (delaySamples < 1)
                    stage = attackStage;
                break;
            }
            case attackStage:
                while (i < m)
                {
                    level += attackIncrement;
                    if (level >= 1.0f)
                    {
                        level = 1.0f;
                        env[i++] = level;
                        stage = holdSamples >= 1 ? holdStage : decayStage;
                        break;
                    }
                    env[i++] = level;
                }
                break;
            case holdStage:
            {
                const int run = (int) std::min<std::int64_t>(std::max<std::int64_t>(holdSamples, 1), m - i);
                std::fill(env + i, env + i + run, level);
                i += run;
                holdSamples -= run;
                if (holdSamples < 1)
                    stage = decayStage;
                break;
            }
            case decayStage:
                while (i < m)
                {
                    level *= decayCoefficient;
                    if (level <= sustainLevel)
                    {
                        level = sustainLevel;
                        env[i++] = level;
                        stage = sustainStage;
                        break;
                    }
                    env[i++] = level;
                }
                break;
            case sustainStage:
                level = sustainLevel;
                if (sustainLevel <= silence)
                    return i; // a decaying one-shot ends here
                std::fill(env + i, env + m, level);
                i = m;
                break;
            case releaseStage:
                while (i < m)
                {
                    level *= releaseCoefficient;
                    if (level <= silence)
                        return i;
                    env[i++] = level;
                }
                break;
            default:
                return i;
        }
    }
    return m;
}

int OrchestraVoice::readZone(const SampleZone& z, double& position, double step, bool loopActive, const float* gain,
                             float* mono, int m) noexcept
{
    const std::int16_t* data = z.data;
    const std::int32_t length = z.length;
    const std::int32_t last = length - 1;
    const double limit = loopActive ? (double) z.loopEnd : (double) length;
    double p = position;
    int i = 0;
    while (i < m)
    {
        if (loopActive && p >= z.loopEnd)
            p = std::fmod(p - z.loopStart, (double) (z.loopEnd - z.loopStart)) + z.loopStart;
        if (p >= length)
        {
            if (! loopActive)
            {
                position = p;
                return i;
            }
            p = z.loopStart;
        }
        // Samples until the loop end or the data end: none of them needs a check.
        const double ahead = std::ceil((limit - p) / step);
        const int run = ahead < (double) (m - i) ? std::max(1, (int) ahead) : m - i;
        for (int j = 0; j < run; ++j, ++i)
        {
            const int k = std::min((int) p, last);
            const float a = data[k];
            const float b = data[std::min(k + 1, last)];
            mono[i] += (a + (b - a) * (float) (p - k)) * gain[i];
            p += step;
        }
    }
    position = p;
    return m;
}

void OrchestraVoice::renderNextBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (stage == idle || zone == nullptr || numSamples < 1)
        return;

    // The render runs in sub-blocks of 32 samples: envelope levels per sample, pitch (glide,
    // vibrato) and tremolo once per sub-block, the zone read without per-sample checks.
    constexpr int subBlock = 32;
    constexpr float toFloat = 1.0f / 32768.0f;
    increment = pitchIncrement(currentNoteValue());
    attackIncrement = (float) (attackFactor * attackBase);
    const bool looping = (zone->loopMode & 1) != 0 && zone->loopStart < zone->loopEnd;
    const bool stereo = output.getNumChannels() >= 2;
    float* left = output.getWritePointer(0, startSample);
    float* right = stereo ? output.getWritePointer(1, startSample) : nullptr;
    const float noteGain = toFloat * velocityGain * attenuationGain;
    const float morphGain = toFloat * velocityGain * morphAttenuationGain * morphLevel;

    float env[subBlock], gain[subBlock], mono[subBlock], morphMono[subBlock];
    for (int done = 0; done < numSamples;)
    {
        const int m = std::min(subBlock, numSamples - done);

        double step = increment;
        if (glideProgress < 1.0)
        {
            glideProgress = std::min(1.0, glideProgress + glideIncrement * m);
            increment = pitchIncrement(currentNoteValue());
            step = increment;
        }
        else if (vibratoDepth > 0.0)
        {
            step = increment * std::exp2(std::sin(vibratoPhase) * vibratoDepth / 1200.0);
            vibratoPhase = std::fmod(vibratoPhase + vibratoIncrement * m, twoPi);
        }
        float tremoloFrom = 1.0f, tremoloTo = 1.0f;
        if (tremoloDepth > 0.0)
        {
            tremoloFrom = (float) (std::sin(tremoloPhase) * tremoloDepth + 1.0 - tremoloDepth);
            tremoloPhase = std::fmod(tremoloPhase + tremoloIncrement * m, twoPi);
            tremoloTo = (float) (std::sin(tremoloPhase) * tremoloDepth + 1.0 - tremoloDepth);
        }

        const int sounding = fillEnvelope(env, m);
        const bool loopActive = looping && ! (zone->loopMode == 3 && stage == releaseStage);
        const float tremoloStep = (tremoloTo - tremoloFrom) / (float) m;
        for (int i = 0; i < sounding; ++i)
        {
            gain[i] = env[i] * noteGain * (tremoloFrom + tremoloStep * (float) i);
            mono[i] = 0.0f;
        }

        const int read = readZone(*zone, pos, step, loopActive, gain, mono, sounding);

        int morphRead = 0;
        if (morphZone != nullptr && morphPos < morphZone->length && morphLevel > 0.001f)
        {
            for (int i = 0; i < read; ++i)
            {
                gain[i] = env[i] * morphGain;
                morphMono[i] = 0.0f;
            }
            morphRead = readZone(*morphZone, morphPos, step, false, gain, morphMono, read);
            if (morphRead < read)
                morphPos = morphZone->length; // the layer stops for good at the end of its data
        }

        if (stereo)
        {
            for (int i = 0; i < read; ++i)
            {
                left[done + i] += mono[i] * panLeft;
                right[done + i] += mono[i] * panRight;
            }
            for (int i = 0; i < morphRead; ++i)
            {
                left[done + i] += morphMono[i] * morphPanLeft;
                right[done + i] += morphMono[i] * morphPanRight;
            }
        }
        else
        {
            const float both = (panLeft + panRight) * 0.5f, morphBoth = (morphPanLeft + morphPanRight) * 0.5f;
            for (int i = 0; i < read; ++i)
                left[done + i] += mono[i] * both;
            for (int i = 0; i < morphRead; ++i)
                left[done + i] += morphMono[i] * morphBoth;
        }

        if (read < m)
        {
            kill();
            return;
        }
        done += m;
    }
}

} // namespace sandrel
