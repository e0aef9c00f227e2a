/*
 * Picks the bank zones that match a note and renders each one through a voice of its own.
 * PartSynthesiser::noteOn looks the zones up, hands one to each free or stolen voice with
 * assignZone, then calls startVoice, which leads to startNote; that order matters because
 * startNote consumes the assignment. startNote turns zone and part values into per-sample numbers,
 * and renderNextBlock runs fillEnvelope, then readZone, for at most 64 samples at a time. An
 * envelope or zone that runs out shows up as a short count, and kill then frees the voice. Zone
 * pointers belong to a bank, so a voice holds a shared reference to it while it plays.
 */
#include "sampler/OrchestraVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sandrel
{
namespace
{
// Radians in one cycle; the vibrato and tremolo phases are kept below it with fmod.
constexpr double twoPi = 6.283185307179586;
// This gain is -100 dB. Decay and release are timed as falls towards it, and a sustain level at or
// under it ends the voice.
constexpr float silence = 0.00001f;
constexpr double maxShiftSemitones = 1200.0; // far beyond any transposition a bank can ask for
constexpr float loudestZoneDb = 6.0f;        // the highest level a zone may ask for (SFZ volume)

// Centibels count attenuation, so 60 gives -6 dB and a gain of about 0.5, while -100 asks for +10
// dB and is held at +6, a gain of about 2. Anything at or below floorDb becomes exactly 0, and so
// does a value that is not a number, because the comparison is then false.
float gainFromCentibels(float centibels, float floorDb)
{
    const float db = -centibels / 10.0f;
    return db > floorDb ? std::pow(10.0f, std::min(db, loudestZoneDb) / 20.0f) : 0.0f;
}

/** The frame at a 32.32 position and the next one, as one 32-bit word (low half first). */
inline int readPair(const std::int16_t* data, std::uint64_t position) noexcept
{
    // The copy goes through memcpy because a frame can start at an odd multiple of two bytes,
    // where a direct 32-bit read through a cast pointer would be undefined. The frame after the
    // position must exist as well.
    std::uint32_t pair;
    std::memcpy(&pair, data + (position >> 32), sizeof pair);
    return (int) pair;
}

// Pan runs from -50 (left) to 50 (right) and only ever lowers the far side: 25 gives left 0.5 and
// right 1, and the centre leaves both at 1.
void panGains(float pan, float& left, float& right)
{
    const float p = std::clamp(pan / 50.0f, -1.0f, 1.0f);
    left = 1.0f - std::max(p, 0.0f);
    right = 1.0f + std::min(p, 0.0f);
}

/** An exponential fall of the envelope (decay or release) from `level` into env[i] .. env[m - 1],
    by `coefficient` per sample (`powers` holds its powers 1 .. subBlock), until the level reaches
    `floor`. Returns the index of the sample where it did, that sample not written and `level`
    already at or under the floor; m when the fall fills the whole run. */
inline int fillFall(float* env, int i, int m, float& level, const float* powers, float coefficient, float floor) noexcept
{
    // The caller must pass i below m, or powers[left - 1] would be read out of range.
    const int left = m - i;
    // The level only falls, so if the last sample of the run is above the floor, all the earlier
    // ones are too and the run can be filled from the table. With level 1, coefficient 0.5, floor
    // 0.1 and four samples left, the last would be 0.0625, so the slow loop below writes 0.5, 0.25
    // and 0.125 and returns the index of the fourth.
    if (level * powers[left - 1] > floor)
    {
        const float from = level;
        for (int j = 0; j < left; ++j)
            env[i + j] = from * powers[j];
        level = env[m - 1];
        return m;
    }
    while (i < m)
    {
        level *= coefficient;
        if (level <= floor)
            return i;
        env[i++] = level;
    }
    return m;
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

// Falls back to 44100 when no rate is set, so that pitchIncrement does not divide by zero.
double OrchestraVoice::playbackRate() const noexcept
{
    const double r = getSampleRate();
    return r > 0.0 ? r : 44100.0;
}

// Frames of zone data to advance per output sample for note value x, which may be fractional
// during a glide. With root key 60, scaleTuning 100, no other tuning and equal sample rates, note
// 72 is 12 semitones up and gives 2.0.
double OrchestraVoice::pitchIncrement(double x) const noexcept
{
    if (zone == nullptr)
        return 1.0;
    double semitones = pitchOffsetCents / 100.0 + (x - zone->rootKey) * zone->scaleTuning / 100.0 + zone->coarseTune
                       + zone->fineTune / 100.0 + zone->pitchCorrection / 100.0 + wheelSemitones;
    // A damaged bank's tuning values must not make the read position infinite (or not a number).
    semitones = std::isfinite(semitones) ? std::clamp(semitones, -maxShiftSemitones, maxShiftSemitones) : 0.0;
    // Stores the raw rate, not the fallback, since renderNextBlock compares it with
    // getSampleRate() to decide whether the increment is stale. It changes inside a const method,
    // hence the mutable field.
    incrementRate = getSampleRate();
    return std::exp2(semitones / 12.0) * zone->sampleRate / playbackRate();
}

// The glide moves linearly in semitones, so halfway from note 60 to 64 the value is 62.
double OrchestraVoice::currentNoteValue() const noexcept
{
    return glideProgress < 1.0 ? glideFrom + (glideTo - glideFrom) * glideProgress : (double) note;
}

// The first pass returns a direct hit at once and meanwhile notes the lowest and highest keys
// covered at this velocity. For SFZ, a note outside that span by at most 12 keys borrows the edge
// key: with zones over 36 to 84, note 24 looks up key 36, while 23 finds nothing. A note in a gap
// between zones is not stretched. Only the lookup uses the edge key; the voice keeps its real
// note, so the pitch still follows the keyboard.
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
    // highest stays at -1 when no zone accepts the velocity, and then there is no edge to stretch.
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

// Same rules as findZone, but every match is collected. Matches beyond maxZones are dropped in
// list order, so `found` needs room for maxZones pointers. They point into `zones` and are valid
// only as long as the list is.
int OrchestraVoice::findZones(const ZoneList& zones, int n, int vel, bool isSfz, const SampleZone** found, int maxZones)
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
    // Stretching is a last resort: one direct hit is enough to keep the edge zones out.
    if (count > 0 || ! isSfz || highest < 0)
        return count;
    int k;
    if (n < lowest && lowest - n <= 12)
        k = lowest;
    else if (n > highest && n - highest <= 12)
        k = highest;
    else
        return 0;
    // Several layers can share the edge key, so a second pass gathers each zone that holds it.
    for (const auto& z : zones)
        if (vel >= z.loVel && vel <= z.hiVel && k >= z.loKey && k <= z.hiKey && count < maxZones)
            found[count++] = &z;
    return count;
}

// Parks the choice until startNote takes it. The zone must belong to the given bank, whose
// reference keeps the pointer valid in between; nothing that is sounding changes here.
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
        // Without an OrchestraSound there are no zones to choose from, so the framework's own
        // handling applies.
        juce::Synthesiser::noteOn(midiChannel, midiNoteNumber, velocity);
        return;
    }

    // A note still ringing (pedal) is released first, as the framework does.
    for (auto* voice : voices)
        if (voice->getCurrentlyPlayingNote() == midiNoteNumber && voice->isPlayingChannel(midiChannel))
            stopVoice(voice, 1.0f, true);

    // This local reference keeps the bank alive through the whole loop, even if setBank swaps in
    // another one meanwhile; the pointers in `found` depend on it.
    auto bank = sound->getBank();
    if (bank == nullptr)
        return;
    // Velocity 0.5 becomes 63.5 and rounds to 64. startNote rounds the same way, so the morph zone
    // is looked up with the velocity used here.
    const int vel = std::clamp((int) std::lround(velocity * 127.0f), 0, 127);
    const SampleZone* found[maxZonesPerNote];
    const int count = OrchestraVoice::findZones(bank->getZones(sound->preset.load()), midiNoteNumber, vel, bank->isSfz(), found,
                                                maxZonesPerNote);
    // Must advance before any voice is requested: findVoiceToSteal compares serials with it to
    // spare the voices this note-on has already started.
    const std::uint32_t serial = ++noteSerial;
    for (int i = 0; i < count; ++i)
    {
        // Comes back null when no voice is free and stealing is off or finds no candidate; the
        // remaining zones of the note are then dropped.
        auto* free = findFreeVoice(sound, midiChannel, midiNoteNumber, isNoteStealingEnabled());
        auto* voice = dynamic_cast<OrchestraVoice*>(free);
        if (voice == nullptr)
            break;
        // Only the first zone carries the morph layer, otherwise a layered preset would sound it
        // once per zone.
        voice->assignZone(bank, found[i], i == 0, serial);
        startVoice(voice, sound, midiChannel, midiNoteNumber, velocity);
    }
}

// Voices add to the buffer, so their order does not matter and idle ones can be skipped.
void PartSynthesiser::renderVoices(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    for (auto* voice : voices)
        if (voice->isVoiceActive())
            voice->renderNextBlock(output, startSample, numSamples);
}

// Runs when no voice is free. Candidates can play the sound and do not belong to the note-on in
// progress; without that test a note with many zones could steal its own first layers. The result
// is null when no candidate is left.
juce::SynthesiserVoice* PartSynthesiser::findVoiceToSteal(juce::SynthesiserSound* sound, int, int midiNoteNumber) const
{
    auto usable = [&](juce::SynthesiserVoice* v) {
        const auto* ov = dynamic_cast<const OrchestraVoice*>(v);
        return v->canPlaySound(sound) && (ov == nullptr || ov->getSerial() != noteSerial || noteSerial == 0);
    };
    // The lowest and highest held notes are protected, as the framework does.
    const juce::SynthesiserVoice *low = nullptr, *top = nullptr;
    for (auto* v : voices)
        if (usable(v) && ! v->isPlayingButReleased())
        {
            if (low == nullptr || v->getCurrentlyPlayingNote() < low->getCurrentlyPlayingNote())
                low = v;
            if (top == nullptr || v->getCurrentlyPlayingNote() > top->getCurrentlyPlayingNote())
                top = v;
        }
    // With a single held voice, low and top are the same one; clearing top leaves it protected as
    // the lowest note, to be given up last.
    if (top == low)
        top = nullptr;

    // Returns the earliest started candidate that passes the given test, or null, so each step
    // below is one call with its own condition.
    auto oldest = [&](auto&& accept) -> juce::SynthesiserVoice* {
        juce::SynthesiserVoice* found = nullptr;
        for (auto* v : voices)
            if (usable(v) && accept(v) && (found == nullptr || v->wasStartedBefore(*found)))
                found = v;
        return found;
    };
    auto unprotected = [&](juce::SynthesiserVoice* v) { return v != low && v != top; };
    // A repeated pitch may take even a protected voice, because the new note replaces that same
    // pitch.
    if (auto* v = oldest([&](auto* c) { return c->getCurrentlyPlayingNote() == midiNoteNumber; }))
        return v;
    if (auto* v = oldest([&](auto* c) { return unprotected(c) && c->isPlayingButReleased(); }))
        return v;
    if (auto* v = oldest([&](auto* c) { return unprotected(c) && ! c->isKeyDown(); }))
        return v;
    if (auto* v = oldest([&](auto* c) { return unprotected(c); }))
        return v;
    // Only the protected voices remain: the highest note goes before the lowest.
    if (top != nullptr)
        return const_cast<juce::SynthesiserVoice*>(top);
    return const_cast<juce::SynthesiserVoice*>(low);
}

int PartSynthesiser::getActiveVoiceCount() const
{
    int count = 0;
    // Reads the atomic flag for this file's own voice type and asks the framework for any other
    // type.
    for (auto* voice : voices)
        if (const auto* ov = dynamic_cast<const OrchestraVoice*>(voice))
            count += ov->isSounding() ? 1 : 0;
        else
            count += voice->isVoiceActive() ? 1 : 0;
    return count;
}

//==============================================================================
void OrchestraVoice::kill()
{
    // Zone pointers are cleared before the bank reference is dropped, since that may free the
    // zones. clearCurrentNote hands the voice back to the framework, and the flag read by other
    // threads falls last. previousNote survives on purpose of glide: the next note on this voice
    // can still slide from it.
    stage = idle;
    zone = nullptr;
    morphZone = nullptr;
    bankRef.reset();
    assignedBank.reset();
    hasAssignment = false;
    pos = morphPos = 0;
    level = 0.0f;
    clearCurrentNote();
    sounding.store(false, std::memory_order_release);
}

void OrchestraVoice::startNote(int midiNoteNumber, float velocity, juce::SynthesiserSound* s, int wheel)
{
    bankRef.reset();
    zone = morphZone = nullptr;
    // An assignment is good for one start only. Taking the flag here means that a later start
    // without assignZone does its own lookup instead of reusing an old zone pointer.
    const bool assigned = std::exchange(hasAssignment, false);
    serial = assigned ? assignedSerial : 0;

    auto* sound = dynamic_cast<OrchestraSound*>(s);
    if (sound != nullptr)
    {
        // From here the voice shares ownership of the bank, so zone and morphZone stay valid if
        // the sound is given another bank during the note.
        bankRef = assigned ? std::move(assignedBank) : sound->getBank();
        assignedBank.reset();
        if (bankRef != nullptr)
        {
            const int vel = std::clamp((int) std::lround(velocity * 127.0f), 0, 127);
            const bool sfz = bankRef->isSfz();
            zone = assigned ? assignedZone : findZone(bankRef->getZones(sound->preset.load()), midiNoteNumber, vel, sfz);
            morphLevel = std::clamp(sound->morphMix.load(), 0.0f, 1.0f);
            const int morph = sound->morphPreset.load();
            // A negative preset means no morph layer, and a mix of 0.001 or less is treated as
            // none, which saves a second read per sample.
            if (morph >= 0 && morphLevel > 0.001f && (! assigned || assignedWithMorph))
                morphZone = findZone(bankRef->getZones(morph), midiNoteNumber, vel, sfz);

            // Zones of the same positive exclusive class cut each other off within this
            // synthesiser, at once and without a release; class 0 or below takes no part.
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
                    // The framework must also regard the voice as playing a note.
                    if (other->zone->exclusiveClass == zone->exclusiveClass && other->getCurrentlyPlayingSound() != nullptr
                        && other->getCurrentlyPlayingNote() >= 0)
                        other->kill();
                }
            }
        }
    }

    // The framework has already marked the voice as playing by the time it calls startNote, so
    // finding no zone must go through kill to make it free again.
    if (zone == nullptr)
    {
        kill();
        return;
    }

    const double r = std::max(getSampleRate(), 1.0);
    note = midiNoteNumber;
    // The wheel spans two semitones each way around 8192: position 12288 gives +1.
    wheelSemitones = (float) ((wheel - 8192) / 8192.0 * 2.0);
    // The curve makes soft notes softer than linear: velocity 0.5 gives a gain of about 0.38.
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
    auto keyScale = [midiNoteNumber](float timecentsPerKey) {
        // A difference of 1200 timecents is a factor of two, so at 100 per key, note 72 halves the
        // time and note 48 doubles it. The clamp holds the factor between 1/1024 and 1024.
        return std::exp2(std::clamp((60 - midiNoteNumber) * (double) timecentsPerKey, -12000.0, 12000.0) / 1200.0);
    };
    const double keyHold = keyScale(zone->keynumToHold), keyDecay = keyScale(zone->keynumToDecay);
    delaySamples = (std::int64_t)(zone->delay * r);
    holdSamples = (std::int64_t)(zone->hold * keyHold * r);
    // Level gained per sample: 0.01 s at 48000 Hz is 480 samples, so 1/480. Without an attack time
    // the first sample reaches full level.
    attackBase = zone->attack > 0.0f ? (float) (1.0 / std::max(zone->attack * r, 1.0)) : 1.0f;

    // The part's values are copied once and clamped, so changes made to VoiceParams during the
    // note leave this voice alone until its next start.
    releaseFactor = std::clamp((double) params.releaseFactor.load(), 0.15, 2.0);
    pitchOffsetCents = std::clamp((double) params.pitchOffsetCents.load(), -50.0, 50.0);
    attackFactor = std::clamp((double) params.attackFactor.load(), 0.25, 8.0);
    vibratoDepth = std::clamp((double) params.vibratoDepth.load(), 0.0, 80.0);
    tremoloDepth = std::clamp((double) params.tremoloDepth.load(), 0.0, 1.0);
    // Phase advance in radians per output sample; the render multiplies it by the sub-block's
    // length.
    vibratoIncrement = std::clamp((double) params.vibratoRate.load(), 0.1, 20.0) * twoPi / r;
    tremoloIncrement = std::clamp((double) params.tremoloRate.load(), 0.1, 20.0) * twoPi / r;
    vibratoPhase = params.vibratoPhase.load();
    tremoloPhase = params.tremoloPhase.load();
    const double g = std::clamp((double) params.glideTime.load(), 0.0, 2.0);

    glideProgress = 1.0;
    // Glides only from a note this voice has played before, at most 12 semitones away and with a
    // glide time above 1 ms. Otherwise progress stays at 1 and the pitch starts on the note.
    if (g > 0.001 && previousNote >= 0.0 && std::abs(previousNote - note) < 13.0)
    {
        glideFrom = previousNote;
        glideTo = note;
        glideIncrement = 1.0 / std::max(g * r, 1.0);
        glideProgress = 0.0;
    }
    previousNote = note;

    attackIncrement = (float) (attackFactor * attackBase);
    // The decay time is that of a full 100 dB fall, not of the way to the sustain level. With 1 s
    // at 48000 Hz and a sustain 20 dB down, the level arrives after a fifth of it, 9600 samples.
    decayCoefficient = (float) std::exp(std::log(0.00001) / std::max(zone->decay * keyDecay * r, 1.0));
    releaseTime = std::max(releaseScale.load() * zone->release, 0.005f);

    // The table must be refilled whenever its coefficient changes, because fillFall uses both and
    // they have to agree.
    fillPowers(decayPowers, decayCoefficient);
    // A release ends where the voice's output, not only its envelope, is below -100 dB.
    const float loudest = std::max(velocityGain * attenuationGain,
                                   morphZone != nullptr ? velocityGain * morphAttenuationGain * morphLevel : 0.0f);
    // A quiet voice can stop earlier: with a loudest gain of 0.1 the envelope may end at 0.0001,
    // as the output is then at -100 dB. If the voice is below that from the start, the threshold
    // of 1 ends it on the first release sample.
    releaseEnd = loudest > silence ? std::max(silence, silence / loudest) : 1.0f;
    pos = morphPos = 0;
    level = 0.0f;
    stage = delaySamples < 1 ? attackStage : delayStage;
    // Needs the zone, wheel, tuning offset and glide state set above, so it comes after them. The
    // sounding flag is raised last, once the voice is complete.
    increment = pitchIncrement(currentNoteValue());
    sounding.store(true, std::memory_order_release);
}

// With a tail the voice only changes stage, and the render ends it later. Without one, or with no
// zone, it stops at once, one-shots included.
void OrchestraVoice::stopNote(float, bool allowTailOff)
{
    if (allowTailOff && zone != nullptr)
    {
        if (zone->oneShot)
            return; // a one-shot plays to the end of its data
        // Covers a note let go during its delay, where the level is still 0 and the logarithm
        // below would have no finite value.
        if (level < silence)
        {
            kill();
            return;
        }
        const double samples = std::max(releaseTime * releaseFactor * std::max(getSampleRate(), 1.0), 1.0);
        // The fall starts from the level reached so far, so a note released in mid-attack does not
        // jump. Whatever that level is, reaching -100 dB takes the full release time; releaseEnd
        // may cut it short.
        releaseCoefficient = (float) std::exp(std::log(silence / level) / samples);
        fillPowers(releasePowers, releaseCoefficient);
        stage = releaseStage;
        return;
    }
    kill();
}

void OrchestraVoice::pitchWheelMoved(int w)
{
    // The same two-semitone mapping as at the note start; the new increment takes effect from the
    // next sub-block.
    wheelSemitones = (float) ((w - 8192) / 8192.0 * 2.0);
    increment = pitchIncrement(currentNoteValue());
}

// powers[0] is the coefficient itself, not 1, so entry j is the factor after j + 1 samples.
void OrchestraVoice::fillPowers(float* powers, float coefficient) noexcept
{
    float x = 1.0f;
    for (int j = 0; j < subBlock; ++j)
        powers[j] = x *= coefficient;
}

int OrchestraVoice::fillEnvelope(float* env, int m) noexcept
{
    int i = 0;
    // One pass handles one stage, and a stage that finishes within the run hands the rest to the
    // next, so delay, attack and hold can all fall into the same 64 samples. A return below m
    // tells the render that the voice is over.
    while (i < m)
    {
        const int left = m - i;
        switch (stage)
        {
            case delayStage:
            {
                // A run is at least one sample, so the loop moves on even with an empty counter,
                // and at most what is left of the sub-block.
                const int run = (int) std::min<std::int64_t>(std::max<std::int64_t>(delaySamples, 1), left);
                level = 0.0f;
                std::fill(env + i, env + i + run, 0.0f);
                i += run;
                delaySamples -= run;
                if (delaySamples < 1)
                    stage = attackStage;
                break;
            }
            case attackStage:
                // If full level is out of reach in this run, the ramp is computed straight from
                // its start. Otherwise the loop below steps sample by sample to find where it gets
                // there.
                if (level + attackIncrement * (float) left < 1.0f)
                {
                    const float from = level;
                    for (int j = 0; j < left; ++j)
                        env[i + j] = from + attackIncrement * (float) (j + 1);
                    level = env[m - 1];
                    i = m;
                    break;
                }
                while (i < m)
                {
                    level += attackIncrement;
                    if (level >= 1.0f)
                    {
                        // Sets the peak to exactly 1, since the last step may overshoot. The break
                        // leaves only the inner loop; the outer one continues with hold or, if
                        // there is none, decay.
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
                const int run = (int) std::min<std::int64_t>(std::max<std::int64_t>(holdSamples, 1), left);
                std::fill(env + i, env + i + run, level);
                i += run;
                holdSamples -= run;
                if (holdSamples < 1)
                    stage = decayStage;
                break;
            }
            case decayStage:
                i = fillFall(env, i, m, level, decayPowers, decayCoefficient, sustainLevel);
                // fillFall stopped at a sample it did not write. That sample gets the exact
                // sustain level, so the overshoot of the last step is not heard.
                if (i < m)
                {
                    level = sustainLevel;
                    env[i++] = level;
                    stage = sustainStage;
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
                i = fillFall(env, i, m, level, releasePowers, releaseCoefficient, releaseEnd);
                // The remaining samples are not filled, so callers may use only the first i
                // entries of env.
                if (i < m)
                    return i;
                break;
            default: return i;
        }
    }
    return m;
}

// Advances through the data with linear interpolation, in long unchecked runs where two
// neighbouring frames are certain to exist and one frame at a time at the edges. The caller passes
// loopActive only when loopStart is below loopEnd, as the wrap divides by the loop's length.
int OrchestraVoice::readZone(const SampleZone& z, std::uint64_t& position, std::uint64_t step, bool loopActive,
                             const float* __restrict gain, float* __restrict mono, int m) noexcept
{
    // Dropping the lowest fraction bit keeps the value non-negative as a signed int, the only kind
    // the SSE2 conversion takes.
    constexpr float fraction = 1.0f / 2147483648.0f; // of the position's upper 31 fraction bits
    const std::int16_t* data = z.data;
    const std::uint64_t length = (std::uint64_t) std::max<std::int32_t>(z.length, 0) << 32;
    const std::uint64_t loopStart = (std::uint64_t) std::max<std::int32_t>(z.loopStart, 0) << 32;
    const std::uint64_t loopEnd = (std::uint64_t) std::max<std::int32_t>(z.loopEnd, 0) << 32;
    // Below `safe` a position and its next frame are both inside the data (and, in a loop, before
    // the loop's last frame, whose next frame is the loop start): no checks needed.
    const std::uint64_t last = z.length > 0 ? (std::uint64_t)(z.length - 1) << 32 : 0;
    const std::uint64_t loopLast = loopEnd > 0 ? loopEnd - ((std::uint64_t) 1 << 32) : 0;
    // With 1000 frames and a loop from 200 to 800, the limit is frame 799 while looping and frame
    // 999 otherwise.
    const std::uint64_t safe = std::min(loopActive ? loopLast : length, last);
    const std::size_t loopEndFrame = (std::size_t) std::max<std::int32_t>(z.loopEnd, 0);
    // A step of 0 would give an infinite inverse below and a position that stands still.
    step = std::max<std::uint64_t>(step, 1);
    const double inverseStep = 1.0 / (double) step;
    std::uint64_t p = position;
    // The frames of the next sub-block are fetched into the cache while this one is read: hundreds
    // of voices stream from as many places in memory, more than the processor's prefetch follows.
    {
        // At a step of one frame and m = 64 this covers frames 64 to 128 ahead. The stride of 32
        // frames is 64 bytes, a common cache line size, and requests stop at the end of the data.
        const std::uint64_t span = (std::uint64_t) m * step;
        const std::uint64_t from = (p + span) >> 32;
        const std::uint64_t to = std::min<std::uint64_t>((p + 2 * span) >> 32, (std::uint64_t) z.length);
        for (std::uint64_t f = from; f < to + 32; f += 32)
            if (f < (std::uint64_t) z.length)
                __builtin_prefetch(data + f);
    }
    int i = 0;
    while (i < m)
    {
        // The overshoot is carried over, fraction included, so the loop keeps its pitch: with a
        // loop from 200 to 800, position 801.5 becomes 201.5. One subtraction is enough below two
        // loop lengths; a larger jump takes the remainder.
        if (loopActive && p >= loopEnd)
        {
            const std::uint64_t loopLength = loopEnd - loopStart;
            p = p - loopStart < 2 * loopLength ? p - loopLength : (p - loopStart) % loopLength + loopStart;
        }
        // Without a loop this is the end of the zone, and the short count tells the caller so.
        // With one, it is reached when the loop end lies beyond the data, and reading goes on at
        // the loop start.
        if (p >= length)
        {
            if (! loopActive)
            {
                position = p;
                return i;
            }
            p = loopStart;
        }
        if (p < safe)
        {
            // Samples before `safe`: the smallest n with p + n x step >= safe, at most the rest.
            const int rest = m - i;
            int run = rest;
            if (p + (std::uint64_t) rest * step > safe)
            {
                // The product is only an estimate because of rounding, and the two loops correct
                // it with exact integers. With 10 frames to go and a step of 1.5 the estimate is
                // 6; the seventh sample sits at 9, still below the limit, and an eighth would be
                // at 10.5, so the run is 7.
                run = std::clamp((int) ((double) (safe - p) * inverseStep), 1, rest);
                while (run > 1 && p + (std::uint64_t)(run - 1) * step >= safe)
                    --run;
                while (run < rest && p + (std::uint64_t) run * step < safe)
                    ++run;
            }
            int j = 0;
#if defined(__SSE2__)
            // Four samples at a time: each frame and the next are one 32-bit read, the pairs,
            // fractions and gains go through the vector unit together.
            const __m128 fractionScale = _mm_set1_ps(fraction);
            // The fractions (the positions' low 32 bits) advance in the vector unit, modulo 2^32.
            const auto low = [](std::uint64_t x) { return (int) (std::uint32_t) x; };
            // Only the fractions live in the vector unit. The whole-frame parts stay in the 64-bit
            // positions, which address the data.
            __m128i fractions = _mm_setr_epi32(low(p), low(p + step), low(p + 2 * step), low(p + 3 * step));
            const __m128i fractionStep = _mm_set1_epi32(low(4 * step));
            for (; j + 4 <= run; j += 4)
            {
                const std::uint64_t p1 = p + step, p2 = p1 + step, p3 = p2 + step;
                const __m128i pairs = _mm_setr_epi32(readPair(data, p), readPair(data, p1), readPair(data, p2),
                                                     readPair(data, p3));
                // Shifting left and then arithmetically right extends the sign of the low half,
                // the current frame; the line below does the same for the high half, the next
                // frame.
                const __m128 a = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16));
                const __m128 b = _mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16));
                const __m128 t = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(fractions, 1)), fractionScale);
                const __m128 v = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), t));
                _mm_storeu_ps(mono + i + j, _mm_mul_ps(v, _mm_loadu_ps(gain + i + j)));
                fractions = _mm_add_epi32(fractions, fractionStep);
                p = p3 + step;
            }
#endif
            // Takes the up to three samples left over from the vector loop, or the whole run where
            // SSE2 is absent, with the same formula.
            for (; j < run; ++j)
            {
                const std::size_t k = (std::size_t)(p >> 32);
                const float a = data[k];
                const float b = data[k + 1];
                const float t = (float) (int) ((std::uint32_t) p >> 1) * fraction;
                mono[i + j] = (a + (b - a) * t) * gain[i + j];
                p += step;
            }
            i += run;
            continue;
        }
        // The last frame of the data or of the loop: one at a time. Inside a loop the frame after
        // the loop's last one is the loop start; past the data's end the last frame is held.
        const std::size_t k = (std::size_t)(p >> 32);
        const float a = data[k];
        // In a loop from 200 to 800, frame 799 blends into frame 200, which avoids a click at the
        // seam.
        const float b = loopActive && k + 1 == loopEndFrame ? data[loopStart >> 32]
                        : k + 1 < (std::size_t) z.length    ? data[k + 1]
                                                            : a;
        mono[i] = (a + (b - a) * ((float) (int) ((std::uint32_t) p >> 1) * fraction)) * gain[i];
        p += step;
        ++i;
    }
    // Handed back so the next sub-block continues at the exact fraction.
    position = p;
    return m;
}

void OrchestraVoice::renderNextBlock(juce::AudioBuffer<float>& output, int startSample, int numSamples)
{
    if (stage == idle || zone == nullptr || numSamples < 1)
        return;

    // The render runs in sub-blocks: envelope levels per sample, pitch (glide, vibrato) and
    // tremolo once per sub-block, the zone read without per-sample checks.
    constexpr float toFloat = 1.0f / 32768.0f;
    constexpr double fixedOne = 4294967296.0;
    constexpr double maxStep = 1048576.0; // frames per sample, far beyond any playable pitch
    // Compares with the rate stored by pitchIncrement, so the work is done only after a change.
    if (getSampleRate() != incrementRate)
        increment = pitchIncrement(currentNoteValue()); // the playback rate changed since it was set
    attackIncrement = (float) (attackFactor * attackBase);
    // Bit 0 of the mode turns looping on, so modes 1 and 3 loop. An empty or reversed loop is
    // ignored, which spares readZone a loop length of zero.
    const bool looping = (zone->loopMode & 1) != 0 && zone->loopStart < zone->loopEnd;
    const bool stereo = output.getNumChannels() >= 2;
    float* __restrict left = output.getWritePointer(0, startSample);
    float* __restrict right = stereo ? output.getWritePointer(1, startSample) : nullptr;
    const float noteGain = toFloat * velocityGain * attenuationGain;
    // Velocity gain applies to both layers, while attenuation and pan are each zone's own.
    const float morphGain = toFloat * velocityGain * morphAttenuationGain * morphLevel;

    float env[subBlock], gain[subBlock], mono[subBlock], morphMono[subBlock];
    for (int done = 0; done < numSamples;)
    {
        const int m = std::min(subBlock, numSamples - done);

        double step = increment;
        if (glideProgress < 1.0)
        {
            // During a glide the increment is recomputed per sub-block, and vibrato waits, its
            // phase standing still, until the glide is done.
            glideProgress = std::min(1.0, glideProgress + glideIncrement * m);
            increment = pitchIncrement(currentNoteValue());
            step = increment;
        }
        else if (vibratoDepth > 0.0)
        {
            // The vibrato bends a copy of the increment, so deviations do not pile up. A depth of
            // 50 cents moves the step by at most about 3 percent.
            step = increment * std::exp2(std::sin(vibratoPhase) * vibratoDepth / 1200.0);
            vibratoPhase = std::fmod(vibratoPhase + vibratoIncrement * m, twoPi);
        }
        // Converts to 32.32 with rounding: 1.5 becomes 6442450944. The upper clamp keeps a
        // position plus two sub-blocks of steps within 64 bits, as readZone's sums require.
        const auto fixedStep = (std::uint64_t)(std::clamp(step, 0.0, maxStep) * fixedOne + 0.5);
        float tremoloFrom = 1.0f, tremoloTo = 1.0f;
        if (tremoloDepth > 0.0)
        {
            // The gain swings between 1 and 1 - 2 x depth, so 0.2 gives 0.6 to 1. It is taken at
            // both ends of the sub-block and ramped between them, which avoids a step every 64
            // samples.
            tremoloFrom = (float) (std::sin(tremoloPhase) * tremoloDepth + 1.0 - tremoloDepth);
            tremoloPhase = std::fmod(tremoloPhase + tremoloIncrement * m, twoPi);
            tremoloTo = (float) (std::sin(tremoloPhase) * tremoloDepth + 1.0 - tremoloDepth);
        }

        const int sounding = fillEnvelope(env, m);
        // Mode 3 loops only while the note is held; once released, it plays on past the loop to
        // the end of the data. The stage is read after fillEnvelope, which may have just changed
        // it.
        const bool loopActive = looping && ! (zone->loopMode == 3 && stage == releaseStage);
        if (tremoloDepth > 0.0)
        {
            const float tremoloStep = (tremoloTo - tremoloFrom) / (float) m;
            for (int i = 0; i < sounding; ++i)
                gain[i] = env[i] * noteGain * (tremoloFrom + tremoloStep * (float) i);
        }
        else
        {
            for (int i = 0; i < sounding; ++i)
                gain[i] = env[i] * noteGain;
        }
        // Asks only for the samples the envelope filled, so a short result covers both ways a
        // voice can end.
        const int read = readZone(*zone, pos, fixedStep, loopActive, gain, mono, sounding);

        int morphRead = 0;
        if (morphZone != nullptr && morphPos < ((std::uint64_t) std::max(morphZone->length, 0) << 32) && morphLevel > 0.001f)
        {
            // Reusing the gain buffer is fine here because mono already includes the main zone's
            // gain. The morph layer shares the envelope but leaves out the tremolo.
            for (int i = 0; i < read; ++i)
                gain[i] = env[i] * morphGain;
            // The layer moves by the main zone's step, does not loop and cannot outlast the main
            // zone, as it gets `read` samples at most.
            morphRead = readZone(*morphZone, morphPos, fixedStep, false, gain, morphMono, read);
            if (morphRead < read)
                morphZone = nullptr; // the layer stops for good at the end of its data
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
            // A single channel gets the mean of the two pan gains, so a centred zone keeps its
            // level and a hard-panned one drops to half.
            const float both = (panLeft + panRight) * 0.5f, morphBoth = (morphPanLeft + morphPanRight) * 0.5f;
            for (int i = 0; i < read; ++i)
                left[done + i] += mono[i] * both;
            for (int i = 0; i < morphRead; ++i)
                left[done + i] += morphMono[i] * morphBoth;
        }

        // The samples that did sound are already mixed in, so the voice can be freed and the rest
        // of the buffer left as it is.
        if (read < m)
        {
            kill();
            return;
        }
        done += m;
    }
}

} // namespace sandrel
