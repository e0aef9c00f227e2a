// The offline WAV render driven through processBlock, as a host drives it:
// format and length read back by sox's soxi, progress and message, the same
// file bytes for any host block size and with live input meanwhile, notes
// sounding where the tempo map puts them, a repeated note that keeps
// sounding, and a failed write that keeps an older file.
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace
{
const juce::File timBank("/usr/share/sounds/sf2/TimGM6mb.sf2");

using testing_support::note;

/** A processor prepared like a host would, holding `notes` as its score (120 bpm, 480 ppq). */
struct Rig
{
    TessaranProcessor p;

    Rig(double rate, int block, const engine::NoteList& notes, bool withBank)
    {
        if (withBank)
            EXPECT_TRUE(p.sampler.loadBank(timBank)) << p.sampler.getLastError();
        p.prepareToPlay(rate, block);
        p.score = engine::makeEmptyScore();
        p.ccLanes = engine::makeEmptyLanes();
        for (const auto& n : notes)
            p.score[static_cast<size_t>(n.part)].push_back(n);
        p.melody.ppq = 480;
        p.tempo = 120;
        p.timeline = {};
    }

    /** Runs host blocks until the render has finished; `live` may fill each block's input. Returns
        the number of blocks; every block's output while rendering must be silent. */
    int runToEnd(int block, const std::function<void(int, juce::MidiBuffer&)>& live = {})
    {
        juce::AudioBuffer<float> audio(2, block);
        int blocks = 0;
        // The render ends once its writer thread has the whole file, however far that lags the
        // blocks on a loaded machine: a time limit guards against a hang, not a block count.
        const auto deadline = juce::Time::getMillisecondCounter() + 60000;
        while (p.isRenderRunning() && juce::Time::getMillisecondCounter() < deadline)
        {
            juce::MidiBuffer midi;
            if (live)
                live(blocks, midi);
            p.processBlock(audio, midi);
            if (p.isRenderRunning())
                EXPECT_EQ(audio.getMagnitude(0, block), 0.0f) << "block " << blocks;
            ++blocks;
            juce::Thread::yield();
        }
        EXPECT_FALSE(p.isRenderRunning()) << "the render did not end within 60 s";
        return blocks;
    }
};

struct TempFolder
{
    juce::File folder = juce::File::createTempFile("render");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
};

juce::String soxi(const char* flag, const juce::File& file)
{
    juce::ChildProcess process;
    if (! process.start(juce::StringArray { "soxi", flag, file.getFullPathName() }, juce::ChildProcess::wantStdOut))
        return {};
    const auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish(30000);
    return out.trim();
}

/** The left channel of a 16-bit stereo WAV, read back with the framework's reader. */
std::vector<float> readLeft(const juce::File& file, double* rate = nullptr)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    if (rate != nullptr)
        *rate = reader->sampleRate;
    juce::AudioBuffer<float> b(2, static_cast<int>(reader->lengthInSamples));
    reader->read(&b, 0, b.getNumSamples(), 0, true, true);
    return std::vector<float>(b.getReadPointer(0), b.getReadPointer(0) + b.getNumSamples());
}

double rms(const std::vector<float>& x, double fromSeconds, double toSeconds, double rate)
{
    const auto a = static_cast<size_t>(fromSeconds * rate), b = static_cast<size_t>(toSeconds * rate);
    double sum = 0.0;
    for (size_t i = a; i < b && i < x.size(); ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(std::max<size_t>(1, b - a)));
}
}

//==============================================================================
TEST(ProcessorRender, AStoppedRenderLeavesTheTargetAsItWas)
{
    TempFolder tmp;
    const auto file = tmp.folder.getChildFile("orquesta.wav");
    ASSERT_TRUE(file.replaceWithText("anterior"));
    Rig rig(44100.0, 512, { note(0, 60, 0, 960) }, false);
    EXPECT_FALSE(rig.p.stopAudioRender()) << "nothing runs";
    ASSERT_TRUE(rig.p.startAudioRender(file, 3));
    juce::AudioBuffer<float> audio(2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 10; ++i)
        rig.p.processBlock(audio, midi);
    EXPECT_TRUE(rig.p.stopAudioRender());
    EXPECT_FALSE(rig.p.isRenderRunning());
    EXPECT_EQ(rig.p.renderProgress(), 0.0);
    juce::String message;
    EXPECT_FALSE(rig.p.takeRenderMessage(message)) << "a stop leaves no finished message";
    EXPECT_EQ(file.loadFileAsString(), "anterior");
    EXPECT_EQ(tmp.folder.findChildFiles(juce::File::findFiles, false, "*").size(), 1) << "no temporary file left";
    EXPECT_TRUE(rig.p.startAudioRender(file, 3)) << "a new render can start";
    rig.p.stopAudioRender();
}

TEST(ProcessorRender, WritesAStereoSixteenBitFileOfThePieceAndItsTail)
{
    TempFolder tmp;
    const auto file = tmp.folder.getChildFile("orquesta.wav");
    Rig rig(48000.0, 512, { note(11, 60, 0, 960), note(4, 55, 3840, 960) }, false);

    EXPECT_EQ(rig.p.renderProgress(), 0.0);
    ASSERT_TRUE(rig.p.startAudioRender(file, 3));
    EXPECT_TRUE(rig.p.isRenderRunning());
    EXPECT_FALSE(rig.p.startAudioRender(tmp.folder.getChildFile("other.wav"), 3)); // one at a time
    EXPECT_EQ(rig.p.renderProgress(), 0.0);

    // Progress rises step by step: 750 steps of 512 for 8 s at 48 kHz.
    juce::AudioBuffer<float> audio(2, 512);
    for (int i = 0; i < 375; ++i)
    {
        juce::MidiBuffer midi;
        rig.p.processBlock(audio, midi);
    }
    EXPECT_DOUBLE_EQ(rig.p.renderProgress(), 0.5);
    juce::String message;
    EXPECT_FALSE(rig.p.takeRenderMessage(message));

    // 375 more chunks, then the blocks until the writer thread has completed the file.
    EXPECT_GE(rig.runToEnd(512), 376);
    EXPECT_FALSE(rig.p.isRenderRunning());
    EXPECT_EQ(rig.p.renderProgress(), 1.0);
    EXPECT_FALSE(tmp.folder.getChildFile("other.wav").exists());

    ASSERT_TRUE(rig.p.takeRenderMessage(message));
    EXPECT_EQ(message, trString("Audio exportado: ") + file.getFullPathName());
    EXPECT_EQ(rig.p.renderProgress(), 0.0);
    EXPECT_FALSE(rig.p.takeRenderMessage(message));

    EXPECT_EQ(soxi("-c", file), "2");
    EXPECT_EQ(soxi("-b", file), "16");
    EXPECT_EQ(soxi("-r", file), "48000");
    EXPECT_EQ(soxi("-s", file), "384000"); // last note ends at 4800 ticks = 5 s, + 3 s tail
    EXPECT_EQ(tmp.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

TEST(ProcessorRender, NothingStartsWithoutNotesOrAPlaceToWrite)
{
    TempFolder tmp;
    Rig empty(48000.0, 512, {}, false);
    EXPECT_FALSE(empty.p.startAudioRender(tmp.folder.getChildFile("a.wav"), 3));
    empty.p.score.clear();
    EXPECT_FALSE(empty.p.startAudioRender(tmp.folder.getChildFile("a.wav"), 3));

    Rig rig(48000.0, 512, { note(11, 60, 0, 960) }, false);
    EXPECT_FALSE(rig.p.startAudioRender(tmp.folder.getChildFile("missing/a.wav"), 3));
    EXPECT_FALSE(rig.p.startAudioRender(tmp.folder, 3));
    EXPECT_FALSE(rig.p.isRenderRunning());
    EXPECT_EQ(tmp.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 0);
}

TEST(ProcessorRender, TheFileIsTheSameForAnyHostBlockSizeAndWhateverIsPlayedLive)
{
    if (! timBank.existsAsFile())
        GTEST_SKIP() << "no TimGM6mb bank";

    TempFolder tmp;
    const engine::NoteList notes { note(11, 60, 0, 1900, 100), note(11, 64, 480, 1400, 90), note(10, 72, 240, 300),
                                   note(4, 48, 960, 960, 110),  note(25, 38, 0, 120, 120),  note(24, 36, 960, 120, 127),
                                   note(30, 57, 1440, 240, 100) };
    auto lanes = engine::makeEmptyLanes();
    lanes[11] = { { 0, 11, 60, 11 }, { 480, 11, 110, 11 }, { 960, engine::pitchBendController, 80, 11 } };

    struct Case
    {
        int block;
        bool live;
    } cases[] = { { 512, false }, { 64, true }, { 1024, true } };

    std::vector<juce::MemoryBlock> files;
    for (const auto& c : cases)
    {
        Rig rig(44100.0, c.block, notes, true);
        rig.p.ccLanes = lanes;
        const auto file = tmp.folder.getChildFile("r" + juce::String(c.block) + ".wav");

        // Something already sounding live when the render starts.
        juce::AudioBuffer<float> audio(2, c.block);
        juce::MidiBuffer held;
        held.addEvent(juce::MidiMessage::noteOn(1, 50, static_cast<juce::uint8>(120)), 0);
        rig.p.processBlock(audio, held);

        ASSERT_TRUE(rig.p.startAudioRender(file, 1));
        rig.runToEnd(c.block, [&](int blockIndex, juce::MidiBuffer& midi) {
            if (! c.live)
                return;
            if (blockIndex % 7 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60 + blockIndex % 12, static_cast<juce::uint8>(100)), 3);
            if (blockIndex % 7 == 3)
                midi.addEvent(juce::MidiMessage::noteOff(1, 60 + (blockIndex - 3) % 12), 1);
            if (blockIndex == 20)
                rig.p.auditionNote(67, 100, 9);
            if (blockIndex == 40) // starting the score player asks the sampler for a controller reset
                rig.p.startPlayback(rig.p.score[11], 480, 120, 0.0, &rig.p.ccLanes);
        });
        juce::String message;
        ASSERT_TRUE(rig.p.takeRenderMessage(message));
        EXPECT_TRUE(message.startsWith(trString("Audio exportado: "))) << message;

        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        files.push_back(bytes);
        EXPECT_GT(rms(readLeft(file), 0.0, 3.0, 44100.0), 1.0e-3) << "the render has sound";
    }

    ASSERT_EQ(files.size(), 3u);
    EXPECT_GT(files[0].getSize(), 44100u * 4u);
    EXPECT_TRUE(files[0] == files[1]) << "block 64 with live input differs";
    EXPECT_TRUE(files[0] == files[2]) << "block 1024 with live input differs";
}

TEST(ProcessorRender, ARepeatedNoteOfOnePartKeepsSoundingAcrossItsRestart)
{
    if (! timBank.existsAsFile())
        GTEST_SKIP() << "no TimGM6mb bank";

    TempFolder tmp;
    const auto file = tmp.folder.getChildFile("repeat.wav");
    // Violins: two notes of one pitch back to back, one second each.
    Rig rig(44100.0, 512, { note(11, 67, 0, 960), note(11, 67, 960, 960) }, true);
    rig.p.sampler.reverbMix = 0.0f;
    ASSERT_TRUE(rig.p.startAudioRender(file, 1));
    rig.runToEnd(512);

    double rate = 0.0;
    const auto left = readLeft(file, &rate);
    ASSERT_EQ(rate, 44100.0);
    const double first = rms(left, 0.3, 0.9, rate);
    const double second = rms(left, 1.3, 1.9, rate);
    EXPECT_GT(first, 1.0e-3);
    EXPECT_GT(second, 0.3 * first) << "the second note was cut by the first note's end";
}

TEST(ProcessorRender, NotesSoundWhereTheTempoMapPutsThem)
{
    if (! timBank.existsAsFile())
        GTEST_SKIP() << "no TimGM6mb bank";

    TempFolder tmp;
    const auto file = tmp.folder.getChildFile("map.wav");
    // One bar of 4/4 at 60 bpm (4 s), then 120 bpm: ticks 0, 1920, 2880 and 3840 sound
    // at 0, 4, 5 and 6 s.
    Rig rig(48000.0, 256, { note(10, 72, 0, 120), note(10, 72, 1920, 120), note(10, 72, 2880, 120),
                            note(10, 72, 3840, 120) },
            true);
    engine::FormTimeline map;
    map.ppq = 480;
    engine::TimelineEntry slow, fast;
    slow.startTick = 0;
    slow.bars = 1;
    slow.ticksPerBar = 1920;
    slow.bpm = 60;
    fast = slow;
    fast.startTick = 1920;
    fast.bars = 2;
    fast.bpm = 120;
    map.entries = { slow, fast };
    rig.p.timeline = map;
    rig.p.tempo = 200; // not used: the map decides
    rig.p.sampler.reverbMix = 0.0f;
    rig.p.sampler.releaseScale = 0.2f;

    ASSERT_TRUE(rig.p.startAudioRender(file, 1));
    rig.runToEnd(256);
    double rate = 0.0;
    const auto left = readLeft(file, &rate);
    EXPECT_EQ(static_cast<double>(left.size()), (6.0 + 0.125 + 1.0) * 48000.0);

    // Onsets: the first audible sample after at least 0.3 s of near silence.
    std::vector<double> onsets;
    float peak = 0.0f;
    for (auto v : left)
        peak = std::max(peak, std::abs(v));
    ASSERT_GT(peak, 0.01f);
    const auto gap = static_cast<std::int64_t>(0.3 * rate);
    std::int64_t lastAudible = -gap;
    for (size_t i = 0; i < left.size(); ++i)
        if (std::abs(left[i]) > 0.02f * peak)
        {
            if (static_cast<std::int64_t>(i) - lastAudible >= gap)
                onsets.push_back(static_cast<double>(i) / rate);
            lastAudible = static_cast<std::int64_t>(i);
        }
    ASSERT_EQ(onsets.size(), 4u);
    const double expected[] = { 0.0, 4.0, 5.0, 6.0 };
    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(onsets[k], expected[k], 0.03) << "note " << k;
}

TEST(ProcessorRender, AWriteThatFailsKeepsTheOlderFileAndSaysSo)
{
    TempFolder tmp;
    const auto file = tmp.folder.getChildFile("orquesta.wav");
    ASSERT_TRUE(file.replaceWithText("older render"));
    Rig rig(48000.0, 512, { note(11, 60, 0, 4800) }, false);

    // A disk that fills up: files of this process may not grow past 100 kB.
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 100000;
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    const bool started = rig.p.startAudioRender(file, 3);
    if (started)
        rig.runToEnd(512);

    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    ASSERT_TRUE(started);
    juce::String message;
    ASSERT_TRUE(rig.p.takeRenderMessage(message));
    EXPECT_EQ(message, trString("Error al guardar") + ": " + file.getFullPathName());
    EXPECT_EQ(file.loadFileAsString(), "older render");
    EXPECT_EQ(tmp.folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}
