#include "engine/Metre.h"

#include "engine/MusicRecords.h"

#include <cstdint>
#include <limits>

namespace engine
{
int ticksPerBar(int ppq, int num, int den) noexcept
{
    const std::uint64_t p = static_cast<std::uint64_t>(ppq < 1 ? defaultPpq : ppq);
    const std::uint64_t n = static_cast<std::uint64_t>(num < 1 ? 4 : num);
    const std::uint64_t d = static_cast<std::uint64_t>(den < 1 ? 4 : den);
    constexpr std::uint64_t cap = static_cast<std::uint64_t>(std::numeric_limits<int>::max());
    // p * n < 2^62; when (p * n) / d already exceeds the cap so does the bar, otherwise
    // p * n < 2^31 * d <= 2^62 and p * n * 4 fits in 64 unsigned bits.
    const std::uint64_t pn = p * n;
    std::uint64_t ticks = pn / d > cap ? cap : pn * 4 / d;
    if (ticks < 1)
        ticks = 1;
    if (ticks > cap)
        ticks = cap;
    return static_cast<int>(ticks);
}

Metre normaliseDefaultMetre(int timeNum, int timeDen) noexcept
{
    Metre m;
    m.numerator = timeNum < 1 ? 4 : (timeNum > 32 ? 32 : timeNum);
    m.denominator = (timeDen == 8 || timeDen == 2) ? timeDen : 4;
    return m;
}
}
