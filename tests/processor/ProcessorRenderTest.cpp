// The offline WAV render as a host and a user meet it: format and length read
// back by sox's soxi, progress and message; a render with no audio block at all
// that finishes and writes the bytes of the block-driven render (one chunk of
// 512 samples per audio block, rebuilt here from the schedule and a player of
// its own); the same bytes while blocks of any size arrive with live input,
// which keeps sounding; notes where the tempo map puts them, a repeated note
// that keeps sounding, a failed write that keeps an older file; and a stop,
// a bank load, a generation and the processor's end during a render, each
// leaving the target as it was and nothing behind.
#include "export/AudioRender.h"
#include "processor/PartMidiEvents.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace tessaran;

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
        {
            EXPECT_TRUE(p.sampler.loadBank(timBank)) << p.sampler.getLastError();
        }
        p.prepareToPlay(rate, block);
        p.score = engine::makeEmptyScore();
        p.ccLanes = engine::makeEmptyLanes();
        for (const auto& n : notes)
            p.score[static_cast<size_t>(n.part)].push_back(n);
        p.melody.ppq = 480;
        p.generationSettings.tempo = 120;
        p.timeline = {};
    }

    /** Runs host blocks of `block` samples until the render has ended (60 s at most);
        `live` may fill each block's input. Returns the number of blocks. */
    int runToEnd(int block, const std::function<void(int, juce::MidiBuffer&)>& live = {})
    {
        juce::AudioBuffer<float> audio(2, block);
        int blocks = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (p.isRenderRunning() && std::chrono::steady_clock::now() < until)
        {
            juce::MidiBuffer midi;
            if (live)
                live(blocks, midi);
            p.processBlock(audio, midi);
            ++blocks;
            juce::Thread::yield();
        }
        EXPECT_FALSE(p.isRenderRunning()) << "the render did not end within 60 s";
        return blocks;
    }

    /** Waits, with no audio block at all, until the render has ended (60 s at most). */
    void waitForEnd()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (p.isRenderRunning() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_FALSE(p.isRenderRunning()) << "the render did not end within 60 s";
    }

    /** Waits until the render has rendered some of the piece (20 s at most). */
    void waitForProgress()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (p.isRenderRunning() && p.renderProgress() <= 0.0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

/** A piece long enough that a render of it is still running some ten milliseconds after it
    starts on any machine: 24 pitched parts with a chord tone on every beat of `bars` bars at
    120 bpm, and two drums. */
engine::NoteList longPiece(int bars)
{
    engine::NoteList notes;
    const int tones[] = { 0, 4, 7, 12 };
    for (int b = 0; b < bars; ++b)
        for (int part = 0; part < 24; ++part)
            for (int beat = 0; beat < 4; ++beat)
                notes.push_back(note(part, 48 + 12 * (part % 3) + tones[(b + beat + part) % 4], (b * 4 + beat) * 480,
                                     part % 2 == 0 ? 470 : 230, 70 + (part * 7 + beat) % 50));
    for (int b = 0; b < bars; ++b)
    {
        notes.push_back(note(24, 36, b * 1920, 120, 110));
        notes.push_back(note(25, 38, b * 1920 + 960, 120, 100));
    }
    return notes;
}

/** The render as the block-driven player made it: a fresh player of the same bank with the
    same settings, reset as the render resets it, one chunk of the schedule per 512-sample
    block, every chunk written straight into an in-memory WAV of the same format. */
juce::MemoryBlock blockDrivenRender(TessaranProcessor& p, double rate, const juce::File& bankFile, int tailSeconds)
{
    const auto drums = p.samplerPercussionNotesInUse();
    auto schedule = buildRenderSchedule(p.score, p.ccLanes, p.getMapaPercusion(), p.melody.ppq, p.generationSettings.tempo,
                                        p.timeline, tailSeconds, rate, &drums);

    sandrel::MultiSampler player(true);
    EXPECT_TRUE(player.loadBank(bankFile));
    for (int part = 0; part < sandrel::MultiSampler::numParts; ++part)
    {
        player.setPartPreset(part, p.sampler.getPartPreset(part));
        player.setPartGain(part, p.sampler.getPartGain(part));
        player.setPartArticulation(part, p.sampler.getPartArticulation(part));
        player.setPartMorph(part, p.sampler.getPartMorphPreset(part), p.sampler.getPartMorphMix(part));
    }
    player.reverbMix = p.sampler.reverbMix.load();
    player.masterGain = p.sampler.masterGain.load();
    player.releaseScale = p.sampler.releaseScale.load();
    player.prepareToPlay(rate, 512);
    player.random.setSeed(0x5EED1234);
    player.allNotesOff();
    player.resetReverb();
    player.resetRequested = true;

    juce::MemoryBlock bytes;
    {
        juce::StringPairArray metadata;
        metadata.set(juce::WavAudioFormat::riffInfoTitle, "Tessaran");
        metadata.set(juce::WavAudioFormat::riffInfoComment2, trString("Generado con Tessaran"));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(new juce::MemoryOutputStream(bytes, false), rate, 2, 16, metadata, 0));
        std::vector<RenderEvent> queued;
        std::vector<PartMidiEvent> events;
        juce::MidiBuffer midi;
        std::vector<int> parts;
        std::vector<float> seconds;
        juce::AudioBuffer<float> chunk(2, 512);
        for (int n; (n = queueRenderStep(schedule, queued)) > 0;)
        {
            events.clear();
            for (const auto& e : queued)
                addPartMidiEvent(events, e.message, e.sampleOffset, e.part, e.noteSeconds);
            sortEventsIntoMidiBuffer(events, midi, parts, seconds);
            chunk.clear();
            player.renderNextBlock(chunk, midi, &parts, &seconds);
            writer->writeFromAudioSampleBuffer(chunk, 0, n);
        }
    }
    return bytes;
}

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
TEST(ProcessorRender, AStopInAnyStageLeavesTheTargetAsItWasOrTheFinishedFile)
{
    if (! timBank.existsAsFile())
        GTEST_SKIP() << "no TimGM6mb bank";

    TempFolder tmp;
    const auto file = tmp.folder.getChildFile("orquesta.wav");
    Rig rig(44100.0, 512, longPiece(200), true);
    EXPECT_FALSE(rig.p.stopAudioRender()) << "nothing runs";

    auto expectUntouched = [&](const char* stage) {
        SCOPED_TRACE(stage);
        EXPECT_FALSE(rig.p.isRenderRunning());
        EXPECT_EQ(rig.p.renderProgress(), 0.0);
        juce::String message;
        EXPECT_FALSE(rig.p.takeRenderMessage(message)) << "a stop leaves no finished message";
        EXPECT_EQ(file.loadFileAsString(), "anterior");
        EXPECT_EQ(tmp.folder.findChildFiles(juce::File::findFiles, false, "*").size(), 1) << "no temporary file left";
    };

    // Right after the start, before the worker has rendered anything.
    ASSERT_TRUE(file.replaceWithText("anterior"));
    ASSERT_TRUE(rig.p.startAudioRender(file, 3));
    EXPECT_TRUE(rig.p.stopAudioRender());
    expectUntouched("at once");

    // While it renders, with no audio block ever arriving; one render at a time.
    ASSERT_TRUE(rig.p.startAudioRender(file, 3));
    EXPECT_FALSE(rig.p.startAudioRender(tmp.folder.getChildFile("other.wav"), 3));
    rig.waitForProgress();
    const double progress = rig.p.renderProgress();
    EXPECT_GT(progress, 0.0);
    EXPECT_LT(progress, 1.0);
    EXPECT_TRUE(rig.p.stopAudioRender());
    EXPECT_FALSE(tmp.folder.getChildFile("other.wav").exists());
    expectUntouched("while rendering");

    // While audio blocks arrive.
    ASSERT_TRUE(rig.p.startAudioRender(file, 3));
    {
        juce::AudioBuffer<float> audio(2, 480);
        juce::MidiBuffer midi;
        for (int i = 0; i < 5; ++i)
            rig.p.processBlock(audio, midi);
    }
    EXPECT_TRUE(rig.p.stopAudioRender());
    expectUntouched("between blocks");

    // Once it has ended the stop changes nothing: the message and the file stay.
    rig.p.score = engine::makeEmptyScore();
    rig.p.score[11].push_back(note(11, 60, 0, 960));
    ASSERT_TRUE(rig.p.startAudioRender(file, 0));
    rig.waitForEnd();
    EXPECT_FALSE(rig.p.stopAudioRender());
    EXPECT_EQ(rig.p.renderProgress(), 1.0);
    juce::String message;
    ASSERT_TRUE(rig.p.takeRenderMessage(message));
    EXPECT_EQ(message, trString("Audio exportado: ") + file.getFullPathName());
    EXPECT_EQ(soxi("-s", file), "44100");

    // A stop racing the end of short renders: either it stopped in time, or the render
    // was already completing its file and it is complete.
    for (int i = 0; i < 30; ++i)
    {
        ASSERT_TRUE(file.replaceWithText("anterior"));
        ASSERT_TRUE(rig.p.startAudioRender(file, 0));
        std::this_thread::sleep_for(std::chrono::microseconds(150 * i));
        SCOPED_TRACE(i);
        if (rig.p.stopAudioRender())
        {
            expectUntouched("racing the end");
            continue;
        }
        rig.waitForEnd();
        ASSERT_TRUE(rig.p.takeRenderMessage(message));
        EXPECT_EQ(message, trString("Audio exportado: ") + file.getFullPathName());
        EXPECT_EQ(soxi("-s", file), "44100");
        EXPECT_EQ(tmp.folder.findChildFiles(juce::File::findFiles, false, "*").size(), 1);
    }
}

TEST(ProcessorRender, WritesAStereoSixteenBitFileOfThePieceAndItsTail)
{
    TempFolder tmp;
    const auto file = tmp.folder.getChildFile("orquesta.wav");
    Rig rig(48000.0, 512, { note(11, 60, 0, 960), note(4, 55, 3840, 960) }, false);

    EXPECT_EQ(rig.p.renderProgress(), 0.0);
    ASSERT_TRUE(rig.p.startAudioRender(file, 3));
    const double progress = rig.p.renderProgress();
    EXPECT_GE(progress, 0.0);
    EXPECT_LE(progress, 1.0);

    // No audio block is needed.
    rig.waitForEnd();
    EXPECT_FALSE(rig.p.isRenderRunning());
    EXPECT_EQ(rig.p.renderProgress(), 1.0);

    juce::String message;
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

TEST(ProcessorRender, WithOrWithoutAudioBlocksTheFileIsTheBlockDrivenRenderByteForByte)
{
    if (! timBank.existsAsFile())
        GTEST_SKIP() << "no TimGM6mb bank";

    TempFolder tmp;
    const engine::NoteList notes { note(11, 60, 0, 1900, 100),  note(11, 64, 480, 1400, 90), note(10, 72, 240, 300),
                                   note(4, 48, 960, 960, 110),  note(25, 38, 0, 120, 120),   note(24, 36, 960, 120, 127),
                                   note(30, 57, 1440, 240, 100) };
    auto lanes = engine::makeEmptyLanes();
    lanes[11] = { { 0, 11, 60, 11 }, { 480, 11, 110, 11 }, { 960, engine::pitchBendController, 80, 11 } };

    // Host block 0: no audio block arrives at all.
    struct Case
    {
        int block;
        bool live;
    } cases[] = { { 0, false }, { 512, false }, { 64, true }, { 1024, true }, { 300, true } };

    juce::MemoryBlock reference;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.block);
        Rig rig(44100.0, c.block > 0 ? c.block : 512, notes, true);
        rig.p.ccLanes = lanes;
        rig.p.sampler.setPartArticulation(4, sandrel::articulationLegato);
        rig.p.sampler.setPartMorph(10, 3, 0.4f);
        if (reference.getSize() == 0)
            reference = blockDrivenRender(rig.p, 44100.0, timBank, 1);
        const auto file = tmp.folder.getChildFile("r" + juce::String(c.block) + ".wav");

        // Something already sounding live when the render starts.
        if (c.block > 0)
        {
            juce::AudioBuffer<float> audio(2, c.block);
            juce::MidiBuffer held;
            held.addEvent(juce::MidiMessage::noteOn(1, 50, static_cast<juce::uint8>(120)), 0);
            rig.p.processBlock(audio, held);
        }

        ASSERT_TRUE(rig.p.startAudioRender(file, 1));
        if (c.block == 0)
            rig.waitForEnd();
        else
            rig.runToEnd(c.block, [&](int blockIndex, juce::MidiBuffer& midi) {
                if (! c.live)
                    return;
                if (blockIndex % 7 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 60 + blockIndex % 12, static_cast<juce::uint8>(100)), 3);
                if (blockIndex % 7 == 3)
                    midi.addEvent(juce::MidiMessage::noteOff(1, 60 + (blockIndex - 3) % 12), 1);
                if (blockIndex == 2)
                    rig.p.auditionNote(67, 100, 9);
                if (blockIndex == 4) // starting the score player asks the sampler for a controller reset
                    rig.p.startPlayback(rig.p.score[11], 480, 120, 0.0, &rig.p.ccLanes);
            });
        juce::String message;
        ASSERT_TRUE(rig.p.takeRenderMessage(message));
        EXPECT_TRUE(message.startsWith(trString("Audio exportado: "))) << message;

        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        EXPECT_GT(bytes.getSize(), 44100u * 4u);
        EXPECT_TRUE(bytes == reference) << "differs from the block-driven render";
        EXPECT_GT(rms(readLeft(file), 0.0, 3.0, 44100.0), 1.0e-3) << "the render has sound";
    }
}

TEST(ProcessorRender, ALongFullScoreWithoutAudioBlocksIsTheBlockDrivenRender)
{
    if (! timBank.existsAsFile())
        GTEST_SKIP() << "no TimGM6mb bank";

    TempFolder tmp;
    const auto file = tmp.folder.getChildFile("larga.wav");
    Rig rig(48000.0, 512, longPiece(24), true);
    auto lanes = engine::makeEmptyLanes();
    for (int part = 0; part < 24; part += 3)
        for (int t = 0; t < 24 * 1920; t += 240)
            lanes[static_cast<size_t>(part)].push_back({ t, part % 2 == 0 ? 11 : 1, 40 + (t / 240) % 80, part });
    rig.p.ccLanes = lanes;
    rig.p.sampler.reverbMix = 0.3f;
    rig.p.sampler.masterGain = 1.4f;
    const auto reference = blockDrivenRender(rig.p, 48000.0, timBank, 3);

    ASSERT_TRUE(rig.p.startAudioRender(file, 3));
    rig.waitForEnd();
    juce::String message;
    ASSERT_TRUE(rig.p.takeRenderMessage(message));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    // The last note ends at tick 95 x 480 + 470, at 960 ticks per second; 3 s of tail.
    EXPECT_EQ(soxi("-s", file), juce::String(static_cast<int>((46070.0 / 960.0 + 3.0) * 48000.0)));
    EXPECT_TRUE(bytes == reference);
}

TEST(ProcessorRender, LivePlayingKeepsSoundingWhileARenderRuns)
{
    if (! timBank.existsAsFile())
        GTEST_SKIP() << "no TimGM6mb bank";

    TempFolder tmp;
    Rig rig(44100.0, 256, longPiece(200), true);
    ASSERT_TRUE(rig.p.startAudioRender(tmp.folder.getChildFile("a.wav"), 3));
    juce::AudioBuffer<float> audio(2, 256);
    float loudest = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        juce::MidiBuffer midi;
        if (i == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(110)), 0);
        rig.p.processBlock(audio, midi);
        loudest = std::max(loudest, audio.getMagnitude(0, 256));
    }
    EXPECT_TRUE(rig.p.isRenderRunning());
    EXPECT_GT(loudest, 1.0e-3f) << "the live note is heard during the render";
    EXPECT_TRUE(rig.p.stopAudioRender());
}

TEST(ProcessorRender, ABankLoadOrAGenerationStopsTheRenderAndSaysWhy)
{
    if (! timBank.existsAsFile())
        GTEST_SKIP() << "no TimGM6mb bank";

    TempFolder tmp;
    const auto file = tmp.folder.getChildFile("orquesta.wav");
    Rig rig(44100.0, 512, longPiece(200), true);
    for (int i = 0; i < 8; ++i)
        rig.p.melody.notes.push_back(note(0, 60 + (i * 2) % 12, i * 480, 480));
    rig.p.updateMelodyBars();

    struct Case
    {
        const char* name;
        std::function<void()> change;
        const char* text;
    } cases[] = {
        { "bank", [&] { EXPECT_TRUE(rig.p.sampler.loadBank(timBank)); }, "Render detenido: se cargó otro banco de sonido" },
        { "generation", [&] { EXPECT_TRUE(rig.p.runGeneration(77)); }, "Render detenido: se generó una obra nueva" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        rig.p.score = engine::makeEmptyScore();
        for (const auto& n : longPiece(200))
            rig.p.score[static_cast<size_t>(n.part)].push_back(n);
        ASSERT_TRUE(file.replaceWithText("anterior"));
        ASSERT_TRUE(rig.p.startAudioRender(file, 3));
        rig.waitForProgress();
        ASSERT_TRUE(rig.p.isRenderRunning());
        c.change();
        rig.waitForEnd();

        EXPECT_EQ(rig.p.renderProgress(), 0.0);
        juce::String message;
        ASSERT_TRUE(rig.p.takeRenderMessage(message));
        EXPECT_EQ(message, trString(c.text));
        EXPECT_FALSE(rig.p.takeRenderMessage(message));
        EXPECT_EQ(file.loadFileAsString(), "anterior");
        EXPECT_EQ(tmp.folder.findChildFiles(juce::File::findFiles, false, "*").size(), 1) << "no temporary file left";
    }

    // Renders of the new bank and of the new piece start and finish as usual.
    rig.p.score = engine::makeEmptyScore();
    rig.p.score[11].push_back(note(11, 60, 0, 960));
    ASSERT_TRUE(rig.p.startAudioRender(file, 0));
    rig.waitForEnd();
    juce::String message;
    ASSERT_TRUE(rig.p.takeRenderMessage(message));
    EXPECT_EQ(message, trString("Audio exportado: ") + file.getFullPathName());
}

TEST(ProcessorRender, TheProcessorsEndDuringARenderLeavesTheTargetAsItWas)
{
    if (! timBank.existsAsFile())
        GTEST_SKIP() << "no TimGM6mb bank";

    TempFolder tmp;
    const auto file = tmp.folder.getChildFile("orquesta.wav");
    ASSERT_TRUE(file.replaceWithText("anterior"));
    {
        Rig rig(44100.0, 512, longPiece(200), true);
        ASSERT_TRUE(rig.p.startAudioRender(file, 3));
        rig.waitForProgress();
        EXPECT_TRUE(rig.p.isRenderRunning());
    }
    EXPECT_EQ(file.loadFileAsString(), "anterior");
    EXPECT_EQ(tmp.folder.findChildFiles(juce::File::findFiles, false, "*").size(), 1);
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
    Rig rig(48000.0, 256, { note(10, 72, 0, 120), note(10, 72, 1920, 120), note(10, 72, 2880, 120), note(10, 72, 3840, 120) },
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
    rig.p.generationSettings.tempo = 200; // not used: the map decides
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

//==============================================================================
// Also run under the thread sanitizer (tessaran_processor_tsan).
TEST(ProcessorRenderConcurrency, TheRenderRacesTheAudioThreadAndTheMessageThreadSafely)
{
    if (! timBank.existsAsFile())
        GTEST_SKIP() << "no TimGM6mb bank";

    TempFolder tmp;
    Rig rig(44100.0, 256, longPiece(8), true);
    for (int i = 0; i < 8; ++i)
        rig.p.melody.notes.push_back(note(0, 60 + (i * 2) % 12, i * 480, 480));
    rig.p.updateMelodyBars();
    const auto piece = rig.p.score;

    // The audio thread: live notes, an audition now and then, at about four times real time.
    std::atomic<bool> quit { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        for (int i = 0; ! quit.load(); ++i)
        {
            juce::MidiBuffer midi;
            if (i % 16 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 60 + i % 12, static_cast<juce::uint8>(100)), 7);
            if (i % 16 == 8)
                midi.addEvent(juce::MidiMessage::noteOff(1, 60 + (i - 8) % 12), 3);
            rig.p.processBlock(buffer, midi);
            blocks.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::microseconds(1500));
        }
    });

    // The message thread: renders met by a stop, a bank load, a generation, transport and
    // mix changes, with the progress polled all along.
    enum Meet
    {
        nothing,
        stop,
        bank,
        generation,
        transport
    };
    const Meet rounds[] = { nothing, stop, bank, generation, transport };
    for (const auto meet : rounds)
    {
        SCOPED_TRACE(static_cast<int>(meet));
        rig.p.score = piece;
        const auto file = tmp.folder.getChildFile("r" + juce::String(static_cast<int>(meet)) + ".wav");
        if (! rig.p.startAudioRender(file, 1))
        {
            ADD_FAILURE() << "the render did not start";
            continue;
        }
        bool met = false, stopped = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        for (int k = 0; rig.p.isRenderRunning() && std::chrono::steady_clock::now() < until; ++k)
        {
            const double progress = rig.p.renderProgress();
            EXPECT_GE(progress, 0.0);
            EXPECT_LE(progress, 1.0);
            rig.p.sampler.masterGain = 0.8f + 0.01f * static_cast<float>(k % 10);
            rig.p.sampler.setPartPreset(k % 24, k % 5);
            rig.p.auditionNote(60 + k % 5, 90, k % 24);
            if (! met && progress > 0.2)
            {
                met = true;
                if (meet == stop)
                    stopped = rig.p.stopAudioRender();
                else if (meet == bank)
                {
                    EXPECT_TRUE(rig.p.sampler.loadBank(timBank));
                }
                else if (meet == generation)
                {
                    EXPECT_TRUE(rig.p.runGeneration(5));
                }
            }
            if (meet == transport)
            {
                if (k % 3 == 0)
                    rig.p.startPlayback(piece[11], 480, 120, 0.0, &rig.p.ccLanes);
                else if (k % 3 == 2)
                    rig.p.stopPlayback();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_FALSE(rig.p.isRenderRunning());

        // Each render either completed its file or was stopped with the target untouched.
        juce::String message;
        const bool ended = rig.p.takeRenderMessage(message);
        const auto written = trString("Audio exportado: ") + file.getFullPathName();
        EXPECT_EQ(ended, ! stopped);
        EXPECT_EQ(file.existsAsFile(), ended && message == written) << message;
        if (ended && message != written)
        {
            EXPECT_EQ(message, trString(meet == bank ? "Render detenido: se cargó otro banco de sonido"
                                                     : "Render detenido: se generó una obra nueva"));
        }
        if (meet == nothing || meet == transport)
        {
            EXPECT_EQ(message, written);
        }
    }
    quit = true;
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_EQ(tmp.folder.findChildFiles(juce::File::findFiles, false, "*.tmp", juce::File::FollowSymlinks::no).size(), 0);
}
