#include "platform/SafeFileRead.h"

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
        std::string contents;
        contents.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        bool ok = true;
        while (got < contents.size())
        {
            const ssize_t n = ::read(fd, contents.data() + got, contents.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
            {
                ok = false;
                break;
            }
            if (n == 0)
                break; // the file shrank meanwhile: what is there
            got += static_cast<std::size_t>(n);
        }
        if (ok)
        {
            contents.resize(got);
            result = std::move(contents);
        }
    }
    ::close(fd);
    return result;
}
} // namespace platform
