#pragma once
/*  Bar length in ticks and the piece's default metre.

    ticksPerBar is the one bar-length function of the program: the form, the
    melody record, the timeline, the bar grid and every engine stage use it.
    normaliseDefaultMetre turns a melody's stored time signature into the
    default metre that every timeline and bar grid of a piece is built from
    (numerator 4 when below 1; denominator 8 or 2 kept, anything else 4).

    Pure functions; safe from any thread.
*/

namespace engine
{
/** ppq x num x 4 / den in integer arithmetic (truncated), where a ppq below 1
    counts as 480, a num below 1 as 4 and a den below 1 as 4; a result below 1
    becomes 1. Computed in 64 bits and capped at the int range.
    4/4 at 480 is 1920, 6/8 is 1440, 7/8 is 1680. */
int ticksPerBar(int ppq, int num, int den) noexcept;

/** A metre: numerator and denominator, both 1..32 once normalised. */
struct Metre
{
    int numerator = 4;
    int denominator = 4;
};

/** The piece's default metre from the melody's stored signature: numerator
    4 when below 1 (at most 32); denominator kept when it is 8 or 2, else 4. */
Metre normaliseDefaultMetre(int timeNum, int timeDen) noexcept;
}
