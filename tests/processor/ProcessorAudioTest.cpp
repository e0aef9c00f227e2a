// The audio block: event ordering into the sample player's buffer, live
// routing to the selected part, the capture clock and the audition note,
// all read back from the block's buffer and part list after processBlock.
#include "processor/PartMidiEvents.h"
#include "processor/TessaranProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

using namespace tessaran;

//==============================================================================
// Allocation counting for the real-time test below: the program's global operator
// new counts calls made on a thread while that thread's counter is armed.
namespace
{
// Thread-local, so allocations made by other threads while a block runs do not count. The constant
// initialiser matters too: operator new can be called before main, and the flag must already read
// false then.
thread_local bool countingAllocations = false;
thread_local long allocationCount = 0;
}

// Replaces the allocator for the whole test program, so it must behave normally while the counter
// is off. The count goes up before malloc is tried, so a failed request counts as well. Memory
// taken straight from malloc or realloc does not pass through here and is not counted.
void* operator new(std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    // malloc(0) may return null, which would look like a failure here. Asking for one byte gives a
    // zero-sized new the unique non-null pointer the language requires.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// Forwards to the single-object form, so an array allocation is counted once, not twice.
void* operator new[](std::size_t size) { return ::operator new(size); }
// Reports failure by returning null instead of throwing, as callers of the nothrow form expect. It
// has its own counting step because it does not go through the throwing form.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    if (countingAllocations)
        ++allocationCount;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return ::operator new(size, tag); }
// Every replaced new takes its memory from malloc, so every matching delete has to end in free.
// The sized forms further down ignore the size, which free does not need.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace
{
// One event of a processed block joined with its part. The part is kept apart from the message
// because parts from 15 up share channel 16, so the channel alone cannot identify it.
struct BlockEvent
{
    int offset = 0;
    int part = 0;
    juce::MidiMessage message;
};

/** Runs one block and returns what the block hands to the sample player. */
std::vector<BlockEvent> runBlock(TessaranProcessor& p, int numSamples, const juce::MidiBuffer& input = {})
{
    juce::AudioBuffer<float> audio(2, numSamples);
    // processBlock takes a non-const buffer, so it gets a copy and the caller's input can be used
    // again.
    juce::MidiBuffer midi(input);
    p.processBlock(audio, midi);

    std::vector<BlockEvent> events;
    size_t i = 0;
    // The buffer and the part list are parallel: the part at index i belongs to the i-th event in
    // buffer order.
    for (const auto metadata : p.blockMidi)
    {
        EXPECT_LT(i, p.blockEventParts.size());
        // EXPECT_LT records a failure but does not stop the function, so a part list that is too
        // short gives -1 here instead of a read past its end.
        const int part = i < p.blockEventParts.size() ? p.blockEventParts[i] : -1;
        events.push_back({ metadata.samplePosition, part, metadata.getMessage() });
        ++i;
    }
    // Catches the opposite mismatch, a part list longer than the buffer.
    EXPECT_EQ(i, p.blockEventParts.size());
    return events;
}

// Channels count from 1, so part 3 is looked for on channel 4. JUCE's isNoteOn() is false for a
// note-on with velocity 0, so such a message does not match here.
bool isNoteOn(const BlockEvent& e, int channel, int pitch)
{
    return e.message.isNoteOn() && e.message.getChannel() == channel && e.message.getNoteNumber() == pitch;
}

// JUCE's isNoteOff() also accepts a note-on with velocity 0, so both ways of writing a release
// match.
bool isNoteOff(const BlockEvent& e, int channel, int pitch)
{
    return e.message.isNoteOff() && e.message.getChannel() == channel && e.message.getNoteNumber() == pitch;
}

// Empties the capture ring in arrival order. The unread entries can wrap round the end of the slot
// array, so the fifo describes them as two runs: n1 slots from s1, then n2 slots from s2. n2 is 0
// when nothing wraps.
std::vector<CapturedNoteEvent> readCapture(TessaranProcessor& p)
{
    std::vector<CapturedNoteEvent> out;
    int s1, n1, s2, n2;
    const int ready = p.captureFifo.getNumReady();
    p.captureFifo.prepareToRead(ready, s1, n1, s2, n2);
    for (int k = 0; k < n1; ++k)
        out.push_back(p.captureSlots[static_cast<size_t>(s1 + k)]);
    for (int k = 0; k < n2; ++k)
        out.push_back(p.captureSlots[static_cast<size_t>(s2 + k)]);
    // Hands the slots back to the writer. Without this call the same events would be read again
    // and the ring would stay full.
    p.captureFifo.finishedRead(n1 + n2);
    return out;
}

// Starts a capture as the tests need it: old entries are dropped, then the resolution and the
// restart request are set, and capture is switched on last so that the block that sees it on finds
// the other two in place. The next block's first sample becomes tick 0.
void beginCapture(TessaranProcessor& p, int ppq)
{
    p.captureFifo.reset();
    p.capturePpq = ppq;
    p.captureRestart = true;
    p.captureOn = true;
}
}

//==============================================================================
TEST(PartMidiEvents, ChannelOfAPartIsPartPlusOneLimitedToSixteen)
{
    // The result is the part limited to 0..15, plus one. Part 15 is the last with a channel to
    // itself in the numbering; 16, 35 and 99 stay at 16 and do not wrap back to 1.
    const int table[][2] = { { -4, 1 }, { 0, 1 }, { 9, 10 }, { 14, 15 }, { 15, 16 }, { 16, 16 }, { 35, 16 }, { 99, 16 } };
    for (const auto& row : table)
        EXPECT_EQ(partMidiChannel(row[0]), row[1]) << "part " << row[0];
}

// Parts 20 and 30 both sound on channel 16, so after sorting only the index-for-index part list
// can tell their events apart. That is why the order of both outputs is checked together.
TEST(PartMidiEvents, SortsByOffsetThenArrivalAndKeepsPartsIndexForIndex)
{
    std::vector<PartMidiEvent> events;
    // (offset, part, pitch) in arrival order; parts 20 and 30 share channel 16.
    const int added[][3] = { { 7, 20, 60 }, { 0, 30, 61 }, { 7, 30, 62 }, { 0, 2, 63 }, { 3, -5, 64 }, { 0, 50, 65 } };
    for (const auto& a : added)
        addPartMidiEvent(events, juce::MidiMessage::noteOn(partMidiChannel(a[1]), a[2], (juce::uint8) 90), a[0], a[1]);
    // The order field is the arrival number. It breaks ties between equal offsets: pitches 61, 63
    // and 65 all lie at offset 0 and must come out in that sequence.
    for (size_t k = 0; k < events.size(); ++k)
        EXPECT_EQ(events[k].order, static_cast<int>(k));

    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 1, (juce::uint8) 1), 0); // stale content is replaced
    // Longer-lived values from an earlier block must vanish as well; the list has to end with
    // exactly one part per event.
    std::vector<int> parts { 9, 9, 9 };
    sortEventsIntoMidiBuffer(events, midi, parts);

    // Expected (offset, part, pitch): offset first, then arrival; parts clamped to 0..35.
    const int expected[][3] = { { 0, 30, 61 }, { 0, 2, 63 }, { 0, 35, 65 }, { 3, 0, 64 }, { 7, 20, 60 }, { 7, 30, 62 } };
    ASSERT_EQ(parts.size(), 6u);
    size_t i = 0;
    for (const auto metadata : midi)
    {
        // Stops the test before expected or parts could be read past their sixth entry.
        ASSERT_LT(i, 6u);
        EXPECT_EQ(metadata.samplePosition, expected[i][0]);
        EXPECT_EQ(parts[i], expected[i][1]);
        EXPECT_EQ(metadata.getMessage().getNoteNumber(), expected[i][2]);
        ++i;
    }
    EXPECT_EQ(i, 6u);
}

//==============================================================================
TEST(ProcessorAudio, LiveInputPlaysTheSelectedPartOnItsChannel)
{
    // The input channel varies but must have no influence: track 14 fed on channel 16 still leaves
    // on channel 15. Tracks outside 0..35 are limited, so -4 plays part 0 and 40 plays part 35 on
    // channel 16.
    struct Case
    {
        int track, inChannel, outChannel, outPart;
    };
    const Case cases[] = { { 20, 3, 16, 20 }, { -4, 3, 1, 0 }, { 5, 1, 6, 5 }, { 14, 16, 15, 14 }, { 40, 2, 16, 35 } };

    TessaranProcessor p;
    p.prepareToPlay(44100.0, 256);
    for (const auto& c : cases)
    {
        // Changed between blocks on the same processor, so each case also checks that the new
        // selection takes effect in the very next block.
        p.midiInputTrack = c.track;
        juce::MidiBuffer in;
        in.addEvent(juce::MidiMessage::noteOn(c.inChannel, 64, (juce::uint8) 100), 17);
        // Shares offset 17 with the note-on, so the output must keep the arrival order of
        // simultaneous events.
        in.addEvent(juce::MidiMessage::controllerEvent(c.inChannel, 11, 70), 17);
        in.addEvent(juce::MidiMessage::midiClock(), 40);
        in.addEvent(juce::MidiMessage::noteOff(c.inChannel, 64), 200);

        const auto events = runBlock(p, 256, in);
        ASSERT_EQ(events.size(), 4u) << "track " << c.track;
        EXPECT_TRUE(isNoteOn(events[0], c.outChannel, 64));
        EXPECT_EQ(events[0].message.getVelocity(), 100);
        EXPECT_TRUE(events[1].message.isControllerOfType(11));
        EXPECT_EQ(events[1].message.getChannel(), c.outChannel);
        EXPECT_TRUE(events[2].message.isMidiClock()); // no channel: passes unchanged
        EXPECT_TRUE(isNoteOff(events[3], c.outChannel, 64));
        const int offsets[] = { 17, 17, 40, 200 };
        for (size_t k = 0; k < 4; ++k)
        {
            // This covers the clock message too: it has no channel to rewrite, yet it still needs
            // an entry in the part list to keep the indexes aligned.
            EXPECT_EQ(events[k].offset, offsets[k]);
            EXPECT_EQ(events[k].part, c.outPart);
        }
    }
}

// Reads the processor's members directly after the block. The second, empty block must clear both,
// or the old note would be handed on again.
TEST(ProcessorAudio, BlockBufferAndPartsStayReadableUntilTheNextBlock)
{
    TessaranProcessor p;
    p.prepareToPlay(48000.0, 128);
    p.midiInputTrack = 7;
    juce::MidiBuffer in;
    in.addEvent(juce::MidiMessage::noteOn(1, 50, (juce::uint8) 80), 5);
    runBlock(p, 128, in);
    EXPECT_EQ(p.blockMidi.getNumEvents(), 1);
    EXPECT_EQ(p.blockEventParts, std::vector<int> { 7 });

    runBlock(p, 128);
    EXPECT_TRUE(p.blockMidi.isEmpty());
    EXPECT_TRUE(p.blockEventParts.empty());
}

//==============================================================================
// The capture clock runs at 120 bpm: a quarter note is half a second, whatever the
// block size; an event's tick is its sample time since the restart, rounded.
TEST(ProcessorAudio, CaptureTicksDependOnlyOnSampleTimeAndRate)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 64, 441, 512, 1000, 4096 };
    const int ppqs[] = { 480, 96 };

    for (double rate : rates)
        for (int blockSize : blockSizes)
            for (int ppq : ppqs)
            {
                // A fresh processor for each combination, so no clock or ring state carries over
                // between rates, block sizes and resolutions.
                TessaranProcessor p;
                p.prepareToPlay(rate, blockSize);
                runBlock(p, blockSize); // time before the capture starts does not count
                beginCapture(p, ppq);

                // (sample since restart, note, velocity; velocity 0 as note-on = note-off)
                const int quarter = static_cast<int>(rate / 2.0);
                struct Hit
                {
                    long long sample;
                    int note, velocity;
                    bool on;
                };
                // At 48000 Hz a quarter is 24000 samples, so the hits fall at samples 0, 12000,
                // 24000, 32000, 72000 and 168001. The last one is a sample off the beat and long
                // after the start, where an error added up per block would show.
                const std::vector<Hit> hits = { { 0, 60, 100, true },
                                                { quarter / 2, 60, 0, false },
                                                { quarter, 62, 90, true },
                                                { quarter + quarter / 3, 62, 0, false },
                                                { 3LL * quarter, 64, 70, true },
                                                { 7LL * quarter + 1, 64, 64, false } };
                const long long total = 8LL * quarter;
                size_t next = 0;
                for (long long blockStart = 0; blockStart < total; blockStart += blockSize)
                {
                    juce::MidiBuffer in;
                    // Takes the hits in the half-open range from blockStart to blockStart +
                    // blockSize, so a hit exactly on a boundary goes to the later block at offset
                    // 0. The hits must stay sorted by sample.
                    while (next < hits.size() && hits[next].sample < blockStart + blockSize)
                    {
                        const auto& h = hits[next++];
                        const int offset = static_cast<int>(h.sample - blockStart);
                        if (h.on)
                            in.addEvent(juce::MidiMessage::noteOn(1, h.note, (juce::uint8) h.velocity), offset);
                        else if (h.velocity == 0)
                            in.addEvent(juce::MidiMessage::noteOn(1, h.note, (juce::uint8) 0), offset);
                        else
                            in.addEvent(juce::MidiMessage::noteOff(1, h.note, (juce::uint8) h.velocity), offset);
                    }
                    runBlock(p, blockSize, in);
                }

                const auto captured = readCapture(p);
                ASSERT_EQ(captured.size(), hits.size()) << rate << " Hz, block " << blockSize;
                for (size_t k = 0; k < hits.size(); ++k)
                {
                    // At 120 bpm there are two quarters a second, hence ppq * 2 ticks per second.
                    // At 44100 Hz and ppq 480, sample 29400 gives 29400 * 960 / 44100 = 640.
                    const auto expectedTick = std::llround(static_cast<double>(hits[k].sample) * ppq * 2.0 / rate);
                    EXPECT_EQ(captured[k].tick, expectedTick)
                        << rate << " Hz, block " << blockSize << ", ppq " << ppq << ", hit " << k;
                    EXPECT_EQ(captured[k].note, hits[k].note);
                    EXPECT_EQ(captured[k].noteOn, hits[k].on);
                    EXPECT_EQ(captured[k].velocity, hits[k].velocity);
                }
                // A fixed value that does not depend on the formula above, so a mistake shared by
                // formula and processor would still be noticed.
                if (rate == 48000.0 && ppq == 480)
                {
                    EXPECT_EQ(captured[2].tick, 480); // 24000 samples after the restart
                }
            }
}

TEST(ProcessorAudio, CaptureOnlyWhileOnAndAFullRingDropsCaptureButNotRouting)
{
    TessaranProcessor p;
    p.prepareToPlay(48000.0, 512);

    juce::MidiBuffer one;
    one.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    runBlock(p, 512, one);
    // The note was played with capture off, so nothing may have reached the ring.
    EXPECT_EQ(p.captureFifo.getNumReady(), 0);

    beginCapture(p, 480);
    juce::MidiBuffer many;
    for (int k = 0; k < 9000; ++k)
        many.addEvent(juce::MidiMessage::noteOn(1, 40 + k % 40, (juce::uint8) 100), k % 512);
    const auto routed = runBlock(p, 512, many);
    EXPECT_EQ(routed.size(), 9000u);
    // The fifo keeps one slot free to tell full from empty, so it holds one entry less than its
    // size. The events beyond that are dropped from the capture only.
    EXPECT_EQ(p.captureFifo.getNumReady(), TessaranProcessor::captureFifoSize - 1);

    // The ring frees up; the clock kept running through the full block.
    readCapture(p);
    juce::MidiBuffer later;
    later.addEvent(juce::MidiMessage::noteOn(1, 72, (juce::uint8) 100), 0);
    runBlock(p, 512, later);
    const auto captured = readCapture(p);
    ASSERT_EQ(captured.size(), 1u);
    // The note opens the second block, 512 samples after the restart: 10.24 ticks, rounded to 10.
    // A clock that stopped when the ring filled would give a smaller tick.
    EXPECT_EQ(captured[0].tick, std::llround(512.0 * 960.0 / 48000.0));
}

//==============================================================================
TEST(ProcessorAudio, AuditionNoteIsReleasedAfterFourTenthsOfASecond)
{
    TessaranProcessor p;
    p.prepareToPlay(44100.0, 512);
    p.auditionNote(67, 95, 3);

    auto events = runBlock(p, 512);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(isNoteOn(events[0], 4, 67));
    EXPECT_EQ(events[0].message.getVelocity(), 95);
    EXPECT_EQ(events[0].offset, 0);
    EXPECT_EQ(events[0].part, 3);

    // 0.4 s = 17640 samples: the release comes in the 35th block after the note-on.
    for (int block = 1; block <= 34; ++block)
        EXPECT_TRUE(runBlock(p, 512).empty()) << "block " << block;
    // Sample 17640 lies inside block 34, which covers 17408 to 17919, but that block stays empty.
    // The release waits for the first block that starts after the time is up, at sample 17920.
    events = runBlock(p, 512);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(isNoteOff(events[0], 4, 67));
    EXPECT_EQ(events[0].part, 3);
    EXPECT_FALSE(p.audition.sounding.load());
    // The release must be sent once only.
    EXPECT_TRUE(runBlock(p, 512).empty());
}

TEST(ProcessorAudio, ANewAuditionReplacesTheSoundingNoteOnItsOwnPart)
{
    TessaranProcessor p;
    p.prepareToPlay(44100.0, 512);
    p.auditionNote(60, 95, 2);
    runBlock(p, 512);
    runBlock(p, 512);

    // The second request names another part: the first note is released on the part
    // that plays it, and the release of the second note also goes to its own part.
    p.auditionNote(72, 95, 20);
    // Both events sit at offset 0, so their order counts: the old note is released before the new
    // one starts.
    auto events = runBlock(p, 512);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(isNoteOff(events[0], 3, 60));
    EXPECT_EQ(events[0].part, 2);
    EXPECT_TRUE(isNoteOn(events[1], 16, 72));
    EXPECT_EQ(events[1].part, 20);
    EXPECT_EQ(events[0].offset, 0);
    EXPECT_EQ(events[1].offset, 0);

    p.audition.part = 5; // a later change of the requested part does not move the release
    std::vector<BlockEvent> release;
    // Forty blocks are more than the 35 a release needs at this rate and size. If none comes, the
    // size check below fails instead of the loop running for ever.
    for (int block = 0; block < 40 && release.empty(); ++block)
        release = runBlock(p, 512);
    ASSERT_EQ(release.size(), 1u);
    EXPECT_TRUE(isNoteOff(release[0], 16, 72));
    EXPECT_EQ(release[0].part, 20);
}

TEST(ProcessorAudio, AuditionRequestsAreClampedAndPercussionIsTranslated)
{
    // The first three values are the request and the next three what must be sent. The pitch is
    // read only for rows with column -1; percussion rows leave it at 0.
    struct Case
    {
        int note, velocity, part;
        int pitch, sentVelocity, sentPart;
        int column; // percussion: the map column whose sampler note is sent; -1 pitched
    };
    // Default user map, hi-hat cerrado (part 28): 42 46 44 37 49. Part 40 is no percussion part.
    const Case cases[] = { { 60, 300, 3, 60, 127, 3, -1 }, { 60, 0, 3, 60, 1, 3, -1 },    { 200, 95, -2, 127, 95, 0, -1 },
                           { 49, 95, 28, 0, 95, 28, 4 },   { 46, 95, 28, 0, 95, 28, 1 },  { 10, 95, 28, 0, 95, 28, 0 },
                           { 36, 95, 24, 0, 95, 24, 0 },   { 49, 95, 40, 49, 95, 35, -1 } };
    for (const auto& c : cases)
    {
        TessaranProcessor p;
        p.prepareToPlay(44100.0, 512);
        p.auditionNote(c.note, c.velocity, c.part);
        const auto events = runBlock(p, 512);
        ASSERT_EQ(events.size(), 1u);
        // The table's rows start at part 24, so part 28 is row 4. The expected note is read from
        // the processor because the table in use decides it.
        const int pitch = c.column < 0 ? c.pitch : p.samplerPercussionNotesInUse()[(size_t) (c.sentPart - 24)][(size_t) c.column];
        EXPECT_TRUE(isNoteOn(events[0], partMidiChannel(c.sentPart), pitch)) << c.note << " on " << c.part;
        EXPECT_EQ(events[0].message.getVelocity(), c.sentVelocity);
        EXPECT_EQ(events[0].part, c.sentPart);
    }
}

TEST(ProcessorAudio, StopClearsTheAuditionWithoutALaterRelease)
{
    TessaranProcessor p;
    p.prepareToPlay(44100.0, 512);
    p.auditionNote(60, 95, 0);
    runBlock(p, 512);
    p.stopPlayback();
    // Runs past the 35 blocks after which the release would have been due. Only notes are ruled
    // out; other messages may still appear.
    for (int block = 0; block < 40; ++block)
        for (const auto& e : runBlock(p, 512))
            EXPECT_FALSE(e.message.isNoteOnOrOff());
}

// With a rate of 0, four tenths of a second come to no samples at all. The note-on still gets a
// block of its own, and the release follows in the next one.
TEST(ProcessorAudio, WithoutASampleRateTheAuditionEndsInTheNextBlock)
{
    TessaranProcessor p;
    p.prepareToPlay(0.0, 256);
    p.auditionNote(60, 95, 0);
    EXPECT_EQ(runBlock(p, 256).size(), 1u);
    const auto events = runBlock(p, 256);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(isNoteOff(events[0], 1, 60));
}

//==============================================================================
TEST(ProcessorAudio, ABusyBlockAllocatesNothing)
{
    TessaranProcessor p;
    p.prepareToPlay(48000.0, 512);

    auto lanes = engine::makeEmptyLanes();
    engine::NoteList notes;
    // Spreads 300 overlapping notes and as many controller events over all 36 parts. As 36 is
    // even, even parts carry only controller 11 and odd parts only 128.
    for (int k = 0; k < 300; ++k)
    {
        engine::Note n;
        n.part = k % 36;
        n.pitch = 40 + k % 40;
        n.start = k * 7;
        n.duration = 200;
        notes.push_back(n);
        lanes[static_cast<size_t>(k % 36)].push_back({ k * 7, k % 2 == 0 ? 11 : 128, k % 128, 0 });
    }
    p.startPlayback(notes, 480, 120, 50.0, &lanes);
    // Capture is on so that the counted blocks also do the work of recording live notes.
    beginCapture(p, 480);
    juce::MidiBuffer in;
    for (int k = 0; k < 20; ++k)
        in.addEvent(juce::MidiMessage::noteOn(1 + k % 16, 60 + k, (juce::uint8) 100), k * 20);
    juce::AudioBuffer<float> audio(2, 512);

    juce::MidiBuffer midi(in);
    p.processBlock(audio, midi); // the first block may size the sampler's copy of the buffer

    long allocations = 0;
    int events = 0;
    for (int block = 0; block < 40; ++block)
    {
        // Copied before the counter is armed, as are the seek and the audition request below, so
        // that only the work of processBlock itself is counted.
        juce::MidiBuffer blockInput(in);
        if (block == 5)
            p.seekPlayback(900.0); // all notes off and a chase in the next block
        if (block == 9)
            p.auditionNote(64, 95, 3);
        countingAllocations = true;
        allocationCount = 0;
        p.processBlock(audio, blockInput);
        // Disarmed before anything else runs, because the checks of the test framework may
        // allocate.
        countingAllocations = false;
        allocations += allocationCount;
        events += p.blockMidi.getNumEvents();
    }
    EXPECT_EQ(allocations, 0);
    // Live input alone gives 40 * 20 = 800 events. The further 100 prove that score playback was
    // really busy, since an idle block would pass the allocation check without showing much.
    EXPECT_GT(events, 40 * 20 + 100); // live input, score notes, controllers, chase
    // The position has moved on from the seek target, so playback was still running after the
    // jump.
    EXPECT_GT(p.player.position.load(), 900.0);
}
