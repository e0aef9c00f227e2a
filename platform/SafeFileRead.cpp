#include "platform/SafeFileRead.h"

namespace platform
{
namespace
{
/** Length of the well-formed UTF-8 sequence at p (1..4), 0 when the byte there starts none. */
std::size_t sequenceLength(const unsigned char* p, std::size_t left) noexcept
{
    const unsigned c = p[0];
    if (c < 0x80)
        return 1;
    auto continuation = [&](std::size_t i, unsigned low = 0x80, unsigned high = 0xBF) {
        return i < left && p[i] >= low && p[i] <= high;
    };
    if (c >= 0xC2 && c <= 0xDF)
        return continuation(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF)
    {
        const unsigned low = c == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        const unsigned high = c == 0xED ? 0x9F : 0xBF; // no surrogate
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4)
    {
        const unsigned low = c == 0xF0 ? 0x90 : 0x80;
        const unsigned high = c == 0xF4 ? 0x8F : 0xBF; // nothing past U+10FFFF
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

/** Bytes of an ill-formed sequence at p replaced by one U+FFFD: its lead byte and the
    continuation bytes that still fitted it (the maximal subpart, as Unicode recommends). */
std::size_t illFormedLength(const unsigned char* p, std::size_t left) noexcept
{
    const unsigned c = p[0];
    const std::size_t expected = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 1;
    std::size_t i = 1;
    while (i < expected && i < left)
    {
        unsigned low = 0x80, high = 0xBF;
        if (i == 1)
        {
            low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
        }
        if (p[i] < low || p[i] > high)
            break;
        ++i;
    }
    return i;
}
} // namespace

bool isValidUtf8(const char* bytes, std::size_t size) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size;)
    {
        const auto n = sequenceLength(p + i, size - i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string validUtf8(const char* bytes, std::size_t size)
{
    std::string out;
    out.reserve(size);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size;)
    {
        const auto n = sequenceLength(p + i, size - i);
        if (n == 0)
        {
            out += "\xEF\xBF\xBD";
            i += illFormedLength(p + i, size - i);
            continue;
        }
        out.append(bytes + i, n);
        i += n;
    }
    return out;
}
} // namespace platform
