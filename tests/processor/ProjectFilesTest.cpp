// Project files: the text form an independent XML parser reads back, the round
// trip through a file, writing that never damages an existing file, and loading
// that refuses anything but a project document.
#include "engine/Form.h"
#include "engine/LearnedStyleModel.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>

namespace
{
using Lock = TessaranProcessor::ScopedStateLock;

// The learned style model is one instance shared by the whole process, so each test's starting
// model text and enabled flag are put back in TearDown. Otherwise a test that changes them would
// alter the tests run after it.
class ProjectFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // createTempFile only picks an unused name and creates nothing on disk, so the folder has
        // to be made explicitly.
        folder = juce::File::createTempFile("projectfiles");
        ASSERT_TRUE(folder.createDirectory());
        savedModel = engine::LearnedStyleModel::instance().toText();
        savedEnabled = engine::LearnedStyleModel::instance().isEnabled();
    }
    void TearDown() override
    {
        folder.deleteRecursively();
        engine::LearnedStyleModel::instance().fromText(savedModel);
        engine::LearnedStyleModel::instance().setEnabled(savedEnabled);
    }

    juce::File folder;

private:
    std::string savedModel;
    bool savedEnabled = true;
};

// Serialises the project in memory, giving the tests one string to compare whole processor states
// with. The tests call it while not holding the state lock.
juce::String xmlOf(const TessaranProcessor& p) { return p.writeProjectTree().createXml()->toString(); }

engine::Note note(int pitch, int start, int duration, int velocity, int part)
{
    engine::Note n;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    n.velocity = velocity;
    n.part = part;
    return n;
}

// Fills a processor with values that differ from an empty project, so a lost field shows up after
// a load. The lock ends with the function, leaving callers free to save straight away. The report
// literal is split after \x01 because a hex escape takes in every hex digit that follows and would
// swallow the f of "fin".
void populate(TessaranProcessor& p)
{
    const Lock lock(p.stateLock);
    p.generationSettings.style = 12;
    p.generationSettings.tempo = 130;
    // Control characters and a byte that is not UTF-8 must not make the file unreadable.
    p.report = "L\xc3\xadnea 1\r\nL\xc3\xadnea 2\t\x01"
               "fin\xff <&>\"'";
    p.melody.notes = { note(60, 0, 480, 90, 0), note(67, 480, 240, 91, 0) };
    p.score = engine::makeEmptyScore();
    p.score[3] = { note(55, 0, 960, 80, 3) };
    p.ccLanes = engine::makeEmptyLanes();
    p.ccLanes[3] = { engine::CcEvent { 0, 11, 100, 3 } };
    // Index 5 needs at least six presets. The chosen form is scaled to 30 bars.
    p.currentForm = engine::scaleFormToBars(engine::formPresets()[5], 30);
    p.bounceSettings.equilibrio[9] = -2.5;
    engine::ImportedPart imported;
    // The control character sits between two spaces, so dropping it leaves both: the name reads
    // back as "Pista  importada".
    imported.name = "Pista \x02 importada";
    imported.notes = { note(40, 0, 100, 100, 0) };
    p.importedParts = { imported };
}

/** Output of a command, or an empty text when it failed. */
juce::String run(const juce::StringArray& command, int& exitCode)
{
    juce::ChildProcess child;
    // Stays -1 when the command cannot be started, which no check for 0 can mistake for success. A
    // command that starts but fails still returns what it printed, so callers judge by exitCode.
    exitCode = -1;
    if (! child.start(command, juce::ChildProcess::wantStdOut))
        return {};
    // Output is drained before waiting; a child blocked on a full pipe would otherwise never
    // finish.
    const auto out = child.readAllProcessOutput();
    child.waitForProcessToFinish(30000);
    exitCode = (int) child.getExitCode();
    return out;
}

juce::MemoryBlock bytesOf(const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData(block);
    return block;
}

/** The folder's entries, to see that nothing was left behind. */
juce::StringArray entriesOf(const juce::File& dir)
{
    juce::StringArray names;
    for (const auto& f : dir.findChildFiles(juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add(f.getFileName());
    // The first pass skips hidden entries and this one adds names that begin with a dot, so a
    // hidden temporary file is noticed too.
    for (const auto& f : dir.findChildFiles(juce::File::findFilesAndDirectories, false, ".*"))
        names.addIfNotAlreadyThere(f.getFileName());
    // Directory order is unspecified; sorting lets the result be compared with a fixed list.
    names.sort(false);
    return names;
}
} // namespace

TEST_F(ProjectFiles, WrittenFileIsWellFormedXmlThatReadsBackTheSame)
{
    TessaranProcessor first;
    populate(first);
    const auto file = folder.getChildFile("proyecto.tessproj");
    ASSERT_TRUE(first.saveProjectFile(file));

    const auto bytes = bytesOf(file);
    // Decoded from the raw bytes with an explicit length, since the block has no terminating null
    // and loadFileAsString would strip a byte-order mark before it could be seen.
    const juce::String text = juce::String::fromUTF8(static_cast<const char*>(bytes.getData()), (int) bytes.getSize());
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")); // no byte-order mark
    // Once the CR LF pairs are removed, any CR or LF still present was a lone one.
    EXPECT_FALSE(text.replace("\r\n", "").containsAnyOf("\r\n"));                   // CR LF line ends only
    EXPECT_FALSE(text.contains("\n\n"));

    int exitCode = -1;
    run({ "xmllint", "--noout", file.getFullPathName() }, exitCode);
    EXPECT_EQ(exitCode, 0) << "xmllint rejects the file";
    EXPECT_EQ(run({ "xmllint", "--xpath", "name(/*)", file.getFullPathName() }, exitCode).trim(), "TessaranProject");
    // What an independent parser reads: control characters dropped, the stray byte replaced.
    EXPECT_EQ(run({ "xmllint", "--xpath", "string(/TessaranProject/@report)", file.getFullPathName() }, exitCode)
                  .trimCharactersAtEnd("\n"),
              juce::String::fromUTF8("L\xc3\xadnea 1\r\nL\xc3\xadnea 2\tfin\xef\xbf\xbd <&>\"'"));
    // populate puts notes only in score slot 3, yet all 36 parts are written.
    EXPECT_EQ(run({ "xmllint", "--xpath", "count(/TessaranProject/Part)", file.getFullPathName() }, exitCode).trim(), "36");

    TessaranProcessor second;
    ASSERT_TRUE(second.loadProjectFile(file));
    EXPECT_EQ(xmlOf(second), xmlOf(first));
    const Lock lock(second.stateLock);
    // Equal XML cannot reveal a field the writer leaves out, so some values are also compared
    // directly.
    EXPECT_EQ(second.score[3], first.score[3]);
    EXPECT_EQ(second.generationSettings.tempo, 130);
    EXPECT_EQ(second.importedParts.at(0).name, "Pista  importada");
}

TEST_F(ProjectFiles, SaveReplacesAnOlderFileWhole)
{
    const auto file = folder.getChildFile("proyecto.tessproj");
    // 800,000 characters of old text: a save that wrote over the start without cutting the file
    // would leave a tail of it behind a shorter project.
    ASSERT_TRUE(file.replaceWithText(juce::String::repeatedString("old ", 200000)));
    TessaranProcessor p;
    ASSERT_TRUE(p.saveProjectFile(file));
    EXPECT_EQ(file.loadFileAsString(), p.writeProjectTree().createXml()->toString());
    EXPECT_EQ(entriesOf(folder), juce::StringArray({ "proyecto.tessproj" }));
}

TEST_F(ProjectFiles, FailedSaveReturnsFalseAndLeavesTheOldFileUntouched)
{
    TessaranProcessor p;
    populate(p);

    // The parent is a regular file.
    const auto plain = folder.getChildFile("plain");
    ASSERT_TRUE(plain.replaceWithText("x"));
    EXPECT_FALSE(p.saveProjectFile(plain.getChildFile("proyecto.tessproj")));
    EXPECT_EQ(plain.loadFileAsString(), "x");

    // A folder stands where the file should go.
    const auto inTheWay = folder.getChildFile("carpeta.tessproj");
    // create also makes the missing parent, which turns carpeta.tessproj into a non-empty folder.
    ASSERT_TRUE(inTheWay.getChildFile("inside.txt").create());
    EXPECT_FALSE(p.saveProjectFile(inTheWay));
    EXPECT_TRUE(inTheWay.getChildFile("inside.txt").existsAsFile());

    // The disk fills up in the middle of the write (a file-size limit stands in
    // for a full disk; it also holds for root).
    const auto file = folder.getChildFile("proyecto.tessproj");
    ASSERT_TRUE(file.replaceWithText("<TessaranProject style=\"3\"/>\r\n"));
    const auto before = bytesOf(file);
    {
        rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Passing the limit raises SIGXFSZ, which by default kills the process. Ignored, it lets
        // the write fail with an error that the save can report.
        auto* previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit drops, so it can be raised again without privileges. The populated
        // project must take more than 4096 bytes for the write to hit it.
        small.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const bool saved1 = p.saveProjectFile(file);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
        // Checked only after the limit and handler are restored, so the test's own output is not
        // subject to them.
        EXPECT_FALSE(saved1);
    }
    EXPECT_EQ(bytesOf(file), before);

    EXPECT_EQ(entriesOf(folder), juce::StringArray({ "carpeta.tessproj", "plain", "proyecto.tessproj" }));
}

TEST_F(ProjectFiles, LoadRefusesAnythingButAProjectDocument)
{
    TessaranProcessor p;
    populate(p);
    const auto before = xmlOf(p);

    const auto text = folder.getChildFile("texto.tessproj");
    ASSERT_TRUE(text.replaceWithText("just some words"));
    const auto recipes = folder.getChildFile("recipes.tessrec");
    ASSERT_TRUE(recipes.replaceWithText("<?xml version=\"1.0\"?>\n<Recetas><Receta name=\"a\"/></Recetas>"));
    // The root element has the right name here, so only the DOCTYPE, which points at another
    // existing file, sets it apart from a project.
    const auto doctype = folder.getChildFile("doctype.tessproj");
    ASSERT_TRUE(doctype.replaceWithText("<?xml version=\"1.0\"?><!DOCTYPE TessaranProject SYSTEM \"" + recipes.getFullPathName()
                                        + "\"><TessaranProject/>"));
    const auto truncated = folder.getChildFile("cortado.tessproj");
    {
        TessaranProcessor other;
        ASSERT_TRUE(other.saveProjectFile(truncated));
        const auto whole = truncated.loadFileAsString();
        // Half of a real save begins like a project but never closes its root element.
        ASSERT_TRUE(truncated.replaceWithText(whole.substring(0, whole.length() / 2)));
    }
    const auto fifo = folder.getChildFile("fifo.tessproj");
    // Opening a FIFO for reading blocks until a writer appears, so a loader that simply opened it
    // would hang the test.
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    for (const auto& f : { text, recipes, doctype, truncated, fifo, folder.getChildFile("missing.tessproj"), folder })
    {
        EXPECT_FALSE(p.loadProjectFile(f)) << f.getFileName();
        EXPECT_EQ(xmlOf(p), before) << f.getFileName();
    }

    // An empty project element is a project: everything takes its absent value.
    const auto empty = folder.getChildFile("vacio.tessproj");
    ASSERT_TRUE(empty.replaceWithText("<TessaranProject/>"));
    // p still holds the populated state, so the empty values below come from this load.
    ASSERT_TRUE(p.loadProjectFile(empty));
    const Lock lock(p.stateLock);
    EXPECT_TRUE(p.melody.notes.empty());
    EXPECT_EQ(p.score.size(), 36u);
    EXPECT_TRUE(p.score[3].empty());
    EXPECT_TRUE(p.ccLanes[3].empty());
    EXPECT_TRUE(p.importedParts.empty());
    EXPECT_TRUE(p.report.empty());
    EXPECT_DOUBLE_EQ(p.bounceSettings.equilibrio[9], 0.0);
    EXPECT_EQ(p.generationSettings.style, 12); // a "current" setting keeps its value
}

TEST_F(ProjectFiles, AStoredBankThatFailsToLoadIsNamedInTheLoadsResult)
{
    // A project saved with TimGM6mb, then pointed at a damaged bank and at a missing one.
    const juce::File tim("/usr/share/sounds/sf2/TimGM6mb.sf2");
    TessaranProcessor first;
    ASSERT_TRUE(first.sampler.loadBank(tim));
    const auto saved = folder.getChildFile("banco.tessproj");
    ASSERT_TRUE(first.saveProjectFile(saved));
    const auto text = saved.loadFileAsString();
    // The cases below swap the bank by replacing this path in the text, which works only if it is
    // stored literally.
    ASSERT_TRUE(text.contains(tim.getFullPathName()));

    const auto damaged = folder.getChildFile("roto.sf2");
    ASSERT_TRUE(damaged.replaceWithText("RIFF\x04\x00\x00\x00WAVEfmt "));
    struct Case
    {
        juce::File bank;
        juce::String expected;
    };
    const Case cases[] = {
        { tim, "Proyecto cargado" }, // the bank in use: nothing to load, nothing to say
        { damaged, "Proyecto cargado. No se pudo cargar el banco: El archivo no es un SoundFont valido (.sf2)." },
        { folder.getChildFile("falta.sf2"), "Proyecto cargado. No se pudo cargar el banco: No se pudo leer falta.sf2" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bank.getFileName());
        const auto file = folder.getChildFile("con_" + c.bank.getFileNameWithoutExtension() + ".tessproj");
        ASSERT_TRUE(file.replaceWithText(text.replace(tim.getFullPathName(), c.bank.getFullPathName())));
        TessaranProcessor p;
        // Set after the processor is constructed, because construction picks the language; the
        // expected messages are Spanish.
        setUseEnglish(false); // the processor follows the test locale (English)
        // Loaded beforehand so that the first case finds its bank already in use and the failing
        // cases have one to keep.
        ASSERT_TRUE(p.sampler.loadBank(tim));
        juce::String result;
        // A bank that fails does not fail the project load: the return value stays true and the
        // problem appears only in the result text.
        EXPECT_TRUE(p.loadProjectFile(file, result));
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(p.sampler.getBankPath(), tim); // a failed load keeps the bank in use
    }
}
