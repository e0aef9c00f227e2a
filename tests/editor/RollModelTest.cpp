// The piano roll's model over plain events: geometry, tickAtX and
// setCursorFromX, hit tests, the press/drag/release state machine, keys and
// wheel, at 480 ticks per quarter and at other resolutions.
#include "editor/RollModel.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
using engine::Note;
using engine::NoteList;

// Keyboard 52 px, header 44 px: the grid is (52, 44, 960, 240).
constexpr int rollWidth = 52 + 960;
constexpr int rollHeight = 44 + 240;
constexpr float gridLeft = 52.0f;
constexpr float gridTop = 44.0f;

// Builds a plain note whose velocity of 80 differs from the 90 that the model gives a note added
// by a click, so the two can be told apart. The other fields keep their defaults.
Note note(int pitch, int start, int duration)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    n.velocity = 80;
    return n;
}

// A plain pointer event: the button and modifier fields are left as RollPointer sets them, and the
// helpers below switch on one each.
RollPointer at(float x, float y)
{
    RollPointer p;
    p.x = x;
    p.y = y;
    return p;
}

// Takes the pointer by value, so a test can press the same spot with and without the button from
// one original.
RollPointer withRight(RollPointer p)
{
    p.rightButton = true;
    return p;
}

RollPointer withAlt(RollPointer p)
{
    p.alt = true;
    return p;
}

// A model together with the list it works on and a record of its edit callback. In editing mode
// the model is given the address of notes, and the callback captures this, so a Roll must stay
// where it was built: a copied or moved one would still point into the old object. The list is
// declared before the model, so it exists first and is destroyed last.
struct Roll
{
    explicit Roll(NoteList initial = {}, int ppq = 480, bool edit = true) : notes(std::move(initial))
    {
        model.setSize(rollWidth, rollHeight);
        if (edit)
            model.editNotes(&notes, ppq, 4);
        else
            model.setNotes(notes, ppq, 4);
        // Counts the calls and copies the list as it stands at that moment, which shows whether
        // the model calls before it changes anything. A second call overwrites the copy, so
        // listBeforeEdit belongs to the latest edit.
        model.onBeforeEdit = [this] {
            ++beforeEdits;
            listBeforeEdit = notes;
        };
    }

    /** A press and release at the same point. */
    RollEffects click(RollPointer p)
    {
        // What the press returns is dropped and just the release's effects come back. Tests of
        // something that happens on the press, such as a deletion or a seek, call press
        // themselves.
        model.press(p);
        return model.release(p);
    }

    /** The y of the middle of pitch's row. */
    float rowY(int pitch) const { return model.rowTop(pitch) + model.rowHeight() / 2.0f; }

    NoteList notes;
    RollModel model;
    int beforeEdits = 0;
    NoteList listBeforeEdit;
};
}

// The numbers the other tests build on. An empty roll shows four bars of 4/4, 7680 ticks over 960
// px, which is 8 ticks per pixel, and 13 rows over 240 px. The hint strip lies inside the grid,
// over its top 16 px, while the ruler ends where the grid begins.
TEST(RollModel, GeometryOfTheGridRulerAndRows)
{
    Roll roll;
    EXPECT_EQ(roll.model.gridArea(), juce::Rectangle<int>(52, 44, 960, 240));
    EXPECT_EQ(roll.model.rulerArea(), juce::Rectangle<int>(52, 26, 960, 18));
    EXPECT_EQ(roll.model.hintArea(), juce::Rectangle<int>(52, 44, 960, 16));
    EXPECT_EQ(roll.model.rows(), 13);
    EXPECT_FLOAT_EQ(roll.model.rowHeight(), 240.0f / 13.0f);
    EXPECT_EQ(roll.model.contentLength(), 4 * 4 * 480);
    // 960 ticks at 8 ticks per pixel are 120 px from the grid's left edge.
    EXPECT_FLOAT_EQ(roll.model.tickToX(960), gridLeft + 120.0f);

    // 30 by 20 is smaller than the keyboard and the header. The areas must then shrink to empty
    // rectangles at the corner, not get negative sizes.
    RollModel narrow;
    narrow.setSize(30, 20);
    EXPECT_EQ(narrow.gridArea(), juce::Rectangle<int>(30, 20, 0, 0));
    EXPECT_EQ(narrow.rulerArea(), juce::Rectangle<int>(30, 20, 0, 0));
}

// The tick is rounded down, not to the nearest step: at 480, 14.9 px is 119.2 ticks and gives 0,
// while 15 px is exactly 120. At 96, 100 px is 160 ticks, which falls to 144, six steps of 24. A
// point left of the grid gives 0.
TEST(RollModel, TickAtXSnapsDownToASixteenthOfTheMelodysBeat)
{
    struct Case
    {
        int ppq;
        float x;
        int tick;
    };
    // 480: 7680 ticks over 960 px (8 per px); 96: 1536 ticks (1.6 per px); 192: 3072 (3.2 per px).
    const Case cases[] = {
        { 480, gridLeft, 0 },           { 480, gridLeft + 15.0f, 120 },
        { 480, gridLeft + 14.9f, 0 },   { 480, gridLeft + 100.0f, 720 },
        { 480, gridLeft - 12.0f, 0 },   { 480, gridLeft + 960.0f, 7680 },
        { 96, gridLeft + 100.0f, 144 }, { 96, gridLeft + 14.0f, 0 },
        { 96, gridLeft + 15.0f, 24 },   { 192, gridLeft + 100.0f, 288 },
        { 192, gridLeft + 15.0f, 48 },
    };
    for (const auto& c : cases)
    {
        Roll roll({}, c.ppq);
        EXPECT_EQ(roll.model.tickAtX(c.x), c.tick) << "ppq " << c.ppq << " x " << c.x;
        EXPECT_EQ(roll.model.gridStep(), c.ppq / 4);
    }
}

// Unlike tickAtX, the cursor goes to the nearest beat, and a half rounds up: at 480, 29 px is 232
// ticks and gives 0, while 30 px is 240 and gives 480. Points beyond either end are held to 0 and
// to the content's length, so 2000 px gives 7680.
TEST(RollModel, SetCursorFromXRoundsToWholeBeatsWithinTheContent)
{
    struct Case
    {
        int ppq;
        float x;
        int cursor;
    };
    const Case cases[] = {
        { 480, gridLeft + 31.0f, 480 },    { 480, gridLeft + 29.0f, 0 }, { 480, gridLeft + 30.0f, 480 },
        { 480, gridLeft + 2000.0f, 7680 }, { 480, gridLeft - 40.0f, 0 }, { 96, gridLeft + 100.0f, 192 },
        { 96, gridLeft + 29.0f, 0 },       { 96, gridLeft + 31.0f, 96 },
    };
    for (const auto& c : cases)
    {
        Roll roll({}, c.ppq);
        const auto effects = roll.model.setCursorFromX(c.x);
        EXPECT_EQ(roll.model.cursorTick(), c.cursor) << "ppq " << c.ppq << " x " << c.x;
        // The seek that the owner receives must be the rounded tick the model stored, not the raw
        // one under the mouse.
        EXPECT_EQ(effects.seek, c.cursor);
    }

    // A press on the ruler places the cursor and does not touch the notes.
    Roll roll({ note(66, 0, 480) });
    // y 30 lies in the ruler, which covers 26 to 44. 122 px is 976 ticks, nearest to beat two at
    // 960; the drag to 190 px is 1520 ticks, nearest to beat three at 1440.
    const auto effects = roll.model.press(at(gridLeft + 122.0f, 30.0f));
    EXPECT_EQ(effects.seek, 960);
    EXPECT_EQ(roll.model.drag(at(gridLeft + 190.0f, 30.0f)).seek, 1440); // dragging along the ruler seeks
    roll.model.release(at(gridLeft + 190.0f, 30.0f));
    EXPECT_EQ(roll.notes.size(), 1u);
}

// A note is easier to hit than it looks, as its rectangle counts as 2 px larger on each side. The
// left and top limits belong to it, the right and bottom ones do not. The resize zone runs from 5
// px inside the right edge out to the end of that margin.
TEST(RollModel, HitTestsOnTheGrownRectangleAndTheRightEdge)
{
    Roll roll({ note(66, 480, 480) });
    const auto r = roll.model.noteBounds(roll.notes[0]);
    EXPECT_FLOAT_EQ(r.getX(), gridLeft + 60.0f);
    EXPECT_FLOAT_EQ(r.getWidth(), 60.0f);
    // A note is one pixel lower than its row.
    EXPECT_FLOAT_EQ(r.getHeight(), 240.0f / 13.0f - 1.0f);
    const float y = r.getCentreY();

    struct Case
    {
        float x, y;
        int index;
        bool rightEdge;
    };
    // The bounds run from x 112 to 172, so hits run from 110 up to but not including 174, and the
    // resize zone starts at 167. A miss must also report no right edge.
    const Case cases[] = {
        { r.getX() - 2.0f, y, 0, false }, // left side grown by 2, inclusive
        { r.getX() - 2.01f, y, -1, false },
        { r.getRight() + 1.99f, y, 0, true }, // right side grown by 2, exclusive
        { r.getRight() + 2.0f, y, -1, false },
        { r.getRight() - 5.0f, y, 0, true }, // within 5 px of the right edge
        { r.getRight() - 5.5f, y, 0, false },
        { r.getCentreX(), r.getY() - 2.0f, 0, false },
        { r.getCentreX(), r.getBottom() + 2.0f, -1, false },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(roll.model.noteAt(c.x, c.y), c.index) << c.x << ", " << c.y;
        EXPECT_EQ(roll.model.isOnNoteRightEdge(c.x, c.y), c.rightEdge) << c.x << ", " << c.y;
    }

    // Later notes lie on top.
    Roll stacked({ note(66, 480, 480), note(66, 600, 480) });
    // 80 px is tick 640, inside both the note from 480 to 960 and the one from 600 to 1080. The
    // higher index wins.
    EXPECT_EQ(stacked.model.noteAt(gridLeft + 80.0f, y), 1);
}

// The start comes from the snapped tick under the mouse and the length from defaultLength, scaled
// from 480 to the melody's resolution: 960 at 192 per quarter is 960 * 192 / 480 = 384. The result
// is raised to one grid step if it is shorter, as with 60, which becomes 120.
TEST(RollModel, ClickAddsANoteOnTheRowAndGridCellOfTheMelody)
{
    struct Case
    {
        int ppq;
        int defaultLength; // ticks at 480 per quarter
        float x;
        int pitch;
        int start;
        int duration;
    };
    const Case cases[] = {
        { 480, 480, gridLeft + 100.0f, 64, 720, 480 },
        { 480, 60, gridLeft + 100.0f, 64, 720, 120 }, // never shorter than a sixteenth
        { 480, 1920, gridLeft + 15.0f, 70, 120, 1920 },
        { 96, 480, gridLeft + 100.0f, 64, 144, 96 }, // a quarter at 96 per quarter
        { 96, 120, gridLeft + 100.0f, 64, 144, 24 },
        { 192, 960, gridLeft + 100.0f, 64, 288, 384 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ppq " << c.ppq << " length " << c.defaultLength);
        Roll roll({}, c.ppq);
        roll.model.defaultLength = c.defaultLength;
        // The row's y is asked from the model, so the click meets the wanted pitch whatever window
        // the model has chosen.
        const auto effects = roll.click(at(c.x, roll.rowY(c.pitch)));
        ASSERT_EQ(roll.notes.size(), 1u);
        EXPECT_EQ(roll.notes[0].pitch, c.pitch);
        EXPECT_EQ(roll.notes[0].start, c.start);
        EXPECT_EQ(roll.notes[0].duration, c.duration);
        EXPECT_EQ(roll.notes[0].velocity, 90);
        EXPECT_EQ(roll.notes[0].part, 0);
        EXPECT_EQ(roll.model.selectedIndex(), 0);
        EXPECT_EQ(effects.audition, c.pitch);
        EXPECT_TRUE(effects.notesChanged);
        EXPECT_EQ(roll.beforeEdits, 1);
        EXPECT_TRUE(roll.listBeforeEdit.empty()); // the owner saw the list as it was
    }
}

// The hint strip is part of the grid's rectangle but must not take notes. It ends at y 60, which
// is the first y that adds one, while 59.5 still adds nothing.
TEST(RollModel, ClicksOutsideTheNoteGridAddNothing)
{
    Roll roll;
    const float x = gridLeft + 100.0f;
    for (const float y : { 5.0f, 20.0f, 30.0f, 43.0f, 44.0f, 59.5f })
    {
        roll.click(at(x, y)); // button band, ruler, hint strip
        EXPECT_TRUE(roll.notes.empty()) << y;
    }
    roll.click(at(30.0f, 150.0f)); // keyboard column
    EXPECT_TRUE(roll.notes.empty());
    roll.click(at(x, 60.0f)); // just below the hint strip
    EXPECT_EQ(roll.notes.size(), 1u);
}

// With rows this thin, a row height rounded up to a whole pixel would pick the wrong pitch. The
// pitch is 127 minus the whole rows above the mouse: y 70.2 is 26.2 px down, or 52.4 rows, so 127
// - 52 = 75.
TEST(RollModel, RowsUnderOnePixelPickThePitchUnderTheMouse)
{
    Roll roll;
    roll.model.setSize(rollWidth, 44 + 64);
    roll.model.setPitchWindow(0, 127); // 128 rows in 64 px: half a pixel each
    ASSERT_FLOAT_EQ(roll.model.rowHeight(), 0.5f);
    struct Case
    {
        float y;
        int pitch;
    };
    for (const auto c : { Case { 60.2f, 95 }, Case { 70.2f, 75 }, Case { 80.0f, 55 }, Case { 95.0f, 25 } })
        EXPECT_EQ(roll.model.pitchAtY(c.y), c.pitch) << c.y;

    roll.click(at(gridLeft + 100.0f, 70.2f));
    ASSERT_EQ(roll.notes.size(), 1u);
    EXPECT_EQ(roll.notes[0].pitch, 75);
    roll.click(at(gridLeft + 300.0f, 62.0f)); // pitch 92 on a row of its own
    // y 62 is 18 px below the grid's top, which is 36 rows, and 127 - 36 = 91. This note starts
    // later than the first one, so in the sorted list it is the last.
    EXPECT_EQ(roll.notes.back().pitch, 91);
}

// The distance is the sum of both directions, not the straight line. A move of 4 and 3 counts as 7
// and drags out, though its straight length is just 5; 3 and 3 counts as 6 and is still a click.
TEST(RollModel, SixPixelsIsAClickSevenADragOut)
{
    struct Case
    {
        float dx, dy;
        bool dragOut;
    };
    for (const auto c : { Case { 3, 3, false }, Case { 6, 0, false }, Case { 4, 3, true }, Case { 0, -7, true } })
    {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
        Roll roll;
        const auto start = at(gridLeft + 200.0f, roll.rowY(66));
        roll.model.press(start);
        const auto moved = at(start.x + c.dx, start.y + c.dy);
        const auto first = roll.model.drag(moved);
        EXPECT_EQ(first.dragOut, c.dragOut);
        if (c.dragOut)
        {
            EXPECT_FALSE(roll.model.drag(at(moved.x + 20.0f, moved.y)).dragOut); // asked once per press
        }
        const auto released = roll.model.release(moved);
        EXPECT_EQ(roll.notes.size(), c.dragOut ? 0u : 1u); // a drag-out adds nothing on release
        // An audition of -1 means that no pitch is to be heard. The click auditions its new note,
        // the drag-out nothing.
        EXPECT_EQ(released.audition >= 0, ! c.dragOut);
    }

    // In read-only mode a drag from a note asks for the files, and the release selects nothing.
    Roll readOnly({ note(66, 480, 480) }, 480, false);
    // The note covers 60 to 120 px of the grid, so the press at 70 lies on it and away from its
    // resize zone. The move of 20 px is well past the click limit.
    const float y = readOnly.rowY(66);
    readOnly.model.press(at(gridLeft + 70.0f, y));
    EXPECT_TRUE(readOnly.model.drag(at(gridLeft + 90.0f, y)).dragOut);
    EXPECT_EQ(readOnly.model.release(at(gridLeft + 90.0f, y)).audition, -1);
}

// The deletion happens on the press. The release that follows must do nothing more, or it would
// add or select a note at the spot just cleared.
TEST(RollModel, RightOrAltClickDeletesOnlyWhileEditing)
{
    for (const bool alt : { false, true })
    {
        Roll roll({ note(66, 480, 480), note(64, 960, 480) });
        const auto p = at(gridLeft + 70.0f, roll.rowY(66));
        const auto pressed = roll.model.press(alt ? withAlt(p) : withRight(p));
        EXPECT_TRUE(pressed.notesChanged);
        ASSERT_EQ(roll.notes.size(), 1u);
        EXPECT_EQ(roll.notes[0].pitch, 64);
        // Two notes in the copy show that the callback ran before the note was erased, which an
        // undo needs.
        EXPECT_EQ(roll.listBeforeEdit.size(), 2u);
        const auto released = roll.model.release(alt ? withAlt(p) : withRight(p));
        EXPECT_EQ(released.audition, -1);
        EXPECT_EQ(roll.notes.size(), 1u);
    }

    // Read-only: the same click neither deletes nor auditions.
    Roll readOnly({ note(66, 480, 480) }, 480, false);
    const auto p = withRight(at(gridLeft + 70.0f, readOnly.rowY(66)));
    EXPECT_FALSE(readOnly.model.press(p).notesChanged);
    EXPECT_EQ(readOnly.model.release(p).audition, -1);
    EXPECT_EQ(readOnly.model.shownNotes().size(), 1u);
    EXPECT_EQ(readOnly.beforeEdits, 0);

    // A plain click on a note selects and auditions it in both modes.
    EXPECT_EQ(readOnly.click(at(gridLeft + 70.0f, readOnly.rowY(66))).audition, 66);
}

// The dragged end is snapped, not the length: 200 px at 480 is tick 1600, which falls to 1560, and
// the note from 480 becomes 1080 long. An end at or before the start leaves one grid step.
TEST(RollModel, ResizeSnapsToTheGridAndNeverGoesBelowASixteenth)
{
    struct Case
    {
        int ppq;
        float toX;
        int duration;
    };
    // The note starts at one beat; its right edge is dragged to toX.
    const Case cases[] = {
        { 480, gridLeft + 200.0f, 1560 - 480 },                                      // 1600 ticks, down to the sixteenth grid
        { 480, gridLeft + 10.0f, 120 },                                              // left of the start: a sixteenth
        { 96, gridLeft + 10.0f, 24 },           { 96, gridLeft + 200.0f, 312 - 96 }, // 320 ticks, down to 312
        { 192, gridLeft + 200.0f, 624 - 192 },                                       // 640 ticks, down to 624
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ppq " << c.ppq << " to " << c.toX);
        Roll roll({ note(66, c.ppq, c.ppq) }, c.ppq);
        const auto r = roll.model.noteBounds(roll.notes[0]);
        // One pixel inside the right edge is within the resize zone, so this press takes hold of
        // the edge.
        const auto edge = at(r.getRight() - 1.0f, r.getCentreY());
        roll.model.press(edge);
        const auto dragged = roll.model.drag(at(c.toX, edge.y));
        // The same drag again, as a mouse sends many per press. It must not call the edit callback
        // a second time, or the copy would hold the length already changed.
        roll.model.drag(at(c.toX, edge.y));
        EXPECT_TRUE(dragged.notesChanged);
        EXPECT_EQ(roll.notes[0].duration, c.duration);
        EXPECT_EQ(roll.beforeEdits, 1); // one undo step per press
        EXPECT_EQ(roll.listBeforeEdit[0].duration, c.ppq);
        const auto released = roll.model.release(at(c.toX, edge.y));
        EXPECT_EQ(released.audition, -1); // neither selects nor adds after a resize
        EXPECT_EQ(roll.notes.size(), 1u);
    }
}

// Up and down move by a semitone, or an octave with shift; left and right by a sixteenth, or a bar
// of 4/4 with shift. Times move by that amount without snapping, so 200 goes to 320 and not to a
// grid line, and they stop at 0. A pitch is held to 24..96 after the step: 90 plus 12 is 102 and
// ends at 96.
TEST(RollModel, KeysMoveAndTransposeTheSelectedNote)
{
    struct Case
    {
        int ppq;
        Note start;
        RollKey key;
        bool shift;
        int pitch;
        int tick;
    };
    const Case cases[] = {
        { 480, note(100, 0, 480), RollKey::up, false, 96, 0 }, // outside 24..96: brought to the limit
        { 480, note(100, 0, 480), RollKey::down, false, 96, 0 },
        { 480, note(10, 0, 480), RollKey::up, false, 24, 0 },
        { 480, note(10, 0, 480), RollKey::down, true, 24, 0 },
        { 480, note(60, 0, 480), RollKey::up, true, 72, 0 },
        { 480, note(90, 0, 480), RollKey::up, true, 96, 0 },
        { 480, note(60, 200, 480), RollKey::left, true, 60, 0 }, // one bar back from 200
        { 480, note(60, 200, 480), RollKey::left, false, 60, 80 },
        { 480, note(60, 100, 480), RollKey::left, false, 60, 0 },
        { 480, note(60, 200, 480), RollKey::right, false, 60, 320 },
        { 480, note(60, 200, 480), RollKey::right, true, 60, 2120 },
        { 96, note(60, 96, 96), RollKey::right, false, 60, 120 }, // a sixteenth of 96
        { 96, note(60, 96, 96), RollKey::left, true, 60, 0 },
        { 192, note(60, 192, 96), RollKey::right, true, 60, 960 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ppq " << c.ppq << " pitch " << c.start.pitch << " key " << (int) c.key);
        Roll roll({ c.start }, c.ppq);
        // The whole range is shown so that notes at 10 and at 100 both have a row that the click
        // can reach.
        roll.model.setPitchWindow(0, 127);
        roll.click(at(roll.model.noteBounds(roll.notes[0]).getCentreX(), roll.rowY(juce::jlimit(0, 127, c.start.pitch))));
        ASSERT_EQ(roll.model.selectedIndex(), 0);
        const auto effects = roll.model.key(c.key, c.shift);
        EXPECT_TRUE(effects.consumed);
        EXPECT_EQ(effects.audition, c.pitch);
        EXPECT_EQ(roll.notes[0].pitch, c.pitch);
        EXPECT_EQ(roll.notes[0].start, c.tick);
        // The click that selects leaves the note alone, so the copy made for the key still equals
        // the starting note.
        EXPECT_EQ(roll.listBeforeEdit[0], c.start);
    }

    // No selection, read-only or another key: not consumed, nothing changes.
    Roll none({ note(60, 0, 480) });
    EXPECT_FALSE(none.model.key(RollKey::up, false).consumed);
    EXPECT_EQ(none.notes[0].pitch, 60);
}

// The list is kept in order of start, so a move can change a note's index. The selection has to
// move with it, or the next key would act on a neighbour.
TEST(RollModel, NotesStaySortedAndTheSelectionFollowsItsNote)
{
    Roll roll({ note(60, 0, 120), note(62, 240, 120), note(64, 480, 120) });
    roll.click(at(roll.model.noteBounds(roll.notes[0]).getCentreX(), roll.rowY(60)));
    ASSERT_EQ(roll.model.selectedIndex(), 0);
    for (int i = 0; i < 3; ++i)
        roll.model.key(RollKey::right, false); // 0 -> 360: past the note at 240
    ASSERT_EQ(roll.notes.size(), 3u);
    // After three steps of 120 the moved note is at 360, between the notes at 240 and 480, and its
    // index goes from 0 to 1.
    EXPECT_EQ(roll.notes[0].pitch, 62);
    EXPECT_EQ(roll.notes[1].pitch, 60);
    EXPECT_EQ(roll.notes[1].start, 360);
    EXPECT_EQ(roll.model.selectedIndex(), 1);

    // An added note early in time lands in order and is the selection.
    roll.click(at(gridLeft + 1.0f, roll.rowY(66)));
    ASSERT_EQ(roll.notes.size(), 4u);
    EXPECT_EQ(roll.notes[0].pitch, 66);
    EXPECT_EQ(roll.model.selectedIndex(), 0);
    for (size_t i = 1; i < roll.notes.size(); ++i)
        EXPECT_LE(roll.notes[i - 1].start, roll.notes[i].start);
}

// The owner changes the list directly, without a call to the model, so the selection has to be
// checked when it is read. A remembered index is not enough for that.
TEST(RollModel, AStaleSelectionIsDroppedWhenTheListChangesFromOutside)
{
    Roll roll({ note(60, 0, 480), note(62, 480, 480) });
    roll.click(at(roll.model.noteBounds(roll.notes[1]).getCentreX(), roll.rowY(62)));
    ASSERT_EQ(roll.model.selectedIndex(), 1);

    roll.notes.erase(roll.notes.begin()); // the owner replaced the melody's notes
    // Index 1 is now past the end of a list with one note.
    EXPECT_EQ(roll.model.selectedIndex(), -1);
    EXPECT_FALSE(roll.model.key(RollKey::up, false).consumed);
    EXPECT_EQ(roll.notes[0].pitch, 62);

    roll.click(at(roll.model.noteBounds(roll.notes[0]).getCentreX(), roll.rowY(62)));
    ASSERT_EQ(roll.model.selectedIndex(), 0);
    roll.notes[0].pitch = 70; // changed in place from outside
    // Index 0 is still a valid one here. The selection goes because the note there no longer
    // matches the one that was selected.
    EXPECT_EQ(roll.model.selectedIndex(), -1);
}

// The wheel has one meaning per modifier: with ctrl it zooms in time, with alt it transposes a
// note, and plain it scrolls, sideways in time and upright in pitch. A visible span of 0 stands
// for the whole content.
TEST(RollModel, WheelZoomScrollAndPitch)
{
    Roll roll({ note(60, 0, 480), note(62, 15360 - 480, 480) }); // content 15360 ticks
    auto ctrl = at(gridLeft + 480.0f, 150.0f);
    ctrl.ctrl = true;
    // A step in leaves 0.8 of the span, 15360 to 12288, so about 16 steps reach the limit of 480.
    // The rest check that it holds.
    for (int i = 0; i < 40; ++i)
        roll.model.wheel(ctrl, 0.0f, 1.0f);
    EXPECT_EQ(roll.model.visibleSpan(), 480); // zoom in stops at 480 ticks
    for (int i = 0; i < 40; ++i)
        roll.model.wheel(ctrl, 0.0f, -1.0f);
    EXPECT_EQ(roll.model.visibleSpan(), 0); // back to the whole content
    EXPECT_EQ(roll.model.scrollTick(), 0);

    // Horizontal scrolling does nothing while the whole content shows.
    EXPECT_FALSE(roll.model.wheel(at(300.0f, 150.0f), -1.0f, 0.0f).repaint);
    // Scrolling needs hidden content: this step leaves 15360 - 12288 = 3072 ticks out of view.
    roll.model.wheel(ctrl, 0.0f, 1.0f); // span 12288 around the middle
    const int before = roll.model.scrollTick();
    EXPECT_TRUE(roll.model.wheel(at(300.0f, 150.0f), -0.5f, 0.0f).repaint);
    EXPECT_GT(roll.model.scrollTick(), before);

    // Small pitch steps accumulate; wheel up shows higher pitches; the span stays.
    roll.model.setPitchWindow(60, 72);
    const float smallStep = RollModel::wheelNotch / 8.0f; // 3 / 8 of a pitch step per event
    // Each event adds 0.375 of a step: 0.375 and 0.75 move nothing, 1.125 moves the window by one.
    // Dropping the fractions would make fine wheels and touchpads do nothing.
    EXPECT_FALSE(roll.model.wheel(at(300.0f, 150.0f), 0.0f, smallStep).repaint);
    EXPECT_FALSE(roll.model.wheel(at(300.0f, 150.0f), 0.0f, smallStep).repaint);
    EXPECT_TRUE(roll.model.wheel(at(300.0f, 150.0f), 0.0f, smallStep).repaint);
    EXPECT_EQ(roll.model.lowPitch(), 61);
    EXPECT_EQ(roll.model.highPitch(), 73);
    roll.model.wheel(at(300.0f, 150.0f), 0.0f, RollModel::wheelNotch); // one notch: 3 steps
    EXPECT_EQ(roll.model.lowPitch(), 64);

    // Alt + wheel transposes the note under the mouse within 24..96.
    auto alt = withAlt(at(roll.model.noteBounds(roll.notes[0]).getCentreX() + 1.0f, 0.0f));
    // The window is set before the y is taken, because the row of pitch 60 lies elsewhere once the
    // window changes.
    roll.model.setPitchWindow(55, 67);
    alt.y = roll.rowY(60);
    // With alt a whole notch is one semitone, not the three rows it scrolls. The transposed note
    // also becomes the selection.
    const auto effects = roll.model.wheel(alt, 0.0f, -RollModel::wheelNotch);
    EXPECT_EQ(roll.notes[0].pitch, 59);
    EXPECT_EQ(effects.audition, 59);
    EXPECT_EQ(roll.model.selectedIndex(), 0);
}

// A drag that starts on the keyboard changes how many pitches are shown: down shows more, up
// fewer. However far the mouse goes, the window stays within 0..127 and keeps at least seven rows.
// The release must not count as a click in the grid.
TEST(RollModel, KeyboardColumnZoomKeepsTheWindowInRange)
{
    Roll roll;
    roll.model.press(at(20.0f, 100.0f));
    roll.model.drag(at(20.0f, 100.0f + 4.0f * 200.0f)); // far down: the whole range
    EXPECT_EQ(roll.model.lowPitch(), 0);
    EXPECT_EQ(roll.model.highPitch(), 127);
    roll.model.drag(at(20.0f, 100.0f - 4.0f * 200.0f)); // far up: the narrowest window
    EXPECT_EQ(roll.model.highPitch() - roll.model.lowPitch(), 6);
    roll.model.release(at(20.0f, 0.0f));
    EXPECT_TRUE(roll.notes.empty());
}

// Sends events in an arbitrary order, among them drags and releases without a press and points
// outside the component, and checks the view and the list after each one. The fixed seed makes a
// failure repeat on the same build.
TEST(RollModel, RandomWheelZoomAndDragSequencesKeepTheViewInRange)
{
    std::mt19937 random(20261226);
    std::uniform_real_distribution<float> xs(-20.0f, (float) rollWidth + 20.0f), ys(-10.0f, (float) rollHeight + 10.0f);
    std::uniform_real_distribution<float> delta(-1.5f, 1.5f);
    std::uniform_int_distribution<int> action(0, 9), coin(0, 1);
    for (const int ppq : { 480, 96, 192 })
    {
        // The second note ends at beat 21, past the four bars of an empty roll, so the content is
        // longer than the default.
        Roll roll({ note(60, 0, ppq), note(70, ppq * 20, ppq) }, ppq);
        for (int step = 0; step < 3000; ++step)
        {
            auto p = at(xs(random), ys(random));
            // The second draw happens just when the coin shows 1, so reordering these conditions
            // changes every later event of the sequence.
            p.ctrl = coin(random) == 1 && action(random) < 4;
            p.shift = coin(random) == 1 && action(random) < 3;
            p.alt = action(random) == 0;
            p.rightButton = action(random) == 0;
            switch (action(random))
            {
                case 0:
                case 1:
                case 2:
                // The language leaves open which argument draws first, so another compiler may run
                // a different sequence from the same seed.
                case 3: roll.model.wheel(p, coin(random) ? delta(random) : 0.0f, delta(random)); break;
                case 4: roll.model.press(p); break;
                case 5:
                case 6: roll.model.drag(p); break;
                case 7: roll.model.release(p); break;
                case 8: roll.model.key((RollKey) (step % 5), p.shift); break;
                default: roll.model.setCursorFromX(p.x); break;
            }
            const auto& m = roll.model;
            ASSERT_LE(0, m.lowPitch());
            ASSERT_LE(m.lowPitch(), m.highPitch());
            ASSERT_LE(m.highPitch(), 127);
            ASSERT_GE(m.scrollTick(), 0);
            // A span of 0 shows everything and adds nothing to the sum; otherwise the view must
            // end within the content.
            ASSERT_LE(m.scrollTick() + (m.visibleSpan() > 0 ? m.visibleSpan() : 0), m.contentLength());
            ASSERT_GE(m.visibleSpan(), 0);
            // Strictly less: a zoom that reaches the whole content has to be stored as 0, not as
            // the content's length.
            ASSERT_LT(m.visibleSpan(), m.contentLength());
            ASSERT_GE(m.cursorTick(), 0);
            ASSERT_LE(m.cursorTick(), m.contentLength() + ppq);
            for (size_t i = 1; i < roll.notes.size(); ++i)
                ASSERT_LE(roll.notes[i - 1].start, roll.notes[i].start);
            for (const auto& n : roll.notes)
                ASSERT_GE(n.duration, 1);
        }
    }
}

// Loading notes places the window. If the notes do not fit it, it is centred on the middle of the
// lowest and highest pitch; at the end of the range it is shifted, not cut, so 121..133 becomes
// 115..127.
TEST(RollModel, FitPitchWindowKeepsTheSpan)
{
    Roll roll({ note(30, 0, 480), note(40, 480, 480) });
    EXPECT_EQ(roll.model.lowPitch(), 29); // (30 + 40) / 2 - 12 / 2
    EXPECT_EQ(roll.model.highPitch(), 41);
    Roll high({ note(127, 0, 480) });
    EXPECT_EQ(high.model.lowPitch(), 115);
    EXPECT_EQ(high.model.highPitch(), 127);
    Roll inside({ note(64, 0, 480) });
    // 64 already fits in the starting window 60..72, so the window stays; centring would have
    // given 58.
    EXPECT_EQ(inside.model.lowPitch(), 60);
}

// The octave is pitch / 12 - 2, so 120 gives 8, and other keys get no label. -12 is a multiple of
// 12 as well, so the range has to be checked apart from that.
TEST(RollModel, KeyboardNamesTheCsWithC3AtSixty)
{
    struct Case
    {
        int pitch;
        const char* label;
    };
    for (const auto c : { Case { 60, "C3" }, Case { 0, "C-2" }, Case { 48, "C2" }, Case { 120, "C8" }, Case { 61, "" },
                          Case { 59, "" }, Case { 128, "" }, Case { -12, "" } })
        EXPECT_EQ(RollModel::keyLabel(c.pitch), juce::String(c.label)) << c.pitch;
}

// Notes from 48 to 84 span 36 semitones, more than the usual window of 12, so it grows to their
// range and one row on each side.
TEST(RollModel, FitPitchWindowHoldsEveryNoteOverThreeOctavesAndNarrowsAgain)
{
    Roll wide({ note(48, 0, 480), note(60, 480, 480), note(72, 960, 480), note(84, 1440, 480) });
    EXPECT_EQ(wide.model.lowPitch(), 47) << "a row to spare below the lowest note";
    EXPECT_EQ(wide.model.highPitch(), 85) << "and above the highest";
    for (const auto& n : wide.notes)
        EXPECT_GE(wide.model.rowTop(n.pitch), (float) wide.model.gridArea().getY()) << n.pitch;

    // A melody of a third afterwards gets the octave-and-a-semitone window again, not the wide one.
    wide.notes = { note(60, 0, 480), note(64, 480, 480) };
    // The window 47..85 already holds 60 and 64. A test that just asked whether the notes fit
    // would keep it, so loading has to narrow it too.
    wide.model.editNotes(&wide.notes, 480, 4);
    EXPECT_EQ(wide.model.highPitch() - wide.model.lowPitch(), RollModel::minimumPitchSpan);
    EXPECT_LE(wide.model.lowPitch(), 60);
    EXPECT_GE(wide.model.highPitch(), 64);

    // The whole range: the window reaches both ends and stays within 0..127.
    Roll all({ note(0, 0, 480), note(127, 480, 480) });
    // The spare row on each side would give -1 and 128, so both ends are held to the range.
    EXPECT_EQ(all.model.lowPitch(), 0);
    EXPECT_EQ(all.model.highPitch(), 127);
}

// Lines are thinned by their distance in pixels: first the sixteenths go, then the beats, then
// bars are skipped. For 200 bars on 400 px a bar is 2 px, so every second one gives the 4 px
// needed.
TEST(RollModel, GridLinesStayFourPixelsApartAtTenAndTwoHundredBars)
{
    struct Case
    {
        int bars;
        int gridWidth;
        bool beats, steps;
        int barStep; // every how many bars a line is drawn
    };
    // 4/4 at 480 per quarter. 10 bars on 960 px: 96 px a bar, 24 a beat, 6 a sixteenth;
    // on 400 px the sixteenths (2.5 px) go. 200 bars on 960 px: 4.8 px a bar, no beats;
    // on 400 px (2.1 px a bar) every other bar.
    const Case cases[] = {
        { 10, 960, true, true, 1 }, { 10, 400, true, false, 1 }, { 200, 960, false, false, 1 }, { 200, 400, false, false, 2 }
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bars << " bars on " << c.gridWidth << " px");
        // The second note ends exactly at the last bar's end, so the content is that many bars and
        // the expected counts are exact.
        Roll roll({ note(60, 0, 480), note(62, c.bars * 1920 - 480, 480) }, 480, false);
        roll.model.setSize(52 + c.gridWidth, rollHeight);
        const auto lines = roll.model.gridLines();
        ASSERT_FALSE(lines.empty());
        int bars = 0, beats = 0, steps = 0;
        for (size_t i = 0; i < lines.size(); ++i)
        {
            if (i > 0)
            {
                // Neighbours are compared whatever their kind, so a bar line must replace the beat
                // and step lines at its tick: two lines in one place would be 0 px apart.
                EXPECT_GE(lines[i].x - lines[i - 1].x, RollModel::minimumGridPixels) << "line " << i;
            }
            switch (lines[i].kind)
            {
                case RollGridLine::bar:
                    ++bars;
                    EXPECT_EQ(lines[i].tick % (1920 * c.barStep), 0);
                    break;
                case RollGridLine::beat: ++beats; break;
                case RollGridLine::step: ++steps; break;
            }
        }
        // Ten bars have 11 lines; 200 bars with every second drawn have 200 / 2 + 1 = 101.
        EXPECT_EQ(bars, c.bars / c.barStep + 1) << "every shown bar, the end included";
        EXPECT_EQ(beats > 0, c.beats);
        EXPECT_EQ(steps > 0, c.steps);
    }
}

TEST(RollModel, ThePitchUnderTheMouseIsTheNotesOrTheRows)
{
    Roll roll({ note(64, 0, 1920) });
    const float noteX = roll.model.tickToX(960);
    // The comma operator runs hoverAt before hoverPitch is read, and the inner parentheses keep
    // the macro from taking the two as separate arguments.
    EXPECT_EQ((roll.model.hoverAt(noteX, roll.rowY(64)), roll.model.hoverPitch()), 64) << "over the note";
    EXPECT_EQ((roll.model.hoverAt(noteX, roll.rowY(66)), roll.model.hoverPitch()), 66) << "over an empty row";
    EXPECT_EQ((roll.model.hoverAt(10.0f, roll.rowY(62)), roll.model.hoverPitch()), 62) << "over the keyboard";
    EXPECT_EQ((roll.model.hoverAt(noteX, 30.0f), roll.model.hoverPitch()), -1) << "over the ruler";
    // Hovers over the note again first, because the ruler has just left the pitch at -1 and
    // hoverOff would have nothing to clear.
    roll.model.hoverAt(noteX, roll.rowY(64));
    roll.model.hoverOff();
    EXPECT_EQ(roll.model.hoverPitch(), -1);
}
