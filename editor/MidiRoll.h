#pragma once
/*  MidiRoll: the piano roll of the Orchestrate and Base melody tabs.

    Draws a vertical keyboard, a time grid with bar lines and a bar-number
    ruler, the notes, the play/edit cursor and a hint line; edits a live note
    list in place (add, select, delete, move, transpose, lengthen), zooms and
    scrolls, places the edit cursor, auditions notes and drags MIDI files out to
    the DAW. It owns the transport buttons "Tocar", "Pausa" and "Parar".

    The roll never calls the processor: every effect outside itself goes
    through the callbacks below, which the owning tab fills. Its state and
    input logic live in RollModel (RollModel.h); this component forwards its
    events there and paints what the model says.

    The live list belongs to the owner (the processor's base melody): the owner
    re-binds (editNotes or setNotes) before that list is destroyed.
    Message thread only.
*/
#include "editor/RollModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MidiRoll : public juce::Component, public juce::SettableTooltipClient
{
public:
    MidiRoll();
    ~MidiRoll() override;

    //==============================================================================
    // Callbacks, each called only when set
    /** Asked for the files to drag out; false when there is nothing to drag. */
    std::function<bool(juce::StringArray&)> dragFilesProvider;
    /** Called before the roll changes the live list (the owner keeps an undo step of the list as it was). */
    std::function<void()> onBeforeEdit;
    /** Called after every change of the live list; when empty the roll repaints itself. */
    std::function<void()> onNotesChanged;
    std::function<void()> onPlay;
    std::function<void()> onPause;
    std::function<void()> onStop;
    /** A note was clicked, added, moved or transposed. */
    std::function<void(int pitch)> onAudition;
    /** The edit cursor was placed at this tick. */
    std::function<void(int tick)> onSeek;

    /** Length of a note added by a click, in ticks at 480 per quarter (scaled to the list's ticks per beat). */
    int defaultLength = 480;

    //==============================================================================
    // Operations of the owner
    void setNotes(const engine::NoteList& notes, int ticksPerBeat, int beatsPerBar);
    void editNotes(engine::NoteList* notes, int ticksPerBeat, int beatsPerBar);
    void setBarStarts(std::vector<int> starts);
    /** The player's position, -1 when stopped; repaints when it changes. */
    void setPlayhead(int tick);
    void fitPitchWindow();
    /** The edit cursor: where playback started from this roll begins. */
    int getCursor() const noexcept { return model.cursorTick(); }
    bool isEditMode() const noexcept { return model.isEditMode(); }

    juce::TextButton& getPlayButton() noexcept { return playButton; }
    juce::TextButton& getPauseButton() noexcept { return pauseButton; }
    juce::TextButton& getStopButton() noexcept { return stopButton; }
    /** The roll's state (tests and owners read it; events should come through the component). */
    RollModel& getModel() noexcept { return model; }

    //==============================================================================
    // Component
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

private:
    // Painting, back to front
    void paintKeyboard(juce::Graphics& g);
    void paintHoverPitch(juce::Graphics& g);
    void paintGridLines(juce::Graphics& g);
    void paintRuler(juce::Graphics& g);
    void paintMarker(juce::Graphics& g);
    void paintNotes(juce::Graphics& g);
    void paintHintAndPlayLine(juce::Graphics& g);
    float keyLabelHeight() const;

    void apply(const RollEffects& effects);
    static RollPointer pointerOf(const juce::MouseEvent& e);

    RollModel model;
    juce::TextButton playButton, pauseButton, stopButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiRoll)
};
