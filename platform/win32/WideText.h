#pragma once
/*  UTF-8 <-> UTF-16 for the Win32 bodies of the platform layer: every path and
    name is UTF-8 in the program and wide at the system's "W" calls. Text that
    is not valid in its encoding converts to an empty string.
*/
#include <string>
#include <windows.h>

namespace platform::win32
{
inline std::wstring wideFromUtf8(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

inline std::string utf8FromWide(const wchar_t* text, std::size_t size)
{
    if (size == 0)
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(size), nullptr, 0, nullptr,
                                           nullptr);
    if (length <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, static_cast<int>(size), utf8.data(), length, nullptr, nullptr);
    return utf8;
}

inline std::string utf8FromWide(const std::wstring& text) { return utf8FromWide(text.data(), text.size()); }

/** A path for the wide file calls: '/' turned into '\', and an absolute path longer than
    the classic limit given the "\\?\" prefix so that it is not cut at 260 characters. */
inline std::wstring widePath(const std::string& path)
{
    std::wstring wide = wideFromUtf8(path);
    for (auto& c : wide)
        if (c == L'/')
            c = L'\\';
    const bool driveAbsolute = wide.size() > 2 && wide[1] == L':' && wide[2] == L'\\';
    if (driveAbsolute && wide.size() >= MAX_PATH)
        wide = L"\\\\?\\" + wide;
    return wide;
}
}
