/*
 * Checks how a base melody is formed from captured note events, edited notes, MIDI tracks timed in
 * seconds, and generated notes. Each test builds its own small input with the helpers below, calls
 * the conversion under test and compares the result in ticks, mostly at 480 per quarter note. The
 * bar-count functions share one kind of melody so that their different rounding rules can be
 * compared side by side. The import tests go from the conversion of a single time up to whole
 * tracks, including input that must leave an earlier result untouched.
 */
#include "engine/BaseMelodyInput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace engine;

namespace
{
Note note(int pitch, int start, int duration = 480)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    return n;
}

// The second note is placed so that it stops exactly at `end`, which makes `end` the length the
// bar counts are derived from.
Melody melodyEndingAt(int end, int timeNum = 4, int timeDen = 4, int ppq = 480)
{
    Melody m;
    m.ppq = ppq;
    m.timeNum = timeNum;
    m.timeDen = timeDen;
    m.notes = { note(60, 0), note(62, end - 100, 100) };
    return m;
}

// Events carry a time in seconds, a pitch and a velocity but no length, so the import tests expect
// a fixed 480 ticks per note at 480 ppq.
MidiTrackNotes track(const char* name, std::vector<MidiNoteOn> ons) { return { name, std::move(ons) }; }
}

TEST(BaseMelodyInput, CapturedEventsBecomeNotes)
{
    struct Event
    {
        int tick, note, velocity;
        bool on;
    };
    struct Case
    {
        const char* what;
        std::vector<Event> events;
        std::vector<std::pair<int, int>> startsAndDurations;
    };
    // A release after 30 ticks is stretched to 60, and a note never released keeps 480. With two
    // open notes of one pitch, the release at 500 closes the later one (500 - 200 = 300) and the
    // first stays at 480. A release of another pitch changes nothing.
    const Case cases[] = {
        { "short note", { { 100, 60, 90, true }, { 130, 60, 0, false } }, { { 100, 60 } } },
        { "long note", { { 100, 60, 90, true }, { 1060, 60, 0, false } }, { { 100, 960 } } },
        { "no note-off", { { 0, 60, 90, true } }, { { 0, 480 } } },
        { "two note-ons, one off",
          { { 0, 60, 90, true }, { 200, 60, 90, true }, { 500, 60, 0, false } },
          { { 0, 480 }, { 200, 300 } } },
        { "off without on", { { 0, 62, 90, true }, { 300, 64, 0, false } }, { { 0, 480 } } },
        { "overlapping",
          { { 0, 60, 90, true }, { 240, 64, 90, true }, { 720, 60, 0, false }, { 1200, 64, 0, false } },
          { { 0, 720 }, { 240, 960 } } },
    };
    for (const Case& c : cases)
    {
        NoteList notes;
        for (const Event& e : c.events)
            applyCapturedEvent(notes, e.tick, e.note, e.velocity, e.on);
        ASSERT_EQ(notes.size(), c.startsAndDurations.size()) << c.what;
        for (size_t i = 0; i < notes.size(); ++i)
        {
            EXPECT_EQ(notes[i].start, c.startsAndDurations[i].first) << c.what;
            EXPECT_EQ(notes[i].duration, c.startsAndDurations[i].second) << c.what;
            // The release events carry velocity 0, which must not overwrite the velocity of the
            // note-on.
            EXPECT_EQ(notes[i].velocity, 90) << c.what;
            EXPECT_EQ(notes[i].part, 0);
            EXPECT_EQ(notes[i].articulation, 0);
        }
    }
}

TEST(BaseMelodyInput, BarCountsOfEachInputPath)
{
    struct Case
    {
        int end, num, den, ppq;
        int captured, imported, edited;
    };
    // Captured and edited lengths round up, imported ones round down, and only captured and
    // imported have a floor of 4 bars. In 4/4 a bar is 1920 ticks, so 9700 is 5.05 bars: 6, 5 and
    // 6. In 3/4 and 6/8 a bar is 1440, giving 6.7: 7, 6 and 7. An exact 13440 is 7 for all three.
    const Case cases[] = {
        { 3000, 4, 4, 480, 4, 4, 2 }, { 9700, 4, 4, 480, 6, 5, 6 }, { 3840, 4, 4, 480, 4, 4, 2 },
        { 9700, 3, 4, 480, 7, 6, 7 }, { 9700, 6, 8, 480, 7, 6, 7 }, { 13440, 4, 4, 480, 7, 7, 7 },
    };
    for (const Case& c : cases)
    {
        const Melody m = melodyEndingAt(c.end, c.num, c.den, c.ppq);
        EXPECT_EQ(capturedMelodyBars(m), c.captured) << c.end;
        EXPECT_EQ(importedMelodyBars(m), c.imported) << c.end;
        EXPECT_EQ(editedMelodyBars(m), c.edited) << c.end;
    }
    EXPECT_EQ(editedMelodyBars(Melody {}), 0);
    EXPECT_EQ(capturedMelodyBars(Melody {}), 4);
}

TEST(BaseMelodyInput, LearningLineKeepsTheHighestNotePerOnset)
{
    // Three notes share onset 0 in unsorted pitch order and two identical ones share 960, so both
    // the choice of the highest and the removal of duplicates are exercised.
    const NoteList notes = { note(60, 0), note(64, 0), note(62, 0), note(50, 480), note(55, 960), note(55, 960) };
    const NoteList line = learningLine(notes);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0].pitch, 64);
    EXPECT_EQ(line[1].pitch, 50);
    EXPECT_EQ(line[2].pitch, 55);
    EXPECT_TRUE(learningLine({}).empty());
}

TEST(BaseMelodyInput, ImportTicksAreOnA120BpmGridAndBounded)
{
    // At 120 bpm a second holds two quarters, or 960 ticks at 480 ppq: 1.5 s gives 1440.
    EXPECT_EQ(importTickFromSeconds(1.5, 480), 1440);
    EXPECT_EQ(importTickFromSeconds(0.0, 480), 0);
    EXPECT_EQ(importTickFromSeconds(0.2499, 480), 239); // truncated
    EXPECT_EQ(importTickFromSeconds(-3.0, 480), 0);
    EXPECT_EQ(importTickFromSeconds(std::nan(""), 480), 0);
    const int limit = maxImportedTick - 480; // the note's end still fits a MIDI file's delta times
    EXPECT_EQ(importTickFromSeconds(1.0e9, 480), limit);
    // Infinity goes to 0 like NaN, while a huge but finite time is held at the limit.
    EXPECT_EQ(importTickFromSeconds(std::numeric_limits<double>::infinity(), 480), 0);
    EXPECT_EQ(importTickFromSeconds(std::numeric_limits<double>::max(), 480), limit);
}

TEST(BaseMelodyInput, ImportPicksTheFullestTrackAsMelody)
{
    std::vector<MidiNoteOn> twelve, twelveOther, five;
    for (int i = 0; i < 12; ++i)
    {
        twelve.push_back({ 0.5 * i, 60 + i, 100 });
        // Same note count as `twelve`, so the tie must go to the earlier track; the times run
        // backwards to show that parts get sorted.
        twelveOther.push_back({ 0.5 * (11 - i), 40 + i, 80 });
    }
    for (int i = 0; i < 5; ++i)
        five.push_back({ 0.25 * i, 36, 0 == i ? 0 : 70 }); // the first one is a note-off in disguise
    const std::vector<MidiTrackNotes> tracks = { track("", {}), track("Melodia", twelve), track("Bajo", twelveOther),
                                                 track("Perc", five) };
    MidiImport result;
    ASSERT_TRUE(melodyFromMidiTracks(tracks, 480, result));
    ASSERT_EQ(result.melody.size(), 12u);
    EXPECT_EQ(result.melody[0].pitch, 60);
    EXPECT_EQ(result.melody[11].start, 11 * 480);
    for (const Note& n : result.melody)
        EXPECT_EQ(n.duration, 480);

    // The empty track yields no part, and the track chosen as melody is not repeated among the
    // parts.
    ASSERT_EQ(result.parts.size(), 2u);
    EXPECT_EQ(result.parts[0].name, "Bajo");
    EXPECT_EQ(result.parts[1].name, "Perc");
    EXPECT_EQ(result.parts[1].notes.size(), 4u);
    for (const ImportedPart& p : result.parts)
    {
        EXPECT_TRUE(p.drum);
        for (size_t i = 1; i < p.notes.size(); ++i)
            EXPECT_LE(p.notes[i - 1].start, p.notes[i].start);
    }
    // The last event added, i = 11, has time 0 and pitch 40 + 11 = 51.
    EXPECT_EQ(result.parts[0].notes.front().pitch, 51); // sorted by start
}

TEST(BaseMelodyInput, ImportedChordBecomesItsHighestNoteInTheMelodyOnly)
{
    // The first track has five notes on three onsets. Its opening chord shrinks to the 67, while
    // the chord in the other track keeps its three notes.
    const std::vector<MidiTrackNotes> tracks = {
        track("m", { { 0.0, 60, 90 }, { 0.0, 67, 90 }, { 0.0, 64, 90 }, { 0.5, 62, 90 }, { 1.0, 64, 90 } }),
        track("acordes", { { 0.0, 48, 90 }, { 0.0, 52, 90 }, { 0.0, 55, 90 } }),
    };
    MidiImport result;
    ASSERT_TRUE(melodyFromMidiTracks(tracks, 480, result));
    ASSERT_EQ(result.melody.size(), 3u);
    EXPECT_EQ(result.melody[0].pitch, 67);
    ASSERT_EQ(result.parts.size(), 1u);
    EXPECT_EQ(result.parts[0].notes.size(), 3u);
}

TEST(BaseMelodyInput, ImportWithoutNotesLeavesTheResultAlone)
{
    MidiImport result;
    result.melody = { note(70, 0) };
    ImportedPart kept;
    kept.name = "antes";
    result.parts = { kept };
    // A track whose only event has velocity 0 counts as having no notes, so the import fails and
    // the earlier melody and parts must survive.
    EXPECT_FALSE(melodyFromMidiTracks({ track("vacia", {}), track("silencio", { { 0.0, 60, 0 } }) }, 480, result));
    EXPECT_FALSE(melodyFromMidiTracks({}, 480, result));
    ASSERT_EQ(result.melody.size(), 1u);
    EXPECT_EQ(result.melody[0].pitch, 70);
    ASSERT_EQ(result.parts.size(), 1u);
    EXPECT_EQ(result.parts[0].name, "antes");
}

TEST(BaseMelodyInput, ImportOfACraftedTempoMapStaysInRange)
{
    // Covers a time far beyond the tick range, NaN, a negative time and a velocity above 127.
    const std::vector<MidiTrackNotes> tracks = {
        track("m", { { 0.0, 60, 90 }, { 1.0e15, 62, 90 }, { std::nan(""), 64, 90 }, { -1.0, 65, 300 } }),
    };
    MidiImport result;
    ASSERT_TRUE(melodyFromMidiTracks(tracks, 480, result));
    for (const Note& n : result.melody)
    {
        EXPECT_GE(n.start, 0);
        // The sum is widened first, since adding in int could overflow inside the check itself.
        EXPECT_LE(static_cast<long long>(n.start) + n.duration, std::numeric_limits<int>::max());
        EXPECT_GE(n.velocity, 1);
        EXPECT_LE(n.velocity, 127);
    }
    Melody m;
    m.notes = result.melody;
    EXPECT_EQ(importedMelodyBars(m), 1024); // the largest melody the project keeps
}

TEST(BaseMelodyInput, GeneratedMelodyRecord)
{
    struct Case
    {
        int num, den;
        int timeNum, timeDen, beats, bars;
    };
    // Beats are quarter notes per bar, so 6/8 gives 3 and 2/2 gives 4. The bars round up from tick
    // 2880: 5/4 has 2400 ticks per bar, hence 2. A denominator of 16 becomes 4, and a numerator of
    // 0 becomes 1, which makes 480-tick bars and so 6 of them.
    const Case cases[] = {
        { 6, 8, 6, 8, 3, 2 }, { 5, 4, 5, 4, 5, 2 }, { 3, 16, 3, 4, 3, 2 }, { 0, 4, 1, 4, 1, 6 }, { 2, 2, 2, 2, 4, 2 },
    };
    for (const Case& c : cases)
    {
        BaseMelodySettings s;
        s.tonica = 9;
        s.escala = 1;
        s.timeNum = c.num;
        s.timeDen = c.den;
        Melody m;
        m.ppq = 480;
        applyGeneratedMelody(m, { note(69, 0), note(72, 2400, 480) }, s); // ends at tick 2880
        EXPECT_EQ(m.root, 9);
        EXPECT_EQ(m.scale, 1);
        EXPECT_EQ(m.timeNum, c.timeNum) << c.num << "/" << c.den;
        EXPECT_EQ(m.timeDen, c.timeDen) << c.num << "/" << c.den;
        EXPECT_EQ(m.beats, c.beats) << c.num << "/" << c.den;
        EXPECT_EQ(m.bars, c.bars) << c.num << "/" << c.den;
        EXPECT_EQ(m.notes.size(), 2u);
    }
    // With no notes the count is 0, without the 4-bar floor of captured melodies.
    Melody empty;
    applyGeneratedMelody(empty, {}, BaseMelodySettings {});
    EXPECT_EQ(empty.bars, 0);
}
