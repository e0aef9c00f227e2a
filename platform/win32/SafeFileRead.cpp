#include "platform/SafeFileRead.h"

#include "platform/ReadUpTo.h"
#include "platform/win32/WideText.h"

#include <algorithm>

namespace platform
{
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes)
{
    if (path.empty())
        return std::nullopt;
    const auto wide = win32::widePath(path);
    if (wide.empty())
        return std::nullopt;
    // Links are followed to their target, as on Linux.
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;

    std::optional<std::string> result;
    BY_HANDLE_FILE_INFORMATION info {};
    LARGE_INTEGER length {};
    // A file on a disk only: a pipe, a console or a device such as NUL is refused.
    if (GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info)
        && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && GetFileSizeEx(file, &length) && length.QuadPart >= 0
        && static_cast<unsigned long long>(length.QuadPart) <= maxBytes)
    {
        result = detail::readUpTo(static_cast<std::size_t>(length.QuadPart), [file](char* dest, std::size_t wanted) -> long long {
            DWORD n = 0;
            if (! ReadFile(file, dest, static_cast<DWORD>(std::min<std::size_t>(wanted, 1u << 30)), &n, nullptr))
                return -1;
            return n;
        });
    }
    CloseHandle(file);
    return result;
}
} // namespace platform
