/*
 * Answers questions about a tick of the piece, such as its intensity, phrase position, dynamics,
 * role and nearness to an ending, from tables prepared once. buildPerformanceContext fills those
 * tables from the form and the guide line, and the const lookups then map a tick to a bar through
 * the bar grid or search the phrases. The per-bar lists and the grid must therefore count bars
 * alike. Lookups that find nothing return a neutral default.
 */
#include "engine/PerformanceContext.h"

#include "engine/Arranger.h"
#include "engine/ThemeDevelopment.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace engine
{
namespace
{
constexpr double pi = 3.14159265358979323846;
}

int roundToInt(double value) noexcept
{
    // NaN is the one value unequal to itself. It and the limits below are handled first because
    // converting an out-of-range double to int is undefined.
    if (! (value == value))
        return 0;
    const double r = std::round(value);
    if (r >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (r <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(r);
}

//==============================================================================
int PerformanceContext::familyOf(int part) noexcept { return partFamily(part); }

int PerformanceContext::msToTicks(int ms, int tick) const noexcept
{
    if (ms == 0)
        return 0;
    // Tempo 120, 65 ms and 480 ppq give 62.4, so 62 ticks. The sign is put back at the end, so
    // early and late offsets round alike, and a nonzero ms moves by at least one tick.
    const double magnitude = static_cast<double>(timeline.tempoAtTick(tick)) * std::abs(static_cast<double>(ms))
                             * static_cast<double>(ppq) / 60000.0;
    const double truncated = std::trunc(magnitude + 0.5);
    const int n = truncated >= static_cast<double>(INT_MAX) ? INT_MAX : std::max(1, static_cast<int>(truncated));
    return ms < 0 ? -n : n;
}

double PerformanceContext::intensityAtTick(int tick) const noexcept
{
    if (intensity.empty() || barGrid.size() == 0)
        return 0.5;
    const int b = barGrid.barAtTick(tick);
    if (b >= static_cast<int>(intensity.size()))
        return intensity.back();
    const double value = intensity[static_cast<std::size_t>(b)];
    if (b + 1 >= static_cast<int>(intensity.size()))
        return value;
    const double next = intensity[static_cast<std::size_t>(b) + 1];
    // Glides linearly to the next bar's value: with bars at 0.4 and 0.8, the middle of the first
    // gives 0.6. The last bar holds its value.
    const double fraction = std::clamp(
        (static_cast<double>(tick) - barGrid.barStart(b)) / static_cast<double>(std::max(1, barGrid.barLength(b))), 0.0, 1.0);
    return value + (next - value) * fraction;
}

const Phrase* PerformanceContext::phraseAt(int tick) const noexcept
{
    // The last phrase of the leading run of phrases that start at or before the tick.
    const auto firstAfter = std::partition_point(phrases.begin(), phrases.end(),
                                                 [tick](const Phrase& p) { return p.start <= tick; });
    // The binary search needs phrases ordered by start, as buildGuidePhrases appends them. A
    // phrase includes its start but not its end.
    if (firstAfter == phrases.begin())
        return nullptr;
    const Phrase* found = &*(firstAfter - 1);
    if (tick < found->end)
        return found;
    return nullptr;
}

double PerformanceContext::phraseArch(int tick) const noexcept
{
    const Phrase* p = phraseAt(tick);
    if (p == nullptr)
        return 0.0;
    // Half a cosine wave rises from 0 at the phrase start to 1 at the peak, and another falls back
    // to 0 at the end. Halfway up the value is 0.5.
    if (tick <= p->peak)
        return 0.5 - 0.5 * std::cos(pi * (static_cast<double>(tick) - p->start) / std::max(1, p->peak - p->start));
    return 0.5 + 0.5 * std::cos(pi * (static_cast<double>(tick) - p->peak) / std::max(1, p->end - p->peak));
}

double PerformanceContext::intensityShareAt(int tick) const noexcept
{
    // An intensity of 0.5 gives 0.44 at a phrase edge and 0.60 at its peak.
    return std::clamp(0.16 * phraseArch(tick) + intensityAtTick(tick) - 0.06, 0.0, 1.0);
}

int PerformanceContext::barDynamicsAt(int tick) const noexcept
{
    const int b = barGrid.barAtTick(tick);
    // Outside the form the answer is 0, automatic, which makes performPartNotes follow the
    // intensity curve.
    if (b < 0 || b >= static_cast<int>(barDynamics.size()))
        return 0;
    return barDynamics[static_cast<std::size_t>(b)];
}

int PerformanceContext::roleAt(int part, int tick) const noexcept
{
    if (part >= 0 && part < static_cast<int>(rolePlan.size()) && ! rolePlan[static_cast<std::size_t>(part)].empty())
    {
        const auto& list = rolePlan[static_cast<std::size_t>(part)];
        int s = 0;
        if (! barSections.empty())
        {
            // Ticks outside the form take the section of the first or last bar. A section index
            // past the end of the role list uses its last entry: with roles 1, 2, section 3 gets
            // 2.
            const int b = std::clamp(barGrid.barAtTick(tick), 0, static_cast<int>(barSections.size()) - 1);
            s = barSections[static_cast<std::size_t>(b)];
        }
        return list[static_cast<std::size_t>(std::min(std::max(s, 0), static_cast<int>(list.size()) - 1))];
    }
    return (part == 11 || part == guidePart) ? roleLead : roleNormal;
}

bool PerformanceContext::isNearSectionEnd(int tick) const noexcept
{
    // An eighth of the bar, 240 ticks in a bar of 1920, counted on both sides of the section end
    // and exclusive.
    const int limit = std::max(1, barGrid.barLength(barGrid.barAtTick(tick)) / 8);
    for (const int e : sectionEnds)
        if (std::llabs(static_cast<long long>(e) - tick) < limit)
            return true;
    return false;
}

bool PerformanceContext::isPhraseOrSectionEnd(int tick) const noexcept
{
    // A quarter of a beat, 120 ticks at 480 ppq, inclusive here, unlike the section test.
    const int limit = std::max(1, ppq / 4);
    for (const auto& p : phrases)
        if (std::llabs(static_cast<long long>(p.end) - tick) <= limit)
            return true;
    return isNearSectionEnd(tick);
}

int PerformanceContext::articulationSetting(int part) const noexcept
{
    if (part < 0 || part >= static_cast<int>(articulationSettings.size()))
        return 0;
    return articulationSettings[static_cast<std::size_t>(part)];
}

//==============================================================================
std::vector<Phrase> buildGuidePhrases(const Form& form, const BarGrid& grid, const NoteList& guide)
{
    // Phrases are cut within each section, so none crosses a section boundary.
    std::vector<Phrase> phrases;
    long long running = 0;
    for (const auto& section : form.sections)
    {
        const int n = section.bars;
        int first = 0;
        while (first < n)
        {
            // Four bars at a time, but a single leftover bar joins the phrase before it: 9 bars
            // become 4 + 5, while 6 become 4 + 2.
            int take = std::min(4, n - first);
            if (n - first - take == 1)
                ++take;
            const long long firstBar = running + first;
            const int start = grid.barStart(static_cast<int>(std::clamp<long long>(firstBar, INT_MIN, INT_MAX)));
            const int end = grid.barStart(static_cast<int>(std::clamp<long long>(firstBar + take, INT_MIN, INT_MAX)));
            const int len = std::max(1, end - start);

            // Without a guide note in the phrase the peak lies at 60 %. Otherwise it is the middle
            // of the highest note, the first in the list when several share the pitch.
            int peak = start + static_cast<int>(std::trunc(0.6 * len));
            const Note* highest = nullptr;
            for (const auto& note : guide)
                if (note.start >= start && note.start < end && (highest == nullptr || note.pitch > highest->pitch))
                    highest = &note;
            if (highest != nullptr)
                peak = highest->start + highest->duration / 2;
            // Leaves room for both slopes of the arch: a phrase of 7680 ticks from 0 keeps its
            // peak within 1536..6583.
            peak = std::max(start + len / 5, std::min(peak, end - len / 7));

            phrases.push_back({ start, end, peak });
            first += take;
        }
        running += n;
    }
    return phrases;
}

// The order matters: ppq is settled before the timeline and grid use it, the section ends read the
// timeline, and the phrases need the grid.
PerformanceContext buildPerformanceContext(const Form& form, const NoteList& guide, int ppq, int numerator, int baseTempo,
                                           int denominator, std::vector<int> articulationSettings,
                                           std::vector<std::vector<int>> rolePlan)
{
    PerformanceContext ctx;
    ctx.ppq = ppq < 1 ? defaultPpq : ppq;
    const int tempo = baseTempo < 1 ? 112 : baseTempo;
    ctx.timeline = buildFormTimeline(form, tempo, std::max(1, numerator), denominator, ctx.ppq, 0, false);
    ctx.barGrid = buildBarGrid(form, ctx.ppq, numerator, denominator);

    // One entry per bar across all sections, so that a bar number from the grid indexes both lists
    // directly.
    for (std::size_t s = 0; s < form.sections.size(); ++s)
        for (int b = 0; b < form.sections[s].bars; ++b)
        {
            ctx.barDynamics.push_back(form.sections[s].dyn);
            ctx.barSections.push_back(static_cast<int>(s));
        }
    // Computed in 64 bits before clamping: a section of 4 bars of 1920 starting at 0 ends at 7680.
    for (const auto& e : ctx.timeline.entries)
        ctx.sectionEnds.push_back(static_cast<int>(std::clamp<long long>(
            static_cast<long long>(e.startTick) + static_cast<long long>(e.bars) * e.ticksPerBar, INT_MIN, INT_MAX)));

    ctx.intensity = buildIntensityCurve(form);
    ctx.phrases = buildGuidePhrases(form, ctx.barGrid, guide);
    ctx.articulationSettings = std::move(articulationSettings);
    ctx.rolePlan = std::move(rolePlan);
    return ctx;
}
}
