// The processor's DAW project files, bounce guide and keyswitch map: files
// written beside the exported MIDI and into the export folder from the
// current plan and settings, and the map saved, edited and loaded back on a
// modified project as one undo step.
#include "processor/TessaranProcessor.h"

#include "engine/Catalogues.h"
#include "export/DawProjectFiles.h"
#include "export/ExportFolder.h"
#include "export/ExportTextFile.h"
#include "tests/support/EnglishOff.h"
#include "tests/support/TempHome.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace daw;

namespace
{
// Compares the bytes that a real processor leaves on disk with what the builder functions return
// for the same plan and settings, then checks the state a key map load leaves behind. Each test
// constructs the processor first and switches to Spanish afterwards, because the expected
// sentences and names are Spanish. Scores go straight into the processor's public fields, so no
// generation runs. Expected texts are built after the state is set and while it stays unchanged,
// otherwise file and expectation would describe different plans. Failures are provoked by putting
// a directory or a FIFO where a regular file is expected.
engine::Note note(int part, int pitch, int start, int duration, int articulation = 1)
{
    engine::Note n;
    n.part = part;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    n.velocity = 90;
    n.articulation = static_cast<std::uint8_t>(articulation);
    return n;
}

// Replaces both score and controller lanes, so nothing from the constructor leaks into a plan.
// Notes are appended in the order given, without sorting, and each `part` must be a valid index
// into the empty score.
void fillScore(TessaranProcessor& p, const engine::NoteList& notes)
{
    p.score = engine::makeEmptyScore();
    p.ccLanes = engine::makeEmptyLanes();
    for (const auto& n : notes)
        p.score[static_cast<size_t>(n.part)].push_back(n);
}

// Reads raw bytes rather than text, so that line ends and a possible byte order mark stay visible
// to the comparisons. A file that cannot be read gives an empty string, which then fails the
// caller's check.
std::string fileBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

/** A folder of this program's own temporary HOME: the system's temporary folder is shared with
    the same tests of other builds running at the same moment, which remove it under them. */
juce::File freshFolder(const char* name)
{
    // Deleting before creating removes what an interrupted run left behind; the tests that count
    // children or look for missing files rely on an empty folder.
    auto folder = juce::File(juce::String(testing_support::temporaryHome())).getChildFile(name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

// Gives -1 when the program cannot be started, so a missing tool fails an expectation of 0 instead
// of passing unnoticed.
int exitCodeOf(const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start(command))
        return -1;
    // The output is drained before the wait: a child that fills its pipe would otherwise block and
    // use up the whole minute.
    process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    return static_cast<int>(process.getExitCode());
}

/** A project whose map settings all differ from the defaults. */
void modifyMapSettings(TessaranProcessor& p)
{
    // The term 3 * t does not alter the remainder, so the choice depends on the part alone: parts
    // 0, 3, 6 and so on get -1 for all five techniques. Part 1 gets 13 to 17, and the highest
    // value is 12 + 23 + 4 = 39.
    for (int part = 0; part < 24; ++part)
        for (std::size_t t = 0; t < 5; ++t)
            p.bounceSettings.bounceTechs[(std::size_t) part][t].note = (part + 3 * static_cast<int>(t)) % 3 == 0
                                                                           ? -1
                                                                           : 12 + part + static_cast<int>(t);
    auto map = defaultMapaPercusion();
    // Moves each note up by one, and the modulo wraps 127 to 0, so the map stays within the MIDI
    // range and the setter has nothing to correct.
    for (auto& row : map)
        for (auto& n : row)
            n = (n + 1) % 128;
    p.setMapaPercusion(map);
    // Covers each mix of set and unset limits: part 0 gets {30, -1}, part 1 {-1, 91}, part 2 {32,
    // 92} and part 3 {-1, -1}.
    for (int part = 0; part < 24; ++part)
        p.bounceSettings.rangos[(std::size_t) part] = { part % 2 == 0 ? 30 + part : -1, part % 3 == 0 ? -1 : 90 + part };
    p.bounceSettings.bounceLead = 33;
    p.bounceSettings.bounceDur = 44;
}
}

//==============================================================================
TEST(ProcessorDawFiles, ProjectFilesBesideTheExportedMidiFollowThePlan)
{
    const testing_support::EnglishOff englishOff;
    TessaranProcessor p;
    setUseEnglish(false); // the constructor follows the locale
    // The violins get one long and one short note with different articulations. With the split on,
    // the plan below holds 2 + 2 + 1 tracks, and parts without notes are left out because
    // `fullOrchestra` is false.
    fillScore(p, { note(0, 72, 0, 480), note(11, 60, 0, 960), note(11, 62, 960, 60, 2), note(25, 38, 480, 120) });
    p.generationSettings.fullOrchestra = false;
    p.bounceSettings.bounceSplit = true;
    // Note 12 is printed as C-1 in the names checked below: the octave is 12 / 12 - 2, the
    // convention in which middle C, 60, is C3.
    p.bounceSettings.bounceTechs[11][0].note = 12;
    ASSERT_TRUE(p.exportOrquestaMidi());
    const juce::File midi(p.lastOrquestaPath);
    const auto folder = midi.getParentDirectory();
    const auto plan = p.planDawTracks();
    ASSERT_EQ(plan.size(), 5u); // flutes and violins long and short, snare

    // A marker text: it must survive a successful call, which shows that the failure sentence is
    // written on failure alone.
    juce::String failure = "unchanged";
    ASSERT_TRUE(p.writeDawProjectFiles(midi, &failure));
    EXPECT_EQ(failure, "unchanged");
    const auto script = folder.getChildFile("orchestra_reaper.lua");
    EXPECT_EQ(fileBytes(script), withCrLfLineEnds(buildReaperScript(midi.getFullPathName().toStdString(), plan, tr)));
    // The -p option makes luac parse the script without running it or writing bytecode, so this
    // catches syntax errors, such as a badly quoted path, that the text comparison would share
    // with the builder.
    EXPECT_EQ(exitCodeOf({ "luac5.4", "-p", script.getFullPathName() }), 0);

    const auto csv = fileBytes(folder.getChildFile("daw_map.csv"));
    // Compared without the CRLF conversion used for the script, so the CSV builder's own line ends
    // must reach the disk unchanged.
    EXPECT_EQ(csv, buildDawMapCsv(plan, keyswitchSummaries(p.bounceSettings.bounceTechs, p.getMapaPercusion()), tr));
    EXPECT_NE(csv.find(",Legato=C-1 ,"), std::string::npos);
    const auto leeme = fileBytes(folder.getChildFile("LEEME.txt"));
    // Searching backwards from position 0 can match at the very start only, which makes this a
    // prefix test.
    EXPECT_EQ(leeme.rfind("TESSARAN - Proyecto exportado\r\n\r\n", 0), 0u);
    EXPECT_NE(leeme.find("Generado por: " + tessaranBuildBanner() + "\r\n"), std::string::npos);
    EXPECT_EQ(p.keyswitchSummary(11), "Legato=C-1 ");
    // Part 25 takes its names from the percussion map, where 38 reads as D1 (38 / 12 - 2 = 1). The
    // 17 characters cover the first entry with its trailing space; the entries after it are not
    // checked.
    EXPECT_EQ(p.keyswitchSummary(25).substr(0, 17), "Golpe directo=D1 ");

    // A folder in the read-me's place: false, the sentence names the file.
    const auto leemeFile = folder.getChildFile("LEEME.txt");
    leemeFile.deleteFile();
    leemeFile.createDirectory();
    EXPECT_FALSE(p.writeDawProjectFiles(midi, &failure));
    EXPECT_EQ(failure, "No se ha podido escribir " + leemeFile.getFullPathName());
    leemeFile.deleteRecursively();

    // Without the MIDI file nothing is written.
    const auto empty = freshFolder("tessaran_no_midi");
    EXPECT_FALSE(p.writeDawProjectFiles(empty.getChildFile("orquesta.mid"), &failure));
    EXPECT_EQ(failure, "No se encuentra el fichero.");
    // Directories are counted too, so neither a partial project file nor a leftover temporary one
    // may appear.
    EXPECT_EQ(empty.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    empty.deleteRecursively();
}

TEST(ProcessorDawFiles, BounceGuideIsWrittenIntoTheExportFolder)
{
    const testing_support::EnglishOff englishOff;
    TessaranProcessor p;
    setUseEnglish(false); // the constructor follows the locale
    // Two articulations on one part, with the split left at its default: the guide must still list
    // a single track, as its header line and the row count below confirm.
    fillScore(p, { note(13, 60, 0, 480), note(13, 64, 480, 480, 2) });
    p.bounceSettings.bounceTechs[13][0].note = 12;
    p.generationSettings.fullOrchestra = false;

    const auto file = p.bounceGuideFile();
    EXPECT_EQ(file.getFileName(), "bounce.txt");
    EXPECT_EQ(file.getParentDirectory(), exportFolder(trString("Tessaran")));

    ASSERT_TRUE(p.writeBounceGuide(file, "Tessaran"));
    const auto bytes = fileBytes(file);
    // The guide is built again from unchanged state, so the file must equal it apart from the line
    // ends.
    EXPECT_EQ(bytes, withCrLfLineEnds(p.buildBounceGuide("Tessaran")));
    EXPECT_EQ(bytes.rfind("BOUNCE: Tessaran\r\n1 pistas (una por parte)\r\n", 0), 0u);
    EXPECT_NE(bytes.find("Violas"), std::string::npos);
    EXPECT_NE(bytes.find("varias"), std::string::npos);
    EXPECT_NE(bytes.find("Legato=C-1 "), std::string::npos);

    const auto plan = p.planDawTracks();
    // The processor's method must add nothing beyond passing its own settings and the translator
    // to the free function of the same name.
    EXPECT_EQ(p.buildBounceGuideHeader(plan, ""), buildBounceGuideHeader(plan, "", p.bounceSettings, tr));
    const auto rows = p.buildBounceGuideRows(plan);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].cells[7], "Legato=C-1 ");

    // A folder in the guide's place: false, nothing replaced.
    const auto blocked = file.getSiblingFile("bounce_blocked.txt");
    blocked.createDirectory();
    EXPECT_FALSE(p.writeBounceGuide(blocked, "Tessaran"));
    EXPECT_TRUE(blocked.isDirectory());
    blocked.deleteRecursively();
}

TEST(ProcessorDawFiles, KeyMapRoundTripsThroughSaveEditAndLoad)
{
    const testing_support::EnglishOff englishOff;
    TessaranProcessor p;
    setUseEnglish(false); // the constructor follows the locale
    modifyMapSettings(p);
    // These are copies, taken before the reset below, so they keep the modified values the load
    // has to bring back.
    const auto techniques = p.bounceSettings.bounceTechs;
    const auto map = p.getMapaPercusion();
    const auto ranges = p.bounceSettings.rangos;

    const auto folder = freshFolder("tessaran_keymap");
    const auto file = folder.getChildFile("teclas.txt");
    ASSERT_TRUE(p.saveKeyMap(file));
    const auto saved = fileBytes(file);
    // The file must not begin with a UTF-8 byte order mark.
    EXPECT_EQ(saved.substr(0, 3) == "\xEF\xBB\xBF", false);
    EXPECT_NE(saved.find("\r\n[keyswitches]\r\n"), std::string::npos);

    // Back to the defaults, then a hand edit of the file: the lead changed on line 5.
    p.resetBounceSettings();
    p.setMapaPercusion(defaultMapaPercusion());
    // The new value differs from both the saved 33 and the default, so finding 34 later proves it
    // was read from the file. If the saved wording changed, the replacement would do nothing and
    // that check would fail.
    auto edited = juce::String::fromUTF8(saved.c_str()).replace("antelacion = 33", "antelacion = 34");
    ASSERT_TRUE(file.replaceWithText(edited, false, false, "\r\n"));

    const auto result = p.loadKeyMap(file);
    EXPECT_TRUE(result.changed);
    // The counts are 24 parts x 5 techniques, 12 percussion parts x 5 columns, and 24 ranges. The
    // 40 techniques set to -1 are counted as well.
    EXPECT_EQ(result.message, juce::String::fromUTF8("Mapa cargado: 120 keyswitches y 60 notas de percusión y 24 rangos."));
    EXPECT_EQ(p.bounceSettings.bounceTechs, techniques);
    EXPECT_EQ(p.getMapaPercusion(), map);
    EXPECT_EQ(p.bounceSettings.rangos, ranges);
    EXPECT_EQ(p.bounceSettings.bounceLead, 34);
    EXPECT_EQ(p.bounceSettings.bounceDur, 44);

    // One undo step restores everything the load changed.
    EXPECT_EQ(p.getUndoLabel(), "cargar mapa de teclas");
    ASSERT_TRUE(p.undo());
    // Undo returns to the state just before the load, which is the defaults and not the modified
    // project. The list has 36 entries, one for each part including percussion.
    EXPECT_EQ(p.bounceSettings.bounceTechs, std::vector<TechniqueList>(36, defaultTechniques()));
    EXPECT_EQ(p.getMapaPercusion(), defaultMapaPercusion());
    EXPECT_EQ(p.bounceSettings.bounceLead, defaultBounceSettings().bounceLead);
    folder.deleteRecursively();
}

TEST(ProcessorDawFiles, LoadingARepeatedPercussionNoteKeepsTheHitKindsApart)
{
    const testing_support::EnglishOff englishOff;
    TessaranProcessor p;
    setUseEnglish(false); // the constructor follows the locale
    const auto before = p.getMapaPercusion();
    // One hit on each of the first two columns of part 24, so each pitch can be traced to its
    // column when the map changes.
    fillScore(p, { note(24, before[0][0], 0, 120), note(24, before[0][1], 240, 120) });

    const auto folder = freshFolder("tessaran_keymap_repeat");
    const auto file = folder.getChildFile("teclas.txt");
    // Both hit kinds ask for C1, which is 36. If both were stored so, the two hits would end on
    // one pitch and no later map change could tell them apart. The first keeps the note and the
    // second must move.
    ASSERT_TRUE(file.replaceWithText("[percusion]\nBass Drum: Golpe directo=C1; Golpe fuerte=C1\n"));
    const auto result = p.loadKeyMap(file);
    EXPECT_TRUE(result.changed);
    const auto after = p.getMapaPercusion();
    EXPECT_EQ(after[0][0], 36);
    EXPECT_NE(after[0][1], 36);
    EXPECT_TRUE(isMapaPercusionInRange(after));
    // The two hits of the score still play two different notes.
    EXPECT_EQ(p.score[24][0].pitch, after[0][0]);
    EXPECT_EQ(p.score[24][1].pitch, after[0][1]);
    folder.deleteRecursively();
}

TEST(ProcessorDawFiles, LoadMessagesForFilesThatChangeNothing)
{
    const testing_support::EnglishOff englishOff;
    const auto folder = freshFolder("tessaran_keymap_messages");
    TessaranProcessor p;
    setUseEnglish(false); // the constructor follows the locale
    const auto settingsBefore = p.bounceSettings.bounceTechs;

    const auto useless = folder.getChildFile("nada.txt");
    ASSERT_TRUE(useless.replaceWithText("# nada\nfoo\n[rangos]\n24 x: desde=C3\n"));
    const auto big = folder.getChildFile("grande.txt");
    {
        std::string text = "antelacion = 12\n";
        // The padding alone reaches the limit, so the line before it takes the file past it. That
        // line is a valid lead, which would count as a change if the file were read after all.
        text.append(maxKeyMapFileBytes, '#');
        ASSERT_TRUE(big.replaceWithText(juce::String(text)));
    }
    const auto fifo = folder.getChildFile("fifo.txt");
    // Opening a FIFO for reading blocks until a writer appears, so the load has to turn it away by
    // its type; otherwise this test would hang.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case
    {
        juce::File file;
        const char* message;
    } cases[] = {
        { folder.getChildFile("missing.txt"), "No se encuentra el fichero." },
        { folder, "No se encuentra el fichero." },
        { fifo, "No se encuentra el fichero." },
        { big, "El fichero es demasiado grande para ser un mapa de teclas (más de 1 MiB)." },
        { useless, "El fichero no trae keyswitches ni notas de percusión. 2 líneas no se entienden; la primera: "
                   "linea 2: no se entiende" },
    };
    // One processor serves all cases in turn, so an undo step recorded by an earlier case would
    // still show in the label of a later one.
    for (const auto& c : cases)
    {
        const auto result = p.loadKeyMap(c.file);
        EXPECT_FALSE(result.changed) << c.message;
        EXPECT_EQ(result.message, juce::String::fromUTF8(c.message));
        EXPECT_EQ(p.getUndoLabel(), "");
    }
    EXPECT_EQ(p.bounceSettings.bounceTechs, settingsBefore);

    setUseEnglish(true);
    EXPECT_EQ(p.loadKeyMap(folder.getChildFile("missing.txt")).message, "The file cannot be found.");
    folder.deleteRecursively();
}

TEST(ProcessorDawFiles, ALeadAloneIsALoadThatStillSizesTheRangeList)
{
    const testing_support::EnglishOff englishOff;
    const auto folder = freshFolder("tessaran_keymap_lead");
    const auto file = folder.getChildFile("teclas.txt");
    ASSERT_TRUE(file.replaceWithText("antelacion = 12"));
    TessaranProcessor p;
    setUseEnglish(false); // the constructor follows the locale
    // Makes the list longer than the 36 parts. The file says nothing about ranges, yet the load
    // must bring the list back to 36 entries.
    p.bounceSettings.rangos.resize(40, Rango { 1, 2 });

    const auto result = p.loadKeyMap(file);
    EXPECT_TRUE(result.changed);
    // A lead counts as content although both totals are 0, and the sentence leaves out ranges when
    // none were read.
    EXPECT_EQ(result.message, juce::String::fromUTF8("Mapa cargado: 0 keyswitches y 0 notas de percusión."));
    EXPECT_EQ(p.bounceSettings.bounceLead, 12);
    EXPECT_EQ(p.bounceSettings.rangos.size(), 36u);
    folder.deleteRecursively();
}
