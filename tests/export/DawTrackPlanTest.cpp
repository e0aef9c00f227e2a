/*
 * Checks how a score becomes a list of DAW tracks: which MIDI channel each part gets, which notes
 * the short layer doubles, how articulation codes are settled, and where keyswitch notes go. The
 * tests write small scores by hand with `note`, one list per part, and start from `planOptions`,
 * changing only the settings under test. Channels and layer notes are first tested through their
 * own functions; the later tests call `buildDawTracks` and look at the finished tracks. In those
 * tracks code 0 marks a keyswitch, while in a written score it leaves the articulation to be
 * chosen by length.
 */
#include "export/DawTrackPlan.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <map>

using namespace daw;

namespace
{
// The values follow the order of the fields in `engine::Note`, with start and duration before
// velocity. The cast is needed because braces do not allow an int to be narrowed silently.
engine::Note note(int pitch, int start, int duration, int velocity, int part, int articulation = 0)
{
    return { pitch, start, duration, velocity, part, static_cast<std::uint8_t>(articulation) };
}

/** 120 bpm, 480 ppq: 480 ticks are half a second. */
MidiExportOptions planOptions()
{
    MidiExportOptions o;
    o.tempo = 120;
    // 255 sets all eight bits, so no articulation is ruled out. The lists get 36 entries because
    // the tests index them by part.
    o.bounce.bounceAllowed.assign(36, 255);
    o.bounce.bounceTechs.assign(36, defaultTechniques());
    o.bounce.bounceSpans.assign(36, {});
    return o;
}

// Stands in for a translator, which takes and returns a plain C string. The static string keeps
// the returned pointer valid after the call, but the next call overwrites it, so a result has to
// be copied before then.
const char* upperCase(const char* text)
{
    static std::string last;
    last = juce::String(text).toUpperCase().toStdString();
    return last.c_str();
}
}

TEST(DawTrackPlan, ChannelsOfTheFullOrchestra)
{
    engine::Score score = engine::makeEmptyScore();
    // With all 36 parts sounding the 16 channels cannot go round, so some parts have to share.
    for (int p = 0; p < 36; ++p)
        score[(std::size_t) p].push_back(note(60, 0, 10, 90, p));
    const auto channels = assignMidiChannels(score);
    ASSERT_EQ(channels.size(), 36u);

    // MIDI channel numbers 1..16 of the worked example, by part.
    std::map<int, int> expected { { 24, 10 }, { 11, 1 }, { 0, 2 },  { 4, 3 },  { 8, 4 },  { 9, 5 },   { 10, 6 },  { 1, 7 },
                                  { 2, 8 },   { 3, 9 },  { 5, 11 }, { 6, 12 }, { 7, 13 }, { 12, 14 }, { 13, 15 }, { 14, 16 } };
    for (int p : { 15, 16 })
        expected[p] = 1;
    for (int p : { 17, 18, 19, 20 })
        expected[p] = 2;
    for (int p : { 21, 22, 23 })
        expected[p] = 6;
    // The rest of the percussion shares channel 4 with part 8 while that part sounds; only part 24
    // is on channel 10.
    for (int p = 25; p < 36; ++p)
        expected[p] = 4;
    // The function counts channels from 0 and the table from 1, hence the + 1.
    for (const auto& [part, channel] : expected)
        EXPECT_EQ(channels[(std::size_t) part] + 1, channel) << "part " << part;

    score[8].clear(); // without Timpani the other percussion shares channel 10
    const auto noTimpani = assignMidiChannels(score);
    EXPECT_EQ(noTimpani[35], 9);
    EXPECT_EQ(noTimpani[24], 9);
}

TEST(DawTrackPlan, ChannelEdgeCases)
{
    engine::Score only30 = engine::makeEmptyScore();
    only30[30] = { note(40, 0, 10, 90, 30) };
    const auto c = assignMidiChannels(only30);
    // The result reaches up to the highest sounding part, here 30, so it has 31 entries although
    // 30 of those parts are silent.
    EXPECT_EQ(c.size(), 31u);
    EXPECT_EQ(c[30], 9);

    engine::Score stray = engine::makeEmptyScore();
    // Parts -4 and 99 sit among the notes of part 3; taken at face value, 99 would stretch the
    // result to 100 entries.
    stray[3] = { note(60, 0, 10, 90, 3), note(60, 0, 10, 90, -4), note(60, 0, 10, 90, 99) };
    const auto s = assignMidiChannels(stray);
    EXPECT_EQ(s.size(), 4u); // stray part numbers get no channel
    EXPECT_EQ(s[3], 0);
    // An empty score still gives one entry, channel 0, and not an empty list.
    EXPECT_EQ(assignMidiChannels(engine::makeEmptyScore()), std::vector<int> { 0 });
}

TEST(DawTrackPlan, CapaRuns)
{
    auto o = planOptions(); // 0.125 s = 120 ticks
    // Four long notes in quick succession are enough for a run and three are not. `shortOnes` has
    // the same rhythm with code 2: notes that are already short need no short layer.
    engine::NoteList four, three, shortOnes;
    for (int i = 0; i < 4; ++i)
    {
        four.push_back(note(60 + i, i * 120, 120, 100, 0, 1));
        shortOnes.push_back(note(60 + i, i * 120, 120, 100, 0, 2));
        if (i < 3)
            three.push_back(note(60 + i, i * 120, 120, 100, 0, 1));
    }
    const auto run = buildCapaNotes(four, o);
    ASSERT_EQ(run.size(), 4u);
    for (const auto& n : run)
    {
        EXPECT_EQ(n.duration, 72); // 60 % of the 120-tick gap (below 120 x 0.12 / 60 x 480 = 115)
        // 75 % of the written 100.
        EXPECT_EQ(n.velocity, 75);
        EXPECT_EQ(n.articulation, 2);
    }
    // Nor do these notes qualify one by one: 120 ticks are 0.125 s, below the 0.3 s asked for
    // outside a run.
    EXPECT_TRUE(buildCapaNotes(three, o).empty());
    EXPECT_TRUE(buildCapaNotes(shortOnes, o).empty());

    // Outside a run: an entry after a rest, an accent and a leap, each at least 0.3 s long.
    engine::NoteList phrase { note(60, 0, 480, 80, 0, 1),       // first note: after a rest
                              note(62, 480, 480, 80, 0, 1),     // nothing new
                              note(64, 960, 480, 100, 0, 1),    // accent (+20)
                              note(76, 1440, 480, 90, 0, 1),    // leap (12)
                              note(77, 1920, 100, 120, 0, 1) }; // accent but too short
    const auto layer = buildCapaNotes(phrase, o);
    ASSERT_EQ(layer.size(), 3u);
    EXPECT_EQ(layer[0].start, 0);
    EXPECT_EQ(layer[1].start, 960);
    EXPECT_EQ(layer[2].start, 1440);
    // 0.12 s at 960 ticks a second is 115 ticks, less than 60 % of the 480-tick gap, which is 288;
    // the smaller value is used.
    EXPECT_EQ(layer[0].duration, 115);
    // Outside a run the layer is a little louder in proportion: 64 is 80 % of the written 80.
    EXPECT_EQ(layer[0].velocity, 64);
}

TEST(DawTrackPlan, AllowedMasks)
{
    engine::Score score = engine::makeEmptyScore();
    score[2] = { note(60, 0, 480, 90, 2, 1), note(62, 480, 480, 90, 2, 3), note(64, 960, 480, 90, 2, 2),
                 note(65, 1440, 30, 90, 2, 0) }; // 30 ticks = 0.031 s: resolved to staccato
    struct Case
    {
        int mask;
        std::vector<int> codes;
    };
    // Bit n of the mask allows code n. Mask 4 has only bit 2, so all four notes become 2; with
    // bits 1 and 7 two notes end as 1 and two as 7. Masks 0 and 1 allow no real articulation and
    // act as no limit, giving the same codes as 255.
    const Case cases[] = { { 0, { 1, 3, 2, 2 } },
                           { 255, { 1, 3, 2, 2 } },
                           { 4, { 2, 2, 2, 2 } },
                           { 1 << 3, { 3, 3, 3, 3 } },
                           { (1 << 1) | (1 << 7), { 1, 1, 7, 7 } },
                           { 1, { 1, 3, 2, 2 } } };
    for (const auto& c : cases)
    {
        auto o = planOptions();
        o.bounce.bounceAllowed[2] = c.mask;
        const auto tracks = buildDawTracks(score, {}, {}, o);
        ASSERT_EQ(tracks.size(), 1u);
        std::vector<int> codes;
        for (const auto& n : tracks[0].notes)
            codes.push_back(n.articulation);
        // Both lists are sorted, so the test fixes how many notes get each code and not which note
        // gets it.
        std::sort(codes.begin(), codes.end());
        auto want = c.codes;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(codes, want) << "mask " << c.mask;
    }

    // An unknown code is chosen by length like code 0, so code 0 always marks a keyswitch.
    engine::Score odd = engine::makeEmptyScore();
    odd[2] = { note(60, 0, 30, 90, 2, 200), note(60, 480, 960, 90, 2, 9) };
    const auto tracks = buildDawTracks(odd, {}, {}, planOptions());
    ASSERT_EQ(tracks.size(), 1u);
    // 30 ticks are about 0.03 s and become 2; the other note lasts 960 ticks, one second, and
    // becomes 3.
    EXPECT_EQ(tracks[0].notes[0].articulation, 2);
    EXPECT_EQ(tracks[0].notes[1].articulation, 3);
}

TEST(DawTrackPlan, SplitLayerAndEmptyParts)
{
    engine::Score score = engine::makeEmptyScore();
    score[0] = { note(60, 0, 30, 90, 0, 2) };   // only short notes
    score[25] = { note(38, 0, 30, 90, 25, 0) }; // percussion
    engine::CcLanes lanes = engine::makeEmptyLanes();
    lanes[0] = { { 0, 11, 90, 0 } };
    auto o = planOptions();
    o.bounce.bounceSplit = true;
    o.bounce.bounceCapa = true;
    // Three blocks of 36 parts: the long or only track at the part number, the short one at 36
    // more and the layer at 72 more. -1 sends no volume.
    o.cc7ByPartCode.assign(108, -1);
    o.cc7ByPartCode[0] = 100;
    o.cc7ByPartCode[36] = 90;
    // Above the MIDI range on purpose; the layer track must send 127.
    o.cc7ByPartCode[72] = 200;
    std::vector<std::string> names(36);
    for (int i = 0; i < 36; ++i)
        names[(std::size_t) i] = "P" + std::to_string(i);

    const auto tracks = buildDawTracks(score, names, lanes, o, upperCase);
    // Part 0 gives a long, a short and a layer track; percussion is neither split nor doubled, so
    // part 25 adds just one.
    ASSERT_EQ(tracks.size(), 4u);
    EXPECT_EQ(tracks[0].name, "P0 (LARGO)");
    // The long track is kept without notes because the part does sound, and it carries the part's
    // controllers all the same.
    EXPECT_TRUE(tracks[0].notes.empty());
    ASSERT_EQ(tracks[0].controllers.size(), 2u); // CC7 and the whole lane
    EXPECT_EQ(tracks[0].controllers[0], (engine::CcEvent { 0, 7, 100, 0 }));
    EXPECT_EQ(tracks[1].name, "P0 (CORTO)");
    EXPECT_TRUE(tracks[1].corto);
    EXPECT_EQ(tracks[1].controllers[0].value, 90);
    EXPECT_EQ(tracks[2].name, "P0 (CAPA)");
    EXPECT_TRUE(tracks[2].capa && tracks[2].corto);
    EXPECT_EQ(tracks[2].controllers[0].value, 127);
    EXPECT_EQ(tracks[3].name, "P25");
    EXPECT_EQ(tracks[3].channel, 9);

    o.keepEmptyParts = true;
    const auto all = buildDawTracks(score, names, lanes, o);
    // The 24 pitched parts give three tracks each and the 12 percussion parts one: 72 + 12 = 84.
    EXPECT_EQ(all.size(), 24u * 3u + 12u);
    o.bounce.bounceOneChannel = true;
    for (const auto& t : buildDawTracks(score, {}, lanes, o))
        EXPECT_EQ(t.channel, 0);
    // Without a name the track falls back on the part number, counted from 0, and with no
    // translator the suffix stays in lower case.
    EXPECT_EQ(buildDawTracks(score, {}, lanes, o)[0].name, "Pista 0 (largo)");
    EXPECT_TRUE(buildDawTracks({}, {}, {}, o).empty());
}

TEST(DawTrackPlan, KeyswitchesSpansAndWarnings)
{
    engine::Score score = engine::makeEmptyScore();
    // Pitches run from 50 to 54. The first hundred notes have code 1 and the rest code 2, so the
    // technique changes just once.
    for (int i = 0; i < 200; ++i)
        score[1].push_back(note(50 + i % 5, 5 + i * 480, 400, 90, 1, i < 100 ? 1 : 2));
    auto o = planOptions();
    o.bounce.bounceTechs[1][1].note = 24; // Long
    o.bounce.bounceTechs[1][3].note = 60; // Staccato: inside the written register
    // Bar 1 starts at tick 19200; the spans further down refer to bars by this index.
    o.barStarts = { 0, 1920 * 10 };

    auto tracks = buildDawTracks(score, { "", "Oboes" }, {}, o);
    ASSERT_EQ(tracks.size(), 1u);
    const auto& notes = tracks[0].notes;
    // 200 notes and two keyswitches: one is sent only when the technique changes, not before each
    // note.
    ASSERT_EQ(notes.size(), 202u);
    EXPECT_EQ(notes[0], (engine::Note { 24, 0, 6, 100, 1, 0 })); // at tick 5: 6 ticks from 0
    EXPECT_EQ(notes[1].start, 5);
    // Index 101 follows the first keyswitch and a hundred notes. A keyswitch starts 10 ticks early
    // and lasts 11, ending one tick into its note; the first one had only 5 ticks of room, so it
    // starts at 0 and lasts 6.
    EXPECT_EQ(notes[101], (engine::Note { 60, 5 + 100 * 480 - 10, 11, 100, 1, 0 }));
    ASSERT_EQ(tracks[0].warnings.size(), 1u); // 100 identical warnings, listed once
    EXPECT_EQ(tracks[0].warnings[0],
              "la keyswitch C3 cae dentro del registro que escribe Oboes (la nota más grave es D2): esa nota "
              "tocará la articulación equivocada (x100)");

    // A span forcing Pizzicato (no keyswitch) from bar 1, then Long again: the keyswitch is sent again.
    o.bounce.bounceSpans[1] = { { 1, 3 } };
    o.bounce.bounceTechs[1][3].note = -1;
    score[1] = { note(50, 0, 400, 90, 1, 1), note(50, 1920 * 10, 400, 90, 1, 1) };
    tracks = buildDawTracks(score, {}, {}, o);
    // The first note gets the Long keyswitch; the second is forced to a technique that has none,
    // so nothing is added for it.
    ASSERT_EQ(tracks[0].notes.size(), 2u + 1u);
    o.bounce.bounceSpans[1] = { { 1, 3 }, { 1, 0 } }; // the last span passed decides: 0 = by articulation
    tracks = buildDawTracks(score, {}, {}, o);
    // The same total for another reason: both notes are Long again, and the keyswitch already sent
    // still holds.
    ASSERT_EQ(tracks[0].notes.size(), 2u + 1u);
    // A span is a bar and a technique counted from 1, so 2 is Long and 3 is the entry at index 2,
    // which gets note 30 below.
    o.bounce.bounceSpans[1] = { { 0, 2 }, { 1, 3 } };
    score[1].push_back(note(50, 1920 * 20, 400, 90, 1, 2)); // still bar 1: Pizzicato
    o.bounce.bounceTechs[1][2].note = 30;
    tracks = buildDawTracks(score, {}, {}, o);
    ASSERT_EQ(tracks[0].notes.size(), 3u + 2u);
    // The order is keyswitch 24, note, keyswitch 30, note, note; the last note keeps the technique
    // and needs no new keyswitch.
    EXPECT_EQ(tracks[0].notes[2].pitch, 30);

    // The layer track always picks technique 4.
    o = planOptions();
    o.bounce.bounceCapa = true;
    o.bounce.bounceTechs[1][3].note = 12;
    // A first note of half a second is long enough for the layer. Its code 3 has no keyswitch
    // here, so the layer's note 12 cannot come from the written articulation.
    score[1] = { note(50, 0, 480, 90, 1, 3) };
    tracks = buildDawTracks(score, {}, {}, o);
    ASSERT_EQ(tracks.size(), 2u);
    ASSERT_EQ(tracks[1].notes.size(), 2u);
    EXPECT_EQ(tracks[1].notes[0].pitch, 12);
    EXPECT_EQ(tracks[1].notes[0].articulation, 0);
}
