/*
 * Creates or opens a named file mapping, maps a view of it, and accepts it only when the view's
 * size fits the request. Both constructors meet in the strict one, which fills data, size and
 * handle at the very end; each earlier exit releases what it took and leaves the object invalid.
 * OnceValue rests on the INIT_ONCE calls instead and keeps its result in that word itself.
 */
#include "platform/NamedSharedMemory.h"

#include "platform/win32/WideText.h"

namespace platform
{
namespace
{
constexpr const char* sessionPrefix = "Local\\";

// Rounds up to whole pages, the unit in which a view's size is reported: with 4096-byte pages,
// 5000 gives (5000 + 4095) / 4096 = 2 pages, so 8192.
SIZE_T pageRounded(std::size_t bytes)
{
    SYSTEM_INFO info {};
    GetSystemInfo(&info);
    const SIZE_T page = info.dwPageSize > 0 ? info.dwPageSize : 4096;
    return (bytes + page - 1) / page * page;
}
}

std::string NamedSharedMemory::objectNameFor(const std::string& name)
{
    std::string safe;
    // A backslash separates the namespace prefix from the name, so the name itself may hold no
    // other.
    for (char c : name)
        safe += (c == '\\' ? '_' : c);
    return sessionPrefix + safe;
}

std::string NamedSharedMemory::sessionObjectName(const std::string& base) { return sessionPrefix + base; }

void NamedSharedMemory::unlink(const std::string&) {}

void NamedSharedMemory::unlinkObject(const std::string&) {}

NamedSharedMemory::NamedSharedMemory(const std::string& name, std::size_t bytes)
    : NamedSharedMemory(objectNameFor(name), bytes, ExactObjectName {})
{
}

NamedSharedMemory::NamedSharedMemory(const std::string& objectName, std::size_t bytes, ExactObjectName)
{
    const std::string prefix(sessionPrefix);
    if (bytes == 0 || objectName.size() <= prefix.size() || objectName.compare(0, prefix.size(), prefix) != 0
        || objectName.find('\\', prefix.size()) != std::string::npos)
        return;

    const auto size64 = static_cast<unsigned long long>(bytes);
    // Page-file backed, read and write; a new mapping is zero-filled by the system.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size64 >> 32),
                                        static_cast<DWORD>(size64 & 0xffffffffu), objectName.c_str());
    if (mapping == nullptr)
        return;

    // Length 0 maps the whole object, which lets the check below see the extent of an existing
    // block.
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    if (view == nullptr)
    {
        CloseHandle(mapping);
        return;
    }
    // An existing mapping of another size: its view spans other pages than ours would.
    MEMORY_BASIC_INFORMATION region {};
    if (VirtualQuery(view, &region, sizeof region) == 0 || region.RegionSize != pageRounded(bytes))
    {
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        return;
    }

    data = view;
    size = bytes;
    handle = mapping;
}

NamedSharedMemory::~NamedSharedMemory()
{
    if (data != nullptr)
        UnmapViewOfFile(data);
    if (handle != nullptr)
        CloseHandle(static_cast<HANDLE>(handle));
}

void* OnceValue::get(void* (*compute)())
{
    static_assert(sizeof(INIT_ONCE) == sizeof(initOnce), "INIT_ONCE is one pointer");
    auto* once = reinterpret_cast<PINIT_ONCE>(&initOnce);
    BOOL pending = FALSE;
    void* result = nullptr;
    // Other threads wait here while one computes; afterwards the call hands back the stored
    // pointer in result, with pending false.
    if (! InitOnceBeginInitialize(once, 0, &pending, &result))
        return nullptr;
    if (pending)
    {
        result = compute();
        InitOnceComplete(once, 0, result);
    }
    return result;
}
}
