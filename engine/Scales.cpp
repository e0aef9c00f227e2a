/*
 * Answers scale queries from constant data indexed by type, with a fallback for a type outside it:
 * the major entry for names and degrees, false for the minor flag, -1 for the parallel.
 */
#include "engine/Scales.h"

namespace engine
{
namespace
{
const char* const scaleNameTable[numScaleTypes] = {
    "Mayor",  "Menor natural",  "Menor armonica", "Pentatonica mayor", "Pentatonica menor", "Dorico", "Mixolidio", "Lidio",
    "Frigio", "Menor melodica", "Blues",          "Whole tone",        "Octatonica",
};

bool isScaleType(int type) noexcept { return type >= 0 && type < numScaleTypes; }
}

std::vector<std::string> scaleNames() { return { std::begin(scaleNameTable), std::end(scaleNameTable) }; }

std::string scaleNameKey(int type) { return scaleNameTable[isScaleType(type) ? type : 0]; }

bool isMinorScale(int type) noexcept { return type == 1 || type == 2 || type == 4 || type == 8 || type == 9 || type == 10; }

int parallelScale(int type) noexcept
{
    // The table stops at type 9, so the check below also gives -1 for Blues, Whole tone and
    // Octatonica.
    static constexpr int parallel[10] = { 1, 0, 0, 4, 3, 6, 5, 1, 0, 0 };
    if (type < 0 || type > 9)
        return -1;
    return parallel[type];
}

// Step counting in developTheme relies on each list starting at 0 and rising; the list length
// decides whether a section's scale can replace the melody's.
std::vector<int> scaleDegrees(int type)
{
    switch (type)
    {
        case 1: return { 0, 2, 3, 5, 7, 8, 10 };
        case 2: return { 0, 2, 3, 5, 7, 8, 11 };
        case 3: return { 0, 2, 4, 7, 9 };
        case 4: return { 0, 3, 5, 7, 10 };
        case 5: return { 0, 2, 3, 5, 7, 9, 10 };
        case 6: return { 0, 2, 4, 5, 7, 9, 10 };
        case 7: return { 0, 2, 4, 6, 7, 9, 11 };
        case 8: return { 0, 1, 3, 5, 7, 8, 10 };
        case 9: return { 0, 2, 3, 5, 7, 9, 11 };
        case 10: return { 0, 3, 5, 6, 7, 10 };
        case 11: return { 0, 2, 4, 6, 8, 10 };
        case 12: return { 0, 2, 3, 5, 6, 8, 9, 11 };
        default: return { 0, 2, 4, 5, 7, 9, 11 };
    }
}
}
