#pragma once
/*  The playback copy of a part's controller lane.

    thinBendEvents   replaces every rising tuning run that starts on a note
                     onset (a scoop into the note) by its final value on the
                     onset itself

    The built-in sample player does not play scoops: the score player thins
    each part's lane when it loads a score, and the offline render when it
    starts. The MIDI files for the DAW carry the lanes unchanged.

    Pure function; safe from any thread.
*/
#include "engine/MusicRecords.h"

namespace engine
{
/** A copy of `lane` (one part's events) in which, for every tuning event
    (controller 128) on an onset of `notes` (any order), the following tuning
    events up to half a beat later that never fall and come before the next
    onset collapse onto the onset with the last value, when that value is
    higher. Only controller 128 events are changed or dropped; all events
    keep their input order. ppq 480 when below 1. */
CcLane thinBendEvents(const CcLane& lane, const NoteList& notes, int ppq);
}
