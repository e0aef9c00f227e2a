/*
 * Opens first and judges afterwards: type and size come from the open descriptor, so a path
 * swapped in between cannot change which file is read.
 */
#include "platform/SafeFileRead.h"

#include "platform/ReadUpTo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes)
{
    if (path.empty())
        return std::nullopt;
    // O_CLOEXEC keeps the descriptor out of programs started by exec; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;

    std::optional<std::string> result;
    struct stat info
    {
    };
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0
        && static_cast<unsigned long long>(info.st_size) <= maxBytes)
    {
        // The size is at most maxBytes here, and the buffer keeps to it even if the file grows
        // meanwhile.
        result = detail::readUpTo(static_cast<std::size_t>(info.st_size), [fd](char* dest, std::size_t wanted) -> long long {
            for (;;)
            {
                const ssize_t n = ::read(fd, dest, wanted);
                if (n >= 0 || errno != EINTR)
                    return n;
            }
        });
    }
    ::close(fd);
    return result;
}
} // namespace platform
