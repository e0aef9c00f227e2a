#pragma once
/*  A block of memory shared by name between processes of the same user.

    Opening creates the block zero-filled when it does not exist yet, or maps
    the existing one, read and write. The mapping stays valid until the object
    is destroyed.

    Linux (POSIX shared memory): the name lives on while any process maps it and
    in /dev/shm until the machine restarts, so a later process finds what an
    earlier one wrote. Names carry the user id, so two users of one machine never
    share a block. A block that exists with another size, owner or any
    group/other permission is refused.

    Windows (a page-file-backed file mapping): the name is "Local\" + the block
    name, private to the user's logon session. The block goes away when the last
    process that maps it closes it. A block that exists with another size is
    refused.

    OnceValue runs an opening once per process (Windows InitOnceBeginInitialize /
    InitOnceComplete, std::call_once elsewhere).
*/
#include <cstddef>
#include <mutex>
#include <string>

namespace platform
{
class NamedSharedMemory
{
public:
    /** Maps the block `name` of `size` bytes; isValid() tells whether it worked. */
    NamedSharedMemory(const std::string& name, std::size_t size);

    /** Strict opening of the object `objectName` exactly as given, as sessionObjectName
        makes it (Linux: it starts with '/'; created with mode 0600 and sized when new,
        refused when it exists with another size, another owner or any group/other
        permission. Windows: it starts with "Local\\"; refused with another size). */
    struct ExactObjectName
    {
    };
    NamedSharedMemory(const std::string& objectName, std::size_t size, ExactObjectName);
    ~NamedSharedMemory();

    NamedSharedMemory(const NamedSharedMemory&) = delete;
    NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

    bool isValid() const noexcept { return data != nullptr; }
    void* getData() const noexcept { return data; }
    std::size_t getSize() const noexcept { return size; }

    /** The system-wide object name used for `name` (exposed for tests). */
    static std::string objectNameFor(const std::string& name);

    /** The object name of a block one per user session, for the ExactObjectName opening:
        Linux "/" + base + "." + the user id; Windows "Local\\" + base. */
    static std::string sessionObjectName(const std::string& base);

    /** Removes the name (tests only); existing mappings stay valid. Nothing on Windows,
        where the block goes with its last mapping. */
    static void unlink(const std::string& name);

    /** Removes the object `objectName` as given (tests only); nothing on Windows. */
    static void unlinkObject(const std::string& objectName);

private:
    void* data = nullptr;
    std::size_t size = 0;
    void* handle = nullptr; // the file mapping on Windows
};

/** A pointer computed once per process, on the first get() from any thread; every
    later get() returns the same value, null included. Meant for static storage. The
    pointer must be aligned to 4 bytes at least (Windows keeps two flag bits below it). */
class OnceValue
{
public:
    void* get(void* (*compute)());

private:
    void* initOnce = nullptr; // the INIT_ONCE word on Windows
    std::once_flag flag;
    void* value = nullptr;
};
}
