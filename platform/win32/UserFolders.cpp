#include "platform/UserFolders.h"

#include "platform/win32/WideText.h"

#include <shlobj.h>
#include <cwchar>

namespace platform
{
namespace
{
// Accepts "C:\x", "C:/x" and "\\server"; a drive-relative "C:x" is refused.
bool isAbsolute(const std::wstring& path)
{
    return (path.size() > 2 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/'))
           || (path.size() > 1 && path[0] == L'\\' && path[1] == L'\\');
}

/** The folder named by an environment variable when it holds an absolute path. */
std::string absoluteEnv(const wchar_t* name)
{
    // This size includes the terminating zero, so 1 means an empty value.
    const DWORD needed = GetEnvironmentVariableW(name, nullptr, 0);
    if (needed <= 1)
        return {};
    std::wstring value(needed, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), needed);
    // A length not below the buffer size means that the value grew between the two calls.
    if (length == 0 || length >= needed)
        return {};
    value.resize(length);
    return isAbsolute(value) ? win32::utf8FromWide(value) : std::string();
}

std::string knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    std::string folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path != nullptr)
        folder = win32::utf8FromWide(path, std::wcslen(path));
    // The buffer is the caller's to free even when the lookup failed, and a null pointer is
    // accepted.
    CoTaskMemFree(path);
    return folder;
}

std::string environmentOrKnown(const wchar_t* variable, REFKNOWNFOLDERID id)
{
    auto folder = absoluteEnv(variable);
    return folder.empty() ? knownFolder(id) : folder;
}
}

std::string homeFolder()
{
    auto folder = environmentOrKnown(L"USERPROFILE", FOLDERID_Profile);
    if (! folder.empty())
        return folder;
    wchar_t temporary[MAX_PATH + 1] {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
    // GetTempPathW ends its path with a backslash, which is dropped because callers append
    // "\\...".
    return length > 1 ? win32::utf8FromWide(temporary, length - 1) : std::string("C:\\");
}

std::string userApplicationDataFolder()
{
    auto folder = environmentOrKnown(L"APPDATA", FOLDERID_RoamingAppData);
    return folder.empty() ? homeFolder() + "\\AppData\\Roaming" : folder;
}

std::string localApplicationDataFolder()
{
    auto folder = environmentOrKnown(L"LOCALAPPDATA", FOLDERID_LocalAppData);
    return folder.empty() ? homeFolder() + "\\AppData\\Local" : folder;
}

std::string documentsFolder()
{
    // A profile named by %USERPROFILE% other than the system's own: its Documents folder.
    const auto profile = absoluteEnv(L"USERPROFILE");
    // The comparison ignores case, so a different spelling of the same profile still reaches the
    // shell's Documents folder, which may have been moved.
    if (! profile.empty()
        && CompareStringOrdinal(win32::wideFromUtf8(profile).c_str(), -1,
                                win32::wideFromUtf8(knownFolder(FOLDERID_Profile)).c_str(), -1, TRUE)
               != CSTR_EQUAL)
        return profile + "\\Documents";
    auto folder = knownFolder(FOLDERID_Documents);
    return folder.empty() ? homeFolder() + "\\Documents" : folder;
}
}
