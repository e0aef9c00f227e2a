#pragma once
/*  Test helper: reads a standard MIDI file with an independent reader,
    Debian's python3-mido, and hands back what it saw as a JSON value:
    { "type": 1, "ticks": 480, "tracks": [ { "name": ..., "events": [
      { "t": absolute tick, "type": "note_on", "channel": 0, "note": 60, ... } ] } ] }
    Meta events appear with their mido fields (tempo, numerator, key, ...).
*/
#include <juce_core/juce_core.h>

namespace test_support
{
/** The file as mido reads it; a void var when mido could not read it (the error goes to `error`). */
juce::var readWithMido(const juce::File& file, juce::String* error = nullptr);

/** The events of `track` whose "type" is `type`. */
juce::Array<juce::var> eventsOfType(const juce::var& track, const juce::String& type);
}
