// The DAW project files: the Reaper script checked by luac5.4 and run under
// lua5.4 against a recording stand-in of Reaper's API, the CSV map read by
// Python's csv module, the read-me, and all three compared byte for byte with
// the golden files of tests/data/export/daw_files.
#include "export/DawProjectFiles.h"

#include "export/ExportTextFile.h"
#include "tests/export/DawFilesFixture.h"
#include "tests/support/EnglishOff.h"
#include "tests/support/TempHome.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

#include <regex>

using namespace daw;

using namespace daw_fixture;

namespace
{
/** Runs `script` (the file's text) under lua5.4 in a sandbox holding only a stand-in `reaper`
    table that starts with three tracks and records every call. Output lines: "ok", then
    hex-encoded "count", "name", "media", "undo" records; or the error. */
const char* const harness = R"LUA(
local function hex(s) return (s:gsub(".", function(c) return string.format("%02x", c:byte()) end)) end
local tracks = { { name = "old 1" }, { name = "old 2" }, { name = "old 3" } }
local log = {}
local undoDepth = 0
local reaper = {}
function reaper.Undo_BeginBlock() undoDepth = undoDepth + 1 end
function reaper.Undo_EndBlock(label, flags) undoDepth = undoDepth - 1; log[#log + 1] = "undo " .. hex(label) .. " " .. flags end
function reaper.CountTracks(project) assert(project == 0); return #tracks end
function reaper.GetTrack(project, i) assert(project == 0); return tracks[i + 1] end
function reaper.DeleteTrack(t)
  for i, x in ipairs(tracks) do if x == t then table.remove(tracks, i); return end end
  error("unknown track")
end
function reaper.InsertTrackAtIndex(i, defaults) assert(i <= #tracks); table.insert(tracks, i + 1, { name = "" }) end
function reaper.GetSetMediaTrackInfo_String(t, key, value, set)
  assert(key == "P_NAME" and set == true and t ~= nil); t.name = value; return true, value
end
function reaper.SetOnlyTrackSelected(t) assert(t == tracks[1]) end
function reaper.InsertMedia(path, mode) log[#log + 1] = "media " .. hex(path) .. " " .. mode end
function reaper.UpdateArrange() log[#log + 1] = "arrange" end
local env = { reaper = reaper }
local f = assert(io.open(arg[1], "rb")); local text = f:read("a"); f:close()
local chunk, err = load(text, "script", "t", env)
if not chunk then print("error " .. err); os.exit(2) end
local ok, runErr = pcall(chunk)
if not ok then print("error " .. tostring(runErr)); os.exit(3) end
assert(undoDepth == 0)
print("ok")
print("count " .. #tracks)
for _, t in ipairs(tracks) do print("name " .. hex(t.name)) end
for _, line in ipairs(log) do print(line) end
for k in pairs(env) do if k ~= "reaper" then print("global " .. k) end end
)LUA";

// Gives the same lower-case form, two digits a byte, as `hex` in the Lua harness, so the two sides
// can be compared as text. Names and paths may hold line breaks, which would otherwise split a
// record: "\n" becomes "0a".
std::string hexOf(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    // The bytes are read as unsigned because a plain char may be signed, and a byte such as 0xC3
    // would then index `digits` with a negative number. Read this way it gives 12 and 3, "c3".
    for (const unsigned char c : text)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Keeps the two checks apart: a script can compile and still fail when run, and then `output`
// starts with "error" instead of "ok".
struct ScriptRun
{
    bool syntaxOk = false;
    // Holds standard error along with standard output, because `run` asks for both; a message from
    // the interpreter itself therefore shows up in a failed comparison.
    std::string output;
};

// Writes the script and the harness into a folder of their own, has luac5.4 check the syntax, then
// lets the harness load and run the script. The folder is removed only after both programs have
// ended.
ScriptRun runScript(const std::string& scriptText)
{
    // This call only picks an unused name; the folder itself is made by the next line.
    const auto folder = juce::File::createTempFile("lua");
    folder.createDirectory();
    const auto script = folder.getChildFile("orchestra_reaper.lua");
    const auto runner = folder.getChildFile("harness.lua");
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(replaceExportFile(script, withCrLfLineEnds(scriptText)));
    EXPECT_TRUE(runner.replaceWithText(harness));

    ScriptRun result;
    int code = -1;
    // With -p luac only parses and writes no output file. If the program cannot be started `run`
    // sets the code to -1, so that counts as a syntax failure too.
    run({ "luac5.4", "-p", script.getFullPathName() }, code);
    // Has to be read here, since the next run overwrites `code`. The exit code of that second run
    // is not looked at; its errors are seen in the output.
    result.syntaxOk = code == 0;
    result.output = run({ "lua5.4", runner.getFullPathName(), script.getFullPathName() }, code);
    folder.deleteRecursively();
    return result;
}

/** The expected harness output of a script that builds `names` and inserts `path`. */
std::string expectedRun(const std::vector<std::string>& names, const std::string& path)
{
    // The count must equal the new names alone, so the three tracks the harness starts with have
    // to be deleted. As the whole output is compared, a global variable left by the script also
    // fails the test through its extra "global" line.
    std::string out = "ok\ncount " + std::to_string(names.size()) + "\n";
    for (const auto& n : names)
        out += "name " + hexOf(n) + "\n";
    // These three lines come in the order of the calls, so they also fix that the media is
    // inserted before the undo block is closed and that the arrange view is refreshed last. The
    // undo label is Spanish, so the script must be built without an English translator.
    out += "media " + hexOf(path) + " 0\n";
    out += "undo " + hexOf("Tessaran - crear proyecto") + " -1\n";
    out += "arrange\n";
    return out;
}

/** Python's csv reading of a file: one JSON list of rows. */
juce::var readCsvWithPython(const juce::File& file)
{
    // newline='' hands CR and LF inside quoted fields to the csv module unchanged, and strict=True
    // makes malformed quoting an error instead of a guess. json.dumps escapes characters outside
    // ASCII, so the output does not depend on the console's encoding.
    const char* script = "import csv, json, sys\n"
                         "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                         "    print(json.dumps(list(csv.reader(f, strict=True))))\n";
    int code = -1;
    const auto out = run({ TESSARAN_PYTHON, "-c", script, file.getFullPathName() }, code);
    // A failed run prints no JSON list, so callers check `isArray` before they index the result.
    EXPECT_EQ(code, 0) << out;
    return juce::JSON::parse(juce::String::fromUTF8(out.c_str()));
}

// The banner holds the date and time of the build, which no stored file could match, so it is
// replaced by a fixed mark. Only the first occurrence is replaced, and text without a banner comes
// back unchanged.
std::string withBannerPlaceholder(std::string text)
{
    const auto banner = tessaranBuildBanner();
    const auto at = text.find(banner);
    if (at != std::string::npos)
        text.replace(at, banner.size(), "@BANNER@");
    return text;
}

/** A folder of this program's own temporary HOME: the system's temporary folder is shared with
    the same tests of other builds running at the same moment, which remove it under them. */
juce::File freshFolder(const char* name)
{
    auto folder = juce::File(juce::String(testing_support::temporaryHome())).getChildFile(name);
    // Removes what an interrupted earlier run may have left; the tests that count the files in the
    // folder rely on starting from nothing.
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}
}

//==============================================================================
TEST(DawProjectFiles, GoldenFilesOfTheEmptyAndTheMixedPlan)
{
    const testing_support::EnglishOff englishOff;
    struct Case
    {
        bool english;
        const char* file;
        // Built when the array is set up, in whatever language is active then, so it only means
        // something in the pass that matches `english`.
        std::string actual;
    };
    const std::string accented = "/m\xC3\xBAsica/obra/orquesta.mid";
    const std::string windows = "C:\\Users\\Ana\\Documents\\Tessaran\\orquesta.mid";
    const auto summaries = mixedSummaries();

    for (const bool english : { false, true })
    {
        setUseEnglish(english);
        // The array lies inside the loop, after the switch, so that each text is built again in
        // the new language. Both languages share empty.csv because the CSV's column names are not
        // translated. The CSV is compared exactly as built, while the script and the read-me first
        // get CRLF line ends.
        const Case cases[] = {
            { false, "empty_es.lua", withCrLfLineEnds(buildReaperScript(accented, {}, tr)) },
            { true, "empty_en.lua", withCrLfLineEnds(buildReaperScript(accented, {}, tr)) },
            { false, "empty.csv", buildDawMapCsv({}, summaries, tr) },
            { true, "empty.csv", buildDawMapCsv({}, summaries, tr) },
            { false, "mixed_es.lua", withCrLfLineEnds(buildReaperScript(windows, mixedPlan(), tr)) },
            { false, "mixed_es.csv", buildDawMapCsv(mixedPlan(), summaries, tr) },
            { true, "mixed_en.csv", buildDawMapCsv(mixedPlan(), summaries, tr) },
            { false, "leeme_es.txt", withBannerPlaceholder(withCrLfLineEnds(buildLeemeText(tr))) },
            { true, "leeme_en.txt", withBannerPlaceholder(withCrLfLineEnds(buildLeemeText(tr))) },
        };
        for (const auto& c : cases)
        {
            if (c.english == english)
            {
                EXPECT_EQ(c.actual, golden(c.file)) << c.file;
            }
        }
    }
}

TEST(DawProjectFiles, BuildBannerNamesTheBuildDateAndTime)
{
    // A day below 10 is padded with a space, as in C's __DATE__, hence the space in the set for
    // its first digit. `regex_match` needs the whole banner to fit, not just a part of it.
    const std::regex form("Tessaran build [A-Z][a-z]{2} [ 123][0-9] [0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-6][0-9] partes=36");
    EXPECT_TRUE(std::regex_match(tessaranBuildBanner(), form)) << tessaranBuildBanner();
}

TEST(DawProjectFiles, KeyswitchSummaryOfPitchedAndPercussionParts)
{
    auto techniques = std::vector<TechniqueList>(36, defaultTechniques());
    // Part 13 gets only two keyswitches; its other techniques have no note and must not appear in
    // the summary. C-1 is 12 because C3 is 60 and lies four octaves of 12 above it.
    techniques[13][0].note = 12;
    techniques[13][1].note = 13;
    // 127 is the highest MIDI note and is named G8; 200 lies beyond the range.
    techniques[14] = { { "Legato", 200 }, { "Trémolo", 127 } };
    auto map = defaultMapaPercusion();
    // Row 5 belongs to part 29, as percussion starts at part 24. 128 is the first value without a
    // name, so "Golpe muteado=" stays empty while its label is kept.
    map[5][2] = 128;

    // Parts -1 and 40 lie outside the 36 and give an empty text instead of reading past the lists.
    // Each entry ends in a space, the last one too.
    struct Case
    {
        int part;
        std::string summary;
    } cases[] = {
        { 13, "Legato=C-1 Long=C#-1 " },
        { 0, "" },
        { -1, "" },
        { 40, "" },
        { 14, "Legato= Tr\xC3\xA9molo=G8 " }, // a note above 127 has no name
        { 24, "Golpe directo=C1 Golpe fuerte=D1 Golpe muteado=F1 Golpe en el borde=A1 Redoble=C2 " },
        { 29, "Golpe directo=C#2 Golpe fuerte=E2 Golpe muteado= Golpe en el borde=F#2 Redoble=G#2 " },
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyswitchSummary(c.part, techniques, map), c.summary) << c.part;
    // An empty technique list is valid input and gives an empty summary.
    EXPECT_EQ(keyswitchSummary(3, {}, map), "");
}

TEST(DawProjectFiles, ScriptRunsUnderLuaForPlainAccentedAndHostilePaths)
{
    // Each path strains a way of writing Lua strings. In long brackets "]]" or "]=]" can end the
    // text early, a final "]" can merge with the closing bracket, a first line break is dropped
    // and CR is read as a line feed; in quotes, backslashes and line breaks need escapes. The
    // second literal is cut after \x91 because the "a" that follows would be read as another hex
    // digit.
    const std::string paths[] = {
        "/home/ana/Documentos/Tessaran/orquesta.mid",
        "C:\\Users\\\xC3\x91"
        "and\xC3\xBA\\M\xC3\xBA"
        "sica\\orquesta.mid",
        "/tmp/a]]b/orquesta.mid",
        "/tmp/x]=]y]]z]==]w/o.mid",
        "/tmp/ends in ]",
        "/tmp/ends in ]=",
        "/tmp/[[open/o.mid",
        "/tmp/q\"uote's/o.mid",
        "/tmp/line\nbreak]]; os.exit(9) --/o.mid",
        "\n/tmp/leading line break",
        "/tmp/cr\r/lf\n/crlf\r\n/tab\t/bell\x07/o.mid",
        "/tmp/back\\slash\\",
    };
    for (const auto& path : paths)
    {
        SCOPED_TRACE(path);
        const auto run = runScript(buildReaperScript(path, mixedPlan(), nullptr));
        EXPECT_TRUE(run.syntaxOk);
        // The script names tracks with single quotes in place of double ones, so the organ is
        // expected as 'solo' here, though the plan and the CSV keep "solo".
        std::vector<std::string> names;
        for (const auto& t : mixedPlan())
        {
            auto name = t.name;
            std::replace(name.begin(), name.end(), '"', '\'');
            names.push_back(name);
        }
        // An exact comparison catches a path that breaks out of its string: the sandbox has no
        // `os`, so a call to it would end in an error record instead of this output.
        EXPECT_EQ(run.output, expectedRun(names, path));
    }
}

TEST(DawProjectFiles, HostileTrackNamesStayNamesInTheScriptAndFieldsInTheCsv)
{
    const std::vector<std::string> names = {
        "plain",
        "with \"quotes\"",
        "back\\slash\\",
        "\\\"",
        "new\nline",
        "cr\rlf",
        "]]",
        "x\", true) end os.exit(1) --",
        "comma, inside",
        "",
        "\xC3\x93rgano",
    };
    std::vector<DawTrack> plan;
    // The index serves as part and channel too; eleven names keep both in range. The single
    // counted note gives each CSV row ordinary values.
    for (std::size_t i = 0; i < names.size(); ++i)
        plan.push_back(track(names[i], static_cast<int>(i), false, false, static_cast<int>(i), { { 60, 90, 1 } }));

    std::vector<std::string> scriptNames;
    // Copied on purpose: `names` must keep its double quotes for the CSV check further down.
    for (auto name : names)
    {
        std::replace(name.begin(), name.end(), '"', '\'');
        scriptNames.push_back(name);
    }
    const auto lua = runScript(buildReaperScript("/tmp/o.mid", plan, nullptr));
    EXPECT_TRUE(lua.syntaxOk);
    EXPECT_EQ(lua.output, expectedRun(scriptNames, "/tmp/o.mid"));

    const auto folder = freshFolder("tessaran_csv_names");
    const auto csv = folder.getChildFile("daw_map.csv");
    ASSERT_TRUE(replaceExportFile(csv, buildDawMapCsv(plan, mixedSummaries(), nullptr)));
    const auto rows = readCsvWithPython(csv);
    ASSERT_TRUE(rows.isArray());
    // One row per name plus the column titles: a line break inside a name must not start a new
    // row.
    ASSERT_EQ(rows.size(), static_cast<int>(names.size()) + 1);
    // Ten fields in each row show that a comma or quote in a name did not split its field.
    for (const auto& row : *rows.getArray())
        EXPECT_EQ(row.size(), 10);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(rows[static_cast<int>(i) + 1][1].toString().toStdString(), names[i]) << i;
    folder.deleteRecursively();
}

TEST(DawProjectFiles, CsvReadByPythonHoldsEveryTrackOfThePlan)
{
    const testing_support::EnglishOff englishOff;
    const auto folder = freshFolder("tessaran_csv_mixed");
    const auto csv = folder.getChildFile("daw_map.csv");
    ASSERT_TRUE(replaceExportFile(csv, buildDawMapCsv(mixedPlan(), mixedSummaries(), tr)));
    const auto rows = readCsvWithPython(csv);
    ASSERT_TRUE(rows.isArray());
    ASSERT_EQ(rows.size(), 7);

    // Part and channel are printed counting from one, and notes with code 0 are left out. Track 3
    // has three notes but counts two, with velocities 40 and 110 and an average of 150 / 2 = 75.
    // The layer track has both flags set and reads "capa", so that flag wins over the short one.
    const char* expected[7][10] = {
        { "track", "name", "part", "channel", "articulation", "keyswitches", "notes", "vel_min", "vel_avg", "vel_max" },
        { "1", "Flautas 1+2", "1", "2", "-", "Legato=C-1 ", "0", "0", "0", "0" },
        { "2", "Violines I (largo)", "12", "1", "largas", "Legato=C-1 Long=C#-1 Staccato=D#-1 ", "2", "100", "100", "101" },
        { "3", "Violines I (corto)", "12", "1", "cortas", "Legato=C-1 Long=C#-1 Staccato=D#-1 ", "2", "40", "75", "110" },
        { "4", "Violines I (capa)", "12", "1", "capa", "Legato=C-1 Long=C#-1 Staccato=D#-1 ", "1", "80", "80", "80" },
        { "5", "\xC3\x93rgano \"solo\", 2", "23", "3", "largas", "Pizzicato=G8 ", "1", "64", "64", "64" },
        { "6", "Percusi\xC3\xB3n: Bass Drum", "25", "10", "largas",
          "Golpe directo=C1 Golpe fuerte=D1 Golpe muteado=F1 Golpe en el borde=A1 Redoble=C2 ", "2", "90", "105", "120" },
    };
    for (int r = 0; r < 7; ++r)
        for (int f = 0; f < 10; ++f)
            EXPECT_EQ(rows[r][f].toString(), juce::String::fromUTF8(expected[r][f])) << r << "," << f;
    folder.deleteRecursively();
}

TEST(DawProjectFiles, WritesTheThreeFilesBesideTheMidiAndNamesTheOneThatFailed)
{
    const testing_support::EnglishOff englishOff;
    // The quotes and the "]]" in the folder's name carry the awkward characters through real files
    // and the real script as well.
    const auto folder = freshFolder("tessaran daw \"files\" ]] here");
    const auto midi = folder.getChildFile("orquesta.mid");
    const auto summaries = mixedSummaries();

    // No MIDI file (or a folder in its place): nothing is written.
    auto result = writeDawProjectFiles(midi, mixedPlan(), summaries, tr);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 0);
    midi.createDirectory();
    EXPECT_FALSE(writeDawProjectFiles(midi, mixedPlan(), summaries, tr).ok);
    // The folder has to go before a file of the same name can be written.
    midi.deleteRecursively();

    ASSERT_TRUE(midi.replaceWithText("MThd"));
    for (int pass = 0; pass < 2; ++pass) // the second run replaces the files
    {
        result = writeDawProjectFiles(midi, mixedPlan(), summaries, tr);
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.failedFile, juce::File());
        EXPECT_EQ(result.script, folder.getChildFile("orchestra_reaper.lua"));
        // Compared with a freshly built script, not with a golden file, because the text holds the
        // path of this temporary folder. The CSV and the read-me do not, so they can be.
        EXPECT_EQ(fileBytes(result.script),
                  withCrLfLineEnds(buildReaperScript(midi.getFullPathName().toStdString(), mixedPlan(), tr)));
        EXPECT_EQ(fileBytes(folder.getChildFile("daw_map.csv")), golden("mixed_es.csv"));
        EXPECT_EQ(withBannerPlaceholder(fileBytes(folder.getChildFile("LEEME.txt"))), golden("leeme_es.txt"));
    }
    const auto run = runScript(fileBytes(result.script));
    EXPECT_TRUE(run.syntaxOk);
    // Only the media record is searched for; it shows that the script saved on disk inserts the
    // MIDI by its full path.
    EXPECT_NE(run.output.find("media " + hexOf(midi.getFullPathName().toStdString()) + " 0\n"), std::string::npos) << run.output;

    // A folder where the CSV goes: the other two are still written, the CSV is named.
    const auto csv = folder.getChildFile("daw_map.csv");
    // A folder under the CSV's name makes writing that one file fail, while the others can still
    // be replaced.
    csv.deleteFile();
    csv.createDirectory();
    // Deleted first, so that finding it again proves it was written in the run in which the CSV
    // failed.
    folder.getChildFile("LEEME.txt").deleteFile();
    result = writeDawProjectFiles(midi, mixedPlan(), summaries, tr);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failedFile, csv);
    EXPECT_TRUE(folder.getChildFile("LEEME.txt").existsAsFile());
    EXPECT_TRUE(result.script.existsAsFile());

    // Nothing but the three files and the MIDI: no temporary file is left behind.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 4);
    // Names that start with a dot are hidden and were skipped by the count above, so they are
    // searched for separately.
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, ".*"), 0);
    folder.deleteRecursively();
}

TEST(DawProjectFiles, CsvFieldQuotesOnlyWhatRfc4180Requires)
{
    // A comma, a double quote, CR or LF makes the field quoted, and quotes inside it are doubled:
    // say "hi" becomes "say ""hi""". A semicolon is no separator here and stays bare.
    struct Case
    {
        std::string in, out;
    } cases[] = { { "plain", "plain" },          { "", "" },
                  { "a,b", "\"a,b\"" },          { "say \"hi\"", "\"say \"\"hi\"\"\"" },
                  { "l1\nl2", "\"l1\nl2\"" },    { "cr\r", "\"cr\r\"" },
                  { "semi;colon", "semi;colon" } };
    for (const auto& c : cases)
        EXPECT_EQ(csvField(c.in), c.out) << c.in;
}
