/*
 * Plays small SF2 banks, built in code, through a part synthesiser and measures the audio and
 * voice states that come out. A PartRig writes the builder's bank to a scratch file, loads it and
 * wires sound and voices to one synthesiser; a test then sets the rig's params or the sound's
 * presets, and render() feeds it the events made by notes(). Settings go in before the render that
 * starts the note. Synthesiser state carries over between render() calls on one rig, which the
 * glide, exclusive class and voice limit tests depend on. Sine samples serve pitch and level
 * checks, while constant samples turn the output into the gain curve itself. The zone lookup test
 * alone calls its function directly, with no audio.
 */
#include "sampler/OrchestraVoice.h"

#include "tests/sampler/SamplerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sandrel;
using namespace sampler_test;

namespace
{
constexpr double rate = 44100.0;

// Signed distance in cents, positive when f lies above the reference: 882 against 441 gives 1200.
// Both arguments must be above zero.
double centsBetween(double f, double reference) { return 1200.0 * std::log2(f / reference); }
// SF2 stores envelope times as 1200 * log2(seconds), so 1 s is 0, 0.5 s is -1200 and 0.1 s is
// -3986. The time must be above zero, as the logarithm of 0 has no integer form.
int timecents(double seconds) { return (int) std::lround(1200.0 * std::log2(seconds)); }

/** One part synthesiser over a bank file, as the sampler builds it. */
struct PartRig
{
    // The voice count caps sounding zones, not notes: a note with two zones takes two voices. A
    // failed load is reported through EXPECT, which lets the constructor run on, because
    // googletest's fatal assertions cannot be used in a constructor.
    explicit PartRig(const Sf2Builder& builder, int voices = 4)
    {
        bank = std::make_shared<SF2File>();
        juce::String error;
        const auto f = builder.write(scratchFolder("voice").getChildFile("b.sf2"));
        EXPECT_TRUE(bank->load(f, error)) << error;
        for (int i = 0; i < voices; ++i)
            synth.addVoice(new OrchestraVoice(params, releaseScale));
        // The raw pointer is kept so that tests can change the sound's presets later; the
        // synthesiser's reference keeps the object alive.
        sound = new OrchestraSound(bank, params, synth);
        synth.addSound(sound);
        synth.setCurrentPlaybackSampleRate(rate);
    }

    /** Renders `seconds` with the events at their sample positions; returns the stereo output. */
    juce::AudioBuffer<float> render(double seconds, juce::MidiBuffer events = {})
    {
        const int n = (int) std::lround(seconds * rate);
        juce::AudioBuffer<float> out(2, n);
        out.clear();
        // Rendering in blocks of at most 512 samples makes notes and envelopes cross block
        // borders, as they do in a host. The last block is shorter when n is no multiple of 512.
        for (int start = 0; start < n; start += 512)
        {
            const int len = std::min(512, n - start);
            juce::MidiBuffer block;
            // An offset of 0 keeps the event positions relative to the whole buffer, which is what
            // the synthesiser expects when it is also given a start sample. Events at or after the
            // end of the render are dropped.
            block.addEvents(events, start, len, 0);
            synth.renderNextBlock(out, block, start, len);
        }
        return out;
    }

    // Counts a voice until it has really stopped, so one still in its release tail is included.
    int activeVoices() const
    {
        int count = 0;
        for (int i = 0; i < synth.getNumVoices(); ++i)
            count += synth.getVoice(i)->isVoiceActive() ? 1 : 0;
        return count;
    }

    // Tests change these after the rig is built and expect the voices to follow. Params and
    // release scale are declared before the synthesiser so that they are destroyed after it and
    // outlive its voices.
    VoiceParams params;
    std::atomic<float> releaseScale { 1.0f };
    std::shared_ptr<SF2File> bank;
    PartSynthesiser synth;
    OrchestraSound* sound = nullptr;
};

// Builds events on channel 1 from (seconds, note, velocity). A velocity of 0 stands for a
// note-off. Times count from the start of the render() call that receives the buffer, not from the
// rig's first one.
juce::MidiBuffer notes(std::initializer_list<std::tuple<double, int, float>> events)
{
    juce::MidiBuffer m;
    for (const auto& [seconds, note, velocity] : events)
    {
        const int at = (int) std::lround(seconds * rate);
        if (velocity > 0)
            m.addEvent(juce::MidiMessage::noteOn(1, note, velocity), at);
        else
            m.addEvent(juce::MidiMessage::noteOff(1, note), at);
    }
    return m;
}

// A flat sample at a fixed level: 16384 / 32768 plays as 0.5, and 8192 as 0.25. With no waveform
// in the way, each output sample shows the gain at that moment.
std::vector<std::int16_t> constant(int frames, std::int16_t value = 16384)
{
    return std::vector<std::int16_t>((size_t) frames, value);
}
}

//==============================================================================
TEST(OrchestraVoice, PitchLevelAndPanFollowTheZoneAndVelocity)
{
    struct Case
    {
        const char* name;
        int note;
        float velocity;
        std::vector<Sf2Gen> gens;
        double hz, left, right;
    };
    const double a = 0.5 / std::sqrt(2.0); // RMS of the sample's sine
    // Levels are relative to the unattenuated sample. 60 cB is 6 dB, or 10^(-60/200) = 0.5012, and
    // 0.3789 is 0.5^1.4. Pan lowers only the far side: 250 of 500 to the right leaves left at 1 -
    // 250/500 = 0.5 and right at 1. With 50 cents per key, twelve keys up give 600 cents, a factor
    // of 2^0.5.
    const std::vector<Case> cases = {
        { "root key", 60, 1.0f, {}, 441.0, 1.0, 1.0 },
        { "two keys up", 62, 1.0f, {}, 441.0 * std::pow(2.0, 2.0 / 12.0), 1.0, 1.0 },
        { "octave down", 48, 1.0f, {}, 220.5, 1.0, 1.0 },
        { "half velocity", 60, 0.5f, {}, 441.0, 0.3789, 0.3789 },
        { "attenuation 60 cB", 60, 1.0f, { gen(48, 60) }, 441.0, 0.5012, 0.5012 },
        { "pan 25", 60, 1.0f, { gen(17, 250) }, 441.0, 0.5, 1.0 },
        { "pan hard left", 60, 1.0f, { gen(17, -500) }, 441.0, 1.0, 0.0 },
        { "coarse and fine tune", 60, 1.0f, { gen(51, 1), gen(52, 50) }, 441.0 * std::pow(2.0, 1.5 / 12.0), 1.0, 1.0 },
        { "half keyboard tracking", 72, 1.0f, { gen(56, 50) }, 441.0 * std::pow(2.0, 0.5), 1.0, 1.0 },
        { "attenuation 1000 cB is silent", 60, 1.0f, { gen(48, 1000) }, 0.0, 0.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PartRig rig(singleZoneBank(sine(441, rate, 88200), 60, c.gens));
        const auto out = rig.render(0.5, notes({ { 0.0, c.note, c.velocity } }));
        const int from = 4410, n = 8820; // a steady stretch after the attack
        EXPECT_NEAR(rms(out.getReadPointer(0, from), n) / a, c.left, 0.01);
        EXPECT_NEAR(rms(out.getReadPointer(1, from), n) / a, c.right, 0.01);
        // An expected pitch of 0 marks the silent case, where there is nothing to estimate.
        if (c.hz > 0)
        {
            const int ch = c.left > 0 ? 0 : 1;
            EXPECT_NEAR(centsBetween(estimatePitch(out.getReadPointer(ch, from), n, rate), c.hz), 0.0, 1.0);
        }
    }
}

// Reads the increment from the voice itself, which is far finer than a pitch estimate: two
// semitones are 2^(2/12) = 1.122462 sample frames per output frame. The short render is needed
// first, since the voice only gets a zone when the note starts.
TEST(OrchestraVoice, IncrementOfTwoKeysUpIsTheTempered)
{
    PartRig rig(singleZoneBank(sine(441, rate, 44100), 60));
    rig.render(0.01, notes({ { 0.0, 62, 1.0f } }));
    auto* voice = dynamic_cast<OrchestraVoice*>(rig.synth.getVoice(0));
    ASSERT_NE(voice->getZone(), nullptr);
    EXPECT_NEAR(voice->getIncrement(), 1.122462, 1e-6);
}

TEST(OrchestraVoice, EnvelopeStagesTakeTheirTimes)
{
    // A constant sample makes the output the envelope itself (x 0.5).
    struct Case
    {
        const char* name;
        std::vector<Sf2Gen> gens;
        // A divisor of the attack time: 0.1 s with a factor of 2.4 takes 0.0417 s. The release
        // factor further down works the other way and multiplies.
        float attackFactor;
        double expectFullAt; // seconds until the level first reaches 1
    };
    const std::vector<Case> cases = {
        { "attack 0.1 s", { gen(34, timecents(0.1)) }, 1.0f, 0.1 },
        { "attack 0.1 s, factor 2.4", { gen(34, timecents(0.1)) }, 2.4f, 0.1 / 2.4 },
        { "delay 0.05 s then attack 0.1 s", { gen(33, timecents(0.05)), gen(34, timecents(0.1)) }, 1.0f, 0.15 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PartRig rig(singleZoneBank(constant(88200), 60, c.gens));
        rig.params.attackFactor = c.attackFactor;
        const auto out = rig.render(0.4, notes({ { 0.0, 60, 1.0f } }));
        // Stays at -1 if the level never gets there, which puts the measured time just below zero
        // and fails the check.
        int full = -1;
        for (int i = 0; i < out.getNumSamples() && full < 0; ++i)
            if (out.getSample(0, i) >= 0.5f * 0.9999f)
                full = i;
        EXPECT_NEAR(full / rate, c.expectFullAt, 0.001);
    }

    // Decay to a sustain of 60 cB, hold before it, and a release of 0.5 s scaled by the part's factor.
    PartRig rig(singleZoneBank(constant(88200), 60,
                               { gen(35, timecents(0.05)), gen(36, timecents(0.2)), gen(37, 60), gen(38, timecents(0.5)) }));
    rig.params.releaseFactor = 0.5f; // 0.25 s
    const auto out = rig.render(1.5, notes({ { 0.0, 60, 1.0f }, { 1.0, 60, 0.0f } }));
    auto levelAt = [&out](double s) { return out.getSample(0, (int) (s * rate)) / 0.5f; };
    EXPECT_NEAR(levelAt(0.04), 1.0, 1e-3);     // hold
    EXPECT_LT(levelAt(0.1), 0.99);             // decaying
    EXPECT_NEAR(levelAt(0.6), 0.501187, 1e-3); // sustain
    // Exponential release from the sustain level to -100 dB in 0.25 s: halfway it is the geometric mean.
    EXPECT_NEAR(levelAt(1.125), std::sqrt(0.501187 * 0.00001), 2e-4);
    EXPECT_EQ(rig.activeVoices(), 0);
    // The release ends at 1.25 s, and 10 ms later the output must be exactly zero: the voice has
    // stopped, not merely become very quiet.
    EXPECT_EQ(peak(out.getReadPointer(0, (int) (1.26 * rate)), 1000), 0.0f);
}

// At the root key 2000 frames last only 45 ms, so any later sound must come from the loop. Modes 0
// and 2 play the data once, mode 1 loops through the release as well, and mode 3 loops only while
// the key is held.
TEST(OrchestraVoice, LoopModes)
{
    // 2000 frames, loop 500..1500; the note is held 0.5 s and released over 1 s.
    struct Case
    {
        int sampleModes;
        bool soundsWhileHeldPastTheData;
        bool soundsLateInRelease;
    };
    for (const Case c : { Case { 0, false, false }, Case { 2, false, false }, Case { 1, true, true }, Case { 3, true, false } })
    {
        SCOPED_TRACE(c.sampleModes);
        PartRig rig(singleZoneBank(constant(2000), 60, { gen(54, c.sampleModes), gen(38, timecents(1.0)) }, 500, 1500));
        const auto out = rig.render(1.0, notes({ { 0.0, 60, 1.0f }, { 0.5, 60, 0.0f } }));
        EXPECT_EQ(peak(out.getReadPointer(0, 4000), 4000) > 0.1f, c.soundsWhileHeldPastTheData);
        // Looks 0.1 s into the release. Mode 1 is then only about 10 dB down. Mode 3 leaves its
        // loop at the note-off with at most 1500 frames to go, about 34 ms, so it has run out by
        // then.
        EXPECT_EQ(peak(out.getReadPointer(0, (int) (0.6 * rate)), 2000) > 0.001f, c.soundsLateInRelease);
    }
}

TEST(OrchestraVoice, OutOfRangeZoneValuesNeitherReadOutsideTheSampleNorOverflow)
{
    // Generator amounts a damaged bank may hold: keyboard tracking of 327 semitones per key on a
    // looped zone (the pitch overflows a double), and attenuation and sustain far below zero.
    struct Case
    {
        const char* name;
        int note;
        std::vector<Sf2Gen> gens;
    };
    // Root key 0 and note 127 make the tracking as extreme as possible: 127 * 32767 cents is about
    // 3468 octaves, and 2^3468 is far above the largest double, near 2^1024. The negative amount
    // underflows towards an increment of 0 instead. An attenuation of -32768 cB would be a boost
    // of 3276.8 dB if it were applied as it stands.
    const std::vector<Case> cases = {
        { "huge keyboard tracking", 127, { gen(56, 32767), gen(58, 0), gen(54, 1) } },
        { "huge negative keyboard tracking", 127, { gen(56, -32768), gen(58, 0), gen(54, 1) } },
        { "negative attenuation and sustain", 60, { gen(48, -32768), gen(37, -32768), gen(54, 1) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        PartRig rig(singleZoneBank(sine(441, rate, 2000), 60, c.gens, 500, 1500));
        const auto out = rig.render(0.2, notes({ { 0.0, c.note, 1.0f } }));
        bool finite = true;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < out.getNumSamples(); ++i)
                finite = finite && std::isfinite(out.getSample(ch, i));
        EXPECT_TRUE(finite);
        // No zone plays louder than +6 dB (the loudest an SFZ volume may ask for) over its sample.
        EXPECT_LE(peak(out.getReadPointer(0), out.getNumSamples()), 1.0f);
    }
}

// Two rigs over the same bank stand for two parts. Note 60 never gets a note-off, so without the
// class the first part would hold two voices after note 64. The other part's voice must survive,
// as classes do not reach across synthesisers.
TEST(OrchestraVoice, ExclusiveClassEndsSiblingsOfThePartOnly)
{
    const auto bank = singleZoneBank(constant(88200), 60, { gen(57, 3) });
    PartRig part(bank), otherPart(bank);
    part.render(0.05, notes({ { 0.0, 60, 1.0f } }));
    otherPart.render(0.05, notes({ { 0.0, 60, 1.0f } }));
    ASSERT_EQ(part.activeVoices(), 1);
    part.render(0.05, notes({ { 0.0, 64, 1.0f } }));
    EXPECT_EQ(part.activeVoices(), 1); // the class-3 sibling ended at once
    EXPECT_EQ(otherPart.activeVoices(), 1);
}

TEST(OrchestraVoice, GlideStartsFromTheVoicesPreviousNoteWithinAnOctave)
{
    for (const int previous : { 60, 80 })
    {
        SCOPED_TRACE(previous);
        // A single voice makes sure that the second note reuses the one that played the first. The
        // 10 ms release ends that note well before the next render, so the glide must start from
        // the remembered note, not from one still sounding.
        PartRig rig(singleZoneBank(sine(441, rate, 441000), 60, { gen(38, timecents(0.01)) }), 1);
        rig.params.glideTime = 0.09f;
        rig.render(0.2, notes({ { 0.0, previous, 1.0f }, { 0.1, previous, 0.0f } }));
        const auto out = rig.render(0.3, notes({ { 0.0, 67, 1.0f } }));
        const double target = 441.0 * std::pow(2.0, 7.0 / 12.0);
        // The first 1200 samples cover 27 ms of the 90 ms glide. From note 60 the pitch starts 700
        // cents under the target and must still be more than 400 below; the late window opens at
        // 150 ms, after the glide is over.
        const double early = estimatePitch(out.getReadPointer(0, 0), 1200, rate, 150.0);
        const double late = estimatePitch(out.getReadPointer(0, (int) (0.15 * rate)), 4000, rate);
        EXPECT_NEAR(centsBetween(late, target), 0.0, 2.0);
        if (previous == 60)
            EXPECT_LT(centsBetween(early, target), -400.0); // still near note 60
        else
            EXPECT_NEAR(centsBetween(early, target), 0.0, 5.0); // 13 keys away: no glide
    }
}

// One swing lasts about 8167 samples at 5.4 Hz, so a window of 600 is short enough to follow it
// but flattens the extremes a little, hence the 3 cent tolerance. The mean over some ten swings
// would reveal a vibrato that pulls the note off pitch.
TEST(OrchestraVoice, VibratoSwingsAroundTheNoteWithoutDrift)
{
    PartRig rig(singleZoneBank(sine(441, rate, 441000), 60));
    rig.params.vibratoDepth = 22.0f;
    rig.params.vibratoRate = 5.4f;
    const auto out = rig.render(2.0, notes({ { 0.0, 60, 1.0f } }));
    double lowest = 1e9, highest = -1e9, sum = 0;
    int count = 0;
    for (int at = 4410; at + 600 < out.getNumSamples(); at += 220)
    {
        const double c = centsBetween(estimatePitch(out.getReadPointer(0, at), 600, rate, 300.0), 441.0);
        lowest = std::min(lowest, c);
        highest = std::max(highest, c);
        sum += c;
        ++count;
    }
    EXPECT_NEAR(highest, 22.0, 3.0);
    EXPECT_NEAR(lowest, -22.0, 3.0);
    EXPECT_NEAR(sum / count, 0.0, 2.0);
}

// Tremolo only takes level away: the top stays at 1 and the bottom is 1 - 2 * 0.35 = 0.3, so the
// depth is half of the full swing. Nearly five cycles fit into the measured 0.9 s, so both
// extremes are reached.
TEST(OrchestraVoice, TremoloSwingsTheLevel)
{
    PartRig rig(singleZoneBank(constant(88200), 60));
    rig.params.tremoloDepth = 0.35f;
    rig.params.tremoloRate = 5.5f;
    const auto out = rig.render(1.0, notes({ { 0.0, 60, 1.0f } }));
    float lowest = 1, highest = 0;
    for (int i = 4410; i < out.getNumSamples(); ++i)
    {
        lowest = std::min(lowest, out.getSample(0, i) / 0.5f);
        highest = std::max(highest, out.getSample(0, i) / 0.5f);
    }
    EXPECT_NEAR(highest, 1.0f, 0.002f);
    EXPECT_NEAR(lowest, 0.3f, 0.002f);
}

TEST(OrchestraVoice, MorphLayerAddsTheSecondPresetsZone)
{
    Sf2Builder b = singleZoneBank(constant(88200), 60);
    Sf2Sample second;
    second.data = constant(88200, 8192);
    // The single-zone bank already holds sample 0 and instrument 0, so the additions become index
    // 1 in their lists, which is what generators 53 and 41 refer to below.
    b.samples.push_back(second);
    b.instruments.push_back({ "second", { Sf2Zone { { gen(53, 1), gen(17, 500) } } } });
    b.presets.push_back({ "Second", 1, 0, { Sf2Zone { { gen(41, 1) } } } });
    PartRig rig(b);
    rig.sound->morphPreset = 1;
    rig.sound->morphMix = 0.5f;
    const auto out = rig.render(0.2, notes({ { 0.0, 60, 1.0f } }));
    EXPECT_NEAR(out.getSample(0, 4410), 0.5f, 1e-4f);                // main only: the layer is panned right
    // The layer gives 0.25 * 0.5 = 0.125 on top of the main 0.5, so 0.625. The mix scales the
    // layer alone and does not turn the main zone down.
    EXPECT_NEAR(out.getSample(1, 4410), 0.5f + 0.25f * 0.5f, 1e-4f); // main + layer x mix
}

// Without the sfz flag a zone must contain both key and velocity. With it, keys beyond the outer
// edges borrow the edge zone for up to 12 keys: 92 is 12 above 80 and gets zone 3, while 93 gets
// none. Gaps between zones stay silent, as at 73, and velocity still counts: 65 lies in zone 1's
// keys, but 100 is above its limit of 63.
TEST(OrchestraVoice, FindZoneRules)
{
    auto zone = [](int lo, int hi, int loVel = 0, int hiVel = 127) {
        SampleZone z;
        EXPECT_TRUE(setZoneRanges(z, lo, hi, loVel, hiVel));
        return z;
    };
    const ZoneList zones = { zone(60, 64), zone(60, 72, 0, 63), zone(66, 72, 64, 127), zone(74, 80) };
    struct Case
    {
        int note, velocity;
        bool sfz;
        int expected; // index, -1 none
    };
    for (const auto& c : std::vector<Case> { { 62, 100, false, 0 },
                                             { 68, 30, false, 1 },
                                             { 68, 100, false, 2 },
                                             { 50, 100, false, -1 },
                                             { 50, 100, true, 0 },
                                             { 47, 100, true, -1 },
                                             { 65, 100, true, -1 },
                                             { 73, 100, true, -1 },
                                             { 92, 100, true, 3 },
                                             { 93, 100, true, -1 } })
    {
        SCOPED_TRACE(juce::String(c.note) + " " + juce::String(c.velocity) + (c.sfz ? " sfz" : ""));
        const auto* found = OrchestraVoice::findZone(zones, c.note, c.velocity, c.sfz);
        // The result points into the list itself, so subtracting the list's start gives the index.
        EXPECT_EQ(found == nullptr ? -1 : (int) (found - zones.data()), c.expected);
    }
}

//==============================================================================
TEST(OrchestraVoice, EveryZoneOfTheNoteSoundsAsAVoice)
{
    // Preset 0: two layers (441 and 661.5 Hz) over the whole keyboard. Preset 1: a stereo pair,
    // 300 Hz hard left and 500 Hz hard right, as SF2 banks store them.
    Sf2Builder b;
    Sf2Sample a, c, left, right;
    a.data = sine(441, rate, 88200);
    c.data = sine(661.5, rate, 88200);
    left.data = sine(300, rate, 88200);
    right.data = sine(500, rate, 88200);
    left.type = 4;
    right.type = 2;
    // Links are indexes into the sample list assembled below, where left is 2 and right is 3, so
    // each half names the other.
    left.link = 3;
    right.link = 2;
    b.samples = { a, c, left, right };
    b.instruments.push_back({ "layers", { Sf2Zone { { gen(53, 0) } }, Sf2Zone { { gen(53, 1) } } } });
    b.instruments.push_back({ "pair", { Sf2Zone { { gen(17, -500), gen(53, 2) } }, Sf2Zone { { gen(17, 500), gen(53, 3) } } } });
    b.presets.push_back({ "Layers", 0, 0, { Sf2Zone { { gen(41, 0) } } } });
    b.presets.push_back({ "Pair", 1, 0, { Sf2Zone { { gen(41, 1) } } } });

    auto level = [](const juce::AudioBuffer<float>& out, int channel, double hz) {
        // Goertzel magnitude over 0.1..0.4 s, as a fraction of a full-scale sine's.
        const int from = (int) (0.1 * rate), n = (int) (0.3 * rate);
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double s0 = out.getSample(channel, from + i) + 2.0 * std::cos(w) * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        // The factor 2 / n turns the magnitude into the sine's amplitude, so a sample at 0.5 reads
        // 0.5. In 0.3 s, 300 and 500 Hz complete 90 and 150 whole cycles and hardly leak into each
        // other, which allows the tight 0.005 limit for the silent side.
        return std::sqrt(s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2) * 2.0 / n;
    };

    {
        SCOPED_TRACE("layers");
        PartRig rig(b);
        rig.sound->preset = 0;
        const auto out = rig.render(0.5, notes({ { 0.0, 60, 1.0f } }));
        EXPECT_EQ(rig.activeVoices(), 2);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_NEAR(level(out, ch, 441.0), 0.5, 0.02);
            EXPECT_NEAR(level(out, ch, 661.5), 0.5, 0.02);
        }
    }
    {
        SCOPED_TRACE("stereo pair");
        PartRig rig(b);
        rig.sound->preset = 1;
        const auto out = rig.render(0.5, notes({ { 0.0, 60, 1.0f } }));
        EXPECT_EQ(rig.activeVoices(), 2);
        EXPECT_NEAR(level(out, 0, 300.0), 0.5, 0.02);
        EXPECT_LT(level(out, 0, 500.0), 0.005);
        EXPECT_NEAR(level(out, 1, 500.0), 0.5, 0.02);
        EXPECT_LT(level(out, 1, 300.0), 0.005);
    }
    {
        SCOPED_TRACE("the voice limit counts every zone");
        // Five voices hold two notes of two zones each and leave one free. The third note needs
        // two, so one has to be taken from an older note: the total stops at 5 instead of 6.
        PartRig rig(b, 5);
        rig.sound->preset = 0;
        rig.render(0.1, notes({ { 0.0, 60, 1.0f }, { 0.01, 64, 1.0f } }));
        EXPECT_EQ(rig.activeVoices(), 4);
        rig.render(0.1, notes({ { 0.0, 67, 1.0f } }));
        EXPECT_EQ(rig.activeVoices(), 5);
        int playing67 = 0;
        for (int i = 0; i < rig.synth.getNumVoices(); ++i)
            playing67 += rig.synth.getVoice(i)->getCurrentlyPlayingNote() == 67 ? 1 : 0;
        EXPECT_EQ(playing67, 2); // a voice of an older note was taken for the second layer
    }
}

// Two wrong results are ruled out by the counts. If each starting zone ended its whole class, the
// second half would silence the first and leave 1 voice; if the class were ignored, the second
// note would bring the total to 4. Eight voices leave room for that, so voice stealing cannot hide
// it.
TEST(OrchestraVoice, ZonesOfOneNoteShareAnExclusiveClass)
{
    // Both halves of a pair in class 1 (a hi-hat, say): they sound together; the next note ends both.
    Sf2Builder b;
    Sf2Sample s;
    s.data = constant(44100);
    b.samples = { s, s };
    b.instruments.push_back(
        { "hat",
          { Sf2Zone { { gen(57, 1), gen(17, -500), gen(53, 0) } }, Sf2Zone { { gen(57, 1), gen(17, 500), gen(53, 1) } } } });
    b.presets.push_back({ "Hat", 0, 0, { Sf2Zone { { gen(41, 0) } } } });
    PartRig rig(b, 8);
    rig.render(0.05, notes({ { 0.0, 42, 1.0f } }));
    EXPECT_EQ(rig.activeVoices(), 2);
    rig.render(0.05, notes({ { 0.0, 46, 1.0f } }));
    EXPECT_EQ(rig.activeVoices(), 2);
    // The count of 2 alone could also mean one voice from each note, so the survivors are checked
    // to belong to the new one.
    for (int i = 0; i < rig.synth.getNumVoices(); ++i)
    {
        if (rig.synth.getVoice(i)->isVoiceActive())
        {
            EXPECT_EQ(rig.synth.getVoice(i)->getCurrentlyPlayingNote(), 46);
        }
    }
}

// Keys above 60 shorten the stages and keys below lengthen them. Twelve keys at 100 timecents are
// 1200, which halves or doubles the hold; at 50 they are 600, a factor of sqrt(2) on the decay.
TEST(OrchestraVoice, KeyNumberScalesHoldAndDecay)
{
    // Hold 0.4 s at key 60 with 100 timecents per key: key 72 holds 0.2 s, key 48 0.8 s. Decay
    // 0.4 s to silence at key 60 with 50 timecents per key: key 72 decays in 0.283 s.
    struct Case
    {
        int note;
        double holdSeconds, decaySeconds;
    };
    const int hold = timecents(0.4), decay = timecents(0.4);
    for (const auto& c :
         { Case { 60, 0.4, 0.4 }, Case { 72, 0.2, 0.4 / std::sqrt(2.0) }, Case { 48, 0.8, 0.4 * std::sqrt(2.0) } })
    {
        SCOPED_TRACE(c.note);
        // The root key follows the played note, so the sample runs at its own speed and only the
        // envelope changes with the key. Its 200000 frames last about 4.5 s, longer than the
        // render. A sustain of 1440 cB lies below -100 dB, so the decay runs all the way to
        // silence.
        PartRig rig(singleZoneBank(constant(200000), (std::uint8_t) c.note,
                                   { gen(35, hold), gen(39, 100), gen(36, decay), gen(40, 50), gen(37, 1440) }, 0, 199990));
        const auto out = rig.render(2.0, notes({ { 0.0, c.note, 1.0f } }));
        // The envelope is the output over the sample's level (0.5): held at 1, then down to -100 dB.
        auto firstBelow = [&](float fraction) {
            // Starts 100 samples in, so that the rising attack is not mistaken for the end of the
            // hold. The -1 returned when the level never drops fails the checks.
            for (int i = 100; i < out.getNumSamples(); ++i)
                if (out.getSample(0, i) < 0.5f * fraction)
                    return i / rate;
            return -1.0;
        };
        const double holdEnd = firstBelow(0.999f);
        EXPECT_NEAR(holdEnd, c.holdSeconds, 0.005);
        // -50 dB is half of the decay's 100 dB.
        EXPECT_NEAR(firstBelow(0.0031623f) - holdEnd, c.decaySeconds / 2.0, 0.005);
    }
}
