/*
 * Links the processor's base melody to a roll, to the player and to the tabs' summary line. Melody
 * data is read under the state lock, while bar starts and playback are handed over after it is
 * released.
 */
#include "editor/BaseMelodyBinding.h"

#include "editor/MidiRoll.h"
#include "editor/OrchestrateController.h"
#include "translation/Translation.h"

namespace
{
using Lock = TessaranProcessor::ScopedStateLock;
}

juce::String baseMelodySummary(TessaranProcessor& processor)
{
    const Lock lock(processor.stateLock);
    return trString("Base: ") + juce::String((int) processor.melody.notes.size()) + trString(" notas, ")
           + juce::String(processor.melody.bars) + trString(" compases");
}

ActionOutcome baseMelodyEdited(TessaranProcessor& processor, BaseEditRun& run)
{
    // An open run is left alone, so a series of edits shares one undo step.
    if (! run.isRunning())
        run.beforeEdit();
    // Must precede the summary, which quotes the bar count.
    processor.updateMelodyBars();
    return { true, baseMelodySummary(processor) };
}

void playBaseMelody(TessaranProcessor& processor, int cursorTick)
{
    engine::NoteList notes;
    int ppq = engine::defaultPpq, tempo = 120;
    {
        const Lock lock(processor.stateLock);
        // Playback starts from copies, so the lock need not be held during startPlayback.
        notes = processor.melody.notes;
        ppq = processor.melody.ppq;
        tempo = processor.getGenerationSettings().tempo;
    }
    processor.startPlayback(notes, ppq, tempo, cursorTick, nullptr);
}

void bindRollToBaseMelody(MidiRoll& roll, TessaranProcessor& processor)
{
    std::vector<int> bars;
    {
        const Lock lock(processor.stateLock);
        auto& melody = processor.melody;
        // The roll receives the address of the processor's own note list, not a copy, so its edits
        // change the melody directly.
        roll.editNotes(&melody.notes, melody.ppq, melody.beats);
        bars = baseMelodyBarStarts(melody);
    }
    roll.setBarStarts(std::move(bars));
}

void showBaseMelodyBars(MidiRoll& roll, TessaranProcessor& processor)
{
    std::vector<int> bars;
    {
        const Lock lock(processor.stateLock);
        bars = baseMelodyBarStarts(processor.melody);
    }
    roll.setBarStarts(std::move(bars));
}
