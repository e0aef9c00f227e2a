#pragma once
/*  Reading a small settings or data file whole, without trusting what is there.

    readRegularFile opens the path without blocking (a FIFO never stalls the
    caller), checks on the opened descriptor that it is a regular file of at most
    `maxBytes` bytes (a device such as /dev/zero, a folder or a huge file is
    refused), then reads it. Symbolic links are followed to their target.
    Windows: wide-character paths; only a file on a disk is read (a pipe, a
    console or a device such as NUL is refused).

    validUtf8 gives the same bytes with every ill-formed UTF-8 sequence (its
    maximal subpart) replaced by U+FFFD, so text handed on never
    holds a stray continuation byte or a cut sequence.

    Any thread; no shared state.
*/
#include <cstddef>
#include <optional>
#include <string>

namespace platform
{
/** The whole contents of a regular file of at most `maxBytes` bytes; nullopt otherwise. */
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);

/** True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF). */
bool isValidUtf8(const char* bytes, std::size_t size) noexcept;

/** `bytes` with every ill-formed sequence replaced by U+FFFD (EF BF BD): a lone byte, or a
    lead byte with the continuation bytes that fitted it before the sequence broke off. */
std::string validUtf8(const char* bytes, std::size_t size);
}
