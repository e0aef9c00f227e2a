/*
 * Drives the bank downloader end to end with real archives, hashes and HTTP transfers, and checks
 * its name and disk-space rules on their own. A test builds an archive with a Python script,
 * describes it in a JSON catalogue and passes the catalogue's address in the environment variable
 * KESTRIX_CATALOGO. It then runs the downloader's thread to its end and compares state, error code
 * and the bank folder with what it expects. Failure and cancel tests first install a bank by hand
 * and take a snapshot, which must be identical afterwards. The environment and the bank base
 * folder are shared by the whole process, so the fixtures reset both around each test.
 */
#include "sampler/DescargaBancos.h"

#include "sampler/DefaultBank.h"
#include "sampler/MultiSampler.h"
#include "tests/sampler/SamplerTestSupport.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace sandrel;
using namespace sampler_test;

namespace
{
const juce::String bankName = "Banco Prueba";
// 64 hex digits, the length of a SHA-256. It passes the catalogue's format check and matches none
// of the archives, so a download that uses it gets as far as the hash comparison.
const juce::String anyHash = juce::String::repeatedString("ab", 32);

juce::File scripts() { return juce::File(TESSARAN_TEST_DATA).getChildFile("sampler/descarga"); }
juce::File base() { return getBankBaseFolder(); }
juce::File installed() { return base().getChildFile(bankName); }

/** Writes one of the test archives with Python's zipfile. */
juce::File makeArchive(const juce::String& kind, const juce::File& out, std::int64_t size = 0)
{
    juce::ChildProcess p;
    // The size goes to the script for every kind of archive. Callers that leave it at 0 use kinds
    // whose content does not depend on a size given here.
    juce::StringArray command { TESSARAN_PYTHON, scripts().getChildFile("archivos.py").getFullPathName(), kind,
                                out.getFullPathName(), juce::String(size) };
    EXPECT_TRUE(p.start(command));
    // The output is read to its end before the wait, so a script that prints a lot cannot block on
    // a full pipe. The text is then shown if the archive is missing.
    const auto output = p.readAllProcessOutput();
    p.waitForProcessToFinish(120000);
    EXPECT_TRUE(out.existsAsFile()) << kind << ": " << output;
    return out;
}

/** The archive's SHA-256 as sha256sum prints it. */
juce::String sha256sum(const juce::File& f)
{
    juce::ChildProcess p;
    EXPECT_TRUE(p.start(juce::StringArray { "sha256sum", f.getFullPathName() }));
    // sha256sum prints the digest, spaces and then the file name, so the text before the first
    // space is the hash in lower case. It comes from a separate program and does not depend on the
    // hashing code under test.
    return p.readAllProcessOutput().upToFirstOccurrenceOf(" ", false, false).trim();
}

juce::String fileUrl(const juce::File& f) { return juce::URL(f).toString(false); }

// The id and version are vars, so a test can choose them freely. The full-disk test passes an id
// of 40000 characters to make the marker file large.
juce::String catalogueText(const juce::String& url, const juce::String& carpeta, const juce::String& sha, std::int64_t bytes,
                           const juce::var& id = "kestrix.orquesta", const juce::var& version = "1.0")
{
    auto entry = std::make_unique<juce::DynamicObject>();
    entry->setProperty("id", id);
    entry->setProperty("version", version);
    entry->setProperty("url", url);
    entry->setProperty("carpeta", carpeta);
    entry->setProperty("sha256", sha);
    // The cast picks var's 64-bit constructor. On Linux std::int64_t can be a long, which matches
    // none of var's number constructors exactly and would be ambiguous.
    entry->setProperty("bytes", (juce::int64) bytes);
    juce::Array<juce::var> banks;
    // The var takes over the released object by reference counting, so nothing has to be deleted
    // here.
    banks.add(juce::var(entry.release()));
    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty("bancos", banks);
    return juce::JSON::toString(juce::var(root.release()));
}

/** A catalogue text for an archive file with its real size and hash. */
juce::String catalogueFor(const juce::String& url, const juce::File& archive)
{
    // With the true size and hash, a download gets past the size and hash checks, and a failure
    // must come from the transfer, the unpacking or the replacement.
    return catalogueText(url, bankName, sha256sum(archive), archive.getSize());
}

// Takes effect for the whole process and is inherited by forked children, which the full-disk test
// relies on. The fixtures unset it again.
void useCatalogue(const juce::String& address) { ::setenv("KESTRIX_CATALOGO", address.toRawUTF8(), 1); }

juce::File writeCatalogue(const juce::File& folder, const juce::String& text)
{
    const auto f = folder.getChildFile("catalogo.json");
    f.replaceWithText(text);
    // The same file is overwritten on each call, so a test that loops over cases has one current
    // catalogue at a time.
    useCatalogue(fileUrl(f));
    return f;
}

/** Every file and folder below a folder (hidden ones too, links not followed) -> its bytes. */
std::map<juce::String, juce::String> snapshot(const juce::File& folder)
{
    // The map is sorted by relative path, so two snapshots compare equal whatever order the
    // directory is listed in. File contents are reduced to size and SHA-256, which shows changed
    // bytes as well as missing or extra names.
    std::map<juce::String, juce::String> m;
    for (const auto& entry :
         juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFilesAndDirectories, juce::File::FollowSymlinks::no))
    {
        const auto& f = entry.getFile();
        const auto key = f.getRelativePathFrom(folder);
        // Links are tested first because isDirectory follows them: a link to a folder would
        // otherwise be recorded as a plain folder.
        if (f.isSymbolicLink())
            m[key] = "link";
        else if (f.isDirectory())
            m[key] = "folder";
        else
        {
            juce::MemoryBlock data;
            f.loadFileAsData(data);
            m[key] = juce::String(data.getSize()) + " " + juce::SHA256(data).toHexString();
        }
    }
    return m;
}

/** A bank installed by hand, as a previous download would have left it. */
void installPreviousBank()
{
    const auto b = installed();
    b.getChildFile("samples").createDirectory();
    b.getChildFile("piano.sfz").replaceWithText("<region> sample=samples/viejo.wav\n");
    juce::MemoryBlock noise;
    // Appends the first byte of the counter, which on a little-endian machine gives 0 to 255 over
    // and over: 5000 bytes that are not all alike.
    for (int i = 0; i < 5000; ++i)
        noise.append(&i, 1);
    b.getChildFile("samples/viejo.wav").replaceWithData(noise.getData(), noise.getSize());
    // The marker is what makes the search count this folder as an installed bank. Its id differs
    // from the one in the catalogues, so a replaced marker shows in the snapshot.
    b.getChildFile(".instalado").replaceWithText("{\"id\": \"viejo\"}");
}

// The downloader's end state and error code as plain numbers. The -1 defaults are what
// runWithFileSizeLimit returns for a child that was killed or ran out of time, and no test expects
// them.
struct Outcome
{
    int state = -1;
    int error = -1;
};

Outcome runToEnd(DescargaBancos& d, int timeoutMs = 60000)
{
    d.start();
    // Waits for the thread as well as for the busy state, so no snapshot is taken while the thread
    // may still be working on the folder. It relies on start() having made one of the two true
    // before it returns.
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while ((d.isBusy() || d.isThreadRunning()) && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep(5);
    EXPECT_FALSE(d.isThreadRunning());
    // These are read after the thread has ended. If the time ran out, the expectation above has
    // already failed the test.
    return { d.state.load(), d.errorCode.load() };
}

/** Waits until the downloader reaches a state (or ends); true when it was seen. */
bool waitForState(DescargaBancos& d, int wanted, int timeoutMs = 20000)
{
    // Polls with a yield instead of a sleep, since a short state could pass unseen between two
    // sleeps.
    const auto until = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (juce::Time::getMillisecondCounter() < until)
    {
        const int s = d.state.load();
        if (s == wanted)
            return true;
        // Relies on the end states being numbered from downloadInstalled upwards. Once the run is
        // over the wanted state can no longer come, so the wait ends early with false.
        if (s >= downloadInstalled && ! d.isThreadRunning())
            return false;
        std::this_thread::yield();
    }
    return false;
}

/** Milliseconds from cancel until the thread has ended. */
double cancelAndTime(DescargaBancos& d)
{
    // The time covers the cancel call and the wait for the thread, to about a millisecond. When
    // this returns the thread is gone, so the caller can read the state and take a snapshot at
    // once.
    const auto t0 = std::chrono::steady_clock::now();
    d.cancel();
    while (d.isThreadRunning())
        juce::Thread::sleep(1);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

/** Nothing but the bank folders themselves is left in the base folder. */
void expectNoLeftovers()
{
    // These are the downloader's working names, built from the bank's name: the partial archive
    // and two hidden folders beside the bank. Tests of failed downloads compare whole snapshots
    // instead.
    EXPECT_FALSE(base().getChildFile(bankName + ".zip.part").exists());
    EXPECT_FALSE(base().getChildFile("." + bankName + ".nuevo").exists());
    EXPECT_FALSE(base().getChildFile("." + bankName + ".viejo").exists());
}

/** The loopback HTTP server (Python's http.server) on a free port. */
class LoopbackServer
{
public:
    // Starts the script, which prints its port as its first line. The constructor returns after
    // that line has arrived, so requests can follow at once.
    explicit LoopbackServer(const juce::File& folder)
    {
        const juce::StringArray command { TESSARAN_PYTHON, scripts().getChildFile("servidor.py").getFullPathName(),
                                          folder.getFullPathName() };
        // Just the standard output is wanted: the port is read from it, and log lines on standard
        // error must not mix with the number. If the start fails, port stays 0, which the tests
        // check before going on.
        if (! process.start(command, juce::ChildProcess::wantStdOut))
            return;
        juce::String line;
        char c = 0;
        // Reads single bytes because the server keeps running after its first line, and a larger
        // read could wait for output that never comes. If the script ends early the read gives 0
        // bytes, the loop stops and the port becomes 0.
        while (! line.endsWithChar('\n') && process.readProcessOutput(&c, 1) == 1)
            line += juce::String::charToString(c);
        port = line.trim().getIntValue();
    }

    ~LoopbackServer() { process.kill(); }

    juce::String url(const juce::String& path) const { return "http://127.0.0.1:" + juce::String(port) + path; }
    int port = 0;

private:
    juce::ChildProcess process;
};

// Gives each test an empty bank base folder, no catalogue address and a scratch folder for
// archives and catalogues. Tests that use it choose their own catalogue and create their own
// downloader.
class DescargaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::unsetenv("KESTRIX_CATALOGO");
        ::unsetenv("GRAVELLO_SIN_DESCARGADOS");
        // Removes banks left by an earlier test. The default search would find them, and a
        // snapshot would include them.
        base().deleteRecursively();
        folder = scratchFolder("descarga");
    }

    void TearDown() override
    {
        ::unsetenv("KESTRIX_CATALOGO");
        base().deleteRecursively();
        folder.deleteRecursively();
    }

    juce::File folder;
};

/** The first version of a bank installed over the loopback server, from a catalogue it serves. */
class DescargaHttpTest : public DescargaTest
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: it creates the folder the server serves, and it unsets the
        // catalogue address that is set further down.
        DescargaTest::SetUp();
        server = std::make_unique<LoopbackServer>(folder);
        // A fatal failure here or below makes GoogleTest skip the test body, so the tests can
        // count on a finished first installation.
        ASSERT_GT(server->port, 0);
        archive = makeArchive("top", folder.getChildFile("banco.zip"));
        folder.getChildFile("catalogo.json").replaceWithText(catalogueFor(server->url("/files/banco.zip"), archive));
        useCatalogue(server->url("/files/catalogo.json"));
        first = runToEnd(d);
        ASSERT_EQ(first.state, downloadInstalled) << "error " << first.error;
    }

    void TearDown() override
    {
        // Stops the server before the base class deletes the folder it is serving.
        server.reset();
        DescargaTest::TearDown();
    }

    std::unique_ptr<LoopbackServer> server;
    juce::File archive;
    // Stays alive after the first run, so tests can read its final counters or start it again for
    // a second version.
    DescargaBancos d;
    Outcome first;
};
} // namespace

//==============================================================================
TEST(DescargaBancosChecks, CatalogueAddressComesFromTheEnvironmentUnlessEmpty)
{
    ::unsetenv("KESTRIX_CATALOGO");
    const auto builtIn = bankCatalogueAddress();
    EXPECT_TRUE(builtIn.startsWith("https://")) << builtIn;
    EXPECT_TRUE(builtIn.endsWith("/bancos/bancos.json")) << builtIn;
    ::setenv("KESTRIX_CATALOGO", "", 1);
    // An empty variable counts as unset and gives the built-in address, while the non-empty one
    // below is taken exactly as it stands.
    EXPECT_EQ(bankCatalogueAddress(), builtIn);
    ::setenv("KESTRIX_CATALOGO", "http://127.0.0.1:9/c.json", 1);
    EXPECT_EQ(bankCatalogueAddress(), "http://127.0.0.1:9/c.json");
    ::unsetenv("KESTRIX_CATALOGO");
}

TEST(DescargaBancosChecks, FolderNamesStayDirectlyInsideTheBaseFolder)
{
    const juce::File b("/tmp/base/Bancos");
    const struct
    {
        const char* carpeta;
        const char* expected;
    } cases[] = {
        { "Kestrix Orquesta", "Kestrix Orquesta" },
        { "a/b", "ab" }, // separators are removed, the rest stays
        { "", "" },
        { ".", "" },
        { "..", "" },
        { "...", "" },
        { "~", "" },
        { "~root", "" },
        { ".oculto", "" },
        { "/", "" },
        { "\\..\\", "" },
        { "..//..", "" },
        { ":*?", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(legalBankFolderName(juce::String::fromUTF8(c.carpeta), b), juce::String::fromUTF8(c.expected)) << c.carpeta;
}

TEST(DescargaBancosChecks, ArchiveEntryNamesThatLeaveTheFolderAreRefused)
{
    // Backslashes count as separators, so ..\x is refused like ../x. A step of .. is refused even
    // where it stays inside, as in a/.., and so are empty steps and steps of a single dot. A tilde
    // matters at the start of a name but not within it, as in x~y.wav. The marker name is refused
    // at any depth and in any letter case, because the downloader writes that file itself.
    const struct
    {
        const char* name;
        bool safe;
    } cases[] = {
        { "Banco/piano.sfz", true },
        { "Banco/", true },
        { "a.wav", true },
        { "Banco/x~y.wav", true },
        { "Banco/.oculto", true },
        { "", false },
        { "/", false },
        { "/etc/passwd", false },
        { "../x", false },
        { "a/../../x", false },
        { "a/..", false },
        { "..\\x", false },
        { "a\\..\\..\\x", false },
        { "C:\\x", false },
        { "C:/x", false },
        { "c:x", false },
        { "~/x", false },
        { "~root/x", false },
        { "~", false },
        { "a//b", false },
        { "./a", false },
        { "a/./b", false },
        { "\\\\server\\share", false },
        { ".instalado", false },
        { "Banco/.instalado", false },
        { "Banco/sub/.INSTALADO", false },
        { "a\nb", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isSafeArchiveEntryName(juce::String::fromUTF8(c.name)), c.safe) << c.name;
}

TEST(DescargaBancosChecks, FreeSpaceCoversTwoPointTwoTimesTheArchiveWithoutOverflow)
{
    constexpr std::int64_t mib = 1024 * 1024;
    constexpr auto maxValue = std::numeric_limits<std::int64_t>::max();
    // The need is archive x 22 / 10, rounded down. For an archive of maxValue / 22 * 10 that
    // result still fits in 64 bits and there is just room, but the product with 22 is almost ten
    // times the largest value, so it cannot be formed directly. Half of maxValue needs 1.1 times
    // maxValue and must be refused.
    const struct
    {
        std::int64_t freeBytes, archive;
        bool room;
    } cases[] = {
        { 2199 * mib, 1000 * mib, false },
        { 2200 * mib, 1000 * mib, true },
        { 21, 10, false }, // 10 x 22 / 10 = 22
        { 22, 10, true },
        { 2, 1, true }, // 1 x 22 / 10 = 2, truncated
        { maxValue, maxValue, false },
        { maxValue, maxValue / 22 * 10, true },
        { maxValue, maxValue / 2, false },
        { -1, 1, false },
        { 0, 1, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(hasRoomForArchive(c.freeBytes, c.archive), c.room) << c.freeBytes << " " << c.archive;
}

//==============================================================================
TEST_F(DescargaHttpTest, InstallsOverHttpWithItsProgressAndNoLeftovers)
{
    EXPECT_EQ(first.error, 0);
    EXPECT_DOUBLE_EQ(d.progress.load(), 1.0);
    // The counters keep their final values after the thread has ended, and both equal the
    // archive's size on disk.
    EXPECT_EQ(d.bytesDownloaded.load(), archive.getSize());
    EXPECT_EQ(d.bytesTotal.load(), archive.getSize());
    EXPECT_EQ(d.getInstalledFolder(), installed());
    expectNoLeftovers();
}

TEST_F(DescargaHttpTest, InstalledFilesAreTheArchivesByteForByte)
{
    // unzip is the reference reader.
    const auto unzipped = folder.getChildFile("unzip");
    juce::ChildProcess unzip;
    ASSERT_TRUE(unzip.start(juce::StringArray { "unzip", "-q", archive.getFullPathName(), "-d", unzipped.getFullPathName() }));
    unzip.waitForProcessToFinish(30000);
    auto mine = snapshot(installed());
    // The marker is written by the downloader and is not in the archive, so it has to go before
    // the comparison.
    mine.erase(".instalado");
    // The archive holds its files in one folder with the bank's name. Comparing with that inner
    // folder shows that its content lands directly in the installed folder, not one level deeper.
    EXPECT_EQ(mine, snapshot(unzipped.getChildFile(bankName)));
}

TEST_F(DescargaHttpTest, TheMarkerIsJsonWithIdVersionHashAndTimeInThatOrder)
{
    const auto markerFile = installed().getChildFile(".instalado");
    juce::MemoryBlock raw;
    ASSERT_TRUE(markerFile.loadFileAsData(raw));
    const auto text = raw.toString();
    EXPECT_EQ(text[0], '{'); // no byte-order mark
    EXPECT_TRUE(text.contains("\r\n"));
    // With the CR LF pairs removed no line feed may remain, so every line of the marker ends the
    // same way.
    EXPECT_FALSE(text.replace("\r\n", "").containsChar('\n'));
    const auto marker = juce::JSON::parse(text);
    ASSERT_TRUE(marker.isObject());
    // The parsed object keeps its properties in the order of the text, so reading the names by
    // index checks the order in the file.
    const auto& props = marker.getDynamicObject()->getProperties();
    ASSERT_EQ(props.size(), 4);
    EXPECT_EQ(props.getName(0).toString(), "id");
    EXPECT_EQ(props.getName(1).toString(), "version");
    EXPECT_EQ(props.getName(2).toString(), "sha256");
    EXPECT_EQ(props.getName(3).toString(), "instalado");
    EXPECT_EQ(marker["id"].toString(), "kestrix.orquesta");
    EXPECT_EQ(marker["version"].toString(), "1.0");
    EXPECT_EQ(marker["sha256"].toString(), sha256sum(archive));
    // A text that is no ISO 8601 time parses to the epoch, decades away, and fails the limit
    // below. Two minutes leave time for a slow run.
    const auto when = juce::Time::fromISO8601(marker["instalado"].toString());
    EXPECT_LT(std::abs((juce::Time::getCurrentTime() - when).inSeconds()), 120.0) << marker["instalado"].toString();
}

TEST_F(DescargaHttpTest, TheDefaultSearchFindsTheInstalledBank)
{
    EXPECT_EQ(findInstalledBankFolder(), installed());
    EXPECT_EQ(findDefaultBankFile(), installed());
}

TEST_F(DescargaHttpTest, ASecondVersionThroughThreeRedirectsReplacesTheFirstCompletely)
{
    // The same downloader, folder name and catalogue address are used again, so this is an update
    // in place. Three redirects must be followed; the test of network faults shows that seven are
    // too many.
    const auto second = makeArchive("top2", folder.getChildFile("banco2.zip"));
    folder.getChildFile("catalogo.json")
        .replaceWithText(catalogueText(server->url("/redirect/3/banco2.zip"), bankName, sha256sum(second), second.getSize(),
                                       "kestrix.orquesta", "2.0"));
    const auto again = runToEnd(d);
    ASSERT_EQ(again.state, downloadInstalled) << "error " << again.error;
    EXPECT_TRUE(installed().getChildFile("nuevo.txt").existsAsFile());
    // This file has new text in the second archive, and the next line checks that no renamed copy
    // of the old one stays beside it.
    EXPECT_EQ(installed().getChildFile("samples/notas/b.txt").loadFileAsString(), "nota 2");
    EXPECT_FALSE(installed().getChildFile("samples/notas").getChildFile("b.txt.viejo").exists());
    EXPECT_EQ(juce::JSON::parse(installed().getChildFile(".instalado"))["version"].toString(), "2.0");
    expectNoLeftovers();
}

TEST_F(DescargaTest, RootArchiveInstallsTheWholeFolderAndUpperCaseHashesMatch)
{
    // This archive has no folder around its files, so its whole content becomes the bank folder.
    const auto archive = makeArchive("root", folder.getChildFile("banco.zip"));
    writeCatalogue(folder, catalogueText(fileUrl(archive), bankName, sha256sum(archive).toUpperCase(), archive.getSize()));
    DescargaBancos d;
    const auto r = runToEnd(d);
    ASSERT_EQ(r.state, downloadInstalled) << "error " << r.error;
    EXPECT_TRUE(installed().getChildFile("piano.sfz").existsAsFile());
    EXPECT_TRUE(installed().getChildFile("samples/notas/b.txt").existsAsFile());
    // The catalogue gave the hash in upper case and sha256sum prints lower case, so the marker
    // holds the lower-case form and not the catalogue's spelling.
    EXPECT_EQ(juce::JSON::parse(installed().getChildFile(".instalado"))["sha256"].toString(), sha256sum(archive));
    expectNoLeftovers();
}

TEST_F(DescargaTest, HostileArchivesFailWithCodeSixAndLeaveThePreviousBankAsItWas)
{
    const char* const cases[] = {
        "empty",
        "notzip",
        "dotdot",
        "dotdot_inner",
        "backslash",
        "absolute",
        "drive",
        "drive_slash",
        "tilde",
        "tilde_root",
        "dot_step",
        "marker_root",
        "marker_deep",
        "symlink",
        "crc",
        "size_small",
        "size_large",
        "bomb",
        "encrypted",
        "method",
        "clash",
        // Once a crash: a name that is not well-formed UTF-8 (a lone continuation byte).
        "ill_formed_name",
        // Entries that would land on one file: the same name twice, names that differ in case only.
        "duplicate",
        "case_clash",
        "folder_case_clash",
    };
    const auto home = juce::File(juce::String(::getenv("HOME")));
    for (const char* kind : cases)
    {
        SCOPED_TRACE(kind);
        base().deleteRecursively();
        installPreviousBank();
        const auto before = snapshot(base());
        const auto archive = makeArchive(kind, folder.getChildFile(juce::String(kind) + ".zip"));
        // The catalogue gives the bad archive's true size and hash, so the download and the hash
        // check succeed and the unpacking step has to refuse it.
        writeCatalogue(folder, catalogueFor(fileUrl(archive), archive));

        DescargaBancos d;
        const auto r = runToEnd(d);
        EXPECT_EQ(r.state, downloadFailed);
        EXPECT_EQ(r.error, downloadErrorUnpack);
        EXPECT_EQ(snapshot(base()), before);
        // Entries that climb out of the folder carry this file name. One and two levels above the
        // base, the home folder and /tmp are searched, since the snapshot covers just the base
        // folder.
        EXPECT_FALSE(base().getParentDirectory().getChildFile("fuera.txt").exists());
        EXPECT_FALSE(base().getParentDirectory().getParentDirectory().getChildFile("fuera.txt").exists());
        EXPECT_FALSE(home.getChildFile("fuera.txt").exists());
        EXPECT_FALSE(juce::File("/tmp/fuera_del_banco.txt").exists());
        EXPECT_EQ(d.getInstalledFolder(), juce::File());
    }
}

TEST_F(DescargaTest, UnusableCataloguesFailWithTheirCodeAndTouchNothing)
{
    const auto archive = makeArchive("top", folder.getChildFile("banco.zip"));
    const auto url = fileUrl(archive);
    const auto sha = sha256sum(archive);
    const auto size = archive.getSize();
    // These helpers write the JSON by hand because the cases need values a normal writer would not
    // give, such as a number as url or a count beyond 64 bits. Each value goes in as raw text; q
    // adds the quotes where a string is meant.
    const auto entry = [&](const juce::String& fields) { return "{\"bancos\": [{" + fields + "}]}"; };
    const auto q = [](const juce::String& s) { return "\"" + s + "\""; };
    const auto fields = [&](const juce::String& u, const juce::String& c, const juce::String& s, const juce::String& b) {
        return entry("\"url\": " + u + ", \"carpeta\": " + c + ", \"sha256\": " + s + ", \"bytes\": " + b);
    };
    // Most rows spoil one value of a valid entry, so the code tells which check caught it. A count
    // of 2^63 - 1 is a valid number and fails later, on disk space, while one more is a catalogue
    // error. An empty text counts as unreachable, not as a bad catalogue. The deeply nested texts
    // must end in an error code, though a recursive reader would use stack for every level.
    const struct
    {
        juce::String name, text;
        int code;
    } cases[] = {
        { "empty text", "", downloadErrorUnreachable },
        { "not JSON", "<html>no</html>", downloadErrorCatalogue },
        { "nested without end", juce::String::repeatedString("[", 500000), downloadErrorCatalogue },
        { "nested in its entry",
          "{\"bancos\": [{\"id\": " + juce::String::repeatedString("{\"a\":", 200000) + "1"
              + juce::String::repeatedString("}", 200000) + "}]}",
          downloadErrorCatalogue },
        // A run of digits longer than a 64-bit count overflows the framework's number reader.
        { "bytes beyond every count", fields(q(url), q(bankName), q(sha), "1234567890123456789012"), downloadErrorCatalogue },
        { "bytes one past 2^63 - 1", fields(q(url), q(bankName), q(sha), "9223372036854775808"), downloadErrorCatalogue },
        { "no banks", "{\"bancos\": []}", downloadErrorCatalogue },
        { "banks not a list", "{\"bancos\": {\"url\": 1}}", downloadErrorCatalogue },
        { "no url", entry("\"carpeta\": " + q(bankName) + ", \"sha256\": " + q(sha) + ", \"bytes\": " + juce::String(size)),
          downloadErrorCatalogue },
        { "url not text", fields("7", q(bankName), q(sha), juce::String(size)), downloadErrorCatalogue },
        { "empty folder", fields(q(url), q(""), q(sha), juce::String(size)), downloadErrorCatalogue },
        { "folder ..", fields(q(url), q(".."), q(sha), juce::String(size)), downloadErrorCatalogue },
        { "folder .", fields(q(url), q("."), q(sha), juce::String(size)), downloadErrorCatalogue },
        { "folder ~", fields(q(url), q("~"), q(sha), juce::String(size)), downloadErrorCatalogue },
        { "folder ~root", fields(q(url), q("~root"), q(sha), juce::String(size)), downloadErrorCatalogue },
        { "folder hidden", fields(q(url), q(".Banco"), q(sha), juce::String(size)), downloadErrorCatalogue },
        { "hash of 63", fields(q(url), q(bankName), q(sha.substring(1)), juce::String(size)), downloadErrorCatalogue },
        { "hash not hex", fields(q(url), q(bankName), q(juce::String::repeatedString("zz", 32)), juce::String(size)),
          downloadErrorCatalogue },
        { "bytes 0", fields(q(url), q(bankName), q(sha), "0"), downloadErrorCatalogue },
        { "bytes negative", fields(q(url), q(bankName), q(sha), "-5"), downloadErrorCatalogue },
        { "bytes as text", fields(q(url), q(bankName), q(sha), q(juce::String(size))), downloadErrorCatalogue },
        { "bytes beyond any disk", fields(q(url), q(bankName), q(sha), "9223372036854775807"), downloadErrorDiskSpace },
        { "missing archive", fields(q(fileUrl(folder.getChildFile("nada.zip"))), q(bankName), q(sha), juce::String(size)),
          downloadErrorUnreachable },
        { "unsupported scheme", fields(q("ftp://127.0.0.1/banco.zip"), q(bankName), q(sha), juce::String(size)),
          downloadErrorUnreachable },
        { "one byte more announced", fields(q(url), q(bankName), q(sha), juce::String(size + 1)), downloadErrorSize },
        { "one byte less announced", fields(q(url), q(bankName), q(sha), juce::String(size - 1)), downloadErrorSize },
        { "another hash", fields(q(url), q(bankName), q(anyHash), juce::String(size)), downloadErrorHash },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        base().deleteRecursively();
        installPreviousBank();
        const auto before = snapshot(base());
        writeCatalogue(folder, c.text);
        DescargaBancos d;
        const auto r = runToEnd(d);
        EXPECT_EQ(r.state, downloadFailed);
        EXPECT_EQ(r.error, c.code);
        EXPECT_EQ(snapshot(base()), before);
    }

    // Last, a catalogue file that does not exist, with no bank installed.
    base().deleteRecursively();
    useCatalogue(fileUrl(folder.getChildFile("no_existe.json")));
    DescargaBancos d;
    EXPECT_EQ(runToEnd(d).error, downloadErrorUnreachable);
}

TEST_F(DescargaTest, NetworkFaultsAreReportedAsTheirOwnCodes)
{
    LoopbackServer server(folder);
    ASSERT_GT(server.port, 0);
    const auto archive = makeArchive("top", folder.getChildFile("banco.zip"));
    // 1,100,002 bytes, above the limit of 1 MiB = 1,048,576 bytes.
    folder.getChildFile("grande.json").replaceWithText(juce::String::repeatedString(" ", 1100000) + "{}");

    // The first path is the catalogue's and the second is the archive address written into it. The
    // server's first path element chooses its behaviour, and /files/ serves the scratch folder
    // normally.
    const struct
    {
        juce::String name, catalogue, archivePath;
        int code;
    } cases[] = {
        { "catalogue 404", "/missing/catalogo.json", "/files/banco.zip", downloadErrorUnreachable },
        { "catalogue over 1 MiB", "/files/grande.json", "/files/banco.zip", downloadErrorCatalogue },
        { "archive 404", "/files/catalogo.json", "/missing/banco.zip", downloadErrorUnreachable },
        { "too many redirects", "/files/catalogo.json", "/redirect/7/banco.zip", downloadErrorUnreachable },
        { "redirect to a local file", "/files/catalogo.json", "/tofile/banco.zip", downloadErrorUnreachable },
        { "body without end", "/files/catalogo.json", "/endless/banco.zip", downloadErrorSize },
        { "body cut short", "/files/catalogo.json", "/cut/banco.zip", downloadErrorUnreachable },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        base().deleteRecursively();
        installPreviousBank();
        const auto before = snapshot(base());
        // Size and hash are those of the intact archive, so what goes wrong is the transfer and
        // not the description.
        folder.getChildFile("catalogo.json").replaceWithText(catalogueFor(server.url(c.archivePath), archive));
        useCatalogue(server.url(c.catalogue));
        DescargaBancos d;
        const auto t0 = juce::Time::getMillisecondCounterHiRes();
        const auto r = runToEnd(d);
        EXPECT_EQ(r.state, downloadFailed);
        EXPECT_EQ(r.error, c.code);
        // A body without end must be given up soon, not read until a timeout. The next check shows
        // that the count never passes the announced size, even then.
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - t0, 10000.0);
        EXPECT_LE(d.bytesDownloaded.load(), archive.getSize());
        EXPECT_EQ(snapshot(base()), before);
    }

    // Nobody listening on the port.
    juce::StreamingSocket probe;
    ASSERT_TRUE(probe.createListener(0, "127.0.0.1"));
    // The system picked a free port. Its number is read before the socket closes, and afterwards
    // nothing listens there, so the connection is refused.
    const int closedPort = probe.getBoundPort();
    probe.close();
    useCatalogue("http://127.0.0.1:" + juce::String(closedPort) + "/catalogo.json");
    DescargaBancos d;
    EXPECT_EQ(runToEnd(d).error, downloadErrorUnreachable);
}

TEST_F(DescargaTest, CancelEndsEveryStateWithinTwoSecondsAndLeavesThePreviousBank)
{
    LoopbackServer server(folder);
    ASSERT_GT(server.port, 0);
    const auto small = makeArchive("top", folder.getChildFile("banco.zip"));
    // 160 MiB, so that hashing and unpacking last long enough for the polling to see them and for
    // the cancel to land in the middle. The small archive is enough where the server itself holds
    // the download up.
    const auto large = makeArchive("stored", folder.getChildFile("grande.zip"), 160LL * 1024 * 1024);
    const auto largeCatalogue = catalogueFor(fileUrl(large), large);

    const struct
    {
        const char* name;
        int state;
    } cases[] = {
        { "catalogue", downloadCatalogue },
        { "downloading", downloadDownloading },
        { "verifying", downloadVerifying },
        { "installing", downloadInstalling },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        base().deleteRecursively();
        installPreviousBank();
        const auto before = snapshot(base());
        // Each state is reached in its own way: a server that does not answer keeps the catalogue
        // request open, one that stalls keeps the download open, and the large local archive gives
        // the verifying and installing steps real work.
        if (c.state == downloadCatalogue)
            useCatalogue(server.url("/silent"));
        else if (c.state == downloadDownloading)
        {
            folder.getChildFile("catalogo.json").replaceWithText(catalogueFor(server.url("/stall/banco.zip"), small));
            useCatalogue(server.url("/files/catalogo.json"));
        }
        else
            writeCatalogue(folder, largeCatalogue);

        DescargaBancos d;
        d.start();
        ASSERT_TRUE(waitForState(d, c.state));
        // Relies on the catalogue and downloading states being numbered before the other two.
        // Those last steps are cancelled at once, as a pause could let them finish.
        if (c.state <= downloadDownloading)
            juce::Thread::sleep(300); // let it block on the server
        const double ms = cancelAndTime(d);
        EXPECT_LT(ms, 2000.0);
        EXPECT_EQ(d.state.load(), downloadCancelled);
        // Cancelling is an end state of its own and not an error, so the code stays 0.
        EXPECT_EQ(d.errorCode.load(), 0);
        EXPECT_EQ(snapshot(base()), before);
    }
}

TEST_F(DescargaTest, StartWhileBusyDoesNothingAndTheDestructorStopsABlockedDownload)
{
    LoopbackServer server(folder);
    ASSERT_GT(server.port, 0);
    // The server sends half of a 1 MiB archive and then nothing.
    const auto archive = makeArchive("stored", folder.getChildFile("banco.zip"), 1024 * 1024);
    folder.getChildFile("catalogo.json").replaceWithText(catalogueFor(server.url("/stall/banco.zip"), archive));
    useCatalogue(server.url("/files/catalogo.json"));

    auto d = std::make_unique<DescargaBancos>();
    d->start();
    ASSERT_TRUE(waitForState(*d, downloadDownloading));
    const auto until = juce::Time::getMillisecondCounter() + 5000;
    // Waits until six chunks have arrived, which shows that data is flowing before the server
    // falls silent.
    while (d->bytesDownloaded.load() < 6 * DescargaBancos::readChunkBytes && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep(5);
    // Lets the last bytes arrive, so the count read next stays still. The check after the second
    // start() compares with it, and a late chunk would look like a change.
    juce::Thread::sleep(200);
    const auto received = d->bytesDownloaded.load();
    EXPECT_GE(received, 6 * DescargaBancos::readChunkBytes);
    EXPECT_LT(received, archive.getSize());
    d->start(); // busy: no restart, no reset
    EXPECT_EQ(d->state.load(), downloadDownloading);
    EXPECT_EQ(d->bytesDownloaded.load(), received);
    EXPECT_TRUE(d->isBusy());

    const auto t0 = juce::Time::getMillisecondCounterHiRes();
    // The destructor runs while the thread is blocked on a silent server. It has to end the thread
    // in time and also remove the partial archive.
    d.reset();
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - t0, 2000.0);
    EXPECT_FALSE(base().getChildFile(bankName + ".zip.part").exists());
}

TEST_F(DescargaTest, APlayerReadingTheReplacedFolderLoadsTheNewVersionAtOnce)
{
    const auto v1 = makeArchive("sfz1", folder.getChildFile("v1.zip"));
    const auto v2 = makeArchive("sfz2", folder.getChildFile("v2.zip"));
    writeCatalogue(folder, catalogueFor(fileUrl(v1), v1));
    DescargaBancos d;
    ASSERT_EQ(runToEnd(d).state, downloadInstalled);

    MultiSampler sampler(true);
    ASSERT_TRUE(sampler.loadBank(installed())) << sampler.getLastError();
    ASSERT_EQ(sampler.getNumPresets(), 1);

    int calls = 0;
    // Set after the first installation, so it is meant for the second one. The callback runs on
    // the message thread, which is this test's own thread, so it can arrive only while the
    // dispatch loop below is running.
    d.onInstalled = [&](const juce::File& f) {
        ++calls;
        EXPECT_TRUE(juce::MessageManager::getInstance()->isThisTheMessageThread());
        EXPECT_EQ(f, installed());
        // Both versions install to the same path. Loading that path again must read the files anew
        // and not keep the bank in memory, which the rise from 1 preset to 2 shows.
        if (sampler.getBankPath() == f)
            sampler.loadBank(f);
    };
    writeCatalogue(folder, catalogueFor(fileUrl(v2), v2));
    ASSERT_EQ(runToEnd(d).state, downloadInstalled);
    // Runs the message loop for up to 200 x 10 ms = 2 s and stops at the first call.
    for (int i = 0; i < 200 && calls == 0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(sampler.getNumPresets(), 2);
    EXPECT_EQ(sampler.getBankPath(), installed());

    // A downloader destroyed before its message arrives calls nobody.
    int lateCalls = 0;
    {
        DescargaBancos late;
        late.onInstalled = [&](const juce::File&) { ++lateCalls; };
        writeCatalogue(folder, catalogueFor(fileUrl(v1), v1));
        // runToEnd sleeps without dispatching messages, so the callback is still pending when the
        // downloader goes out of scope. The dispatch loop after the block would deliver it if the
        // destructor had not cancelled it.
        ASSERT_EQ(runToEnd(late).state, downloadInstalled);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    EXPECT_EQ(lateCalls, 0);
}

//==============================================================================
namespace
{
/** Runs one download in a child process whose files may not grow beyond `limit` bytes
    (RLIMIT_FSIZE, as a full disk would stop them); returns the child's end state and code. */
Outcome runWithFileSizeLimit(rlim_t limit)
{
    // The limit is set in a child because it holds for a whole process and, once the hard limit is
    // lowered, an ordinary process cannot raise it again. The test itself must still write
    // archives and catalogues. The child inherits the catalogue address through its environment.
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG instead of killing
        // The limit applies to each file by itself and not to their sum, so a case can choose
        // which file is the first to be too large.
        const rlimit r { limit, limit };
        ::setrlimit(RLIMIT_FSIZE, &r);
        // Never deleted: the child leaves through _exit, which runs no destructors and none of the
        // test framework's exit work.
        auto* d = new DescargaBancos();
        d->start();
        // At most 6000 x 5 ms = 30 s. The parent waits twice as long, so a slow child normally
        // reports its own state before it is killed.
        for (int i = 0; i < 6000 && (d->isBusy() || d->isThreadRunning()); ++i)
            ::usleep(5000);
        ::_exit(d->state.load() * 16 + d->errorCode.load());
    }
    int status = 0;
    for (int i = 0; i < 12000; ++i)
    {
        // An exit status carries 8 bits, so state and code share it, the state in the upper four
        // and the code in the lower four. A state of 5 with code 6 would travel as 5 x 16 + 6 = 86
        // and come back as 86 / 16 = 5 and 86 % 16 = 6. This needs both to stay below 16.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? Outcome { WEXITSTATUS(status) / 16, WEXITSTATUS(status) % 16 } : Outcome {};
        ::usleep(5000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // The child did not end in time and was killed. The -1 values make the caller's checks fail.
    return {};
}
} // namespace

TEST_F(DescargaTest, AFullDiskFailsCleanlyInEveryStepAndRestoresThePreviousBank)
{
    const auto big = makeArchive("stored", folder.getChildFile("grande.zip"), 3 * 1024 * 1024);
    const auto squeezed = makeArchive("squeezed", folder.getChildFile("ceros.zip"), 4 * 1024 * 1024);
    const auto small = makeArchive("top", folder.getChildFile("banco.zip"));
    const auto lastEntry = makeArchive("squeezed", folder.getChildFile("ultima.zip"), 32 * 1024);
    const auto underOneBuffer = makeArchive("stored", folder.getChildFile("mediano.zip"), 200 * 1024);
    // These three archives must be smaller than the limits they are used with. Otherwise the
    // download itself would fail and the later step would not be reached.
    ASSERT_LT(squeezed.getSize(), 100000);
    ASSERT_LT(small.getSize(), 8000);
    ASSERT_LT(lastEntry.getSize(), 1000);

    // Each limit lets the earlier files through and stops one. The squeezed archive is under
    // 100000 bytes and passes a limit of 1 MiB, but its 4 MiB of content does not. For the marker,
    // the archive is under 8000 bytes, while an id of 40000 characters makes the marker larger
    // than 32 KiB = 32768 bytes.
    const struct
    {
        const char* name;
        juce::String catalogue;
        rlim_t limit;
        int code;
    } cases[] = {
        { "archive", catalogueFor(fileUrl(big), big), 1024 * 1024, downloadErrorDiskSpace },
        // The whole archive fits in the download's write buffer: only its last write comes back short.
        { "archive in one buffer", catalogueFor(fileUrl(underOneBuffer), underOneBuffer), 64 * 1024, downloadErrorDiskSpace },
        { "unpacking", catalogueFor(fileUrl(squeezed), squeezed), 1024 * 1024, downloadErrorUnpack },
        // The disk fills while the last (here the only) entry is written: its one write to the
        // file comes back short, which the framework's buffered stream never reports.
        { "unpacking the last entry", catalogueFor(fileUrl(lastEntry), lastEntry), 12 * 1024, downloadErrorUnpack },
        { "marker",
          catalogueText(fileUrl(small), bankName, sha256sum(small), small.getSize(), juce::String::repeatedString("x", 40000)),
          32 * 1024, downloadErrorReplace },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        base().deleteRecursively();
        installPreviousBank();
        const auto before = snapshot(base());
        // Written by the parent, which has no limit, as are the previous bank and the archives.
        // Just the downloader's own files are affected.
        writeCatalogue(folder, c.catalogue);
        const auto r = runWithFileSizeLimit(c.limit);
        EXPECT_EQ(r.state, downloadFailed);
        EXPECT_EQ(r.error, c.code);
        EXPECT_EQ(snapshot(base()), before);
        // The restored folder must also be found by the search again, so its marker is back in
        // place with the rest.
        EXPECT_EQ(findInstalledBankFolder(), installed());
    }
}
