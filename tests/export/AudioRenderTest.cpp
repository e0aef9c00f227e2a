// The offline render's pure pieces: the schedule's length and event order,
// and the WAV output read back by independent readers (sox's soxi and a RIFF
// chunk walk in Debian's python3), including a failing write that must leave
// an older file in place.
#include "export/AudioRender.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

using namespace daw;

namespace
{
// The part stays at its default here. scoreWith stamps it afterwards, or the test does so itself
// when it fills several parts.
engine::Note note(int pitch, int start, int duration, int velocity = 100)
{
    engine::Note n;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    n.velocity = velocity;
    return n;
}

// The notes are taken by value so that they can be stamped with the part and then moved into the
// score. The part must be a valid index of the score; the other parts stay empty.
engine::Score scoreWith(int part, engine::NoteList notes)
{
    auto score = engine::makeEmptyScore();
    for (auto& n : notes)
        n.part = part;
    score[static_cast<size_t>(part)] = std::move(notes);
    return score;
}

/** Every event of the whole render, with its absolute sample position. */
struct Sent
{
    // Counted from the start of the render: the start of the step plus the event's offset in it,
    // so events of different steps can be compared directly.
    std::int64_t sample = 0;
    int part = 0;
    juce::MidiMessage message;
};

// Drives the schedule to its end and gathers what it queues. The schedule is taken by value
// because queueRenderStep advances it; the caller's own copy stays at the start.
std::vector<Sent> runWhole(RenderSchedule schedule)
{
    std::vector<Sent> all;
    std::vector<RenderEvent> step;
    std::int64_t start = 0;
    // The bound ends the loop even if the schedule never reports its end, so a broken schedule
    // gives a failing test and not a hanging one.
    for (int guard = 0; guard < 1000000; ++guard)
    {
        const int n = queueRenderStep(schedule, step);
        if (n == 0)
            break;
        // Sorted by offset, ties in queue order, as the processor's event sort does.
        std::stable_sort(step.begin(), step.end(),
                         [](const RenderEvent& a, const RenderEvent& b) { return a.sampleOffset < b.sampleOffset; });
        // Offsets count from the start of the step, so start must still hold the sum of the
        // earlier steps here and may grow only after this loop.
        for (const auto& e : step)
            all.push_back({ start + e.sampleOffset, e.part, e.message });
        // Adding the returned length, not a fixed chunk size, keeps later positions right whatever
        // length a step has.
        start += n;
    }
    return all;
}

// One tempo from tick 0 over four bars. At 480 ticks per quarter that is 4 * 1920 = 7680 ticks,
// which covers the 4800 ticks of the length test.
engine::FormTimeline oneSectionTimeline(int bpm, int ppq)
{
    engine::FormTimeline t;
    t.ppq = ppq;
    engine::TimelineEntry e;
    e.startTick = 0;
    e.bars = 4;
    e.ticksPerBar = ppq * 4;
    e.bpm = bpm;
    t.entries.push_back(e);
    return t;
}

// Returns the tool's standard output without surrounding white space, so a printed number can be
// compared as text. A tool that can't be started gives an empty string and leaves exitCode
// untouched, and the comparisons in the tests then fail.
juce::String runTool(const juce::StringArray& args, int* exitCode = nullptr)
{
    juce::ChildProcess process;
    if (! process.start(args, juce::ChildProcess::wantStdOut))
        return {};
    // The output is read before the wait: a child that fills its pipe would block until someone
    // reads, and waiting first could then run into the timeout.
    const auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    if (exitCode != nullptr)
        *exitCode = static_cast<int>(process.getExitCode());
    return out.trim();
}

/** The RIFF structure of a WAV file as Python reads it: format tag, channels, rate, bits,
    frames and the INFO keys, one "key=value" per line. */
juce::StringPairArray riffSummary(const juce::File& file)
{
    // The walk starts behind the 12-byte RIFF header and steps by 8 header bytes, the chunk size
    // and a pad byte after an odd size. The frame count divides by the alignment found in the fmt
    // chunk, so fmt has to come before data: 18832 data bytes at 4 bytes a frame are 4708 frames.
    // A failed assert prints nothing to standard output, so the lookups in the result come back
    // empty.
    const char* script = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
assert data[0:4] == b'RIFF' and data[8:12] == b'WAVE'
pos = 12
out = {}
while pos + 8 <= len(data):
    cid = data[pos:pos+4]; size = struct.unpack('<I', data[pos+4:pos+8])[0]
    body = data[pos+8:pos+8+size]
    if cid == b'fmt ':
        tag, ch, rate, _, align, bits = struct.unpack('<HHIIHH', body[:16])
        out['tag'] = tag; out['channels'] = ch; out['rate'] = rate; out['bits'] = bits; out['align'] = align
    elif cid == b'data':
        out['frames'] = size // out['align']
    elif cid == b'LIST' and body[0:4] == b'INFO':
        p = 4
        while p + 8 <= len(body):
            k = body[p:p+4].decode('ascii'); s = struct.unpack('<I', body[p+4:p+8])[0]
            out[k] = body[p+8:p+8+s].rstrip(b'\0').decode('utf-8')
            p += 8 + s + (s & 1)
    pos += 8 + size + (size & 1)
for k, v in out.items():
    print('%s=%s' % (k, v))
)PY";
    const auto scriptFile = juce::File::createTempFile(".py");
    scriptFile.replaceWithText(script);
    const auto text = runTool({ TESSARAN_PYTHON, scriptFile.getFullPathName(), file.getFullPathName() });
    scriptFile.deleteFile();

    juce::StringPairArray pairs;
    // Split at the first equals sign, so a value may contain more of them; lines without one are
    // skipped.
    for (const auto& line : juce::StringArray::fromLines(text))
        if (line.contains("="))
            pairs.set(line.upToFirstOccurrenceOf("=", false, false), line.fromFirstOccurrenceOf("=", false, false));
    return pairs;
}

/** A stream that accepts `limit` bytes and then fails every write. */
class FailingStream : public juce::OutputStream
{
public:
    explicit FailingStream(size_t limitBytes) : limit(limitBytes) {}
    void flush() override {}
    // Every move is accepted, since a WAV writer goes back to rewrite its header. Moving back does
    // not restore any of the limit, because written counts accepted bytes and not the file's
    // extent.
    bool setPosition(juce::int64 p) override
    {
        position = p;
        return true;
    }
    juce::int64 getPosition() override { return position; }
    bool write(const void*, size_t n) override
    {
        // A block that would pass the limit is refused whole and leaves both counters as they
        // were.
        if (written + n > limit)
            return false;
        written += n;
        position += static_cast<juce::int64>(n);
        return true;
    }

private:
    size_t limit = 0, written = 0;
    juce::int64 position = 0;
};

// The buffer is always a full chunk long and n must not exceed that. The right channel is the left
// one negated, so swapped or doubled channels would change the bytes. The phase restarts at 0 in
// each call, so repeated chunks are identical.
juce::AudioBuffer<float> sineChunk(int n)
{
    juce::AudioBuffer<float> b(2, renderChunkSamples);
    // A new AudioBuffer is not zeroed, so without this the samples from n onwards would be
    // undefined.
    b.clear();
    for (int i = 0; i < n; ++i)
    {
        const float v = 0.5f * std::sin(static_cast<float>(i) * 0.05f);
        b.setSample(0, i, v);
        b.setSample(1, i, -v);
    }
    return b;
}
}

//==============================================================================
TEST(AudioRender, LengthIsTheLastNoteEndPlusTheTailAtTheRate)
{
    struct Case
    {
        int tail;
        int timelineBpm; // 0: no timeline
        int timelinePpq;
        std::int64_t samples;
    } cases[] = {
        { 3, 0, 480, 384000 },  // 4800 ticks at 120 bpm = 5 s, + 3 s
        { 0, 0, 480, 240000 },  // no tail
        { -4, 0, 480, 240000 }, // a negative tail adds nothing
        { 0, 60, 480, 480000 }, // the timeline's 60 bpm: 10 s
        { 0, 60, 960, 240000 }, // a timeline in other ticks is not used
    };

    for (const auto& c : cases)
    {
        // Without entries the timeline gives no tempo, and the 120 bpm passed below sets the
        // length.
        engine::FormTimeline timeline;
        if (c.timelineBpm > 0)
            timeline = oneSectionTimeline(c.timelineBpm, c.timelinePpq);
        const auto s = buildRenderSchedule(scoreWith(11, { note(60, 0, 960), note(62, 3840, 960) }), {}, defaultMapaPercusion(),
                                           480, 120, timeline, c.tail, 48000.0);
        EXPECT_EQ(s.totalSamples, c.samples) << "tail " << c.tail << " bpm " << c.timelineBpm;
        // The tempo map counts only when its ticks match the score's 480. With 960 the 60 bpm is
        // ignored and the length falls back to 5 s at 120 bpm, 240000 samples.
        EXPECT_EQ(s.useTempoMap, c.timelineBpm > 0 && c.timelinePpq == 480);
    }

    // 384000 samples are 750 steps of 512.
    auto s = buildRenderSchedule(scoreWith(11, { note(60, 0, 4800) }), {}, defaultMapaPercusion(), 480, 120, {}, 3, 48000.0);
    std::vector<RenderEvent> events;
    int steps = 0;
    // The calls advance s itself, and a return of 0 marks the end, so the count takes in just the
    // steps that carried samples.
    while (queueRenderStep(s, events) > 0)
        ++steps;
    EXPECT_EQ(steps, 750);
    EXPECT_EQ(s.renderedSamples, 384000);
}

TEST(AudioRender, AnEmptyScoreHasNothingToRender)
{
    const auto s = buildRenderSchedule(engine::makeEmptyScore(), engine::makeEmptyLanes(), defaultMapaPercusion(), 480, 120, {},
                                       3, 48000.0);
    EXPECT_TRUE(s.notes.empty());
    // The tail is not added when there are no notes: 3 s would otherwise give 144000 samples of
    // silence.
    EXPECT_EQ(s.totalSamples, 0);
}

// The two onsets lie on either side of the first step boundary at sample 512, so an event placed
// relative to the wrong step would show.
TEST(AudioRender, EventsLandOnTheSampleOfTheirTick)
{
    // 120 bpm at 480 ppq and 48 kHz: 960 ticks a second, 50 samples a tick.
    const auto s = buildRenderSchedule(scoreWith(3, { note(60, 10, 100), note(64, 11, 100) }), {}, defaultMapaPercusion(), 480,
                                       120, {}, 1, 48000.0);
    const auto sent = runWhole(s);
    // Two starts and two ends, with no controllers because the lanes are empty. The assertion
    // stops the test before the fixed indices below could run past the end.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].sample, 500);  // step 0
    EXPECT_EQ(sent[1].sample, 550);  // offset 38 of step 1
    EXPECT_EQ(sent[2].sample, 5500); // note-off at tick 110
    EXPECT_EQ(sent[3].sample, 5550);
    EXPECT_TRUE(sent[1].message.isNoteOn());
    // MIDI channels count from 1, so part 3 plays on channel 4.
    EXPECT_EQ(sent[1].message.getChannel(), 4);
}

TEST(AudioRender, AtOneSampleControllersComeFirstAndARepeatedNoteEndsBeforeItStartsAgain)
{
    // The first note ends on the tick where the second, of the same pitch, begins. The lane below
    // adds a controller on that tick too, so three events meet at sample 24000.
    auto score = scoreWith(11, { note(60, 0, 480), note(60, 480, 480), note(67, 960, 0) });
    auto lanes = engine::makeEmptyLanes();
    // The fields are tick, controller number, value and part; the two elevens are unrelated.
    lanes[11].push_back({ 480, 11, 90, 11 });
    const auto sent = runWhole(buildRenderSchedule(score, lanes, defaultMapaPercusion(), 480, 120, {}, 1, 48000.0));

    std::vector<juce::String> at480;
    for (const auto& e : sent)
        if (e.sample == 480 * 50)
            at480.push_back(e.message.isController() ? "cc" : e.message.isNoteOn() ? "on" : "off");
    // If the note-off came after the note-on of the same pitch, it would end the note just
    // started. runWhole sorts stably, so this is the order in which the schedule queued them.
    EXPECT_EQ(at480, (std::vector<juce::String> { "cc", "off", "on" }));

    // A note of no length still starts before it stops (one tick later).
    std::int64_t on67 = -1, off67 = -1;
    // The pitch test is enough to pick out this note: for a controller message getNoteNumber gives
    // the first data byte, which is 11 here. The starting values of -1 show up if either message
    // is missing.
    for (const auto& e : sent)
        if (e.message.getNoteNumber() == 67)
            (e.message.isNoteOn() ? on67 : off67) = e.sample;
    EXPECT_EQ(on67, 960 * 50);
    EXPECT_EQ(off67, 961 * 50);
}

TEST(AudioRender, MessagesAreClampedChannelledAndPercussionIsTranslated)
{
    auto score = engine::makeEmptyScore();
    // By the MIDI convention a note-on with velocity 0 means note-off, so sending it unchanged
    // would start no note.
    score[0] = { note(0, 0, 10, 0) };                  // pitch 0 and velocity 0 are sent as 1
    score[20] = { note(72, 0, 10) };                   // parts 15..35 share channel 16
    score[25] = { note(45, 0, 10), note(99, 20, 10) }; // snare: map column 2, then no column
    // These lists were assigned directly and not through scoreWith, so the notes still need their
    // part number.
    for (int p = 0; p < engine::numParts; ++p)
        for (auto& n : score[static_cast<size_t>(p)])
            n.part = p;
    auto lanes = engine::makeEmptyLanes();
    // The engine's bend controller is expected to leave as controller 85 with its value unchanged,
    // while the 300 in the next entry must come out as 127, the highest value a controller can
    // carry.
    lanes[20].push_back({ 0, engine::pitchBendController, 70, 20 });
    lanes[20].push_back({ 0, 1, 300, 20 });

    const auto sent = runWhole(buildRenderSchedule(score, lanes, defaultMapaPercusion(), 480, 120, {}, 0, 48000.0));
    const auto sampler = samplerPercussionNotes();

    bool sawTuning = false, sawClampedValue = false;
    std::vector<int> snareNotes;
    for (const auto& e : sent)
    {
        const auto& m = e.message;
        // Both controllers belong to part 20, so channel 16 holds for all of them. Their order is
        // left open: the flags only record that each was seen.
        if (m.isController())
        {
            EXPECT_EQ(m.getChannel(), 16);
            sawTuning |= m.getControllerNumber() == 85 && m.getControllerValue() == 70;
            sawClampedValue |= m.getControllerNumber() == 1 && m.getControllerValue() == 127;
        }
        else if (e.part == 0 && m.isNoteOn())
        {
            EXPECT_EQ(m.getNoteNumber(), 1);
            EXPECT_EQ(m.getVelocity(), 1);
            EXPECT_EQ(m.getChannel(), 1);
        }
        else if (e.part == 20)
        {
            EXPECT_EQ(m.getChannel(), 16);
        }
        else if (e.part == 25 && m.isNoteOn())
        {
            EXPECT_EQ(m.getChannel(), 16);
            snareNotes.push_back(m.getNoteNumber());
        }
    }
    EXPECT_TRUE(sawTuning);
    EXPECT_TRUE(sawClampedValue);
    // Pitch 45 is found in column 2, and 99, which has no column, falls back to column 0. The
    // order is fixed because the notes start at ticks 0 and 20.
    EXPECT_EQ(snareNotes, (std::vector<int> { sampler[1][2], sampler[1][0] }));
}

//==============================================================================
TEST(AudioRender, OutputIsASixteenBitStereoWavWithTitleAndComment)
{
    const auto folder = juce::File::createTempFile("render");
    ASSERT_TRUE(folder.createDirectory());
    const auto target = folder.getChildFile("orquesta.wav");

    // The title is plain ASCII, but the comment holds a two-byte UTF-8 character and must be
    // wrapped as UTF-8, since a bare char pointer is taken as ASCII by juce::String.
    auto output = RenderOutput::create(target, 48000.0, "Tessaran", juce::CharPointer_UTF8("Generado con Tessaran \xc3\xb1"));
    ASSERT_NE(output, nullptr);
    EXPECT_FALSE(target.exists()); // written beside the target until it is complete
    EXPECT_TRUE(output->getTemporaryFile().existsAsFile());
    const auto chunk = sineChunk(renderChunkSamples);
    // The last call passes a full buffer but counts only 100 of its samples, giving 9 * 512 + 100
    // = 4708 frames. A writer that ignored the count would produce 5120.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(output->write(chunk, i == 9 ? 100 : renderChunkSamples));
    ASSERT_TRUE(output->finish());
    EXPECT_FALSE(output->getTemporaryFile().exists());

    // soxi prints one property per option: channels, bits per sample, sample rate and samples per
    // channel.
    EXPECT_EQ(runTool({ "soxi", "-c", target.getFullPathName() }), "2");
    EXPECT_EQ(runTool({ "soxi", "-b", target.getFullPathName() }), "16");
    EXPECT_EQ(runTool({ "soxi", "-r", target.getFullPathName() }), "48000");
    EXPECT_EQ(runTool({ "soxi", "-s", target.getFullPathName() }), juce::String(9 * 512 + 100));

    const auto riff = riffSummary(target);
    EXPECT_EQ(riff["INAM"], "Tessaran");
    EXPECT_EQ(riff["ICMT"], juce::String(juce::CharPointer_UTF8("Generado con Tessaran \xc3\xb1")));
    EXPECT_EQ(riff["frames"], juce::String(9 * 512 + 100));
    folder.deleteRecursively();
}

TEST(AudioRender, AFailedWriteReportsFailureAndLeavesTheOlderFileAlone)
{
    const auto folder = juce::File::createTempFile("render");
    ASSERT_TRUE(folder.createDirectory());
    const auto target = folder.getChildFile("orquesta.wav");
    ASSERT_TRUE(target.replaceWithText("older render"));

    // The factory replaces the output's usual file stream. The ten chunks below need 5120 * 4 =
    // 20480 bytes, well over the 8000 the stream accepts, so the failure comes in the middle of
    // the data.
    auto output = RenderOutput::create(target, 44100.0, "Tessaran", "c", [](const juce::File& temp) {
        temp.create(); // the stream stands for a file on a disk that fills up
        return std::make_unique<FailingStream>(8000);
    });
    ASSERT_NE(output, nullptr);
    const auto chunk = sineChunk(renderChunkSamples);
    for (int i = 0; i < 10; ++i)
        output->write(chunk, renderChunkSamples); // queued: the writer thread meets the full disk
    // The results of the writes above are not checked, because they depend on how far the writer
    // thread has got. finish is where the failure must show for certain.
    EXPECT_FALSE(output->finish());
    EXPECT_TRUE(output->hasFailed());
    EXPECT_FALSE(output->finish()); // the same answer again
    EXPECT_FALSE(output->write(chunk, renderChunkSamples)) << "nothing is queued after a failure";

    EXPECT_EQ(target.loadFileAsString(), "older render");
    EXPECT_FALSE(output->getTemporaryFile().exists());
    // The one remaining entry is the older file, so the failed render left nothing beside it.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    folder.deleteRecursively();
}

TEST(AudioRender, NoOutputForAFolderOrAMissingFolder)
{
    const auto folder = juce::File::createTempFile("render");
    ASSERT_TRUE(folder.createDirectory());
    EXPECT_EQ(RenderOutput::create(folder, 48000.0, "Tessaran", "c"), nullptr);
    EXPECT_EQ(RenderOutput::create(folder.getChildFile("missing/orquesta.wav"), 48000.0, "Tessaran", "c"), nullptr);
    // Neither refusal leaves a temporary file, and the missing folder is not created on the way.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 0);
    folder.deleteRecursively();
}

TEST(AudioRender, TheFileIsWrittenByTheWriterThreadWithTheBytesOfADirectWrite)
{
    // The calling (audio) thread only queues: every write reaching the stream comes from the
    // output's writer thread; the bytes equal those of the framework's writer used directly.
    const auto folder = juce::File::createTempFile("render");
    ASSERT_TRUE(folder.createDirectory());
    const auto target = folder.getChildFile("orquesta.wav");

    // Stands under the reference writer and counts writes made on the thread that built it, by the
    // same comparison as CheckedFile.
    struct Recorder : juce::MemoryOutputStream
    {
        Recorder(juce::MemoryBlock& into, std::atomic<int>& callerWrites)
            : juce::MemoryOutputStream(into, false), calls(callerWrites)
        {
        }
        bool write(const void* data, size_t n) override
        {
            if (juce::Thread::getCurrentThreadId() == caller)
                ++calls;
            return juce::MemoryOutputStream::write(data, n);
        }
        juce::Thread::ThreadID caller = juce::Thread::getCurrentThreadId();
        std::atomic<int>& calls;
    };
    std::atomic<int> callerWrites { 0 };
    // Writes made on this thread once the output exists (the header written by create is not one).
    struct CheckedFile : juce::FileOutputStream
    {
        CheckedFile(const juce::File& f, std::atomic<int>& callerWrites, std::atomic<bool>& armedFlag)
            : juce::FileOutputStream(f), calls(callerWrites), armed(armedFlag)
        {
        }
        bool write(const void* data, size_t n) override
        {
            // The thread id was stored when the stream was built, which happens inside create on
            // the test's thread, so a match means the caller did the writing.
            if (armed.load() && juce::Thread::getCurrentThreadId() == caller)
                ++calls;
            return juce::FileOutputStream::write(data, n);
        }
        juce::Thread::ThreadID caller = juce::Thread::getCurrentThreadId();
        std::atomic<int>& calls;
        std::atomic<bool>& armed;
    };
    std::atomic<int> outputWritesHere { 0 };
    // Set on this thread and read in write on the writer thread, so it has to be atomic.
    std::atomic<bool> armed { false };
    auto output = RenderOutput::create(target, 44100.0, "Tessaran", "c", [&](const juce::File& temp) {
        auto file = std::make_unique<CheckedFile>(temp, outputWritesHere, armed);
        // A FileOutputStream opens an existing file at its end, so it is rewound and cut to start
        // from an empty file.
        file->setPosition(0);
        file->truncate();
        return file;
    });
    ASSERT_NE(output, nullptr);
    armed = true;
    const auto chunk = sineChunk(renderChunkSamples);
    const int chunks = 600; // more than the FIFO holds at once when the writer lags: it must keep up
    int queued = 0;
    for (int i = 0; i < chunks; ++i)
    {
        // Waits for room for a whole chunk before queuing, so no chunk is turned away while the
        // writer lags, and the count below must reach 600.
        while (output->getFreeSpace() < renderChunkSamples)
            juce::Thread::sleep(1);
        queued += output->write(chunk, renderChunkSamples) ? 1 : 0;
    }
    EXPECT_EQ(queued, chunks);
    // The end is requested and then polled while armed is still set, so the last samples and the
    // closing header also count as writes that must not happen on this thread.
    output->requestFinish();
    while (! output->isFinished())
        juce::Thread::sleep(1);
    ASSERT_TRUE(output->finish());
    EXPECT_EQ(outputWritesHere.load(), 0) << "the calling thread never writes to the file";

    // The reference: the framework's WAV writer fed directly on this thread.
    juce::MemoryBlock reference;
    {
        juce::StringPairArray metadata;
        // Title, comment, rate, channels and bit depth must match what create was given, since the
        // metadata is part of the bytes compared.
        metadata.set(juce::WavAudioFormat::riffInfoTitle, "Tessaran");
        metadata.set(juce::WavAudioFormat::riffInfoComment2, "c");
        // No delete is needed: a writer that was created successfully owns its stream.
        auto* stream = new Recorder(reference, callerWrites);
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> direct(format.createWriterFor(stream, 44100.0, 2, 16, metadata, 0));
        ASSERT_NE(direct, nullptr);
        for (int i = 0; i < chunks; ++i)
            ASSERT_TRUE(direct->writeFromAudioSampleBuffer(chunk, 0, renderChunkSamples));
        direct.reset(); // writes the final header and frees the stream
    }
    // Shows that the thread comparison does detect writes, so the zero above is not just a counter
    // that never moves.
    EXPECT_GT(callerWrites.load(), 0) << "the reference did write on this thread";

    juce::MemoryBlock written;
    ASSERT_TRUE(target.loadFileAsData(written));
    // The sizes are compared separately because they print as numbers on a mismatch, while the
    // comparison of the contents only says false.
    EXPECT_EQ(written.getSize(), reference.getSize());
    EXPECT_TRUE(written == reference);
    folder.deleteRecursively();
}

TEST(AudioRender, ARenderIntoASymbolicLinkReplacesTheLinkedFile)
{
    const auto folder = juce::File::createTempFile("render");
    ASSERT_TRUE(folder.createDirectory());
    // The real file sits in a subfolder, so writing beside the link and writing beside the file
    // are different places.
    const auto real = folder.getChildFile("musica").getChildFile("final.wav");
    real.getParentDirectory().createDirectory();
    ASSERT_TRUE(real.replaceWithText("older render"));
    const auto link = folder.getChildFile("orquesta.wav");
    ASSERT_TRUE(real.createSymbolicLink(link, true));

    auto output = RenderOutput::create(link, 48000.0, "Tessaran", "c");
    ASSERT_NE(output, nullptr);
    // The link is resolved when the output is created. Were the link's own path the target,
    // finishing would put a plain file in its place and leave the older render untouched.
    EXPECT_EQ(output->getTarget(), real);
    ASSERT_TRUE(output->write(sineChunk(renderChunkSamples), renderChunkSamples));
    ASSERT_TRUE(output->finish());
    EXPECT_TRUE(link.isSymbolicLink());
    // Read through both paths: 512 frames each time means the link still leads to the file that
    // was replaced.
    EXPECT_EQ(runTool({ "soxi", "-s", link.getFullPathName() }), "512");
    EXPECT_EQ(runTool({ "soxi", "-s", real.getFullPathName() }), "512");
    folder.deleteRecursively();
}
