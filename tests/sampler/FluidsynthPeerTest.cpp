// Our player against Debian's fluidsynth on Debian's FluidR3_GM: the same notes of seven
// programs at three pitches each, played by both from the same timeline, must agree in pitch
// (10 cents), left/right balance (2 dB) and release time to -40 dB (25 %).
#include "sampler/MultiSampler.h"
#include "sampler/SF2File.h"
#include "tests/sampler/SamplerTestSupport.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>

using namespace sandrel;
using namespace sampler_test;

namespace
{
// The fluidsynth command lines ask for the same rate as a literal "44100", so a change here must
// be made there too. Otherwise the sample positions computed below would no longer fit the file
// fluidsynth writes.
constexpr double rate = 44100.0;
constexpr double window = 5.0; // seconds per note: held, released, silent again
constexpr double held = 1.2;
const juce::File fluidBank("/usr/share/sounds/sf2/FluidR3_GM.sf2");

// A case's index in the table also fixes its place in time: case k starts at k * window seconds in
// both renderings.
struct NoteCase
{
    int program;
    int note;
};

// Flattens the table into 21 cases, seven programs of three notes, which makes 105 s of audio.
std::vector<NoteCase> noteTable()
{
    const std::pair<int, std::array<int, 3>> programs[] = {
        { 0, { 48, 60, 72 } },  { 40, { 60, 67, 79 } }, { 42, { 43, 50, 57 } }, { 48, { 48, 60, 72 } },
        { 56, { 60, 67, 74 } }, { 60, { 48, 55, 62 } }, { 73, { 67, 74, 81 } },
    };
    std::vector<NoteCase> cases;
    for (const auto& [program, notes] : programs)
        for (int n : notes)
            cases.push_back({ program, n });
    return cases;
}

/** Events of the whole table on channel 1: program change, note-on, note-off per window. */
juce::MidiMessageSequence tableEvents(const std::vector<NoteCase>& cases)
{
    juce::MidiMessageSequence seq;
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const double t0 = (double) k * window;
        auto pc = juce::MidiMessage::programChange(1, cases[k].program);
        pc.setTimeStamp(t0);
        auto noteOn = juce::MidiMessage::noteOn(1, cases[k].note, (juce::uint8) 100);
        // The note follows its program change by 10 ms, so the program is set first. measure()
        // repeats this 0.01 to find the onset, and the two must stay equal.
        noteOn.setTimeStamp(t0 + 0.01);
        auto noteOff = juce::MidiMessage::noteOff(1, cases[k].note);
        noteOff.setTimeStamp(t0 + 0.01 + held);
        seq.addEvent(pc);
        seq.addEvent(noteOn);
        seq.addEvent(noteOff);
    }
    return seq;
}

/** The events as a MIDI file at 120 bpm, 480 ticks per quarter (a second is 960 ticks). */
juce::File writeMidi(const juce::MidiMessageSequence& events, const juce::File& file)
{
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(500000), 0);
    for (const auto* e : events)
    {
        auto m = e->message;
        // Ticks are whole numbers, so a time can shift by up to half a tick, about 0.5 ms. The
        // first note-on at 0.01 s is 9.6 ticks and is written as 10.
        m.setTimeStamp(std::round(m.getTimeStamp() * 960.0));
        track.addEvent(m);
    }
    track.updateMatchedPairs();
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(480);
    midi.addTrack(track);
    // FileOutputStream appends to an existing file, so an old one must go first. The loop test
    // writes the same "nota.mid" once per case and depends on this.
    file.deleteFile();
    juce::FileOutputStream out(file);
    midi.writeTo(out, 1);
    return file;
}

// Returns an empty buffer when the file can't be read, which the callers' checks on channels or
// length then report.
juce::AudioBuffer<float> readWav(const juce::File& f)
{
    juce::WavAudioFormat wav;
    // The reader takes over the input stream, and the true makes JUCE delete it as well when no
    // reader can be created.
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(new juce::FileInputStream(f), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> b((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read(&b, 0, (int) reader->lengthInSamples, 0, true, true);
    return b;
}

/** Our player over the same events: part 0, 512-sample blocks, no reverb. */
juce::AudioBuffer<float> renderOurs(const juce::MidiMessageSequence& events, double seconds)
{
    MultiSampler sampler(true);
    // ASSERT_TRUE can't be used in a function that returns a value, so a failed load is recorded
    // and rendering goes on.
    EXPECT_TRUE(sampler.loadBank(fluidBank)) << sampler.getLastError();
    // Matches "-R 0" on the fluidsynth side, as reverb would lengthen the measured releases.
    sampler.reverbMix = 0.0f;
    sampler.setPartArticulation(0, 1); // "normal": the bank's own times, as fluidsynth plays them
    sampler.prepareToPlay(rate, 512);
    const int n = (int) (seconds * rate);
    juce::AudioBuffer<float> all(2, n);
    all.clear();
    // Runs on across blocks so that each event is delivered once. This relies on the sequence
    // being sorted by time.
    int next = 0;
    for (int start = 0; start < n; start += 512)
    {
        // The last block is shorter when n is no multiple of 512: 105 s is 4630500 samples, which
        // leaves 484 after 9043 full blocks.
        const int len = std::min(512, n - start);
        juce::AudioBuffer<float> out(2, len);
        juce::MidiBuffer midi;
        std::vector<int> parts;
        for (; next < events.getNumEvents(); ++next)
        {
            const auto& m = events.getEventPointer(next)->message;
            // Absolute sample position, made relative to the block below. The first note-off at
            // 1.21 s is sample 53361, which is offset 113 in the block starting at 53248.
            const int at = (int) std::lround(m.getTimeStamp() * rate);
            if (at >= start + len)
                break;
            midi.addEvent(m, std::max(0, at - start));
            // One part index per MIDI event, in the same order. Part 0 is the one whose
            // articulation was set above.
            parts.push_back(0);
        }
        sampler.renderNextBlock(out, midi, &parts);
        for (int c = 0; c < 2; ++c)
            all.copyFrom(c, start, out, c, 0, len);
    }
    return all;
}

// A releaseSeconds of -1 means the level never fell far enough within the window, and the test
// rejects it.
struct Measured
{
    double hz = 0.0, balanceDb = 0.0, releaseSeconds = -1.0;
};

// Measures the note whose window starts at t0. Pitch comes from 0.4 to 0.65 s after the onset,
// balance from 0.05 to 1.15 s. These reads are not bounds-checked, so the buffer needs two
// channels and must reach past them.
Measured measure(const juce::AudioBuffer<float>& b, double t0)
{
    Measured m;
    const double on = t0 + 0.01, off = on + held;
    auto at = [](double seconds) { return (int) std::lround(seconds * rate); };
    const int n = b.getNumSamples();
    // Stops at the end of the buffer but still divides by the full count, so samples beyond the
    // end count as silence.
    auto monoRms = [&](int from, int count) {
        double sum = 0.0;
        for (int i = from; i < from + count && i < n; ++i)
        {
            const double x = 0.5 * (b.getSample(0, i) + b.getSample(1, i));
            sum += x * x;
        }
        return std::sqrt(sum / std::max(1, count));
    };

    std::vector<float> mono((size_t) at(0.25));
    for (size_t i = 0; i < mono.size(); ++i)
        mono[i] = 0.5f * (b.getSample(0, at(on + 0.4) + (int) i) + b.getSample(1, at(on + 0.4) + (int) i));
    m.hz = estimatePitch(mono.data(), (int) mono.size(), rate, 40.0);

    const double l = rms(b.getReadPointer(0, at(on + 0.05)), at(held - 0.1));
    const double r = rms(b.getReadPointer(1, at(on + 0.05)), at(held - 0.1));
    // Positive when the left is louder; twice the amplitude gives about 6 dB. The floors keep a
    // silent channel from causing a division by zero or a logarithm of zero.
    m.balanceDb = 20.0 * std::log10(std::max(l, 1e-9) / std::max(r, 1e-9));

    // The level of the last 50 ms before note-off. The release is timed against this and not
    // against the attack, so a note that decays while held is judged from where it was let go.
    const double reference = monoRms(at(off - 0.05), at(0.05));
    const int step = at(0.005);
    // Looks for the first 5 ms step below a hundredth of the reference, which is -40 dB. The
    // result is therefore only as fine as 5 ms, and the search ends before the next note's window.
    for (int i = at(off); i + step < std::min(n, at(t0 + window)); i += step)
        if (monoRms(i, step) < reference * 0.01)
        {
            m.releaseSeconds = (double) (i - at(off)) / rate;
            break;
        }
    return m;
}
}

//==============================================================================
TEST(FluidsynthPeer, NotesOfFluidR3SoundAsFluidsynthPlaysThem)
{
    if (! fluidBank.existsAsFile())
        GTEST_SKIP() << "FluidR3_GM is not installed";
    const auto cases = noteTable();
    const auto events = tableEvents(cases);
    const double seconds = (double) cases.size() * window;

    const auto folder = scratchFolder("fluidpeer");
    const auto mid = writeMidi(events, folder.getChildFile("table.mid"));
    const auto wav = folder.getChildFile("fluid.wav");
    // Reverb and chorus are off and the rate equals ours. The final 0 asks for no output streams,
    // so nothing has to be read from the process while it runs.
    juce::ChildProcess fluid;
    // Gain 1 keeps a release's last 40 dB above the 16-bit file's dither.
    ASSERT_TRUE(fluid.start(juce::StringArray { "fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "1", "-r", "44100", "-F",
                                                wav.getFullPathName(), fluidBank.getFullPathName(), mid.getFullPathName() },
                            0));
    // The limit is in milliseconds. The process must have ended before the file is read, or its
    // tail could be missing.
    ASSERT_TRUE(fluid.waitForProcessToFinish(120000));
    const auto theirs = readWav(wav);
    ASSERT_EQ(theirs.getNumChannels(), 2);
    // The last window needs only its first 2 s, so 102 s of the 105 are enough. That covers the
    // unchecked reads in measure(), which end 1.16 s into a window.
    ASSERT_GE(theirs.getNumSamples(), (int) ((seconds - window + 2.0) * rate));

    const auto ours = renderOurs(events, seconds);
    for (size_t k = 0; k < cases.size(); ++k)
    {
        const auto& c = cases[k];
        SCOPED_TRACE(testing::Message() << "program " << c.program << ", note " << c.note);
        const auto a = measure(ours, (double) k * window), b = measure(theirs, (double) k * window);
        // Both pitches must be positive before the ratio and its logarithm are taken. A failure
        // here ends the whole test, so later cases are not compared.
        ASSERT_GT(a.hz, 0.0);
        ASSERT_GT(b.hz, 0.0);
        // Cents are 1200 times the base-2 logarithm of the ratio: 441 Hz against 440 Hz is about
        // 3.9 cents.
        EXPECT_NEAR(1200.0 * std::log2(a.hz / b.hz), 0.0, 10.0) << a.hz << " Hz against " << b.hz;
        EXPECT_NEAR(a.balanceDb, b.balanceDb, 2.0);
        ASSERT_GT(a.releaseSeconds, 0.0);
        ASSERT_GT(b.releaseSeconds, 0.0);
        EXPECT_NEAR(a.releaseSeconds / b.releaseSeconds, 1.0, 0.25)
            << a.releaseSeconds << " s against " << b.releaseSeconds << " s";
    }
}

//==============================================================================
namespace
{
/** x through a fourth-order Butterworth high-pass (two biquads) at `hz`. */
std::vector<double> highPassed(const std::vector<double>& x, double hz)
{
    std::vector<double> y = x;
    // The Q values of the two sections of a fourth-order Butterworth. The second section filters
    // the output of the first, in place.
    for (const double q : { 0.54119610, 1.30656296 })
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate, alpha = std::sin(w) / (2.0 * q);
        const double c = std::cos(w), a0 = 1.0 + alpha;
        const double b0 = (1.0 + c) / 2.0 / a0, b1 = -(1.0 + c) / a0, b2 = b0, a1 = -2.0 * c / a0, a2 = (1.0 - alpha) / a0;
        // Each section starts from zero state, so the beginning of the signal acts as a step and
        // rings. clickDb() skips the first 50 ms for this reason.
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (auto& v : y)
        {
            const double in = v, out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

/** The click of a held note: the peak of its high-passed sustain in dB re the sustain's RMS. */
double clickDb(const juce::AudioBuffer<float>& b, double from, double to)
{
    std::vector<double> x;
    for (int i = (int) (from * rate); i < (int) (to * rate) && i < b.getNumSamples(); ++i)
        x.push_back(0.5 * (b.getSample(0, i) + b.getSample(1, i)));
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    // Taken before filtering, so the result is relative to the note's own loudness and the
    // players' different gains cancel out.
    const double level = std::sqrt(sum / (double) std::max<size_t>(1, x.size()));
    const auto hp = highPassed(x, 3000.0);
    double top = 0.0;
    for (size_t i = (size_t) (0.05 * rate); i < hp.size(); ++i) // past the filter's own start
        top = std::max(top, std::abs(hp[i]));
    // Silent or empty input gives 0 dB because both floors are equal, so a player that makes no
    // sound fails the -60 dB limits.
    return 20.0 * std::log10(std::max(top, 1e-12) / std::max(level, 1e-12));
}
}

// The note sounds near 150 Hz, and the 3 kHz high-pass lowers that by more than 100 dB. What
// remains in the sustain is then mostly what a bad loop join adds.
TEST(FluidsynthPeer, LoopEndsJoinTheLoopStartWithoutAClick)
{
    // A pure 100 Hz sine loop of 20 periods starting at a zero crossing, played a fifth up (so
    // every read interpolates). The frame after the loop end differs from the loop start (the
    // data go on with a constant), or the loop ends where the data end.
    constexpr int period = 441, loopStart = 2 * period, loopLength = 20 * period;
    const struct
    {
        const char* name;
        // Also names the case's bank and WAV file, so the values must differ between cases.
        int framesAfterLoop;
    } cases[] = { { "data after the loop end", 2000 }, { "loop end at the data end", 0 } };

    const auto folder = scratchFolder("fluidloop");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<std::int16_t> data = sine(100.0, rate, loopStart + loopLength, 0.5);
        // A read that runs past the loop end meets 12000 where the loop start has a value near
        // zero, which makes a clear jump. With a count of 0 nothing is added.
        data.insert(data.end(), (size_t) c.framesAfterLoop, (std::int16_t) 12000);
        // The loop runs from frame 882 to 9702, the end being the first frame after it. Its length
        // is a whole number of periods, so the wave continues smoothly at the join.
        const auto bank = singleZoneBank(data, 60, { gen(54, 1) }, loopStart, loopStart + loopLength)
                              .write(folder.getChildFile(juce::String(c.framesAfterLoop) + ".sf2"));

        juce::MidiMessageSequence events;
        auto on = juce::MidiMessage::noteOn(1, 67, (juce::uint8) 127);
        on.setTimeStamp(0.01);
        auto off = juce::MidiMessage::noteOff(1, 67);
        off.setTimeStamp(2.01);
        events.addEvent(on);
        events.addEvent(off);

        const auto wav = folder.getChildFile(juce::String(c.framesAfterLoop) + ".wav");
        juce::ChildProcess fluid;
        // writeMidi() runs while the argument list is built, so the MIDI file is complete before
        // the process starts. Float output keeps 16-bit dither out of the high-passed peak.
        ASSERT_TRUE(fluid.start(juce::StringArray { "fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-g", "1", "-r", "44100",
                                                    "-O", "float", "-F", wav.getFullPathName(), bank.getFullPathName(),
                                                    writeMidi(events, folder.getChildFile("nota.mid")).getFullPathName() },
                                0));
        ASSERT_TRUE(fluid.waitForProcessToFinish(60000));
        const auto theirs = readWav(wav);
        ASSERT_GE(theirs.getNumSamples(), (int) (2.0 * rate));

        MultiSampler sampler(true);
        ASSERT_TRUE(sampler.loadBank(bank)) << sampler.getLastError();
        sampler.reverbMix = 0.0f;
        sampler.setPartArticulation(0, 1);
        sampler.prepareToPlay(rate, 512);
        juce::AudioBuffer<float> ours(2, (int) (2.5 * rate));
        // The loop below renders whole blocks only: 215 of them cover 110080 of 110250 samples,
        // and the rest stays at this silence.
        ours.clear();
        for (int start = 0; start + 512 <= ours.getNumSamples(); start += 512)
        {
            juce::AudioBuffer<float> out(2, 512);
            juce::MidiBuffer midi;
            std::vector<int> parts;
            // Scans all events for every block. The half-open range gives each event to exactly
            // one block, even at a block boundary.
            for (const auto* e : events)
                if (const int at = (int) std::lround(e->message.getTimeStamp() * rate); at >= start && at < start + 512)
                {
                    midi.addEvent(e->message, at - start);
                    parts.push_back(0);
                }
            sampler.renderNextBlock(out, midi, &parts);
            for (int ch = 0; ch < 2; ++ch)
                ours.copyFrom(ch, start, out, ch, 0, 512);
        }

        // About twelve loop passes in the held part of the note, attack and release left out.
        const double mine = clickDb(ours, 0.2, 1.9), reference = clickDb(theirs, 0.2, 1.9);
        std::printf("%s: click %.1f dB re RMS, fluidsynth %.1f dB\n", c.name, mine, reference);
        // Checked on fluidsynth first, as a reference with a click of its own would make the
        // comparison below meaningless.
        EXPECT_LT(reference, -60.0);
        EXPECT_LT(mine, -60.0);
        // Stricter than the fixed limit when the reference is very clean: at -95 dB for
        // fluidsynth, ours must stay below -85 dB.
        EXPECT_LT(mine, reference + 10.0);
    }
}
