#pragma once
/*  The offline render job held by the processor while a WAV render runs: the
    schedule and the output file of the render (export/AudioRender.h), a sample
    player of its own over the loaded bank (MultiSampler::createRenderCopy) and
    the worker thread that renders through it, chunk after chunk of 512
    samples, as fast as the machine allows. No audio block takes part: the
    render finishes with or without an audio device, and the live output plays
    on meanwhile through the processor's own player.

    Owned by TessaranProcessor::renderJob (render lock). Made and started by
    startAudioRender on the message thread; from then on the schedule, the
    lists, the buffer and the render player belong to the worker, which frees
    the player (and with it its hold on the bank) before it ends. The message
    thread reads only the atomics and, once the job has ended, its message.

    A render ends in one of three ways:
    - complete: every sample is written; the file replaces the target, or a
      failed write leaves the target as it was; `message` says which;
    - stopped by itself: the live player loaded another bank or a generation
      replaced the piece; the partial file is removed, the target is left as
      it was, and `message` says why;
    - stopped from outside (stop(), the destructor): the same clean-up, no
      message.
    Whichever of the worker's completion and a stop comes first decides (one
    exchange of `state`): a stop that comes once the file is being completed
    waits for it and leaves the completed render as it is.
*/
#include "export/AudioRender.h"
#include "processor/ProcessorRecords.h"
#include "sampler/MultiSampler.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class RenderJob
{
public:
    /** The stages of a job; it only moves forward. */
    enum State
    {
        rendering = 0, ///< the worker renders (or has not started yet)
        finishing,     ///< every sample is queued; the file is being completed
        complete,      ///< the file is completed (or failed to be written); `message` set
        stopped        ///< stopped before completing; the target is untouched
    };

    RenderJob();
    /** Stops a render that has not completed (as stop() does) and waits for the worker. */
    ~RenderJob();

    //==============================================================================
    // Filled by the processor before start (message thread)
    RenderSchedule schedule;
    std::unique_ptr<RenderOutput> output;          ///< the WAV file
    std::unique_ptr<sandrel::MultiSampler> player; ///< the render's own player

    /** The live player whose bank loads stop the render, and the count of generations
        whose change stops it; both read by the worker with atomic loads. */
    const sandrel::MultiSampler* livePlayer = nullptr;
    const std::atomic<std::uint32_t>* generations = nullptr;

    /** The sentences of each ending, translated on the message thread. */
    juce::String writtenText, failedText, bankStopText, generationStopText;

    /** Starts the worker. `finished` is set when the job ends with a message, then
        `running` is cleared; a job stopped from outside touches neither. False without an
        output or a player, when started before, or when no thread could be started
        (nothing runs then). */
    bool start(std::atomic<bool>& finished, std::atomic<bool>& running);

    /** Stops a render that has not reached `finishing` and waits for the worker; the
        partial file is removed. True when this call stopped it, false when it had
        completed or stopped by itself (it is then over too). Message thread. */
    bool stop();

    //==============================================================================
    // Read by the message thread
    State getState() const noexcept { return static_cast<State>(state.load(std::memory_order_acquire)); }
    /** Share 0..1 of the samples rendered so far. */
    double getProgress() const noexcept;
    /** The ending's sentence; valid once `finished` was seen set (empty before). */
    const juce::String& getMessage() const noexcept { return message; }

private:
    class Worker;
    void run();
    /** The worker's end after a stop: removes the partial file, lets the player go and,
        when the stop was its own, leaves `text` and signals the end. */
    void endStopped(const juce::String& text);
    bool stopRequestedByOwner() const noexcept;

    juce::MidiBuffer midi;               ///< messages of the current step
    std::vector<int> eventParts;         ///< part of each message of `midi`, index for index
    std::vector<float> eventNoteSeconds; ///< note length of each message of `midi` (-1 unknown)
    std::vector<PartMidiEvent> events;   ///< the current step's messages before sorting
    std::vector<RenderEvent> queued;     ///< the current step's messages as the schedule hands them out
    juce::AudioBuffer<float> buffer { 2, renderChunkSamples };

    std::uint32_t bankAtStart = 0, generationAtStart = 0;
    std::int64_t totalSamples = 0;
    std::atomic<std::int64_t> renderedSamples { 0 };
    std::atomic<int> state { rendering };
    juce::String message; // written by the worker before `finished`
    std::atomic<bool>* finishedFlag = nullptr;
    std::atomic<bool>* runningFlag = nullptr;
    std::atomic<bool> workerEnded { false };
    std::unique_ptr<Worker> worker;

    JUCE_DECLARE_NON_COPYABLE(RenderJob)
};
