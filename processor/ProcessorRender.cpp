// The offline WAV render: start, step, progress and finished message.
//
// startAudioRender (message thread) builds the job; advanceAudioRender, called
// at the end of every processBlock, renders the next chunk of at most 512
// samples through the sample player and queues it for the output's writer
// thread, which does all file writing. When the writer is behind (its FIFO has
// no room for a chunk) the step waits for a later block, so the file never
// loses a sample. While a job exists the live output is silent and nothing live
// reaches the sample player, so the file is the same whatever the host's block
// size and whatever is played meanwhile. The sample player is reset on the
// audio thread at the job's first step.
//
// renderLock guards renderJob, renderPath and renderMessage; renderRunning and
// renderFinished are read without it. Lock order: render lock, then state lock.
#include "processor/TessaranProcessor.h"

#include "processor/PartMidiEvents.h"
#include "processor/RenderJob.h"
#include "translation/Translation.h"

namespace
{
constexpr juce::int64 samplerSeed = 0x5EED1234;
constexpr int reservedRenderEvents = 4096;
constexpr int reservedRenderMidiBytes = 65536;
}

//==============================================================================
bool TessaranProcessor::startAudioRender(const juce::File& file, int tailSeconds)
{
    const juce::ScopedLock render(renderLock);
    finishedRenderJob.reset();
    if (renderJob != nullptr || ! (sampleRate > 0.0))
        return false;

    auto job = std::make_unique<RenderJob>();
    {
        const ScopedStateLock lock(stateLock);
        if (score.empty())
            return false;
        const auto samplerNotes = samplerPercussionNotesInUse();
        job->schedule = buildRenderSchedule(score, ccLanes, mapaPercusion, melody.ppq, tempo, timeline, tailSeconds,
                                            sampleRate, &samplerNotes);
    }
    if (job->schedule.notes.empty())
        return false;

    // SFZ presets load their samples now, so that the render never meets a preset still loading.
    sampler.preloadPresetsInUse();

    job->output = RenderOutput::create(file, sampleRate, "Tessaran", trString("Generado con Tessaran"));
    if (job->output == nullptr)
        return false;

    job->events.reserve(static_cast<size_t>(reservedRenderEvents));
    job->queued.reserve(static_cast<size_t>(reservedRenderEvents));
    job->eventParts.reserve(static_cast<size_t>(reservedRenderEvents));
    job->eventNoteSeconds.reserve(static_cast<size_t>(reservedRenderEvents));
    job->midi.ensureSize(static_cast<size_t>(reservedRenderMidiBytes));
    job->buffer.clear();

    renderJob = std::move(job);
    renderPath = file.getFullPathName();
    renderMessage.clear();
    renderFinished.store(false);
    renderRunning.store(true, std::memory_order_release);
    return true;
}

//==============================================================================
void TessaranProcessor::advanceAudioRender()
{
    if (! renderRunning.load(std::memory_order_acquire))
        return;

    // A step skipped while the message thread reads the progress only delays the render:
    // chunks do not depend on the host's blocks.
    const juce::ScopedTryLock render(renderLock);
    if (! render.isLocked() || renderJob == nullptr)
        return;

    auto& job = *renderJob;
    auto& schedule = job.schedule;

    if (schedule.renderedSamples < schedule.totalSamples)
    {
        // The writer has not caught up: this block renders nothing, a later one goes on.
        if (job.output->getFreeSpace() < renderChunkSamples && ! job.output->hasFailed())
            return;

        const int n = queueRenderStep(schedule, job.queued);

        job.events.clear();
        for (const auto& e : job.queued)
            addPartMidiEvent(job.events, e.message, e.sampleOffset, e.part, e.noteSeconds);
        sortEventsIntoMidiBuffer(job.events, job.midi, job.eventParts, job.eventNoteSeconds);

        // The first step starts from a silent player in its initial state, so every render
        // of the same score sounds the same. A controller reset asked for by the transport
        // later on is kept for the live output instead of changing the render.
        bool liveResetRequest = false;
        if (! job.samplerReset)
        {
            sampler.random.setSeed(samplerSeed);
            sampler.allNotesOff();
            sampler.resetReverb();
            sampler.resetRequested.store(true);
            job.samplerReset = true;
        }
        else
        {
            liveResetRequest = sampler.resetRequested.exchange(false);
        }

        job.buffer.clear();
        sampler.renderNextBlock(job.buffer, job.midi, &job.eventParts, &job.eventNoteSeconds);

        if (liveResetRequest)
            sampler.resetRequested.store(true);

        job.output->write(job.buffer, n);
        return;
    }

    // Every sample is queued: the writer completes the file; a later block leaves the
    // message once it has. The job itself is freed on the message thread.
    job.output->requestFinish();
    if (! job.output->isFinished())
        return;
    const bool written = job.output->finish(); // returns at once: the writer is done
    finishedRenderJob = std::move(renderJob);
    renderRunning.store(false, std::memory_order_release);
    renderMessage = written ? trString("Audio exportado: ") + renderPath
                            : trString("Error al guardar") + ": " + renderPath;
    renderFinished.exchange(true);
}

//==============================================================================
bool TessaranProcessor::stopAudioRender()
{
    const juce::ScopedLock render(renderLock);
    if (renderJob == nullptr)
        return false;

    if (renderJob->output != nullptr)
        renderJob->output->abandon();
    renderJob.reset();
    renderRunning.store(false, std::memory_order_release);
    renderMessage.clear();
    renderFinished.store(false);
    // The live output starts again from silence.
    sampler.allNotesOff();
    return true;
}

//==============================================================================
bool TessaranProcessor::takeRenderMessage(juce::String& text)
{
    if (! renderFinished.exchange(false))
        return false;

    const juce::ScopedLock render(renderLock);
    text = renderMessage;
    renderMessage.clear();
    finishedRenderJob.reset();
    return true;
}

double TessaranProcessor::renderProgress() const
{
    const juce::ScopedLock render(renderLock);
    if (renderJob != nullptr)
    {
        const auto& s = renderJob->schedule;
        return static_cast<double>(s.renderedSamples)
               / static_cast<double>(juce::jmax<std::int64_t>(s.totalSamples, 1));
    }
    return renderFinished.load() ? 1.0 : 0.0;
}
