// The real piano-roll component driven through its mouse, wheel and key
// handlers with built events: callbacks and their order, transport buttons,
// layout, and painting (written as artefacts).
#include "editor/MidiRoll.h"

#include "editor/TessLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using engine::Note;

// Only pitch, start and duration are set; the other fields keep the defaults of engine::Note.
// Start and duration are in ticks, at the 480 per quarter that these tests pass to the roll.
Note note(int pitch, int start, int duration)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    return n;
}

// Builds an event as the message loop would deliver it, with `c` as both the target and the
// originator. A `down` left at the origin means that no press point was given, so the press is
// taken to be at `position`. A drag must therefore pass its start point explicitly, and a press at
// exactly (0, 0) cannot be expressed.
juce::MouseEvent mouseAt(juce::Component& c, juce::Point<float> position, juce::ModifierKeys mods = {},
                         juce::Point<float> down = {}, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                            down.isOrigin() ? position : down, now, 1, dragged);
}

juce::File artefact(const juce::String& name)
{
    const juce::File folder(TESSARAN_ARTEFACT_DIR);
    folder.createDirectory();
    return folder.getChildFile(name);
}

// Deletes the old file first because a FileOutputStream opens an existing file at its end, and the
// new image would follow the old bytes. The ASSERT leaves the function early, which GoogleTest
// allows only in a function that returns void.
void writePng(const juce::Image& image, const juce::String& name)
{
    const auto file = artefact(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    juce::PNGImageFormat().writeImageToStream(image, out);
}

// The look and feel is declared before the roll, so it is destroyed after it. The destructor still
// detaches it first, since a component must not keep a pointer to a look and feel that is about to
// go.
struct RollOnLookAndFeel
{
    RollOnLookAndFeel()
    {
        roll.setLookAndFeel(&lookAndFeel);
        roll.setSize(52 + 960, 44 + 240);
    }
    ~RollOnLookAndFeel() { roll.setLookAndFeel(nullptr); }

    TessLookAndFeel lookAndFeel;
    MidiRoll roll;
};
}

TEST(MidiRoll, CallbacksRunInOrderAndReplaceTheRepaint)
{
    RollOnLookAndFeel fixture;
    auto& roll = fixture.roll;
    engine::NoteList melody;
    roll.editNotes(&melody, 480, 4);

    // Each entry holds the number of notes at the moment of the call. "before:0" thus proves that
    // onBeforeEdit runs while the melody is still unchanged, which is what an undo snapshot needs,
    // and "changed:1" that the note is in by then.
    std::vector<juce::String> calls;
    roll.onBeforeEdit = [&] { calls.push_back("before:" + juce::String((int) melody.size())); };
    roll.onAudition = [&](int pitch) { calls.push_back("audition:" + juce::String(pitch)); };
    roll.onNotesChanged = [&] { calls.push_back("changed:" + juce::String((int) melody.size())); };
    roll.onSeek = [&](int tick) { calls.push_back("seek:" + juce::String(tick)); };
    roll.defaultLength = 240;

    const juce::Point<float> p(52.0f + 100.0f, roll.getModel().rowTop(64) + 5.0f);
    roll.mouseDown(mouseAt(roll, p));
    roll.mouseUp(mouseAt(roll, p));
    ASSERT_EQ(melody.size(), 1u);
    EXPECT_EQ(melody[0].duration, 240);
    EXPECT_EQ(calls, (std::vector<juce::String> { "before:0", "audition:64", "changed:1" }));

    calls.clear();
    // The arrow key acts on the note just added, so this step relies on the click having left it
    // selected. It moves from 64 to 65 and the new pitch is the one auditioned.
    EXPECT_TRUE(roll.keyPressed(juce::KeyPress(juce::KeyPress::upKey)));
    EXPECT_EQ(calls, (std::vector<juce::String> { "before:1", "audition:65", "changed:1" }));
    EXPECT_FALSE(roll.keyPressed(juce::KeyPress('a')));

    calls.clear();
    // y = 30 lies above the grid, which the fixture starts at 44. A click there moves the cursor
    // and seeks, but makes no edit: no "before" or "changed" entry may appear.
    const juce::Point<float> ruler(52.0f + 122.0f, 30.0f);
    roll.mouseDown(mouseAt(roll, ruler));
    roll.mouseUp(mouseAt(roll, ruler));
    EXPECT_EQ(calls, (std::vector<juce::String> { "seek:960" }));
    EXPECT_EQ(roll.getCursor(), 960);

    // Right-click deletes on the press.
    calls.clear();
    // The row is 65 because the arrow key moved the note up, and the extra 10 px keep the point
    // inside the note. Deleting auditions nothing.
    const juce::Point<float> onNote(52.0f + 100.0f + 10.0f, roll.getModel().rowTop(65) + 5.0f);
    roll.mouseDown(mouseAt(roll, onNote, juce::ModifierKeys::rightButtonModifier));
    roll.mouseUp(mouseAt(roll, onNote, juce::ModifierKeys::rightButtonModifier));
    EXPECT_TRUE(melody.empty());
    EXPECT_EQ(calls, (std::vector<juce::String> { "before:1", "changed:0" }));
}

TEST(MidiRoll, DragOutAsksTheProviderOncePerPress)
{
    RollOnLookAndFeel fixture;
    auto& roll = fixture.roll;
    engine::NoteList melody { note(66, 480, 480) };
    roll.editNotes(&melody, 480, 4);
    int asked = 0;
    // The provider only counts and names a path. Nothing here depends on the file existing.
    roll.dragFilesProvider = [&](juce::StringArray& files) {
        ++asked;
        files.add("/nowhere/melodia_base.mid");
        return true;
    };
    const juce::Point<float> start(52.0f + 300.0f, 150.0f);
    roll.mouseDown(mouseAt(roll, start));
    // A move of (3, 3), 4.24 px in all, is still a click, while (4, 3), exactly 5 px, starts the
    // drag-out. The move to 40 px belongs to the same press and must not ask again.
    roll.mouseDrag(mouseAt(roll, start + juce::Point<float>(3.0f, 3.0f), {}, start, true));
    EXPECT_EQ(asked, 0);
    roll.mouseDrag(mouseAt(roll, start + juce::Point<float>(4.0f, 3.0f), {}, start, true));
    roll.mouseDrag(mouseAt(roll, start + juce::Point<float>(40.0f, 3.0f), {}, start, true));
    EXPECT_EQ(asked, 1);
    roll.mouseUp(mouseAt(roll, start + juce::Point<float>(40.0f, 3.0f), {}, start, true));
    EXPECT_EQ(melody.size(), 1u); // the release after a drag-out adds nothing
}

TEST(MidiRoll, TransportButtonsAndTheirLayout)
{
    RollOnLookAndFeel fixture;
    auto& roll = fixture.roll;
    int played = 0, paused = 0, stopped = 0;
    roll.onPlay = [&] { ++played; };
    roll.onPause = [&] { ++paused; };
    roll.onStop = [&] { ++stopped; };

    roll.setSize(400, 300);
    // 392 / 3 gives 130, so the first two buttons are 130 px wide at x = 4 and x = 134. The last
    // starts at 264 and takes the rounding remainder, 134 px, ending 2 px from the right edge.
    const int c = (400 - 8) / 3;
    EXPECT_EQ(roll.getPlayButton().getBounds(), juce::Rectangle<int>(4, 3, c, 20));
    EXPECT_EQ(roll.getPauseButton().getBounds(), juce::Rectangle<int>(c + 4, 3, c, 20));
    EXPECT_EQ(roll.getStopButton().getBounds(), juce::Rectangle<int>(2 * c + 4, 3, 400 - 2 * c - 6, 20));

    // Calling onClick directly skips the button's own toggling, so the state checked next was set
    // by the roll's handler.
    roll.getPlayButton().onClick();
    EXPECT_EQ(played, 1);
    EXPECT_TRUE(roll.getPlayButton().getToggleState()); // only the owner's timer turns it off
    roll.getPauseButton().onClick();
    roll.getStopButton().onClick();
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(stopped, 1);
    EXPECT_TRUE(roll.getPlayButton().getToggleState());

    // 90 px is the smallest width that shows the buttons. There each third is 82 / 3 = 27 px and
    // the last button gets 30.
    roll.setSize(89, 300);
    EXPECT_FALSE(roll.getPlayButton().isVisible());
    roll.setSize(90, 300);
    EXPECT_TRUE(roll.getStopButton().isVisible());
    EXPECT_EQ(roll.getStopButton().getWidth(), 90 - 2 * 27 - 6);
}

TEST(MidiRoll, PaintsTheEmptyEditableAndReadOnlyRolls)
{
    RollOnLookAndFeel fixture;
    auto& roll = fixture.roll;
    roll.setSize(680, 330);

    engine::NoteList melody;
    roll.editNotes(&melody, 480, 4);
    const auto empty = roll.createComponentSnapshot(roll.getLocalBounds(), true);
    writePng(empty, "roll-empty-edit.png");

    for (int i = 0; i < 24; ++i)
        melody.push_back(note(58 + (i * 5) % 14, i * 240, 240 - (i % 3) * 60));
    roll.editNotes(&melody, 480, 4);
    roll.getModel().setCursorFromX(300.0f);
    roll.repaint();
    const auto editing = roll.createComponentSnapshot(roll.getLocalBounds(), true);
    writePng(editing, "roll-editing.png");

    // The notes are drawn in light green inside the grid, and the keyboard is on the left.
    const auto& model = roll.getModel();
    const auto r = model.noteBounds(melody[3]);
    const auto inside = editing.getPixelAt((int) r.getCentreX(), (int) r.getCentreY());
    EXPECT_EQ(inside.getGreen(), 0xee) << inside.toDisplayString(true);
    const auto whiteKey = editing.getPixelAt(40, (int) (model.rowTop(60) + model.rowHeight() / 2));
    EXPECT_GT(whiteKey.getBrightness(), 0.7f);

    // A whole register in a low roll: rows under the label height get the pill; nothing outside.
    std::vector<Note> score;
    // Pitches run from 30 to 89 and each note lasts 110 of its 120 ticks. With the window at 20 to
    // 100 the rows come out under 5 px high.
    for (int i = 0; i < 400; ++i)
        score.push_back(note(30 + (i * 7) % 60, i * 120, 110));
    roll.setNotes(score, 480, 3);
    roll.setBarStarts({});
    roll.getModel().setPitchWindow(20, 100);
    roll.setPlayhead(4000);
    roll.repaint();
    const auto readOnly = roll.createComponentSnapshot(roll.getLocalBounds(), true);
    writePng(readOnly, "roll-read-only.png");
    // Note 20 is pitch 50 at ticks 2400 to 2510, well clear of the playhead at 4000, so the pixel
    // at its centre shows the note's own colour.
    const auto sky = readOnly.getPixelAt((int) model.noteBounds(score[20]).getCentreX(),
                                         (int) model.noteBounds(score[20]).getCentreY());
    EXPECT_EQ(sky.getBlue(), 0xeb) << sky.toDisplayString(true);
}
