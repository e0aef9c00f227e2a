/*
 * Holds the geometry and the editing rules of a piano roll without drawing anything. Ticks and
 * pitches are mapped to pixels through the scroll position, the shown span and the pitch window,
 * and the hit tests use the same mapping backwards. Pointer, wheel and key input changes this
 * state or the live note list and returns a RollEffects that tells the caller what to repaint,
 * play or seek. An edit calls beforeEdit(), changes the list, sets the selected index and ends in
 * afterEdit(), which sorts the notes and renews the selection.
 */
#include "editor/RollModel.h"

#include "engine/Catalogues.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
constexpr int hintHeight = 16;
constexpr int dragThreshold = 6; // Manhattan pixels that are still a click
// The shortest stretch of ticks that zooming in may show.
constexpr int minimumZoomSpan = 480;

// The cast drops the fraction toward zero, so press and drag positions are compared in whole
// pixels.
int truncated(float v) noexcept { return (int) v; }
}

//==============================================================================
void RollModel::setNotes(const engine::NoteList& notes, int ticksPerBeat, int beatsPerBar)
{
    // Shows a private copy, so later changes to the caller's list have no effect here. The list is
    // switched before select(), because select() records the size of whichever list is shown.
    editMode = false;
    live = nullptr;
    own = notes;
    // At least 1, since ticks are later divided by this value.
    beatTicks = juce::jmax(1, ticksPerBeat);
    barBeats = juce::jmax(1, beatsPerBar);
    select(-1);
    fitPitchWindow();
    keepViewInRange();
}

void RollModel::editNotes(engine::NoteList* notes, int ticksPerBeat, int beatsPerBar)
{
    // Works on the caller's list itself, which must outlive the editing. A null pointer is
    // accepted: shownNotes() then falls back to the own list, emptied here.
    editMode = true;
    live = notes;
    own.clear();
    beatTicks = juce::jmax(1, ticksPerBeat);
    barBeats = juce::jmax(1, beatsPerBar);
    select(-1);
    fitPitchWindow();
    keepViewInRange();
}

void RollModel::setBarStarts(std::vector<int> starts)
{
    // gridLines() runs a binary search over the bars and needs them in ascending order.
    std::sort(starts.begin(), starts.end());
    bars = std::move(starts);
}

bool RollModel::setPlayhead(int tick) noexcept
{
    // Negative ticks collapse to -1, so going from -1 to -5 does not count as a change.
    const int value = tick < 0 ? -1 : tick;
    if (value == playhead)
        return false;
    playhead = value;
    return true;
}

void RollModel::fitPitchWindow()
{
    const auto& notes = shownNotes();
    // Without notes the earlier pitch window stays as it is.
    if (notes.empty())
        return;
    const auto [lowest, highest] = std::minmax_element(notes.begin(), notes.end(),
                                                       [](const auto& a, const auto& b) { return a.pitch < b.pitch; });
    const int lo = juce::jlimit(0, 127, lowest->pitch), hi = juce::jlimit(0, 127, highest->pitch);
    // The notes with a row to spare on each side, never narrower than an octave and a semitone.
    const int needed = juce::jmin(127, juce::jmax(minimumPitchSpan, hi - lo + 2));
    // The window stays put while it shows all the notes and is not much too wide, so that similar
    // content does not make the view jump.
    const int current = high - low;
    if (lo >= low && hi <= high && current <= juce::jmax(minimumPitchSpan, 2 * needed))
        return;
    // Pitches 60 to 84 need 26, so low becomes 72 - 13 = 59 and high 85. The limit shifts the
    // window back inside 0 to 127 without changing its width.
    low = juce::jlimit(0, 127 - needed, (lo + hi + 1) / 2 - needed / 2);
    high = low + needed;
}

const engine::NoteList& RollModel::shownNotes() const noexcept { return editMode && live != nullptr ? *live : own; }

void RollModel::setPitchWindow(int lowest, int highest) noexcept
{
    // Stopping at 126 leaves room for high, which must stay above low because the row height is
    // divided by the number of rows.
    low = juce::jlimit(0, 126, lowest);
    high = juce::jlimit(low + 1, 127, highest);
}

//==============================================================================
void RollModel::setSize(int w, int h) noexcept
{
    width = juce::jmax(0, w);
    height = juce::jmax(0, h);
}

juce::Rectangle<int> RollModel::gridArea() const noexcept
{
    const int kw = keyboardColumnWidth();
    // The grid starts where the ruler ends, at 26 + 18 = 44. In a lower view its height falls to
    // zero instead of going negative.
    const int top = juce::jmin(44, height);
    return { kw, top, width - kw, height - top };
}

juce::Rectangle<int> RollModel::rulerArea() const noexcept
{
    const int kw = keyboardColumnWidth();
    const int top = juce::jmin(26, height);
    return { kw, top, width - kw, juce::jmin(height - top, 18) };
}

juce::Rectangle<int> RollModel::hintArea() const noexcept
{
    const auto grid = gridArea();
    return grid.withHeight(juce::jmin(grid.getHeight(), hintHeight));
}

float RollModel::rowHeight() const noexcept { return (float) gridArea().getHeight() / (float) rows(); }

// Rows count down from the highest pitch: with high 84, rows of 10 px and the grid at 44, pitch 83
// starts at 54.
float RollModel::rowTop(int pitch) const noexcept { return (float) (high - pitch) * rowHeight() + (float) gridArea().getY(); }

float RollModel::tickToX(double tick) const noexcept { return tickToX(tick, span()); }

float RollModel::tickToX(double tick, int knownSpan) const noexcept
{
    // The caller passes the span so that a loop over notes need not scan the whole list for each
    // one. With scroll 960, span 1920 and a grid 400 wide at 60, tick 1440 lands at 100 + 60 =
    // 160.
    const auto grid = gridArea();
    return (float) ((tick - scroll) * grid.getWidth() / juce::jmax(1, knownSpan) + grid.getX());
}

int RollModel::contentLength() const noexcept
{
    // At least four bars are shown even for an empty list, 7680 ticks in 4/4 at 480 per beat. The
    // sum is made in 64 bits and capped at half the int range, which leaves headroom for later
    // additions.
    long long length = 4LL * barBeats * beatTicks;
    for (const auto& note : shownNotes())
        length = std::max(length, (long long) note.start + note.duration);
    return (int) juce::jlimit(1LL, (long long) std::numeric_limits<int>::max() / 2, length);
}

// A shownSpan of 0 means the view is not zoomed and follows the content as it grows.
int RollModel::span() const noexcept { return shownSpan > 0 ? shownSpan : contentLength(); }

std::vector<int> RollModel::barList() const
{
    if (! bars.empty())
        return bars;
    std::vector<int> list;
    const int length = contentLength();
    // The end is included, so bars of 1920 in 7680 ticks give 0, 1920, 3840, 5760 and 7680. The
    // 64-bit counter cannot wrap on the last step.
    for (long long t = 0; t <= length; t += barLength())
        list.push_back((int) t);
    return list;
}

juce::Rectangle<float> RollModel::noteBounds(const engine::Note& note) const noexcept { return noteBounds(note, span()); }

juce::Rectangle<float> RollModel::noteBounds(const engine::Note& note, int knownSpan) const noexcept
{
    const float rh = rowHeight();
    // Small notes keep a minimum size so they can still be seen and hit. In rows of 2 px a note is
    // 4 px high and, being centred, reaches 1 px into each neighbouring row.
    const float h = juce::jmax(rh - 1.0f, 4.0f);
    const float y = ((float) (high - note.pitch) + 0.5f) * rh + (float) gridArea().getY() - h / 2.0f;
    const float w = juce::jmax((float) ((double) note.duration * gridArea().getWidth() / juce::jmax(1, knownSpan)), 3.0f);
    return { tickToX(note.start, knownSpan), y, w, h };
}

int RollModel::noteAt(float x, float y) const noexcept
{
    const auto& notes = shownNotes();
    const int s = span();
    // Searched from the end, so where notes overlap the later one in the list wins. Two extra
    // pixels around each note make it easier to hit.
    for (int i = (int) notes.size() - 1; i >= 0; --i)
        if (noteBounds(notes[(size_t) i], s).expanded(2.0f).contains(x, y))
            return i;
    return -1;
}

bool RollModel::isOnNoteRightEdge(float x, float y) const noexcept
{
    const int i = noteAt(x, y);
    if (i < 0)
        return false;
    // The grip reaches 5 px inside the edge but less than that outside, because noteAt() finds
    // nothing beyond its 2 px margin.
    return std::abs(x - noteBounds(shownNotes()[(size_t) i]).getRight()) <= 5.0f;
}

int RollModel::tickAtX(float x) const noexcept
{
    const auto grid = gridArea();
    const double position = (double) (x - (float) grid.getX()) / juce::jmax(grid.getWidth(), 1) * span();
    const long long t = (long long) position + scroll;
    // Snaps down to the grid step: with a step of 120, tick 624 becomes 600. Positions before the
    // start give 0.
    const long long snapped = (t / gridStep()) * gridStep();
    return snapped < 1 ? 0 : (int) std::min<long long>(snapped, std::numeric_limits<int>::max() / 2);
}

int RollModel::pitchAtY(float y) const noexcept
{
    // The row under y, from the row height itself, so rows under 1 px pick the right pitch too.
    const float rh = rowHeight();
    // Rounding down matters above the grid, where the row is negative and is then limited to the
    // top one. With high 84, rows of 10 px and the grid at 44, y 67 is row 2, pitch 82.
    const int row = rh > 0.0f ? (int) std::floor((y - (float) gridArea().getY()) / rh) : 0;
    return high - juce::jlimit(0, juce::jmax(1, high - low), row);
}

juce::String RollModel::keyLabel(int pitch)
{
    // The range is tested as well because a negative multiple of 12 would also pass the remainder
    // test.
    return pitch >= 0 && pitch <= 127 && pitch % 12 == 0 ? juce::String(engine::midiNoteName(pitch)) : juce::String();
}

std::vector<RollGridLine> RollModel::gridLines() const
{
    std::vector<RollGridLine> lines;
    const auto grid = gridArea();
    if (grid.getWidth() <= 0)
        return lines;
    const int s = span();
    const double viewEnd = (double) scroll + s;
    const double pixelsPerTick = (double) grid.getWidth() / juce::jmax(1, s);
    const auto barTicks = barList();

    // Bar lines: every bar while bars stand minimumGridPixels apart, else every 2nd, 4th ...
    // bar, and never one closer than that to the last one kept (bars of differing lengths).
    const double pixelsPerBar = (double) barLength() * pixelsPerTick;
    // The step doubles until the kept bars are far enough apart: were the minimum 10 px and the
    // bars 3 px wide, it would go 1, 2, 4. The upper bound ends the loop for extremely narrow
    // bars.
    int every = 1;
    while (pixelsPerBar * every < minimumGridPixels && every < (1 << 20))
        every *= 2;
    std::vector<RollGridLine> barLines;
    int lastX = std::numeric_limits<int>::min();
    for (size_t j = 0; j < barTicks.size(); ++j)
    {
        const int t = barTicks[j];
        // Bars are counted from the start of the piece, not from the left edge, so the same ones
        // are favoured while the view scrolls.
        if (t < scroll || t > viewEnd || j % (size_t) every != 0)
            continue;
        const int x = (int) tickToX(t, s);
        if (lastX != std::numeric_limits<int>::min() && x - lastX < minimumGridPixels)
            continue;
        barLines.push_back({ t, x, RollGridLine::bar });
        lastX = x;
    }

    // Between the bars: sixteenths while they stay apart, else beats while they do.
    int unit = 0;
    // Finer lines make sense only when no bar was skipped by the step above.
    if (every == 1)
    {
        if (gridStep() * pixelsPerTick >= minimumGridPixels)
            unit = gridStep();
        else if (ticksPerBeat() * pixelsPerTick >= minimumGridPixels)
            unit = ticksPerBeat();
    }
    size_t b = 0;
    int previousX = std::numeric_limits<int>::min();
    const auto add = [&](const RollGridLine& line) {
        lines.push_back(line);
        previousX = line.x;
    };
    if (unit > 0)
    {
        // Starts at the multiple of the unit at or before the left edge: scroll 500 with unit 120
        // starts at 480, which is skipped, and 600 is the first candidate.
        for (long long t = ((long long) scroll / unit) * unit; t <= viewEnd; t += unit)
        {
            // Bars up to this tick go in first, which keeps the result in tick order and previousX
            // current for the spacing test.
            while (b < barLines.size() && barLines[b].tick <= t)
                add(barLines[b++]);
            // A tick that is a bar is not drawn again as a beat, even if that bar line itself was
            // left out for lack of room.
            if (t < scroll || std::binary_search(barTicks.begin(), barTicks.end(), (int) t))
                continue;
            const int x = (int) tickToX((double) t, s);
            const int nextBarX = b < barLines.size() ? barLines[b].x : std::numeric_limits<int>::max();
            // A line that would crowd its neighbours (a bar of an odd length) is left out.
            if ((previousX != std::numeric_limits<int>::min() && x - previousX < minimumGridPixels)
                || (nextBarX != std::numeric_limits<int>::max() && nextBarX - x < minimumGridPixels))
                continue;
            add({ (int) t, x, t % ticksPerBeat() == 0 ? RollGridLine::beat : RollGridLine::step });
        }
    }
    // Adds the bars after the last finer line, or all of them when no finer unit fits.
    while (b < barLines.size())
        add(barLines[b++]);
    return lines;
}

void RollModel::hoverAt(float x, float y) noexcept
{
    const auto grid = gridArea();
    if (y < (float) grid.getY() || y >= (float) grid.getBottom() || x < 0.0f || x >= (float) width)
    {
        hover = -1;
        return;
    }
    // A note under the pointer decides the pitch first, since a note drawn at its minimum height
    // can stick out of its own row. Over the keyboard the row alone counts.
    const int i = x >= (float) keyboardColumnWidth() ? noteAt(x, y) : -1;
    hover = i >= 0 ? shownNotes()[(size_t) i].pitch : pitchAtY(y);
}

bool RollModel::isInNoteArea(float x, float y) const noexcept
{
    const auto grid = gridArea();
    // The strip at the top that holds the hint is excluded, so a click there adds no note.
    return x >= (float) juce::jmax(grid.getX(), keyboardWidth) && x < (float) grid.getRight()
           && y >= (float) hintArea().getBottom() && y < (float) grid.getBottom();
}

//==============================================================================
int RollModel::selectedIndex() const noexcept
{
    // The live list can be changed from outside, so an index alone proves nothing. It counts only
    // while the list has the same size and still holds an equal note at that place: after an undo
    // from 8 notes to 7 the result is -1.
    const auto& notes = shownNotes();
    if (selected < 0 || selected >= (int) notes.size() || notes.size() != selectedListSize
        || notes[(size_t) selected] != selectedNote)
        return -1;
    return selected;
}

void RollModel::dropStaleSelection() noexcept { selected = selectedIndex(); }

void RollModel::select(int index) noexcept
{
    // Records the list size and a copy of the note, which selectedIndex() compares later. After an
    // edit this has to run again, or the selection would look stale.
    const auto& notes = shownNotes();
    selected = index >= 0 && index < (int) notes.size() ? index : -1;
    selectedListSize = notes.size();
    if (selected >= 0)
        selectedNote = notes[(size_t) selected];
}

void RollModel::beforeEdit()
{
    // Must run before the list is touched, so that the callback still finds the old notes.
    if (onBeforeEdit)
        onBeforeEdit();
}

void RollModel::afterEdit(RollEffects& effects)
{
    // Sorting comes first because it can move the selected index; select() then records the note
    // at its new place, and the view is limited to the new length.
    sortKeepingSelection();
    select(selected);
    keepViewInRange();
    effects.notesChanged = true;
}

void RollModel::sortKeepingSelection()
{
    auto* notes = editable();
    if (notes == nullptr)
        return;
    const auto byStart = [](const engine::Note& a, const engine::Note& b) { return a.start < b.start; };
    if (std::is_sorted(notes->begin(), notes->end(), byStart))
        return;
    // Sorts indices instead of notes so the selected one can be followed, and notes with equal
    // starts keep their order. For starts 480, 0, 240 with index 0 selected, the order is 1, 2, 0
    // and the selection moves to 2.
    std::vector<size_t> order(notes->size());
    std::iota(order.begin(), order.end(), size_t { 0 });
    std::stable_sort(order.begin(), order.end(), [notes](size_t a, size_t b) { return (*notes)[a].start < (*notes)[b].start; });
    engine::NoteList sorted;
    sorted.reserve(notes->size());
    int newSelected = -1;
    for (size_t i = 0; i < order.size(); ++i)
    {
        sorted.push_back((*notes)[order[i]]);
        if ((int) order[i] == selected)
            newSelected = (int) i;
    }
    *notes = std::move(sorted);
    selected = newSelected;
}

void RollModel::keepViewInRange() noexcept
{
    // Once the zoomed span covers the content, the view returns to showing everything. Otherwise
    // the right edge stops at the end: length 7680 with span 1920 allows a scroll of up to 5760.
    const int length = contentLength();
    if (shownSpan >= length)
        shownSpan = 0;
    scroll = shownSpan > 0 ? juce::jlimit(0, length - shownSpan, scroll) : 0;
}

int RollModel::scaledDefaultLength() const noexcept
{
    // Converts the default length to the resolution of this list, multiplying before dividing to
    // keep precision. A default of 480 at 960 per beat would become 240 at 480 per beat.
    const long long ticks = (long long) defaultLength * beatTicks / engine::defaultPpq;
    return (int) juce::jlimit((long long) gridStep(), (long long) std::numeric_limits<int>::max() / 4, ticks);
}

//==============================================================================
RollEffects RollModel::setCursorFromX(float x)
{
    const auto grid = gridArea();
    const double position = (double) (x - (float) grid.getX()) / juce::jmax(grid.getWidth(), 1) * span();
    const double t = juce::jlimit(0.0, (double) contentLength(), (double) (long long) position + scroll);
    const double beats = t / beatTicks;
    // The cursor goes to the nearest beat, while new notes snap down to a grid step. With 480
    // ticks per beat, 700 goes to 480 and 730 goes to 960.
    const double rounded = beats < 0 ? -std::floor(-beats + 0.5) : std::floor(beats + 0.5); // half away from 0
    cursor = juce::jmax(0, (int) rounded * beatTicks);
    RollEffects effects;
    effects.seek = cursor;
    effects.repaint = true;
    return effects;
}

RollEffects RollModel::press(const RollPointer& p)
{
    RollEffects effects;
    // The tests run in a fixed order: ruler, keyboard, erasing, right edge, then the note body.
    // The first that applies decides what the following drag and release do.
    dropStaleSelection();
    editedThisPress = false;

    const auto ruler = rulerArea();
    if (p.x >= (float) ruler.getX() && p.x < (float) width && p.y >= (float) ruler.getY() && p.y < (float) ruler.getBottom())
    {
        rulerDragging = true;
        resizing = false;
        dragOutDone = false;
        return setCursorFromX(p.x);
    }

    if (p.x < (float) keyboardWidth)
    {
        keyboardZoom = true;
        // The drag is measured from these starting values, so moving back to the press point
        // restores the first zoom.
        zoomStartY = truncated(p.y);
        zoomStartSpan = high - low;
        zoomStartCentre = (low + high) / 2;
        return effects;
    }

    const int i = noteAt(p.x, p.y);
    auto* notes = editable();

    if (notes != nullptr && (p.rightButton || p.alt))
    {
        if (i >= 0)
        {
            beforeEdit();
            notes->erase(notes->begin() + i);
            // The index now belongs to the next note, which afterEdit() would otherwise select.
            selected = -1;
            afterEdit(effects);
        }
        resizing = false;
        dragOutDone = false;
        return effects;
    }

    // Kept for the release as well, which picks or adds a note where the button went down, not
    // where it came up.
    pressX = truncated(p.x);
    pressY = truncated(p.y);
    lengthChanged = false;
    dragOutDone = false;

    if (notes != nullptr && i >= 0 && isOnNoteRightEdge(p.x, p.y))
    {
        // Nothing has changed yet, so beforeEdit() waits for the first drag and a mere click on
        // the edge announces no edit.
        resizing = true;
        select(i);
        return effects;
    }

    resizing = false;
    if (i >= 0)
        select(i);
    return effects;
}

RollEffects RollModel::drag(const RollPointer& p)
{
    RollEffects effects;
    if (rulerDragging)
        return setCursorFromX(p.x);

    if (keyboardZoom)
    {
        // Four pixels change the span by one pitch: from 24, a drag of 40 px down gives 34. Around
        // centre 60 the window then runs from 43 to 77.
        const int s = juce::jlimit(6, 127, zoomStartSpan + (truncated(p.y) - zoomStartY) / 4);
        const int c = juce::jlimit(0, 127, zoomStartCentre);
        low = juce::jlimit(0, 127 - s, c - s / 2);
        high = low + s;
        effects.repaint = true;
        return effects;
    }

    dropStaleSelection();
    auto* notes = editable();
    if (resizing && notes != nullptr && selected >= 0)
    {
        {
            auto& note = (*notes)[(size_t) selected];
            // The end snaps down and the length never falls below one step: with a step of 120, a
            // note from 480 dragged to tick 730 ends at 720 and lasts 240.
            const int duration = juce::jmax(gridStep(), tickAtX(p.x) - note.start);
            // Announced once per press, so a whole resize counts as a single edit however many
            // drag events it takes.
            if (! editedThisPress)
            {
                beforeEdit();
                editedThisPress = true;
            }
            note.duration = duration;
            // Tells release() that this press was a resize, not a click.
            lengthChanged = true;
            afterEdit(effects);
        }
        return effects;
    }

    if (! dragOutDone)
    {
        // Moving 4 px across and 2 down adds up to 6 and is still a click; one pixel more asks for
        // a drag out, once per press.
        const int distance = std::abs(truncated(p.y) - pressY) + std::abs(truncated(p.x) - pressX);
        if (distance > dragThreshold)
        {
            effects.dragOut = true;
            dragOutDone = true;
        }
    }
    return effects;
}

RollEffects RollModel::release(const RollPointer& p)
{
    RollEffects effects;
    // A ruler or keyboard gesture ends here, so it cannot also select or add a note.
    if (rulerDragging || keyboardZoom)
    {
        rulerDragging = false;
        keyboardZoom = false;
        return effects;
    }

    dropStaleSelection();
    const int i = p.x >= (float) keyboardWidth ? noteAt((float) pressX, (float) pressY) : -1;

    // What follows applies only to a click, meaning neither a drag out nor a resize took place.
    if (! dragOutDone && ! lengthChanged)
    {
        const bool plainClick = ! p.rightButton && ! p.alt;
        if (i >= 0 && plainClick)
        {
            select(i);
            effects.audition = shownNotes()[(size_t) i].pitch;
            effects.repaint = true;
        }
        else if (auto* notes = editable(); notes != nullptr && plainClick && p.x >= (float) keyboardWidth && i < 0
                                           && isInNoteArea((float) pressX, (float) pressY))
        {
            engine::Note note;
            note.pitch = juce::jlimit(lowestEditPitch, highestEditPitch, pitchAtY((float) pressY));
            note.start = tickAtX((float) pressX);
            note.duration = scaledDefaultLength();
            note.velocity = addedVelocity;
            note.part = 0;
            note.articulation = 0;
            beforeEdit();
            notes->push_back(note);
            // The note sits at the end for now; afterEdit() sorts it into place and moves this
            // index along with it.
            selected = (int) notes->size() - 1;
            effects.audition = note.pitch;
            afterEdit(effects);
        }
    }

    lengthChanged = false;
    resizing = false;
    dragOutDone = false;
    return effects;
}

RollEffects RollModel::wheel(const RollPointer& p, float dx, float dy)
{
    RollEffects effects;
    const int len = contentLength();
    const int s = span();
    const auto grid = gridArea();

    if (p.ctrl && dy != 0.0f)
    {
        const float f = juce::jlimit(0.0f, 1.0f, (p.x - (float) grid.getX()) / (float) juce::jmax(grid.getWidth(), 1));
        int n = (int) ((double) s * (dy > 0.0f ? 0.8 : 1.25));
        n = n < minimumZoomSpan ? minimumZoomSpan : juce::jmin(n, len);
        if (n >= len)
        {
            scroll = 0;
            shownSpan = 0;
        }
        else
        {
            // Keeps the tick under the pointer in place. From scroll 0 and span 4000 with the
            // pointer halfway, zooming in to 3200 gives 2000 - 1600 = 400, and the middle is still
            // tick 2000.
            scroll = juce::jlimit(0, len - n, (int) ((float) s * f) + scroll - (int) ((float) n * f));
            shownSpan = n;
        }
        effects.repaint = true;
        return effects;
    }

    // With Shift the vertical wheel scrolls through time; a horizontal wheel does so only when it
    // has no vertical part.
    const float g = p.shift ? dy : dx;
    if (g != 0.0f && (p.shift || (dx != 0.0f && dy == 0.0f)))
    {
        if (s >= len)
            return effects;
        // One unit of wheel movement shifts the view by a tenth of the shown span.
        scroll = juce::jlimit(0, len - s, scroll - (int) ((double) s * g * 0.1));
        effects.repaint = true;
        return effects;
    }

    if (dy == 0.0f)
        return effects;

    dropStaleSelection();
    if (auto* notes = editable(); notes != nullptr && p.alt)
    {
        int i = noteAt(p.x, p.y);
        // With no note under the pointer, the selected one is transposed instead.
        if (i < 0)
            i = selected;
        if (i >= 0)
        {
            beforeEdit();
            auto& note = (*notes)[(size_t) i];
            note.pitch = juce::jlimit(lowestEditPitch, highestEditPitch, note.pitch + (dy > 0.0f ? 1 : -1));
            selected = i;
            // Read before afterEdit(), which may replace the list's contents and leave the
            // reference invalid.
            effects.audition = note.pitch;
            afterEdit(effects);
        }
        return effects;
    }

    const int t = juce::jmax(1, high - low);
    // Fine wheel movements add up until they make a whole row. A window of 24 moves 6 rows per
    // notch, so a tenth of a notch gives 0.6: the first moves nothing, the second reaches 1.2,
    // moves one row and keeps 0.2.
    wheelRemainder += juce::jmax(0.25f * (float) t, 2.0f) / wheelNotch * dy;
    const int v = (int) wheelRemainder;
    if (v == 0)
        return effects;
    low = juce::jlimit(0, 127 - t, low + v);
    high = low + t;
    wheelRemainder -= (float) v;
    effects.repaint = true;
    return effects;
}

RollEffects RollModel::key(RollKey k, bool shift)
{
    RollEffects effects;
    dropStaleSelection();
    auto* notes = editable();
    if (notes == nullptr || selected < 0 || k == RollKey::other)
    {
        // Lets the caller handle a key that does nothing here, and no edit is announced for it.
        effects.consumed = false;
        return effects;
    }

    beforeEdit();
    auto& note = (*notes)[(size_t) selected];
    // Shift widens the step from a semitone to an octave, and from a grid step to a bar.
    const int d = shift ? 12 : 1;
    const int t = shift ? barLength() : gridStep();
    switch (k)
    {
        case RollKey::up: note.pitch = juce::jlimit(lowestEditPitch, highestEditPitch, note.pitch + d); break;
        case RollKey::down: note.pitch = juce::jlimit(lowestEditPitch, highestEditPitch, note.pitch - d); break;
        // A note closer to the start than one step stops at 0: with a step of 120, 60 goes to 0.
        case RollKey::left: note.start = note.start - t < 1 ? 0 : note.start - t; break;
        case RollKey::right:
            note.start = (int) std::min<long long>((long long) note.start + t, std::numeric_limits<int>::max() / 4);
            break;
        case RollKey::other: break;
    }
    // Taken before afterEdit(), since moving the start can reorder the list under this reference.
    effects.audition = note.pitch;
    afterEdit(effects);
    return effects;
}

RollCursor RollModel::cursorAt(float x, float y) const noexcept
{
    // Follows the same order of tests as press(), so the cursor shape announces what a press at
    // this point would do.
    const auto ruler = rulerArea();
    if (x >= (float) ruler.getX() && x < (float) width && y >= (float) ruler.getY() && y < (float) ruler.getBottom())
        return RollCursor::pointingHand;
    if (x < (float) keyboardWidth)
        return RollCursor::upDownResize;
    if (isEditing() && isOnNoteRightEdge(x, y))
        return RollCursor::leftRightResize;
    return noteAt(x, y) < 0 ? RollCursor::normal : RollCursor::draggingHand;
}
