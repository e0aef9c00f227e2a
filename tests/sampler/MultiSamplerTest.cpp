/*
 * Tests a sampler that plays up to 36 parts from SF2 or SFZ banks, mostly by rendering notes and
 * measuring the pitch, level and length of the sound. The usual path is to build or find a bank,
 * load it into a Player's sampler, set up the parts, then render timed MIDI events block by block
 * and compare with values worked out from the bank's known sines. A sampler keeps its voices,
 * controllers and part settings from one render to the next, so cases that need a clean start make
 * a new Player. Other cases cover the mapping file beside a bank, refused loads, background
 * loading, bank lifetime, render copies and a two-thread run. Some of them read General MIDI banks
 * from the system's sound folders.
 */
#include "sampler/MultiSampler.h"

#include "sampler/DefaultBank.h"
#include "sampler/DescargaBancos.h"
#include "sampler/SF2File.h"
#include "tests/sampler/SamplerTestSupport.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using namespace sandrel;
using namespace sampler_test;

namespace
{
constexpr double rate = 44100.0;
constexpr double amplitude = 0.5;
constexpr double outputScale = 2.0 * 0.25118864; // the reverb's dry scaling at mix 0, then the -12 dB headroom

// Presets lie 10 Hz apart so that a measured pitch names the preset that played: preset 15 gives
// 350 Hz and preset 21 gives 410 Hz, far more than the 2 cents these tests allow.
double presetHz(int preset) { return 200.0 + 10.0 * preset; }
// Positive when f is the higher one; an octave is 1200 cents. Both frequencies must be above zero
// for the logarithm to be finite.
double centsBetween(double f, double reference) { return 1200.0 * std::log2(f / reference); }

/** 40 presets; preset i plays a sine of presetHz(i) at key 60, release 0.5 s. */
juce::File fortyPresetBank()
{
    static juce::File file;
    // The file is written on the first call and its path kept in the static, so later calls in the
    // same process reuse it. Tests also compare the loaded path with this function's result, which
    // relies on it staying the same.
    if (file == juce::File())
    {
        Sf2Builder b;
        for (int i = 0; i < 40; ++i)
        {
            Sf2Sample s;
            // 88200 samples are 2 s, longer than any render made with this bank, so a held note
            // doesn't run out of sample before it is measured.
            s.data = sine(presetHz(i), rate, 88200, amplitude);
            s.loopStart = 0;
            s.loopEnd = 0;
            b.samples.push_back(s);
            // Release is in timecents: 2^(-1200/1200) = 0.5 s, the figure the release tests
            // multiply by their articulation factors. Generator 53 ties the zone to sample i, just
            // as generator 41 below ties the preset to instrument i.
            b.instruments.push_back({ "i" + std::to_string(i), { Sf2Zone { { gen(38, -1200), gen(53, i) } } } });
            // Program is i % 20 and bank is i / 20, so each program number occurs twice. Preset 23
            // is program 3 of bank 1, while preset 3 is program 3 of bank 0; the bank select test
            // depends on this layout.
            b.presets.push_back({ "Preset " + std::to_string(i),
                                  (std::uint16_t)(i % 20),
                                  (std::uint16_t)(i / 20),
                                  { Sf2Zone { { gen(41, i) } } } });
        }
        file = b.write(scratchFolder("forty").getChildFile("forty.sf2"));
    }
    return file;
}

// Holds one prepared sampler and feeds it audio blocks as a host would. Successive render calls
// continue the same sound: event times restart at 0 in each call, but notes still held from the
// call before go on sounding.
struct Player
{
    explicit Player(int blockSize = 512) : block(blockSize)
    {
        // With the reverb mix at 0 only the dry path is heard, which outputScale assumes; a reverb
        // tail would also spoil the measurements of release length.
        sampler.reverbMix = 0.0f;
        sampler.prepareToPlay(rate, blockSize);
    }

    /** Renders `seconds`; events are (seconds, message, part or -1). */
    juce::AudioBuffer<float> render(double seconds, std::vector<std::tuple<double, juce::MidiMessage, int>> events = {})
    {
        const int n = (int) std::lround(seconds * rate);
        juce::AudioBuffer<float> all(2, n);
        all.clear();
        for (int start = 0; start < n; start += block)
        {
            // The last block is shortened to fit: 0.3 s is 13230 samples, which makes 25 blocks of
            // 512 and one of 430.
            const int len = std::min(block, n - start);
            juce::AudioBuffer<float> out(2, len);
            juce::MidiBuffer midi;
            std::vector<int> parts;
            for (const auto& [at, message, part] : events)
            {
                const int pos = (int) std::lround(at * rate);
                // An event belongs to the one block that contains its sample, and its position is
                // made relative to that block's start. An event at or beyond the end of the render
                // is dropped.
                if (pos >= start && pos < start + len)
                {
                    midi.addEvent(message, pos - start);
                    // The parts list has one entry per MIDI event and is matched by order. The
                    // MIDI buffer sorts by time while this list keeps the order of `events`, so
                    // events that share a block must be given in time order or they would reach
                    // each other's parts.
                    parts.push_back(part);
                }
            }
            sampler.renderNextBlock(out, midi, &parts);
            for (int c = 0; c < 2; ++c)
                all.copyFrom(c, start, out, c, 0, len);
        }
        return all;
    }

    int block;
    MultiSampler sampler { true };
};

juce::MidiMessage on(int channel, int note, float velocity = 1.0f) { return juce::MidiMessage::noteOn(channel, note, velocity); }
juce::MidiMessage off(int channel, int note) { return juce::MidiMessage::noteOff(channel, note); }
juce::MidiMessage cc(int channel, int controller, int value)
{
    return juce::MidiMessage::controllerEvent(channel, controller, value);
}

double steadyRms(const juce::AudioBuffer<float>& b, double fromSeconds, double seconds, int channel = 0)
{
    // The caller must keep the window inside the buffer, as nothing here checks it. Windows are
    // placed away from note starts, ramps and releases where a steady level is wanted.
    return rms(b.getReadPointer(channel, (int) (fromSeconds * rate)), (int) (seconds * rate));
}

/** A bank of four presets (Piano, Flute, Flute Solo, Horn) with the mapping file the sampler
    reads beside it; each case loads the full mapping first, so a later load shows what its own
    file leaves of it. */
class MultiSamplerMapping : public ::testing::Test
{
protected:
    static constexpr const char* fullMapping =
        R"({"instrumentos": {"15": "Flute", "30": "Horn", "17": "Missing"}, "porParte": {"0:15": "Flute Solo", "1:99": "Nope"}})";

    void SetUp() override
    {
        folder = scratchFolder("mapa");
        Sf2Builder b;
        // The order fixes the preset indices the mapping cases expect: Piano 0, Flute 1, Flute
        // Solo 2, Horn 3.
        for (const char* name : { "Piano", "Flute", "Flute Solo", "Horn" })
        {
            b.samples.push_back({ "s", sine(300, rate, 1000) });
            // size() is read before the push, so it is the index of the sample just added: 0 in
            // the first round, 1 in the second. The preset line below uses the same trick for its
            // program number and its instrument.
            b.instruments.push_back({ "i", { Sf2Zone { { gen(53, (int) b.instruments.size()) } } } });
            b.presets.push_back(
                { name, (std::uint16_t) b.presets.size(), 0, { Sf2Zone { { gen(41, (int) b.presets.size()) } } } });
        }
        bankFile = b.write(folder.getChildFile("m.sf2"));
    }

    /** Writes the mapping file and loads the bank with it. */
    void loadWithMapping(const juce::String& text)
    {
        // The mapping must be on disk before the bank loads, because loadBank reads it then. The
        // ASSERT leaves only this helper, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
        // stop the test as well.
        folder.getChildFile("mapa.json").replaceWithText(text);
        ASSERT_TRUE(p.sampler.loadBank(bankFile));
    }

    juce::File folder, bankFile;
    Player p;
};
}

//==============================================================================
TEST(MultiSampler, WithoutABankItIsSilentAndKeepsItsSettingsNeutral)
{
    Player p;
    EXPECT_FALSE(p.sampler.hasBank());
    EXPECT_EQ(p.sampler.getNumPresets(), 0);
    EXPECT_EQ(p.sampler.getBankPath(), juce::File());
    // With no bank there is no preset to choose, so the request leaves the part at 0.
    p.sampler.setPartPreset(3, 5);
    EXPECT_EQ(p.sampler.getPartPreset(3), 0);
    EXPECT_EQ(p.sampler.findPresetByName("x"), -1);
    EXPECT_EQ(p.sampler.getPresetName(0), "");

    juce::AudioBuffer<float> out(2, 512);
    // A stray sample is put in the buffer first, so the zero energy below shows that the render
    // clears its output even when it has nothing to play.
    out.setSample(0, 0, 1.0f);
    juce::MidiBuffer midi;
    midi.addEvent(on(1, 60), 0);
    p.sampler.renderNextBlock(out, midi, nullptr);
    EXPECT_EQ(energy(out), 0.0);
    EXPECT_EQ(midi.getNumEvents(), 1); // untouched

    // Getters and setters outside 0..35 and the clamps of the setters.
    EXPECT_EQ(p.sampler.getPartMorphPreset(36), -1);
    EXPECT_FLOAT_EQ(p.sampler.getPartGain(-1), 1.0f);
    // A mix this small counts as no morph: the preset reads back as -1 although the mix itself is
    // kept. In the next call a mix of 3 is limited to 1, while preset 99 is stored as given.
    p.sampler.setPartMorph(2, 3, 0.0005f);
    EXPECT_EQ(p.sampler.getPartMorphPreset(2), -1);
    EXPECT_FLOAT_EQ(p.sampler.getPartMorphMix(2), 0.0005f);
    p.sampler.setPartMorph(2, 99, 3.0f);
    EXPECT_EQ(p.sampler.getPartMorphPreset(2), 99);
    EXPECT_FLOAT_EQ(p.sampler.getPartMorphMix(2), 1.0f);
    p.sampler.setPartArticulation(4, 9);
    EXPECT_EQ(p.sampler.getPartArticulation(4), 7);
    p.sampler.setPartArticulation(4, -3);
    EXPECT_EQ(p.sampler.getPartArticulation(4), 0);
    p.sampler.setPartGain(5, 2.5f);
    EXPECT_FLOAT_EQ(p.sampler.getPartGain(5), 2.0f);
    EXPECT_EQ(MultiSampler::getArticulationName(5), "vibrato");
    EXPECT_EQ(MultiSampler::getArticulationName(8), "auto");
}

TEST(MultiSampler, BankLoadGivesEveryPartItsDefaultPreset)
{
    Player p;
    ASSERT_TRUE(p.sampler.loadBank(fortyPresetBank())) << p.sampler.getBankPathOrError();
    EXPECT_EQ(p.sampler.getBankSummary(), juce::String::fromUTF8("forty.sf2 \xc2\xb7 40 instrumentos"));
    // A default id past the end of the bank falls back to the last preset, 39 here. Part 0 keeps
    // its id 15 because that lies inside the bank.
    for (int part = 0; part < 36; ++part)
        EXPECT_EQ(p.sampler.getPartPreset(part), std::min(39, defaultInstrumentIds[(size_t) part])) << part;
    EXPECT_EQ(p.sampler.getPartPreset(0), 15);
    EXPECT_EQ(p.sampler.getPartPreset(30), 36);
    // The setter has the same upper limit as the defaults: 100 becomes 39.
    p.sampler.setPartPreset(3, 100);
    EXPECT_EQ(p.sampler.getPartPreset(3), 39);
    EXPECT_EQ(p.sampler.findPresetByName("Preset 7"), 7);
    // Names are matched with their case; a miss gives -1.
    EXPECT_EQ(p.sampler.findPresetByName("preset 7"), -1);

    // A bank of 20 presets limits the ids to its last preset.
    Sf2Builder small;
    for (int i = 0; i < 20; ++i)
    {
        small.samples.push_back({ "s", sine(300, rate, 1000) });
        small.instruments.push_back({ "i", { Sf2Zone { { gen(53, i) } } } });
        small.presets.push_back({ "P" + std::to_string(i), (std::uint16_t) i, 0, { Sf2Zone { { gen(41, i) } } } });
    }
    // Loading into the same sampler works the defaults out again for the new size, so part 24 now
    // ends at index 19 while part 0 still fits at 15.
    ASSERT_TRUE(p.sampler.loadBank(small.write(scratchFolder("small").getChildFile("small.sf2"))));
    EXPECT_EQ(p.sampler.getPartPreset(0), 15);
    EXPECT_EQ(p.sampler.getPartPreset(24), 19);
}

// Checks both ways an event finds its part. A list entry of 0 or more wins over the channel; with
// -1 the channel decides, channel 3 being part 2.
TEST(MultiSampler, EventsPlayOnTheirPartsAtTheHeadroomLevel)
{
    Player p;
    ASSERT_TRUE(p.sampler.loadBank(fortyPresetBank()));
    p.sampler.setPartGain(2, 0.5f);
    // Part 0 through the part list (its channel says 5); part 2 by its channel, with the part's gain.
    const auto out = p.render(0.6, { { 0.0, on(5, 60), 0 }, { 0.3, on(3, 60), -1 } });
    EXPECT_NEAR(centsBetween(estimatePitch(out.getReadPointer(0, 4410), 4410, rate), presetHz(15)), 0.0, 2.0);
    // The window from 0.1 to 0.25 s ends before the second note at 0.3 s, so it holds one sine:
    // 0.5 / sqrt(2) x 0.502 = about 0.178. The same value is expected on the right, as the note
    // sits in the centre.
    EXPECT_NEAR(steadyRms(out, 0.1, 0.15), amplitude / std::sqrt(2.0) * outputScale, 0.002);
    EXPECT_NEAR(steadyRms(out, 0.1, 0.15, 1), amplitude / std::sqrt(2.0) * outputScale, 0.002);

    // The second note adds part 2 (preset 21) at half gain: the difference is that sine alone.
    Player q;
    ASSERT_TRUE(q.sampler.loadBank(fortyPresetBank()));
    q.sampler.setPartGain(2, 0.5f);
    const auto only = q.render(0.6, { { 0.3, on(3, 60), -1 } });
    EXPECT_NEAR(centsBetween(estimatePitch(only.getReadPointer(0, (int) (0.4 * rate)), 4410, rate), presetHz(21)), 0.0, 2.0);
    EXPECT_NEAR(steadyRms(only, 0.4, 0.15), 0.5 * amplitude / std::sqrt(2.0) * outputScale, 0.002);

    p.sampler.masterGain = 2.0f;
    const auto louder = p.render(0.2);
    // Both notes are still held from the first render. At master gain 1 their peaks add up to at
    // most 0.251 + 0.126 = 0.377, and the limit here works out at 0.452, so the check can't pass
    // unless the master gain acts.
    EXPECT_GT(peak(louder.getReadPointer(0), 4410), 2.0f * 0.9f * (float) (1.5 * amplitude * outputScale) / 1.5f);
}

// Measures two controllers as level ratios against the same note before the change, so bank level
// and headroom cancel out. Value 110 is unity for both. Controller 11 follows (value / 110)^1.6,
// so 55 gives about 0.33; controller 1 follows 0.45 + 0.55 x value / 110, so 127 gives 1.085 and 0
// still leaves 0.45.
TEST(MultiSampler, ControllerGainLawsRampsAndReset)
{
    struct Case
    {
        int controller, value;
        double gain;
    };
    for (const auto& c : std::vector<Case> { { 11, 110, 1.0 },
                                             { 11, 127, std::pow(127.0 / 110.0, 1.6) },
                                             { 11, 55, std::pow(0.5, 1.6) },
                                             { 1, 110, 1.0 },
                                             { 1, 127, 0.45 + 0.55 * 127.0 / 110.0 },
                                             { 1, 0, 0.45 } })
    {
        SCOPED_TRACE(juce::String(c.controller) + "=" + juce::String(c.value));
        Player p;
        ASSERT_TRUE(p.sampler.loadBank(fortyPresetBank()));
        const auto out = p.render(0.5, { { 0.0, on(1, 60), -1 }, { 0.2, cc(1, c.controller, c.value), -1 } });
        const double unity = steadyRms(out, 0.05, 0.1);
        EXPECT_NEAR(steadyRms(out, 0.3, 0.15) / unity, c.gain, 0.005);
        // The change ramps in over about 20 ms, not at once.
        if (std::abs(c.gain - 1.0) > 0.1)
        {
            // The first 10 ms after the change must lie between 15 and 85 percent of the way to
            // the new gain. For a target of 0.45 that is 0.725 plus or minus 0.1925, so a jump
            // straight to 0.45 fails, and so does a level that hasn't moved.
            EXPECT_NEAR(steadyRms(out, 0.2, 0.01) / unity, (1.0 + c.gain) / 2.0, std::abs(c.gain - 1.0) * 0.35);
        }
    }

    Player p;
    ASSERT_TRUE(p.sampler.loadBank(fortyPresetBank()));
    // Controller 11 at 40 brings the level down to about 0.2. The comparison below takes 0.01 to
    // 0.04 s of this render, which is before the controller arrives.
    const auto before = p.render(0.3, { { 0.0, on(1, 60), -1 }, { 0.05, cc(1, 11, 40), -1 } });
    // The flag is only a request: the next render carries it out and clears it. The held note goes
    // on sounding through the reset, which is why its level can be measured.
    p.sampler.resetRequested = true;
    const auto after = p.render(0.05);
    EXPECT_NEAR(steadyRms(after, 0.0, 0.02) / steadyRms(before, 0.01, 0.03), 1.0, 0.01); // back to unity at once
    EXPECT_FALSE(p.sampler.resetRequested.load());
}

TEST(MultiSampler, TuningControllerShiftsThePitch)
{
    // The shift is the value less 64 in cents, so 100 gives +36. It stops at 50 cents down: value
    // 0 would be -64 but gives -50.
    for (const auto& [value, cents] : std::vector<std::pair<int, double>> { { 64, 0.0 }, { 100, 36.0 }, { 0, -50.0 } })
    {
        SCOPED_TRACE(value);
        Player p;
        ASSERT_TRUE(p.sampler.loadBank(fortyPresetBank()));
        // The controller comes before the note in the list and keeps that order at the same
        // sample, so the note starts already tuned.
        const auto out = p.render(0.3, { { 0.0, cc(1, 85, value), -1 }, { 0.0, on(1, 60), -1 } });
        EXPECT_NEAR(centsBetween(estimatePitch(out.getReadPointer(0, 4410), 8820, rate), presetHz(15)), cents, 2.0);
    }
}

TEST(MultiSampler, ProgramChangesReachTheEventsPart)
{
    Player p;
    ASSERT_TRUE(p.sampler.loadBank(fortyPresetBank()));
    p.render(0.02, { { 0.0, juce::MidiMessage::programChange(16, 5), 30 } });
    EXPECT_EQ(p.sampler.getPartPreset(30), 5);  // the part the event was routed to
    EXPECT_EQ(p.sampler.getPartPreset(15), 10); // not the part of its channel
    // Bank select 1 picks the preset with bank 1 and that program; bank 0 takes any bank.
    p.render(0.02, { { 0.0, cc(2, 32, 1), -1 }, { 0.0, juce::MidiMessage::programChange(2, 3), -1 } });
    EXPECT_EQ(p.sampler.getPartPreset(1), 23);
    // The selected bank stays in force between renders, so it has to be set back to 0 explicitly.
    // Program 3 occurs at presets 3 and 23, and the first match is taken.
    p.render(0.02, { { 0.0, cc(2, 32, 0), -1 }, { 0.0, juce::MidiMessage::programChange(2, 3), -1 } });
    EXPECT_EQ(p.sampler.getPartPreset(1), 3);
}

TEST(MultiSampler, AutoArticulationMeasuresTheNoteInsideTheBlock)
{
    // One block of 1.5 s sees the note-off; 512-sample blocks do not, and the note counts as long.
    auto releaseSeconds = [](int blockSize) {
        Player p(blockSize);
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and can't be used
        // in a lambda that returns a double.
        EXPECT_TRUE(p.sampler.loadBank(fortyPresetBank()));
        const auto out = p.render(1.5, { { 0.0, on(1, 60), -1 }, { 0.2, off(1, 60), -1 } });
        // The last sample above 1e-6 marks the end of the release; taking off the 0.2 s of the
        // note leaves the release time.
        int last = 0;
        for (int i = 0; i < out.getNumSamples(); ++i)
            if (std::abs(out.getSample(0, i)) > 1e-6f)
                last = i;
        return last / rate - 0.2;
    };
    // 66150 samples are the whole 1.5 s, so the note measures 0.2 s and its release shrinks to
    // 0.275 s. In short blocks its end is unknown at the start, and the release grows to 0.725 s,
    // still well inside the render.
    EXPECT_NEAR(releaseSeconds(66150), 0.5 * 0.55, 0.01);
    EXPECT_NEAR(releaseSeconds(512), 0.5 * 1.45, 0.01);

    Player staccato;
    ASSERT_TRUE(staccato.sampler.loadBank(fortyPresetBank()));
    staccato.sampler.setPartArticulation(0, 2);
    const auto out = staccato.render(1.0, { { 0.0, on(1, 60), -1 }, { 0.2, off(1, 60), -1 } });
    // This release lasts 0.5 x 0.28 = 0.14 s, so a 10 ms window 0.10 s after the note-off still
    // has sound and one at 0.15 s must be exactly zero.
    EXPECT_GT(peak(out.getReadPointer(0, (int) (0.2 * rate + 0.10 * rate)), 441), 1e-5f);
    EXPECT_EQ(peak(out.getReadPointer(0, (int) (0.2 * rate + 0.15 * rate)), 441), 0.0f); // 0.5 s x 0.28
}

TEST(MultiSampler, OutputChannelsAndUnclippedMix)
{
    Player p;
    ASSERT_TRUE(p.sampler.loadBank(fortyPresetBank()));
    p.sampler.masterGain = 2.0f;
    juce::MidiBuffer midi;
    std::vector<int> parts;
    for (int part = 0; part < 12; ++part)
    {
        midi.addEvent(on(1, 60), 0);
        parts.push_back(part);
        // Part gain 2 and master gain 2 bring a single note to about 0.5 x 0.502 x 4 = 1.005 at
        // its peak, so twelve together go well past full scale if nothing limits them.
        p.sampler.setPartGain(part, 2.0f);
    }
    juce::AudioBuffer<float> warm(2, 512);
    p.sampler.renderNextBlock(warm, midi, &parts);
    // With a bank loaded the render consumes the events, unlike the case without a bank, where
    // they stay in the buffer.
    EXPECT_TRUE(midi.isEmpty());
    juce::AudioBuffer<float> three(3, 512), one(1, 512);
    // Marks the third channel beforehand: the sampler plays in stereo, and a further output
    // channel must come back cleared rather than keep old data.
    three.setSample(2, 10, 1.0f);
    juce::MidiBuffer none;
    p.sampler.renderNextBlock(three, none, nullptr);
    EXPECT_EQ(peak(three.getReadPointer(2), 512), 0.0f);
    EXPECT_GT(peak(three.getReadPointer(0), 512), 1.0f); // not clipped
    p.sampler.renderNextBlock(one, none, nullptr);
    EXPECT_GT(peak(one.getReadPointer(0), 512), 0.0f);
}

TEST(MultiSampler, BankLoadRefusals)
{
    Player p;
    ASSERT_TRUE(p.sampler.loadBank(fortyPresetBank()));
    const auto folder = scratchFolder("refuse");

    const auto big = folder.getChildFile("big.sf2");
    // The comma operator creates the file first, since truncate needs an existing one. The
    // temporary string lives until the end of the full expression, so its pointer is still valid
    // in the call. Setting the length avoids writing 600 MiB of data.
    ASSERT_EQ(truncate((big.create(), big.getFullPathName().toRawUTF8()), 600LL * 1048576 + 1), 0);
    EXPECT_FALSE(p.sampler.loadBank(big));
    EXPECT_EQ(p.sampler.getLastError(),
              "big.sf2 pesa 600 MB y el limite son 600. Un banco mas pequeno, o menos partes sonando a la vez.");
    EXPECT_EQ(p.sampler.getBankPath(), fortyPresetBank()); // the previous bank stays
    EXPECT_EQ(p.sampler.getBankPathOrError(), fortyPresetBank().getFullPathName());

    // One byte less puts the file exactly on the limit. It now passes the size check and fails on
    // its contents, as the different message shows.
    ASSERT_EQ(truncate(big.getFullPathName().toRawUTF8(), 600LL * 1048576), 0);
    EXPECT_FALSE(p.sampler.loadBank(big)); // exactly 600 MiB is read (and is no SoundFont)
    EXPECT_EQ(p.sampler.getLastError(), "El archivo no es un SoundFont valido (.sf2).");
    big.deleteFile();

    // Opening a FIFO for reading would wait for a writer and hang the load, so it has to be
    // refused before that. mkfifo itself fails if the path already exists.
    ASSERT_EQ(mkfifo(folder.getChildFile("fifo.sf2").getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE(p.sampler.loadBank(folder.getChildFile("fifo.sf2")));
    EXPECT_EQ(p.sampler.getLastError(), "No se pudo leer el archivo.");

    // An SFZ folder whose samples add up to more than 600 MiB is refused too.
    const auto sfz = folder.getChildFile("sfz");
    for (int i = 0; i < 2; ++i)
    {
        const auto wav = writeWav(sfz.getChildFile("s" + juce::String(i) + ".wav"), sine(440, rate, 100));
        // Each file is enlarged to 301 MiB, under the limit by itself; only the sum of 602 is over
        // it, so the check has to add up the samples of the folder.
        ASSERT_EQ(truncate(wav.getFullPathName().toRawUTF8(), 301LL * 1048576), 0);
        sfz.getChildFile("p" + juce::String(i) + ".sfz").replaceWithText("<region> sample=s" + juce::String(i) + ".wav");
    }
    EXPECT_FALSE(p.sampler.loadBank(sfz));
    EXPECT_EQ(p.sampler.getLastError(),
              "sfz pesa 602 MB y el limite son 600. Un banco mas pequeno, o menos partes sonando a la vez.");
    EXPECT_TRUE(p.sampler.hasBank());
}

TEST_F(MultiSamplerMapping, InstrumentIdsAndPartsTakeTheNamedPresets)
{
    ASSERT_NO_FATAL_FAILURE(loadWithMapping(fullMapping));
    // Part 0 asks for id 15, and its own entry "0:15" goes before the general entry for 15, which
    // would give Flute at index 1. Part 5 has no entry of its own and does get Flute.
    EXPECT_EQ(p.sampler.getPartPreset(0), 2); // per part
    EXPECT_EQ(p.sampler.resolvePreset(5, 15), 1);
    EXPECT_EQ(p.sampler.getPartPreset(4), 3);     // id 30
    EXPECT_EQ(p.sampler.resolvePreset(1, 17), 0); // a name not in the bank: unknown id gives 0
    // Negative ids are passed through unchanged, not looked up and not turned into 0.
    EXPECT_EQ(p.sampler.resolvePreset(1, -4), -4);
}

TEST_F(MultiSamplerMapping, PerPartEntriesAloneGiveNoMapping)
{
    ASSERT_NO_FATAL_FAILURE(loadWithMapping(fullMapping));
    ASSERT_NO_FATAL_FAILURE(loadWithMapping(R"({"porParte": {"0:15": "Flute Solo"}})"));
    // Without a mapping the id comes back as it is, even beyond the four presets of this bank;
    // limiting it to the bank is done elsewhere. 15 also shows that neither the new entry for part
    // 0 nor the mapping loaded before is in use.
    EXPECT_EQ(p.sampler.resolvePreset(0, 15), 15);
}

TEST_F(MultiSamplerMapping, AFileThatIsNotJsonGivesNoMapping)
{
    ASSERT_NO_FATAL_FAILURE(loadWithMapping(fullMapping));
    ASSERT_NO_FATAL_FAILURE(loadWithMapping("{ not json"));
    // Id 2 isn't in the earlier mapping, so had that one survived, this would give 0 instead of 2;
    // in the same way id 15 would give 1.
    EXPECT_EQ(p.sampler.resolvePreset(3, 2), 2);
    EXPECT_EQ(p.sampler.resolvePreset(3, 15), 15);
}

TEST_F(MultiSamplerMapping, AFileNestedTooDeepGivesNoMapping)
{
    // Nested far deeper than a mapping ever is: no mapping, like any other unreadable file.
    ASSERT_NO_FATAL_FAILURE(loadWithMapping(fullMapping));
    // Each repeat opens an object and an array, 800000 levels in all, none of them closed. The
    // valid entry for 15 comes before them, so a result of 15 rather than 1 shows that the file is
    // dropped as a whole and not used up to the point of failure.
    const juce::String deep = juce::String::repeatedString("{\"a\": [", 400000);
    ASSERT_NO_FATAL_FAILURE(loadWithMapping(R"({"instrumentos": {"15": "Flute"}, "x": )" + deep));
    EXPECT_EQ(p.sampler.resolvePreset(3, 15), 15);
}

// Checks the default ids together with real General MIDI banks: first that a part gets the right
// bank and program, then, where a note is given, that it sounds at the right pitch and dies away.
// Both bank files must be installed, as a missing one fails the test.
TEST(MultiSampler, GeneralMidiBanksPlayEachPartsInstrument)
{
    struct Expect
    {
        int part;
        int bank, program; // of the preset the part gets
        int note;
        double hz;
    };
    const std::vector<Expect> parts = {
        { 0, 0, 73, 69, 440.0 },   // flutes: Flute
        { 5, 0, 56, 67, 392.0 },   // trumpets: Trumpet
        { 11, 0, 40, 76, 659.26 }, // violins: Violin
        { 14, 0, 42, 57, 220.0 },  // cellos: Cello
        { 10, 0, 0, 60, 261.63 },  // piano
        { 7, 0, 58, -1, 0 },       // tuba
        { 22, 0, 19, -1, 0 },      // organ
        { 23, 0, 52, -1, 0 },      // choir
        { 8, 0, 47, -1, 0 },       // timpani
        { 30, 128, 0, -1, 0 },     // percussion: the drum kit
    };
    for (const char* path : { "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2" })
    {
        SCOPED_TRACE(path);
        Player p;
        p.sampler.reverbMix = 0.0f;
        ASSERT_TRUE(p.sampler.loadBank(juce::File(path))) << p.sampler.getBankPathOrError();
        const auto bank = p.sampler.getBank();
        for (const auto& e : parts)
        {
            SCOPED_TRACE(e.part);
            const auto& preset = bank->presets[(size_t) p.sampler.getPartPreset(e.part)];
            EXPECT_EQ(preset.bank, e.bank);
            EXPECT_EQ(preset.program, e.program);
            // A note of -1 marks an entry whose preset is checked but not played.
            if (e.note < 0)
                continue;
            // MIDI has 16 channels but the sampler has more parts, so the channel is capped and
            // the parts list does the routing.
            const auto out = p.render(2.5, { { 0.0, on(std::min(e.part + 1, 16), e.note, 0.8f), e.part },
                                             { 1.0, off(std::min(e.part + 1, 16), e.note), e.part } });
            // Pitch of the sustained note, a clear level, and a release that ends in silence.
            EXPECT_NEAR(centsBetween(estimatePitch(out.getReadPointer(0, (int) (0.4 * rate)), 8192, rate), e.hz), 0.0, 15.0);
            const double held = steadyRms(out, 0.3, 0.3);
            EXPECT_GT(held, 0.005);
            EXPECT_LT(held, 0.5);
            // The window starts 1.3 s after the note-off, and by then less than 1 percent of the
            // held level may be left.
            EXPECT_LT(steadyRms(out, 2.3, 0.2), held * 0.01);
            // The same player goes on to the next part, so anything still sounding is stopped
            // before it can mix into that measurement.
            p.sampler.allNotesOff();
        }
    }
}

TEST(MultiSampler, SfzPresetsLoadInTheBackgroundAndOnDemand)
{
    const auto folder = scratchFolder("sfzbank");
    writeWav(folder.getChildFile("low.wav"), sine(220, rate, 44100));
    writeWav(folder.getChildFile("high.wav"), sine(880, rate, 44100));
    // Five presets: the default ids use 0, 1, 2 and (limited) 4; preset 3 ("d") is in use by no part.
    for (const char* name : { "a", "b", "c", "e" })
        folder.getChildFile(juce::String(name) + ".sfz").replaceWithText("<region> sample=high.wav pitch_keycenter=60");
    // Written last, yet it becomes preset 3, because the presets follow the file names. It is the
    // one preset that uses the 220 Hz sample, so the pitch at the end proves which preset played.
    folder.getChildFile("d.sfz").replaceWithText("<region> sample=low.wav pitch_keycenter=60");

    Player p;
    ASSERT_TRUE(p.sampler.loadBank(folder));
    const auto bank = p.sampler.getBank();
    ASSERT_TRUE(bank->isSfz());
    EXPECT_EQ(p.sampler.getPartPreset(0), 4); // id 15 limited to the presets
    EXPECT_EQ(bank->getZones(4).size(), 1u);  // preloaded with the bank
    EXPECT_TRUE(bank->getZones(3).empty());

    // Assigning the preset to a part is what starts its loading, on another thread. The loop
    // therefore polls for up to 100 x 20 ms = 2 s instead of expecting the zones at once.
    p.sampler.setPartPreset(3, 3);
    for (int i = 0; i < 100 && bank->getZones(3).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(bank->getZones(3).size(), 1u); // the preset reader thread loaded it

    const auto out = p.render(0.3, { { 0.0, on(4, 60), 3 } });
    EXPECT_NEAR(centsBetween(estimatePitch(out.getReadPointer(0, 4410), 4410, rate), 220.0), 0.0, 2.0);
}

TEST(MultiSampler, ReplacedBankLivesWhileAVoiceHoldsIt)
{
    Player p;
    ASSERT_TRUE(p.sampler.loadBank(fortyPresetBank()));
    // A weak pointer, so that the test doesn't keep the bank alive itself. It expires only when
    // the sampler and its voices have all let go.
    std::weak_ptr<SF2File> first = p.sampler.getBank();
    p.render(0.1, { { 0.0, on(1, 60), -1 } });
    ASSERT_TRUE(p.sampler.loadBank(juce::File("/usr/share/sounds/sf2/TimGM6mb.sf2")));
    p.render(0.1);
    EXPECT_TRUE(p.sampler.hasBank());
    // This call comes after a render with the new bank. Releasing the old bank is left to the
    // message thread so that its memory isn't freed during a render.
    p.sampler.preloadPresetsInUse(); // message thread: frees the old bank once nothing holds it
    EXPECT_TRUE(first.expired());
}

TEST(DescargaBancos, IsBuiltIdleAndStopsOnDestruction)
{
    auto d = std::make_unique<DescargaBancos>();
    EXPECT_EQ(d->getThreadName(), "Descarga del banco de sonido");
    EXPECT_FALSE(d->isThreadRunning());
    EXPECT_EQ(d->state.load(), 0);
    EXPECT_EQ(d->bytesDownloaded.load(), 0);
    EXPECT_EQ(d->getInstalledFolder(), juce::File());
    // Destroys the object here, while its thread has never been started, so destruction must also
    // work without a running thread.
    d.reset();
}

//==============================================================================
TEST(MultiSampler, ProgramChangesChooseThePresetOfTheSelectedBank)
{
    // The expected preset by an independent reading of FluidR3_GM's preset headers: the first
    // preset of bank b with the program; with bank 0 and none there, the program in any bank;
    // else the program number itself.
    const juce::File fluid("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    if (! fluid.existsAsFile())
        GTEST_SKIP() << "FluidR3_GM is not installed";
    // Preset headers are 38 bytes each, with the program and bank as 16-bit words at offset 20.
    // The last record only marks the end of the table, hence the -1 in the count. One line is
    // printed per bank:program argument, in the order given.
    const auto script = juce::String(sf2ChunkReaderPython) + R"PY(
presets = [struct.unpack('<HH', phdr[i*38+20:i*38+24]) for i in range(len(phdr) // 38 - 1)]
for arg in sys.argv[2:]:
    bank, program = map(int, arg.split(':'))
    found = [i for i, (p, b) in enumerate(presets) if p == program and b == bank]
    if not found and bank == 0:
        found = [i for i, (p, b) in enumerate(presets) if p == program]
    print(found[0] if found else (program if program < len(presets) else -1))
)PY";
    const std::vector<std::pair<int, int>> cases = { { 0, 0 }, { 0, 48 },  { 0, 40 },   { 8, 48 },
                                                     { 8, 4 }, { 128, 0 }, { 128, 48 }, { 128, 3 } };
    juce::StringArray args { fluid.getFullPathName() };
    for (const auto& [bank, program] : cases)
        args.add(juce::String(bank) + ":" + juce::String(program));
    juce::StringArray expected;
    expected.addLines(runPython(script, args).trim());
    // One answer per case; this also stops the test if the script failed and printed too little,
    // before the answers are indexed.
    ASSERT_EQ(expected.size(), (int) cases.size());

    Player p;
    ASSERT_TRUE(p.sampler.loadBank(fluid));
    const auto bank = p.sampler.getBank();
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const auto [b, program] = cases[k];
        SCOPED_TRACE(testing::Message() << "bank " << b << " program " << program);
        // The bank number is split over two controllers of 7 bits: 128 is sent as 1 and 0, and 8
        // as 0 and 8. Both are sent for each case because the selection stays from the case
        // before.
        p.render(0.02, { { 0.0, cc(3, 0, b >> 7), -1 },
                         { 0.0, cc(3, 32, b & 127), -1 },
                         { 0.0, juce::MidiMessage::programChange(3, program), -1 } });
        const int chosen = p.sampler.getPartPreset(2);
        EXPECT_EQ(chosen, expected[(int) k].getIntValue());
        if (b == 0 && program == 0)
        {
            EXPECT_EQ(bank->presets[(size_t) chosen].bank, 0); // the piano, not the drum kit of bank 128
        }
    }
}

TEST(MultiSampler, ProgramChangeInBankZeroFallsBackToAnyBank)
{
    // Program 7 exists only in bank 5: bank 0 finds it there; bank 3 takes preset number 7.
    Sf2Builder b;
    Sf2Sample s;
    s.data = sine(300, rate, 4410);
    b.samples = { s };
    b.instruments.push_back({ "i", { Sf2Zone { { gen(53, 0) } } } });
    // Presets have programs 20 to 29 in bank 0, except preset 4, which is program 7 of bank 5.
    // They can all share one instrument, since only the choice of preset is checked.
    for (int i = 0; i < 10; ++i)
        b.presets.push_back({ "p" + std::to_string(i),
                              (std::uint16_t)(i == 4 ? 7 : i + 20),
                              (std::uint16_t)(i == 4 ? 5 : 0),
                              { Sf2Zone { { gen(41, 0) } } } });
    Player p;
    ASSERT_TRUE(p.sampler.loadBank(b.write(scratchFolder("fallback").getChildFile("f.sf2"))));
    p.render(0.02, { { 0.0, juce::MidiMessage::programChange(1, 7), -1 } });
    EXPECT_EQ(p.sampler.getPartPreset(0), 4);
    // Bank 3 has no program 7, and the search through the other banks is reserved for bank 0, so
    // the program number is used directly as a preset index. Preset 7 itself carries program 27.
    p.render(0.02, { { 0.0, cc(1, 32, 3), -1 }, { 0.0, juce::MidiMessage::programChange(1, 7), -1 } });
    EXPECT_EQ(p.sampler.getPartPreset(0), 7);
}

TEST(MultiSampler, AutoArticulationTakesTheNoteLengthItIsGiven)
{
    // 512-sample blocks never hold the note-off of a 0.2 s note; with its length given the note
    // is measured as 0.2 s all the same (releaseFactor 0.55), without it as long (1.45).
    for (const bool withLength : { true, false })
    {
        SCOPED_TRACE(withLength ? "length given" : "no length");
        Player p;
        ASSERT_TRUE(p.sampler.loadBank(fortyPresetBank()));
        const int n = (int) (1.5 * rate), offAt = (int) (0.2 * rate);
        int last = 0;
        for (int start = 0; start < n; start += 512)
        {
            juce::AudioBuffer<float> out(2, 512);
            juce::MidiBuffer midi;
            std::vector<int> parts;
            // Runs in step with the parts list, one entry per event; -1 means that no length is
            // known. The note-off needs an entry as well to keep the lists aligned.
            std::vector<float> lengths;
            if (start == 0)
            {
                midi.addEvent(on(1, 60), 0);
                parts.push_back(0);
                lengths.push_back(withLength ? 0.2f : -1.0f);
            }
            // The note-off at sample 8820 falls in the block that starts at 8704, 17 blocks after
            // the note began, so the block with the note-on can't show its length.
            if (offAt >= start && offAt < start + 512)
            {
                midi.addEvent(off(1, 60), offAt - start);
                parts.push_back(0);
                lengths.push_back(-1.0f);
            }
            p.sampler.renderNextBlock(out, midi, &parts, &lengths);
            for (int i = 0; i < 512; ++i)
                if (std::abs(out.getSample(0, i)) > 1e-6f)
                    last = start + i;
        }
        EXPECT_NEAR((last - offAt) / rate, 0.5 * (withLength ? 0.55 : 1.45), 0.01);
    }
}

TEST(MultiSampler, CompressedBanksAreRefusedInTheUsersLanguage)
{
    auto b = singleZoneBank(sine(300, rate, 4410), 60);
    // The bank is an ordinary one with its major version set to 3, which is enough to have it
    // refused as compressed.
    b.versionMajor = 3;
    juce::Array<juce::File> files { b.write(scratchFolder("sf3").getChildFile("compressed.sf3")) };
    if (const juce::File debian("/usr/share/sounds/sf3/FluidR3Mono_GM.sf3"); debian.existsAsFile())
        files.add(debian); // a real one, whose chunks need finding by their ids
    for (const auto& f : files)
        for (const bool english : { false, true })
        {
            SCOPED_TRACE(f.getFullPathName());
            // The language must be chosen before the load, since that is when the error arises. It
            // is a global setting, so it is put back after the loops; other tests here compare
            // with the Spanish texts.
            setUseEnglish(english);
            Player p;
            EXPECT_FALSE(p.sampler.loadBank(f));
            EXPECT_FALSE(p.sampler.hasBank());
            EXPECT_EQ(p.sampler.getLastError(), english ? juce::String("SF3 compressed banks are not supported")
                                                        : juce::String("Los bancos SF3 comprimidos no se pueden usar"));
        }
    setUseEnglish(false);
}

TEST(MultiSampler, HostileMappingFilesGiveNoMapping)
{
    // Each of these once crashed or overflowed the reader; now it simply leaves the bank unmapped.
    const auto folder = scratchFolder("mapa-hostil");
    // loadMapping is called directly with a bank made in memory that has only preset names. The
    // bank file is never written: its path just tells the sampler in which folder to look for the
    // mapping.
    SF2File bank;
    for (const char* name : { "Piano", "Flute", "Horn" })
        bank.presets.push_back({ name, 0, (int) bank.presets.size() });
    const auto bankFile = folder.getChildFile("banco.sf2");
    const auto mapFile = folder.getChildFile("mapa.json");

    struct Case
    {
        const char* what;
        std::string json;
        int presetOfId15; // 15 when there is no mapping
    };
    // 15 means the whole file was refused, 1 that the mapping works, and 0 that a mapping exists
    // without a match for id 15. The last case gives 0: the damaged name no longer equals Flute,
    // but Horn under 30 is still good. A malformed porParte leaves the other entries in force, and
    // the number cases put the limit at nine digits, not counting digits inside strings.
    const std::vector<Case> cases = {
        { "instrumentos is an array", R"({"instrumentos":[]})", 15 },
        { "porParte is an array", R"({"instrumentos":{"15":"Flute"},"porParte":[1,2]})", 1 },
        { "an array at the top", R"([{"instrumentos":{"15":"Flute"}}])", 15 },
        { "a number at the top", "5", 15 },
        { "ten digits", R"({"instrumentos":{"15":"Flute"},"n":1234567890})", 15 },
        { "a long exponent", R"({"instrumentos":{"15":"Flute"},"n":1e99999999999})", 15 },
        { "nine digits are fine", R"({"instrumentos":{"15":"Flute"},"n":123456789})", 1 },
        { "digits inside a string are text", R"({"instrumentos":{"15":"Flute"},"n":"12345678901234567890"})", 1 },
        { "ill-formed UTF-8", "{\"instrumentos\":{\"15\":\"Fl\xFFute\",\"30\":\"Horn\"},\"x\":\"a\xAC\"}", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new sampler for each case, so that no mapping from the case before can pass for a
        // result.
        MultiSampler sampler(true);
        // Written as raw bytes, because going through a text string could change the ill-formed
        // UTF-8 this case is about.
        ASSERT_TRUE(mapFile.replaceWithData(c.json.data(), c.json.size()));
        sampler.loadMapping(bankFile, bank);
        EXPECT_EQ(sampler.resolvePreset(3, 15), c.presetOfId15);
    }

    // A FIFO in the mapping's place is not opened for reading (it would block).
    mapFile.deleteFile();
    ASSERT_EQ(mkfifo(mapFile.getFullPathName().toRawUTF8(), 0600), 0);
    MultiSampler sampler(true);
    sampler.loadMapping(bankFile, bank);
    EXPECT_EQ(sampler.resolvePreset(3, 15), 15);
    mapFile.deleteFile();
}

//==============================================================================
// Also run by the thread-sanitizer program (tessaran_processor_tsan).
TEST(MultiSamplerConcurrency, SilentPartCheckRacesTheMessageThreadsStopsSafely)
{
    MultiSampler sampler(true);
    ASSERT_TRUE(sampler.loadBank(fortyPresetBank())) << sampler.getLastError();
    sampler.reverbMix = 0.0f;
    sampler.prepareToPlay(rate, 64);

    // The audio thread starts a note on every part in every block, so parts go from sounding to
    // silent (stopped by the message thread) and back all the time; the render's silent-part
    // check reads the voices' state outside the synthesisers' locks.
    std::atomic<bool> done { false };
    std::atomic<long> blocksRun { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> out(2, 64);
        std::vector<int> parts;
        long block = 0;
        while (! done.load())
        {
            juce::MidiBuffer midi;
            parts.clear();
            // Steps by five, so a block starts notes on parts 0, 5, 10 and so on. p also gives the
            // sample position: p % 60 stays inside the 64-sample block, and for these parts it
            // rises with p, so the buffer and the parts list agree in order. The key moves through
            // 48 to 71 from block to block.
            for (int p = 0; p < MultiSampler::numParts; p += 5)
            {
                midi.addEvent(juce::MidiMessage::noteOn(1, 48 + (int) ((block + p) % 24), (juce::uint8) 100), (int) (p % 60));
                parts.push_back(p);
            }
            sampler.renderNextBlock(out, midi, &parts);
            ++block;
            ++blocksRun;
        }
    });
    // Waits for the first block, so that the stops below really meet a running render and not a
    // thread that is still starting.
    while (blocksRun.load() == 0)
        std::this_thread::yield();

    // At least 2000 stops and a few bank loads, and at least 3000 blocks while they are made.
    for (int round = 0; round < 2000 || (blocksRun.load() < 3000 && round < 3000000); ++round)
    {
        // Rounds 499, 999, 1499 and 1999 replace the bank in the middle of playing, so at least
        // four loads take place. EXPECT is used inside this loop because leaving the test early
        // would destroy a thread that hasn't been joined, which ends the program.
        if (round % 500 == 499)
            EXPECT_TRUE(sampler.loadBank(fortyPresetBank()));
        else
            sampler.allNotesOff();
        EXPECT_GE(sampler.getActiveVoiceCount(), 0);
        // The count is read while the other thread starts notes, so only its bounds can be
        // checked: 0 up to 32 voices for each part.
        EXPECT_LE(sampler.getActiveVoiceCount(), MultiSampler::numParts * 32);
        if (round % 16 == 0)
            std::this_thread::yield();
    }
    done = true;
    audio.join();

    // The audio thread has been joined, so nothing can start a new note and the count must now be
    // exactly 0.
    sampler.allNotesOff();
    EXPECT_EQ(sampler.getActiveVoiceCount(), 0);
}

TEST(MultiSampler, ARenderCopyPlaysItsSourcesSettingsAndKeepsItsBank)
{
    auto setUp = [](MultiSampler& s) {
        EXPECT_TRUE(s.loadBank(fortyPresetBank()));
        s.setPartPreset(3, 7);
        s.setPartGain(3, 0.5f);
        s.setPartArticulation(3, articulationStaccato);
        s.masterGain = 1.5f;
    };
    Player p;
    setUp(p.sampler);
    // An ASSERT inside the lambda would leave only the lambda, so the bank is checked again here,
    // where a failure stops the test.
    ASSERT_TRUE(p.sampler.hasBank());

    // A fresh player given the same settings by hand plays what the copy plays, sample for sample.
    Player fresh;
    setUp(fresh.sampler);
    ASSERT_TRUE(fresh.sampler.hasBank());

    auto render = [](MultiSampler& s) {
        juce::AudioBuffer<float> all(2, 512 * 30);
        for (int b = 0; b < 30; ++b)
        {
            juce::AudioBuffer<float> out(2, 512);
            juce::MidiBuffer midi;
            std::vector<int> parts;
            if (b == 0 || b == 12)
            {
                // The note starts at sample 100 of block 0 and ends at 12 x 512 + 100 = 6244, so
                // the comparison covers both the held note and its release.
                midi.addEvent(b == 0 ? on(4, 60, 0.8f) : off(4, 60), 100);
                parts.push_back(3);
            }
            s.renderNextBlock(out, midi, &parts);
            for (int c = 0; c < 2; ++c)
                all.copyFrom(c, b * 512, out, c, 0, 512);
        }
        return all;
    };

    const auto copy = p.sampler.createRenderCopy(rate, 512);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getBank(), p.sampler.getBank()) << "the same bank, shared";
    EXPECT_EQ(copy->getPartPreset(3), 7);
    EXPECT_EQ(copy->getPartGain(3), 0.5f);
    EXPECT_EQ(copy->getPartArticulation(3), articulationStaccato);
    EXPECT_EQ(copy->reverbMix.load(), 0.0f);
    const auto played = render(*copy);
    const auto expected = render(fresh.sampler);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < played.getNumSamples(); ++i)
            ASSERT_EQ(played.getSample(c, i), expected.getSample(c, i)) << "channel " << c << " sample " << i;
    EXPECT_NEAR(centsBetween(estimatePitch(played.getReadPointer(0, 2048), 4410, rate), presetHz(7)), 0.0, 2.0);

    // Its settings are its own from now on.
    copy->setPartPreset(3, 9);
    EXPECT_EQ(p.sampler.getPartPreset(3), 7);
    copy->setPartPreset(3, 7);

    // The source loads another bank (counted; a refused load is not): the copy keeps the old one.
    const auto before = p.sampler.getBankSerial();
    // Held weakly so that the comparison below doesn't keep the old bank alive; once the source
    // has moved on, it is the copy that must own it.
    const std::weak_ptr<SF2File> oldBank = copy->getBank();
    EXPECT_FALSE(p.sampler.loadBank(scratchFolder("copy").getChildFile("missing.sf2")));
    EXPECT_EQ(p.sampler.getBankSerial(), before);
    auto other = singleZoneBank(sine(440.0, rate, 44100, amplitude), 60);
    ASSERT_TRUE(p.sampler.loadBank(other.write(scratchFolder("copy").getChildFile("other.sf2"))));
    EXPECT_NE(p.sampler.getBankSerial(), before);
    EXPECT_EQ(copy->getBank(), oldBank.lock());
    EXPECT_EQ(copy->getBankSerial(), 0u) << "the copy counts no load of its own";
    // The copy was already played once, so its notes are stopped and its controllers reset before
    // the second run. It must still give preset 7 at 270 Hz; with the source's new bank it would
    // sound at 440 Hz.
    copy->allNotesOff();
    copy->resetRequested = true;
    const auto again = render(*copy);
    EXPECT_NEAR(centsBetween(estimatePitch(again.getReadPointer(0, 2048), 4410, rate), presetHz(7)), 0.0, 2.0);
}
