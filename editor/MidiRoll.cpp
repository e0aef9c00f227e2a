/*
 * Turns mouse, wheel and key events into calls on a RollModel and paints what that model reports.
 * Presses, drags, releases, wheel moves and keys each return a RollEffects, which apply() carries
 * out in one place: callbacks to the owner, repaints and the file drag to the DAW. Notes, visible
 * range, selection, cursor and playhead are read from the model at each paint, so a change to them
 * shows only after a repaint. The model works with the size that resized() gives it.
 */
#include "editor/MidiRoll.h"

#include "editor/TessLookAndFeel.h"
#include "engine/Catalogues.h"
#include "processor/OwnFileDrag.h"
#include "translation/Translation.h"

#include <algorithm>
#include <cmath>

namespace
{
/** The roll's own colours. */
namespace rollcolours
{
// Written as 0xAARRGGBB and opaque here; the paint methods add transparency with withAlpha where
// lines or rows must let the layer below show through.
constexpr juce::uint32 whiteKey = 0xffd3d3d3;
constexpr juce::uint32 blackKey = 0xff555555; // darkened on the keys
constexpr juce::uint32 beatLine = 0xff808080;
constexpr juce::uint32 stepLine = 0xff555555;
constexpr juce::uint32 ruler = 0xff1b1e24;
constexpr juce::uint32 accent = 0xffe8b04a; // the hovered pitch, the edit cursor
constexpr juce::uint32 playhead = 0xffff0000;
constexpr juce::uint32 emptyText = 0xff808080;
constexpr juce::uint32 baseNote = 0xff90ee90; // the base melody being edited
constexpr juce::uint32 partNote = 0xff87ceeb; // a generated part, read only
constexpr juce::uint32 selectedNote = 0xffffff00;
} // namespace rollcolours

// Looks at the place within the octave: 61 % 12 = 1 is black, 60 % 12 = 0 is white. Expects a
// pitch of 0 or more, since a negative one leaves a negative remainder and counts as white.
bool isBlackKey(int pitch) noexcept
{
    switch (pitch % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10: return true;
        default: return false;
    }
}

juce::MouseCursor cursorFor(RollCursor kind)
{
    switch (kind)
    {
        case RollCursor::pointingHand: return juce::MouseCursor::PointingHandCursor;
        case RollCursor::upDownResize: return juce::MouseCursor::UpDownResizeCursor;
        case RollCursor::leftRightResize: return juce::MouseCursor::LeftRightResizeCursor;
        case RollCursor::draggingHand: return juce::MouseCursor::DraggingHandCursor;
        case RollCursor::normal: break;
    }
    return juce::MouseCursor::NormalCursor;
}
}

MidiRoll::MidiRoll() : playButton(trString("Tocar")), pauseButton(trString("Pausa")), stopButton(trString("Parar"))
{
    // A click does not flip the toggle; the handler switches it on after onPlay, so pressing Play
    // again while it is lit leaves it lit.
    playButton.setClickingTogglesState(false);
    playButton.onClick = [this] {
        if (onPlay)
            onPlay();
        playButton.setToggleState(true, juce::dontSendNotification);
    };
    pauseButton.onClick = [this] {
        if (onPause)
            onPause();
    };
    stopButton.onClick = [this] {
        if (onStop)
            onStop();
    };
    for (auto* b : { &playButton, &pauseButton, &stopButton })
        addAndMakeVisible(b);

    // Forwards through the member at call time, so onBeforeEdit may be assigned or replaced after
    // construction without touching the model.
    model.onBeforeEdit = [this] {
        if (onBeforeEdit)
            onBeforeEdit();
    };
    setWantsKeyboardFocus(true);
}

MidiRoll::~MidiRoll() = default;

//==============================================================================
void MidiRoll::setNotes(const engine::NoteList& notes, int ticksPerBeat, int beatsPerBar)
{
    model.setNotes(notes, ticksPerBeat, beatsPerBar);
    repaint();
}

void MidiRoll::editNotes(engine::NoteList* notes, int ticksPerBeat, int beatsPerBar)
{
    model.editNotes(notes, ticksPerBeat, beatsPerBar);
    repaint();
}

void MidiRoll::setBarStarts(std::vector<int> starts)
{
    model.setBarStarts(std::move(starts));
    repaint();
}

void MidiRoll::setPlayhead(int tick)
{
    if (model.setPlayhead(tick))
        repaint();
}

void MidiRoll::fitPitchWindow()
{
    model.fitPitchWindow();
    repaint();
}

//==============================================================================
RollPointer MidiRoll::pointerOf(const juce::MouseEvent& e)
{
    RollPointer p;
    p.x = e.position.x;
    p.y = e.position.y;
    // On macOS a Ctrl-click counts as a popup click, so there it sets rightButton and ctrl
    // together.
    p.rightButton = e.mods.isRightButtonDown() || e.mods.isPopupMenu();
    p.alt = e.mods.isAltDown();
    p.shift = e.mods.isShiftDown();
    p.ctrl = e.mods.isCtrlDown() || e.mods.isCommandDown();
    return p;
}

// Carries out the effects in a fixed order: audition, note change, seek, repaint, drag. A negative
// audition or seek means there is none, so pitch 0 and tick 0 are valid values.
void MidiRoll::apply(const RollEffects& effects)
{
    if (effects.audition >= 0 && onAudition)
        onAudition(effects.audition);
    if (effects.notesChanged)
    {
        // With a handler set, a note change alone does not repaint: the handler has to lead to
        // one, for instance by calling setNotes, unless the effects ask for a repaint too.
        if (onNotesChanged)
            onNotesChanged();
        else
            repaint();
    }
    if (effects.seek >= 0 && onSeek)
        onSeek(effects.seek);
    if (effects.repaint)
        repaint();
    if (effects.dragOut && dragFilesProvider)
    {
        juce::StringArray files;
        // Off screen (no peer) there is nothing to drag into; let go over this window, it imports nothing.
        if (dragFilesProvider(files) && ! files.isEmpty())
            ownFileDrag::dragOut(files, *this);
    }
}

void MidiRoll::mouseMove(const juce::MouseEvent& e)
{
    setMouseCursor(cursorFor(model.cursorAt(e.position.x, e.position.y)));
    // The hovered pitch is compared before and after, so moving along one row repaints nothing;
    // the roll is redrawn only when the pitch changes.
    const int before = model.hoverPitch();
    model.hoverAt(e.position.x, e.position.y);
    if (model.hoverPitch() != before)
        repaint();
}

void MidiRoll::mouseExit(const juce::MouseEvent&)
{
    if (model.hoverPitch() >= 0)
    {
        model.hoverOff();
        repaint();
    }
}

void MidiRoll::mouseDown(const juce::MouseEvent& e)
{
    // Without the focus the arrow keys would not reach keyPressed after a click on the roll.
    grabKeyboardFocus();
    // Copied at each press and release, so a length changed between two clicks counts from the
    // next one; a drag in between goes on with the length copied at the press.
    model.defaultLength = defaultLength;
    apply(model.press(pointerOf(e)));
}

void MidiRoll::mouseDrag(const juce::MouseEvent& e) { apply(model.drag(pointerOf(e))); }

void MidiRoll::mouseUp(const juce::MouseEvent& e)
{
    model.defaultLength = defaultLength;
    apply(model.release(pointerOf(e)));
}

void MidiRoll::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    apply(model.wheel(pointerOf(e), wheel.deltaX, wheel.deltaY));
}

// Keys other than the arrows also go to the model, as RollKey::other. The result is the model's
// consumed flag: on false the framework offers the key to the parent components, which keeps the
// window's shortcuts working.
bool MidiRoll::keyPressed(const juce::KeyPress& key)
{
    auto which = RollKey::other;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::upKey)
        which = RollKey::up;
    else if (code == juce::KeyPress::downKey)
        which = RollKey::down;
    else if (code == juce::KeyPress::leftKey)
        which = RollKey::left;
    else if (code == juce::KeyPress::rightKey)
        which = RollKey::right;
    const auto effects = model.key(which, key.getModifiers().isShiftDown());
    apply(effects);
    return effects.consumed;
}

void MidiRoll::resized()
{
    model.setSize(getWidth(), getHeight());
    const int w = getWidth(), h = juce::jmin(20, getHeight());
    // Centres nothing, but keeps the row inside a low component: with a height of 22 the buttons
    // are 20 high at y 2, with a height of 15 they are 15 high at y 0.
    const int y = juce::jlimit(0, 3, getHeight() - h);
    const bool shown = w >= 90;
    for (auto* b : { &playButton, &pauseButton, &stopButton })
        b->setVisible(shown);
    if (! shown)
        return;
    // Three equal columns, the last taking the rounding remainder. At the minimum width of 90, c
    // is 27 and Stop gets 90 - 54 - 6 = 30 px from x 58; at 308, c is 100 and Stop gets 102 px
    // from x 204.
    const int c = (w - 8) / 3;
    playButton.setBounds(4, y, c, h);
    pauseButton.setBounds(c + 4, y, c, h);
    stopButton.setBounds(2 * c + 4, y, juce::jmax(30, w - 2 * c - 6), h);
}

//==============================================================================
void MidiRoll::paint(juce::Graphics& g)
{
    // Layers go from back to front, so the order matters: the hover band and grid lines lie over
    // the key rows and under the notes, and the play line comes last to stay visible across them.
    g.fillAll(juce::Colours::black.withAlpha(0.85f));
    paintKeyboard(g);
    paintHoverPitch(g);
    paintGridLines(g);
    paintRuler(g);
    paintMarker(g);

    // An empty roll still has its keyboard, ruler and marker, but returns before the notes, the
    // hint and the play line.
    if (model.shownNotes().empty())
    {
        g.setColour(juce::Colour(rollcolours::emptyText));
        g.setFont(tessFont(14.0f));
        g.drawText(model.isEditMode() ? trString("Clic para añadir notas base") : trString("Pulsa Generar para ver la pista"),
                   model.gridArea(), juce::Justification::centred, true);
        return;
    }
    paintNotes(g);
    paintHintAndPlayLine(g);
}

// One pixel less than the row, within 9 to 13: a row of 12 gives 11, a row of 8 gives 9. The
// keyboard and the hover label share it so that their texts match in size.
float MidiRoll::keyLabelHeight() const { return juce::jlimit(9.0f, 13.0f, model.rowHeight() - 1.0f); }

void MidiRoll::paintKeyboard(juce::Graphics& g)
{
    // The keyboard, with the C of every octave named (C3 = 60, as everywhere in the program).
    const auto& m = model;
    const auto bounds = getLocalBounds();
    const float kw = (float) m.keyboardColumnWidth();
    const auto grid = m.gridArea();
    const float rh = m.rowHeight();
    const auto blackKey = juce::Colour(rollcolours::blackKey).darker(0.4f);
    const float labelHeight = keyLabelHeight();
    const auto labelFont = tessFont(labelHeight);
    for (int p = m.highPitch(); p >= m.lowPitch(); --p)
    {
        const float y = m.rowTop(p);
        // Skips rows wholly above the grid or below the component; a row cut by either edge is
        // still painted.
        if (y > (float) bounds.getBottom() || y + rh < (float) grid.getY())
            continue;
        if (isBlackKey(p))
        {
            g.setColour(blackKey);
            // A black key covers the right 65 % of the column: with kw = 40 it starts at x 14 and
            // is 26 wide.
            g.fillRect(0.35f * kw, y, kw - 0.35f * kw, rh);
        }
        else
        {
            g.setColour(juce::Colour(rollcolours::whiteKey));
            g.fillRect(0.0f, y, kw, rh);
        }
        g.setColour(juce::Colours::black.withAlpha(0.5f));
        g.drawRect(juce::Rectangle<float>(0.0f, y, kw, rh), 0.5f);
        if (p % 12 == 0)
        {
            // True for rows under 15 px, where the label nearly fills or exceeds its row: a row of
            // 14 has a label of 13, and 14 < 15. The pale plate behind the text keeps it readable
            // over the neighbouring keys.
            if (rh < labelHeight + 2.0f)
            {
                g.setColour(juce::Colours::white.withAlpha(0.88f));
                g.fillRoundedRectangle(3.0f, y + rh / 2.0f - (labelHeight + 4.0f) / 2.0f,
                                       juce::jmin(2.8f * labelHeight, kw - 6.0f), labelHeight + 4.0f, 2.0f);
            }
            g.setColour(juce::Colours::black);
            g.setFont(labelFont);
            g.drawText(RollModel::keyLabel(p), juce::Rectangle<float>(4.0f, y, juce::jmax(0.0f, kw - 4.0f), rh),
                       juce::Justification::centredLeft, true);
            g.setColour(juce::Colours::white.withAlpha(0.05f));
            g.fillRect((float) grid.getX(), y, (float) grid.getWidth(), rh);
        }
    }
}

void MidiRoll::paintHoverPitch(juce::Graphics& g)
{
    // The pitch under the mouse: its row lit across the grid and its name on the keyboard.
    const auto& m = model;
    const int hp = m.hoverPitch();
    if (hp < m.lowPitch() || hp > m.highPitch())
        return;
    const float kw = (float) m.keyboardColumnWidth();
    const auto grid = m.gridArea();
    const float rh = m.rowHeight();
    const float labelHeight = keyLabelHeight();
    const float y = m.rowTop(hp);
    g.setColour(juce::Colour(rollcolours::accent).withAlpha(0.12f));
    g.fillRect((float) grid.getX(), y, (float) grid.getWidth(), rh);
    const float h = labelHeight + 4.0f;
    // Keeps the whole label inside the grid at the outermost rows. With rows of 8 px the label is
    // 13 high, so on a top row flush with the grid its centre moves from 4 to 6.5 px below the
    // edge.
    const float cy = juce::jlimit((float) grid.getY() + h / 2.0f, (float) grid.getBottom() - h / 2.0f, y + rh / 2.0f);
    const auto pill = juce::Rectangle<float>(2.0f, cy - h / 2.0f, juce::jmax(0.0f, kw - 4.0f), h);
    g.setColour(juce::Colour(rollcolours::accent));
    g.fillRoundedRectangle(pill, 3.0f);
    g.setColour(juce::Colours::black);
    g.setFont(tessFont(labelHeight));
    g.drawText(juce::String(engine::midiNoteName(hp)), pill.reduced(3.0f, 0.0f), juce::Justification::centred, true);
}

void MidiRoll::paintGridLines(juce::Graphics& g)
{
    // Bar lines, beats and sixteenths, each kind only while its lines stay apart.
    const auto grid = model.gridArea();
    const float top = (float) grid.getY(), bottom = (float) grid.getBottom();
    const juce::Colour barColour = juce::Colours::white.withAlpha(0.55f);
    const juce::Colour beatColour = juce::Colour(rollcolours::beatLine).withAlpha(0.5f);
    const juce::Colour stepColour = juce::Colour(rollcolours::stepLine).withAlpha(0.35f);
    for (const auto& line : model.gridLines())
    {
        g.setColour(line.kind == RollGridLine::bar ? barColour : line.kind == RollGridLine::beat ? beatColour : stepColour);
        g.drawVerticalLine(line.x, top, bottom);
    }
}

void MidiRoll::paintRuler(juce::Graphics& g)
{
    // Bar numbers at least 26 px apart (every 1st, 2nd, 4th ... 512th bar).
    const auto& m = model;
    const auto ruler = m.rulerArea();
    const int span = m.span();
    const int scroll = m.scrollTick();
    // Summed as a double, so a large scroll plus span cannot overflow an int.
    const double viewEnd = (double) scroll + span;
    const auto barList = m.barList();
    // The binary search needs the bar starts in ascending order. It finds the first bar starting
    // at or after the left edge; a bar begun earlier has its start line out of view.
    const auto firstVisibleBar = std::lower_bound(barList.begin(), barList.end(), scroll);

    g.setColour(juce::Colour(rollcolours::ruler));
    g.fillRect(ruler);
    g.setColour(juce::Colours::white.withAlpha(0.18f));
    g.fillRect(ruler.getX(), ruler.getBottom() - 1, ruler.getWidth(), 1);
    const double pixelsPerBar = (double) m.barLength() * ruler.getWidth() / span;
    int every = 1;
    // Doubles the step until the numbers fit: bars of 10 px give 20, then 40, so every 4th is
    // numbered (1, 5, 9). The cap of 512 also ends the loop when the ruler has no width and the
    // product stays 0.
    while (pixelsPerBar * every < 26.0 && every < 512)
        every *= 2;
    g.setFont(tessFont(11.0f));
    // Remembers the last bar's pixel so that crowded bars on the same x draw one short tick;
    // stacked translucent lines would come out brighter. The starting value matches no real x.
    int lastTickX = std::numeric_limits<int>::min();
    for (auto it = firstVisibleBar; it != barList.end() && *it <= viewEnd; ++it)
    {
        // Counted from the first bar of the piece, not of the view, so the numbered bars stay the
        // same while scrolling.
        const int j = (int) (it - barList.begin());
        const int x = (int) m.tickToX(*it, span);
        if (j % every == 0)
        {
            g.setColour(juce::Colours::white.withAlpha(0.55f));
            g.drawVerticalLine(x, (float) ruler.getBottom() - 7.0f, (float) ruler.getBottom());
            g.setColour(juce::Colours::white.withAlpha(0.8f));
            g.drawText(juce::String(j + 1), x + 3, ruler.getY(), 40, ruler.getHeight() - 2, juce::Justification::centredLeft,
                       false);
        }
        else if (x != lastTickX)
        {
            g.setColour(juce::Colours::white.withAlpha(0.22f));
            g.drawVerticalLine(x, (float) ruler.getBottom() - 4.0f, (float) ruler.getBottom());
        }
        lastTickX = x;
    }
}

void MidiRoll::paintMarker(juce::Graphics& g)
{
    // On the ruler: the playhead while playing, else the edit cursor.
    const auto& m = model;
    const auto ruler = m.rulerArea();
    const int span = m.span();
    const int scroll = m.scrollTick();
    const double viewEnd = (double) scroll + span;
    const int playhead = m.playheadTick();
    // A negative playhead means nothing is playing. A playhead outside the view does not fall back
    // to the edit cursor: the marker is then left out.
    const int marker = playhead >= 0 ? playhead : m.cursorTick();
    if (marker < scroll || marker > viewEnd)
        return;
    const float x = m.tickToX(marker, span);
    juce::Path triangle;
    triangle.addTriangle(x - 5.0f, (float) ruler.getY() + 2.0f, x + 5.0f, (float) ruler.getY() + 2.0f, x,
                         (float) ruler.getBottom() - 2.0f);
    g.setColour(juce::Colour(playhead >= 0 ? rollcolours::playhead : rollcolours::accent));
    g.fillPath(triangle);
}

void MidiRoll::paintNotes(juce::Graphics& g)
{
    // Clipped to the grid, later ones on top; those outside the view are skipped.
    const auto& m = model;
    const auto grid = m.gridArea();
    const int span = m.span();
    const auto& notes = m.shownNotes();
    // Restores the clip region on return; the hint and the play line, painted next, must not be
    // confined by it.
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(grid);
    const int selected = m.selectedIndex();
    const auto normal = juce::Colour(m.isEditMode() ? rollcolours::baseNote : rollcolours::partNote);
    // The normal colour is current at the start of each pass. Only the selected note changes it
    // and sets it back, so a new colour case in the loop must do the same.
    g.setColour(normal);
    const float left = (float) grid.getX(), right = (float) grid.getRight();
    for (size_t i = 0; i < notes.size(); ++i)
    {
        const auto& note = notes[i];
        // Leaves one row of margin on either side of the pitch window; the clip cuts off what
        // reaches past the grid.
        if (note.pitch < m.lowPitch() - 1 || note.pitch > m.highPitch() + 1)
            continue;
        const auto bounds = m.noteBounds(note, span);
        if (bounds.getRight() < left || bounds.getX() > right)
            continue;
        const auto r = bounds.toNearestInt(); // whole pixels: crisp edges, and the fast fill path
        if ((int) i == selected)
        {
            g.setColour(juce::Colour(rollcolours::selectedNote));
            g.fillRect(r);
            g.setColour(normal);
        }
        else
            g.fillRect(r);
    }
}

void MidiRoll::paintHintAndPlayLine(juce::Graphics& g)
{
    const auto& m = model;
    const bool editing = m.isEditMode();
    const auto hint = m.hintArea();
    g.setColour(juce::Colours::white.withAlpha(0.5f));
    g.setFont(tessFont(11.0f));
    g.drawText(editing ? trString("clic: crear · arrastrar: MIDI al DAW · flechas: mover · borde derecho: duración")
                       : trString("arrastrar: MIDI al DAW"),
               hint, juce::Justification::centredRight, true);

    // The play line, or the edit cursor's line while nothing plays.
    const int span = m.span();
    const int scroll = m.scrollTick();
    const double viewEnd = (double) scroll + span;
    const int playhead = m.playheadTick();
    // Starting below the hint keeps the vertical line from crossing its text.
    const float lineTop = (float) hint.getBottom();
    const float bottom = (float) m.gridArea().getBottom();
    if (playhead >= scroll && playhead <= viewEnd)
    {
        g.setColour(juce::Colour(rollcolours::playhead));
        g.drawVerticalLine((int) m.tickToX(playhead, span), lineTop, bottom);
    }
    else if (playhead < 0 && m.cursorTick() > 0 && m.cursorTick() >= scroll && m.cursorTick() <= viewEnd)
    {
        g.setColour(juce::Colour(rollcolours::accent).withAlpha(0.8f));
        g.drawVerticalLine((int) m.tickToX(m.cursorTick(), span), lineTop, bottom);
    }
}
