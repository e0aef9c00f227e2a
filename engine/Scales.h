#pragma once
/*  The scale catalogue: the 13 ScaleType values (0..12) with their names,
    minor-like flag, parallel type and semitone degrees.

        0 Mayor, 1 Menor natural, 2 Menor armonica, 3 Pentatonica mayor,
        4 Pentatonica menor, 5 Dorico, 6 Mixolidio, 7 Lidio, 8 Frigio,
        9 Menor melodica, 10 Blues, 11 Whole tone, 12 Octatonica

    Names are returned as untranslated Spanish keys; the processor translates
    them when it shows them ("Blues" and "Whole tone" are not keys and stay as
    written). A scale has 5, 6, 7 or 8 degrees: take the length from the list.

    Constant data and pure functions; safe from any thread.
*/
#include <string>
#include <vector>

namespace engine
{
constexpr int numScaleTypes = 13;

/** The 13 scale names in type order, as untranslated keys (the processor's
    scaleNames translates each at the moment of the call). */
std::vector<std::string> scaleNames();

/** The untranslated name of one type; the major name for a type outside 0..12. */
std::string scaleNameKey(int type);

/** True exactly for 1, 2, 4, 8, 9, 10. */
bool isMinorScale(int type) noexcept;

/** The parallel type (0<->1, 2->0, 3<->4, 5<->6, 7->1, 8->0, 9->0); -1 for
    types above 9 and for negative values. */
int parallelScale(int type) noexcept;

/** Ascending semitone offsets from the tonic (first is 0) of a type; the
    major scale for any value outside 0..12. A new list on every call. */
std::vector<int> scaleDegrees(int type);
}
