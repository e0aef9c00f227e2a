// The processor's DAW export services: the MIDI exports written into the
// export folder and read back by Debian's python3-mido, the export options
// built from the project, the track plan, and the percussion map setter.
#include "processor/TessaranProcessor.h"

#include "engine/Catalogues.h"
#include "export/PercussionMap.h"
#include "translation/Translation.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace daw;

namespace
{
// Exports scores set by hand and checks the MIDI files through an independent reader, so an error
// shared by the writer and its own parser cannot hide. The remaining tests look at the options and
// the percussion map directly, without a file. Each export stores its path in the processor, and
// the tests take the file from there, so a path must be used before the next export of the same
// kind replaces it. Map tests place notes on the default map's pitches, since a note follows a
// change through the column it matched.
engine::Note note(int part, int pitch, int start, int duration)
{
    engine::Note n;
    n.part = part;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    n.velocity = 100;
    n.articulation = 1;
    return n;
}

void fillScore(TessaranProcessor& p, const engine::NoteList& notes)
{
    p.score = engine::makeEmptyScore();
    p.ccLanes = engine::makeEmptyLanes();
    for (const auto& n : notes)
        p.score[static_cast<size_t>(n.part)].push_back(n);
}

/** What mido sees: {"tracks": n, "tempos": [...], "names": [...], "channels": [[...] per track]}. */
juce::var readWithMido(const juce::File& file)
{
    const char* script = R"PY(
import json, sys, mido
f = mido.MidiFile(sys.argv[1])
out = {"type": f.type, "tracks": len(f.tracks), "tempos": [], "names": [], "channels": []}
for t in f.tracks:
    name = None
    channels = set()
    for m in t:
        if m.type == 'set_tempo':
            out["tempos"].append(m.tempo)
        elif m.type == 'track_name' and name is None:
            name = m.name
        elif m.type == 'note_on':
            channels.add(m.channel)
    out["names"].append(name)
    out["channels"].append(sorted(channels))
print(json.dumps(out))
)PY";
    const auto scriptFile = juce::File::createTempFile(".py");
    scriptFile.replaceWithText(script);
    juce::ChildProcess process;
    juce::var result;
    // Standard output alone is captured, so a warning on the error stream cannot spoil the JSON.
    if (process.start(juce::StringArray { TESSARAN_PYTHON, scriptFile.getFullPathName(), file.getFullPathName() },
                      juce::ChildProcess::wantStdOut))
    {
        // Read to the end before waiting, so the child cannot stall on a full pipe.
        const auto out = process.readAllProcessOutput();
        process.waitForProcessToFinish(60000);
        if (process.getExitCode() == 0)
            result = juce::JSON::parse(out);
    }
    scriptFile.deleteFile();
    return result;
}

// Two bars of 4/4 at 90 bpm, then one bar of 3/4 at 140. At 480 ppq the second section starts at 2
// x 480 x 4 = 3840 and its bar is 1440 ticks long.
engine::FormTimeline twoSections(int ppq)
{
    engine::FormTimeline t;
    t.ppq = ppq;
    engine::TimelineEntry a;
    a.startTick = 0;
    a.bars = 2;
    a.ticksPerBar = ppq * 4;
    a.bpm = 90;
    // Starts as a copy, so fields not set below, such as the denominator, stay equal in both
    // sections.
    auto b = a;
    b.startTick = 2 * ppq * 4;
    b.bars = 1;
    b.ticksPerBar = ppq * 3;
    b.numerator = 3;
    b.bpm = 140;
    b.key = 7;
    t.entries = { a, b };
    return t;
}
}

//==============================================================================
TEST(ProcessorExport, OrquestaMidiHoldsTheConductorAndTheTracksOfThePlan)
{
    struct Case
    {
        bool fullOrchestra;
        // The leading 1 is the conductor track. The full orchestra keeps a track for every part,
        // while the other case keeps the three parts that have notes.
        int tracks;
    } cases[] = { { true, 1 + engine::numParts }, { false, 1 + 3 } };

    for (const auto& c : cases)
    {
        TessaranProcessor p;
        fillScore(p, { note(0, 72, 0, 480), note(11, 60, 0, 960), note(25, 38, 480, 120) });
        p.generationSettings.tempo = 100;
        p.generationSettings.fullOrchestra = c.fullOrchestra;

        ASSERT_TRUE(p.exportOrquestaMidi());
        const juce::File file(p.lastOrquestaPath);
        EXPECT_EQ(file.getFileName(), "orquesta.mid");
        EXPECT_EQ(file.getParentDirectory().getFileName(), trString("Tessaran"));

        const auto mido = readWithMido(file);
        ASSERT_TRUE(mido.isObject()) << "mido could not read " << file.getFullPathName();
        EXPECT_EQ(static_cast<int>(mido["type"]), 1);
        EXPECT_EQ(static_cast<int>(mido["tracks"]), c.tracks);
        ASSERT_EQ(mido["tempos"].size(), 1);
        // MIDI stores microseconds per quarter note: 60,000,000 / 100 = 600,000.
        EXPECT_EQ(static_cast<int>(mido["tempos"][0]), 600000); // 100 bpm
        EXPECT_EQ(mido["names"][0].toString(), "Tessaran");
        // Part 0 has a note, so it is the first track after the conductor in both cases.
        EXPECT_EQ(mido["names"][1].toString(), juce::String::fromUTF8(tr(engine::partName(0).c_str())));

        // The plan lists the same tracks in the same order.
        const auto plan = p.planDawTracks();
        // The plan does not list the conductor, hence the + 1 here and in the index of the names
        // below.
        ASSERT_EQ(static_cast<int>(plan.size()) + 1, c.tracks);
        for (size_t i = 0; i < plan.size(); ++i)
            EXPECT_EQ(mido["names"][static_cast<int>(i) + 1].toString(), juce::String::fromUTF8(plan[i].name.c_str()));
    }
}

TEST(ProcessorExport, NothingIsWrittenWithoutNotes)
{
    const juce::File home(testing_support::temporaryHome());
    // Searches the whole temporary home, so that a file written to an unexpected folder would be
    // found by the count below as well.
    for (const auto& f : home.findChildFiles(juce::File::findFiles, true, "orquesta.mid"))
        f.deleteFile(); // left by an earlier test

    TessaranProcessor p;
    fillScore(p, {});
    // A marker that must survive: a failed export may not replace the path of the last good one.
    p.lastOrquestaPath = "earlier";
    EXPECT_FALSE(p.exportOrquestaMidi());
    EXPECT_EQ(p.lastOrquestaPath, "earlier");
    EXPECT_EQ(home.findChildFiles(juce::File::findFiles, true, "orquesta.mid").size(), 0);

    p.melody.notes.clear();
    EXPECT_FALSE(p.exportBaseMelodyMidi());
    // -1 and 36 lie just outside the valid parts 0 to 35, while 3 is valid but has no notes; all
    // three must be refused.
    for (const int part : { -1, 36, 3 })
        EXPECT_FALSE(p.exportPartMidi(part)) << part;
}

TEST(ProcessorExport, APartAloneAndTheBaseMelodyGoIntoTheirOwnFiles)
{
    TessaranProcessor p;
    fillScore(p, { note(11, 60, 0, 960), note(35, 65, 0, 120) });
    p.melody.notes = { note(5, 60, 0, 480), note(5, 62, 480, 480), note(5, 64, 960, 480), note(5, 65, 1440, 480) };

    ASSERT_TRUE(p.exportPartMidi(35));
    // The file name counts from 1, so part 35 becomes 36.
    EXPECT_EQ(juce::File(p.lastPistaPath).getFileName(), "pista_36.mid");
    auto mido = readWithMido(juce::File(p.lastPistaPath));
    ASSERT_TRUE(mido.isObject());
    EXPECT_EQ(static_cast<int>(mido["tracks"]), 2);
    // Checked before indexing: the whole track must use one channel. mido numbers channels from 0.
    ASSERT_EQ(mido["channels"][1].size(), 1);
    EXPECT_EQ(static_cast<int>(mido["channels"][1][0]), 9); // a percussion part alone: channel 10

    ASSERT_TRUE(p.exportBaseMelodyMidi());
    EXPECT_EQ(juce::File(p.lastPistaPath).getFileName(), "melodia_base.mid");
    mido = readWithMido(juce::File(p.lastPistaPath));
    ASSERT_TRUE(mido.isObject());
    EXPECT_EQ(static_cast<int>(mido["tracks"]), 2);
    EXPECT_EQ(mido["names"][0].toString(), trString("Melodia base"));
    EXPECT_EQ(mido["names"][1].toString(), "Base");
    // The melody's notes carry part 5, yet the file puts them on the first channel.
    EXPECT_EQ(static_cast<int>(mido["channels"][1][0]), 0);
}

TEST(ProcessorExport, OptionsComeFromTheMelodyBeforeAGenerationAndFromTheStoredFormAfter)
{
    TessaranProcessor p;
    p.melody.timeNum = 6;
    p.melody.timeDen = 8;
    p.melody.ppq = 480;
    p.generationSettings.tempo = 96;
    p.generationSettings.key = -1;
    // An empty timeline stands for a project before any generation, so metre and tempo have to
    // come from the melody and the settings.
    p.timeline = {};

    auto o = p.snapshotExportOptions("Tessaran");
    EXPECT_EQ(o.title, "Tessaran");
    // The key setting of -1 must not reach the options as a tonic; it becomes 0.
    EXPECT_EQ(o.keyTonic, 0);
    ASSERT_EQ(o.timeSignatures.size(), 1u);
    EXPECT_EQ(o.timeSignatures[0].numerator, 6);
    EXPECT_EQ(o.timeSignatures[0].denominator, 8);
    ASSERT_EQ(o.tempoChanges.size(), 1u);
    EXPECT_EQ(o.tempoChanges[0].bpm, 96);
    EXPECT_TRUE(o.keyChanges.empty());
    EXPECT_FALSE(hasBouncePlan(o));

    p.timeline = twoSections(480);
    p.escalasObra = { 0, 1 }; // major, then natural minor
    o = p.snapshotExportOptions("Tessaran");
    ASSERT_EQ(o.tempoChanges.size(), 2u);
    EXPECT_EQ(o.tempoChanges[1].tick, 3840);
    // The stored form now decides: the tempo setting of 96 is still in place but no longer used.
    EXPECT_EQ(o.tempoChanges[1].bpm, 140);
    EXPECT_EQ(o.keyChangeMinor, (std::vector<int> { 0, 1 }));

    p.bounceSettings.bounceSplit = true;
    p.generationSettings.fullOrchestra = false;
    const auto bounce = p.makeBounceExportOptions("bounce");
    EXPECT_TRUE(bounce.bounce.bounceSplit);
    // Follows `fullOrchestra`, which was switched off above.
    EXPECT_FALSE(bounce.keepEmptyParts);
    // One entry for each of the three bars: two of 1920 ticks, then the 3/4 bar at 3840. The end
    // of the piece at 5280 is not listed.
    EXPECT_EQ(bounce.barStarts, (std::vector<int> { 0, 1920, 3840 }));
}

TEST(ProcessorExport, APercussionMapInRangeIsKeptAndOneOutOfRangeIsCorrectedAndCounted)
{
    TessaranProcessor p;
    const auto old = defaultMapaPercusion();
    // The first note sits on column 2 of part 25's row, and the second is meant to match no
    // column.
    fillScore(p, { note(25, old[1][2], 0, 120), note(25, 99, 480, 120) });
    // A copy of the score as a variation, to show that a map change reaches the variations too.
    p.variationScores = { p.score };

    auto map = old;
    map[1] = { 70, 70, 71, 72, 73 }; // repeated notes in range: kept as given
    EXPECT_EQ(p.setMapaPercusion(map), map);
    EXPECT_EQ(p.percussionMapCorrections, 0);
    EXPECT_EQ(p.score[25][0].pitch, 71); // column 2 follows the map
    EXPECT_EQ(p.score[25][1].pitch, 99); // matched no column: unchanged
    EXPECT_EQ(p.variationScores[0][25][0].pitch, 71);

    // MIDI notes end at 127, so this one entry must be corrected. The repeated 70s in the same row
    // do not add to the count.
    map[1][4] = 200;
    const auto stored = p.setMapaPercusion(map);
    EXPECT_EQ(stored, normaliseMapaPercusion(map));
    EXPECT_EQ(p.getMapaPercusion(), stored);
    EXPECT_EQ(p.percussionMapCorrections, 1);
}

TEST(ProcessorExport, APercussionMapChangeAlsoMovesTheKeptABResults)
{
    TessaranProcessor p;
    const auto old = defaultMapaPercusion();
    fillScore(p, { note(25, old[1][2], 0, 120) });
    p.report = "A";
    p.storeResultAsA(); // the score becomes A
    // The current score now differs from the stored A by its column, 3 instead of 2, so the two
    // results can be told apart after the map changes.
    p.score[25][0].pitch = old[1][3];
    p.report = "B";
    ASSERT_TRUE(p.toggleAB()); // A shown, the newer result waits in B

    auto map = old;
    map[1] = { 70, 71, 72, 73, 74 };
    p.setMapaPercusion(map);
    // Column 2 of the new row is 72; the result on show moves at once.
    EXPECT_EQ(p.score[25][0].pitch, 72);

    ASSERT_TRUE(p.toggleAB()); // B, moved to the new map as well
    EXPECT_EQ(p.report, "B");
    // The waiting result had column 3, now 73. It has to be moved while the old map is still
    // known, because its old pitch could not be matched to a column afterwards.
    EXPECT_EQ(p.score[25][0].pitch, 73);
    ASSERT_TRUE(p.toggleAB()); // A again
    // Still 72: switching back and forth must not apply the map change a second time.
    EXPECT_EQ(p.score[25][0].pitch, 72);
}
