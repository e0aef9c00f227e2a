#pragma once
/*  The base melody in a roll: what the two tabs with a base roll (Melodía base,
    Orquestar) share.

    bindRollToBaseMelody points a roll at the processor's base melody, which it
    then edits in place, with the melody's grid and bar starts; baseMelodyEdited
    is the step after an edit in such a roll (its undo step, the bars),
    baseMelodySummary the sentence the tabs show for the melody and
    playBaseMelody the playback from the roll's cursor.

    The processor outlives the roll. Message thread only.
*/
#include "processor/ActionOutcome.h"
#include "processor/TessaranProcessor.h"

class BaseEditRun;
class MidiRoll;

/** "Base: <n> notas, <bars> compases". */
juce::String baseMelodySummary(TessaranProcessor& processor);

/** After an edit of the base melody in a roll: an edit reported without the roll's
    before-edit call still gets its undo step; the bars follow the notes. The outcome's
    status is baseMelodySummary. */
ActionOutcome baseMelodyEdited(TessaranProcessor& processor, BaseEditRun& run);

/** Starts the playback of the base melody from `cursorTick`, on its grid, at the generation's
    tempo, with no controller lanes. */
void playBaseMelody(TessaranProcessor& processor, int cursorTick);

/** The roll edits the processor's base melody, on the melody's grid and bars. */
void bindRollToBaseMelody(MidiRoll& roll, TessaranProcessor& processor);

/** The roll's bar starts from the base melody's (after its bars changed). */
void showBaseMelodyBars(MidiRoll& roll, TessaranProcessor& processor);
