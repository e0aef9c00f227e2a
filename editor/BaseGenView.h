#pragma once
/*  TessaranEditor::BaseGenView: tab 1, tr("Melodía base"), of the editor.

    The settings from which the composition engine generates a new base melody
    (tonic, scale, phrase length, rhythmic density, metre, randomness, steps
    against leaps), the "Generar base" action, a status line, and a piano roll
    that edits the processor's base melody in place, plays it, auditions its
    notes and drags it out as a MIDI file.

    The settings live in the processor's EditorSettings ("Ventana": tonica,
    escala, frase, densidad, aleatoriedad, pasosSaltos); the metre is written
    into the base melody (beats per bar and bar count follow it). The view
    takes no lock: every control forwards to the tab's controller
    (BaseGenController.h), which writes the processor. A run of roll edits records one undo step "melodía
    base" holding the melody from before its first edit (BaseEditRun).

    Created by TessaranEditor with the processor, which outlives it; message
    thread only.
*/
#include "editor/MidiRoll.h"
#include "editor/BaseGenController.h"
#include "editor/TessaranEditor.h"

#include <functional>

class TessaranEditor::BaseGenView : public juce::Component, private juce::Timer
{
public:
    explicit BaseGenView(TessaranProcessor& processor);
    ~BaseGenView() override;

    void resized() override;

    /** Set by the editor: after a generation and after every edit in the roll. */
    std::function<void()> onBaseMelodyChanged;

    /** Binds the roll to the base melody again (edit mode, selection cleared, pitch window fitted). */
    void showBaseMelody();
    /** The "Generar base" action. */
    void generateBase();
    /** After an edit in the roll: bars, the summary, the Orchestrate tab's roll. */
    void baseNotesEdited();
    /** The metre combo's action: the melody's metre, beats per bar and bars. */
    void metreChanged();
    /** One tick of the 100 ms timer. */
    void timerTick() { timerCallback(); }
    /** "Base: <n> notas, <bars> compases". */
    juce::String baseSummary() const;
    BaseEditRun& baseEditRun() noexcept { return controller.baseEditRun(); }

private:
    /** Every action of the tab: it takes the state lock and writes the model. */
    BaseGenController controller;

public:
    juce::ComboBox tonicList, scaleList, phraseList, densityList, metreList;
    juce::Slider randomnessSlider, stepsSlider;
    juce::Label randomnessLabel, stepsLabel, tonicLabel, scaleLabel, phraseLabel, densityLabel, statusLabel, hintLabel,
        metreLabel;
    juce::GroupComponent pitchGroup, phrasingGroup, characterGroup, previewGroup;
    juce::TextButton generateButton;
    MidiRoll roll;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BaseGenView)
};
