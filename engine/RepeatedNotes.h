#pragma once
/*  Repeated notes: a part never holds two notes of the same pitch that start
    on the same tick. The arranger's textures and the driver's passes over a
    finished score (octave shifts, range folding, placed tracks) can make such
    a pair; the later one in list order is dropped, so a chord note moved onto
    another note of its chord merges into it.

    Pure functions over one note list or a whole Score, in place; any thread.
*/
#include "engine/MusicRecords.h"

namespace engine
{
/** Removes every note that has the pitch and start of an earlier note of the
    list; the remaining notes keep their order. Returns the number removed. */
int removeRepeatedNotes(NoteList& notes);

/** removeRepeatedNotes on every part list; returns the number removed. */
int removeRepeatedNotes(Score& score);
}
