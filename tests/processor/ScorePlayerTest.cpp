// The score player: loading, timing of notes and controllers against a
// computation from tempo, ppq and sample rate, chase after a seek, the
// transport state table, the end of the piece, a restart while playing, and
// transport calls racing processBlock on another thread.
#include "engine/Catalogues.h"
#include "export/PercussionMap.h"
#include "processor/PartMidiEvents.h"
#include "processor/RenderJob.h"
#include "processor/TessaranProcessor.h"
#include "sampler/SF2File.h"

#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

using namespace daw;
using namespace tessaran;

namespace
{
// One event as the player sent it. The part is kept beside the message because the parts outnumber
// the 16 MIDI channels, so a channel alone cannot tell which part an event belongs to.
struct PlayedEvent
{
    long long sample = 0; // block start + offset
    int block = 0;
    int offset = 0;
    int part = 0;
    juce::MidiMessage message;
};

// Runs the processor without an audio device: each call of block() is one processBlock, and the
// block counter turns offsets into sample times since construction. The tests make their transport
// calls directly on p between blocks.
class Player
{
public:
    Player(double rate, int blockSize) : rate(rate), blockSize(blockSize) { p.prepareToPlay(rate, blockSize); }

    // Runs one block and returns what the player sent in it. The events are read from p.blockMidi,
    // not from the buffer passed to processBlock, and blockEventParts runs parallel to them with
    // one part per event in the same order.
    std::vector<PlayedEvent> block()
    {
        juce::AudioBuffer<float> audio(2, blockSize);
        juce::MidiBuffer midi;
        p.processBlock(audio, midi);
        std::vector<PlayedEvent> events;
        size_t i = 0;
        for (const auto metadata : p.blockMidi)
        {
            const int part = i < p.blockEventParts.size() ? p.blockEventParts[i] : -1;
            events.push_back({ static_cast<long long>(blocks) * blockSize + metadata.samplePosition, blocks,
                               metadata.samplePosition, part, metadata.getMessage() });
            ++i;
        }
        // The two lists must have the same length. An event without a part was given -1 above, and
        // a surplus part would otherwise go unnoticed.
        EXPECT_EQ(i, p.blockEventParts.size());
        ++blocks;
        return events;
    }

    // Collects events until playback ends. The playing flag is read before each block, so the
    // events of the block in which the piece ends are still included. The limit keeps a player
    // that never stops from hanging the test.
    std::vector<PlayedEvent> blocksUntilIdle(int limit = 100000)
    {
        std::vector<PlayedEvent> all;
        for (int k = 0; k < limit && p.player.playing.load(); ++k)
            for (auto& e : block())
                all.push_back(e);
        return all;
    }

    TessaranProcessor p;
    double rate;
    int blockSize;
    int blocks = 0;
};

using testing_support::note;

// Builds a lane event without setting its part: the player fills that in from the index of the
// lane when it loads, so the events it holds differ from these in that field.
engine::CcEvent cc(int tick, int controller, int value)
{
    engine::CcEvent e;
    e.tick = tick;
    e.controller = controller;
    e.value = value;
    return e;
}

// Channels count from 1, so part 0 is expected on channel 1 and part 3 on channel 4.
bool isController(const PlayedEvent& e, int channel, int number, int value)
{
    return e.message.isController() && e.message.getChannel() == channel && e.message.getControllerNumber() == number
           && e.message.getControllerValue() == value;
}

/** Sample time of a tick at a constant tempo, from first principles. */
double sampleOfTick(double tick, double bpm, int ppq, double rate) { return tick / ppq * 60.0 / bpm * rate; }

// Checks an event against its exact time. For example tick 340 at 112 bpm, 480 ppq and 44.1 kHz
// falls on 16734.375, so only sample 16734 passes.
void expectAtTick(const PlayedEvent& e, double tick, double bpm, int ppq, double rate)
{
    // Offsets are truncated within each block: the event sits on the sample at or just
    // before its exact time (one sample of slack for rounding of the exact time).
    const double exact = sampleOfTick(tick, bpm, ppq, rate);
    EXPECT_LE(static_cast<double>(e.sample), exact + 1e-6) << "tick " << tick;
    EXPECT_GT(static_cast<double>(e.sample), exact - 1.0 - 1e-6) << "tick " << tick;
}
}

//==============================================================================
TEST(ScorePlayer, NotesPlayAtTheSampleTheirTickFallsOn)
{
    struct Case
    {
        double rate;
        int blockSize, ppq, tempo;
    };
    // None of these cases gives a whole number of ticks per block (the first gives about 10.4), so
    // block boundaries fall between ticks and a rounding error that grew from block to block would
    // show up in the later notes.
    const Case cases[] = {
        { 44100.0, 512, 480, 112 }, { 48000.0, 256, 96, 120 }, { 96000.0, 1024, 960, 73 }, { 44100.0, 100, 480, 200 }
    };
    for (const auto& c : cases)
    {
        // The notes are in order of start, which lets the k-th note-on be compared with the k-th
        // note below. Their ends are not in that order.
        const engine::NoteList notes = { note(0, 60, 0, 480), note(3, 64, 240, 100), note(20, 67, 1001, 7), note(3, 62, 1500, 1),
                                         note(30, 45, 1999, 333) };
        Player pl(c.rate, c.blockSize);
        pl.p.startPlayback(notes, c.ppq, c.tempo, 0.0, nullptr);
        const auto events = pl.blocksUntilIdle();

        std::vector<PlayedEvent> ons, offs;
        for (const auto& e : events)
            (e.message.isNoteOn() ? ons : offs).push_back(e);
        // Everything that is not a note-on was counted as a note-off. No lanes are passed, so a
        // stray controller would make the second count fail.
        ASSERT_EQ(ons.size(), notes.size());
        ASSERT_EQ(offs.size(), notes.size());
        for (size_t k = 0; k < notes.size(); ++k)
        {
            const auto& n = notes[k];
            SCOPED_TRACE(testing::Message() << c.rate << " Hz, ppq " << c.ppq << ", note " << k);
            // The crash (part 30) plays the sampler's note of its map column 0 with the bank in use.
            const int sent = samplerPercussionNote(defaultMapaPercusion(), n.part, n.pitch, pl.p.samplerPercussionNotesInUse());
            EXPECT_EQ(ons[k].message.getNoteNumber(), sent);
            EXPECT_EQ(ons[k].message.getChannel(), partMidiChannel(n.part));
            EXPECT_EQ(ons[k].part, n.part);
            EXPECT_EQ(ons[k].message.getVelocity(), n.velocity);
            expectAtTick(ons[k], n.start, c.tempo, c.ppq, c.rate);
        }
        // Note-offs in time order: ends 480, 340, 1008, 1501, 2332.
        const int crash = pl.p.samplerPercussionNotesInUse()[6][0];
        // Each row is an end tick and the note number released there. The second note ends at 240
        // + 100 = 340, before the first one at 480.
        const int ends[][2] = { { 340, 64 }, { 480, 60 }, { 1008, 67 }, { 1501, 62 }, { 2332, crash } };
        for (size_t k = 0; k < 5; ++k)
        {
            EXPECT_EQ(offs[k].message.getNoteNumber(), ends[k][1]);
            expectAtTick(offs[k], ends[k][0], c.tempo, c.ppq, c.rate);
        }
        EXPECT_FALSE(pl.p.player.playing.load());
        // The position rests on the last note end, 1999 + 333, and not on the end of the block
        // that contained it.
        EXPECT_DOUBLE_EQ(pl.p.player.position.load(), 2332.0);
    }
}

TEST(ScorePlayer, TheFormTimelineTempoWinsOverThePlayerTempo)
{
    Player pl(48000.0, 480);
    engine::TimelineEntry entry;
    entry.bpm = 90;
    // With the timeline at 90 bpm the second note, three beats in, starts after 2 s, which is
    // sample 96000. The 150 bpm handed to startPlayback would put it at 1.2 s, sample 57600.
    pl.p.timeline.entries = { entry };
    pl.p.timeline.ppq = 480;

    // The player's notes are at 960 ppq: the timeline's tempo is scaled to them.
    pl.p.startPlayback({ note(1, 60, 0, 100), note(1, 62, 960 * 3, 960) }, 960, 150, 0.0, nullptr);
    const auto events = pl.blocksUntilIdle();
    ASSERT_EQ(events.size(), 4u);
    expectAtTick(events[2], 960 * 3, 90.0, 960, 48000.0);
    expectAtTick(events[3], 960 * 4, 90.0, 960, 48000.0);
}

TEST(ScorePlayer, ZeroPpqAndTempoPlayAt480And112)
{
    Player pl(44100.0, 512);
    // A ppq or tempo of zero is replaced when the notes are loaded. One beat at 112 bpm then lasts
    // 23625 samples at 44.1 kHz, where the note-on is expected.
    pl.p.startPlayback({ note(0, 60, 480, 480) }, 0, 0, 0.0, nullptr);
    EXPECT_EQ(pl.p.player.ppq, 480);
    EXPECT_EQ(pl.p.player.tempo, 112);
    const auto events = pl.blocksUntilIdle();
    ASSERT_EQ(events.size(), 2u);
    expectAtTick(events[0], 480, 112.0, 480, 44100.0);
}

TEST(ScorePlayer, ControllersPlayInTheirBlockAndTheLastTickOfABlockGoesToTheNext)
{
    // 48 kHz, 500-sample blocks, 120 bpm, 480 ppq: exactly 10 ticks per block.
    Player pl(48000.0, 500);
    auto lanes = engine::makeEmptyLanes();
    // The values 200 and -5 lie outside the MIDI range on purpose, to show the clamping to 127 and
    // 0 on the way out.
    lanes[2] = { cc(3, 11, 90), cc(10, 1, 40), cc(25, engine::pitchBendController, 200), cc(29, 21, -5) };
    pl.p.startPlayback({ note(2, 60, 0, 40) }, 480, 120, 0.0, &lanes);

    auto first = pl.block();
    // Chase at the start: the first values in force, then the block's own events.
    std::vector<PlayedEvent> controllers;
    for (const auto& e : first)
        if (e.message.isController())
            controllers.push_back(e);
    // The chase sends CC11, CC1 and the tuning although their first events still lie ahead, so
    // that the first note does not sound with values left from earlier. CC21, at tick 29, is not
    // chased. CC11 then comes again at its own tick.
    ASSERT_EQ(controllers.size(), 4u);
    EXPECT_TRUE(isController(controllers[0], 3, 11, 90));
    EXPECT_TRUE(isController(controllers[1], 3, 1, 40));
    EXPECT_TRUE(isController(controllers[2], 3, 85, 127));
    EXPECT_EQ(controllers[2].offset, 0);
    EXPECT_TRUE(isController(controllers[3], 3, 11, 90));
    EXPECT_EQ(controllers[3].offset, 150); // tick 3 = 150 samples

    const auto second = pl.block(); // ticks 10..20: the event at tick 10 is here, not in block 0
    // A block covers its first tick but not its last, so an event on a boundary plays once. Tick
    // 10 is sample 500, which is offset 0 of this block.
    ASSERT_EQ(second.size(), 1u);
    EXPECT_TRUE(isController(second[0], 3, 1, 40));
    EXPECT_EQ(second[0].offset, 0);

    const auto third = pl.block(); // ticks 20..30: tuning 200 as CC85 127, CC21 clamped to 0
    ASSERT_EQ(third.size(), 2u);
    EXPECT_TRUE(isController(third[0], 3, 85, 127));
    // One tick is 50 samples and this block starts at tick 20, so tick 25 lands on offset 250 and
    // tick 29 on offset 450.
    EXPECT_EQ(third[0].offset, 250);
    EXPECT_TRUE(isController(third[1], 3, 21, 0));
    EXPECT_EQ(third[1].offset, 450);
}

TEST(ScorePlayer, LanesOfPartsWithoutNotesAreDroppedAndAnEmptyLoadStaysIdle)
{
    auto lanes = engine::makeEmptyLanes();
    lanes[1] = { cc(0, 11, 50) };
    lanes[4] = { cc(0, 11, 60), cc(20, 1, 3) };

    TessaranProcessor p;
    p.startPlayback({ note(4, 60, 0, 10) }, 480, 120, 0.0, &lanes);
    // Lane 1 has an event but part 1 has no note, so only the two events of lane 4 are loaded.
    ASSERT_EQ(p.player.events.size(), 2u);
    for (const auto& e : p.player.events)
        EXPECT_EQ(e.part, 4);

    // Loading nothing also ends the playback started above: the player is neither playing nor
    // paused afterwards.
    p.startPlayback({}, 480, 120, 0.0, &lanes);
    EXPECT_FALSE(p.player.playing.load());
    EXPECT_FALSE(p.player.paused.load());
    EXPECT_TRUE(p.player.events.empty()); // no part has notes, so no lane is kept
}

TEST(ScorePlayer, TheSamplerPlaysAThinnedCopyOfTheBendLane)
{
    TessaranProcessor p;
    auto lanes = engine::makeEmptyLanes();
    lanes[6] = { cc(960, 128, 55), cc(980, 11, 70), cc(1000, 128, 58), cc(1014, 128, 61), cc(1400, 128, 61) };
    const auto stored = lanes;
    p.startPlayback({ note(6, 60, 960, 480), note(6, 62, 1440, 480) }, 480, 120, 0.0, &lanes);

    // The events of controller 128 at 960, 1000 and 1014 become one, on the first tick with the
    // last value, 61. The one at 1400 is far enough away to stay, although its value is the same.
    // CC11 at 980 lies among them and is untouched.
    const engine::CcLane expected = { { 960, 128, 61, 6 }, { 980, 11, 70, 6 }, { 1400, 128, 61, 6 } };
    EXPECT_EQ(p.player.events, expected);
    // The thinning works on the player's own copy. The caller's lanes must stay as they were,
    // since they are handed over by pointer.
    EXPECT_EQ(lanes, stored);
}

TEST(ScorePlayer, PercussionNotesAreTranslatedToTheSamplersNotes)
{
    TessaranProcessor p;
    {
        // The percussion map is shared state and is changed under the state lock. The braces
        // release it before playback starts.
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        p.mapaPercusion[4] = { 42, 46, 46, 37, 49 }; // 46 twice: the earlier column wins
    }
    p.startPlayback(
        { note(28, 49, 0, 10), note(28, 11, 10, 10), note(28, 46, 20, 10), note(27, 49, 30, 10), note(3, 49, 40, 10) }, 480, 120,
        0.0, nullptr);
    ASSERT_EQ(p.player.notes.size(), 5u);
    // Redoble, column 0, column 1, Tom2 column 0, pitched; the sampler's notes of the bank in use.
    const auto sampler = p.samplerPercussionNotesInUse();
    // A map row is the part minus 24. On part 28, note 49 is found in column 4, note 11 is in no
    // column and falls back to column 0, and 46 takes column 1. Part 3 is below 24, so its 49
    // passes through unchanged.
    const int expected[] = { sampler[4][4], sampler[4][0], sampler[4][1], sampler[3][0], 49 };
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ(p.player.notes[k].pitch, expected[k]) << k;
}

//==============================================================================
TEST(ScorePlayer, SeekChasesSoundingNotesAndControllersInForce)
{
    Player pl(48000.0, 500); // 10 ticks per block at 120 bpm, 480 ppq
    auto lanes = engine::makeEmptyLanes();
    lanes[0] = { cc(0, 11, 30), cc(100, 11, 80), cc(150, 11, 99), cc(50, 1, 10) };
    lanes[5] = { cc(400, 11, 77), cc(400, engine::pitchBendController, 70) };
    const engine::NoteList notes = { note(0, 60, 0, 1000),   // sounding at 200
                                     note(5, 65, 100, 101),  // ends at 201: 1 tick left, not restarted
                                     note(5, 67, 150, 200),  // sounding at 200
                                     note(0, 72, 200, 50) }; // starts at 200: a normal note-on
    pl.p.startPlayback(notes, 480, 120, 0.0, &lanes);
    // Two blocks bring the player to tick 20. Part 5 has not started a note by then, but it is
    // silenced after the seek as well, because the loaded notes include it.
    pl.block();
    pl.block();

    pl.p.seekPlayback(200.0);
    const auto events = pl.block();
    // Readable descriptions of the events, used only in failure messages.
    std::vector<juce::String> got;
    for (const auto& e : events)
        got.push_back(juce::String(e.offset) + " " + juce::String(e.part) + " " + e.message.getDescription());

    // All notes off first on both parts, then the chase, then the block's own events.
    size_t i = 0;
    ASSERT_GE(events.size(), 8u);
    EXPECT_TRUE(isController(events[i], 1, 123, 0)) << got[i].toStdString();
    // The index moves on in the second check of each pair, so both checks look at the same event.
    EXPECT_EQ(events[i++].part, 0);
    EXPECT_TRUE(isController(events[i], 6, 123, 0)) << got[i].toStdString();
    EXPECT_EQ(events[i++].part, 5);
    EXPECT_TRUE(events[i].message.isNoteOn() && events[i].message.getNoteNumber() == 60);
    EXPECT_EQ(events[i++].part, 0);
    EXPECT_TRUE(events[i].message.isNoteOn() && events[i].message.getNoteNumber() == 67);
    EXPECT_EQ(events[i++].part, 5);
    // CC11 was 30, 80 and 99 at ticks 0, 100 and 150. The latest value at or before tick 200 wins,
    // and one message per controller is enough.
    EXPECT_TRUE(isController(events[i++], 1, 11, 99));
    EXPECT_TRUE(isController(events[i++], 1, 1, 10));
    // Part 5 has no value at or before 200: its first values are sent.
    EXPECT_TRUE(isController(events[i++], 6, 11, 77));
    EXPECT_TRUE(isController(events[i++], 6, 85, 70));
    ASSERT_LT(i, events.size());
    // A note starting exactly at the seek position belongs to the block's own events and not to
    // the chase. Were it in both, it would be struck twice.
    EXPECT_TRUE(events[i].message.isNoteOn() && events[i].message.getNoteNumber() == 72);
    for (size_t k = 0; k < i; ++k)
        EXPECT_EQ(events[k].offset, 0);
    // The note ending at 201 has a single tick left. Restarting it would give an audible click of
    // a note, so it must not appear.
    for (const auto& e : events)
        EXPECT_FALSE(e.message.isNoteOn() && e.message.getNoteNumber() == 65);
}

TEST(ScorePlayer, SeekInEveryStateMovesThePositionNegativeToZero)
{
    TessaranProcessor p;
    // No block runs in this test: the position is updated by the call itself, and a negative
    // target is clamped to 0.
    p.seekPlayback(-50.0);
    EXPECT_EQ(p.player.position.load(), 0.0);
    p.seekPlayback(300.0);
    EXPECT_EQ(p.player.position.load(), 300.0);
    EXPECT_FALSE(p.player.playing.load());
    EXPECT_FALSE(p.player.allNotesOffRequest); // idle: nothing to silence
}

//==============================================================================
// Transport state table: each step applies an operation and then runs one block.
TEST(ScorePlayer, TransportStateTable)
{
    enum Op
    {
        start,
        pause,
        resume,
        stop,
        seek,
        seekEnd,
        run
    };
    // One row of the table: the operation and the state expected after it. The flag for all notes
    // off is true when CC123 was seen on channel 3, the channel of part 2.
    struct Step
    {
        Op op;
        bool playing, paused;
        bool allNotesOffSent;
        double position; // after the step's block
    };
    // 48 kHz, 500 samples, 120 bpm, 480 ppq: 10 ticks per block; one note 0..100 on part 2.
    const Step steps[] = {
        { run, false, false, false, 0.0 },      { start, true, false, false, 10.0 },  { run, true, false, false, 20.0 },
        { pause, false, true, true, 20.0 },     { run, false, true, false, 20.0 },    { pause, false, true, false, 20.0 },
        { resume, true, false, false, 30.0 },   { resume, true, false, false, 40.0 }, { seek, true, false, true, 90.0 },
        { stop, false, false, true, 0.0 },      { resume, false, false, false, 0.0 }, { start, true, false, false, 10.0 },
        { seekEnd, false, false, true, 100.0 }, { run, false, false, false, 100.0 },  { resume, false, false, false, 100.0 },
        { start, true, false, false, 10.0 },    { pause, false, true, true, 10.0 },   { seek, false, true, true, 50.0 },
        { resume, true, false, false, 60.0 },
    };
    // One player serves all the steps, so each row starts from the state the row before it left
    // and rows cannot be reordered or removed alone. A second pause sends no further CC123, resume
    // while playing changes nothing, and resume after a stop or at the natural end stays idle.
    Player pl(48000.0, 500);
    const engine::NoteList notes = { note(2, 60, 0, 100) };
    int index = 0;
    for (const auto& s : steps)
    {
        SCOPED_TRACE(testing::Message() << "step " << index++);
        switch (s.op)
        {
            case start: pl.p.startPlayback(notes, 480, 120, 0.0, nullptr); break;
            case pause: pl.p.pausePlayback(); break;
            case resume: pl.p.resumePlayback(); break;
            case stop: pl.p.stopPlayback(); break;
            // This seek is relative. From 40 it goes to 80 and the block then plays on to 90,
            // while in the paused state it goes from 10 to 50 and stays there.
            case seek: pl.p.seekPlayback(pl.p.player.position.load() + 40.0); break;
            // Five ticks before the end, so the following block reaches tick 100 and playback ends
            // within the same step.
            case seekEnd: pl.p.seekPlayback(95.0); break;
            case run: break;
        }
        const auto events = pl.block();
        bool sent = false;
        for (const auto& e : events)
            sent = sent || isController(e, 3, 123, 0);
        EXPECT_EQ(pl.p.player.playing.load(), s.playing);
        EXPECT_EQ(pl.p.player.paused.load(), s.paused);
        EXPECT_EQ(sent, s.allNotesOffSent);
        EXPECT_DOUBLE_EQ(pl.p.player.position.load(), s.position);
    }
}

TEST(ScorePlayer, ResumeAfterPausingAtTheEndStartsAgainFromZero)
{
    Player pl(48000.0, 500);
    pl.p.startPlayback({ note(0, 60, 0, 30) }, 480, 120, 0.0, nullptr);
    pl.block();
    pl.p.pausePlayback();
    // Tick 30 is the end of the only note, so nothing is left to play from here. Unlike the idle
    // player in the table above, a paused one takes resume at the end as a start from 0.
    pl.p.seekPlayback(30.0);
    pl.p.resumePlayback();
    EXPECT_TRUE(pl.p.player.playing.load());
    EXPECT_EQ(pl.p.player.position.load(), 0.0);
}

//==============================================================================
TEST(ScorePlayer, NotesEndingExactlyOnTheLastBlockBoundaryAreReleased)
{
    // 10 ticks per block; the piece ends at tick 100, the end of block 9.
    Player pl(48000.0, 500);
    // The three notes start at different ticks but all end at 100, which is where block 9 ends and
    // where its tick range is already closed.
    pl.p.startPlayback({ note(0, 60, 0, 100), note(7, 62, 50, 50), note(7, 64, 95, 5) }, 480, 120, 0.0, nullptr);
    const auto events = pl.blocksUntilIdle();
    EXPECT_EQ(pl.blocks, 10);
    int offs = 0;
    for (const auto& e : events)
        if (e.message.isNoteOff())
        {
            ++offs;
            EXPECT_EQ(e.block, 9);
            // The exact time is offset 0 of block 10, which will not play because the piece is
            // over. The note-offs are therefore placed on the last sample of block 9; left to the
            // usual boundary rule they would never be sent and the notes would hang.
            EXPECT_EQ(e.offset, 499);
        }
    EXPECT_EQ(offs, 3);
    EXPECT_FALSE(pl.p.player.playing.load());
    EXPECT_DOUBLE_EQ(pl.p.player.position.load(), 100.0);
}

TEST(ScorePlayer, ThePieceEndingInsideABlockStopsAtTheLastNoteEnd)
{
    Player pl(48000.0, 500);
    pl.p.startPlayback({ note(0, 60, 0, 95) }, 480, 120, 0.0, nullptr);
    const auto events = pl.blocksUntilIdle();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].block, 9);
    // Tick 95 is sample 4750, which is 250 samples into block 9. The position then stays at 95 and
    // is not carried to the block's end at 100.
    EXPECT_EQ(events[1].offset, 250);
    EXPECT_DOUBLE_EQ(pl.p.player.position.load(), 95.0);
    EXPECT_TRUE(pl.block().empty());
}

TEST(ScorePlayer, RestartWhilePlayingSilencesThePreviousNotesFirst)
{
    Player pl(48000.0, 500);
    pl.p.startPlayback({ note(3, 60, 0, 1000), note(30, 40, 0, 1000) }, 480, 120, 0.0, nullptr);
    pl.block();
    pl.block();

    // No stop comes in between. The notes of parts 3 and 30 are still sounding when their
    // note-offs are thrown away with the old list, so CC123 has to reach them before the first new
    // note. Part 5 was not in the old list and gets none.
    pl.p.startPlayback({ note(5, 70, 0, 100) }, 480, 120, 0.0, nullptr);
    const auto events = pl.block();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_TRUE(isController(events[0], 4, 123, 0));
    EXPECT_EQ(events[0].part, 3);
    EXPECT_TRUE(isController(events[1], 16, 123, 0));
    EXPECT_EQ(events[1].part, 30);
    EXPECT_TRUE(events[2].message.isNoteOn() && events[2].message.getNoteNumber() == 70);
    EXPECT_EQ(events[2].part, 5);
}

TEST(ScorePlayer, AStartDoesNotCancelAPendingAllNotesOff)
{
    Player pl(48000.0, 500);
    pl.p.startPlayback({ note(9, 60, 0, 1000) }, 480, 120, 0.0, nullptr);
    pl.block();
    pl.p.pausePlayback(); // no block runs before the new start
    pl.p.startPlayback({ note(1, 50, 0, 100) }, 480, 120, 0.0, nullptr);
    const auto events = pl.block();
    ASSERT_FALSE(events.empty());
    // The pause left its request waiting for a block, and the new start replaced the note list
    // before one ran. The message must still go to part 9 of the old piece, or its note would go
    // on sounding.
    EXPECT_TRUE(isController(events[0], 10, 123, 0));
    EXPECT_EQ(events[0].part, 9);
}

TEST(ScorePlayer, StopSilencesAndRewinds)
{
    Player pl(48000.0, 500);
    pl.p.startPlayback({ note(12, 60, 0, 1000) }, 480, 120, 0.0, nullptr);
    pl.block();
    pl.p.stopPlayback();
    // The stop only raises the request. The next processBlock carries it out and clears it, which
    // is why the flag is read on both sides of a block.
    EXPECT_TRUE(pl.p.player.silenceRequest.load());
    const auto events = pl.block();
    EXPECT_FALSE(pl.p.player.silenceRequest.load());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(isController(events[0], 13, 123, 0));
    EXPECT_EQ(pl.p.player.position.load(), 0.0);
}

TEST(ScorePlayer, PlayingSoundsThroughTheSamplerAndStopSilencesItAtOnce)
{
    Player pl(44100.0, 512);
    // What can be heard depends on the bank installed on the machine, so without one there is
    // nothing to measure.
    if (! pl.p.sampler.hasBank())
        GTEST_SKIP() << "no sound bank found on this machine";

    // Both notes last 4800 ticks, 5 s at 120 bpm. The 40 blocks below cover less than half a
    // second, so the stop meets them in mid-sound.
    pl.p.startPlayback({ note(0, 60, 0, 4800, 110), note(10, 67, 0, 4800, 110) }, 480, 120, 0.0, nullptr);
    juce::AudioBuffer<float> audio(2, 512);
    float loudest = 0.0f;
    for (int block = 0; block < 40; ++block)
    {
        juce::MidiBuffer midi;
        pl.p.processBlock(audio, midi);
        loudest = std::max(loudest, audio.getMagnitude(0, 512));
    }
    EXPECT_GT(loudest, 1.0e-4f);

    pl.p.stopPlayback();
    juce::MidiBuffer midi;
    // The first block after the stop may still carry the end of the sound. Only the second, which
    // overwrites the buffer, is measured.
    pl.p.processBlock(audio, midi);
    pl.p.processBlock(audio, midi);
    EXPECT_LT(audio.getMagnitude(0, 512), 1.0e-6f);
}

//==============================================================================
// Transport calls on this thread while another runs processBlock; run under the
// thread sanitizer in the TESSARAN_TSAN build.
TEST(ScorePlayerConcurrency, TransportCallsRaceTheAudioThreadSafely)
{
    TessaranProcessor p;
    // Blocks of 64 samples are short, so the two threads meet at many different points of each
    // other's work.
    p.prepareToPlay(48000.0, 64);
    auto lanes = engine::makeEmptyLanes();
    engine::NoteList notes;
    for (int k = 0; k < 200; ++k)
    {
        // The notes are spread over all 36 parts, and each part with a note also has controller
        // events, so that every lane is kept when the notes are loaded.
        notes.push_back(note(k % 36, 40 + k % 50, k * 13, 40 + k % 70));
        lanes[static_cast<size_t>(k % 36)].push_back(cc(k * 13, 11, k % 128));
    }

    // The FIFO is reset before the audio thread exists, because a reset must not run beside a
    // reader or writer. The restart flag is set before capture is switched on.
    p.captureFifo.reset();
    p.captureRestart = true;
    p.captureOn = true;

    std::atomic<bool> done { false };
    std::atomic<long> blocksRun { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> audioBuffer(2, 64);
        while (! done.load())
        {
            juce::MidiBuffer midi;
            // An incoming note in each block gives the capture something to record while this
            // thread reads from the other end.
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 3);
            p.processBlock(audioBuffer, midi);
            ++blocksRun;
        }
    });

    // Without this wait the transport calls could be over before the audio thread had run its
    // first block, and nothing would race.
    while (blocksRun.load() == 0)
        std::this_thread::yield();

    // At least 300 transport calls, and at least 3000 blocks while they are being made.
    for (int round = 0; round < 300 || (blocksRun.load() < 3000 && round < 3000000); ++round)
    {
        // Seven operations in rotation. The starts differ in tempo, position, ppq and lanes, so
        // that the lists are replaced by ones of another shape while a block may be playing them.
        // The upper bound on rounds ends the loop even if the audio thread stalls.
        switch (round % 7)
        {
            case 0: p.startPlayback(notes, 480, 120 + round % 50, (double) (round % 5) * 100.0, &lanes); break;
            case 1: p.seekPlayback((double) round * 7.0); break;
            case 2: p.pausePlayback(); break;
            case 3: p.resumePlayback(); break;
            case 4: p.auditionNote(60 + round % 12, 95, round % 36); break;
            case 5: p.startPlayback(notes, 96, 0, 0.0, nullptr); break;
            default: p.stopPlayback(); break;
        }
        // This thread is the FIFO's only reader. Everything ready is discarded in each round, so
        // the writer keeps finding room.
        int s1, n1, s2, n2;
        p.captureFifo.prepareToRead(p.captureFifo.getNumReady(), s1, n1, s2, n2);
        p.captureFifo.finishedRead(n1 + n2);
        (void) p.player.paused.load();
        (void) p.player.position.load();
        if (round % 16 == 0)
            std::this_thread::yield();
    }
    p.stopPlayback();
    p.captureOn = false;
    // The block under way when the count is read may have begun before the stop. Waiting for four
    // more makes sure that whole blocks have run after it, so the final state is settled before
    // the thread is ended.
    const long before = blocksRun.load();
    while (blocksRun.load() < before + 4)
        std::this_thread::yield();
    done = true;
    audio.join();

    EXPECT_FALSE(p.player.playing.load());
    EXPECT_EQ(p.player.position.load(), 0.0);
}

//==============================================================================
TEST(ScorePlayer, GeneralMidiBanksPlayEachPercussionPartsDrumNote)
{
    // A General MIDI bank without "mapa.json": every percussion part plays the drum kit of bank
    // 128, and its map notes become General MIDI drum notes there (playback and the render alike).
    // Bass drum 36, snare 38, toms 48 and 45, closed and open hi-hat 42 and 46, crash 49, ride 51,
    // cymbals 57, piatti 49, triangle 81, tam-tam 52 (the Chinese cymbal).
    const int expected[12] = { 36, 38, 48, 45, 42, 46, 49, 51, 57, 49, 81, 52 };
    for (const char* path : { "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2" })
    {
        SCOPED_TRACE(path);
        TessaranProcessor p;
        // The test needs both banks: one that cannot be loaded fails it, where the sampler test
        // above would skip.
        ASSERT_TRUE(p.sampler.loadBank(juce::File(path)));
        EXPECT_TRUE(p.sampler.usesGeneralMidiMapping());
        p.prepareToPlay(44100.0, 512);

        const auto map = p.getMapaPercusion();
        engine::NoteList notes;
        // Each percussion part plays the note in column 0 of its own map row. The notes are 100
        // ticks apart and 50 long, so they do not overlap.
        for (int r = 0; r < 12; ++r)
            notes.push_back(note(24 + r, map[(size_t) r][0], r * 100, 50));
        p.startPlayback(notes, 480, 120, 0.0, nullptr);
        ASSERT_EQ(p.player.notes.size(), 12u);

        const auto bank = p.sampler.getBank();
        for (const auto& n : p.player.notes)
        {
            const int r = n.part - 24;
            SCOPED_TRACE(engine::percussionInstrumentName(r));
            EXPECT_EQ(n.pitch, expected[r]);
            const int kit = p.sampler.getPartPreset(n.part);
            EXPECT_EQ(bank->presets[(size_t) kit].bank, 128);
            // A right note number is not enough, as the kit must also have a zone whose key range
            // covers it. The velocity range is not looked at.
            bool sounds = false;
            for (const auto& z : bank->getZones(kit))
                sounds = sounds || (n.pitch >= z.loKey && n.pitch <= z.hiKey);
            EXPECT_TRUE(sounds) << "the kit has no zone for " << n.pitch;
        }
        p.stopPlayback();

        // The render sends the same notes.
        {
            // The score gets the untranslated map notes, not the player's converted ones, so the
            // render has to do its own translation to arrive at the same numbers.
            const TessaranProcessor::ScopedStateLock lock(p.stateLock);
            p.score = engine::makeEmptyScore();
            for (const auto& n : notes)
                p.score[(size_t) n.part].push_back(n);
        }
        const auto wav = juce::File::createTempFile(".wav");
        ASSERT_TRUE(p.startAudioRender(wav, 0));
        {
            // The job is shared with the render code, so the lock is held while its schedule is
            // read and released at the brace before the job is destroyed.
            const juce::ScopedLock render(p.renderLock);
            ASSERT_NE(p.renderJob, nullptr);
            for (const auto& n : p.renderJob->schedule.notes)
                EXPECT_EQ(n.pitch, expected[n.part - 24]);
        }
        // The job goes first, then its file. The running flag is cleared by hand because a job
        // stopped from outside leaves it set for its owner.
        p.renderJob.reset();
        p.renderRunning.store(false);
        wav.deleteFile();
    }
}
