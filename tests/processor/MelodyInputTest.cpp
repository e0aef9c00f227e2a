// The base melody's input paths on a real processor: live capture played
// through processBlock and drained by stopCapture, import of MIDI files that
// mido writes at test time, feeding the learned style, the clock-seeded
// generation, the bar counts and the bar lines of the last piece.
#include "processor/TessaranProcessor.h"

#include "engine/BaseMelodyInput.h"
#include "engine/Catalogues.h"
#include "engine/LearnedStyleModel.h"
#include "engine/MelodyGenerator.h"
#include "translation/Translation.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
//==============================================================================
// Capture through the audio block

constexpr double captureRate = 48000.0;
constexpr int samplesPerTick = 50; // 48000 Hz, 480 per quarter, 120 bpm: 0.02 ticks per sample

// One scripted keyboard event. The tick counts from the start of the take at 480 per quarter, and
// playThroughBlocks turns it into a sample position. For a note-off the velocity here is not used.
struct Played
{
    int tick;
    int note;
    int velocity; // 0 with on = a note-on of velocity 0
    bool on;
};

// What expectNotes compares for one note, in ticks. Part and articulation have no field because
// expectNotes requires 0 for both.
struct Expected
{
    int pitch;
    int start;
    int duration;
    int velocity;
};

// The rate given to prepareToPlay must be captureRate, since samplesPerTick is worked out from it.
// With another rate the ticks that the tests expect would no longer match the sample positions
// sent.
std::unique_ptr<TessaranProcessor> preparedProcessor()
{
    auto p = std::make_unique<TessaranProcessor>();
    p->prepareToPlay(captureRate, 512);
    return p;
}

/** Plays the events through processBlock in blocks of `blockSize`, from the
    block after startCapture on, one block past the last event. */
void playThroughBlocks(TessaranProcessor& p, const std::vector<Played>& events, int blockSize = 512)
{
    // Finds the furthest event by scanning, so the list need not be sorted. An empty list leaves
    // 0, and the loop below then still sends one silent block.
    long long lastSample = 0;
    for (const auto& e : events)
        lastSample = std::max(lastSample, static_cast<long long>(e.tick) * samplesPerTick);

    juce::AudioBuffer<float> audio(2, blockSize);
    // The last block sent is the one that holds the last event. At 512 samples an event at tick 10
    // (sample 500) needs one block, and one at tick 100 (sample 5000) needs ten, the tenth
    // starting at 4608.
    for (long long blockStart = 0; blockStart <= lastSample; blockStart += blockSize)
    {
        juce::MidiBuffer midi;
        for (const auto& e : events)
        {
            const long long at = static_cast<long long>(e.tick) * samplesPerTick;
            // The window is half open: an event exactly at the end of a block belongs to the next
            // one, so no event is sent twice or lost on a boundary.
            if (at < blockStart || at >= blockStart + blockSize)
                continue;
            // The cast picks the overload that takes a raw velocity byte; a plain int would be
            // ambiguous between that one and the float overload. A velocity of 0 goes out as a
            // real note-on with velocity 0, which some cases rely on.
            const auto message = e.on ? juce::MidiMessage::noteOn(1, e.note, static_cast<juce::uint8>(e.velocity))
                                      : juce::MidiMessage::noteOff(1, e.note, static_cast<juce::uint8>(64));
            // MidiBuffer positions count from the start of the block. Sample 5000 in the block
            // from 4608 goes in at 392. Events at the same position keep the order in which they
            // were added.
            midi.addEvent(message, static_cast<int>(at - blockStart));
        }
        // The buffer is reused, so whatever the processor wrote into it would otherwise come back
        // as input in the next block.
        audio.clear();
        p.processBlock(audio, midi);
    }
}

// Compares position by position, so the expected notes must be listed in the order in which the
// melody holds them.
void expectNotes(const engine::NoteList& notes, const std::vector<Expected>& expected, const char* what)
{
    // This has to be fatal, because the loop below indexes both lists by the expected size. A
    // fatal failure leaves this helper only; the calling test goes on.
    ASSERT_EQ(notes.size(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(notes[i].pitch, expected[i].pitch) << what << ", note " << i;
        EXPECT_EQ(notes[i].start, expected[i].start) << what << ", note " << i;
        EXPECT_EQ(notes[i].duration, expected[i].duration) << what << ", note " << i;
        EXPECT_EQ(notes[i].velocity, expected[i].velocity) << what << ", note " << i;
        EXPECT_EQ(notes[i].part, 0) << what << ", note " << i;
        EXPECT_EQ(notes[i].articulation, 0) << what << ", note " << i;
    }
}

/** The process-wide model starts every test empty and enabled. */
class MelodyInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        engine::LearnedStyleModel::instance().forget();
        engine::LearnedStyleModel::instance().setEnabled(true);
    }
    // Empties the model again, so that tests outside this fixture in the same process do not find
    // what was learned here.
    void TearDown() override { engine::LearnedStyleModel::instance().forget(); }
};

// Counts learned steps between successive notes, not the notes themselves: a line of six notes one
// semitone apart gives 5.
std::int64_t learnedPairs() { return engine::LearnedStyleModel::instance().noteCount(); }

//==============================================================================
// MIDI files written by mido

class MelodyImport : public MelodyInput
{
protected:
    // Runs once before the first test of the suite and writes the files that its tests read. The
    // folder must exist before the script starts, since it is handed over as the last argument.
    static void SetUpTestSuite()
    {
        // Inside this program's own temporary HOME: test programs run side by side, and a
        // shared temporary folder could be taken or removed by another one.
        folder() = juce::File(juce::String(testing_support::temporaryHome())).getNonexistentChildFile("melody-import", "");
        ASSERT_TRUE(folder().createDirectory().wasOk());
        const auto script = juce::File(TESSARAN_TEST_DATA).getChildFile("processor/melody_import_fixtures.py");
        juce::ChildProcess python;
        ASSERT_TRUE(python.start(juce::StringArray { TESSARAN_PYTHON, script.getFullPathName(), folder().getFullPathName() }));
        // Reading comes before waiting: a child that fills its output pipe while nobody reads
        // would block and never finish. The text is kept so that a failing script explains itself
        // in the assertion below.
        const auto output = python.readAllProcessOutput();
        ASSERT_TRUE(python.waitForProcessToFinish(60000));
        ASSERT_EQ(python.getExitCode(), 0u) << output;
    }

    // Also removes what the tests themselves put there, such as the cut and damaged copies and the
    // FIFO.
    static void TearDownTestSuite() { folder().deleteRecursively(); }

    // Returns a reference so that SetUpTestSuite can assign the path. The static inside is built
    // on first use and then shared by the tests of the suite.
    static juce::File& folder()
    {
        static juce::File f;
        return f;
    }

    static juce::File fixture(const char* name) { return folder().getChildFile(name); }

    /** A melody and imported parts that the tests recognise. */
    static void setRecognisableMelody(TessaranProcessor& p)
    {
        // Starts from a new melody, so that a processor used for several rounds keeps no metre or
        // resolution from an earlier import.
        p.melody = engine::Melody();
        for (int i = 0; i < 5; ++i)
            p.melody.notes.push_back({ 50 + i, i * 240, 240, 77, 0, 0 });
        // These values deliberately do not follow from the notes: five notes of 240 ticks end at
        // 1200, less than one 4/4 bar, so a recount would replace the 7 and be noticed.
        p.melody.bars = 7;
        p.melody.root = 3;
        p.melody.scale = 5;
        engine::ImportedPart part;
        part.name = "antes";
        part.notes.push_back({ 40, 0, 480, 90, 0, 0 });
        p.importedParts = { part };
    }

    // Not prepared for playback, which an import does not need. The fields are set directly, so
    // the undo list is still empty, as the default of expectUnchanged assumes.
    static std::unique_ptr<TessaranProcessor> processorWithMelody()
    {
        auto p = std::make_unique<TessaranProcessor>();
        setRecognisableMelody(*p);
        return p;
    }

    // The counterpart of setRecognisableMelody; the two must change together. Pitch 54 is its
    // fifth note, 50 + 4. Pass undoSteps when the processor already holds snapshots from earlier
    // work.
    static void expectUnchanged(const TessaranProcessor& p, const char* what, size_t undoSteps = 0)
    {
        ASSERT_EQ(p.melody.notes.size(), 5u) << what;
        EXPECT_EQ(p.melody.notes[4].pitch, 54) << what;
        EXPECT_EQ(p.melody.bars, 7) << what;
        EXPECT_EQ(p.melody.root, 3) << what;
        EXPECT_EQ(p.melody.scale, 5) << what;
        ASSERT_EQ(p.importedParts.size(), 1u) << what;
        EXPECT_EQ(p.importedParts[0].name, "antes") << what;
        EXPECT_EQ(p.undoSnapshots.size(), undoSteps) << what;
    }
};
}

//==============================================================================
TEST_F(MelodyInput, CaptureTurnsPlayedEventsIntoNotes)
{
    struct Case
    {
        const char* what;
        std::vector<Played> played;
        std::vector<Expected> notes;
    };
    // The minimum of 60 turns 130 - 100 = 30 into 60. With two open notes of one pitch, the
    // note-off at 500 closes the one begun at 200, giving 300, while the first stays open and
    // keeps the default 480.
    const Case cases[] = {
        { "note-off 30 ticks later: at least 60", { { 100, 60, 90, true }, { 130, 60, 0, false } }, { { 60, 100, 60, 90 } } },
        { "note-off at 1060", { { 100, 60, 90, true }, { 1060, 60, 0, false } }, { { 60, 100, 960, 90 } } },
        { "two note-ons, one note-off: only the later note ends",
          { { 0, 60, 80, true }, { 200, 60, 81, true }, { 500, 60, 0, false } },
          { { 60, 0, 480, 80 }, { 60, 200, 300, 81 } } },
        { "no note-off keeps 480; a stray note-off is ignored",
          { { 40, 64, 0, false }, { 120, 62, 70, true }, { 700, 67, 0, false } },
          { { 62, 120, 480, 70 } } },
        { "a note-on of velocity 0 ends the note",
          { { 0, 60, 90, true }, { 240, 60, 0, true }, { 240, 62, 91, true }, { 1200, 62, 0, true } },
          { { 60, 0, 240, 90 }, { 62, 240, 960, 91 } } },
    };
    for (const auto& c : cases)
    {
        auto p = preparedProcessor();
        p->startCapture(480, 4);
        playThroughBlocks(*p, c.played);
        EXPECT_TRUE(p->melody.notes.empty()) << c.what << ": notes appear only at the stop";
        p->stopCapture();
        EXPECT_FALSE(p->captureOn.load()) << c.what;
        expectNotes(p->melody.notes, c.notes, c.what);
        // The stop has to drain the ring completely; slots left behind would still be waiting when
        // the next take begins.
        EXPECT_EQ(p->captureFifo.getNumReady(), 0) << c.what;
    }
}

TEST_F(MelodyInput, CaptureDetectsKeyAndScaleAndCountsBars)
{
    // Long tonic and fifth, the whole scale passed through once.
    const auto line = [](const std::vector<int>& pitches, const std::vector<int>& lengths) {
        // Builds a legato line in which each note ends 10 ticks before the next begins, so that no
        // note-off falls on a following onset.
        std::vector<Played> played;
        int tick = 0;
        for (size_t i = 0; i < pitches.size(); ++i)
        {
            played.push_back({ tick, pitches[i], 90, true });
            played.push_back({ tick + lengths[i] - 10, pitches[i], 0, false });
            tick += lengths[i];
        }
        return played;
    };
    const std::vector<int> lengths = { 960, 240, 240, 480, 960, 240, 240, 240, 1440 };
    struct Case
    {
        const char* what;
        std::vector<Played> played;
        int root;
        int scale;
        int bars;
    };
    // The two scale lines end at 5030, which is 2.6 bars of 1920, rounded up to 3 and raised to 4.
    // In the last two cases the final note has no note-off and lasts 480: 2520 + 480 = 3000 and
    // 9220 + 480 = 9700, the latter 5.05 bars and so 6.
    const Case cases[] = {
        { "G major", line({ 67, 69, 71, 72, 74, 76, 78, 74, 79 }, lengths), 7, 0, 4 },
        { "D natural minor", line({ 62, 64, 65, 67, 69, 70, 72, 69, 74 }, lengths), 2, 1, 4 },
        { "ends at 3000: 2 bars rounded up, raised to 4", { { 0, 60, 90, true }, { 2520, 62, 90, true } }, -2, -2, 4 },
        { "ends at 9700: 6 bars", { { 0, 60, 90, true }, { 9220, 62, 90, true } }, -2, -2, 6 },
    };
    for (const auto& c : cases)
    {
        auto p = preparedProcessor();
        p->startCapture(480, 4);
        playThroughBlocks(*p, c.played);
        p->stopCapture();
        // A root of -2 marks the takes of two notes that are there for the bar count; their key is
        // not checked.
        if (c.root >= 0)
        {
            EXPECT_EQ(p->melody.root, c.root) << c.what;
            EXPECT_EQ(p->melody.scale, c.scale) << c.what;
        }
        EXPECT_EQ(p->melody.bars, c.bars) << c.what;
    }
}

TEST_F(MelodyInput, ATakeWithoutNotesLeavesTheMelodyAsItWas)
{
    // No input at all, and an input that sent only a note-off: nothing is taken.
    const std::vector<std::vector<Played>> takes = { {}, { { 50, 60, 0, false } } };
    for (size_t t = 0; t < takes.size(); ++t)
    {
        auto p = preparedProcessor();
        p->melody.notes.push_back({ 60, 0, 480, 90, 0, 0 });
        // Nine bars do not fit a single note of 480 ticks, so a recount at the stop would show
        // even though the note itself stayed.
        p->melody.bars = 9;
        p->melody.timeNum = 3;
        p->melody.root = 5;
        int calls = 0;
        p->onLearnedStyleChanged = [&calls] { ++calls; };

        p->startCapture(480, 3);
        EXPECT_TRUE(p->captureOn.load()) << t;
        EXPECT_EQ(p->melody.notes.size(), 1u) << t << ": the melody stays while capturing";
        // Starting a take must not make a snapshot yet, because whether there is anything to undo
        // is known only at the stop.
        EXPECT_TRUE(p->undoSnapshots.empty()) << t;

        playThroughBlocks(*p, takes[t]);
        // The return value is the number of notes taken. A lone note-off reaches the ring but
        // makes no note, so it counts the same as silence.
        EXPECT_EQ(p->stopCapture(), 0) << t;
        EXPECT_FALSE(p->captureOn.load()) << t;
        ASSERT_EQ(p->melody.notes.size(), 1u) << t;
        EXPECT_EQ(p->melody.notes[0].pitch, 60) << t;
        EXPECT_EQ(p->melody.bars, 9) << t;
        EXPECT_EQ(p->melody.timeNum, 3) << t;
        // The 3 passed to startCapture must not leak into the melody when the take is empty: beats
        // keeps its default of 4.
        EXPECT_EQ(p->melody.beats, 4) << t;
        EXPECT_EQ(p->melody.root, 5) << t;
        EXPECT_TRUE(p->undoSnapshots.empty()) << t << ": nothing to undo";
        EXPECT_EQ(calls, 0) << t;
        EXPECT_EQ(learnedPairs(), 0) << t;
    }
}

TEST_F(MelodyInput, ATakeWithNotesReplacesTheMelodyAsOneUndoStep)
{
    auto p = preparedProcessor();
    p->melody.notes.push_back({ 40, 0, 480, 90, 0, 0 });
    p->melody.bars = 9;
    p->startCapture(480, 4);
    playThroughBlocks(*p, { { 0, 60, 90, true }, { 480, 62, 90, true }, { 960, 64, 90, true } });
    // None of the three notes gets a note-off, yet all three are taken; open notes are closed with
    // the default length at the stop.
    EXPECT_EQ(p->stopCapture(), 3);
    ASSERT_EQ(p->melody.notes.size(), 3u);
    // The expected label goes through trString as well, so the comparison does not depend on the
    // language in use.
    EXPECT_EQ(p->getUndoLabel(), trString("melodía base"));
    EXPECT_EQ(p->undoSnapshots.size(), 1u);

    // The snapshot holds the whole melody from before the take: the single old note and its 9 bars
    // come back together.
    ASSERT_TRUE(p->undo());
    ASSERT_EQ(p->melody.notes.size(), 1u);
    EXPECT_EQ(p->melody.notes[0].pitch, 40);
    EXPECT_EQ(p->melody.bars, 9);
}

TEST_F(MelodyInput, RestartDiscardsUnreadSlotsAndAStopWithoutCaptureReadsNothing)
{
    auto p = preparedProcessor();
    p->startCapture(480, 4);
    playThroughBlocks(*p, { { 0, 40, 90, true }, { 300, 41, 90, true } });
    // Shows that the blocks really filled the ring, one slot for each note-on. Without this the
    // check for an empty ring after the restart would prove nothing.
    EXPECT_EQ(p->captureFifo.getNumReady(), 2);

    p->startCapture(480, 4); // empty melody while capturing: no undo step
    EXPECT_TRUE(p->undoSnapshots.empty());
    EXPECT_EQ(p->captureFifo.getNumReady(), 0);
    // The restart also sets the capture clock back to zero. The first take ran past tick 300, yet
    // the note played at tick 100 of the second must start at 100.
    playThroughBlocks(*p, { { 100, 60, 90, true }, { 400, 60, 0, false } });
    p->stopCapture();
    expectNotes(p->melody.notes, { { 60, 100, 300, 90 } }, "after the restart");

    // Slots that arrive after the stop wait unread; a second stop leaves them alone.
    p->captureOn = true;
    // The flag was raised by hand, without startCapture, so the audio block writes a slot that no
    // running take will read.
    playThroughBlocks(*p, { { 0, 72, 90, true } });
    p->captureOn = false;
    // With the flag down the stop must leave early. If it read the ring anyway, pitch 72 would
    // replace the melody.
    p->stopCapture();
    expectNotes(p->melody.notes, { { 60, 100, 300, 90 } }, "second stop");
    EXPECT_EQ(p->captureFifo.getNumReady(), 1);
    p->startCapture(480, 4);
    // The leftover slot is thrown away at the next start, so it cannot turn up as the first note
    // of a new take.
    EXPECT_EQ(p->captureFifo.getNumReady(), 0);
}

TEST_F(MelodyInput, ASlotOfTheCaptureBeforeARestartIsIgnored)
{
    auto p = preparedProcessor();
    p->startCapture(480, 4);
    const int previous = p->captureSession.load();
    p->startCapture(480, 4);
    // The whole test rests on this: each start needs a new session number, because that number is
    // what tells the reader which take a slot belongs to.
    ASSERT_NE(p->captureSession.load(), previous);

    // An audio block that was already past its checks when the restart came publishes
    // one event stamped with the earlier capture, on the earlier clock.
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    // AbstractFifo may split a request into two runs at the end of the ring. A single slot right
    // after a restart has to be in the first run, which is why start1 is used as the index.
    p->captureFifo.prepareToWrite(1, start1, size1, start2, size2);
    ASSERT_EQ(size1, 1);
    auto& stale = p->captureSlots[static_cast<size_t>(start1)];
    // If this slot were accepted, a note of pitch 30 at tick 90000 would join the melody and break
    // both the size and the contents expected below.
    stale.tick = 90000;
    stale.note = 30;
    stale.velocity = 80;
    stale.noteOn = true;
    stale.session = previous;
    // Publishes the slot to the reader, so the fields must be filled in before this call.
    p->captureFifo.finishedWrite(1);

    // The valid events follow the stale one in the same ring, so the reader has to skip that slot
    // and carry on, not stop at it.
    playThroughBlocks(*p, { { 100, 60, 90, true }, { 400, 60, 0, false } });
    p->stopCapture();
    expectNotes(p->melody.notes, { { 60, 100, 300, 90 } }, "only this capture's notes");
}

TEST_F(MelodyInput, CaptureReadsBothRunsOfAWrappedRing)
{
    auto p = preparedProcessor();
    // Makes two slots per note, a note-on and a note-off 15 ticks later, with onsets 20 ticks
    // apart. Velocities run from 1 to 126 and never reach 0, which would end a note instead of
    // starting one.
    const auto scale = [](int count, int firstPitch) {
        std::vector<Played> played;
        for (int i = 0; i < count; ++i)
        {
            const int pitch = firstPitch + (i % 2 == 0 ? 0 : 2);
            played.push_back({ i * 20, pitch, 1 + i % 126, true });
            played.push_back({ i * 20 + 15, pitch, 0, false });
        }
        return played;
    };

    p->startCapture(480, 4);
    // The larger block keeps the run short, since playThroughBlocks scans the whole list for each
    // block: the last event lies near sample 2500000, which takes 611 blocks of 4096 instead of
    // 4883 of 512.
    playThroughBlocks(*p, scale(2500, 60), 4096);
    p->stopCapture();
    ASSERT_EQ(p->melody.notes.size(), 2500u);

    // The second capture starts at slot 5000 and wraps round the 8192 slots.
    p->startCapture(480, 4);
    // The take needs 5000 slots and 8192 - 5000 = 3192 remain before the end, so the other 1808
    // land at the front. A reader that took just the first run would return 1596 notes.
    playThroughBlocks(*p, scale(2500, 70), 4096);
    p->stopCapture();
    ASSERT_EQ(p->melody.notes.size(), 2500u);
    for (int i = 0; i < 2500; ++i)
    {
        const auto& n = p->melody.notes[static_cast<size_t>(i)];
        ASSERT_EQ(n.start, i * 20) << i;
        // The notes overlap, since the next one starts 20 ticks later. The minimum length wins,
        // and a following onset does not shorten a note.
        ASSERT_EQ(n.duration, 60) << i; // 15 ticks, at least 60
        ASSERT_EQ(n.pitch, 70 + (i % 2 == 0 ? 0 : 2)) << i;
        ASSERT_EQ(n.velocity, 1 + i % 126) << i;
    }
}

TEST_F(MelodyInput, CapturedMelodyIsLearnedOnlyWhenLearningIsOn)
{
    // Five onsets; the chord at 480 counts once, by its highest note: the leaps
    // 60-72 and 72-60 are not counted, 60-62 and 62-64 are (the lower chord
    // note would have given 4 pairs, every note 3).
    const std::vector<Played> played = {
        { 0, 60, 90, true },   { 470, 60, 0, false }, { 480, 64, 90, true },  { 480, 72, 90, true },  { 950, 64, 0, false },
        { 950, 72, 0, false }, { 960, 60, 90, true }, { 1440, 62, 90, true }, { 1920, 64, 90, true },
    };
    // The notes taken must be the same both times; the setting affects nothing but the model and
    // the callback.
    for (const bool learnOn : { true, false })
    {
        engine::LearnedStyleModel::instance().forget();
        auto p = preparedProcessor();
        p->generationSettings.learn = learnOn;
        int calls = 0;
        p->onLearnedStyleChanged = [&calls] { ++calls; };
        p->startCapture(480, 4);
        playThroughBlocks(*p, played);
        p->stopCapture();
        EXPECT_EQ(p->melody.notes.size(), 6u);
        EXPECT_EQ(learnedPairs(), learnOn ? 2 : 0) << learnOn;
        // The callback goes with an actual change of the model: one call for the whole take, not
        // one per pair, and none when learning is off.
        EXPECT_EQ(calls, learnOn ? 1 : 0) << learnOn;
    }
}

//==============================================================================
TEST_F(MelodyImport, Type0TempoChangeChordAndVelocityZeroNoteOffs)
{
    auto p = processorWithMelody();
    p->melody.timeNum = 3; // the metre stays from before
    int calls = 0;
    p->onLearnedStyleChanged = [&calls] { ++calls; };

    // Imported ticks follow the time at 120 bpm. At 60 bpm a quarter lasts 960 of them, so the
    // notes after 1440 stand at 2400 and 3360, and a written eighth there fills 480.
    ASSERT_TRUE(p->importMidiAsMelody(fixture("tempo_chord_type0.mid")));
    // 120 bpm: the file's ticks; from 1.5 s (tick 1440) on 60 bpm: twice as long.
    expectNotes(p->melody.notes,
                { { 60, 0, 480, 90 },
                  { 62, 480, 480, 80 },
                  { 72, 960, 480, 72 },
                  { 65, 1440, 480, 60 },
                  { 67, 2400, 480, 61 },
                  { 69, 3360, 480, 62 } },
                "type 0");
    // The part called "antes" from the earlier state must go even though this file brings no
    // further parts; keeping it would mix two imports.
    EXPECT_TRUE(p->importedParts.empty());
    EXPECT_EQ(p->melody.ppq, 480);
    EXPECT_EQ(p->melody.beats, 4);
    EXPECT_EQ(p->melody.timeNum, 3);
    EXPECT_EQ(p->melody.timeDen, 4);
    EXPECT_EQ(p->melody.bars, 4); // 3840 / 1440 rounded down, at least 4
    EXPECT_GE(p->melody.root, 0);
    EXPECT_EQ(p->getUndoLabel(), trString("importar MIDI"));
    // Pairs 60-62, 62-72 (10: skipped), 72-65, 65-67, 67-69.
    EXPECT_EQ(learnedPairs(), 4);
    EXPECT_EQ(calls, 1);

    ASSERT_TRUE(p->undo());
    ASSERT_EQ(p->melody.notes.size(), 5u);
    EXPECT_EQ(p->melody.notes[0].pitch, 50);
    EXPECT_EQ(p->melody.bars, 7);
}

TEST_F(MelodyImport, TheFilesMetreAtItsFirstBarIsKept)
{
    // The metre before the import is 5/4; a file with a time signature at its
    // first bar brings its own, and the piece is arranged in it. A signature
    // that starts later leaves the metre as it was.
    struct Case
    {
        const char* file;
        int num, den, beats, bars;
    };
    // Beats are quarters per bar, so 6/8 gives 6 * 4 / 8 = 3. For the late signature beats stays
    // at its default 4, because the test sets timeNum and timeDen alone and the import must touch
    // none of the three.
    const Case cases[] = {
        { "folk_waltz_3_4.mid", 3, 4, 3, 8 }, // 24 quarters: 11520 / 1440
        { "jig_6_8.mid", 6, 8, 3, 4 },        // 24 eighths: 5760 / 1440
        { "late_signature.mid", 5, 4, 4, 4 }, // 3840 / 2400 rounded down, at least 4
    };
    for (const auto& c : cases)
    {
        auto p = processorWithMelody();
        p->generationSettings.learn = false;
        p->melody.timeNum = 5;
        p->melody.timeDen = 4;
        ASSERT_TRUE(p->importMidiAsMelody(fixture(c.file))) << c.file;
        EXPECT_EQ(p->melody.timeNum, c.num) << c.file;
        EXPECT_EQ(p->melody.timeDen, c.den) << c.file;
        EXPECT_EQ(p->melody.beats, c.beats) << c.file;
        EXPECT_EQ(p->melody.bars, c.bars) << c.file;

        p->generationSettings.style = 19;
        ASSERT_TRUE(p->runGeneration(4242)) << c.file;
        // Without this check an empty timeline would let the loop below pass without comparing
        // anything.
        ASSERT_FALSE(p->timeline.entries.empty()) << c.file;
        for (const auto& entry : p->timeline.entries)
        {
            EXPECT_EQ(entry.numerator, c.num) << c.file;
            EXPECT_EQ(entry.denominator, c.den) << c.file;
        }
    }
}

TEST_F(MelodyImport, Type1TracksTempoMapAndImportedParts)
{
    auto p = processorWithMelody();
    p->generationSettings.learn = false;
    int calls = 0;
    p->onLearnedStyleChanged = [&calls] { ++calls; };

    ASSERT_TRUE(p->importMidiAsMelody(fixture("three_tracks_type1.mid")));

    // The conductor track's tempo map reaches every track: 120 bpm for the
    // first four quarters, 60 bpm after. 96 per quarter in the file.
    const auto tickOfQuarter = [](int q) { return q < 4 ? q * 480 : 1920 + (q - 4) * 960; };
    const int pitches[] = { 67, 69, 71, 72, 74, 72, 71, 69, 67, 66, 67, 67 };
    const int velocities[] = { 100, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 101 };
    std::vector<Expected> melody;
    for (int i = 0; i < 12; ++i)
        melody.push_back({ pitches[i], tickOfQuarter(i), 480, velocities[i] });
    expectNotes(p->melody.notes, melody, "melody track (tie of 12 notes: the earlier track)");
    EXPECT_EQ(p->melody.root, 7);
    EXPECT_EQ(p->melody.scale, 0);
    // The bars are measured on the melody alone. The last chord, at quarter 12, starts at 9600 and
    // ends at 10080, which would have made 5 bars.
    EXPECT_EQ(p->melody.bars, 4); // ends at 9120: 4.75 bars of 1920, rounded down
    EXPECT_EQ(learnedPairs(), 0);
    EXPECT_EQ(calls, 0);

    // The former part is gone and two new ones stand in its place. The melody track is not
    // repeated among them, and the track that holds the tempo map gives no part.
    ASSERT_EQ(p->importedParts.size(), 2u);
    const auto& chords = p->importedParts[0];
    EXPECT_EQ(chords.name, "Acordes");
    EXPECT_TRUE(chords.drum);
    std::vector<Expected> chordNotes;
    // Each chord is written from its lowest note up, because expectNotes compares by position and
    // the notes of a chord share one start.
    const int chordPitches[4][3] = { { 55, 59, 62 }, { 48, 52, 55 }, { 50, 54, 57 }, { 55, 59, 62 } };
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 3; ++k)
            chordNotes.push_back({ chordPitches[c][k], tickOfQuarter(4 * c), 480, 70 });
    expectNotes(chords.notes, chordNotes, "chord part keeps every note");

    const auto& drums = p->importedParts[1];
    EXPECT_EQ(drums.name, "Bateria");
    EXPECT_TRUE(drums.drum);
    expectNotes(
        drums.notes,
        { { 36, 0, 480, 110 }, { 38, 480, 480, 110 }, { 42, 960, 480, 110 }, { 36, 1440, 480, 110 }, { 49, 1920, 480, 110 } },
        "drum track");
}

TEST_F(MelodyImport, UndoingAnImportBringsBackTheMelodyAndItsImportedParts)
{
    auto p = processorWithMelody();
    p->generationSettings.learn = false;
    ASSERT_TRUE(p->importMidiAsMelody(fixture("three_tracks_type1.mid")));
    ASSERT_EQ(p->importedParts.size(), 2u);

    ASSERT_TRUE(p->undo());
    // Also expects no snapshots: the undo uses up the one step that the import had made.
    expectUnchanged(*p, "after undoing the import");
}

TEST_F(MelodyImport, UndoingAnImportOrACaptureForgetsWhatItTaught)
{
    // The model already holds something of its own: undo puts that back, not an empty model.
    engine::NoteList earlier;
    // Four notes falling by semitones give the 3 pairs checked below.
    for (int i = 0; i < 4; ++i)
        earlier.push_back({ 70 - i, i * 480, 480, 90, 0, 0 });
    const std::vector<Played> played = {
        { 0, 60, 90, true }, { 480, 62, 90, true }, { 960, 64, 90, true }, { 1440, 65, 90, true }
    };
    for (const char* way : { "import", "capture" })
    {
        auto& model = engine::LearnedStyleModel::instance();
        model.forget();
        model.learn(earlier, 480);
        // The text form of the model is kept, not just its count, so that undo is held to the same
        // contents and not merely to the same number of pairs.
        const auto before = model.toText();
        ASSERT_EQ(learnedPairs(), 3) << way;

        // Prepared for playback because the capture way sends blocks through it; the import way
        // does not need that but can share it.
        auto p = preparedProcessor();
        setRecognisableMelody(*p);
        int calls = 0;
        p->onLearnedStyleChanged = [&calls] { ++calls; };
        if (std::string(way) == "import")
        {
            ASSERT_TRUE(p->importMidiAsMelody(fixture("tempo_chord_type0.mid")));
        }
        else
        {
            p->startCapture(480, 4);
            playThroughBlocks(*p, played);
            ASSERT_EQ(p->stopCapture(), 4);
        }
        // Makes sure that something was taught before the undo. Otherwise an undo that never
        // touches the model would pass.
        ASSERT_GT(learnedPairs(), 3) << way;
        EXPECT_EQ(calls, 1) << way;

        ASSERT_TRUE(p->undo()) << way;
        expectUnchanged(*p, way);
        EXPECT_EQ(model.toText(), before) << way << ": the learned style as it was before";
        EXPECT_EQ(calls, 2) << way << ": the editor hears of it";
        EXPECT_TRUE(model.isEnabled()) << way;
    }
}

TEST_F(MelodyImport, BarsRoundDownInTheMetreLeftFromBefore)
{
    struct Case
    {
        int num, den, bars;
    };
    // The melody ends at 9700. In bars of 1920 (4/4 and 2/2) that is 5.05 and gives 5; in bars of
    // 1440 (3/4 and 6/8) it is 6.7 and gives 6. A capture with the same end rounds up and counts 6
    // bars in 4/4.
    for (const auto& c : { Case { 4, 4, 5 }, Case { 3, 4, 6 }, Case { 6, 8, 6 }, Case { 2, 2, 5 } })
    {
        auto p = processorWithMelody();
        p->melody.timeNum = c.num;
        p->melody.timeDen = c.den;
        ASSERT_TRUE(p->importMidiAsMelody(fixture("long_melody.mid")));
        ASSERT_EQ(p->melody.notes.size(), 11u);
        EXPECT_EQ(engine::melodyEndTick(p->melody.notes), 9700);
        EXPECT_EQ(p->melody.bars, c.bars) << c.num << "/" << c.den;
        EXPECT_EQ(p->melody.timeNum, c.num);
        EXPECT_EQ(p->melody.timeDen, c.den);
    }
}

TEST_F(MelodyImport, ACraftedTempoMapCannotOverflowTicks)
{
    auto p = processorWithMelody();
    ASSERT_TRUE(p->importMidiAsMelody(fixture("huge_tempo.mid")));
    ASSERT_EQ(p->melody.notes.size(), 2u);
    EXPECT_EQ(p->melody.notes[0].start, 0);
    const auto& last = p->melody.notes[1];
    EXPECT_GT(last.start, 0);
    // The sum is formed in long long, so that the check itself cannot overflow when the start lies
    // near the largest int.
    EXPECT_LE(static_cast<long long>(last.start) + last.duration, std::numeric_limits<int>::max());
    EXPECT_GE(p->melody.bars, 4);
    EXPECT_LE(p->melody.bars, engine::maxMelodyBars);

    // The imported melody fits a MIDI file again: its last note ends at the last tick a
    // delta time can reach, and "melodia_base.mid" reads back with the program's own reader.
    EXPECT_EQ(static_cast<long long>(last.start) + last.duration, engine::maxImportedTick);
    ASSERT_TRUE(p->exportBaseMelodyMidi());
    juce::FileInputStream in(juce::File(p->lastPistaPath));
    juce::MidiFile written;
    // With false the reader adds no note-offs of its own, so the ones counted below are those that
    // stand in the file.
    ASSERT_TRUE(written.readFrom(in, false));
    ASSERT_EQ(written.getNumTracks(), 2);
    const auto* base = written.getTrack(1);
    double lastNoteOff = 0.0;
    int noteOns = 0;
    for (const auto* holder : *base)
    {
        noteOns += holder->message.isNoteOn() ? 1 : 0;
        if (holder->message.isNoteOff())
            lastNoteOff = holder->message.getTimeStamp();
    }
    EXPECT_EQ(noteOns, 2);
    // Time stamps are still in ticks, because nothing has converted them to seconds. Ticks of this
    // size fit a double exactly, so comparing for equality is sound.
    EXPECT_EQ(lastNoteOff, static_cast<double>(engine::maxImportedTick));
}

TEST_F(MelodyImport, ATimeSignatureWithAnAbsurdPowerOfTwoReadsAsNoDenominator)
{
    // A time signature whose denominator power is 200 (the framework would shift by it):
    // the numerator is kept and the denominator falls back to a quarter.
    const unsigned char track[] = { 0x00, 0xFF, 0x58, 0x04, 0x03, 0xC8, 0x18, 0x08, // 3 / 2^200
                                    0x00, 0x90, 0x3C, 0x64, 0x83, 0x60, 0x80, 0x3C, 0x00, 0x00, 0x90,
                                    0x3E, 0x64, 0x83, 0x60, 0x80, 0x3E, 0x00, 0x00, 0xFF, 0x2F, 0x00 };
    juce::MemoryOutputStream file;
    file.write("MThd", 4);
    // MIDI files store numbers with the high byte first. The header body is 6 bytes long: format
    // 0, one track and 480 ticks per quarter.
    file.writeIntBigEndian(6);
    file.writeShortBigEndian(0);
    file.writeShortBigEndian(1);
    file.writeShortBigEndian(480);
    file.write("MTrk", 4);
    // The length is taken from the array, so the chunk stays consistent when bytes are added to
    // the track or removed.
    file.writeIntBigEndian(static_cast<int>(sizeof track));
    file.write(track, sizeof track);
    const auto path = juce::File(testing_support::temporaryHome()).getChildFile("power.mid");
    ASSERT_TRUE(path.replaceWithData(file.getData(), file.getDataSize()));

    auto p = processorWithMelody();
    ASSERT_TRUE(p->importMidiAsMelody(path));
    EXPECT_EQ(p->melody.notes.size(), 2u);
    EXPECT_EQ(p->melody.timeNum, 3);
    EXPECT_EQ(p->melody.timeDen, 4);
}

TEST_F(MelodyImport, FailedImportsChangeNothing)
{
    const auto good = fixture("three_tracks_type1.mid");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(good.loadFileAsData(bytes));
    // Writes the first bytes of the intact file under a new name. The length must not exceed the
    // size of the loaded data.
    const auto cut = [&](size_t length, const char* name) {
        auto f = folder().getChildFile(name);
        f.replaceWithData(bytes.getData(), length);
        return f;
    };

    juce::MemoryBlock moreTracks(bytes);
    // The track count occupies bytes 10 and 11 of the file, high byte first, so changing byte 11
    // is enough. The work is done on a copy because the cut cases below still need the intact
    // bytes.
    static_cast<char*>(moreTracks.getData())[11] = 9; // the header names 9 tracks
    const auto claimsMore = folder().getChildFile("claims_more_tracks.mid");
    claimsMore.replaceWithData(moreTracks.getData(), moreTracks.getSize());
    const auto text = folder().getChildFile("not_midi.mid");
    // The text begins with the four letters of a real MIDI header, so looking at those alone would
    // not be enough to refuse it.
    text.replaceWithText("MThd? no, just text\n");
    const auto fifo = folder().getChildFile("fifo.mid"); // opening it would wait for a writer
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        const char* what;
        juce::File file;
    };
    // The header takes 14 bytes. A cut at 10 therefore ends inside it and one at 14 leaves it
    // whole with no track behind it. A single missing byte makes the last chunk shorter than its
    // stated length, and that too must refuse the whole file.
    const Case cases[] = {
        { "no notes", fixture("no_notes.mid") },
        { "missing file", folder().getChildFile("missing.mid") },
        { "a folder", folder() },
        { "text", text },
        { "empty", cut(0, "empty.mid") },
        { "header cut", cut(10, "cut10.mid") },
        { "header only", cut(14, "cut14.mid") },
        { "track cut in half", cut(bytes.getSize() / 2, "half.mid") },
        { "last byte missing", cut(bytes.getSize() - 1, "minus1.mid") },
        { "more tracks than chunks", claimsMore },
        { "a FIFO", fifo },
    };
    for (const auto& c : cases)
    {
        auto p = processorWithMelody();
        int calls = 0;
        p->onLearnedStyleChanged = [&calls] { ++calls; };
        EXPECT_FALSE(p->importMidiAsMelody(c.file)) << c.what;
        expectUnchanged(*p, c.what);
        EXPECT_EQ(calls, 0) << c.what;
        // Nothing may be learned from a file that is refused later on, so learning has to come
        // after the last check that can fail.
        EXPECT_EQ(learnedPairs(), 0) << c.what;
    }
}

TEST_F(MelodyImport, DamagedBytesNeverCrashAndAFailureKeepsTheMelody)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE(fixture("three_tracks_type1.mid").loadFileAsData(bytes));
    // The fixed seed gives the same 400 damaged files in each run, so the round number in a
    // failure message is enough to find the file again.
    std::mt19937 random(1234);
    const auto damaged = folder().getChildFile("damaged.mid");
    auto p = processorWithMelody();
    int imported = 0;
    for (int round = 0; round < 400; ++round)
    {
        juce::MemoryBlock copy(bytes);
        auto* data = static_cast<unsigned char*>(copy.getData());
        // Overwrites one to eight bytes. Positions may repeat and a new value may equal the old
        // one, so a round can leave the file less changed than the count suggests.
        const int flips = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < flips; ++k)
            data[random() % copy.getSize()] = static_cast<unsigned char>(random() & 0xFF);
        ASSERT_TRUE(damaged.replaceWithData(copy.getData(), copy.getSize()));

        setRecognisableMelody(*p);
        // One processor serves all the rounds, so snapshots pile up from earlier imports and have
        // to be compared with the number before this round.
        const size_t stepsBefore = p->undoSnapshots.size();
        if (p->importMidiAsMelody(damaged))
        {
            ++imported;
            ASSERT_FALSE(p->melody.notes.empty()) << round;
            for (const auto& n : p->melody.notes)
            {
                ASSERT_GE(n.start, 0) << round;
                ASSERT_LE(static_cast<long long>(n.start) + n.duration, std::numeric_limits<int>::max()) << round;
            }
            // The undo list holds at most 16 steps. From 3 a successful import leads to 4, but
            // from 16 it stays at 16 because the oldest step drops out.
            ASSERT_EQ(p->undoSnapshots.size(), std::min<size_t>(stepsBefore + 1, 16)) << round;
        }
        else
        {
            expectUnchanged(*p, "damaged file", stepsBefore);
        }
    }
    EXPECT_GT(imported, 0); // some damage lands in note data and still reads
}

//==============================================================================
TEST_F(MelodyInput, GenerateBaseMelodyUsesTheProjectStyleAndAClockSeed)
{
    auto p = std::make_unique<TessaranProcessor>();
    p->generationSettings.style = 9;
    engine::BaseMelodySettings settings;
    settings.tonica = 2;
    settings.escala = 1;
    settings.frase = 4;
    settings.style = 0; // replaced by the project's style

    // The clock is read on both sides of the call and cut to 32 bits, so the seed must be one of
    // the values from before to after.
    const auto before = static_cast<juce::uint32>(juce::Time::currentTimeMillis());
    ASSERT_TRUE(p->generateBaseMelody(settings));
    const auto after = static_cast<juce::uint32>(juce::Time::currentTimeMillis());
    EXPECT_TRUE(p->undoSnapshots.empty()) << "no melody before: no undo step";

    // The melody is exactly the generator's for one millisecond of the call.
    auto used = settings;
    used.style = 9;
    bool found = false;
    // Ends on inequality with after + 1 instead of a comparison by size, so it also works when the
    // 32-bit value wraps to 0 between the two readings. It stops at the first seed that gives the
    // same notes.
    for (juce::uint32 ms = before; ! found && ms != after + 1; ++ms)
        found = engine::generateMelody(used, static_cast<int>(ms), 480, 12) == p->melody.notes;
    EXPECT_TRUE(found);
    EXPECT_EQ(p->melody.root, 2);
    EXPECT_EQ(p->melody.scale, 1);
    EXPECT_EQ(p->melody.bars, 4);

    ASSERT_TRUE(p->generateBaseMelody(settings));
    // Now there is a melody to lose, so this second call makes the one undo step that the first
    // did not.
    EXPECT_EQ(p->getUndoLabel(), trString("melodía base"));
    EXPECT_EQ(p->undoSnapshots.size(), 1u);
}

TEST_F(MelodyInput, GeneratedMelodyTakesTheFoldedMetre)
{
    struct Case
    {
        int num, den;
        int timeNum, timeDen, beats;
    };
    // The first pair is what is asked for, the rest what must come out. 3/16 becomes 3/4 and 0/4
    // is raised to 1/4. Beats are quarters per bar: 2/2 gives 2 * 4 / 2 = 4.
    const Case cases[] = {
        { 6, 8, 6, 8, 3 }, { 5, 4, 5, 4, 5 }, { 3, 16, 3, 4, 3 }, { 2, 2, 2, 2, 4 }, { 0, 4, 1, 4, 1 },
    };
    for (const auto& c : cases)
    {
        auto p = std::make_unique<TessaranProcessor>();
        engine::BaseMelodySettings settings;
        settings.timeNum = c.num;
        settings.timeDen = c.den;
        ASSERT_TRUE(p->generateBaseMelody(settings)) << c.num << "/" << c.den;
        EXPECT_EQ(p->melody.timeNum, c.timeNum) << c.num << "/" << c.den;
        EXPECT_EQ(p->melody.timeDen, c.timeDen) << c.num << "/" << c.den;
        EXPECT_EQ(p->melody.beats, c.beats) << c.num << "/" << c.den;
        const long long perBar = 480LL * c.timeNum * 4 / c.timeDen;
        const long long end = engine::melodyEndTick(p->melody.notes);
        // Adding perBar - 1 before dividing rounds up. In 6/8 a bar is 480 * 6 * 4 / 8 = 1440
        // ticks, so an end at 1441 would count as 2 bars.
        EXPECT_EQ(p->melody.bars, (end + perBar - 1) / perBar) << c.num << "/" << c.den;
    }
}

//==============================================================================
TEST_F(MelodyInput, EditedMelodyBarsRoundUpWithoutMinimum)
{
    struct Case
    {
        int end, num, den, bars;
    };
    // An empty melody has 0 bars, with no minimum of 4 here. An end at 1920 is exactly one 4/4 bar
    // and 1921 already needs a second; 3000 is 1.56 bars of 4/4 but 2.08 of 6/8, hence 2 and 3.
    for (const auto& c :
         { Case { 0, 4, 4, 0 }, Case { 3000, 4, 4, 2 }, Case { 3000, 6, 8, 3 }, Case { 1920, 4, 4, 1 }, Case { 1921, 4, 4, 2 } })
    {
        TessaranProcessor p;
        // A value that none of the cases expects, so a call that left the count alone would fail.
        p.melody.bars = 99;
        p.melody.timeNum = c.num;
        p.melody.timeDen = c.den;
        if (c.end > 0)
            p.melody.notes.push_back({ 60, c.end - 100, 100, 90, 0, 0 });
        p.updateMelodyBars();
        EXPECT_EQ(p.melody.bars, c.bars) << c.end << " in " << c.num << "/" << c.den;
    }
}

TEST_F(MelodyInput, PieceBarStartsFollowTheTimelineMetres)
{
    TessaranProcessor p;
    EXPECT_TRUE(p.pieceBarStarts().empty());

    engine::TimelineEntry first;
    first.bars = 2;
    first.numerator = 4;
    first.denominator = 4;
    engine::TimelineEntry second;
    second.bars = 3;
    second.numerator = 3;
    second.denominator = 4;
    p.timeline.entries = { first, second };
    // Two bars of 1920 lead to 3840, then three of 1440 follow. The last start is 6720; the end of
    // the piece at 8160 is not part of the list.
    EXPECT_EQ(p.pieceBarStarts(), (std::vector<int> { 0, 1920, 3840, 5280, 6720 }));

    // The bar starts are scaled by the melody's resolution, so twice the ticks per quarter doubles
    // every position while the timeline stays the same.
    p.melody.ppq = 960;
    EXPECT_EQ(p.pieceBarStarts(), (std::vector<int> { 0, 3840, 7680, 10560, 13440 }));
}

TEST_F(MelodyInput, ForgetStyleEmptiesTheModelUndoablyAndTellsTheEditor)
{
    TessaranProcessor p;
    engine::NoteList line;
    for (int i = 0; i < 6; ++i)
        line.push_back({ 60 + i, i * 480, 480, 90, 0, 0 });
    engine::LearnedStyleModel::instance().learn(line, 480);
    ASSERT_EQ(learnedPairs(), 5);

    int calls = 0;
    p.onLearnedStyleChanged = [&calls] { ++calls; };
    p.forgetStyle();
    EXPECT_EQ(learnedPairs(), 0);
    // Forgetting removes what was learned but does not switch learning off.
    EXPECT_TRUE(engine::LearnedStyleModel::instance().isEnabled());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(p.getUndoLabel(), trString("olvidar tu estilo"));

    p.onLearnedStyleChanged = nullptr;
    // Calling an empty std::function throws, so forgetStyle has to test the callback first.
    p.forgetStyle(); // no callback set: nothing to call
    // Forgetting a model that is already empty still makes a step of its own.
    EXPECT_EQ(p.undoSnapshots.size(), 2u);

    // Undo brings the forgotten style back, step by step.
    ASSERT_TRUE(p.undo());
    // The first undo goes back to the state between the two calls, in which the model was already
    // empty. The five pairs return with the second.
    EXPECT_EQ(learnedPairs(), 0);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(learnedPairs(), 5);
}
