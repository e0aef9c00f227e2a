/*
 * Finds the file a path leads to, then replaces it through a temporary file in that file's own
 * folder and a rename. Resolving comes first because rename would replace a link itself, and
 * because the temporary file must lie on the same file system as the final target. One flag
 * carries success through the later steps, and a failure there removes the temporary file.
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
// One call may take only part of the bytes, so pointer and size advance until nothing is left;
// size 0 succeeds at once.
bool writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0)
    {
        const ssize_t written = ::write(fd, bytes, size);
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

std::string resolveWriteTarget(const std::string& path)
{
    std::string current = path;
    for (int links = 0; links < 40; ++links)
    {
        struct stat info
        {
        };
        // A path that does not exist ends the chain too, so a dangling link yields the file it
        // names.
        if (::lstat(current.c_str(), &info) != 0 || ! S_ISLNK(info.st_mode))
            return current;
        std::string target(4096, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        // readlink adds no terminator and cuts silently, so a completely filled buffer counts as
        // cut.
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size())
            return current;
        target.resize(static_cast<std::size_t>(n));
        if (target.front() != '/')
        {
            const auto slash = current.find_last_of('/');
            // A link "/a/l" to "b/f" gives "/a/b/f".
            if (slash != std::string::npos)
                target = current.substr(0, slash + 1) + target;
        }
        current = target;
    }
    return path;
}

bool replaceFileContents(const std::string& linkOrPath, const void* data, std::size_t size)
{
    if (linkOrPath.empty() || linkOrPath.back() == '/')
        return false;

    // Through a symbolic link to its file: the link itself stays.
    const std::string path = resolveWriteTarget(linkOrPath);
    if (path.empty() || path.back() == '/')
        return false;

    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
        return false;

    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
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
    // The close stands first so that it runs after a failure as well; its own error still counts.
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;

    if (! ok)
        ::unlink(temporary.c_str());
    return ok;
}
}
