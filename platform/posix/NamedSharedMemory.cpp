/*
 * Opens or creates a POSIX shared memory object, checks it, and maps it until destruction. Both
 * constructors end in the strict one, which sets data and size only after every step has worked,
 * so an early return leaves the object invalid with nothing to release.
 */
#include "platform/NamedSharedMemory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
std::string NamedSharedMemory::objectNameFor(const std::string& name)
{
    std::string safe;
    // A slash inside the name would be refused by the strict constructor: for user 1000, "a/b"
    // becomes "/1000.a_b".
    for (char c : name)
        safe += (c == '/' ? '_' : c);
    return "/" + std::to_string(static_cast<unsigned long>(getuid())) + "." + safe;
}

std::string NamedSharedMemory::sessionObjectName(const std::string& base)
{
    return "/" + base + "." + std::to_string(static_cast<unsigned long>(getuid()));
}

void NamedSharedMemory::unlink(const std::string& name) { shm_unlink(objectNameFor(name).c_str()); }

void NamedSharedMemory::unlinkObject(const std::string& objectName) { shm_unlink(objectName.c_str()); }

NamedSharedMemory::NamedSharedMemory(const std::string& name, std::size_t bytes)
    : NamedSharedMemory(objectNameFor(name), bytes, ExactObjectName {})
{
}

NamedSharedMemory::NamedSharedMemory(const std::string& objectName, std::size_t bytes, ExactObjectName)
{
    if (bytes == 0 || objectName.size() < 2 || objectName[0] != '/' || objectName.find('/', 1) != std::string::npos)
        return;

    const int fd = shm_open(objectName.c_str(), O_RDWR | O_CREAT, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return;

    struct stat info
    {
    };
    bool usable = fstat(fd, &info) == 0 && info.st_uid == getuid() && (info.st_mode & 077) == 0;
    // Size 0 means the object is new or not yet sized; ftruncate extends it with zero bytes.
    if (usable && info.st_size == 0)
        usable = ftruncate(fd, static_cast<off_t>(bytes)) == 0;
    else if (usable)
        usable = static_cast<std::size_t>(info.st_size) == bytes;
    if (! usable)
    {
        close(fd);
        return;
    }

    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    // The mapping outlives the descriptor, so it can be closed whether or not mmap worked.
    close(fd);
    if (mapped == MAP_FAILED)
        return;

    data = mapped;
    size = bytes;
}

NamedSharedMemory::~NamedSharedMemory()
{
    if (data != nullptr)
        munmap(data, size);
}

void* OnceValue::get(void* (*compute)())
{
    std::call_once(flag, [&] { value = compute(); });
    return value;
}
}
