// The Win32 bodies of the platform layer, run under Wine: the session block shared
// between two processes, wide paths with letters beyond ASCII, the module folder,
// the language of the user's locale and the known folders.
#if defined(_WIN32)

#include "platform/ModulePath.h"
#include "platform/NamedSharedMemory.h"
#include "platform/PlatformLocale.h"
#include "platform/SafeFileRead.h"
#include "platform/SafeFileWrite.h"
#include "platform/UserFolders.h"
#include "tests/support/Environment.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <windows.h>

namespace fs = std::filesystem;

namespace
{
// Exercises the Win32 side of the platform layer against real kernel objects, files, processes and
// environment variables. The sharing case runs this same program again with a gtest filter and
// hands the object name over in an environment variable; the child case skips when that variable
// is unset, so an ordinary run passes over it. File cases make a folder of their own under the
// temporary home, and those that replace files count its entries afterwards to catch leftovers.
// Environment changes reach the whole process, so a case that makes them undoes them before it
// ends.
std::string uniqueBase(const char* what)
{
    // The process id separates programs running at the same time, and the tick count separates a
    // later process that is given the same id, as in TessaranTest.shared.1234.567890.
    return std::string("TessaranTest.") + what + "." + std::to_string(GetCurrentProcessId()) + "."
           + std::to_string(GetTickCount64());
}

// Names the one channel from parent to child; unset or empty means that no parent started this
// process.
const char* childVariable = "TESSARAN_PLATFORM_CHILD";

/** Runs this program again with one test case; the variable tells the child what to do. */
int runChild(const std::string& testName, const std::string& value)
{
    // Set before the start, because a process receives its environment when it is created.
    testing_support::setEnvironment(childVariable, value.c_str());
    // The filter names a single case, so the child does not run the parent case and start children
    // of its own.
    const int code = testing_support::runChildProcess(testing_support::currentProgramPath(),
                                                      { "--gtest_filter=" + testName, "--gtest_brief=1" });
    // Left set, it would make the child case take itself for a child when it runs later in this
    // process, for example with --gtest_repeat.
    testing_support::unsetEnvironment(childVariable);
    return code;
}

// Turns an unset variable into an empty string, since a std::string must not be built from a null
// pointer.
std::string childValue()
{
    const char* value = std::getenv(childVariable);
    return value != nullptr ? value : "";
}

// Reads through the standard library instead of readRegularFile, so a write is checked
// independently of the reader under test. A file that cannot be opened gives an empty string.
std::string slurp(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}

//==============================================================================
TEST(PlatformWindowsChild, WritesIntoTheSessionBlock)
{
    const auto name = childValue();
    if (name.empty())
        GTEST_SKIP() << "run by PlatformWindows.SessionBlockIsSharedBetweenTwoProcesses";
    platform::NamedSharedMemory block(name, 4096, platform::NamedSharedMemory::ExactObjectName {});
    ASSERT_TRUE(block.isValid());
    auto* words = static_cast<std::uint32_t*>(block.getData());
    // ASSERT ends the case here if the block is not the parent's, so no answer is written and the
    // child's exit code is not 0.
    ASSERT_EQ(words[0], 0x4D454433u) << "the child sees what the parent wrote";
    words[1] = 0x12345678u;
}

TEST(PlatformWindows, SessionBlockIsSharedBetweenTwoProcesses)
{
    const auto name = platform::NamedSharedMemory::sessionObjectName(uniqueBase("shared"));
    // With position 0, rfind can match at the start alone, so this tests the prefix.
    EXPECT_EQ(name.rfind("Local\\", 0), 0u);

    // Stays mapped until the test ends: the object must exist when the child asks for its name,
    // and the answer is read through this mapping.
    platform::NamedSharedMemory block(name, 4096, platform::NamedSharedMemory::ExactObjectName {});
    ASSERT_TRUE(block.isValid());
    auto* words = static_cast<std::uint32_t*>(block.getData());
    // 1024 words of 4 bytes cover the whole block of 4096.
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(words[i], 0u) << "a new block is zero-filled";
    words[0] = 0x4D454433u;

    EXPECT_EQ(runChild("PlatformWindowsChild.WritesIntoTheSessionBlock", name), 0);
    // The exit code alone would not prove the exchange, because a child that skipped its case also
    // returns 0.
    EXPECT_EQ(words[1], 0x12345678u) << "the parent sees what the child wrote";
}

TEST(PlatformWindows, SessionBlockOfAnotherSizeOrNameIsRefused)
{
    const auto name = platform::NamedSharedMemory::sessionObjectName(uniqueBase("size"));
    platform::NamedSharedMemory first(name, 26632, platform::NamedSharedMemory::ExactObjectName {});
    ASSERT_TRUE(first.isValid());
    platform::NamedSharedMemory same(name, 26632, platform::NamedSharedMemory::ExactObjectName {});
    EXPECT_TRUE(same.isValid());
    // Each object maps its own view of the same memory, hence two addresses in one process.
    EXPECT_NE(first.getData(), same.getData());
    // The name still belongs to a block of 26632 bytes, held by the two mappings above, so a view
    // of 79896 cannot be had. Were they closed first, this call would create a new block instead.
    platform::NamedSharedMemory larger(name, 3 * 26632, platform::NamedSharedMemory::ExactObjectName {});
    EXPECT_FALSE(larger.isValid());

    // In turn: no name, a prefix with nothing after it, no prefix, a second backslash after the
    // prefix, and a POSIX style name.
    for (const char* bad : { "", "Local\\", "TessaranSinPrefijo", "Local\\a\\b", "/TessaranPosix" })
        EXPECT_FALSE(platform::NamedSharedMemory(bad, 64, platform::NamedSharedMemory::ExactObjectName {}).isValid()) << bad;
    // The name is a good one and in use, so the size of 0 is the sole reason for the refusal.
    EXPECT_FALSE(platform::NamedSharedMemory(name, 0, platform::NamedSharedMemory::ExactObjectName {}).isValid());
}

TEST(PlatformWindows, SessionBlockGoesAwayWithItsLastMapping)
{
    const auto name = platform::NamedSharedMemory::sessionObjectName(uniqueBase("gone"));
    {
        platform::NamedSharedMemory block(name, 4096, platform::NamedSharedMemory::ExactObjectName {});
        ASSERT_TRUE(block.isValid());
        // The 7 marks this block; reading it again under the same name below would mean that the
        // object outlived its mapping.
        static_cast<std::uint32_t*>(block.getData())[0] = 7;
    }
    platform::NamedSharedMemory again(name, 4096, platform::NamedSharedMemory::ExactObjectName {});
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(static_cast<std::uint32_t*>(again.getData())[0], 0u);
}

TEST(PlatformWindows, OnceValueComputesOnceForManyThreads)
{
    // These are static because the callback captures nothing. If the case is repeated in one
    // process, once keeps its value and calls stays at 1.
    static std::atomic<int> calls { 0 };
    static int target = 0;
    static platform::OnceValue once;
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            void* value = once.get([]() -> void* {
                ++calls;
                // Holds the first computation open for 20 ms so that other threads arrive while it
                // runs; without the wait it could be over before they start.
                Sleep(20);
                return &target;
            });
            if (value != &target)
                ++wrong;
        });
    // Joining comes before the checks because the threads write to wrong and calls until they end.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(wrong.load(), 0);

    static platform::OnceValue nothing;
    EXPECT_EQ(nothing.get([]() -> void* { return nullptr; }), nullptr);
    // The second callback would return &target if it ran, so null here shows that a stored null is
    // not mistaken for "not computed yet".
    EXPECT_EQ(nothing.get([]() -> void* { return &target; }), nullptr) << "a null result is kept too";
}

//==============================================================================
TEST(PlatformWindows, WidePathsBeyondAsciiAreWrittenReplacedAndRead)
{
    const auto home = fs::u8path(testing_support::temporaryHome());
    // Accented Latin letters and Japanese characters do not fit together in one Western code page,
    // so a path that went through narrow Win32 calls would be damaged.
    const auto folder = home / fs::u8path(u8"Partituras \u00d1and\u00fa \u65e5\u672c");
    // CreateDirectoryW fails on an existing folder, so success also means the entry count below
    // starts from nothing.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    const auto target = folder / fs::u8path(u8"canci\u00f3n \u00e9t\u00e9.tess");
    const std::string path = target.u8string();

    const std::string first = "primera versi\xc3\xb3n";
    ASSERT_TRUE(platform::replaceFileContents(path, first.data(), first.size()));
    EXPECT_EQ(slurp(target), first);
    // A refused read becomes "-", which differs from the expected text and so fails the
    // comparison.
    EXPECT_EQ(platform::readRegularFile(path, 1 << 20).value_or("-"), first);

    const std::string second(100000, 'x');
    ASSERT_TRUE(platform::replaceFileContents(path, second.data(), second.size()));
    EXPECT_EQ(platform::readRegularFile(path, 1 << 20).value_or("-"), second);
    // A bound of 99999 for 100000 bytes refuses the whole file instead of returning its first
    // part.
    EXPECT_FALSE(platform::readRegularFile(path, second.size() - 1).has_value()) << "larger than the bound";

    // Forward slashes name the same file.
    std::string forward = path;
    for (auto& c : forward)
        if (c == '\\')
            c = '/';
    EXPECT_EQ(platform::readRegularFile(forward, 1 << 20).value_or("-"), second);

    int entries = 0;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        ++entries;
        EXPECT_EQ(entry.path().filename(), target.filename()) << "no temporary file is left behind";
    }
    EXPECT_EQ(entries, 1);
    EXPECT_EQ(platform::resolveWriteTarget(path), path) << "a plain file is its own target";
}

/** Run by the test "windows.safe_write_on_a_full_disk" under a file-size limit of 8 KiB
    (the Wine process inherits it from the shell): a write beyond it fails as on a full disk. */
TEST(PlatformWindowsFullDisk, AFailedWriteIsReportedAndTheOldFileStays)
{
    const char* limited = std::getenv("TESSARAN_FILE_SIZE_LIMITED");
    if (limited == nullptr || std::strcmp(limited, "1") != 0)
        GTEST_SKIP() << "run by the test windows.safe_write_on_a_full_disk";
    const auto home = fs::u8path(testing_support::temporaryHome());
    const auto folder = home / fs::u8path(u8"disco lleno \u00f1");
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    const auto target = (folder / "project.tessproj").u8string();

    // 4000 bytes fit under the limit of 8192 and the 20000 of the second write do not, so one call
    // succeeds and the next fails in the same folder.
    const std::string older(4000, 'a');
    ASSERT_TRUE(platform::replaceFileContents(target, older.data(), older.size()));
    const std::string big(20000, 'b');
    EXPECT_FALSE(platform::replaceFileContents(target, big.data(), big.size())) << "the failed write is reported";
    EXPECT_EQ(platform::readRegularFile(target, 1 << 20).value_or("-"), older);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
}

TEST(PlatformWindows, FoldersDevicesAndMissingFoldersAreRefused)
{
    const auto home = fs::u8path(testing_support::temporaryHome());
    const auto folder = home / "carpeta";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr)) << GetLastError();
    const std::string text = "x";
    EXPECT_FALSE(platform::replaceFileContents(folder.u8string(), text.data(), text.size()));
    // A refused replacement must leave the folder itself in place.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_FALSE(platform::replaceFileContents((home / "no-existe" / "f.txt").u8string(), text.data(), text.size()));
    EXPECT_FALSE(platform::replaceFileContents(folder.u8string() + "\\", text.data(), text.size()));

    EXPECT_FALSE(platform::readRegularFile(folder.u8string(), 1 << 20).has_value());
    // Windows opens NUL and CON like files, so a successful open does not yet prove that the path
    // names a regular file.
    EXPECT_FALSE(platform::readRegularFile("NUL", 1 << 20).has_value());
    EXPECT_FALSE(platform::readRegularFile("CON", 1 << 20).has_value());
    EXPECT_FALSE(platform::readRegularFile((home / "falta.txt").u8string(), 1 << 20).has_value());
}

//==============================================================================
TEST(PlatformWindows, ModuleFolderIsTheFolderOfThisProgram)
{
    const auto program = fs::u8path(testing_support::currentProgramPath());
    const auto folder = platform::currentModuleFolder();
    ASSERT_FALSE(folder.empty());
    // equivalent compares the folders themselves, so case, slashes or short names in the spelling
    // do not matter.
    EXPECT_TRUE(fs::equivalent(fs::u8path(folder), program.parent_path())) << folder;
    EXPECT_NE(folder.back(), '\\');
    EXPECT_EQ(folder[1], ':') << "a drive path";
}

TEST(PlatformWindows, LanguageComesFromTheUserLocale)
{
    const auto code = platform::userLanguageCode();
    ASSERT_TRUE(code.has_value());
    wchar_t name[16] {};
    // The same language as the locale name of the user default ("en-US" gives "en").
    ASSERT_GT(GetUserDefaultLocaleName(name, 16), 0);
    // Cuts at the first dash, so "zh-Hant-TW" gives "zh"; a name without a dash stays whole.
    const auto dash = std::wcschr(name, L'-');
    if (dash != nullptr)
        *dash = L'\0';
    EXPECT_EQ(*code, std::string(name, name + std::wcslen(name)));
    // Within a running process the variables do not change the language.
    testing_support::setEnvironment("LC_ALL", "eu_ES.UTF-8");
    EXPECT_EQ(platform::userLanguageCode(), code);
    testing_support::unsetEnvironment("LC_ALL");
}

TEST(PlatformWindows, KnownFoldersAndTheirVariables)
{
    const auto home = testing_support::temporaryHome();
    // The test home sets the variables the program reads first.
    EXPECT_EQ(fs::u8path(platform::userApplicationDataFolder()), fs::u8path(home) / "AppData/Roaming");
    EXPECT_EQ(fs::u8path(platform::localApplicationDataFolder()), fs::u8path(home) / "AppData/Local");

    const char* names[] = { "APPDATA", "LOCALAPPDATA", "USERPROFILE" };
    // Copies are needed because changing the environment can invalidate the pointers that getenv
    // returned.
    std::string saved[3];
    for (int i = 0; i < 3; ++i)
        saved[i] = std::getenv(names[i]) != nullptr ? std::getenv(names[i]) : "";
    // A relative value has to be passed over like a missing one; this variable covers the first
    // case and the two removed ones the second.
    testing_support::setEnvironment("APPDATA", "relativo\\carpeta");
    testing_support::unsetEnvironment("LOCALAPPDATA");
    testing_support::unsetEnvironment("USERPROFILE");
    for (const auto& folder : { platform::userApplicationDataFolder(), platform::localApplicationDataFolder(),
                                platform::homeFolder(), platform::documentsFolder() })
    {
        // Asks for more than a bare drive root such as "C:\" and keeps the substr below within the
        // string.
        ASSERT_GT(folder.size(), 3u);
        EXPECT_EQ(folder.substr(1, 2), ":\\") << "a known folder, absolute: " << folder;
        EXPECT_EQ(folder.find("relativo"), std::string::npos);
    }
    for (int i = 0; i < 3; ++i)
        testing_support::setEnvironment(names[i], saved[i].c_str());
}

#endif
