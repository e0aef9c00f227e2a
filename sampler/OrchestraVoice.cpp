#include "sampler/OrchestraVoice.h"

#include <algorithm>
#include <cmath>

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

void OrchestraVoice::kill()
{
    stage = idle;
    zone = nullptr;
    morphZone = nullptr;
    bankRef.reset();
    pos = morphPos = 0.0;
    level = 0.0f;
    clearCurrentNote();
}

void OrchestraVoice::startNote(int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel)
{
    bankRef.reset();
    zone = morphZone = nullptr;

    auto* sound = dynamic_cast<OrchestraSound*>(s);
    if (sound != nullptr)
    {
        bankRef = sound->getBank();
        if (bankRef != nullptr)
        {
            const int vel = std::clamp((int) std::lround(velocity * 127.0f), 0, 127);
            const bool sfz = bankRef->isSfz();
            zone = findZone(bankRef->getZones(sound->preset.load()), midiNoteNumber, vel, sfz);
            morphLevel = std::clamp(sound->morphMix.load(), 0.0f, 1.0f);
            const int morph = sound->morphPreset.load();
            if (morph >= 0 && morphLevel > 0.001f)
                morphZone = findZone(bankRef->getZones(morph), midiNoteNumber, vel, sfz);

            if (zone != nullptr && zone->exclusiveClass > 0)
            {
                auto& synth = sound->synth;
                for (int i = 0; i < synth.getNumVoices(); ++i)
                {
                    auto* other = dynamic_cast<OrchestraVoice*>(synth.getVoice(i));
                    if (other == nullptr || other == this || other->zone == nullptr)
                        continue;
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

    delaySamples = (std::int64_t) (zone->delay * r);
    holdSamples = (std::int64_t) (zone->hold * r);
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
    decayCoefficient = (float) std::exp(std::log(0.00001) / std::max(zone->decay * r, 1.0));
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

void OrchestraVoice::renderNextBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (stage == idle || zone == nullptr || numSamples < 1)
        return;

    increment = pitchIncrement(currentNoteValue());
    attackIncrement = (float) (attackFactor * attackBase);
    const bool looping = (zone->loopMode & 1) != 0 && zone->loopStart < zone->loopEnd;
    const bool stereo = output.getNumChannels() >= 2;
    float* left = output.getWritePointer(0);
    float* right = stereo ? output.getWritePointer(1) : nullptr;
    const std::int16_t* data = zone->data;
    const std::int32_t length = zone->length;

    for (int i = 0; i < numSamples; ++i)
    {
        switch (stage)
        {
            case delayStage:
                delaySamples -= 1;
                level = 0.0f;
                if (delaySamples < 1)
                    stage = attackStage;
                break;
            case attackStage:
                level += attackIncrement;
                if (level >= 1.0f)
                {
                    level = 1.0f;
                    stage = holdSamples >= 1 ? holdStage : decayStage;
                }
                break;
            case holdStage:
                holdSamples -= 1;
                if (holdSamples < 1)
                    stage = decayStage;
                break;
            case decayStage:
                level *= decayCoefficient;
                if (level <= sustainLevel)
                {
                    level = sustainLevel;
                    stage = sustainStage;
                }
                break;
            case sustainStage:
                level = sustainLevel;
                if (sustainLevel <= silence)
                {
                    kill();
                    return;
                }
                break;
            case releaseStage:
                level *= releaseCoefficient;
                if (level <= silence)
                {
                    kill();
                    return;
                }
                break;
            default:
                break;
        }

        const bool loopActive = looping && ! (zone->loopMode == 3 && stage == releaseStage);
        if (loopActive && pos >= zone->loopEnd)
            pos = std::fmod(pos - zone->loopStart, (double) (zone->loopEnd - zone->loopStart)) + zone->loopStart;
        if (pos >= length)
        {
            if (! loopActive)
            {
                kill();
                return;
            }
            pos = zone->loopStart;
        }

        const int k = (int) pos;
        float v = data[k];
        if (k + 1 < length)
            v += (float) ((data[k + 1] - v) * (pos - k));

        double step = increment;
        if (vibratoDepth > 0.0)
        {
            const double c = std::sin(vibratoPhase);
            vibratoPhase += vibratoIncrement;
            if (vibratoPhase > twoPi)
                vibratoPhase -= twoPi;
            step = increment * std::pow(2.0, c * vibratoDepth / 1200.0);
        }
        float tremoloGain = 1.0f;
        if (tremoloDepth > 0.0)
        {
            const double c = std::sin(tremoloPhase);
            tremoloPhase += tremoloIncrement;
            if (tremoloPhase > twoPi)
                tremoloPhase -= twoPi;
            tremoloGain = (float) (c * tremoloDepth + 1.0 - tremoloDepth);
        }
        if (glideProgress < 1.0)
        {
            glideProgress = std::min(1.0, glideProgress + glideIncrement);
            increment = pitchIncrement(currentNoteValue());
            step = increment;
        }

        if (morphZone != nullptr && morphPos < morphZone->length && morphLevel > 0.001f)
        {
            const int mk = (int) morphPos;
            float mv = morphZone->data[mk];
            if (mk + 1 < morphZone->length)
                mv += (float) ((morphZone->data[mk + 1] - mv) * (morphPos - mk));
            const float m = mv / 32768.0f * level * velocityGain * morphAttenuationGain * morphLevel;
            if (stereo)
            {
                left[startSample + i] += m * morphPanLeft;
                right[startSample + i] += m * morphPanRight;
            }
            else
                left[startSample + i] += (morphPanLeft + morphPanRight) * m * 0.5f;
            morphPos += step;
        }

        const float x = v / 32768.0f * level * velocityGain * attenuationGain * tremoloGain;
        if (stereo)
        {
            left[startSample + i] += x * panLeft;
            right[startSample + i] += x * panRight;
        }
        else
            left[startSample + i] += (panLeft + panRight) * x * 0.5f;

        pos += step;
    }
}

} // namespace sandrel
