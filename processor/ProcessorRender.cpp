// The offline WAV render: start, stop, progress and finished message.
//
// startAudioRender (message thread) builds the job: the schedule of the score, the
// output file and a sample player of the job's own over the loaded bank, and starts
// the job's worker thread, which renders the whole piece in chunks of 512 samples as
// fast as it can (processor/RenderJob.h). No audio block drives it and the audio
// thread never touches it: the render finishes with no audio device or a paused host,
// its file is the same whatever the host's block size, and live playback goes on
// meanwhile through the processor's own player. A bank load or a new generation
// while it runs stops it; the target file is then left as it was.
//
// renderLock guards renderJob; renderRunning and renderFinished are atomics the
// worker writes when the job ends. Lock order: render lock, then state lock.
#include "processor/TessaranProcessor.h"

#include "processor/RenderJob.h"
#include "translation/Translation.h"

//==============================================================================
bool TessaranProcessor::startAudioRender(const juce::File& file, int tailSeconds)
{
    const juce::ScopedLock render(renderLock);
    if (renderRunning.load(std::memory_order_acquire) || ! (sampleRate > 0.0))
        return false;
    // An ended job whose message was not taken: a new render drops it.
    renderJob.reset();

    auto job = std::make_unique<RenderJob>();
    {
        const ScopedStateLock lock(stateLock);
        if (score.empty())
            return false;
        const auto samplerNotes = samplerPercussionNotesInUse();
        job->schedule = buildRenderSchedule(score, ccLanes, mapaPercusion, melody.ppq, generationSettings.tempo, timeline,
                                            tailSeconds, sampleRate, &samplerNotes);
    }
    if (job->schedule.notes.empty())
        return false;

    // SFZ presets load their samples now, so that the render never meets a preset still loading.
    sampler.preloadPresetsInUse();

    job->output = RenderOutput::create(file, sampleRate, "Tessaran", trString("Generado con Tessaran"));
    if (job->output == nullptr)
        return false;

    job->player = sampler.createRenderCopy(sampleRate, renderChunkSamples);
    job->livePlayer = &sampler;
    job->generations = &generationSerial;
    const auto path = file.getFullPathName();
    job->writtenText = trString("Audio exportado: ") + path;
    job->failedText = trString("Error al guardar") + ": " + path;
    job->bankStopText = trString("Render detenido: se cargó otro banco de sonido");
    job->generationStopText = trString("Render detenido: se generó una obra nueva");

    renderFinished.store(false);
    renderRunning.store(true, std::memory_order_release);
    if (! job->start(renderFinished, renderRunning))
    {
        renderRunning.store(false, std::memory_order_release);
        return false; // the job's destructor removes the partial file
    }
    renderJob = std::move(job);
    return true;
}

//==============================================================================
bool TessaranProcessor::stopAudioRender()
{
    const juce::ScopedLock render(renderLock);
    if (renderJob == nullptr || ! renderJob->stop())
        return false; // nothing runs, or the render had already ended: its message stays

    renderJob.reset();
    renderFinished.store(false);
    renderRunning.store(false, std::memory_order_release);
    return true;
}

//==============================================================================
bool TessaranProcessor::takeRenderMessage(juce::String& text)
{
    if (! renderFinished.exchange(false, std::memory_order_acq_rel))
        return false;

    const juce::ScopedLock render(renderLock);
    text.clear();
    if (renderJob != nullptr)
    {
        text = renderJob->getMessage();
        renderJob.reset(); // waits for the worker's last instant
    }
    return true;
}

double TessaranProcessor::renderProgress() const
{
    const juce::ScopedLock render(renderLock);
    if (renderJob == nullptr)
        return 0.0;
    switch (renderJob->getState())
    {
        case RenderJob::rendering:
        case RenderJob::finishing: return renderJob->getProgress();
        case RenderJob::complete: return 1.0;
        case RenderJob::stopped: break;
    }
    return 0.0;
}
