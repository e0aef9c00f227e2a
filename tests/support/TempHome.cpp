// The temporary home, and the portable helpers of Environment.h that it is made with
// (one source, so that every program that compiles the home gets them).
#include "tests/support/TempHome.h"

#include "tests/support/Environment.h"

#include <cstdlib>
#include <filesystem>
#include <random>
#include <stdexcept>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#else
#include <climits>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace testing_support
{
#if defined(_WIN32)
namespace
{
std::wstring wide(const std::string& text)
{
    // The conversion call rejects a length of zero, so an empty text is answered here.
    if (text.empty())
        return {};
    // With no output buffer the call only measures. The explicit length leaves the terminating
    // zero out of the count, so n is exactly the size of the result.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Quotes one argument so that the child's C runtime splits the command line back into the same
// text. Backslashes are special there only in front of a quote, hence they are held back until the
// next character is known.
std::wstring quoted(const std::wstring& argument)
{
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes three (1 * 2 + 1): two are read as one backslash,
        // the third escapes the quote. Before another character it stays one.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Backslashes at the end stand before the closing quote; undoubled, the last would escape it
    // and the argument would run on into the next.
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}
}

void setEnvironment(const char* name, const char* value)
{
    const auto wideName = wide(name);
    const auto wideValue = value != nullptr ? wide(value) : std::wstring();
    // The C runtime keeps a copy of its own: both are set.
    _wputenv_s(wideName.c_str(), wideValue.c_str());
    // Null removes the variable here; in the runtime's copy the empty value has done so.
    SetEnvironmentVariableW(wideName.c_str(), value != nullptr ? wideValue.c_str() : nullptr);
}

unsigned long processId() { return GetCurrentProcessId(); }

std::string currentProgramPath()
{
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return utf8(path);
}

int runChildProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    std::wstring commandLine = quoted(wide(program));
    for (const auto& a : arguments)
        commandLine += L" " + quoted(wide(a));
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    // CreateProcessW may write into the command line, which is why it gets a modifiable buffer.
    if (! CreateProcessW(wide(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                         &process))
        return -1;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    // The caller owns both handles, the thread's as well as the process's.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}
#else
void setEnvironment(const char* name, const char* value)
{
    if (value != nullptr)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

unsigned long processId() { return static_cast<unsigned long>(::getpid()); }

std::string currentProgramPath()
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the length comes from n; a failure (-1) gives an empty
    // path.
    const auto n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

int runChildProcess(const std::string& program, const std::vector<std::string>& arguments)
{
    // argv points into these strings: the vector must be complete before the first pointer is
    // taken, as growing it could move them.
    std::vector<std::string> all { program };
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return -1;
    // A child ended by a signal has no exit code and counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

std::string makeTemporaryFolder(const std::string& prefix)
{
    std::random_device entropy;
    std::mt19937_64 random((static_cast<std::uint64_t>(entropy()) << 32) ^ entropy());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = base / (prefix + std::to_string(random() % 1000000000ull));
        std::error_code error;
        // True only when this call made the folder. A name already taken leads to another draw, so
        // two test programs running together cannot share a home.
        if (std::filesystem::create_directory(candidate, error) && ! error)
            return candidate.u8string();
    }
    throw std::runtime_error("cannot create a temporary folder");
}

namespace
{
std::string& homePath()
{
    static std::string path;
    return path;
}

// Runs at exit, where an exception would end the program abnormally; the error code form reports a
// failed removal without throwing.
void removeHome()
{
    std::error_code ignored;
    if (! homePath().empty())
        std::filesystem::remove_all(std::filesystem::u8path(homePath()), ignored);
}
}

std::string installTemporaryHome()
{
    // A second call keeps the first home and changes no variable.
    if (! homePath().empty())
        return homePath();

    const auto home = makeTemporaryFolder("tessaran-test-home-");
    homePath() = home;
    setEnvironment("HOME", home.c_str());
    // Values inherited from the user's session would lead past the new HOME.
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CACHE_HOME", "KESTRIX_CATALOGO",
                              "GRAVELLO_SIN_DESCARGADOS" })
        unsetEnvironment(name);
#if defined(_WIN32)
    // The Windows folders the program reads first from the environment.
    const auto folder = [&](const char* name, const char* relative) {
        std::error_code ignored;
        const auto path = std::filesystem::u8path(home) / relative;
        std::filesystem::create_directories(path, ignored);
        setEnvironment(name, path.u8string().c_str());
    };
    setEnvironment("USERPROFILE", home.c_str());
    folder("APPDATA", "AppData/Roaming");
    folder("LOCALAPPDATA", "AppData/Local");
#endif
    // A fixed locale: "auto" language then resolves the same way on every machine (English).
    unsetEnvironment("LC_ALL");
    unsetEnvironment("LC_MESSAGES");
    setEnvironment("LANG", "C.UTF-8");
    // Registered after the string in homePath() was built, so removeHome runs before that string
    // is destroyed.
    std::atexit(removeHome);
    return home;
}

// Empty until installTemporaryHome has run.
const std::string& temporaryHome() { return homePath(); }
}
