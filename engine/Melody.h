#pragma once
/*  The base melody and the other tracks of an imported MIDI file.

    Melody        the monophonic theme every piece is arranged from
                  (root -1: detect the tonic when a piece is generated)
    ImportedPart  one non-melody track of an imported file

    Plain records owned by the processor; readers clamp stored values to the
    limits in Catalogues.h (maxPpq, maxMelodyBars, maxMetreValue).
*/
#include "engine/MusicRecords.h"

#include <string>

namespace engine
{
struct Melody
{
    NoteList notes;
    int ppq = defaultPpq;
    int beats = 4;
    int bars = 0;
    int scale = 0;
    int root = -1;
    int timeNum = 4;
    int timeDen = 4;
};

struct ImportedPart
{
    NoteList notes;
    std::string name;
    bool drum = true;
};

/** Ticks per bar of the melody as stored: ticksPerBar(ppq, timeNum, timeDen)
    (480, 4 and 4 for values below 1). 0/0/0 gives 1920, 480 and 5/8 1200. */
int melodyTicksPerBar(const Melody& melody) noexcept;
}
