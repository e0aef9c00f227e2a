// The processor's audio callback: live MIDI routing, capture, audition and
// score playback, all turned into one sorted list of part events that the
// sample player renders. Audio thread only; the playback lock is the one lock
// this block waits for, and nothing in the normal case allocates. An offline
// render runs on a thread of its own and is no part of the block.
#include "processor/TessaranProcessor.h"

#include "processor/PartMidiEvents.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace tessaran;

namespace
{
constexpr int lastPart = engine::numParts - 1;
constexpr int tuningController = 85;
constexpr double auditionSeconds = 0.4;

int clampPart(int part) noexcept { return juce::jlimit(0, lastPart, part); }
int clampNote(int note) noexcept { return juce::jlimit(0, 127, note); }
int clampVelocity(int velocity) noexcept { return juce::jlimit(1, 127, velocity); }

juce::MidiMessage noteOnFor(int part, int pitch, int velocity)
{
    return juce::MidiMessage::noteOn(partMidiChannel(part), clampNote(pitch), static_cast<juce::uint8>(clampVelocity(velocity)));
}

juce::MidiMessage noteOffFor(int part, int pitch)
{
    return juce::MidiMessage::noteOff(partMidiChannel(part), clampNote(pitch), static_cast<juce::uint8>(0));
}

juce::MidiMessage controllerFor(int part, int controller, int value)
{
    return juce::MidiMessage::controllerEvent(partMidiChannel(part), controller, juce::jlimit(0, 127, value));
}

/** Sample offset of a player tick inside the block, clamped to it. */
int offsetInBlock(double tick, double position, double sampleRate, double ticksPerSecond, int numSamples) noexcept
{
    const double samples = (tick - position) * sampleRate / ticksPerSecond;
    const int offset = samples >= static_cast<double>(numSamples) ? numSamples : static_cast<int>(samples);
    return juce::jlimit(0, juce::jmax(0, numSamples - 1), offset);
}

double noteEnd(const engine::Note& note) noexcept { return static_cast<double>(note.start) + static_cast<double>(note.duration); }
}

//==============================================================================
bool TessaranProcessor::audioBlocksArriving(juce::uint32 withinMs) const noexcept
{
    if (! blockSeen.load(std::memory_order_acquire))
        return false;
    return juce::Time::getMillisecondCounter() - lastBlockMillis.load(std::memory_order_relaxed) <= withinMs;
}

void TessaranProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const double rate = sampleRate;

    // 1. A new block, its time noted for the views (no device means no blocks).
    lastBlockMillis.store(juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    blockSeen.store(true, std::memory_order_release);
    blockEvents.clear();
    const int inputPart = clampPart(midiInputTrack.load());

    // 2. Live input plays the selected part.
    for (const auto metadata : midi)
    {
        auto message = metadata.getMessage();
        if (message.getChannel() > 0)
            message.setChannel(partMidiChannel(inputPart));
        addPartMidiEvent(blockEvents, message, metadata.samplePosition, inputPart);
    }

    // 3. Silence after a stop: voices and reverb tail.
    if (player.silenceRequest.exchange(false))
    {
        sampler.allNotesOff();
        sampler.resetReverb();
    }

    // 4. Live capture on a 120 bpm grid. Ticks come from an integer sample count, so
    //    the block size never changes the tick of an event.
    if (captureOn.load())
    {
        const int session = captureSession.load();
        if (captureRestart.exchange(false))
        {
            captureSampleClock = 0;
            captureClock = 0.0;
        }

        const double ticksPerSample = rate > 0.0 ? static_cast<double>(capturePpq.load()) * 2.0 / rate : 0.0;

        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            const bool on = message.isNoteOn(false);
            if (! on && ! message.isNoteOff(true))
                continue;

            int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
            captureFifo.prepareToWrite(1, start1, size1, start2, size2);
            if (size1 + size2 < 1)
                break; // ring full: the rest of this block is not captured

            auto& slot = captureSlots[static_cast<size_t>(size1 > 0 ? start1 : start2)];
            const double elapsed = static_cast<double>(captureSampleClock + metadata.samplePosition);
            slot.tick = static_cast<int>(rate > 0.0 ? std::llround(elapsed * ticksPerSample) : std::llround(captureClock));
            slot.note = message.getNoteNumber();
            slot.velocity = static_cast<int>(message.getVelocity());
            slot.noteOn = on;
            slot.session = session;
            captureFifo.finishedWrite(1);
        }

        if (rate > 0.0)
        {
            captureSampleClock += numSamples;
            captureClock = static_cast<double>(captureSampleClock) * ticksPerSample;
        }
    }

    // 5. Audition: a requested note now, its release 0.4 s later, on the part that plays it.
    if (audition.trigger.exchange(false))
    {
        const int pitch = clampNote(audition.pitch.load());
        const int part = clampPart(audition.part.load());
        if (audition.sounding.load())
            addPartMidiEvent(blockEvents, noteOffFor(audition.soundingPart, audition.soundingPitch), 0, audition.soundingPart);
        addPartMidiEvent(blockEvents, noteOnFor(part, pitch, juce::jmin(127, audition.velocity.load())), 0, part,
                         static_cast<float>(auditionSeconds));
        audition.sounding.store(true);
        audition.soundingPitch = pitch;
        audition.soundingPart = part;
        audition.samplesLeft = static_cast<int>(auditionSeconds * rate);
    }
    else if (audition.sounding.load())
    {
        audition.samplesLeft -= numSamples;
        if (audition.samplesLeft <= 0)
        {
            audition.sounding.store(false);
            addPartMidiEvent(blockEvents, noteOffFor(audition.soundingPart, audition.soundingPitch), 0, audition.soundingPart);
        }
    }

    // 6. Score playback.
    {
        const juce::ScopedLock lock(playbackLock);
        renderPlayerBlock(numSamples, rate);
    }

    // 7. One sorted buffer and its parts. blockMidi and blockEventParts keep this block's
    //    events until the next block; the sample player consumes a copy.
    sortEventsIntoMidiBuffer(blockEvents, blockMidi, blockEventParts, blockEventNoteSeconds);
    renderMidi.data.clearQuick();
    renderMidi.data.addArray(blockMidi.data.begin(), blockMidi.data.size());

    // 8. The sample player writes the block.
    sampler.renderNextBlock(buffer, renderMidi, &blockEventParts, &blockEventNoteSeconds);
}

//==============================================================================
void TessaranProcessor::renderPlayerBlock(int numSamples, double rate)
{
    // 6.1 All notes off on every part the request reaches, playing or not.
    if (player.allNotesOffRequest)
    {
        for (int part = 0; part < engine::numParts; ++part)
            if ((player.pendingNotesOffParts >> part) & 1u)
                addPartMidiEvent(blockEvents, juce::MidiMessage::allNotesOff(partMidiChannel(part)), 0, part);
        player.pendingNotesOffParts = 0;
        player.allNotesOffRequest = false;
    }

    // 6.2
    if (! player.playing.load() || player.notes.empty() || ! (rate > 0.0))
        return;

    const double from = player.position.load();

    // 6.3 Tempo from the form timeline when one exists, else the player's own tempo.
    const double playerQuarter = static_cast<double>(player.ppq);
    double ticksPerSecond = static_cast<double>(player.tempo) * playerQuarter / 60.0;
    if (! timeline.entries.empty())
    {
        const double timelineQuarter = timeline.ppq < 1 ? static_cast<double>(engine::defaultPpq)
                                                        : static_cast<double>(timeline.ppq);
        const double fromTimeline = timeline.ticksPerSecondAt(from) * playerQuarter / timelineQuarter;
        if (fromTimeline > 0.0 && std::isfinite(fromTimeline))
            ticksPerSecond = fromTimeline;
    }
    const double blockTicks = static_cast<double>(numSamples) * ticksPerSecond / rate;
    const double to = from + blockTicks;

    double pieceEnd = 0.0;
    for (const auto& note : player.notes)
        pieceEnd = juce::jmax(pieceEnd, noteEnd(note));
    const bool lastBlock = to >= pieceEnd;

    // 6.4 Chase after a start or a seek: sounding notes and the controllers in force.
    if (player.chaseRequest)
    {
        player.chaseRequest = false;

        for (const auto& note : player.notes)
            if (static_cast<double>(note.start) < from && noteEnd(note) > from + 1.0)
                addPartMidiEvent(blockEvents, noteOnFor(note.part, note.pitch, note.velocity), 0, clampPart(note.part),
                                 static_cast<float>((noteEnd(note) - from) / ticksPerSecond));

        std::array<int, engine::numParts> expression, modulation, tuning;
        expression.fill(-1);
        modulation.fill(-1);
        tuning.fill(-1);
        for (const auto& event : player.events)
        {
            std::array<int, engine::numParts>* table = nullptr;
            if (event.controller == 11)
                table = &expression;
            else if (event.controller == 1)
                table = &modulation;
            else if (event.controller == engine::pitchBendController)
                table = &tuning;
            if (table == nullptr)
                continue;

            auto& value = (*table)[static_cast<size_t>(clampPart(event.part))];
            if (static_cast<double>(event.tick) <= from || value == -1)
                value = event.value;
        }

        for (int part = 0; part < engine::numParts; ++part)
        {
            const auto p = static_cast<size_t>(part);
            if (expression[p] != -1)
                addPartMidiEvent(blockEvents, controllerFor(part, 11, expression[p]), 0, part);
            if (modulation[p] != -1)
                addPartMidiEvent(blockEvents, controllerFor(part, 1, modulation[p]), 0, part);
            if (tuning[p] != -1)
                addPartMidiEvent(blockEvents, controllerFor(part, tuningController, tuning[p]), 0, part);
        }
    }

    // 6.5 Controller lanes of the block.
    auto event = std::lower_bound(player.events.begin(), player.events.end(), from,
                                  [](const engine::CcEvent& e, double tick) { return static_cast<double>(e.tick) < tick; });
    for (; event != player.events.end() && static_cast<double>(event->tick) < to; ++event)
    {
        const int controller = event->controller == engine::pitchBendController ? tuningController : event->controller;
        const int part = clampPart(event->part);
        addPartMidiEvent(blockEvents, controllerFor(part, controller, event->value),
                         offsetInBlock(event->tick, from, rate, ticksPerSecond, numSamples), part);
    }

    // 6.6 Notes of the block. In the last block every note-off still due is sent, also one
    //     that falls exactly on the end of the piece.
    for (const auto& note : player.notes)
    {
        const double start = static_cast<double>(note.start);
        const double end = noteEnd(note);
        const int part = clampPart(note.part);
        if (from <= start && start < to)
            addPartMidiEvent(blockEvents, noteOnFor(part, note.pitch, note.velocity),
                             offsetInBlock(start, from, rate, ticksPerSecond, numSamples), part,
                             static_cast<float>(static_cast<double>(note.duration) / ticksPerSecond));
        if (from <= end && (end < to || lastBlock))
            addPartMidiEvent(blockEvents, noteOffFor(part, note.pitch),
                             offsetInBlock(end, from, rate, ticksPerSecond, numSamples), part);
    }

    // 6.7 The new position; the end of the piece stops the player there.
    if (lastBlock)
    {
        player.playing.exchange(false);
        player.position.exchange(pieceEnd);
    }
    else
    {
        player.position.exchange(to);
    }
}
