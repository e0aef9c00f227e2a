/*
 * Lays out a score as timed MIDI events for offline rendering and streams the rendered audio into
 * a WAV file. buildRenderSchedule produces time-ordered lists, and queueRenderStep walks them with
 * one forward-only cursor each, so a schedule serves a single pass from start to end.
 * RenderOutput::create prepares stream, encoder and FIFO before it starts the writer thread; after
 * that write() produces, drain() consumes, and the two sides meet in the FIFO and a few atomic
 * flags. To end, requestFinish() raises a flag, drain() empties the FIFO and calls complete(), and
 * finish() waits for `completed`.
 */
#include "export/AudioRender.h"

#include "engine/LaneThinning.h"
#include "export/MidiFileWriter.h"
#include "platform/SafeFileWrite.h"

#include <algorithm>
#include <cmath>

using namespace daw;

namespace
{
constexpr int lastPart = engine::numParts - 1;
constexpr int tuningController = 85;
constexpr int renderBufferBytes = 16384;

int clampPart(int part) noexcept { return juce::jlimit(0, lastPart, part); }
// Part 0 gets channel 1, and a part above 15 shares channel 16 with part 15. RenderEvent carries
// the part as well, because the channel cannot tell those apart.
int channelOf(int part) noexcept { return juce::jlimit(1, 16, part + 1); }

/** Sample offset of `tick` in the step of `n` samples starting at sample `stepStart`, through the
    schedule's constant-tempo stretch; clamped to the step. */
int offsetInStep(const RenderSchedule& s, double tick, std::int64_t stepStart, int n) noexcept
{
    // At tempo 112 and 480 ticks per beat there are 896 ticks per second. In a stretch that began
    // at zero, at 44100 Hz, tick 480 falls on sample 480 x 44100 / 896 = 23625; in the step
    // starting at 23552 that is offset 73.
    const double sample = std::floor(static_cast<double>(s.segmentSample)
                                     + (tick - s.segmentTick) * s.sampleRate / s.segmentTicksPerSecond);
    const double offset = sample - static_cast<double>(stepStart);
    // Written as a negation so that NaN ends here too, before the cast to int, which is undefined
    // for it.
    if (! (offset > 0.0))
        return 0;
    if (offset >= static_cast<double>(n - 1))
        return n - 1;
    return static_cast<int>(offset);
}

//==============================================================================
/** Passes everything on to the real stream and remembers any failure, including the ones of the
    final flush when the stream is closed. */
class CheckedOutputStream : public juce::OutputStream
{
public:
    CheckedOutputStream(std::unique_ptr<juce::OutputStream> s, std::atomic<bool>& failedFlag)
        : inner(std::move(s)), failed(failedFlag)
    {
    }

    ~CheckedOutputStream() override
    {
        // The status can only be read while the inner stream exists, so the last buffered bytes
        // are flushed and checked before it goes. `failed` refers to a member of the RenderOutput,
        // which must outlive this stream.
        inner->flush();
        noteStatus();
        inner.reset();
    }

    void flush() override
    {
        inner->flush();
        noteStatus();
    }

    // A failed seek counts as a failure as well: the WAV encoder goes back to the header to fill
    // in the final lengths.
    bool setPosition(juce::int64 newPosition) override { return check(inner->setPosition(newPosition)); }
    juce::int64 getPosition() override { return inner->getPosition(); }
    bool write(const void* data, size_t numBytes) override { return check(inner->write(data, numBytes)); }

private:
    bool check(bool ok) noexcept
    {
        if (! ok)
            failed = true;
        return ok;
    }

    void noteStatus()
    {
        if (auto* file = dynamic_cast<juce::FileOutputStream*>(inner.get()))
            if (file->getStatus().failed())
                failed = true;
    }

    std::unique_ptr<juce::OutputStream> inner;
    std::atomic<bool>& failed;
};

/** Frames the FIFO between the rendering thread and the writer holds: four seconds at
    the render's rate, and at least 64 chunks. The rendering thread waits while it is full. */
int fifoFramesFor(double sampleRate) noexcept
{
    // At 44100 Hz this gives 176400 frames; the minimum of 32768 takes over below 8192 Hz. Capping
    // the rate at 768000 keeps the product within int range for the cast.
    return std::max(64 * renderChunkSamples, static_cast<int>(std::min(sampleRate, 768000.0) * 4.0));
}
}

//==============================================================================
RenderSchedule buildRenderSchedule(const engine::Score& score, const engine::CcLanes& lanes, const MapaPercusion& map,
                                   int melodyPpq, int tempo, const engine::FormTimeline& timeline, int tailSeconds,
                                   double sampleRate, const MapaPercusion* samplerNotes)
{
    const MapaPercusion sampler = samplerNotes != nullptr ? *samplerNotes : samplerPercussionNotes();
    RenderSchedule s;
    s.ppq = melodyPpq < 1 ? engine::defaultPpq : melodyPpq;
    s.tempo = tempo < 1 ? 112 : tempo;
    s.timeline = timeline;
    s.sampleRate = sampleRate;

    // Notes: list p plays on part p; percussion map notes become the sampler's own.
    const int listCount = std::min(engine::numParts, static_cast<int>(score.size()));
    std::int64_t lastEnd = 0;
    for (int part = 0; part < listCount; ++part)
        for (auto note : score[static_cast<size_t>(part)])
        {
            note.part = part;
            note.pitch = samplerPercussionNote(map, part, note.pitch, sampler);
            lastEnd = std::max<std::int64_t>(lastEnd, noteOffTick(note));
            s.notes.push_back(note);
        }

    if (s.notes.empty())
        return s;

    // The cursors of queueRenderStep never go back, so each list must be in time order. The stable
    // sort keeps notes with the same start in part order.
    std::stable_sort(s.notes.begin(), s.notes.end(),
                     [](const engine::Note& a, const engine::Note& b) { return a.start < b.start; });
    s.noteOffs.reserve(s.notes.size());
    for (const auto& note : s.notes)
        s.noteOffs.push_back({ noteOffTick(note), note.pitch, note.part });
    std::stable_sort(s.noteOffs.begin(), s.noteOffs.end(),
                     [](const RenderNoteOff& a, const RenderNoteOff& b) { return a.tick < b.tick; });

    // Controllers: each lane in the form the built-in player plays it.
    const int laneCount = std::min(static_cast<int>(lanes.size()), static_cast<int>(score.size()));
    for (int j = 0; j < laneCount; ++j)
        for (auto event : engine::thinBendEvents(lanes[static_cast<size_t>(j)], score[static_cast<size_t>(j)], s.ppq))
        {
            event.part = j;
            s.controllers.push_back(event);
        }
    std::stable_sort(s.controllers.begin(), s.controllers.end(),
                     [](const engine::CcEvent& a, const engine::CcEvent& b) { return a.tick < b.tick; });

    // Length: through the tempo map when it is in the schedule's ticks.
    double seconds = 0.0;
    s.useTempoMap = ! s.timeline.entries.empty() && s.timeline.ppq == s.ppq;

    // Each note's own length, which the player's "auto" articulation decides from.
    const double fixedTicksPerSecond = static_cast<double>(s.tempo) * static_cast<double>(s.ppq) / 60.0;
    // Filled in the sorted order of `notes`, so one index serves both lists. Reordering `notes`
    // after this point would give notes each other's lengths.
    s.noteSeconds.reserve(s.notes.size());
    for (const auto& note : s.notes)
    {
        const double from = static_cast<double>(note.start), to = static_cast<double>(noteOffTick(note));
        double length = s.useTempoMap ? s.timeline.secondsAtTick(to) - s.timeline.secondsAtTick(from)
                                      : (to - from) / fixedTicksPerSecond;
        if (! (length >= 0.0 && std::isfinite(length)))
            length = (to - from) / fixedTicksPerSecond;
        s.noteSeconds.push_back(static_cast<float>(std::max(0.0, length)));
    }
    if (s.useTempoMap)
        seconds = s.timeline.secondsAtTick(static_cast<double>(lastEnd));
    else
        seconds = static_cast<double>(lastEnd) / (static_cast<double>(s.tempo) * static_cast<double>(s.ppq) / 60.0);

    // With the last note end at tick 4480, 896 ticks per second and a tail of 2 seconds, this is
    // (2 + 5) x 44100 = 308700 samples.
    const double total = (static_cast<double>(std::max(tailSeconds, 0)) + seconds) * sampleRate;
    s.totalSamples = (total > 0.0 && std::isfinite(total)) ? static_cast<std::int64_t>(total) : 0;
    return s;
}

double renderTicksPerSecond(const RenderSchedule& s) noexcept
{
    const double fixed = static_cast<double>(s.tempo) * static_cast<double>(s.ppq) / 60.0;
    if (s.useTempoMap)
    {
        // Asked at the current position, so the result can change as the render advances.
        // offsetInStep divides by it, hence the fallback to the fixed tempo, which
        // buildRenderSchedule keeps positive by replacing a tempo or ppq below 1.
        const double fromMap = s.timeline.ticksPerSecondAt(s.position);
        if (fromMap > 0.0 && std::isfinite(fromMap))
            return fromMap;
    }
    return fixed;
}

int queueRenderStep(RenderSchedule& s, std::vector<RenderEvent>& events)
{
    events.clear();
    if (s.renderedSamples >= s.totalSamples || ! (s.sampleRate > 0.0))
        return 0;

    const int chunk = std::max(1, s.chunk);
    const int n = static_cast<int>(std::min<std::int64_t>(s.totalSamples - s.renderedSamples, chunk));
    // The tempo is taken once per step, at its start; a new tempo starts a new stretch here.
    const double d = renderTicksPerSecond(s);
    // segmentTicksPerSecond begins at 0, so the first step with a positive tempo opens a stretch
    // at tick 0, sample 0. On a later change the origin has to move along with the tempo, or the
    // ticks already played would be rescaled.
    if (d != s.segmentTicksPerSecond)
    {
        s.segmentTick = s.position;
        s.segmentSample = s.renderedSamples;
        s.segmentTicksPerSecond = d;
    }
    const std::int64_t stepStart = s.renderedSamples;
    // Measured from the start of the stretch, since adding up step lengths would pile up rounding
    // errors. At 896 ticks per second and 44100 Hz the first 512 samples end near tick 10.40:
    // ticks 0 to 10 belong to that step, and tick 11 goes to the next at offset 541 - 512 = 29.
    const double end = s.segmentTick + static_cast<double>(stepStart + n - s.segmentSample) * d / s.sampleRate;

    auto add = [&](const juce::MidiMessage& message, int tick, int part, float noteSeconds = -1.0f) {
        RenderEvent e;
        e.message = message;
        e.sampleOffset = offsetInStep(s, static_cast<double>(tick), stepStart, n);
        e.part = part;
        e.noteSeconds = noteSeconds;
        events.push_back(std::move(e));
    };

    // Controllers first.
    for (; s.controllerCursor < s.controllers.size() && static_cast<double>(s.controllers[s.controllerCursor].tick) < end;
         ++s.controllerCursor)
    {
        const auto& c = s.controllers[s.controllerCursor];
        const int part = clampPart(c.part);
        const int controller = c.controller == engine::pitchBendController ? tuningController
                                                                           : juce::jlimit(0, 127, c.controller);
        // Controllers precede the notes of the step even when their offset is larger, so the list
        // as a whole is not sorted by sampleOffset.
        add(juce::MidiMessage::controllerEvent(channelOf(part), controller, juce::jlimit(0, 127, c.value)), c.tick, part);
    }

    // Then the note-offs and note-ons in tick order; at one tick the old note ends before the
    // new one starts, so a repeated note is not cut at its own start.
    for (;;)
    {
        const bool offDue = s.noteOffCursor < s.noteOffs.size() && static_cast<double>(s.noteOffs[s.noteOffCursor].tick) < end;
        const bool onDue = s.noteCursor < s.notes.size() && static_cast<double>(s.notes[s.noteCursor].start) < end;
        if (! offDue && ! onDue)
            break;

        // An off at 480 goes before an on at 480 but after an on at 479. `onDue` is tested first
        // because noteCursor may already be past the last note.
        if (offDue && (! onDue || s.noteOffs[s.noteOffCursor].tick <= s.notes[s.noteCursor].start))
        {
            const auto& off = s.noteOffs[s.noteOffCursor++];
            const int part = clampPart(off.part);
            add(juce::MidiMessage::noteOff(channelOf(part), juce::jlimit(1, 127, off.pitch), static_cast<juce::uint8>(0)),
                off.tick, part);
        }
        else
        {
            const std::size_t index = s.noteCursor++;
            const auto& note = s.notes[index];
            const int part = clampPart(note.part);
            // Velocity is at least 1 because MIDI reads a note-on with velocity 0 as a note-off.
            add(juce::MidiMessage::noteOn(channelOf(part), juce::jlimit(1, 127, note.pitch),
                                          static_cast<juce::uint8>(juce::jlimit(1, 127, note.velocity))),
                note.start, part, index < s.noteSeconds.size() ? s.noteSeconds[index] : -1.0f);
        }
    }

    s.position = end;
    s.renderedSamples += n;
    return n;
}

//==============================================================================
/** The writer thread of one output. */
class RenderOutput::Writer : public juce::Thread
{
public:
    explicit Writer(RenderOutput& o) : juce::Thread("Tessaran WAV"), output(o) {}
    void run() override { output.drain(); }

private:
    RenderOutput& output;
};

std::unique_ptr<RenderOutput> RenderOutput::create(const juce::File& linkOrTarget, double sampleRate, const juce::String& title,
                                                   const juce::String& comment, StreamOpener opener)
{
    if (linkOrTarget == juce::File() || linkOrTarget.isDirectory() || ! (sampleRate > 0.0))
        return nullptr;

    // Through a symbolic link to the file it names, so the link stays a link.
    const juce::File target(
        juce::String::fromUTF8(platform::resolveWriteTarget(linkOrTarget.getFullPathName().toStdString()).c_str()));
    if (target.isDirectory())
        return nullptr;

    std::unique_ptr<RenderOutput> output(new RenderOutput());
    output->target = target;
    // For song.wav this is .song_render.tmp, with a number added if that name is taken. In the
    // target's own folder, the final replacement is normally a move within one volume.
    output->temporaryFile = target.getParentDirectory().getNonexistentChildFile(
        "." + target.getFileNameWithoutExtension() + "_render", ".tmp", false);

    std::unique_ptr<juce::OutputStream> stream;
    if (opener)
    {
        stream = opener(output->temporaryFile);
    }
    else
    {
        auto file = std::make_unique<juce::FileOutputStream>(output->temporaryFile, renderBufferBytes);
        if (file->openedOk())
        {
            file->setPosition(0);
            file->truncate();
            stream = std::move(file);
        }
    }
    if (stream == nullptr)
    {
        output->temporaryFile.deleteFile();
        return nullptr;
    }

    auto checked = std::make_unique<CheckedOutputStream>(std::move(stream), output->failed);

    juce::StringPairArray metadata;
    metadata.set(juce::WavAudioFormat::riffInfoTitle, title);
    metadata.set(juce::WavAudioFormat::riffInfoComment2, comment);

    juce::WavAudioFormat format;
    // createWriterFor takes over the stream only when it succeeds. Until then `checked` stays the
    // owner, so the raw pointer is passed here and released further down.
    output->writer.reset(format.createWriterFor(checked.get(), sampleRate, 2, 16, metadata, 0));
    if (output->writer == nullptr)
    {
        checked.reset();
        output->temporaryFile.deleteFile();
        return nullptr;
    }
    checked.release(); // the writer owns it now

    const int frames = fifoFramesFor(sampleRate);
    // AbstractFifo keeps one slot empty to tell full from empty, so one extra slot leaves `frames`
    // usable. The buffer must have the same size, as the FIFO's indices run over all of it.
    output->fifo = std::make_unique<juce::AbstractFifo>(frames + 1);
    output->fifoBuffer.setSize(2, frames + 1);
    output->fifoBuffer.clear();
    output->thread = std::make_unique<Writer>(*output);
    if (! output->thread->startThread())
    {
        output->writer.reset();
        output->temporaryFile.deleteFile();
        return nullptr;
    }
    return output;
}

RenderOutput::~RenderOutput()
{
    finish();
    // `completed` is set shortly before drain() returns. stopThread(-1) waits without a time limit
    // until the thread has left, before the members it uses are destroyed.
    if (thread != nullptr)
        thread->stopThread(-1); // it has ended: finish() waited for it
}

// Only the writer thread frees frames, so for the rendering thread this value can only grow until
// its own next write().
int RenderOutput::getFreeSpace() const noexcept { return fifo != nullptr ? fifo->getFreeSpace() : 0; }

bool RenderOutput::write(const juce::AudioBuffer<float>& buffer, int numSamples)
{
    if (fifo == nullptr || failed.load() || endRequested.load())
        return false;
    numSamples = std::min(numSamples, buffer.getNumSamples());
    if (numSamples <= 0)
        return true;
    if (fifo->getFreeSpace() < numSamples)
        return false;

    const int channels = std::min(2, buffer.getNumChannels());
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // A chunk that crosses the end of the ring comes back in two parts. With 176401 slots and the
    // write position at 176128, 512 frames split into 273 at the end and 239 from slot 0.
    fifo->prepareToWrite(numSamples, start1, size1, start2, size2);
    for (int ch = 0; ch < 2; ++ch)
    {
        // A mono buffer fills both sides: for ch = 1, min(1, 0) gives channel 0. With no channels
        // this would be -1, but that case is cleared to silence before `from` is used.
        const int from = std::min(ch, channels - 1);
        if (channels < 1)
        {
            fifoBuffer.clear(ch, start1, size1);
            if (size2 > 0)
                fifoBuffer.clear(ch, start2, size2);
            continue;
        }
        fifoBuffer.copyFrom(ch, start1, buffer, from, 0, size1);
        if (size2 > 0)
            fifoBuffer.copyFrom(ch, start2, buffer, from, size1, size2);
    }
    // Makes the frames visible to drain(), so it must follow the copying.
    fifo->finishedWrite(size1 + size2);
    return true;
}

void RenderOutput::requestFinish() noexcept { endRequested.store(true); }

// The acquire pairs with the release stores in drain() and complete(): a thread that sees true
// also sees the final finishResult, which is a plain bool.
bool RenderOutput::isFinished() const noexcept { return completed.load(std::memory_order_acquire); }

void RenderOutput::drain()
{
    for (;;)
    {
        if (abandonRequested.load())
        {
            writer.reset();
            temporaryFile.deleteFile();
            finishResult = false;
            completed.store(true, std::memory_order_release);
            return;
        }

        // Read the end flag first: what was queued before it is in the FIFO by then.
        const bool ending = endRequested.load();
        const int ready = fifo->getNumReady();
        if (ready > 0)
        {
            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            fifo->prepareToRead(ready, start1, size1, start2, size2);
            // After a failure the frames are still taken out, just not encoded, so the FIFO
            // empties and the loop can reach complete().
            if (! failed.load())
            {
                // The writer holds two channels; a block of the FIFO is written as it lies.
                if (! writer->writeFromAudioSampleBuffer(fifoBuffer, start1, size1)
                    || (size2 > 0 && ! writer->writeFromAudioSampleBuffer(fifoBuffer, start2, size2)))
                    failed.store(true);
            }
            fifo->finishedRead(size1 + size2);
            continue;
        }
        if (ending)
        {
            complete();
            return;
        }
        juce::Thread::sleep(2);
    }
}

void RenderOutput::complete()
{
    // Deleting the writer writes the final header and closes (and flushes) the stream.
    writer.reset();

    // `failed` is read after the writer is gone, because closing the stream can still set it. The
    // && leaves the target untouched after a failure.
    finishResult = ! failed.load() && temporaryFile.replaceFileIn(target);
    if (! finishResult)
        temporaryFile.deleteFile();
    completed.store(true, std::memory_order_release);
}

void RenderOutput::abandon()
{
    // The writer stops where it is, closes and removes the temporary file; a file it had
    // already completed stays completed.
    abandonRequested.store(true);
    endRequested.store(true);
    while (thread != nullptr && ! isFinished())
        juce::Thread::sleep(1);
}

bool RenderOutput::finish()
{
    requestFinish();
    // On a later call `completed` is still true, so the loop is skipped and the stored result
    // returned.
    while (thread != nullptr && ! isFinished())
        juce::Thread::sleep(1);
    return finishResult;
}
