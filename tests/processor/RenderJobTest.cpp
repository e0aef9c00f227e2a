// The render job's worker in the stages a processor-level test cannot hold still:
// a writer that has fallen behind (its FIFO full, the worker waiting for room) and a
// file being completed, each met by a stop; and a job that never started. The writer
// is held back by a stream that blocks its writes until the test opens a gate.
#include "processor/RenderJob.h"

#include "engine/MusicRecords.h"
#include "export/PercussionMap.h"
#include "translation/Translation.h"

#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace daw;

namespace
{
constexpr double rate = 44100.0;

/** A file stream whose writes wait while the gate is armed and closed. */
class GatedStream : public juce::OutputStream
{
public:
    GatedStream(std::unique_ptr<juce::OutputStream> s, std::atomic<bool>& armedFlag, std::atomic<bool>& openFlag)
        : inner(std::move(s)), armed(armedFlag), open(openFlag)
    {
    }
    void flush() override { inner->flush(); }
    bool setPosition(juce::int64 p) override { return inner->setPosition(p); }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool write(const void* data, size_t bytes) override
    {
        while (armed.load() && ! open.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return inner->write(data, bytes);
    }

private:
    std::unique_ptr<juce::OutputStream> inner;
    std::atomic<bool>& armed;
    std::atomic<bool>& open;
};

struct TempFolder
{
    juce::File folder = juce::File::createTempFile("renderjob");
    TempFolder() { folder.createDirectory(); }
    ~TempFolder() { folder.deleteRecursively(); }
    int files() const { return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"); }
};

/** A job over one note of `seconds` (no tail, no bank: silence) writing through the gate. */
struct GatedJob
{
    TempFolder tmp;
    juce::File target = tmp.folder.getChildFile("orquesta.wav");
    std::atomic<bool> armed { false }, gateOpen { false };
    std::atomic<bool> finished { false }, running { true };
    sandrel::MultiSampler live { true };
    std::atomic<std::uint32_t> generations { 0 };
    RenderJob job;

    explicit GatedJob(double seconds)
    {
        EXPECT_TRUE(target.replaceWithText("anterior"));
        auto score = engine::makeEmptyScore();
        score[11].push_back(testing_support::note(11, 60, 0, static_cast<int>(seconds * 960.0)));
        job.schedule = buildRenderSchedule(score, engine::makeEmptyLanes(), defaultMapaPercusion(), 480, 120, {}, 0, rate);
        job.output = RenderOutput::create(target, rate, "Tessaran", "prueba",
                                          [this](const juce::File& temporary) -> std::unique_ptr<juce::OutputStream> {
                                              auto file = std::make_unique<juce::FileOutputStream>(temporary);
                                              if (! file->openedOk())
                                                  return nullptr;
                                              return std::make_unique<GatedStream>(std::move(file), armed, gateOpen);
                                          });
        EXPECT_NE(job.output, nullptr);
        job.player = live.createRenderCopy(rate, renderChunkSamples);
        job.livePlayer = &live;
        job.generations = &generations;
        job.writtenText = "escrito";
        job.failedText = "fallido";
        job.bankStopText = "banco";
        job.generationStopText = "generación";
        armed = true; // the header is written: from now on the writer waits for the gate
    }

    /** Waits (20 s at most) until `condition` holds. */
    static bool waitFor(const std::function<bool()>& condition)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (! condition() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return condition();
    }

    /** Opens the gate from another thread after a moment, while this one waits in a stop. */
    std::thread openGateSoon()
    {
        return std::thread([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gateOpen = true;
        });
    }
};
}

//==============================================================================
TEST(RenderJob, AStopWhileTheWriterIsBehindRemovesThePartialFile)
{
    GatedJob g(20.0);
    ASSERT_TRUE(g.job.start(g.finished, g.running));

    // The writer's FIFO (four seconds) fills up and the worker waits for room.
    const double full = (4.0 * rate - renderChunkSamples) / (20.0 * rate);
    ASSERT_TRUE(GatedJob::waitFor([&] { return g.job.getProgress() >= full; }));
    const double before = g.job.getProgress();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(g.job.getProgress(), before) << "the worker waits while the writer is behind";
    EXPECT_LT(before, 0.5);
    EXPECT_EQ(g.job.getState(), RenderJob::rendering);

    auto opener = g.openGateSoon();
    EXPECT_TRUE(g.job.stop());
    opener.join();
    EXPECT_EQ(g.job.getState(), RenderJob::stopped);
    EXPECT_FALSE(g.finished.load()) << "a stop from outside leaves no message";
    EXPECT_TRUE(g.running.load()) << "the owner clears its own flag after a stop";
    EXPECT_EQ(g.target.loadFileAsString(), "anterior");
    EXPECT_EQ(g.tmp.files(), 1) << "the temporary file is gone";
    EXPECT_FALSE(g.job.stop()) << "a second stop has nothing to stop";
}

TEST(RenderJob, AStopWhileTheFileIsBeingCompletedWaitsForTheCompletedFile)
{
    GatedJob g(1.0);
    ASSERT_TRUE(g.job.start(g.finished, g.running));

    // One second fits into the FIFO: the worker queues it all and completes the file,
    // which waits for the writer behind the gate.
    ASSERT_TRUE(GatedJob::waitFor([&] { return g.job.getState() == RenderJob::finishing; }));
    auto opener = g.openGateSoon();
    EXPECT_FALSE(g.job.stop()) << "too late to stop: the file was being completed";
    opener.join();
    EXPECT_EQ(g.job.getState(), RenderJob::complete);
    EXPECT_TRUE(g.finished.load());
    EXPECT_FALSE(g.running.load());
    EXPECT_EQ(g.job.getMessage(), "escrito");
    EXPECT_EQ(g.job.getProgress(), 1.0);
    EXPECT_EQ(g.tmp.files(), 1);

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(g.target.createInputStream().release(), true));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->lengthInSamples, static_cast<juce::int64>(rate));
    EXPECT_EQ(reader->numChannels, 2u);
}

TEST(RenderJob, ABankLoadOfTheLivePlayerStopsTheWorkerWithItsSentence)
{
    GatedJob g(20.0);
    ASSERT_TRUE(g.job.start(g.finished, g.running));
    ASSERT_TRUE(GatedJob::waitFor([&] { return g.job.getProgress() > 0.0; }));

    // A bank of one sine zone, loaded into the live player while the worker waits.
    TempFolder bankFolder;
    const auto sine = bankFolder.folder.getChildFile("sine.wav");
    {
        juce::AudioBuffer<float> tone(1, 4410);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample(0, i, 0.4f * std::sin(0.0627f * static_cast<float>(i)));
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w(wav.createWriterFor(sine.createOutputStream().release(), rate, 1, 16, {}, 0));
        ASSERT_NE(w, nullptr);
        w->writeFromAudioSampleBuffer(tone, 0, tone.getNumSamples());
    }
    ASSERT_TRUE(bankFolder.folder.getChildFile("tono.sfz").replaceWithText("<region> sample=sine.wav\n"));
    const bool loaded = g.live.loadBank(bankFolder.folder);
    g.gateOpen = true;
    ASSERT_TRUE(loaded) << g.live.getLastError();

    ASSERT_TRUE(GatedJob::waitFor([&] { return ! g.running.load(); }));
    EXPECT_TRUE(g.finished.load());
    EXPECT_EQ(g.job.getState(), RenderJob::stopped);
    EXPECT_EQ(g.job.getMessage(), "banco");
    EXPECT_EQ(g.target.loadFileAsString(), "anterior");
    EXPECT_EQ(g.tmp.files(), 1);
}

TEST(RenderJob, AJobThatNeverStartedLeavesTheTargetAlone)
{
    TempFolder tmp;
    const auto target = tmp.folder.getChildFile("orquesta.wav");
    ASSERT_TRUE(target.replaceWithText("anterior"));
    {
        RenderJob job;
        job.output = RenderOutput::create(target, rate, "Tessaran", "prueba");
        ASSERT_NE(job.output, nullptr);
        EXPECT_EQ(tmp.files(), 2) << "the target and the temporary file";
    }
    EXPECT_EQ(target.loadFileAsString(), "anterior");
    EXPECT_EQ(tmp.files(), 1);
}
