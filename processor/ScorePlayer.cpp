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
        if (playing.load() || allNotesOffRequest)
        {
            pendingNotesOffParts |= playerPartMask;
            allNotesOffRequest = true;
        }

        playerEvents.swap(newEvents);
        playerNotes.swap(newNotes);
        playerPartMask = newMask;
        playerPpq = ppq < 1 ? engine::defaultPpq : ppq;
        playerTempo = tempo < 1 ? 112 : tempo;
        position.exchange(startTick > 0.0 ? startTick : 0.0);
        chaseRequest = startTick > 0.0 || ! playerEvents.empty();
        paused.exchange(false);
        playing.exchange(! playerNotes.empty());
    }
    // The previous lists are freed here, after the lock.
}

void TessaranProcessor::stopPlayback()
{
    sampler.resetRequested.store(true);

    {
        const juce::ScopedLock lock(playbackLock);
        playing.exchange(false);
        paused.exchange(false);
        position.exchange(0.0);
        pendingNotesOffParts |= playerPartMask;
        allNotesOffRequest = true;
    }

    auditionSounding.store(false);
    auditionTrigger.store(false);

    sampler.allNotesOff();
    silenceRequest.store(true);
}

void TessaranProcessor::pausePlayback()
{
    const juce::ScopedLock lock(playbackLock);
    if (! playing.load())
        return;

    playing.exchange(false);
    paused.exchange(true);
    pendingNotesOffParts |= playerPartMask;
    allNotesOffRequest = true;
}

void TessaranProcessor::resumePlayback()
{
    const juce::ScopedLock lock(playbackLock);
    if (! paused.load() || playerNotes.empty())
        return;

    double pieceEnd = 0.0;
    for (const auto& note : playerNotes)
        pieceEnd = std::max(pieceEnd, static_cast<double>(note.start) + static_cast<double>(note.duration));
    if (pieceEnd <= position.load())
        position.exchange(0.0);

    paused.exchange(false);
    playing.exchange(true);
}

void TessaranProcessor::seekPlayback(double tick)
{
    const juce::ScopedLock lock(playbackLock);
    position.exchange(tick > 0.0 ? tick : 0.0);
    if (playing.load() || paused.load())
    {
        pendingNotesOffParts |= playerPartMask;
        allNotesOffRequest = true;
    }
    chaseRequest = true;
}

//==============================================================================
void TessaranProcessor::auditionNote(int note, int velocity, int part)
{
    if (part >= engine::firstPercussionPart && part <= lastPart)
        note = samplerPercussionNote(getMapaPercusion(), part, note, samplerPercussionNotesInUse());

    auditionPitch.exchange(juce::jlimit(0, 127, note));
    auditionVelocity.exchange(juce::jlimit(1, 127, velocity));
    auditionPart.exchange(clampPart(part));
    auditionTrigger.exchange(true);
}
