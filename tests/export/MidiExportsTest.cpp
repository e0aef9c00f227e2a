/*
 * Writes real MIDI files into a temporary home folder and reads them back with mido, so the checks
 * are made on the files and not on the exporter's own data. A small score, its controller lanes
 * and a piece of two sections feed the three exports: whole work, single part and base melody.
 * Options are built from the timing first and the bounce plan is added afterwards. The export
 * folder is tested separately, by adding and removing the Documents folder that it prefers.
 */
#include "export/ExportFolder.h"
#include "export/MidiExports.h"
#include "tests/export/MidoReader.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <map>

using namespace daw;

namespace
{
// The arguments follow the field order of engine::Note, so the aggregate return depends on that
// order.
engine::Note note(int pitch, int start, int duration, int velocity, int part, int articulation = 0)
{
    return { pitch, start, duration, velocity, part, static_cast<std::uint8_t>(articulation) };
}

std::vector<std::string> partNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < 36; ++i)
        names.push_back("Parte " + std::to_string(i));
    names[0] = "Flautas 1+2";
    names[11] = "Violines I";
    names[24] = "Bass Drum";
    return names;
}

/** Two generated sections: 4/4 at 112 bpm in G major, then 3/4 at 120 in E minor. */
ExportTimingSource piece()
{
    ExportTimingSource s;
    s.tempo = 112;
    s.key = 7;
    s.melodyNumerator = 2; // changed after the generation: must not matter
    s.melodyDenominator = 2;
    s.piece.ppq = 480;
    // The second section starts at 3840, after two bars of 1920 ticks. The metre and tempo events
    // are expected at that tick.
    s.piece.entries = { { 0, 2, 4, 1920, 112, 4, 4, 7, 0 }, { 3840, 2, 3, 1440, 120, 3, 4, 4, 0 } };
    s.sectionMinor = { 0, 1 };
    return s;
}

engine::Score smallScore()
{
    // Only parts 0, 11 and 24 have notes, so a whole-work file without empty parts has three
    // tracks after the conductor.
    engine::Score score = engine::makeEmptyScore();
    score[0] = { note(72, 0, 480, 90, 0, 1), note(74, 480, 60, 95, 0, 2), note(76, 960, 960, 100, 0, 3) };
    score[11] = { note(55, 0, 1920, 80, 11, 3), note(57, 3840, 1440, 85, 11, 0) };
    score[24] = { note(36, 0, 60, 110, 24), note(36, 1920, 60, 110, 24) };
    return score;
}

engine::CcLanes smallLanes()
{
    auto lanes = engine::makeEmptyLanes();
    // Number 128 lies outside the MIDI controllers and marks a pitch bend. Its value is in cents
    // around 64, so 64 + 50 asks for 50 cents up.
    lanes[0] = { { 0, 1, 70, 0 }, { 0, 21, 20, 0 }, { 480, 128, 64 + 50, 0 } };
    lanes[11] = { { 0, 11, 100, 11 } };
    return lanes;
}

/** Checks that every note-on of every track has its note-off after it, on the same channel. */
void expectPairedNotes(const juce::var& midi)
{
    for (const auto& track : *midi["tracks"].getArray())
    {
        // Start ticks of the notes still sounding, by channel and note. The map is new for each
        // track, so a note-off in another track cannot close a note here.
        std::map<std::pair<int, int>, std::vector<int>> open;
        for (const auto& e : *track["events"].getArray())
        {
            const auto type = e["type"].toString();
            const auto key = std::make_pair(static_cast<int>(e["channel"]), static_cast<int>(e["note"]));
            // MIDI treats a note-on with velocity 0 as a note-off, so it must not open a note.
            if (type == "note_on" && static_cast<int>(e["velocity"]) > 0)
                open[key].push_back(e["t"]);
            else if (type == "note_off")
            {
                // A failed ASSERT leaves only this helper, and the calling test goes on.
                ASSERT_FALSE(open[key].empty()) << track["name"].toString();
                // Notes on the same key close in the order they began. The end must be strictly
                // later, so a note of zero length fails.
                EXPECT_GT(static_cast<int>(e["t"]), open[key].front());
                open[key].erase(open[key].begin());
            }
        }
        // Whatever is left open at the end of the track has no note-off.
        for (const auto& [k, starts] : open)
            EXPECT_TRUE(starts.empty()) << track["name"].toString();
    }
}

// Empties the folder first, because tests count the files in it and leftovers from an earlier run
// would change the result.
juce::File cleanFolder(const char* name)
{
    auto f = juce::File(testing_support::temporaryHome()).getChildFile("exports").getChildFile(name);
    f.deleteRecursively();
    f.createDirectory();
    return f;
}
}

TEST(ExportFolder, DocumentsThenHomeAndLanguage)
{
    const juce::File home(testing_support::temporaryHome());
    const auto documents = home.getChildFile("Documents");
    // The first call must find no Documents folder, or the fallback to the home folder would not
    // be reached.
    documents.deleteRecursively();

    auto folder = exportFolder("Tessaran");
    EXPECT_EQ(folder, home.getChildFile("Tessaran")); // no Documents folder: the home folder
    EXPECT_TRUE(folder.isDirectory());

    ASSERT_TRUE(documents.createDirectory());
    EXPECT_EQ(exportFolder("Tessaran"), documents.getChildFile("Tessaran"));
    EXPECT_EQ(exportFolder("Symphonic Tessaran"), documents.getChildFile("Symphonic Tessaran"));
    EXPECT_TRUE(documents.getChildFile("Symphonic Tessaran").isDirectory());
    // The slash becomes an underscore, so the name cannot lead up to the parent folder.
    EXPECT_EQ(exportFolder("../x"), documents.getChildFile(".._x")); // stays inside the base folder

    // A file in the way: the base folder itself.
    documents.getChildFile("Tessaran").deleteRecursively();
    // A file now has the name the folder needs, so the folder cannot be created.
    ASSERT_TRUE(documents.getChildFile("Tessaran").replaceWithText("not a folder"));
    EXPECT_EQ(exportFolder("Tessaran"), documents);
    documents.deleteRecursively();
    // The first call left this folder in the home, which the other tests use too.
    home.getChildFile("Tessaran").deleteRecursively();
}

TEST(MidiExports, WholeWorkInPlanModeReadByMido)
{
    const auto folder = cleanFolder("orquesta");
    auto settings = defaultBounceSettings();
    settings.equilibrioCC7 = true;
    // Only the violins are lowered, so their CC7 can be told apart from the flutes' 100.
    settings.equilibrio[11] = -6.0;
    auto options = pieceExportOptions(piece(), "Tessaran");
    // With false, parts without notes get no track.
    addBouncePlan(options, settings, false, piece().piece);

    juce::File written;
    ASSERT_TRUE(exportOrquestaMidi(folder, smallScore(), smallLanes(), partNames(), options, nullptr, written));
    EXPECT_EQ(written, folder.getChildFile("orquesta.mid"));

    juce::String error;
    const auto midi = test_support::readWithMido(written, &error);
    ASSERT_TRUE(midi.isObject()) << error;
    const auto& tracks = *midi["tracks"].getArray();
    ASSERT_EQ(tracks.size(), 4); // conductor and the three parts with notes
    EXPECT_EQ(tracks[0]["name"].toString(), "Tessaran");
    EXPECT_EQ(tracks[1]["name"].toString(), "Flautas 1+2");
    EXPECT_EQ(tracks[2]["name"].toString(), "Violines I");
    EXPECT_EQ(tracks[3]["name"].toString(), "Bass Drum");

    const auto tempos = test_support::eventsOfType(tracks[0], "set_tempo");
    ASSERT_EQ(tempos.size(), 2);
    // A MIDI tempo is in microseconds per quarter note: 60,000,000 / 112 = 535,714 and 60,000,000
    // / 120 = 500,000.
    EXPECT_EQ(static_cast<int>(tempos[0]["tempo"]), 535714);
    EXPECT_EQ(static_cast<int>(tempos[1]["tempo"]), 500000);
    EXPECT_EQ(static_cast<int>(tempos[1]["t"]), 3840);
    const auto metres = test_support::eventsOfType(tracks[0], "time_signature");
    ASSERT_EQ(metres.size(), 2);
    // The metre comes from the stored sections, not from the 2/2 that the melody has now.
    EXPECT_EQ(static_cast<int>(metres[0]["numerator"]), 4);
    EXPECT_EQ(static_cast<int>(metres[1]["numerator"]), 3);
    EXPECT_EQ(static_cast<int>(metres[1]["denominator"]), 4);
    const auto keys = test_support::eventsOfType(tracks[0], "key_signature");
    ASSERT_EQ(keys.size(), 2); // G major once at tick 0, then E minor
    EXPECT_EQ(keys[0]["key"].toString(), "G");
    EXPECT_EQ(keys[1]["key"].toString(), "Em");
    EXPECT_EQ(static_cast<int>(keys[1]["t"]), 3840);

    // Channels: flutes 1, violins 2... by family order: strings first, then woodwinds.
    auto channelOf = [&](int t) { return static_cast<int>(test_support::eventsOfType(tracks[t], "note_on")[0]["channel"]); };
    // Mido counts channels from 0. The violins get 0 and the flutes 1, although the flutes' track
    // comes first in the file. Channel 9 is the General MIDI percussion channel.
    EXPECT_EQ(channelOf(1), 1);
    EXPECT_EQ(channelOf(2), 0);
    EXPECT_EQ(channelOf(3), 9);

    const auto flute = test_support::eventsOfType(tracks[1], "control_change");
    ASSERT_EQ(flute.size(), 3); // CC7 100, CC1, the vibrato lane on CC21
    EXPECT_EQ(static_cast<int>(flute[0]["control"]), 7);
    // A level of 0 dB gives 100.
    EXPECT_EQ(static_cast<int>(flute[0]["value"]), 100);
    EXPECT_EQ(static_cast<int>(flute[2]["control"]), 21);
    const auto bend = test_support::eventsOfType(tracks[1], "pitchwheel");
    ASSERT_EQ(bend.size(), 1);
    // A range of 2 semitones is 200 cents for 8192 steps, so 50 cents are 8192 x 50 / 200 = 2048.
    EXPECT_EQ(static_cast<int>(bend[0]["pitch"]), 2048); // +50 cents at range 2
    const auto violins = test_support::eventsOfType(tracks[2], "control_change");
    // CC7 has to be the first controller event, ahead of the part's own lane on CC11.
    ASSERT_GE(violins.size(), 1);
    EXPECT_EQ(static_cast<int>(violins[0]["value"]), 71); // -6 dB as CC7
    expectPairedNotes(midi);

    // Exporting again overwrites in place.
    ASSERT_TRUE(exportOrquestaMidi(folder, smallScore(), {}, partNames(), options, nullptr, written));
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 1);
}

TEST(MidiExports, NothingToExport)
{
    const auto folder = cleanFolder("empty");
    juce::File written;
    const auto options = pieceExportOptions(piece(), "Tessaran");
    // Two kinds of empty work are refused: a score whose parts have no notes, and below it a score
    // with no parts at all.
    EXPECT_FALSE(exportOrquestaMidi(folder, engine::makeEmptyScore(), {}, partNames(), options, nullptr, written));
    EXPECT_FALSE(exportOrquestaMidi(folder, {}, {}, partNames(), options, nullptr, written));
    // Valid parts run from 0 to 35, so -1 and 36 fall just outside on either side. Part 5 exists
    // but has no notes.
    EXPECT_FALSE(exportPartMidi(folder, -1, smallScore(), {}, partNames(), options, nullptr, written));
    EXPECT_FALSE(exportPartMidi(folder, 36, smallScore(), {}, partNames(), options, nullptr, written));
    EXPECT_FALSE(exportPartMidi(folder, 5, smallScore(), {}, partNames(), options, nullptr, written));
    EXPECT_FALSE(exportBaseMelodyMidi(folder, {}, options, written));
    // A refused export leaves the output argument as it was and puts nothing in the folder.
    EXPECT_EQ(written, juce::File());
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
}

TEST(MidiExports, SinglePartsReadByMido)
{
    const auto folder = cleanFolder("parts");
    auto settings = defaultBounceSettings();
    auto options = pieceExportOptions(piece(), "Bass Drum");
    // The plan asks to keep empty parts, which in a single-part file would add the other 35.
    addBouncePlan(options, settings, true, piece().piece);

    juce::File written;
    ASSERT_TRUE(exportPartMidi(folder, 24, smallScore(), smallLanes(), partNames(), options, nullptr, written));
    // File names count from 1, so part 24 becomes 25.
    EXPECT_EQ(written.getFileName(), "pista_25.mid");
    auto midi = test_support::readWithMido(written);
    ASSERT_TRUE(midi.isObject());
    ASSERT_EQ(midi["tracks"].size(), 2); // keepEmptyParts is forced off
    EXPECT_EQ(midi["tracks"][0]["name"].toString(), "Bass Drum");
    for (const auto& e : test_support::eventsOfType(midi["tracks"][1], "note_on"))
        EXPECT_EQ(static_cast<int>(e["channel"]), 9);

    // Splitting gives a long and a short track, and the layer adds a third. With the conductor
    // that makes four.
    settings.bounceSplit = true;
    settings.bounceCapa = true;
    options = pieceExportOptions(piece(), "Flautas 1+2");
    addBouncePlan(options, settings, true, piece().piece);
    ASSERT_TRUE(exportPartMidi(folder, 0, smallScore(), smallLanes(), partNames(), options, nullptr, written));
    EXPECT_EQ(written.getFileName(), "pista_1.mid");
    midi = test_support::readWithMido(written);
    ASSERT_TRUE(midi.isObject());
    ASSERT_EQ(midi["tracks"].size(), 4);
    EXPECT_EQ(midi["tracks"][1]["name"].toString(), "Flautas 1+2 (largo)");
    EXPECT_EQ(midi["tracks"][2]["name"].toString(), "Flautas 1+2 (corto)");
    EXPECT_EQ(midi["tracks"][3]["name"].toString(), "Flautas 1+2 (capa)");
    // The three tracks belong to one instrument and share its channel. Alone in a file the flutes
    // use channel 0, while in the whole work they have 1.
    for (int t = 1; t <= 3; ++t)
        for (const auto& e : test_support::eventsOfType(midi["tracks"][t], "note_on"))
            EXPECT_EQ(static_cast<int>(e["channel"]), 0);
    // One of the flutes' three notes goes to the short track. The check counts it but does not
    // look at which one it is.
    EXPECT_EQ(test_support::eventsOfType(midi["tracks"][2], "note_on").size(), 1);
    expectPairedNotes(midi);
}

TEST(MidiExports, BaseMelodyReadByMido)
{
    const auto folder = cleanFolder("melody");
    // The middle note has velocity 0, which MIDI would read as a note-off.
    engine::NoteList melody { note(67, 0, 480, 90, 16), note(69, 480, 240, 0, 16), note(71, 720, 720, 80, 16) };
    auto source = piece();
    source.melodyNumerator = 6;
    source.melodyDenominator = 8;
    auto options = baseMelodyExportOptions(source, "Melodia base");
    addBouncePlan(options, defaultBounceSettings(), true, source.piece); // ignored: plain mode

    juce::File written;
    ASSERT_TRUE(exportBaseMelodyMidi(folder, melody, options, written));
    EXPECT_EQ(written.getFileName(), "melodia_base.mid");
    const auto midi = test_support::readWithMido(written);
    ASSERT_TRUE(midi.isObject());
    ASSERT_EQ(midi["tracks"].size(), 2);
    EXPECT_EQ(midi["tracks"][0]["name"].toString(), "Melodia base");
    EXPECT_EQ(midi["tracks"][1]["name"].toString(), "Base");
    const auto metres = test_support::eventsOfType(midi["tracks"][0], "time_signature");
    // A single metre, the melody's 6/8, although the stored piece changes metre at its second
    // section.
    ASSERT_EQ(metres.size(), 1);
    EXPECT_EQ(static_cast<int>(metres[0]["numerator"]), 6);
    EXPECT_EQ(static_cast<int>(metres[0]["denominator"]), 8);
    // The plan added above leaves no trace: a plain export has no controller events.
    EXPECT_EQ(test_support::eventsOfType(midi["tracks"][1], "control_change").size(), 0);
    const auto ons = test_support::eventsOfType(midi["tracks"][1], "note_on");
    ASSERT_EQ(ons.size(), 3);
    // Raised from 0 to 1 so that the note still sounds. Left at 0 it would not count as opened,
    // and its note-off would fail the pairing check below.
    EXPECT_EQ(static_cast<int>(ons[1]["velocity"]), 1);
    for (const auto& e : ons)
        EXPECT_EQ(static_cast<int>(e["channel"]), 0);
    expectPairedNotes(midi);
}
