// The operating-system stand-ins: locale code, module folder, special folders
// and named shared memory between processes.
#include "platform/ModulePath.h"
#include "platform/NamedSharedMemory.h"
#include "platform/PlatformLocale.h"
#include "platform/NumberText.h"
#include "platform/SafeFileRead.h"
#include "platform/SafeFileWrite.h"
#include "platform/UserFolders.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace
{
/** Sets the three locale variables for one test and restores them afterwards. */
class LocaleVariables
{
public:
    // The texts are copied because a pointer from getenv may go stale once setenv changes the same
    // variable. The had flags keep "not set" apart from "set to an empty text", which saved alone
    // could not tell.
    LocaleVariables()
    {
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(names[i]))
                saved[i] = v, had[i] = true;
    }
    // Running from the destructor, this also happens when an ASSERT leaves the test early. A
    // variable that was absent is removed rather than set to an empty text, so later tests see the
    // environment as it was.
    ~LocaleVariables()
    {
        for (int i = 0; i < 3; ++i)
            had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
    }
    // A null argument removes the variable, while "" sets it to an empty text. The table in the
    // test needs both.
    void set(const char* all, const char* messages, const char* lang)
    {
        const char* values[] = { all, messages, lang };
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    }

private:
    // The order matches the parameters of set(), and one index ties a name to its entries in saved
    // and had.
    const char* names[3] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    std::string saved[3];
    bool had[3] = {};
};
}

TEST(PlatformLocale, ReadsTheFirstLocaleVariableThatIsSet)
{
    LocaleVariables restore;
    struct Case
    {
        const char* all;
        const char* messages;
        const char* lang;
        // The expected code, or null when no language may be reported.
        const char* code;
    };
    // LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty value is passed over like
    // an unset one: "", "", "pt_BR" gives "pt". Territory, encoding and modifier are cut off, so
    // "de_DE@euro" gives "de". "C" and "POSIX" name no language.
    const Case cases[] = {
        { nullptr, nullptr, "es_ES.UTF-8", "es" },
        { nullptr, nullptr, "de_DE@euro", "de" },
        { nullptr, "eu_ES", "en_GB", "eu" },
        { "fr.UTF-8", "eu_ES", "en_GB", "fr" },
        { "", "", "pt_BR", "pt" },
        { nullptr, nullptr, "C", nullptr },
        { nullptr, nullptr, "POSIX", nullptr },
        { nullptr, nullptr, nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        restore.set(c.all, c.messages, c.lang);
        const auto code = platform::userLanguageCode();
        // The null case is checked apart because a null pointer cannot be compared as a string.
        // Below, value_or("?") turns a missing code into an ordinary mismatch.
        if (c.code == nullptr)
            EXPECT_FALSE(code.has_value()) << (c.lang ? c.lang : "(unset)");
        else
            EXPECT_EQ(code.value_or("?"), c.code);
    }
}

TEST(UserFolders, FollowHomeAndAbsoluteXdgVariablesOnly)
{
    const auto& home = testing_support::temporaryHome();
    EXPECT_EQ(platform::homeFolder(), home);
    EXPECT_EQ(platform::userApplicationDataFolder(), home + "/.config");
    EXPECT_EQ(platform::localApplicationDataFolder(), home + "/.local/share");
    EXPECT_EQ(platform::documentsFolder(), home + "/Documents");

    setenv("XDG_CONFIG_HOME", "/tmp/elsewhere", 1);
    // The variable with an absolute path replaces the default folder outright. The relative one is
    // ignored, so the data folder stays under the home folder.
    setenv("XDG_DATA_HOME", "relative/path", 1);
    EXPECT_EQ(platform::userApplicationDataFolder(), "/tmp/elsewhere");
    EXPECT_EQ(platform::localApplicationDataFolder(), home + "/.local/share");
    // The environment belongs to the whole process, so values left here would redirect the folders
    // of later tests.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}

TEST(ModulePath, IsTheFolderOfThisTestProgram)
{
    char self[4096] = {};
    // readlink does not terminate what it writes. The zeroed array and the byte held back
    // guarantee a terminator, and its -1 on failure stops the test here.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    std::string exe(self);
    EXPECT_EQ(platform::currentModuleFolder(), exe.substr(0, exe.find_last_of('/')));
}

TEST(NamedSharedMemory, IsSharedBetweenProcessesAndStartsZeroed)
{
    // The process id keeps simultaneous runs apart. The unlink below drops a block left under the
    // same name, whose old bytes would break the check for zeros.
    const std::string name = "TessaranTestBlock" + std::to_string(getpid());
    platform::NamedSharedMemory::unlink(name);
    {
        platform::NamedSharedMemory block(name, 26632);
        ASSERT_TRUE(block.isValid());
        auto* bytes = static_cast<unsigned char*>(block.getData());
        for (size_t i = 0; i < block.getSize(); ++i)
            ASSERT_EQ(bytes[i], 0u);

        // The child also inherits the mapping of block, so it opens the name through a second
        // object to prove that the name alone leads to the same memory.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // A separate process opens the block by name and writes into it.
            platform::NamedSharedMemory other(name, 26632);
            // _exit skips destructors and exit handlers, so the child neither tears down objects
            // copied from the parent nor continues the test run. Code 2 marks a failed opening.
            if (! other.isValid())
                _exit(2);
            std::memcpy(other.getData(), "MED3", 4);
            _exit(0);
        }
        int status = 0;
        // Waiting gives the exit code and also orders the accesses: the child's write is finished
        // before the parent compares.
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(std::memcmp(block.getData(), "MED3", 4), 0);
    }
    // A later opening still finds what was written.
    platform::NamedSharedMemory again(name, 26632);
    // The first object was destroyed at the end of the scope above, so the contents outlive the
    // object. That is why the test removes the name itself at the end.
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(std::memcmp(again.getData(), "MED3", 4), 0);
    platform::NamedSharedMemory::unlink(name);
}

TEST(NamedSharedMemory, RefusesAZeroSize)
{
    platform::NamedSharedMemory block("TessaranTestEmpty", 0);
    EXPECT_FALSE(block.isValid());
}

namespace
{
// A file that cannot be opened gives an empty text, so callers must compare with contents that are
// not empty.
std::string readAll(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), f)) > 0;)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Counts direct entries of any kind, folders included, which is why "a-folder" is made only after
// the last count.
int filesIn(const std::string& folder)
{
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++count;
    return count;
}
}

TEST(SafeFileWrite, ReplacesTheWholeFileOrLeavesTheOldOneIntact)
{
    const auto folder = testing_support::temporaryHome() + "/safe-write";
    std::filesystem::create_directories(folder);
    const auto target = folder + "/project.tessproj";

    const std::string first = "first version", second(100000, 'x');
    ASSERT_TRUE(platform::replaceFileContents(target, first.data(), first.size()));
    EXPECT_EQ(readAll(target), first);
    ASSERT_TRUE(platform::replaceFileContents(target, second.data(), second.size()));
    EXPECT_EQ(readAll(target), second);
    EXPECT_EQ(filesIn(folder), 1) << "no temporary file is left";

    // A write that fails half-way (the file-size limit stands for a full disk, even for root).
    const pid_t child = fork();
    // The limit is set in a child because it holds for a whole process and would hamper every
    // later write of the test program.
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // By default this signal ends the process. Ignored, it lets the write past the limit
        // return an error that replaceFileContents can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit { 4096, 4096 };
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(20000, 'y');
        // The exit code is inverted: 0 means that the write was reported as failed. Of the 20000
        // bytes, at most 4096 fit in a file.
        _exit(platform::replaceFileContents(target, big.data(), big.size()) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write must be reported";
    EXPECT_EQ(readAll(target), second);
    EXPECT_EQ(filesIn(folder), 1);

    // Places that cannot take the file.
    std::filesystem::create_directories(folder + "/a-folder");
    // In turn: an empty path, a path ending in a slash, and an existing folder.
    for (const std::string& path : { std::string(), folder + "/", folder + "/a-folder" })
        EXPECT_FALSE(platform::replaceFileContents(path, first.data(), first.size())) << path;
    EXPECT_FALSE(platform::replaceFileContents(target + "/inside", first.data(), first.size())) << "parent is a file";
    // A missing parent folder is an error; it is not created on the way.
    EXPECT_FALSE(platform::replaceFileContents(folder + "/missing/x", first.data(), first.size()));
}

TEST(SafeFileWrite, WritesThroughSymbolicLinksAndKeepsThem)
{
    namespace fs = std::filesystem;
    const auto folder = testing_support::temporaryHome() + "/links";
    // symlink fails when the name already exists, so leftovers of an earlier run must go first.
    fs::remove_all(folder);
    fs::create_directories(folder + "/elsewhere");
    const std::string text = "new contents";

    struct Case
    {
        const char* what;
        std::string link;                                       // the path written to
        // The pair holds the link's path first, the reverse of symlink's argument order. A
        // relative text counts from the link's own folder: "c-real.txt" in elsewhere/c-step leads
        // to elsewhere/c-real.txt.
        std::vector<std::pair<std::string, std::string>> links; // link -> its text
        std::string reached;                                    // the file that must receive the contents
    };
    const Case cases[] = {
        { "relative link",
          folder + "/a.mid",
          { { folder + "/a.mid", "elsewhere/a-real.mid" } },
          folder + "/elsewhere/a-real.mid" },
        { "absolute link",
          folder + "/b.wav",
          { { folder + "/b.wav", folder + "/elsewhere/b-real.wav" } },
          folder + "/elsewhere/b-real.wav" },
        { "chain of links",
          folder + "/c.txt",
          { { folder + "/c.txt", "elsewhere/c-step" }, { folder + "/elsewhere/c-step", "c-real.txt" } },
          folder + "/elsewhere/c-real.txt" },
        { "link to a file not made yet",
          folder + "/d.tessproj",
          { { folder + "/d.tessproj", "elsewhere/d-new" } },
          folder + "/elsewhere/d-new" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& [link, target] : c.links)
            ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
        // Asked before the write, while the final file does not exist yet, so resolving cannot
        // depend on its presence.
        EXPECT_EQ(platform::resolveWriteTarget(c.link), c.reached);
        ASSERT_TRUE(platform::replaceFileContents(c.link, text.data(), text.size()));
        // symlink_status looks at the link itself, where status would follow it. Renaming a new
        // file over the link's path would fail here.
        for (const auto& [link, target] : c.links)
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link))) << link << " stays a link";
        EXPECT_EQ(readAll(c.reached), text);
        EXPECT_EQ(readAll(c.link), text);
    }
    // A path that is no link comes back unchanged, even when nothing exists there.
    EXPECT_EQ(platform::resolveWriteTarget(folder + "/plain"), folder + "/plain");

    // A link to a folder is refused like the folder itself.
    ASSERT_EQ(::symlink("elsewhere", (folder + "/to-folder").c_str()), 0);
    EXPECT_FALSE(platform::replaceFileContents(folder + "/to-folder", text.data(), text.size()));
}

TEST(SafeFileRead, ReadsOnlySmallRegularFilesAndNeverBlocks)
{
    namespace fs = std::filesystem;
    const auto folder = testing_support::temporaryHome() + "/reads";
    fs::remove_all(folder);
    fs::create_directories(folder + "/a-folder");
    // Three bytes long, which the limits of 3 and 2 below rely on.
    const std::string text = "es\n";
    {
        FILE* f = std::fopen((folder + "/idioma.txt").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    // A plain open for reading waits on a FIFO until a writer comes, and /dev/zero never reaches
    // an end, so a careless reader would hang on either.
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (folder + "/zero").c_str()), 0);
    ASSERT_EQ(::symlink("idioma.txt", (folder + "/link").c_str()), 0);

    EXPECT_EQ(platform::readRegularFile(folder + "/idioma.txt", 64), text);
    EXPECT_EQ(platform::readRegularFile(folder + "/link", 64), text) << "a link to a regular file is read";
    // The limit is inclusive: three bytes pass with 3. With 2 the result is no value, not a
    // shortened text.
    EXPECT_EQ(platform::readRegularFile(folder + "/idioma.txt", 3), text);
    EXPECT_FALSE(platform::readRegularFile(folder + "/idioma.txt", 2).has_value()) << "over the size limit";
    for (const char* name : { "/fifo", "/zero", "/a-folder", "/missing", "" })
        EXPECT_FALSE(platform::readRegularFile(name[0] ? folder + name : std::string(), 1 << 20).has_value()) << name;
}

TEST(SafeFileRead, IllFormedUtf8BecomesReplacementCharacters)
{
    // The UTF-8 form of U+FFFD, the replacement character.
    const std::string r = "\xEF\xBF\xBD";
    struct Case
    {
        std::string in;
        std::string out;
    };
    // A valid beginning that is cut short becomes one replacement: E2 82 before "b" gives one.
    // Bytes that cannot begin or continue a valid sequence are replaced singly, so the surrogate
    // ED A0 80 gives three.
    const Case cases[] = {
        { "plain", "plain" },
        { "a\xAC", "a" + r },                 // a stray continuation byte
        { "\xC3\xA9t\xC3", "\xC3\xA9t" + r }, // a sequence cut at the end
        { "\xE2\x82"
          "b",
          r + "b" },                                // a cut three-byte sequence is one
        { "\xC0\xAF", r + r },                      // an overlong form
        { "\xED\xA0\x80", r + r + r },              // a surrogate
        { "\xF4\x90\x80\x80", r + r + r + r },      // past U+10FFFF
        { "\xF0\x9F\x8E\xB5", "\xF0\x9F\x8E\xB5" }, // a four-byte character
        { std::string("\0x", 2), std::string("\0x", 2) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.in);
        // The length is passed along because a zero byte is valid content, as in the last row, and
        // must not end the text.
        EXPECT_EQ(platform::validUtf8(c.in.data(), c.in.size()), c.out);
        // Input counts as valid exactly when the repair leaves it unchanged.
        EXPECT_EQ(platform::isValidUtf8(c.in.data(), c.in.size()), c.in == c.out);
        EXPECT_TRUE(platform::isValidUtf8(c.out.data(), c.out.size()));
    }
}

TEST(NumberText, ExponentsAreBoundedAndIntegersSaturate)
{
    // The exponent is judged by value, not by digit count: "7e+000000000012" is 12 and stays as
    // written. Above the bound it becomes 9999 with its sign kept. A rewritten text also loses
    // leading blanks and whatever follows the number, and gets a small "e", while an unchanged one
    // keeps everything.
    const std::pair<const char*, const char*> exponents[] = {
        { "1.5", "1.5" },
        { "nan", "nan" },
        { " -inf", " -inf" },
        { "2e10 x", "2e10 x" },
        { "1e99999999999", "1e9999" },
        { " -3.5E-2000000000;", "-3.5e-9999" },
        { "7e+000000000012", "7e+000000000012" },
        { "7e+123456", "7e+9999" },
        { "e123456", "e9999" },
    };
    for (const auto& [in, out] : exponents)
        EXPECT_EQ(platform::boundedExponent(in), out) << in;

    struct Case
    {
        const char* text;
        std::int64_t value;
    };
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // -17x" gives -17. Without a number, or with a plus sign, the result is 0. Values outside the
    // bounds take the nearest bound, even when they exceed 64 bits.
    const Case integers[] = {
        { "42", 42 },
        { "  -17x", -17 },
        { "+5", 0 },
        { "", 0 },
        { "abc", 0 },
        { "99999999999999999999999", 1000 },
        { "-9223372036854775808", -1000 },
        { "-2147483648", -1000 },
    };
    for (const auto& c : integers)
        EXPECT_EQ(platform::leadingInteger(c.text, -1000, 1000), c.value) << c.text;
    // With the widest bounds the same text keeps its value, so the -1000 in the table comes from
    // the bounds passed in.
    EXPECT_EQ(platform::leadingInteger("-2147483648", INT64_MIN, INT64_MAX), -2147483648LL);
}
