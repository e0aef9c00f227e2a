#pragma once
/*  The time axis of a form: per section its start tick, metre, bar length,
    tempo and key, the final ritardando, and the bar grid.
*/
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
};

struct BarGrid
{
    std::vector<int> starts;
    std::vector<int> lengths;
};
}
