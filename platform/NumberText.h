#pragma once
/*  Numbers read from stored text (files, host data) without overflow.

    boundedExponent gives a text unchanged, except when its leading decimal
    number (white space, sign, digits, point, exponent) has an exponent of more
    than four digits (leading zeros aside): then the number with the exponent
    replaced by 9999 of the same sign, so that a decimal reader that counts the
    exponent in an int never overflows. The value read is the same, as any
    exponent beyond 9999 already gives infinity or zero.

    leadingInteger reads the leading whole number of a text as the framework
    does (white space, an optional "-", digits), saturating at the bounds
    instead of wrapping.

    Pure functions; any thread.
*/
#include <cstdint>
#include <string>
#include <string_view>

namespace platform
{
std::string boundedExponent(std::string_view text);

std::int64_t leadingInteger(std::string_view text, std::int64_t low, std::int64_t high) noexcept;
}
