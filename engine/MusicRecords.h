#pragma once
/*  The musical records every stage of the engine reads and writes, and that
    the processor stores, plays, saves and undoes.

    Note      one note of a melody or a score (noteEndTick: where it ends)
    Score     36 note lists indexed by part (always 36, empty ones included)
    CcEvent   one controller event of a part (controller 128 marks a bend:
              64 + cents, clamped to 0..127)
    CcLanes   one event list per part

    Plain values, no behaviour: engine functions take them by const reference
    and return new ones by value.
*/
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine
{
constexpr int numParts = 36;
constexpr int guidePart = 16;
constexpr int firstPercussionPart = 24;
constexpr int defaultPpq = 480;

struct Note
{
    int pitch = 60;
    int start = 0;
    int duration = 1;
    int velocity = 100;
    int part = 0;
    std::uint8_t articulation = 0;

    bool operator==(const Note& o) const noexcept
    {
        return pitch == o.pitch && start == o.start && duration == o.duration && velocity == o.velocity && part == o.part
               && articulation == o.articulation;
    }
    bool operator!=(const Note& o) const noexcept { return ! (*this == o); }
};

/** The tick a note ends at, in 64 bits so that start + duration cannot overflow. */
inline std::int64_t noteEndTick(const Note& n) noexcept { return static_cast<std::int64_t>(n.start) + n.duration; }

using NoteList = std::vector<Note>;
using Score = std::vector<NoteList>;

/** A score of 36 empty part lists. */
inline Score makeEmptyScore() { return Score(numParts); }

struct CcEvent
{
    int tick = 0;
    int controller = 11;
    int value = 0;
    int part = 0;

    bool operator==(const CcEvent& o) const noexcept
    {
        return tick == o.tick && controller == o.controller && value == o.value && part == o.part;
    }
    bool operator!=(const CcEvent& o) const noexcept { return ! (*this == o); }
};

constexpr int pitchBendController = 128;

/** The value of a bend event (controller 128): 64 plus the offset in cents
    to the nearest integer (halves away from zero), clamped to 0..127; 64 for
    a value that is not a number. +70 cents gives 127, -80 gives 0. */
inline int bendValueFromCents(double cents) noexcept
{
    if (! (cents == cents))
        return 64;
    const double clamped = cents < -64.0 ? -64.0 : (cents > 63.0 ? 63.0 : cents);
    return 64 + static_cast<int>(std::lround(clamped));
}

using CcLane = std::vector<CcEvent>;
using CcLanes = std::vector<CcLane>;

inline CcLanes makeEmptyLanes() { return CcLanes(numParts); }
}
