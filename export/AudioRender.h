#pragma once
/*  The offline WAV render: what is played when, and where the samples go.

    RenderSchedule  the notes, note-offs and controller events of the whole
                    score in playback form (percussion translated to the
                    built-in sampler's notes, lanes thinned for playback),
                    the tempo source and the sample counts. Built once on
                    the message thread by buildRenderSchedule; then
                    queueRenderStep hands out the events of one chunk of at
                    most 512 samples at a time.
    RenderOutput    the 16-bit stereo WAV file being written. The rendering
                    thread only queues each chunk into a FIFO; a writer thread of
                    the output's own encodes and writes it, and completes the file.
                    It writes into a temporary file beside the target and moves
                    it over the target only when every write succeeded, so a
                    failed render never leaves a half file in place of an older
                    one. A target that is a symbolic link keeps its link: the
                    file it points to is replaced.

    The processor owns both inside its render job (processor/RenderJob.h),
    whose worker thread drives them chunk after chunk: the job's own sample
    player renders the queued events of a chunk and the output queues it.

    Threads: buildRenderSchedule and RenderOutput::create on the message
    thread; queueRenderStep, getFreeSpace, write, requestFinish and isFinished
    on the one rendering thread, without file access or waiting
    (queueRenderStep does not allocate while the event list's reserved
    capacity suffices); finish and abandon on the rendering thread or on the
    message thread once the rendering thread has stopped; the writer thread
    does all file input and output.
*/
#include "engine/FormTimeline.h"
#include "engine/MusicRecords.h"
#include "export/PercussionMap.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

/** Samples of one render step: the largest chunk rendered per audio block. */
constexpr int renderChunkSamples = 512;

/** The end of one note: a note-off of `pitch` on `part` at `tick`. */
struct RenderNoteOff
{
    int tick = 0;
    int pitch = 0;
    int part = 0;
};

/** One MIDI message of a render step, at a sample offset inside the chunk, played by `part`.
    Queue order is the order of the list. */
struct RenderEvent
{
    juce::MidiMessage message;
    int sampleOffset = 0;
    int part = 0;
    float noteSeconds = -1.0f; ///< a note-on: the length of its note in seconds; -1 otherwise
};

/** The whole render in playback form and how far it has got. Ticks are in the base melody's ppq. */
struct RenderSchedule
{
    engine::NoteList notes;                   ///< every note, percussion translated, by start tick
    std::vector<float> noteSeconds;           ///< the length in seconds of each note of `notes`
    std::vector<RenderNoteOff> noteOffs;      ///< one per note, by tick
    std::vector<engine::CcEvent> controllers; ///< playback form of every lane, part = lane, by tick
    std::size_t noteCursor = 0;
    std::size_t noteOffCursor = 0;
    std::size_t controllerCursor = 0;
    double position = 0.0; ///< render position in ticks
    std::int64_t totalSamples = 0;
    std::int64_t renderedSamples = 0;
    int chunk = renderChunkSamples;
    int ppq = engine::defaultPpq;
    int tempo = 112;
    bool useTempoMap = false; ///< ticks go through `timeline`
    engine::FormTimeline timeline;
    double sampleRate = 44100.0; ///< rate of the file and of the sample offsets

    // The stretch of constant tempo the render is in: ticks map to samples from its start, so
    // positions are computed from sample counts and never drift.
    double segmentTick = 0.0;
    std::int64_t segmentSample = 0;
    double segmentTicksPerSecond = 0.0;
};

/** The schedule of `score` (one note list per part) with its `lanes`:
    - every note of list p plays on part p (lists past the last part are left out); a percussion
      part's map note becomes the sampler's note through `map` onto `samplerNotes` (the
      sampler's own table when null); a note shorter than one tick lasts
      one tick, so its own note-off always comes after its note-on;
    - lane j (below both the lane and the list count) thinned for playback against list j;
    - ppq = `melodyPpq` (480 below 1), tempo = `tempo` (112 below 1); the timeline is used for
      tempo and length when it has entries and its ppq equals the schedule's;
    - totalSamples = whole part of (max(tail, 0) + seconds to the last note end) x rate.
    Without any note the schedule has no notes and totalSamples 0. */
RenderSchedule buildRenderSchedule(const engine::Score& score, const engine::CcLanes& lanes, const MapaPercusion& map,
                                   int melodyPpq, int tempo, const engine::FormTimeline& timeline, int tailSeconds,
                                   double sampleRate, const MapaPercusion* samplerNotes = nullptr);

/** Queues into `events` (cleared first) the messages due in the next step and advances the
    schedule by it: n = min(samples left, chunk) samples, ending at position + n x ticks per
    second / rate. Controllers come first (tuning 128 as controller 85), then note-offs and
    note-ons in tick order, a note-off before a note-on of the same tick; each message on
    channel min(part + 1, 16) at the whole sample offset of its tick, clamped to the chunk.
    Returns n, 0 when the whole length has been handed out. */
int queueRenderStep(RenderSchedule& schedule, std::vector<RenderEvent>& events);

/** Ticks per second of the schedule at its current position. */
double renderTicksPerSecond(const RenderSchedule& schedule) noexcept;

//==============================================================================
/** The WAV file of a render: 16-bit stereo at the given rate, title and comment in the
    RIFF INFO keys "INAM" and "ICMT". The samples pass through a FIFO of at least four
    seconds at the render's rate to a writer thread, which writes them in order; the bytes
    are those of writing every chunk directly. */
class RenderOutput
{
public:
    /** Opens the stream the WAV data go to; returns null when it cannot be opened. */
    using StreamOpener = std::function<std::unique_ptr<juce::OutputStream>(const juce::File& temporaryFile)>;

    /** Starts a render into `target` (through a symbolic link to the file it names): the
        data go into a temporary file beside it. Null when the target is a folder, the
        temporary file cannot be opened or no writer results. `opener` replaces the plain
        file stream (tests). Starts the writer thread. Message thread. */
    static std::unique_ptr<RenderOutput> create(const juce::File& target, double sampleRate, const juce::String& title,
                                                const juce::String& comment, StreamOpener opener = nullptr);

    /** Completes the file as finish() does when it was not finished yet; stops the writer. */
    ~RenderOutput();

    /** Frames that write() can take now (rendering thread). */
    int getFreeSpace() const noexcept;

    /** Queues the first `numSamples` samples of channels 0 and 1 of `buffer` for the writer.
        False, queuing nothing, once any write has failed, after requestFinish, or when fewer
        than `numSamples` frames are free (see getFreeSpace). No allocation, no waiting. */
    bool write(const juce::AudioBuffer<float>& buffer, int numSamples);

    /** No more samples come: the writer writes what is queued, completes and closes the
        file and moves it over the target (or removes it after a failure). Returns at once. */
    void requestFinish() noexcept;

    /** True once the writer has completed the file after requestFinish (any thread). */
    bool isFinished() const noexcept;

    /** requestFinish, then waits for the writer; true when every write succeeded and the
        file replaced the target. A second call returns the first call's result. */
    bool finish();

    /** Stops the writer, which closes and removes the temporary file without touching the
        target (a stopped render); finish() then returns false. Waits for the writer (message
        thread). */
    void abandon();

    const juce::File& getTarget() const noexcept { return target; }
    const juce::File& getTemporaryFile() const noexcept { return temporaryFile; }
    bool hasFailed() const noexcept { return failed.load(); }

private:
    class Writer;

    RenderOutput() = default;
    /** The writer thread's work: drains the FIFO; after requestFinish completes the file. */
    void drain();
    void complete();

    juce::File target, temporaryFile;
    std::unique_ptr<juce::AudioFormatWriter> writer; // writer thread only, once started
    std::unique_ptr<juce::AbstractFifo> fifo;
    juce::AudioBuffer<float> fifoBuffer;
    std::unique_ptr<Writer> thread;
    std::atomic<bool> failed { false };
    std::atomic<bool> endRequested { false };
    std::atomic<bool> abandonRequested { false };
    std::atomic<bool> completed { false };
    bool finishResult = false; // set by the writer before `completed`

    JUCE_DECLARE_NON_COPYABLE(RenderOutput)
};
