#pragma once
/*  RollModel: the state and the input logic of the piano roll (MidiRoll), kept
    apart from the component so it is driven and checked without a window.

    It holds the shown notes (a live list edited in place, or an own read-only
    copy), the grid (ticks per beat, beats per bar, bar starts), the visible
    pitch window and time span, the play and edit cursors, the selection and
    the state of the current press. The component forwards its mouse, wheel
    and key events as plain records and turns the returned RollEffects into
    its callbacks; it paints what the geometry functions say.

    Grid unit: a sixteenth, ticks per beat / 4 (at least 1), so a melody at 96,
    192 or 480 ticks per quarter snaps, adds, resizes and moves on its own beat.
    `defaultLength` is given in ticks at 480 per quarter, the values of the
    owner's note-length list (120 = 1/16, 480 = 1/4, 1920 = a 4/4 bar), and
    scaled to the roll's ticks per beat.

    The selection is dropped when the list changes from outside (its size or
    the selected note differ from what the roll last left), and the notes stay
    sorted by start after every edit of the roll.

    Coordinates are the component's local pixels; the model never calls the
    processor. Message thread only.
*/
#include "engine/MusicRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** One mouse event as the roll sees it. */
struct RollPointer
{
    float x = 0.0f, y = 0.0f;
    bool rightButton = false;
    bool alt = false;
    bool shift = false;
    bool ctrl = false;
};

/** What an event asks of the component, in the order it does it: audition, then the
    notes-changed callback (or a repaint), the seek, the drag-out. */
struct RollEffects
{
    bool repaint = false;
    bool notesChanged = false;
    int audition = -1; // pitch to audition, -1 none
    int seek = -1;     // cursor tick placed, -1 none
    bool dragOut = false;
    bool consumed = true; // keys only: whether the key was used
};

/** One vertical line of the roll's time grid. */
struct RollGridLine
{
    enum Kind
    {
        step, // a sixteenth
        beat,
        bar
    };
    int tick = 0;
    int x = 0;
    Kind kind = bar;
};

enum class RollCursor
{
    normal,
    pointingHand,
    upDownResize,
    leftRightResize,
    draggingHand
};

enum class RollKey
{
    up,
    down,
    left,
    right,
    other
};

class RollModel
{
public:
    /** Wheel delta of one notch on this platform (X11 and others: 50/256; Windows: 60/256). */
    static constexpr float wheelNotch =
#if JUCE_WINDOWS
        0.234375f;
#else
        50.0f / 256.0f;
#endif
    static constexpr int keyboardWidth = 52;
    static constexpr int lowestEditPitch = 24;
    static constexpr int highestEditPitch = 96;
    static constexpr int addedVelocity = 90;

    //==============================================================================
    // Content
    /** Read-only copy; leaves edit mode; clears the selection; fits the pitch window. */
    void setNotes(const engine::NoteList& notes, int ticksPerBeat, int beatsPerBar);
    /** Edits `notes` in place (null: nothing to edit); clears the selection; fits the pitch window. */
    void editNotes(engine::NoteList* notes, int ticksPerBeat, int beatsPerBar);
    void setBarStarts(std::vector<int> starts);
    /** True when the value changed. */
    bool setPlayhead(int tick) noexcept;
    /** Widens (or narrows) the pitch window so that it holds every shown note, with a row to
        spare above and below, and spans at least `minimumPitchSpan` semitones; a window that
        already holds them and is not much wider than they need stays. Nothing for no notes. */
    void fitPitchWindow();
    static constexpr int minimumPitchSpan = 12;

    const engine::NoteList& shownNotes() const noexcept;
    bool isEditing() const noexcept { return editMode && live != nullptr; }
    bool isEditMode() const noexcept { return editMode; }

    /** Called right before the roll changes the live list, so the owner can keep the list as it was. */
    std::function<void()> onBeforeEdit;
    /** Length of a note added by a click, in ticks of 480 per quarter (scaled to the ticks per beat). */
    int defaultLength = 480;

    //==============================================================================
    // Geometry (local pixels of a component of the given size)
    void setSize(int width, int height) noexcept;
    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    juce::Rectangle<int> gridArea() const noexcept;
    juce::Rectangle<int> rulerArea() const noexcept;
    /** The strip at the top of the grid that holds the hint line. */
    juce::Rectangle<int> hintArea() const noexcept;
    int keyboardColumnWidth() const noexcept { return juce::jmin(keyboardWidth, width); }
    int rows() const noexcept { return juce::jmax(2, high - low + 1); }
    float rowHeight() const noexcept;
    float rowTop(int pitch) const noexcept;
    float tickToX(double tick) const noexcept;
    /** tickToX with the span already known (the span walks the notes: painting computes it once). */
    float tickToX(double tick, int knownSpan) const noexcept;
    int contentLength() const noexcept;
    int span() const noexcept;
    int ticksPerBeat() const noexcept { return beatTicks; }
    int beatsPerBar() const noexcept { return barBeats; }
    int barLength() const noexcept { return juce::jmax(1, barBeats * beatTicks); }
    /** The grid unit: a sixteenth, ticks per beat / 4, at least 1. */
    int gridStep() const noexcept { return juce::jmax(1, beatTicks / 4); }
    /** The bar start ticks shown: the given ones, or 0, L, 2L, ... up to the content length. */
    std::vector<int> barList() const;

    juce::Rectangle<float> noteBounds(const engine::Note& note) const noexcept;
    juce::Rectangle<float> noteBounds(const engine::Note& note, int knownSpan) const noexcept;
    /** Index of the topmost note whose rectangle, grown by 2 px, holds the point; -1 none. */
    int noteAt(float x, float y) const noexcept;
    bool isOnNoteRightEdge(float x, float y) const noexcept;
    /** The tick under x, snapped down to the grid unit; 0 below 1. */
    int tickAtX(float x) const noexcept;
    /** The pitch of the row under y, clamped to the window. */
    int pitchAtY(float y) const noexcept;
    /** The keyboard's label of `pitch`: the octave's C is named as everywhere in the program
        (C3 = 60, C-2 = 0); other keys have none. */
    static juce::String keyLabel(int pitch);
    /** Grid lines closer than this are left out: sixteenths first, then beats, then every
        other bar (bar lines thin by powers of two, as the ruler's numbers do). */
    static constexpr int minimumGridPixels = 4;
    /** The vertical grid lines of the visible span, left to right, at least minimumGridPixels
        apart: bar lines while bars are that far apart (else every 2nd, 4th ... bar), beats
        between them while beats are, sixteenths while sixteenths are. */
    std::vector<RollGridLine> gridLines() const;

    /** The mouse is at (x, y) (or has left: hoverOff). */
    void hoverAt(float x, float y) noexcept;
    void hoverOff() noexcept { hover = -1; }
    /** The pitch under the mouse: the note's when it is over a note, else the row's; -1 when the
        mouse is not over the keyboard or the grid's note rows. */
    int hoverPitch() const noexcept { return hover; }

    /** Whether a press at (x, y) lies in the grid's note area (not the ruler, button band or hint strip). */
    bool isInNoteArea(float x, float y) const noexcept;

    //==============================================================================
    // Events
    RollEffects press(const RollPointer& p);
    RollEffects drag(const RollPointer& p);
    RollEffects release(const RollPointer& p);
    RollEffects wheel(const RollPointer& p, float dx, float dy);
    RollEffects key(RollKey key, bool shift);
    RollCursor cursorAt(float x, float y) const noexcept;
    /** Places the edit cursor from x, rounded to whole beats, within the content. */
    RollEffects setCursorFromX(float x);

    //==============================================================================
    // State
    int lowPitch() const noexcept { return low; }
    int highPitch() const noexcept { return high; }
    int scrollTick() const noexcept { return scroll; }
    int visibleSpan() const noexcept { return shownSpan; }
    int selectedIndex() const noexcept;
    int cursorTick() const noexcept { return cursor; }
    int playheadTick() const noexcept { return playhead; }
    const std::vector<int>& barStarts() const noexcept { return bars; }
    /** Sets the pitch window (kept within 0..127, at least one semitone apart); for owners and tests. */
    void setPitchWindow(int lowest, int highest) noexcept;

private:
    engine::NoteList* editable() noexcept { return isEditing() ? live : nullptr; }
    void select(int index) noexcept;
    void beforeEdit();
    void afterEdit(RollEffects& effects);
    void sortKeepingSelection();
    void keepViewInRange() noexcept;
    void dropStaleSelection() noexcept;
    int scaledDefaultLength() const noexcept;

    bool editMode = false;
    engine::NoteList* live = nullptr;
    engine::NoteList own;
    int beatTicks = 480;
    int barBeats = 4;
    int selected = -1;
    size_t selectedListSize = 0; // size of the list when the selection was made
    engine::Note selectedNote;   // the selected note as the roll last left it
    bool lengthChanged = false;
    bool resizing = false;
    bool dragOutDone = false;
    bool editedThisPress = false;
    int pressX = 0, pressY = 0;
    int low = 60, high = 72;
    int scroll = 0;
    int shownSpan = 0;
    float wheelRemainder = 0.0f;
    int playhead = -1;
    int cursor = 0;
    bool rulerDragging = false;
    std::vector<int> bars;
    bool keyboardZoom = false;
    int zoomStartY = 0, zoomStartSpan = 12, zoomStartCentre = 66;
    int width = 0, height = 0;
    int hover = -1;
};
