/*
 * Collects the events of a block in arrival order, then sorts them by sample offset into a MIDI
 * buffer with parallel lists of parts and, on request, note lengths. Callers clear the event list
 * before a new block, add events, and sort once at the end; sorting reorders the caller's list
 * itself.
 */
#include "processor/PartMidiEvents.h"

#include "engine/MusicRecords.h"

#include <algorithm>

namespace tessaran
{
int partMidiChannel(int part) noexcept { return juce::jlimit(1, 16, part + 1); }

void addPartMidiEvent(std::vector<PartMidiEvent>& events, const juce::MidiMessage& message, int sampleOffset, int part,
                      float noteSeconds)
{
    PartMidiEvent event;
    event.message = message;
    event.sampleOffset = sampleOffset;
    event.part = juce::jlimit(0, engine::numParts - 1, part);
    // The length before the append is a unique, rising number, provided the list is not sorted or
    // shortened between appends.
    event.order = static_cast<int>(events.size());
    event.noteSeconds = noteSeconds;
    events.push_back(std::move(event));
}

namespace
{
void sortInto(std::vector<PartMidiEvent>& events, juce::MidiBuffer& midi, std::vector<int>& parts,
              std::vector<float>* noteSeconds)
{
    // The order numbers are unique, so an in-place (non-allocating) sort gives one result.
    std::sort(events.begin(), events.end(), [](const PartMidiEvent& a, const PartMidiEvent& b) {
        if (a.sampleOffset != b.sampleOffset)
            return a.sampleOffset < b.sampleOffset;
        // Keeps a note-off added before a note-on at the same offset ahead of it, so a repeated
        // pitch is not cut off.
        return a.order < b.order;
    });

    midi.clear();
    parts.clear();
    if (noteSeconds != nullptr)
        noteSeconds->clear();
    for (const auto& event : events)
    {
        // A message the buffer refuses (empty or oversized) gets no part entry, so the
        // part list stays index for index with the buffer.
        const int sizeBefore = midi.data.size();
        // addEvent places a message after those already at its offset, which preserves the sorted
        // order of ties.
        midi.addEvent(event.message, event.sampleOffset);
        if (midi.data.size() != sizeBefore)
        {
            parts.push_back(event.part);
            if (noteSeconds != nullptr)
                noteSeconds->push_back(event.noteSeconds);
        }
    }
}
}

void sortEventsIntoMidiBuffer(std::vector<PartMidiEvent>& events, juce::MidiBuffer& midi, std::vector<int>& parts)
{
    sortInto(events, midi, parts, nullptr);
}

void sortEventsIntoMidiBuffer(std::vector<PartMidiEvent>& events, juce::MidiBuffer& midi, std::vector<int>& parts,
                              std::vector<float>& noteSeconds)
{
    sortInto(events, midi, parts, &noteSeconds);
}
} // namespace tessaran
