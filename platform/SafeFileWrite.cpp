/*
 * Replaces a file by writing a temporary one in the same folder and renaming it over the target,
 * so that opening the path finds either the old contents or the new. The steps are chained through
 * one flag: after a failure the later ones are skipped, except the close, and the temporary file
 * is removed.
 */
#include "platform/SafeFileWrite.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
bool writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, bytes, size);
        // A signal can interrupt the call before anything is written; the same bytes are then
        // tried again.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}
}

bool replaceFileContents(const std::string& path, const void* data, std::size_t size)
{
    if (path.empty() || path.back() == '/')
        return false;

    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return false;

    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // For "/a/b.txt" this is "/a/.b.txt.XXXXXX"; mkstemp overwrites the X's in place.
    std::string temporary = (folder == "/" ? std::string() : folder) + "/." + name + ".XXXXXX";

    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return false;

    // mkstemp makes the file private; give it the mode a newly created file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    ok = ok && writeAll(fd, static_cast<const char*>(data), size);
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;

    if (! ok)
        ::unlink(temporary.c_str());
    return ok;
}
}
