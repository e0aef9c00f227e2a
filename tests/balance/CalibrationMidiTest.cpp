// The calibration MIDI file: the golden note positions of the builders for the
// four flag pairs, the pitches, short ppq values, and the file the processor
// writes into the export folder, read back by Debian's python3-mido; the flags
// it publishes in a meter block, its failure and its unchanged rewrite.
#include "balance/CalibrationMidi.h"

#include "balance/MedidoresBlock.h"
#include "engine/Catalogues.h"
#include "export/ExportFolder.h"
#include "processor/TessaranProcessor.h"
#include "tests/balance/MeterSide.h"
#include "tests/export/MidoReader.h"
#include "tests/support/EnglishOff.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

using namespace balance;

using namespace daw;

using balance_test::TestBlock;

namespace
{
// The starts keep the order of the list and are not sorted, so comparing them with an expected run
// also checks the order in which the builder emits its notes.
std::vector<int> startsOf(const engine::NoteList& notes, int articulation)
{
    std::vector<int> starts;
    for (const auto& n : notes)
        if (n.articulation == articulation)
            starts.push_back(n.start);
    return starts;
}

// With 480 ticks per beat, beatRun(106560, 8, 240) gives 106560, 106800 and so on up to 108240:
// eight notes half a beat apart. Despite its name the step is in ticks, and a count of 0 gives an
// empty run.
std::vector<int> beatRun(int firstTick, int count, int step)
{
    std::vector<int> ticks;
    for (int i = 0; i < count; ++i)
        ticks.push_back(firstTick + i * step);
    return ticks;
}

// The path is worked out again on each call and its folder name goes through trString, so it
// depends on the language in force at that moment.
juce::File calibrationFile() { return exportFolder(trString("Tessaran")).getChildFile("calibracion.mid"); }

/** A track name as mido reads it (each byte one latin-1 character) decoded as the UTF-8 it is. */
juce::String utf8Name(const juce::var& track)
{
    const auto latin = track["name"].toString();
    std::string bytes;
    // An accented letter such as "ó" arrives as the two characters 0xC3 and 0xB3. Narrowing each
    // to one byte puts the UTF-8 pair back together, so that fromUTF8 can read it as a single
    // letter.
    for (auto c : latin)
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(c)));
    return juce::String::fromUTF8(bytes.c_str());
}

/** note_on ticks (velocity > 0) of a track as mido reads it. */
std::vector<int> noteOnTicks(const juce::var& track)
{
    std::vector<int> ticks;
    // In MIDI a note_on with velocity 0 ends a note, so counting it here would report a start that
    // is not one.
    for (const auto& e : test_support::eventsOfType(track, "note_on"))
        if (static_cast<int>(e["velocity"]) > 0)
            ticks.push_back(static_cast<int>(e["t"]));
    return ticks;
}
}

// Track p has a sync hit at tick 0 and then its own turn at beat 6 * (p + 1), so that one turn
// follows another through the file. The numbers are written out here instead of being taken from
// the code under test, so a change of the grid shows up as a failure.
TEST(CalibrationMidi, GoldenPositionsWithTheDefaults)
{
    const auto map = defaultMapaPercusion();
    const auto score = buildCalibrationScore(map, {}, 480, {});
    ASSERT_EQ(score.size(), 36u);
    EXPECT_TRUE(score[16].empty());
    for (int p = 0; p < 36; ++p)
    {
        // The guide part keeps its place in the score as an empty list, so that the index still
        // equals the part. It has to be skipped before front() is called, which is undefined on an
        // empty list.
        if (p == 16)
            continue;
        const auto& list = score[static_cast<size_t>(p)];
        ASSERT_FALSE(list.empty()) << p;
        EXPECT_EQ(list.front().start, 0) << p;
        EXPECT_EQ(list.front().duration, 480) << p;
        EXPECT_EQ(list.front().articulation, 1) << p;
        for (const auto& n : list)
        {
            EXPECT_EQ(n.velocity, 80);
            EXPECT_EQ(n.part, p);
            // This ties the builder to calibrationPitch only; the pitch values themselves are
            // pinned in PitchesOfPitchedAndPercussionParts.
            EXPECT_EQ(n.pitch, calibrationPitch(p, map, {}));
        }
    }
    ASSERT_EQ(score[0].size(), 2u);
    EXPECT_EQ(score[0][1].start, 2880); // 6 beats after the sync hit
    EXPECT_EQ(score[0][1].duration, 1920);
    ASSERT_EQ(score[35].size(), 5u);
    // Slot 35 enters at beat 6 * 36 = 216, which is tick 103680 at 480 per beat. A percussion part
    // then strikes on four successive beats instead of holding one note.
    EXPECT_EQ(startsOf(score[35], 1), (std::vector<int> { 0, 103680, 104160, 104640, 105120 }));
    EXPECT_EQ(score[35][1].duration, 240);

    // Without the layer flag there is still one list per part, each of them empty, so callers can
    // index by part whatever the flags are.
    const auto layers = buildCalibrationCapaScore(map, {}, 480, {});
    ASSERT_EQ(layers.size(), 36u);
    for (const auto& l : layers)
        EXPECT_TRUE(l.empty());

    const auto lanes = buildCalibrationCcLanes(480);
    ASSERT_EQ(lanes.size(), 36u);
    for (int p = 0; p < 36; ++p)
    {
        // The guide part has its two controllers here like the other parts below 24, although it
        // has no notes.
        const auto& lane = lanes[static_cast<size_t>(p)];
        if (p >= 24)
        {
            EXPECT_TRUE(lane.empty()) << p;
            continue;
        }
        ASSERT_EQ(lane.size(), 2u) << p;
        EXPECT_EQ(lane[0].controller, 1);
        EXPECT_EQ(lane[0].value, 64);
        EXPECT_EQ(lane[1].controller, 11);
        EXPECT_EQ(lane[1].value, 100);
        // For ticks that are not negative, a sum of 0 puts both controllers at the very start,
        // ahead of the first turn.
        EXPECT_EQ(lane[0].tick + lane[1].tick, 0);
    }
}

TEST(CalibrationMidi, ShortAndLayerMaterialForEachFlagPair)
{
    struct Case
    {
        BounceFlags flags;
        int shortBeatOfPart0; // -1: no short material
        int layerBeatOfPart0; // -1: no layer material
    };
    // Turns are numbered in groups of 36 slots, even though only the 24 pitched parts have short
    // or layer material. The first extra group starts at slot 36, beat 6 * 37 = 222. With both
    // flags on, the layers move on to slot 72, beat 6 * 73 = 438; with the layer flag alone they
    // take the place of the short notes at slot 36.
    const Case cases[] = {
        { { false, false }, -1, -1 },
        { { true, false }, 6 * 37, -1 },
        { { false, true }, -1, 6 * 37 },
        { { true, true }, 6 * 37, 6 * 73 },
    };
    const auto map = defaultMapaPercusion();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "split " << c.flags.bounceSplit << " capa " << c.flags.bounceCapa);
        const auto score = buildCalibrationScore(map, c.flags, 480, {});
        const auto layers = buildCalibrationCapaScore(map, c.flags, 480, {});
        for (int p = 0; p < 36; ++p)
        {
            const auto& list = score[static_cast<size_t>(p)];
            // Articulation 2 marks the short material. It shares one list with the long notes,
            // while the layer has a score of its own.
            const auto shortStarts = startsOf(list, 2);
            const auto& layer = layers[static_cast<size_t>(p)];
            if (p == 16)
            {
                EXPECT_TRUE(list.empty());
                EXPECT_TRUE(layer.empty());
                continue;
            }
            // The single or long track's turn is always slot p.
            EXPECT_EQ(startsOf(list, 1)[1], (6 * p + 6) * 480) << p;
            const bool pitched = p < 24;
            if (c.shortBeatOfPart0 >= 0 && pitched)
            {
                // The short notes go to a track of their own, which needs its own sync hit at tick
                // 0 besides the one of the long track. For part 11 with split on, the run then
                // starts at beat 222 + 66 = 288, tick 138240.
                std::vector<int> expected { 0 };
                for (int t : beatRun((c.shortBeatOfPart0 + 6 * p) * 480, 8, 240))
                    expected.push_back(t);
                EXPECT_EQ(shortStarts, expected) << p;
                for (const auto& n : list)
                {
                    if (n.articulation == 2)
                    {
                        // A quarter of a beat, while the starts lie 240 ticks apart, so each short
                        // note is followed by a gap of the same length.
                        EXPECT_EQ(n.duration, 120);
                    }
                }
            }
            else
            {
                EXPECT_TRUE(shortStarts.empty()) << p;
            }
            if (c.layerBeatOfPart0 >= 0 && pitched)
            {
                std::vector<int> expected { 0 };
                for (int t : beatRun((c.layerBeatOfPart0 + 6 * p) * 480, 8, 240))
                    expected.push_back(t);
                EXPECT_EQ(startsOf(layer, 2), expected) << p;
                // One sync hit and eight notes. As the line above finds nine starts with
                // articulation 2, the layer holds no note of another articulation.
                EXPECT_EQ(layer.size(), 9u);
            }
            else
            {
                EXPECT_TRUE(layer.empty()) << p;
            }
        }
    }
}

TEST(CalibrationMidi, PitchesOfPitchedAndPercussionParts)
{
    const auto map = defaultMapaPercusion();
    std::vector<Rango> ranges(36);
    ranges[4] = { 36, 84 };
    ranges[5] = { 84, 36 };                          // reversed bounds count as their ordered pair
    EXPECT_EQ(calibrationPitch(4, map, ranges), 58); // 36 + 0.45 x 48 = 57.6
    EXPECT_EQ(calibrationPitch(5, map, ranges), 58);
    // With no ranges given, the part's built-in range is used: it starts at 62 and spans 34
    // semitones, and 77.3 rounds down to 77.
    EXPECT_EQ(calibrationPitch(0, map, {}), 77);  // 62 + 0.45 x 34 = 77.3
    EXPECT_EQ(calibrationPitch(24, map, {}), 36); // bass drum, "Golpe directo"
    // Percussion ignores the ranges: its pitch is the first note in row part - 24 of the map, so
    // part 24 reads row 0 and part 35 reads row 11.
    EXPECT_EQ(calibrationPitch(24, map, {}), map[0][0]);
    EXPECT_EQ(calibrationPitch(35, map, {}), map[11][0]);
    // Part numbers outside 0 to 35 fall back to 60 instead of indexing past the tables.
    EXPECT_EQ(calibrationPitch(40, map, {}), 60);
    EXPECT_EQ(calibrationPitch(-1, map, {}), 60);
    ranges[1] = { 60, 61 }; // 60.45 rounds to 60; 60.5 would round up
    EXPECT_EQ(calibrationPitch(1, map, ranges), 60);
}

// The first loop runs from -1 to 36, one step beyond the parts at either end, to pin that numbers
// outside the table count as not decaying. The cases after it check the note lists at several tick
// resolutions and with split on.
TEST(CalibrationMidi, DecayingPartsRepeatTheirNoteOnEveryBeatOfTheirTurn)
{
    // The timpani and the keyboard family (harp, piano, celesta) die away within the measuring
    // window: their turn strikes the note on each of its 4 beats, as the percussion does. Every
    // other pitched part holds one note for the 4 beats. Sync hits and turn starts stay put.
    for (int p = -1; p <= 36; ++p)
        EXPECT_EQ(calibrationPartDecays(p), p == 8 || p == 9 || p == 10 || p == 21) << p;

    struct Case
    {
        BounceFlags flags;
        int ppq, repeatedLength;
    };
    // A repeated note lasts three quarters of a beat, which leaves a rest before the next strike:
    // 480 gives 360 and 96 gives 72. At 1 tick per beat the integer result would be 0, so the
    // length is raised to 1 and the note ends just as the next one starts.
    const Case cases[] = { { {}, 480, 360 }, { { true, true }, 480, 360 }, { {}, 96, 72 }, { {}, 1, 1 } };
    const auto map = defaultMapaPercusion();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ppq " << c.ppq << " split " << c.flags.bounceSplit);
        EXPECT_EQ(calibrationRepeatedNoteLength(c.ppq), c.repeatedLength);
        const auto score = buildCalibrationScore(map, c.flags, c.ppq, {});
        for (int p = 0; p < 24; ++p)
        {
            if (p == 16)
                continue;
            const auto& list = score[static_cast<size_t>(p)];
            const int turn = (6 * p + 6) * c.ppq;
            engine::NoteList own; // articulation 1 after the sync hit
            // The sync hit is the only long note at tick 0, since even the first turn starts six
            // beats in; testing for a start above 0 is therefore enough to leave the turn's own
            // notes.
            for (const auto& n : list)
                if (n.articulation == 1 && n.start > 0)
                    own.push_back(n);
            EXPECT_EQ(list.front().start, 0) << p;
            EXPECT_EQ(list.front().duration, c.ppq) << p;
            if (calibrationPartDecays(p))
            {
                EXPECT_EQ(startsOf(own, 1), beatRun(turn, 4, c.ppq)) << p;
                for (const auto& n : own)
                {
                    EXPECT_EQ(n.duration, c.repeatedLength) << p;
                    EXPECT_EQ(n.pitch, calibrationPitch(p, map, {})) << p;
                    EXPECT_EQ(n.velocity, 80) << p;
                }
            }
            else
            {
                ASSERT_EQ(own.size(), 1u) << p;
                EXPECT_EQ(own[0].start, turn) << p;
                EXPECT_EQ(own[0].duration, 4 * c.ppq) << p;
            }
            // The short material of a split part is the same eight notes for every part.
            EXPECT_EQ(startsOf(list, 2).size(), c.flags.bounceSplit ? 9u : 0u) << p;
        }
    }
}

TEST(CalibrationMidi, SmallTicksPerQuarterKeepEveryNoteAudible)
{
    // The lengths are the sync hit, a short note and a percussion hit, in ticks; shortStep is the
    // distance between the starts of two short notes.
    struct Case
    {
        int ppq, syncLength, shortLength, shortStep, hitLength;
    };
    // Lengths are raised to at least one tick but the step is not. At 1 tick per beat half a beat
    // is 0, so the first two short notes of the turn share a start and still last one tick each.
    const Case cases[] = {
        { 96, 96, 24, 48, 48 },
        { 3, 3, 1, 1, 1 }, // 3 / 4 is 0: at least one tick
        { 1, 1, 1, 0, 1 },
    };
    const auto map = defaultMapaPercusion();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.ppq);
        const auto score = buildCalibrationScore(map, { true, false }, c.ppq, {});
        EXPECT_EQ(score[0].front().duration, c.syncLength);
        engine::NoteList shorts;
        for (const auto& n : score[0])
            if (n.articulation == 2)
                shorts.push_back(n);
        ASSERT_EQ(shorts.size(), 9u);
        for (const auto& n : shorts)
            EXPECT_EQ(n.duration, c.shortLength);
        // Index 0 is the sync hit, so the step is taken between the first two notes of the turn
        // itself.
        EXPECT_EQ(shorts[2].start - shorts[1].start, c.shortStep);
        // Index 1 is the first strike of the bass drum's turn, half a beat long: 48 ticks at 96
        // per beat, and 3 / 2 = 1 at 3 per beat.
        EXPECT_EQ(score[24][1].duration, c.hitLength);
        // A note of length 0 would start and end on the same tick, so the minimum is checked on
        // each note of the score, the percussion and the long notes included.
        for (const auto& list : score)
            for (const auto& n : list)
                EXPECT_GE(n.duration, 1);
    }
}

//==============================================================================
TEST(CalibrationMidiFile, DefaultsReadBackByMido)
{
    testing_support::EnglishOff spanish;
    TestBlock test("calfile");
    ASSERT_NE(test.block, nullptr);
    // With a non-zero word in place beforehand, reading 0 after the write proves that the
    // processor published its flags and that the block was not simply still blank.
    exchangeWord(test.block->bounceFlags, 3); // left by an earlier file
    TessaranProcessor p;
    setUseEnglish(false);
    // The lambda holds the test block by reference. The block is declared before the processor and
    // so is destroyed after it, an order to keep when this is edited.
    p.medidoresBlockSource = [&] { return test.block; };

    ASSERT_TRUE(p.writeCalibrationMidi());
    EXPECT_EQ(p.lastCalibrationMidi, calibrationFile());
    EXPECT_EQ(readBounceFlags(*test.block), 0u);

    juce::String error;
    const auto midi = test_support::readWithMido(calibrationFile(), &error);
    ASSERT_TRUE(midi.isObject()) << error;
    // Type 1 is the MIDI format in which the tracks run side by side on one time line, as the
    // turns of different tracks require.
    EXPECT_EQ(static_cast<int>(midi["type"]), 1);
    EXPECT_EQ(static_cast<int>(midi["ticks"]), 480);
    const auto* tracks = midi["tracks"].getArray();
    ASSERT_NE(tracks, nullptr);
    ASSERT_EQ(tracks->size(), 37); // conductor + every part, the empty guide track included

    const auto& conductor = (*tracks)[0];
    const auto tempos = test_support::eventsOfType(conductor, "set_tempo");
    ASSERT_EQ(tempos.size(), 1);
    // MIDI gives the tempo in microseconds per quarter note: 60000000 / 120 bpm = 500000.
    EXPECT_EQ(static_cast<int>(tempos[0]["tempo"]), 500000);
    EXPECT_EQ(static_cast<int>(tempos[0]["t"]), 0);
    const auto metres = test_support::eventsOfType(conductor, "time_signature");
    ASSERT_EQ(metres.size(), 1);
    EXPECT_EQ(static_cast<int>(metres[0]["numerator"]), 4);
    EXPECT_EQ(static_cast<int>(metres[0]["denominator"]), 4);
    const auto keys = test_support::eventsOfType(conductor, "key_signature");
    ASSERT_EQ(keys.size(), 1);
    EXPECT_EQ(keys[0]["key"].toString(), "C");

    for (int part = 0; part < 36; ++part)
    {
        // Track 0 is the conductor, so part p is found at index p + 1; the fixed indices below are
        // shifted in the same way.
        const auto& track = (*tracks)[part + 1];
        EXPECT_EQ(utf8Name(track), juce::String::fromUTF8(engine::partName(part).c_str())) << part;
        for (const auto& e : test_support::eventsOfType(track, "note_on"))
        {
            if (static_cast<int>(e["velocity"]) > 0)
            {
                EXPECT_EQ(static_cast<int>(e["velocity"]), 80) << part;
            }
        }
        // Pitched tracks carry the two controllers of their lane and percussion carries none. For
        // the guide track either number is accepted.
        EXPECT_TRUE(test_support::eventsOfType(track, "control_change").size() == (part < 24 ? 2 : 0) || part == 16) << part;
    }
    EXPECT_TRUE(noteOnTicks((*tracks)[17]).empty()); // the guide melody
    EXPECT_EQ(noteOnTicks((*tracks)[1]), (std::vector<int> { 0, 2880 }));
    // The piano (slot 10) strikes its note on each beat of its turn, three quarters of a beat long.
    EXPECT_EQ(noteOnTicks((*tracks)[11]), (std::vector<int> { 0, 31680, 32160, 32640, 33120 }));
    const auto pianoOffs = test_support::eventsOfType((*tracks)[11], "note_off");
    // The sync hit has the first note_off and the four strikes have the rest, so index 1 ends the
    // first strike of the turn and index 4 the last.
    ASSERT_EQ(pianoOffs.size(), 5);
    EXPECT_EQ(static_cast<int>(pianoOffs[1]["t"]), 31680 + 360);
    EXPECT_EQ(static_cast<int>(pianoOffs[4]["t"]), 33120 + 360);
    EXPECT_EQ(noteOnTicks((*tracks)[36]), (std::vector<int> { 0, 103680, 104160, 104640, 105120 }));
    const auto offs = test_support::eventsOfType((*tracks)[36], "note_off");
    ASSERT_EQ(offs.size(), 5);
    // The last percussion strike starts at tick 105120 and lasts half a beat, 240 ticks.
    EXPECT_EQ(static_cast<int>(offs[4]["t"]), 105360);
    // No balance CC7 in a calibration file, even with CC7 export on.
    for (const auto& cc : test_support::eventsOfType((*tracks)[1], "control_change"))
        EXPECT_NE(static_cast<int>(cc["control"]), 7);
}

TEST(CalibrationMidiFile, SplitAndLayerTracksAndTheirFlags)
{
    testing_support::EnglishOff spanish;
    TestBlock test("calflags");
    ASSERT_NE(test.block, nullptr);
    TessaranProcessor p;
    setUseEnglish(false);
    p.medidoresBlockSource = [&] { return test.block; };
    {
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        // Balance export is switched on with 3 dB for each of the 108 track codes (36 parts in
        // three kinds). Otherwise the checks below that no track holds a CC7 would pass without
        // proving anything.
        p.bounceSettings.equilibrioCC7 = true;
        p.bounceSettings.equilibrio.assign(108, 3.0);
    }

    struct Case
    {
        bool split, capa;
        std::uint32_t word;
        int tracks;
    };
    // In the published word split is bit 0 and layers are bit 1. Each option adds 24 tracks, one
    // for each part below 24 with the guide included; percussion keeps its single track. The
    // conductor comes on top, hence the + 1 in the size check.
    const Case cases[] = { { true, false, 1, 36 + 24 }, { false, true, 2, 36 + 24 }, { true, true, 3, 36 + 48 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.word);
        {
            const TessaranProcessor::ScopedStateLock lock(p.stateLock);
            p.bounceSettings.bounceSplit = c.split;
            p.bounceSettings.bounceCapa = c.capa;
        }
        ASSERT_TRUE(p.writeCalibrationMidi());
        EXPECT_EQ(readBounceFlags(*test.block), c.word);
        EXPECT_EQ(p.getCalibrationFlags().bits(), c.word);

        const auto midi = test_support::readWithMido(calibrationFile());
        const auto* tracks = midi["tracks"].getArray();
        ASSERT_NE(tracks, nullptr);
        ASSERT_EQ(tracks->size(), c.tracks + 1);

        // The flutes' tracks come first: (largo) and (corto) with split, then (capa).
        int index = 1;
        const auto flute = juce::String::fromUTF8(engine::partName(0).c_str());
        if (c.split)
        {
            EXPECT_EQ((*tracks)[index]["name"].toString(), flute + " (largo)");
            EXPECT_EQ(noteOnTicks((*tracks)[index]), (std::vector<int> { 0, 2880 }));
            ++index;
            EXPECT_EQ((*tracks)[index]["name"].toString(), flute + " (corto)");
            std::vector<int> expected { 0 };
            // Tick 106560 is slot 36, the first short turn: (6 * 36 + 6) * 480.
            for (int t : beatRun(106560, 8, 240))
                expected.push_back(t);
            EXPECT_EQ(noteOnTicks((*tracks)[index]), expected);
            ++index;
        }
        else
        {
            EXPECT_EQ((*tracks)[index]["name"].toString(), flute);
            ++index;
        }
        if (c.capa)
        {
            EXPECT_EQ((*tracks)[index]["name"].toString(), flute + " (capa)");
            // The layer turn of part 0 starts at tick (6 * 36 + 6) * 480 = 106560 without split
            // and at (6 * 72 + 6) * 480 = 210240 with it, behind the short turns.
            const int layerSlot = c.split ? 72 : 36;
            std::vector<int> expected { 0 };
            for (int t : beatRun((6 * layerSlot + 6) * 480, 8, 240))
                expected.push_back(t);
            EXPECT_EQ(noteOnTicks((*tracks)[index]), expected);
        }
        for (const auto& track : *tracks)
        {
            for (const auto& e : test_support::eventsOfType(track, "note_on"))
            {
                if (static_cast<int>(e["velocity"]) > 0)
                {
                    EXPECT_EQ(static_cast<int>(e["velocity"]), 80);
                }
            }
            for (const auto& cc : test_support::eventsOfType(track, "control_change"))
                EXPECT_NE(static_cast<int>(cc["control"]), 7);
        }
    }
}

// Two decisions are kept apart here: the file is written when it is missing or the options have
// changed, but the flags are published only when the options have changed. The steps build on one
// another through the processor's memory of its last file, so their order matters.
TEST(CalibrationMidiFile, SameOptionsNeitherRewriteNorRepublish)
{
    TestBlock test("calsame");
    ASSERT_NE(test.block, nullptr);
    TessaranProcessor p;
    p.medidoresBlockSource = [&] { return test.block; };
    ASSERT_TRUE(p.writeCalibrationMidi());
    const auto file = calibrationFile();
    // A time long past makes a rewrite visible, since a new file would carry the current time.
    const auto old = juce::Time(2001, 0, 1, 0, 0);
    ASSERT_TRUE(file.setLastModificationTime(old));

    // Another main instance published other flags meanwhile: a drag with the same options
    // must not set them back (that would re-arm every meter in mid-pass).
    exchangeWord(test.block->bounceFlags, 2);
    // True here means that the file is in place, not that it has just been written: the unchanged
    // time and the other instance's flags show that nothing was touched.
    ASSERT_TRUE(p.writeCalibrationMidi());
    EXPECT_EQ(file.getLastModificationTime(), old);
    EXPECT_EQ(readBounceFlags(*test.block), 2u);

    // The file went missing: written again, the flags still alone.
    ASSERT_TRUE(file.deleteFile());
    // The missing file alone does not count as a new pass, so the meters see no change in their
    // flags.
    ASSERT_TRUE(p.writeCalibrationMidi());
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(readBounceFlags(*test.block), 2u);

    // Changed options: a new file and new flags.
    {
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        p.bounceSettings.bounceSplit = true;
    }
    // The file was recreated a moment ago, so its time is set back once more; otherwise the check
    // for a new time could fail or pass by chance.
    ASSERT_TRUE(file.setLastModificationTime(old));
    ASSERT_TRUE(p.writeCalibrationMidi());
    EXPECT_NE(file.getLastModificationTime(), old);
    // With changed options the processor's own flags replace the value 2 that the other instance
    // left in the block.
    EXPECT_EQ(readBounceFlags(*test.block), 1u);

    // The rows follow the file, not options changed since.
    {
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        p.bounceSettings.bounceSplit = false;
        p.bounceSettings.bounceCapa = true;
    }
    // getCalibrationFlags still reports the split of the last file written, bit 0, while
    // getBounceFlags already follows the current options, bit 1. Slots must be worked out from the
    // former, since the turns lie where that file put them.
    EXPECT_EQ(p.getCalibrationFlags().bits(), 1u);
    EXPECT_EQ(p.getBounceFlags().bits(), 2u);
    ASSERT_TRUE(file.deleteFile());
}

TEST(CalibrationMidiFile, AFailedWritePublishesNothing)
{
    TestBlock test("calfail");
    ASSERT_NE(test.block, nullptr);
    // The options below would publish 1, so a 2 still in the block after the attempt shows that
    // the flags were left alone.
    exchangeWord(test.block->bounceFlags, 2);
    TessaranProcessor p;
    p.medidoresBlockSource = [&] { return test.block; };
    {
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        p.bounceSettings.bounceSplit = true;
    }
    // A folder where the file should go: nothing can replace it.
    const auto file = calibrationFile();
    file.deleteRecursively();
    // The file inside keeps the folder from being empty, so that it cannot be replaced by a
    // rename.
    ASSERT_TRUE(file.getChildFile("inside").create().wasOk());

    EXPECT_FALSE(p.writeCalibrationMidi());
    EXPECT_EQ(p.lastCalibrationMidi, juce::File());
    EXPECT_EQ(readBounceFlags(*test.block), 2u);
    // The value -1 stands for no file written yet. It has to survive the failed attempt: if the
    // flags were remembered here, the next try with the same options would count as unchanged and
    // would not publish them.
    EXPECT_EQ(p.lastCalibrationFlags, -1);
    EXPECT_TRUE(file.isDirectory());
    EXPECT_TRUE(file.getChildFile("inside").existsAsFile());
    // No temporary file left beside it.
    for (const auto& f : file.getParentDirectory().findChildFiles(juce::File::findFiles, false))
        EXPECT_FALSE(f.getFileName().startsWith("calibracion")) << f.getFileName();

    ASSERT_TRUE(file.deleteRecursively());
    // The same processor with the same options succeeds once the folder is gone, and now publishes
    // its flags.
    EXPECT_TRUE(p.writeCalibrationMidi());
    EXPECT_EQ(readBounceFlags(*test.block), 1u);
    ASSERT_TRUE(file.deleteFile());
}

TEST(CalibrationMidiFile, TheProcessUsesTheSharedPerUserBlock)
{
    // No block source is set, so the processor falls back to the shared block. The test only
    // compares pointers and writes no calibration file, which could publish flags to meters
    // running for the same user.
    TessaranProcessor p;
    auto* shared = sharedMedidoresBlock();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(p.medidoresBlock(), shared);
    EXPECT_EQ(openMedidoresBlock(medidoresObjectName()) != nullptr, true); // the same per-user object
}
