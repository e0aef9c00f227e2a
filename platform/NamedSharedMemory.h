#pragma once
/*  A block of memory shared by name between processes of the same user.

    Opening creates the block zero-filled when it does not exist yet, or maps
    the existing one, read and write. The mapping stays valid until the object
    is destroyed; the name itself lives on while any process maps it (and in
    /dev/shm until the machine restarts), so a later process finds what an
    earlier one wrote. Names are prefixed with the user id, so two users of one
    machine never share a block. A block that exists with another size, owner or
    any group/other permission is refused.
*/
#include <cstddef>
#include <string>

namespace platform
{
class NamedSharedMemory
{
public:
    /** Maps the block `name` of `size` bytes; isValid() tells whether it worked. */
    NamedSharedMemory(const std::string& name, std::size_t size);

    /** Strict opening of the object `objectName` exactly as given (it starts with '/'):
        created with mode 0600 and sized when new (size 0); refused when it exists with
        another size, another owner or any group/other permission. */
    struct ExactObjectName {};
    NamedSharedMemory(const std::string& objectName, std::size_t size, ExactObjectName);
    ~NamedSharedMemory();

    NamedSharedMemory(const NamedSharedMemory&) = delete;
    NamedSharedMemory& operator=(const NamedSharedMemory&) = delete;

    bool isValid() const noexcept { return data != nullptr; }
    void* getData() const noexcept { return data; }
    std::size_t getSize() const noexcept { return size; }

    /** The system-wide object name used for `name` (exposed for tests). */
    static std::string objectNameFor(const std::string& name);

    /** Removes the name (tests only); existing mappings stay valid. */
    static void unlink(const std::string& name);

private:
    void* data = nullptr;
    std::size_t size = 0;
};
}
