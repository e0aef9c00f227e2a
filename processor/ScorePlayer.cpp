// The score player's transport: loading, stop, pause, resume, seek, and the
// audition request. Message thread. Everything that copies, translates,
// thins or sorts runs before the playback lock is taken; under the lock the
// lists are only swapped in and the fields set, so the audio thread waits
// for a few assignments at most.
#include "processor/TessaranProcessor.h"

#include "engine/LaneThinning.h"
#include "export/PercussionMap.h"

#include <algorithm>
#include <cstdint>

using namespace daw;

namespace
{
constexpr int lastPart = engine::numParts - 1;

int clampPart(int part) noexcept { return juce::jlimit(0, lastPart, part); }

std::uint64_t partsWithNotes(const engine::NoteList& notes) noexcept
{
    std::uint64_t mask = 0;
    for (const auto& note : notes)
        mask |= std::uint64_t { 1 } << clampPart(note.part);
    return mask;
}

/** The player's controller list: each part's lane, thinned for the built-in sampler, for
    the parts that have notes; sorted by tick, equal ticks in lane order. */
engine::CcLane buildPlayerEvents(const engine::NoteList& notes, int ppq, const engine::CcLanes& lanes, std::uint64_t notedParts)
{
    engine::CcLane events;
    const int laneCount = std::min(engine::numParts, static_cast<int>(lanes.size()));
    for (int part = 0; part < laneCount; ++part)
    {
        if (((notedParts >> part) & 1u) == 0)
            continue;

        const auto& lane = lanes[static_cast<size_t>(part)];
        engine::NoteList partNotes;
        for (const auto& note : notes)
            if (note.part == part)
                partNotes.push_back(note);
        const auto thinned = engine::thinBendEvents(lane, partNotes, ppq);
        for (auto event : thinned)
        {
            event.part = part;
            events.push_back(event);
        }
    }

    std::stable_sort(events.begin(), events.end(),
                     [](const engine::CcEvent& a, const engine::CcEvent& b) { return a.tick < b.tick; });
    return events;
}
}

//==============================================================================
void TessaranProcessor::startPlayback(const engine::NoteList& notes, int ppq, int tempo, double startTick,
                                      const engine::CcLanes* lanes)
{
    // Everything is built on this thread first, outside the playback lock.
    engine::NoteList newNotes(notes);
    const auto userMap = getMapaPercusion();
    const auto samplerNotes = samplerPercussionNotesInUse();
    for (auto& note : newNotes)
        if (note.part >= engine::firstPercussionPart && note.part <= lastPart)
            note.pitch = samplerPercussionNote(userMap, note.part, note.pitch, samplerNotes);

    const std::uint64_t newMask = partsWithNotes(newNotes);
    engine::CcLane newEvents;
    if (lanes != nullptr)
        newEvents = buildPlayerEvents(newNotes, ppq, *lanes, newMask);

    std::stable_sort(newNotes.begin(), newNotes.end(),
                     [](const engine::Note& a, const engine::Note& b) { return a.start < b.start; });

    sampler.resetRequested.store(true);

    {
        const juce::ScopedLock lock(playbackLock);

        // A player that is still sounding (or has an all-notes-off pending) is silenced
        // first, on the parts of the notes it was playing.
        if (player.playing.load() || player.allNotesOffRequest)
        {
            player.pendingNotesOffParts |= player.partMask;
            player.allNotesOffRequest = true;
        }

        player.events.swap(newEvents);
        player.notes.swap(newNotes);
        player.partMask = newMask;
        player.ppq = ppq < 1 ? engine::defaultPpq : ppq;
        player.tempo = tempo < 1 ? 112 : tempo;
        player.position.exchange(startTick > 0.0 ? startTick : 0.0);
        player.chaseRequest = startTick > 0.0 || ! player.events.empty();
        player.paused.exchange(false);
        player.playing.exchange(! player.notes.empty());
    }
    // The previous lists are freed here, after the lock.
}

void TessaranProcessor::stopPlayback()
{
    sampler.resetRequested.store(true);

    {
        const juce::ScopedLock lock(playbackLock);
        player.playing.exchange(false);
        player.paused.exchange(false);
        player.position.exchange(0.0);
        player.pendingNotesOffParts |= player.partMask;
        player.allNotesOffRequest = true;
    }

    audition.sounding.store(false);
    audition.trigger.store(false);

    sampler.allNotesOff();
    player.silenceRequest.store(true);
}

void TessaranProcessor::pausePlayback()
{
    const juce::ScopedLock lock(playbackLock);
    if (! player.playing.load())
        return;

    player.playing.exchange(false);
    player.paused.exchange(true);
    player.pendingNotesOffParts |= player.partMask;
    player.allNotesOffRequest = true;
}

void TessaranProcessor::resumePlayback()
{
    const juce::ScopedLock lock(playbackLock);
    if (! player.paused.load() || player.notes.empty())
        return;

    double pieceEnd = 0.0;
    for (const auto& note : player.notes)
        pieceEnd = std::max(pieceEnd, static_cast<double>(note.start) + static_cast<double>(note.duration));
    if (pieceEnd <= player.position.load())
        player.position.exchange(0.0);

    player.paused.exchange(false);
    player.playing.exchange(true);
}

void TessaranProcessor::seekPlayback(double tick)
{
    const juce::ScopedLock lock(playbackLock);
    player.position.exchange(tick > 0.0 ? tick : 0.0);
    if (player.playing.load() || player.paused.load())
    {
        player.pendingNotesOffParts |= player.partMask;
        player.allNotesOffRequest = true;
    }
    player.chaseRequest = true;
}

//==============================================================================
void TessaranProcessor::auditionNote(int note, int velocity, int part)
{
    if (part >= engine::firstPercussionPart && part <= lastPart)
        note = samplerPercussionNote(getMapaPercusion(), part, note, samplerPercussionNotesInUse());

    audition.pitch.exchange(juce::jlimit(0, 127, note));
    audition.velocity.exchange(juce::jlimit(1, 127, velocity));
    audition.part.exchange(clampPart(part));
    audition.trigger.exchange(true);
}
