/*
 * Reads the leading number of a text by hand, one character at a time: one function hands back
 * text with an oversized exponent cut down, the other a value clamped to a range. Both skip
 * leading blanks first, and each index is checked against the size before use, since a string_view
 * need not end in a null.
 */
#include "platform/NumberText.h"

#include <algorithm>

namespace platform
{
namespace
{
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }
bool isBlank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}

std::string boundedExponent(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    std::size_t end = i;
    if (end < text.size() && (text[end] == '-' || text[end] == '+'))
        ++end;
    while (end < text.size() && (isDigit(text[end]) || text[end] == '.'))
        ++end;
    std::string out(text.substr(i, end - i));
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E'))
    {
        std::size_t e = end + 1;
        std::string sign;
        if (e < text.size() && (text[e] == '-' || text[e] == '+'))
            sign = text[e++];
        // Leading zeros do not count toward the limit: "1e0005" has one digit left and passes
        // unchanged, while "1e-12345" has five and becomes "1e-9999".
        while (e < text.size() && text[e] == '0')
            ++e;
        std::size_t digitsEnd = e;
        while (digitsEnd < text.size() && isDigit(text[digitsEnd]))
            ++digitsEnd;
        if (digitsEnd - e > 4)
            return out + "e" + sign + "9999";
    }
    return std::string(text); // nothing to bound: the text as it is ("nan" and "inf" included)
}

std::int64_t leadingInteger(std::string_view text, std::int64_t low, std::int64_t high) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (negative)
        ++i;
    // Accumulated as a magnitude that stops growing once it is past both bounds.
    constexpr std::uint64_t cap = static_cast<std::uint64_t>(1) << 62;
    std::uint64_t magnitude = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        magnitude = std::min<std::uint64_t>(magnitude * 10 + static_cast<std::uint64_t>(text[i] - '0'), cap);
    const auto value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    // A text without digits leaves 0, which is still clamped: with bounds 1 to 8, "abc" gives 1.
    // low must not exceed high.
    return std::clamp(value, low, high);
}
} // namespace platform
