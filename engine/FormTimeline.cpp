/*
 * Lays the sections of a form end to end on a tick axis and answers tempo, time and bar questions
 * about it. The two builders run over the sections once, with a running start tick kept in 64 bits
 * that is narrowed to int when stored. The queries then search the resulting ascending lists, so
 * they rely on the order in which the builders appended them. Seconds are not stored per section;
 * they are summed from the tempo query, which already includes the ritardando.
 */
#include "engine/FormTimeline.h"

#include "engine/Catalogues.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine
{
namespace
{
constexpr std::int64_t intMax = std::numeric_limits<int>::max();

int saturate(std::int64_t v) noexcept
{
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), intMax));
}

/** A section's numerator or denominator: its own value (capped at 32) when it
    is 1 or more, else the default; at least 1. */
int sectionMetreValue(int own, int fallback) noexcept
{
    // The cap applies to a section's own value; a fallback is passed on uncapped and merely raised
    // to 1.
    const int v = own >= 1 ? std::min(own, maxMetreValue) : fallback;
    return std::max(v, 1);
}

/** Index of the last element whose tick is at or before `tick`, -1 when none. */
template <typename Container, typename TickOf>
int lastAtOrBefore(const Container& items, double tick, TickOf tickOf) noexcept
{
    // Binary search, so the ticks must ascend. Everything before lo is at or before the tick and
    // everything from hi on is after it; lo ends as the number of matching items, and with equal
    // ticks the last one wins.
    int lo = 0, hi = static_cast<int>(items.size());
    while (lo < hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (static_cast<double>(tickOf(items[static_cast<std::size_t>(mid)])) <= tick)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}
}

//==============================================================================
// FormTimeline queries

int FormTimeline::endTick() const noexcept
{
    if (entries.empty())
        return 0;
    const auto& last = entries.back();
    // The product is formed in 64 bits because bars times ticksPerBar can overflow an int before
    // saturate sees it.
    return saturate(static_cast<std::int64_t>(last.startTick)
                    + static_cast<std::int64_t>(last.bars) * static_cast<std::int64_t>(last.ticksPerBar));
}

double FormTimeline::tempoAtPosition(double tick) const noexcept
{
    if (entries.empty())
        return 100.0;
    const int e = lastAtOrBefore(entries, tick, [](const TimelineEntry& t) { return t.startTick; });
    // The index is -1 for a tick before the first entry; raising it to 0 gives that tick the first
    // tempo.
    double bpm = entries[static_cast<std::size_t>(std::max(e, 0))].bpm;
    const int r = lastAtOrBefore(ritardando, tick, [](const RitardandoPoint& p) { return p.tick; });
    if (r >= 0)
        bpm *= ritardando[static_cast<std::size_t>(r)].factor;
    return bpm;
}

int FormTimeline::tempoAtTick(int tick) const noexcept
{
    const long rounded = std::lround(tempoAtPosition(static_cast<double>(tick)));
    return static_cast<int>(std::max(rounded, 1L));
}

double FormTimeline::ticksPerSecondAt(double tick) const noexcept
{
    const double q = ppq < 1 ? static_cast<double>(defaultPpq) : static_cast<double>(ppq);
    return tempoAtPosition(tick) * q / 60.0;
}

double FormTimeline::secondsAtTick(double x) const
{
    // Written as a negated comparison so that a NaN tick also returns 0.
    if (entries.empty() || ! (x > 0.0))
        return 0.0;

    const double q = ppq < 1 ? static_cast<double>(defaultPpq) : static_cast<double>(ppq);
    // Valid only while the tempo stays constant from `from` to `to`, as it is read once at `from`.
    // At ppq 480 and 120 bpm, 1920 ticks give 4 * 60 / 120 = 2 seconds. The floor of 1 bpm keeps
    // the divisor above zero.
    const auto secondsOver = [this, q](double from, double to) {
        return (to - from) / q * 60.0 / std::max(tempoAtPosition(from), 1.0);
    };

    // Tempo changes only at section starts and ritardando points, so cutting there leaves spans of
    // constant tempo. Sorting is needed because the ritardando lies inside the last section;
    // duplicate points give empty spans that add nothing.
    std::vector<int> points;
    points.reserve(entries.size() + ritardando.size() + 1);
    for (const auto& e : entries)
        points.push_back(e.startTick);
    for (const auto& p : ritardando)
        points.push_back(p.tick);
    const int end = endTick();
    points.push_back(end);
    std::sort(points.begin(), points.end());

    double seconds = 0.0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
    {
        const double l = points[i];
        const double m = points[i + 1];
        const double upTo = std::min(x, m);
        if (l < upTo)
        {
            seconds += secondsOver(l, upTo);
            if (x <= m)
                break;
        }
        else if (x <= l)
        {
            break;
        }
    }

    // The loop stops at the end tick; the remainder runs at the tempo found there, including the
    // last ritardando factor.
    if (x > static_cast<double>(end))
        seconds += secondsOver(static_cast<double>(end), x);
    return seconds;
}

//==============================================================================
// BarGrid queries

int BarGrid::barAtTick(int tick) const noexcept
{
    if (starts.empty() || tick <= 0)
        return 0;
    // upper_bound finds the first bar starting after the tick, so the bar before it contains the
    // tick; a tick equal to a bar start belongs to that bar.
    const auto it = std::upper_bound(starts.begin(), starts.end(), tick);
    return std::max(static_cast<int>(it - starts.begin()) - 1, 0);
}

int BarGrid::barStart(int bar) const noexcept
{
    if (starts.empty() || bar < 0)
        return 0;
    if (bar < size())
        return starts[static_cast<std::size_t>(bar)];
    const int lastLength = lengths.empty() ? 0 : lengths.back();
    return saturate(static_cast<std::int64_t>(starts.back()) + lastLength);
}

int BarGrid::barLength(int bar) const noexcept
{
    if (lengths.empty())
        return 1920;
    if (bar < 0)
        return lengths.front();
    if (bar < static_cast<int>(lengths.size()))
        return lengths[static_cast<std::size_t>(bar)];
    return lengths.back();
}

//==============================================================================
// Building

FormTimeline buildFormTimeline(const Form& form, int baseTempo, int defaultNum, int defaultDen, int ppq, int key, bool minor)
{
    FormTimeline tl;
    tl.ppq = ppq < 1 ? defaultPpq : ppq;
    if (form.sections.empty())
        return tl;

    const int base = baseTempo < 1 ? 100 : baseTempo;
    const int defNum = defaultNum < 1 ? 4 : defaultNum;
    const int defDen = defaultDen < 1 ? 4 : defaultDen;
    const int n = static_cast<int>(form.sections.size());

    std::int64_t start = 0, barCount = 0, beatCount = 0;
    tl.entries.reserve(form.sections.size());
    for (int i = 0; i < n; ++i)
    {
        const auto& s = form.sections[static_cast<std::size_t>(i)];
        TimelineEntry e;
        e.startTick = saturate(start);
        e.bars = std::max(s.bars, 1);
        e.numerator = sectionMetreValue(s.meterNum, defNum);
        e.denominator = sectionMetreValue(s.meterDen, defDen);
        e.ticksPerBar = ticksPerBar(tl.ppq, e.numerator, e.denominator);
        // Beats are whole quarter notes, not metre denominators: a 720-tick bar at ppq 480 counts
        // as 1 beat.
        e.beatsPerBar = std::max(e.ticksPerBar / tl.ppq, 1);

        int bpm;
        if (s.tempo >= 1)
        {
            bpm = std::min(s.tempo, maxTempo);
        }
        else
        {
            // Without a tempo of its own, a section rises from the base towards 12 % above it, and
            // the last one drops to 92 %. Base 100 with three sections gives 100, 106 and 92. A
            // single section counts as the last, which also avoids dividing by n - 1 = 0.
            const double factor = (i == n - 1) ? 0.92 : 1.0 + 0.12 * static_cast<double>(i) / static_cast<double>(n - 1);
            const double product = static_cast<double>(base) * factor;
            // The limit is tested on the double, before rounding, so a huge base tempo never
            // reaches the int conversion.
            bpm = product >= static_cast<double>(maxTempo) ? maxTempo : static_cast<int>(std::lround(product));
        }
        e.bpm = std::max(bpm, minTempo);

        e.key = pitchClassOf(static_cast<int>((static_cast<std::int64_t>(key) + s.transp) % 12));
        e.minor = minor ? 1 : 0;
        tl.entries.push_back(e);

        // Advances by the unsaturated 64-bit value, so clamping a stored start does not disturb
        // the sum.
        start += static_cast<std::int64_t>(e.bars) * e.ticksPerBar;
        barCount += e.bars;
        beatCount += static_cast<std::int64_t>(e.bars) * e.beatsPerBar;
    }
    tl.totalBars = saturate(barCount);
    tl.totalBeats = saturate(beatCount);

    if (tl.totalBars >= 4)
    {
        const auto& last = tl.entries.back();
        // The slowdown stays inside the last section: a one-bar ending slows over one bar even
        // when the form is long.
        const std::int64_t span = static_cast<std::int64_t>(std::min(last.bars, 2)) * last.ticksPerBar;
        const std::int64_t step = std::max(tl.ppq, 1);
        // One point per quarter note, and at least one. A span of 3840 ticks at ppq 480 gives 8
        // points, with factors falling from 0.9625 to 0.7.
        const std::int64_t count = std::max<std::int64_t>(span / step, 1);
        const std::int64_t end = tl.endTick();
        tl.ritardando.reserve(static_cast<std::size_t>(count));
        for (std::int64_t j = 0; j < count; ++j)
        {
            RitardandoPoint p;
            p.tick = saturate(end - span + j * step);
            p.factor = 1.0 - static_cast<double>(j + 1) * 0.3 / static_cast<double>(count);
            tl.ritardando.push_back(p);
        }
    }

    // Must come after the entries and ritardando are filled, since secondsAtTick reads both.
    tl.totalSeconds = tl.secondsAtTick(static_cast<double>(tl.endTick()));
    return tl;
}

BarGrid buildBarGrid(const Form& form, int ppq, int defaultNum, int defaultDen)
{
    BarGrid grid;
    const int q = ppq < 1 ? defaultPpq : ppq;
    const int defNum = defaultNum < 1 ? 4 : defaultNum;
    const int defDen = defaultDen < 1 ? 4 : defaultDen;

    std::int64_t start = 0;
    for (const auto& s : form.sections)
    {
        // Uses the same metre fallbacks and one-bar minimum as buildFormTimeline, so bar starts
        // and section starts agree.
        const int length = ticksPerBar(q, sectionMetreValue(s.meterNum, defNum), sectionMetreValue(s.meterDen, defDen));
        const int bars = std::max(s.bars, 1);
        for (int b = 0; b < bars; ++b)
        {
            grid.starts.push_back(saturate(start));
            grid.lengths.push_back(length);
            start += length;
        }
    }
    return grid;
}
}
