#pragma once
/*  The block's MIDI events on their way to the sample player.

    Every event of an audio block is collected as a PartMidiEvent (message,
    sample offset in the block, part that plays it, arrival order). At the end
    of the block the list is sorted and written into one MIDI buffer plus a
    parallel list of parts: the i-th entry of the part list is the part of the
    i-th event of the buffer. Parts that share a MIDI channel (15..35 all use
    channel 16) stay apart through that list.

    Used by processBlock for the live block and by the offline render for its
    own chunks, each with lists of its own. Free functions over the caller's
    lists; no state. They do not allocate while the lists' reserved capacity
    suffices (real-time safe in the normal case).
    Its functions are in namespace tessaran.
*/
#include "processor/ProcessorRecords.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace tessaran
{
/** The MIDI channel that carries the events of `part`: part + 1, limited to 1..16. */
int partMidiChannel(int part) noexcept;

/** Appends `message` at `sampleOffset`, played by `part` (clamped to 0..35), with
    order = the list's current length. */
void addPartMidiEvent(std::vector<PartMidiEvent>& events, const juce::MidiMessage& message, int sampleOffset, int part,
                      float noteSeconds = -1.0f);

/** Sorts `events` by sample offset (ties by arrival order), then refills `midi` with their
    messages at their offsets and `parts` with their parts, index for index. */
void sortEventsIntoMidiBuffer(std::vector<PartMidiEvent>& events, juce::MidiBuffer& midi, std::vector<int>& parts);

/** The same, also filling `noteSeconds` with each event's note length (-1 unknown). */
void sortEventsIntoMidiBuffer(std::vector<PartMidiEvent>& events, juce::MidiBuffer& midi, std::vector<int>& parts,
                              std::vector<float>& noteSeconds);
} // namespace tessaran
