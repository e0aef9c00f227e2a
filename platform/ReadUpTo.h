#pragma once
/*  The read loop of readRegularFile, shared by its POSIX and Windows bodies: a
    buffer of the size the opened file reported, filled through the system's
    read call until it is full or the file ends early (a file that shrank
    meanwhile gives what is there). Only the read call itself differs by system.

    Used by posix/SafeFileRead.cpp and win32/SafeFileRead.cpp only.
*/
#include <cstddef>
#include <optional>
#include <string>

namespace platform::detail
{
/** At most `size` bytes read through `readSome(dest, wanted)`, which returns the number of bytes
    it read (at most `wanted`), 0 at the end of the file, or a negative number on an error (after
    retrying what may be retried). nullopt after an error. */
template <typename ReadSome>
std::optional<std::string> readUpTo(std::size_t size, ReadSome&& readSome)
{
    std::string contents;
    contents.resize(size);
    std::size_t got = 0;
    while (got < size)
    {
        const long long n = readSome(contents.data() + got, size - got);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break; // the file shrank meanwhile: what is there
        got += static_cast<std::size_t>(n);
    }
    contents.resize(got);
    return contents;
}
} // namespace platform::detail
