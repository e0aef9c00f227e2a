/*
 * Turns what the base melody tab asks for into calls on the processor, and hands back an outcome
 * with the sentence for the status line. Generator settings go into the stored editor settings,
 * while the metre is read from and written to the melody itself. A metre change runs in a fixed
 * order: undo step, write under the state lock, bar update, then the summary that reports the
 * result. Playback state is read from the player's atomics without taking the lock.
 */
#include "editor/BaseGenController.h"

#include "editor/BaseMelodyBinding.h"
#include "editor/SettingsEdit.h"
#include "translation/Translation.h"

namespace
{
using Lock = TessaranProcessor::ScopedStateLock;

constexpr int auditionVelocity = 95;

/** One generator setting of the window's stored settings. */
template <typename Value>
void setUnderLock(TessaranProcessor& processor, Value EditorSettings::*field, Value value)
{
    // Value is deduced from the member pointer and from the argument, so both must have the same
    // type: an int field takes an int, a double field a double.
    editEditorSettings(processor, [&](EditorSettings& settings) { settings.*field = value; });
}
} // namespace

BaseGenController::Settings BaseGenController::settings() const
{
    // One lock spans both reads, so the settings and the melody's metre belong to the same moment.
    const Lock lock(processor.stateLock);
    const auto stored = processor.getEditorSettings();
    Settings s;
    s.tonic = stored.tonica;
    s.scale = stored.escala;
    s.phrase = stored.frase;
    s.density = stored.densidad;
    s.randomness = stored.aleatoriedad;
    s.steps = stored.pasosSaltos;
    // Packed the way the metre list numbers its items: 6/8 becomes 6 * 100 + 8 = 608.
    s.metre = processor.melody.timeNum * 100 + processor.melody.timeDen;
    return s;
}

bool BaseGenController::hasMelody() const
{
    const Lock lock(processor.stateLock);
    return ! processor.melody.notes.empty();
}

void BaseGenController::setTonic(int tonic) { setUnderLock(processor, &EditorSettings::tonica, tonic); }

void BaseGenController::setScale(int scale) { setUnderLock(processor, &EditorSettings::escala, scale); }

void BaseGenController::setPhrase(int bars) { setUnderLock(processor, &EditorSettings::frase, bars); }

void BaseGenController::setDensity(int density) { setUnderLock(processor, &EditorSettings::densidad, density); }

void BaseGenController::setRandomness(double value) { setUnderLock(processor, &EditorSettings::aleatoriedad, value); }

void BaseGenController::setSteps(double value) { setUnderLock(processor, &EditorSettings::pasosSaltos, value); }

ActionOutcome BaseGenController::setMetre(int metre)
{
    // A combo box with nothing selected reports 0; leaving here keeps that from recording an undo
    // step.
    if (metre <= 0)
        return {};
    // A metre change is an edit of the melody: it gets its undo step like the roll's edits.
    editRun.beforeEdit();
    {
        const Lock lock(processor.stateLock);
        auto& melody = processor.melody;
        melody.timeNum = metre / 100;
        melody.timeDen = metre % 100;
        // Beats count quarter notes: 6/8 gives 6 * 4 / 8 = 3 and 3/2 gives 6. The floor of 1
        // covers a bar shorter than a quarter, such as 1/8, where the integer division yields 0.
        melody.beats = juce::jmax(1, melody.timeNum * 4 / melody.timeDen);
    }
    // The bar count depends on the metre, so it is refreshed before baseSummary reads it.
    processor.updateMelodyBars();
    return { true, baseSummary() };
}

ActionOutcome BaseGenController::generateBase(const Settings& chosen)
{
    engine::BaseMelodySettings settings;
    settings.tonica = chosen.tonic;
    settings.escala = chosen.scale;
    settings.frase = chosen.phrase == 2 || chosen.phrase == 8 ? chosen.phrase : 4;
    settings.aleatoriedad = chosen.randomness;
    settings.pasosSaltos = chosen.steps;
    // The tab counts density from 1 and the engine from 0, so 1, 2, 3 become 0, 1, 2.
    settings.densidad = chosen.density - 1;
    settings.timeNum = chosen.metre / 100;
    settings.timeDen = chosen.metre % 100;
    if (! processor.generateBaseMelody(settings))
        return { false, trString("Fallo al generar") };
    return { true, baseSummary() };
}

ActionOutcome BaseGenController::baseNotesEdited() { return baseMelodyEdited(processor, editRun); }

juce::String BaseGenController::baseSummary() const { return baseMelodySummary(processor); }

//==============================================================================
ActionOutcome BaseGenController::play(int cursorTick)
{
    // A paused playback goes on from where it stopped, so cursorTick is ignored here.
    if (processor.player.paused.load())
    {
        processor.resumePlayback();
        return { true, {} };
    }
    playBaseMelody(processor, cursorTick);
    return { true, OrchestrateController::noAudioOutputText(processor) };
}

void BaseGenController::pause() { processor.pausePlayback(); }

void BaseGenController::stop() { processor.stopPlayback(); }

void BaseGenController::seek(int tick) { processor.seekPlayback(tick); }

void BaseGenController::audition(int pitch) { processor.auditionNote(pitch, auditionVelocity, 0); }

bool BaseGenController::isPlaying() const { return processor.player.playing.load() || processor.player.paused.load(); }

// isPlaying also covers a pause, so the position is still reported then and -1 means stopped.
int BaseGenController::playhead() const { return isPlaying() ? (int) processor.player.position.load() : -1; }

bool BaseGenController::provideDragFiles(juce::StringArray& files)
{
    // The path is read only after the export has succeeded; on failure the list stays untouched.
    if (! processor.exportBaseMelodyMidi())
        return false;
    const Lock lock(processor.stateLock);
    files.add(processor.lastPistaPath);
    return true;
}
