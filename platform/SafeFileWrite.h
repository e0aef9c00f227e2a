#pragma once
/*  Replacing a file's whole contents without ever leaving it half written.

    The new contents go into a temporary file beside the target; every write is
    checked, the file is synced to disk and closed, and only then renamed over
    the target (an atomic step on one file system). On any failure the temporary
    file is removed, the old file stays byte for byte as it was and false is
    returned. The target's folder must exist; a folder in the target's place is
    refused. A target that is a symbolic link keeps its link: the new contents
    replace the file the link points to (followed link by link, also when that
    file does not exist yet), as text editors do. Any thread; no shared state.

    Windows: the same steps with wide-character paths (FlushFileBuffers, then
    MoveFileExW with REPLACE_EXISTING and WRITE_THROUGH). A symbolic link or
    junction is followed to the final path of what it reaches; one whose target
    cannot be reached is refused.
*/
#include <cstddef>
#include <string>

namespace platform
{
bool replaceFileContents(const std::string& path, const void* data, std::size_t size);

/** The path a write to `path` reaches: `path` itself, or when it is a symbolic link the
    end of its chain of links (relative links taken from the link's folder). A chain of
    more than 40 links gives `path` itself. */
std::string resolveWriteTarget(const std::string& path);
}
