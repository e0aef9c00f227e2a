/*
 * Checks the MIDI writer in two ways: small scores are compared with bytes worked out by hand, and
 * larger ones are written to disk and read back. buildMidiFileBytes returns the whole file image
 * in memory, and writeMidiFile puts the same image on disk. The byte tests assemble their
 * expectation with concat and text and search or compare the result. The disk tests each take a
 * fresh folder from testFolder and look at the outcome through readWithMido or the raw file
 * contents. No test relies on what another left behind.
 */
#include "export/MidiFileWriter.h"
#include "tests/export/MidoReader.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace daw;

using Bytes = std::vector<std::uint8_t>;

namespace
{
Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Copies the characters without the terminating zero, so the length bytes in the expected files
// count letters only.
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Turns bytes into text so that a failed golden comparison prints both files as readable hex
// instead of raw containers.
std::string hex(const Bytes& b)
{
    std::string s;
    // Two hex digits, one space and the terminator fill these four bytes exactly; a longer format
    // would be cut short by snprintf.
    char buf[4];
    for (auto v : b)
    {
        std::snprintf(buf, sizeof buf, "%02X ", v);
        s += buf;
    }
    return s;
}

// Deletes what an earlier run left before creating the folder, so counts of files in it start from
// zero. Give each test its own name, since a second call with the same name wipes the first
// caller's files.
juce::File testFolder(const char* name)
{
    auto f = juce::File(testing_support::temporaryHome()).getChildFile("writer").getChildFile(name);
    f.deleteRecursively();
    f.createDirectory();
    return f;
}

Bytes readBytes(const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData(block);
    return Bytes(static_cast<const std::uint8_t*>(block.getData()),
                 static_cast<const std::uint8_t*>(block.getData()) + block.getSize());
}

// The braces fill engine::Note by position, so this order must follow the order of its fields. The
// cast is needed because brace initialisation rejects narrowing an int to a byte.
engine::Note note(int pitch, int start, int duration, int velocity, int part, int articulation = 0)
{
    return { pitch, start, duration, velocity, part, static_cast<std::uint8_t>(articulation) };
}
}

TEST(MidiFileWriter, KeySignaturesAndBendValues)
{
    // Indexed by pitch class, with sharps positive and flats negative. Where two spellings exist
    // the table fixes one: 6 is written with six sharps, 1 with five flats.
    const int major[12] = { 0, 7, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5 };
    for (int pc = 0; pc < 12; ++pc)
    {
        EXPECT_EQ(keySignatureSharps(pc, false), major[pc]);
        // A tonic below zero wraps to its pitch class, so -24 must give the same answer as 0.
        EXPECT_EQ(keySignatureSharps(pc - 24, false), major[pc]);
    }
    // A minor key takes the signature of the major key three semitones up: tonic 4 maps to 7, one
    // sharp, and tonic 0 maps to 3, three flats.
    EXPECT_EQ(keySignatureSharps(9, true), 0);
    EXPECT_EQ(keySignatureSharps(4, true), 1);
    EXPECT_EQ(keySignatureSharps(2, true), -1);
    EXPECT_EQ(keySignatureSharps(0, true), -3);
    EXPECT_EQ(keySignatureSharps(6, true), 3);

    EXPECT_EQ(pitchBendValue(0, 2), 8192);
    // 100 cents of a 200 cent range is half of the upper 8192 steps: 8192 + 4096 = 12288. The full
    // +200 would reach 16384, which does not fit in 14 bits, so it stops at 16383.
    EXPECT_EQ(pitchBendValue(100, 2), 12288);
    EXPECT_EQ(pitchBendValue(-200, 2), 0);
    EXPECT_EQ(pitchBendValue(200, 2), 16383);
    EXPECT_EQ(pitchBendValue(1, 0), 16383);                   // range below 0.01 counts as 0.01
    EXPECT_EQ(pitchBendValue(0.5 * 200.0 / 8192.0, 2), 8193); // half a step rounds away from zero
}

// A small plain-mode file, byte for byte: conductor order (tempo, key, metre at one tick),
// running-position deltas, same-tick order off < CC < on, velocity 0 -> 1, sub-tick notes.
TEST(MidiFileWriter, PlainModeGolden)
{
    engine::Score score(2);
    // The second note starts on the tick where the first ends, at the same pitch. If its note-on
    // were written before that note-off, the off would cut the new note.
    score[0] = { note(60, 0, 480, 100, 0), note(60, 480, 480, 0, 0) };
    // Pitch 200 is limited to 127, and the zero duration becomes one tick.
    score[1] = { note(200, 240, 0, 90, 1) };
    engine::CcLanes lanes(1);
    // The points are not in time order, yet the track must come out sorted. Controller 128 carries
    // pitch bend as cents plus 64: 114 means +50 cents, so 8192 + 50 / 200 * 8192 = 10240, sent
    // low seven bits first as 00 50.
    lanes[0] = { { 480, 11, 80, 0 }, { 0, 21, 30, 0 }, { 480, 128, 114, 0 } };
    MidiExportOptions o;
    o.title = "T";
    o.keyTonic = 7;
    o.timeSignatures = { { 0, 3, 4 } };
    o.keyChanges = { { 1440, 2 } };
    o.keyChangeMinor = { 0 };

    // Deltas hold seven bits per byte, with the top bit set on all but the last: 1440 = 11 * 128 +
    // 32 becomes 8B 20. Each track length runs from the first delta through the end-of-track
    // event, for the conductor 5 + 7 + 6 + 8 + 7 + 4 = 37, or 0x25. The tempo bytes are 535714
    // microseconds per quarter, which is 112 beats per minute. Adding or removing an event here
    // means updating its track length and the next delta.
    const Bytes expected = concat({
        text("MThd"),
        { 0, 0, 0, 6, 0, 1, 0, 3, 0x01, 0xE0 },
        text("MTrk"),
        { 0, 0, 0, 0x25 },
        { 0x00, 0xFF, 0x03, 0x01, 'T' },
        { 0x00, 0xFF, 0x51, 0x03, 0x08, 0x2C, 0xA2 },
        { 0x00, 0xFF, 0x59, 0x02, 0x01, 0x00 },
        { 0x00, 0xFF, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08 },
        { 0x8B, 0x20, 0xFF, 0x59, 0x02, 0x02, 0x00 },
        { 0x00, 0xFF, 0x2F, 0x00 },
        text("MTrk"),
        { 0, 0, 0, 0x27 },
        { 0x00, 0xFF, 0x03, 0x01, 'A' },
        { 0x00, 0xB0, 0x15, 0x1E },
        { 0x00, 0x90, 0x3C, 0x64 },
        { 0x83, 0x60, 0x80, 0x3C, 0x00 },
        { 0x00, 0xB0, 0x0B, 0x50 },
        { 0x00, 0xE0, 0x00, 0x50 },
        { 0x00, 0x90, 0x3C, 0x01 },
        { 0x83, 0x60, 0x80, 0x3C, 0x00 },
        { 0x00, 0xFF, 0x2F, 0x00 },
        text("MTrk"),
        { 0, 0, 0, 0x18 },
        { 0x00, 0xFF, 0x03, 0x07 },
        text("Track 1"),
        { 0x81, 0x70, 0x91, 0x7F, 0x5A },
        { 0x01, 0x81, 0x7F, 0x00 },
        { 0x00, 0xFF, 0x2F, 0x00 },
    });
    // Only one name is passed for two lists, so the second track falls back to "Track 1", numbered
    // by its list index.
    EXPECT_EQ(hex(buildMidiFileBytes(score, { "A" }, lanes, o)), hex(expected));
}

// Plan mode: the CC7 before the first note-on, the keyswitch before its note, tracks named
// by their plan entry, percussion on channel 10.
TEST(MidiFileWriter, PlanModeGolden)
{
    engine::Score score(25);
    // Articulation 1 selects entry 1 of the part's technique list, which is the entry given a
    // keyswitch note below.
    score[0] = { note(62, 5, 480, 80, 0, 1) };
    score[24] = { note(36, 0, 60, 100, 24) };
    MidiExportOptions o;
    o.bounce.bounceTechs.assign(25, defaultTechniques());
    o.bounce.bounceTechs[0][1].note = 24;
    // With -1 a part gets no CC7, which is why the percussion track below starts straight with its
    // note.
    o.cc7ByPartCode.assign(108, -1);
    o.cc7ByPartCode[0] = 90;

    // Of 25 lists only the two with notes get a track, so the header counts three with the
    // conductor. In the first, the keyswitch (0x18) sounds at tick 0, the note starts at 5, the
    // switch ends at 6 and the note at 6 + 479 = 485. The other has no name in the list and
    // becomes "Pista 24".
    const Bytes expected = concat({
        text("MThd"),
        { 0, 0, 0, 6, 0, 1, 0, 3, 0x01, 0xE0 },
        text("MTrk"),
        { 0, 0, 0, 0x25 },
        { 0x00, 0xFF, 0x03, 0x08 },
        text("Tessaran"),
        { 0x00, 0xFF, 0x51, 0x03, 0x08, 0x2C, 0xA2 },
        { 0x00, 0xFF, 0x59, 0x02, 0x00, 0x00 },
        { 0x00, 0xFF, 0x58, 0x04, 0x04, 0x02, 0x18, 0x08 },
        { 0x00, 0xFF, 0x2F, 0x00 },
        text("MTrk"),
        { 0, 0, 0, 0x24 },
        { 0x00, 0xFF, 0x03, 0x07 },
        text("Flautas"),
        { 0x00, 0xB0, 0x07, 0x5A },
        { 0x00, 0x90, 0x18, 0x64 },
        { 0x05, 0x90, 0x3E, 0x50 },
        { 0x01, 0x80, 0x18, 0x00 },
        { 0x83, 0x5F, 0x80, 0x3E, 0x00 },
        { 0x00, 0xFF, 0x2F, 0x00 },
        text("MTrk"),
        { 0, 0, 0, 0x18 },
        { 0x00, 0xFF, 0x03, 0x08 },
        text("Pista 24"),
        { 0x00, 0x99, 0x24, 0x64 },
        { 0x3C, 0x89, 0x24, 0x00 },
        { 0x00, 0xFF, 0x2F, 0x00 },
    });
    EXPECT_EQ(hex(buildMidiFileBytes(score, { "Flautas" }, {}, o)), hex(expected));
}

TEST(MidiFileWriter, ConductorEdgeCases)
{
    struct Case
    {
        int tempo;
        Bytes tempoBytes;
    };
    // Tempo 0 falls back to 112 beats per minute. The others are limited to the range 20 to 300:
    // 10 gives 60000000 / 20 = 3000000 microseconds, and 400 gives 60000000 / 300 = 200000.
    const Case tempos[] = { { 0, { 0x08, 0x2C, 0xA2 } }, { 10, { 0x2D, 0xC6, 0xC0 } }, { 400, { 0x03, 0x0D, 0x40 } } };
    for (const auto& c : tempos)
    {
        MidiExportOptions o;
        o.tempo = c.tempo;
        o.title = "";
        const auto bytes = buildMidiFileBytes({}, {}, {}, o);
        // Header, "MTrk", length, empty name (4 bytes), then the tempo event.
        ASSERT_GT(bytes.size(), 32u);
        // The fixed offset works because 14 header bytes, 8 of track header and 4 of empty name
        // put the tempo's delta at 26. A non-empty title would shift everything after it.
        EXPECT_EQ(Bytes(bytes.begin() + 27, bytes.begin() + 30), (Bytes { 0xFF, 0x51, 0x03 }));
        EXPECT_EQ(Bytes(bytes.begin() + 30, bytes.begin() + 33), c.tempoBytes) << c.tempo;
        EXPECT_EQ(bytes[11], 1); // conductor only
    }

    struct Metre
    {
        int num, den, nn, dd;
    };
    // The file stores the denominator as a power of two: 4 is written as 2, and 3 is rounded down
    // to 1, meaning 2. The exponent stops at 7, and the numerator is held between 1 and 255.
    const Metre metres[] = { { 4, 4, 4, 2 }, { 3, 3, 3, 1 }, { 7, 256, 7, 7 }, { 0, 8, 1, 3 }, { 999, 1, 255, 0 } };
    for (const auto& m : metres)
    {
        MidiExportOptions o;
        o.title = "";
        o.timeSignatures = { { 0, m.num, m.den } };
        const auto bytes = buildMidiFileBytes({}, {}, {}, o);
        const Bytes ts { 0xFF, 0x58, 0x04, static_cast<std::uint8_t>(m.nn), static_cast<std::uint8_t>(m.dd), 0x18, 0x08 };
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), ts.begin(), ts.end()), bytes.end()) << m.num << "/" << m.den;
    }

    // Repeated key signatures collapse; a change of mode alone is written; a section at tick 0
    // in the piece's key adds nothing.
    MidiExportOptions o;
    o.title = "";
    o.keyChanges = { { 0, 0 }, { 960, 7 }, { 1920, 7 }, { 2880, 4 } };
    o.keyChangeMinor = { 0, 0, 0, 1 };
    const auto bytes = buildMidiFileBytes({}, {}, {}, o);
    // Matches the status, type and length bytes anywhere in the file, so the count does not depend
    // on where the events lie.
    int keyEvents = 0;
    for (std::size_t i = 0; i + 2 < bytes.size(); ++i)
        keyEvents += (bytes[i] == 0xFF && bytes[i + 1] == 0x59 && bytes[i + 2] == 0x02) ? 1 : 0;
    EXPECT_EQ(keyEvents, 3); // C major, G major, E minor (same signature, other mode)
}

TEST(MidiFileWriter, LongTrackNameAndControllerFilters)
{
    const std::string longName(200, 'x');
    engine::Score score(1);
    engine::CcLanes lanes(1);
    // A bend value of 64 is zero cents, and is still written, as the centre position 00 40.
    lanes[0] = { { 0, 21, 10, 0 }, { 0, 128, 64, 0 } };
    MidiExportOptions o;
    o.title = "";
    // Points on controller 21 are sent on the controller chosen here, so the tail below shows B0
    // 01 and not B0 15.
    o.bounce.bounceVibratoCC = 1;
    auto bytes = buildMidiFileBytes(score, { longName }, lanes, o);
    const Bytes named { 0x00, 0xFF, 0x03, 0x81, 0x48 }; // 200 in two bytes
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), named.begin(), named.end()), bytes.end());
    const Bytes tail { 0x00, 0xB0, 0x01, 0x0A, 0x00, 0xE0, 0x00, 0x40, 0x00, 0xFF, 0x2F, 0x00 };
    // Comparing from the back checks the end of the file without knowing where the track starts.
    // The file must be at least as long as the tail, which its header alone ensures.
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), bytes.rbegin()));

    // Zero switches each kind of lane off: no vibrato controller and no bend range. The same
    // points then leave a track with just its name and its end.
    o.bounce.bounceVibratoCC = 0;
    o.bounce.bounceBendRange = 0;
    // An empty string that is present in the list is written as an empty name; the numbered
    // fallback is for a missing entry.
    bytes = buildMidiFileBytes(score, { "" }, lanes, o);
    const Bytes empty { 0x00, 0xFF, 0x03, 0x00, 0x00, 0xFF, 0x2F, 0x00 };
    EXPECT_TRUE(std::equal(empty.rbegin(), empty.rend(), bytes.rbegin()));
}

TEST(MidiFileWriter, PlainScoreOf36ListsReadByMido)
{
    auto folder = testFolder("plain36");
    engine::Score score = engine::makeEmptyScore();
    // Three distinct pitches, so the pairing by pitch further down is unambiguous. The second has
    // no length and the third starts before zero.
    score[5] = { note(64, 0, 240, 90, 5), note(67, 240, 0, 90, 5), note(69, -30, 100, 70, 5) };
    engine::CcLanes lanes = engine::makeEmptyLanes();
    lanes[5] = { { 0, 1, 64, 5 }, { 120, 128, 164, 5 } };
    std::vector<std::string> names;
    for (int i = 0; i < 36; ++i)
        names.push_back("Parte " + std::to_string(i));
    MidiExportOptions o;
    o.keyTonic = 9;
    o.minor = 1;
    o.timeSignatures = { { 0, 6, 8 } };
    const auto file = folder.getChildFile("p.mid");
    ASSERT_TRUE(writeMidiFile(file.getFullPathName().toStdString(), score, names, lanes, o));

    juce::String error;
    const auto midi = test_support::readWithMido(file, &error);
    // Must stop the test here: after a failed read there is no track array to index.
    ASSERT_TRUE(midi.isObject()) << error;
    EXPECT_EQ(static_cast<int>(midi["type"]), 1);
    EXPECT_EQ(static_cast<int>(midi["ticks"]), 480);
    const auto* tracks = midi["tracks"].getArray();
    ASSERT_NE(tracks, nullptr);
    // Plain mode writes a track for every list, empty or not: 36 plus the conductor. Part n is
    // therefore track n + 1, and the filled part 5 is track 6.
    ASSERT_EQ(tracks->size(), 37);
    EXPECT_EQ((*tracks)[0]["name"].toString(), "Tessaran");
    const auto tempo = test_support::eventsOfType((*tracks)[0], "set_tempo");
    ASSERT_EQ(tempo.size(), 1);
    EXPECT_EQ(static_cast<int>(tempo[0]["tempo"]), 535714);
    const auto ts = test_support::eventsOfType((*tracks)[0], "time_signature");
    ASSERT_EQ(ts.size(), 1);
    EXPECT_EQ(static_cast<int>(ts[0]["numerator"]), 6);
    EXPECT_EQ(static_cast<int>(ts[0]["denominator"]), 8);
    const auto key = test_support::eventsOfType((*tracks)[0], "key_signature");
    ASSERT_EQ(key.size(), 1);
    EXPECT_EQ(key[0]["key"].toString(), "Am");

    for (int t = 1; t <= 36; ++t)
    {
        EXPECT_EQ((*tracks)[t]["name"].toString(), juce::String("Parte ") + juce::String(t - 1));
        if (t != 6)
        {
            EXPECT_EQ((*tracks)[t]["events"].size(), 2) << t; // name and end of track
        }
    }
    const auto& part5 = (*tracks)[6];
    const auto ons = test_support::eventsOfType(part5, "note_on");
    const auto offs = test_support::eventsOfType(part5, "note_off");
    ASSERT_EQ(ons.size(), 3);
    ASSERT_EQ(offs.size(), 3);
    // Every note-off follows its note-on; the sub-tick note lasts one tick.
    std::map<int, int> onAt;
    // Walks the events in file order and remembers the latest start of each pitch, so an off that
    // came before its on would find no entry and fail.
    for (const auto& e : *part5["events"].getArray())
    {
        const int n = e["note"];
        if (e["type"].toString() == "note_on")
            onAt[n] = e["t"];
        else if (e["type"].toString() == "note_off")
        {
            ASSERT_TRUE(onAt.count(n));
            EXPECT_GT(static_cast<int>(e["t"]), onAt[n]);
        }
    }
    EXPECT_EQ(static_cast<int>(ons[0]["t"]), 0); // the note at -30 is written at position 0
    // Part 5 is on channel 0 in this 36-list score, while list 1 of the two-list golden score uses
    // channel 1.
    for (const auto& e : ons)
        EXPECT_EQ(static_cast<int>(e["channel"]), 0);
    const auto bend = test_support::eventsOfType(part5, "pitchwheel");
    ASSERT_EQ(bend.size(), 1);
    EXPECT_EQ(static_cast<int>(bend[0]["pitch"]), 4096); // +100 cents at range 2
    const auto cc = test_support::eventsOfType(part5, "control_change");
    ASSERT_EQ(cc.size(), 1);
    EXPECT_EQ(static_cast<int>(cc[0]["control"]), 1);
    EXPECT_EQ(static_cast<int>(cc[0]["value"]), 64);
}

TEST(MidiFileWriter, FailedWritesLeaveTheOldFile)
{
    auto folder = testFolder("failures");
    const auto target = folder.getChildFile("orquesta.mid");
    ASSERT_TRUE(target.replaceWithText("old"));

    engine::Score score(1);
    // Each note takes at least eight bytes for its on and off, so the file passes 160000 bytes and
    // is sure to hit the 4 KiB limit.
    for (int i = 0; i < 20000; ++i)
        score[0].push_back(note(60 + i % 12, i * 10, 10, 90, 0));

    // A disk that fills up mid-write: the child process may write at most 4 KiB per file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // Going over the file size limit raises SIGXFSZ, which ends the process by default. With
        // the signal ignored the write fails with an error instead, and that is the path under
        // test.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit { 4096, 4096 };
        // Set after the fork, so the limit binds the child alone and the parent can still write
        // the full file later.
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool ok = writeMidiFile(target.getFullPathName().toStdString(), score, {}, {}, MidiExportOptions {});
        // Leaves at once, without running the exit handlers and the rest of the test program a
        // second time in the child. Code 0 means the write reported failure, as wanted.
        _exit(ok ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a truncated write was reported as success";
    EXPECT_EQ(target.loadFileAsString(), "old");
    // The first count skips hidden entries and the second adds dot-files, so a temporary file
    // would show up under either kind of name. The 1 is the target itself.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*")
                  + folder.getNumberOfChildFiles(juce::File::findFiles, ".*"),
              1); // no temporary file left behind

    // A folder that does not exist, and a folder as target.
    EXPECT_FALSE(writeMidiFile(folder.getChildFile("missing/x.mid").getFullPathName().toStdString(), score, {}, {}, {}));
    EXPECT_FALSE(writeMidiFile(folder.getFullPathName().toStdString(), score, {}, {}, {}));

    // A successful write replaces the whole file.
    ASSERT_TRUE(writeMidiFile(target.getFullPathName().toStdString(), score, {}, {}, {}));
    EXPECT_EQ(readBytes(target), buildMidiFileBytes(score, {}, {}, {}));
}

TEST(MidiFileWriter, TimesBeyondTheFormatAreRefusedNotWritten)
{
    // A delta time holds at most four bytes: the last tick a file can place an event at is
    // 0x0FFFFFFF. A note ending there is written and read back; one event later is refused.
    struct Case
    {
        int start;
        int duration;
        bool fits;
    };
    // The limit is on the absolute tick, not only on single deltas. For a start of 0x0FFFFFFF the
    // deltas would be 268434975 and 480, which both fit in four bytes, yet the note is refused
    // because it ends past the limit. The last case ends at 2147483647, the largest 32-bit int.
    const Case cases[] = {
        { 0x0FFFFFFF - 480, 480, true }, { 0x0FFFFFFF - 1, 1, true },
        { 0x0FFFFFFF, 480, false },                                  // its note-off lies past the limit
        { 0x0FFFFFFF - 10, 11, false },  { 2147483167, 480, false }, // an old import's tick: would need a 5-byte delta
    };
    auto folder = testFolder("limits");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.start);
        engine::Score score(1);
        // An ordinary note comes first, so a refusal also shows that one late event rejects the
        // whole file rather than being dropped from it.
        score[0].push_back(note(60, 0, 480, 90, 0));
        score[0].push_back(note(62, c.start, c.duration, 90, 0));
        const auto bytes = buildMidiFileBytes(score, { "Base" }, {}, {});
        const auto target = folder.getChildFile("melodia_base.mid");
        ASSERT_TRUE(target.replaceWithText("old"));
        const bool written = writeMidiFile(target.getFullPathName().toStdString(), score, { "Base" }, {}, {});
        EXPECT_EQ(written, c.fits);
        // An empty result is how buildMidiFileBytes signals refusal; writeMidiFile then returns
        // false and leaves the target alone.
        EXPECT_EQ(bytes.empty(), ! c.fits);
        if (! c.fits)
        {
            EXPECT_EQ(target.loadFileAsString(), "old");
            continue;
        }
        juce::String error;
        const auto read = test_support::readWithMido(target, &error);
        ASSERT_FALSE(read.isVoid()) << error;
        const auto offs = test_support::eventsOfType(read["tracks"][1], "note_off");
        ASSERT_EQ(offs.size(), 2);
        // offs[0] belongs to the ordinary note ending at 480, so the late note is the second.
        EXPECT_EQ(static_cast<long long>(offs[1]["t"]), static_cast<long long>(c.start) + c.duration);
    }
}
