/*
 * Replaces a file's contents by writing a temporary file in the same folder, flushing it and
 * renaming it over the target, so the target keeps its old contents until the new ones are
 * complete. replaceFileContents first resolves a link to the file behind it, then refuses folders
 * and links it could not resolve. A failure after the temporary file is created deletes that file
 * and returns false. The one piece of shared state is the atomic counter that keeps temporary
 * names apart.
 */
#include "platform/SafeFileWrite.h"

#include "platform/win32/WideText.h"

#include <algorithm>

#include <atomic>
#include <cstdio>

namespace platform
{
namespace
{
bool isSeparator(char c) noexcept { return c == '/' || c == '\\'; }

// A path that is empty or does not convert gives the same value as a file that does not exist.
DWORD attributesOf(const std::string& path)
{
    const auto wide = win32::widePath(path);
    return wide.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(wide.c_str());
}

bool isReparsePoint(DWORD attributes) noexcept
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool writeAll(HANDLE file, const char* bytes, std::size_t size)
{
    while (size > 0)
    {
        // WriteFile counts in a DWORD, so a large buffer goes out in pieces: 2.5 GiB takes writes
        // of 1, 1 and 0.5 GiB.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
        DWORD written = 0;
        // A successful write of zero bytes counts as a failure, since the loop would otherwise
        // never end.
        if (! WriteFile(file, bytes, chunk, &written, nullptr) || written == 0)
            return false;
        bytes += written;
        size -= written;
    }
    return true;
}

/** A name for the temporary file that no other writer of this or another process picks. */
std::string temporarySuffix()
{
    static std::atomic<unsigned> counter { 0 };
    char text[64];
    std::snprintf(text, sizeof text, ".%lx.%x.%llx.tmp", static_cast<unsigned long>(GetCurrentProcessId()), counter.fetch_add(1),
                  static_cast<unsigned long long>(GetTickCount64()));
    return text;
}
}

std::string resolveWriteTarget(const std::string& path)
{
    // A symbolic link or junction: the final path of what it reaches, when that exists.
    if (! isReparsePoint(attributesOf(path)))
        return path;
    const auto wide = win32::widePath(path);
    // Asking for no access rights is enough to query the name, and FILE_FLAG_BACKUP_SEMANTICS is
    // what lets a folder be opened.
    HANDLE target = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (target == INVALID_HANDLE_VALUE)
        return path;
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = GetFinalPathNameByHandleW(target, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    // With too small a buffer the call returns the size needed, terminating zero included; on
    // success the length leaves the zero out, so it is below the buffer size.
    if (length >= final.size())
    {
        final.resize(length + 1);
        length = GetFinalPathNameByHandleW(target, final.data(), static_cast<DWORD>(final.size()), FILE_NAME_NORMALIZED);
    }
    CloseHandle(target);
    if (length == 0 || length >= final.size())
        return path;
    // The longer prefix is tested first because the shorter one matches it too:
    // \\?\UNC\server\share becomes \\server\share, and \\?\C:\a becomes C:\a.
    final.resize(length);
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        final = L"\\\\" + final.substr(8);
    else if (final.rfind(L"\\\\?\\", 0) == 0)
        final.erase(0, 4);
    return win32::utf8FromWide(final);
}

bool replaceFileContents(const std::string& linkOrPath, const void* data, std::size_t size)
{
    if (linkOrPath.empty() || isSeparator(linkOrPath.back()))
        return false;

    // Through a link to its file: the link itself stays.
    const std::string path = resolveWriteTarget(linkOrPath);
    if (path.empty() || isSeparator(path.back()))
        return false;

    const DWORD attributes = attributesOf(path);
    // A folder is never replaced; nor is a link whose target cannot be reached.
    if (attributes != INVALID_FILE_ATTRIBUTES && ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || isReparsePoint(attributes)))
        return false;

    const auto slash = path.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Staying in the target's folder keeps the later move on one volume; MoveFileExW is not given
    // the flag that allows a copy between volumes.
    const std::string temporary = folder + "\\." + name + temporarySuffix();

    const auto wideTemporary = win32::widePath(temporary);
    const auto wideTarget = win32::widePath(path);
    if (wideTemporary.empty() || wideTarget.empty())
        return false;

    // CREATE_NEW fails on an existing name, so no other file is overwritten here.
    HANDLE file = CreateFileW(wideTemporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;

    bool ok = writeAll(file, static_cast<const char*>(data), size);
    ok = ok && FlushFileBuffers(file);
    // CloseHandle stands first so that it runs even after a failed write; the handle shares
    // nothing, so the move needs it closed.
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExW(wideTemporary.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);

    if (! ok)
        DeleteFileW(wideTemporary.c_str());
    return ok;
}
}
