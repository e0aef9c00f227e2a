/*
 * Renders a scheduled piece to a file on a worker thread, one chunk at a time. Each pass takes the
 * due messages from the schedule, sorts them into a MIDI buffer, plays them through the job's own
 * player and hands the samples to the output. The atomic `state` settles the ending: whichever
 * thread moves it out of `rendering` first decides whether the file is completed or abandoned. The
 * owner fills the public fields before start() and may read the message only after the finished
 * flag is set.
 */
#include "processor/RenderJob.h"

#include "processor/PartMidiEvents.h"

#include <algorithm>
#include <thread>

using namespace tessaran;

namespace
{
constexpr juce::int64 samplerSeed = 0x5EED1234;
constexpr int reservedRenderEvents = 4096;
constexpr int reservedRenderMidiBytes = 65536;
constexpr int fifoWaitMs = 2;
}

//==============================================================================
/** The render's worker thread. */
class RenderJob::Worker : public juce::Thread
{
public:
    explicit Worker(RenderJob& j) : juce::Thread("Tessaran render"), job(j) {}
    void run() override
    {
        job.run();
        // The owner reads what the worker left once it sees this (the framework's own
        // end-of-thread signal is not a synchronisation the owner may rely on).
        job.workerEnded.store(true, std::memory_order_release);
    }

private:
    RenderJob& job;
};

//==============================================================================
RenderJob::RenderJob()
{
    events.reserve(static_cast<size_t>(reservedRenderEvents));
    queued.reserve(static_cast<size_t>(reservedRenderEvents));
    eventParts.reserve(static_cast<size_t>(reservedRenderEvents));
    eventNoteSeconds.reserve(static_cast<size_t>(reservedRenderEvents));
    midi.ensureSize(static_cast<size_t>(reservedRenderMidiBytes));
    buffer.clear();
}

RenderJob::~RenderJob() { stop(); }

bool RenderJob::start(std::atomic<bool>& finished, std::atomic<bool>& running)
{
    if (output == nullptr || player == nullptr || worker != nullptr)
        return false;
    finishedFlag = &finished;
    runningFlag = &running;
    totalSamples = schedule.totalSamples;
    // Both counts are taken before the thread exists, so a bank load or a generation that comes
    // between here and the worker's first pass still stops the render.
    bankAtStart = livePlayer != nullptr ? livePlayer->getBankSerial() : 0;
    generationAtStart = generations != nullptr ? generations->load(std::memory_order_acquire) : 0;
    worker = std::make_unique<Worker>(*this);
    if (worker->startThread(juce::Thread::Priority::normal))
        return true;
    // Without this reset a later start() would be refused, and stop() would go through its whole
    // wait for an end flag that no thread sets.
    worker.reset();
    return false;
}

bool RenderJob::stop()
{
    int expected = rendering;
    // The exchange succeeds only from `rendering`. After `finishing` it changes nothing, yet the
    // wait below still lets the worker complete the file before this returns false.
    const bool stoppedHere = state.compare_exchange_strong(expected, stopped, std::memory_order_acq_rel);
    if (worker != nullptr)
    {
        worker->signalThreadShouldExit();
        worker->notify();
        worker->waitForThreadToExit(-1);
        for (int i = 0; i < 1000 && ! workerEnded.load(std::memory_order_acquire); ++i)
            std::this_thread::yield(); // set before the thread ended (unless it never ran)
    }
    if (stoppedHere && output != nullptr)
        output->abandon();
    return stoppedHere;
}

double RenderJob::getProgress() const noexcept
{
    return static_cast<double>(renderedSamples.load(std::memory_order_relaxed))
           / static_cast<double>(std::max<std::int64_t>(totalSamples, 1));
}

bool RenderJob::stopRequestedByOwner() const noexcept { return state.load(std::memory_order_acquire) == stopped; }

//==============================================================================
void RenderJob::run()
{
    auto& sampler = *player;

    // The render starts from a silent player in its initial state, so every render of the
    // same score sounds the same.
    sampler.random.setSeed(samplerSeed);
    sampler.allNotesOff();
    sampler.resetReverb();
    sampler.resetRequested.store(true);

    for (;;)
    {
        // The stops are checked before the end of the schedule, so a bank load during the last
        // chunk still discards the render.
        if (stopRequestedByOwner())
            return endStopped({});
        if (livePlayer != nullptr && livePlayer->getBankSerial() != bankAtStart)
            return endStopped(bankStopText);
        if (generations != nullptr && generations->load(std::memory_order_acquire) != generationAtStart)
            return endStopped(generationStopText);

        if (schedule.renderedSamples >= schedule.totalSamples || output->hasFailed())
            break;

        // The writer has not caught up: wait for room for a whole chunk.
        if (output->getFreeSpace() < renderChunkSamples)
        {
            worker->wait(fifoWaitMs);
            continue;
        }

        const int n = queueRenderStep(schedule, queued);
        events.clear();
        for (const auto& e : queued)
            addPartMidiEvent(events, e.message, e.sampleOffset, e.part, e.noteSeconds);
        sortEventsIntoMidiBuffer(events, midi, eventParts, eventNoteSeconds);

        buffer.clear();
        sampler.renderNextBlock(buffer, midi, &eventParts, &eventNoteSeconds);
        // The player is given the whole buffer but only `n` samples are kept, so a last step of
        // 176 samples in a 512-sample buffer does not lengthen the file.
        output->write(buffer, n);
        renderedSamples.store(schedule.renderedSamples, std::memory_order_relaxed);
    }

    // Every sample is queued (or a write failed): complete the file, unless a stop came first.
    int expected = rendering;
    if (! state.compare_exchange_strong(expected, finishing, std::memory_order_acq_rel))
        return endStopped({});

    const bool written = output->finish();
    message = written ? writtenText : failedText;
    player.reset();
    state.store(complete, std::memory_order_release);
    // The message, the player's release and `state` come before this store, so an owner that sees
    // the flag finds them settled. `running` is cleared last, so whoever sees it cleared also
    // finds `finished` set.
    finishedFlag->store(true, std::memory_order_release);
    runningFlag->store(false, std::memory_order_release);
}

void RenderJob::endStopped(const juce::String& text)
{
    int expected = rendering;
    // Fails when stop() has already set `stopped`; the text is then dropped and both flags stay as
    // they are.
    const bool ownStop = state.compare_exchange_strong(expected, stopped, std::memory_order_acq_rel);
    output->abandon();
    player.reset();
    if (! ownStop)
        return; // stopped from outside: the owner tidies up

    message = text;
    finishedFlag->store(true, std::memory_order_release);
    runningFlag->store(false, std::memory_order_release);
}
