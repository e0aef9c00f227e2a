#pragma once
/*  BaseGenController: the actions of the Melodía base tab, over the processor.

    The tab (BaseGenView.h) forwards every control here: the generator's settings
    (tonic, scale, phrase, density, randomness, steps against leaps), which live in
    the processor's EditorSettings and are written under the state lock with no
    undo step; the metre, written into the base melody after its undo step; the
    "Generar base" action; and the roll's playback, audition and drag. Each action
    returns its outcome and the sentence for the tab's status line, so all of them
    are checked without a window.

    Owned by the view; the processor outlives both. Message thread only.
*/
#include "processor/ActionOutcome.h"
#include "editor/OrchestrateController.h"
#include "processor/TessaranProcessor.h"

#include <juce_core/juce_core.h>

class BaseGenController
{
public:
    explicit BaseGenController(TessaranProcessor& p) : processor(p), editRun(p) {}

    TessaranProcessor& getProcessor() noexcept { return processor; }

    /** The generator's settings as the tab's lists show them. */
    struct Settings
    {
        int tonic = 0;   // 0..11
        int scale = 0;   // the scale list's index
        int phrase = 4;  // bars: 2, 4 or 8
        int density = 2; // 1 poca, 2 media, 3 mucha
        int metre = 404; // numerator * 100 + denominator
        double randomness = 0.5;
        double steps = 0.7;
    };
    /** The stored settings and the base melody's metre. */
    Settings settings() const;
    bool hasMelody() const;

    // The generator's settings: no undo step.
    void setTonic(int tonic);
    void setScale(int scale);
    void setPhrase(int bars);
    void setDensity(int density);
    void setRandomness(double value);
    void setSteps(double value);

    /** A metre of the list (numerator * 100 + denominator) into the base melody, after its
        undo step; not ok for no metre. */
    ActionOutcome setMetre(int metre);

    /** A new base melody from `chosen` (a phrase other than 2 or 8 bars is 4); the status is
        the melody's summary, or "Fallo al generar". */
    ActionOutcome generateBase(const Settings& chosen);

    /** The base-edit run of this tab's roll. */
    BaseEditRun& baseEditRun() noexcept { return editRun; }
    /** After an edit of the base melody in the roll: bars and the base summary. */
    ActionOutcome baseNotesEdited();
    /** "Base: <n> notas, <bars> compases". */
    juce::String baseSummary() const;

    //==============================================================================
    // The roll's playback and drag
    /** Resumes a paused playback, else plays the base melody from `cursorTick`; the status
        says when no audio output runs. */
    ActionOutcome play(int cursorTick);
    void pause();
    void stop();
    void seek(int tick);
    void audition(int pitch);
    /** Whether the playback plays or is paused. */
    bool isPlaying() const;
    /** The playhead while playing or paused, else -1. */
    int playhead() const;
    /** The base melody's MIDI file for a drag; false when there is none. */
    bool provideDragFiles(juce::StringArray& files);

private:
    TessaranProcessor& processor;
    BaseEditRun editRun;
};
