/*
 * Finds the module by an address inside it, reads its full file name into a buffer that grows as
 * needed, and returns the part before the last separator as UTF-8.
 */
#include "platform/ModulePath.h"

#include "platform/win32/WideText.h"

namespace platform
{
std::string currentModuleFolder()
{
    HMODULE module = nullptr;
    // The second flag leaves the reference count alone, so the handle needs no FreeLibrary.
    if (! GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCWSTR>(&currentModuleFolder), &module))
        return {};

    // MAX_PATH characters first, a longer buffer when the name was cut.
    std::wstring name(MAX_PATH, L'\0');
    for (;;)
    {
        const DWORD length = GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return {};
        // A cut name returns the buffer's full size, so only a smaller length is complete.
        if (length < name.size())
        {
            name.resize(length);
            break;
        }
        if (name.size() >= 32768)
            return {};
        name.resize(name.size() * 2);
    }
    if (name.rfind(L"\\\\?\\", 0) == 0)
        name.erase(0, 4);

    const auto slash = name.find_last_of(L"\\/");
    if (slash == std::wstring::npos)
        return {};
    // "C:\" stays a root; "C:\Programs\x.exe" gives "C:\Programs".
    const auto end = (slash == 2 && name[1] == L':') ? slash + 1 : slash;
    return win32::utf8FromWide(name.data(), end);
}
}
