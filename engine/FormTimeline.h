#pragma once
/*  The time axis of a form: per section its start tick, metre, bar length,
    tempo and key, the final ritardando, and the bar grid.

    FormTimeline  built by buildFormTimeline; tempo and seconds queries
    BarGrid       built by buildBarGrid; start and length of every bar

    Records are immutable once built. tempoAtTick, tempoAtPosition,
    ticksPerSecondAt and the bar queries neither allocate nor lock (audio
    thread safe); secondsAtTick builds a temporary list (message thread).
*/
#include "engine/Form.h"
#include "engine/MusicRecords.h"

#include <vector>

namespace engine
{
struct TimelineEntry
{
    int startTick = 0;
    int bars = 1;
    int beatsPerBar = 4;
    int ticksPerBar = 1920;
    int bpm = 120;
    int numerator = 4;
    int denominator = 4;
    int key = 0;
    int minor = 0;
};

struct RitardandoPoint
{
    int tick = 0;
    double factor = 1.0;
};

struct FormTimeline
{
    std::vector<TimelineEntry> entries;
    std::vector<RitardandoPoint> ritardando;
    int totalBars = 0;
    int totalBeats = 0;
    double totalSeconds = 0.0;
    int ppq = defaultPpq;

    /** startTick + bars x ticksPerBar of the last entry; 0 without entries. */
    int endTick() const noexcept;

    /** Section bpm at the tick (last entry starting at or before it, the first
        entry's before any, 100 without entries) times the factor of the last
        ritardando point at or before it (1 when none). */
    double tempoAtPosition(double tick) const noexcept;

    /** tempoAtPosition on an integer tick, to the nearest integer, at least 1. */
    int tempoAtTick(int tick) const noexcept;

    /** tempoAtPosition x ppq / 60. */
    double ticksPerSecondAt(double tick) const noexcept;

    /** Seconds from tick 0 to the tick, ritardando included; the tempo of the
        end goes on past the end; 0 for tick <= 0 or without entries. */
    double secondsAtTick(double tick) const;
};

struct BarGrid
{
    std::vector<int> starts;
    std::vector<int> lengths;

    /** Index of the last bar starting at or before the tick; 0 for an empty
        grid or a tick <= 0; the last bar past the end. */
    int barAtTick(int tick) const noexcept;

    /** The bar's start; 0 for an empty grid or a negative index; the end of the
        piece for an index at or past the bar count. */
    int barStart(int bar) const noexcept;

    /** The bar's length; 1920 for an empty grid; the first bar's for a negative
        index, the last bar's past the end. */
    int barLength(int bar) const noexcept;

    /** Number of bars. */
    int size() const noexcept { return static_cast<int>(starts.size()); }
};

/** The tempo, metre and key map of a form. `baseTempo` (100 when below 1)
    feeds the automatic tempo arc; `defaultNum`/`defaultDen` (4 when below 1)
    stand for sections without a metre of their own (pass
    normaliseDefaultMetre of the melody's signature); `ppq` 480 when below 1;
    `key` the piece's tonic pitch class; `minor` the piece's mode. A final
    ritardando to 70 % over the last two bars (at most) is added from 4 bars
    on. Ticks saturate at the int range. */
FormTimeline buildFormTimeline(const Form& form, int baseTempo, int defaultNum, int defaultDen, int ppq, int key, bool minor);

/** Start and length of every bar of the form (a section of 0 or fewer bars
    still takes one); ppq 480 and default metre 4 when below 1. */
BarGrid buildBarGrid(const Form& form, int ppq, int defaultNum, int defaultDen);
}
