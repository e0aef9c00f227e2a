// The Melodía base tab's controller on a real processor, without a window: the
// generator's settings as stored, "Generar base" with the list values, the metre
// as an undoable edit of the melody, the edit run after roll edits, the playback and the drag.
#include "editor/BaseGenController.h"

#include "tests/editor/ControllerTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
struct BaseGenControllerTest : controller_test::ControllerTest<BaseGenController>
{
    // Returns a copy made under the state lock, so a test can inspect it, or compare it with a
    // later one, without holding the lock.
    engine::Melody melody()
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        return processor.melody;
    }
};
}

TEST_F(BaseGenControllerTest, SettingsAreStoredWithoutAnUndoStepAndReadBack)
{
    // Counted before the six setters, so a step recorded by any one of them would show in the
    // comparison below.
    const int before = undoSteps();
    controller.setTonic(7);
    controller.setScale(2);
    controller.setPhrase(8);
    controller.setDensity(3);
    controller.setRandomness(0.25);
    controller.setSteps(0.9);
    EXPECT_EQ(undoSteps(), before);

    const auto s = controller.settings();
    EXPECT_EQ(s.tonic, 7);
    EXPECT_EQ(s.scale, 2);
    EXPECT_EQ(s.phrase, 8);
    EXPECT_EQ(s.density, 3);
    EXPECT_DOUBLE_EQ(s.randomness, 0.25);
    EXPECT_DOUBLE_EQ(s.steps, 0.9);
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        EXPECT_EQ(processor.editorSettings.tonica, 7);
        EXPECT_EQ(processor.editorSettings.densidad, 3);
        // A metre travels as one number, numerator * 100 + denominator: 4/4 is 404 and 7/8 is 708.
        EXPECT_EQ(s.metre, processor.melody.timeNum * 100 + processor.melody.timeDen);
    }
}

TEST_F(BaseGenControllerTest, GenerateBaseTakesTheListValuesAndSumsUpTheMelody)
{
    EXPECT_FALSE(controller.hasMelody());
    // The scale is not set here, so the default applies; the pitch check below relies on that
    // being scale 0.
    BaseGenController::Settings chosen;
    chosen.tonic = 2;
    chosen.phrase = 8;
    chosen.density = 3;
    chosen.metre = 304;
    const auto outcome = controller.generateBase(chosen);
    ASSERT_TRUE(outcome.ok);
    EXPECT_TRUE(controller.hasMelody());
    const auto m = melody();
    EXPECT_EQ(m.timeNum, 3);
    EXPECT_EQ(m.timeDen, 4);
    EXPECT_EQ(outcome.status, trString("Base: ") + juce::String((int) m.notes.size()) + trString(" notas, ")
                                  + juce::String(m.bars) + trString(" compases"));
    EXPECT_EQ(outcome.status, controller.baseSummary());

    // The list values reach the engine: eight bars of 3/4, every note in D major (scale 0).
    EXPECT_EQ(m.bars, 8);
    // Pitch classes of the major steps 0, 2, 4, 5, 7, 9, 11 raised by the tonic 2; the last, 13,
    // wraps to 1.
    const std::set<int> dMajor = { 2, 4, 6, 7, 9, 11, 1 };
    for (const auto& n : m.notes)
        EXPECT_EQ(dMajor.count(n.pitch % 12), 1u) << n.pitch;
    EXPECT_EQ(m.notes.front().pitch % 12, 2) << "the melody starts on its tonic";
}

TEST_F(BaseGenControllerTest, MetreIsAnUndoableEditAndRollEditsRecordOneStepPerRun)
{
    ASSERT_TRUE(controller.generateBase({}).ok);
    // 0 holds no valid metre and is refused. It is tried before the undo count is taken, so the
    // counts below start from the accepted edit.
    EXPECT_FALSE(controller.setMetre(0).ok);

    const int before = undoSteps();
    const auto outcome = controller.setMetre(708);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(undoSteps(), before + 1);
    auto m = melody();
    EXPECT_EQ(m.timeNum, 7);
    EXPECT_EQ(m.timeDen, 8);
    EXPECT_EQ(m.beats, 3) << "7/8: three whole beats";
    EXPECT_EQ(outcome.status, controller.baseSummary());

    // Roll edits after the metre belong to its run; a new run after it ended records again.
    later();
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        // Writes to the melody directly, as the roll does, then reports it through
        // baseNotesEdited(). A 7/8 bar is counted as 7 * 240 = 1680 ticks, so the note starts 9600
        // ticks, more than five bars, past the end.
        processor.melody.notes.push_back({ 60, m.bars * 7 * 240 + 9600, 240, 90, 0, 0 });
    }
    EXPECT_TRUE(controller.baseNotesEdited().ok);
    // Still one step, although later() has moved the clock on: the run opened by setMetre() lasts
    // until it is ended, not until some time has passed.
    EXPECT_EQ(undoSteps(), before + 1);
    EXPECT_GT(melody().bars, m.bars) << "the bars follow a note beyond them";
    // Ending the run is what makes the next edit record. The notes do not change between the two
    // reports, so the second step comes from the new run alone.
    controller.baseEditRun().end();
    later();
    controller.baseNotesEdited();
    EXPECT_EQ(undoSteps(), before + 2);
}

TEST_F(BaseGenControllerTest, DragGivesTheBaseMelodyFileOnlyWhenThereIsOne)
{
    juce::StringArray files;
    // Asked before anything is generated: without a melody the call must refuse and leave the list
    // untouched, so no empty drag starts.
    EXPECT_FALSE(controller.provideDragFiles(files));
    EXPECT_TRUE(files.isEmpty());
    ASSERT_TRUE(controller.generateBase({}).ok);
    ASSERT_TRUE(controller.provideDragFiles(files));
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(juce::File(files[0]).existsAsFile());
    EXPECT_FALSE(controller.isPlaying());
    // -1 is the playhead's value when nothing plays; 0 would be a real position.
    EXPECT_EQ(controller.playhead(), -1);
}

TEST_F(BaseGenControllerTest, PlayStartsTheBaseMelodyAtTheCursorAndResumesAPause)
{
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        for (int i = 0; i < 4; ++i)
            processor.melody.notes.push_back({ 60 + 2 * i, i * 240, 240, 90, 0, 0 });
        processor.melody.ppq = 240;
        auto settings = processor.getGenerationSettings();
        settings.tempo = 96;
        processor.applyGenerationSettings(settings);
    }
    // Kept apart from the processor so that the player's notes can be compared without taking the
    // state lock inside the playback lock.
    const auto notes = melody().notes;

    EXPECT_TRUE(controller.play(480).ok);
    EXPECT_TRUE(controller.isPlaying());
    EXPECT_EQ(controller.playhead(), 480);
    {
        // The player's notes, tempo and events are read under the playback lock, which is separate
        // from the state lock that covers the melody.
        const juce::ScopedLock lock(processor.playbackLock);
        EXPECT_EQ(processor.player.notes, notes) << "the base melody, as it is";
        EXPECT_EQ(processor.player.ppq, 240);
        EXPECT_EQ(processor.player.tempo, 96);
        EXPECT_TRUE(processor.player.events.empty()) << "no controller lanes";
    }

    // 600 differs from both the first start, 480, and the cursor passed next, 0, so the position
    // after resuming shows which of the three was used.
    controller.seek(600);
    controller.pause();
    EXPECT_TRUE(controller.isPlaying()) << "paused counts as playing for the play button";
    EXPECT_TRUE(controller.play(0).ok);
    EXPECT_TRUE(processor.player.playing.load());
    EXPECT_EQ(controller.playhead(), 600) << "resumed where it paused, not from the cursor";

    controller.stop();
    EXPECT_FALSE(controller.isPlaying());
    EXPECT_EQ(controller.playhead(), -1);
}
