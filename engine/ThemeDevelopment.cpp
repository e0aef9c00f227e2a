/*
 * Turns a form into a per-bar intensity curve, and a melody plus a form into the guide line. For
 * each statement, developTheme copies the melody, scales its rhythm, alters its pitches and places
 * the notes bar by bar on the grid; a final sort and two passes then leave one note at a time.
 * Pitches are altered as scale steps: scaleStepOf takes a pitch apart and pitchFromStep puts it
 * together again. Tick arithmetic runs in 64 bits and is narrowed by toInt when notes are placed.
 */
#include "engine/ThemeDevelopment.h"

#include "engine/Metre.h"
#include "engine/Scales.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace engine
{
namespace
{
using i64 = std::int64_t;

// Rounds down where C++ division rounds towards zero: -1 by 12 gives -1, so pitches below the key
// land in the octave beneath it.
i64 floorDiv(i64 a, i64 b) noexcept
{
    i64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

i64 ceilDiv(i64 a, i64 b) noexcept { return -floorDiv(-a, b); }

/** Nearest integer, halves away from zero. */
i64 roundAway(double v) noexcept { return static_cast<i64>(std::round(v)); }

int toInt(i64 v) noexcept
{
    return static_cast<int>(std::clamp<i64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

/** Snaps a tick value scaled by `factor` to the grid step `w`. */
i64 snapScaled(i64 value, double factor, i64 w) noexcept
{
    return roundAway(static_cast<double>(value) * factor / static_cast<double>(w)) * w;
}

struct ScaleStep
{
    i64 step = 0;
    int alteration = 0;
};

// Numbers scale degrees continuously across octaves and keeps the chromatic remainder. With key 0
// and the major scale, pitch 63 is octave 5, remainder 3: step 36 (degree 2 of octave 5) with
// alteration 1.
ScaleStep scaleStepOf(int pitch, int key, const std::vector<int>& degrees) noexcept
{
    const i64 g = static_cast<i64>(pitch) - key;
    const i64 octave = floorDiv(g, 12);
    const int r = static_cast<int>(g - 12 * octave);
    int index = 0;
    for (int i = 0; i < static_cast<int>(degrees.size()); ++i)
        if (degrees[static_cast<std::size_t>(i)] <= r)
            index = i;
    ScaleStep s;
    s.step = index + octave * static_cast<i64>(degrees.size());
    s.alteration = r - degrees[static_cast<std::size_t>(index)];
    return s;
}

// Inverse of scaleStepOf when given the same degrees; another list of equal length changes the
// mode. Step 37 with key 0 is 64 in major and 63 in natural minor.
i64 pitchFromStep(i64 step, int alteration, int key, const std::vector<int>& target) noexcept
{
    const i64 m = static_cast<i64>(target.size());
    const i64 q = floorDiv(step, m);
    return target[static_cast<std::size_t>(step - q * m)] + 12 * q + alteration + key;
}

int foldGuidePitch(i64 pitch) noexcept
{
    // The range spans five octaves, so lowering a high pitch cannot push it under 36: 100 becomes
    // 88.
    if (pitch < 36)
        pitch += 12 * ceilDiv(36 - pitch, 12);
    if (pitch > 96)
        pitch -= 12 * ceilDiv(pitch - 96, 12);
    return static_cast<int>(std::clamp<i64>(pitch, 36, 96));
}
}

//==============================================================================
// Intensity

double sectionLevel(const Seccion& section) noexcept
{
    if (section.dyn >= 1)
        return (std::min(section.dyn, 6) - 1) * 0.17 + 0.08;
    if (section.intensity <= 0)
        return 0.22;
    if (section.intensity == 1)
        return 0.5;
    return 0.82;
}

IntensityCurve buildIntensityCurve(const Form& form)
{
    IntensityCurve curve;
    if (form.sections.empty())
        return curve;

    i64 total = 0;
    for (const auto& s : form.sections)
        total += s.bars;
    if (total <= 0)
        return curve;

    const auto n = form.sections.size();
    const double N = static_cast<double>(total);
    i64 a = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto& section = form.sections[i];
        const double own = sectionLevel(section);
        const bool hasNext = i + 1 < n;
        const double next = hasNext ? sectionLevel(form.sections[i + 1]) : own;
        const int B = section.bars;
        for (int j = 0; j < B; ++j, ++a)
        {
            // The bar is measured at its middle, as a share of the whole form.
            const double d = (static_cast<double>(a) + 0.5) / N;
            // The arch climbs to 1 at 68 % of the piece and then falls towards 0.25 at the end.
            const double arch = d <= 0.68 ? std::pow(d / 0.68, 1.4) : 1.0 - 0.75 * std::pow((d - 0.68) / 0.32, 1.3);
            double f = own;
            if (hasNext && B > 2)
            {
                // The last two bars lean towards the next section: from 0.22 to 0.82 they take
                // 0.418 and 0.616 before the arch is mixed in. Sections of one or two bars keep
                // their own level.
                if (B - j == 2)
                    f += (next - f) * 0.33;
                else if (B - j == 1)
                    f += (next - f) * 0.66;
            }
            // Explicit dynamics outweigh the arch more strongly than a texture level does.
            const double v = section.dyn < 1 ? 0.55 * f + 0.45 * arch : 0.8 * f + 0.2 * arch;
            curve.push_back(std::clamp(v, 0.0, 1.0));
        }
    }
    return curve;
}

double intensityOrDefault(const IntensityCurve& curve, int bar, double fallback) noexcept
{
    if (bar < 0 || bar >= static_cast<int>(curve.size()))
        return fallback;
    return curve[static_cast<std::size_t>(bar)];
}

int intensityAtBar(const Form& form, int bar) noexcept
{
    if (bar < 0)
        return 1;
    i64 first = 0;
    for (const auto& s : form.sections)
    {
        if (bar >= first && bar < first + s.bars)
            return s.intensity;
        first += s.bars;
    }
    return 1;
}

//==============================================================================
// Theme development

double rhythmFactorForVariation(int variationType) noexcept
{
    switch (variationType)
    {
        case 1: return 2.0;
        case 2: return 0.5;
        case 3: return 1.5;
        default: return 1.0;
    }
}

NoteList developTheme(const Melody& melody, const Form& form, const BarGrid& grid, int key)
{
    NoteList result;
    if (melody.notes.empty())
        return result;

    const int ppq = std::max(1, melody.ppq);
    const i64 M = std::max(1, ticksPerBar(ppq, melody.timeNum, melody.timeDen));
    const i64 T = std::max<i64>(1, M * static_cast<i64>(melody.bars));
    // A sixteenth note, at least one tick because it is used as a divisor and as the shortest
    // duration.
    const i64 w = std::max(1, ppq / 4);
    const std::vector<int> baseDegrees = scaleDegrees(melody.scale);
    const int k = pitchClassOf(key);
    // Inversion mirrors steps around the melody's first note, so the axis is twice its step: with
    // a first step of 35, step 37 becomes 70 - 37 = 33.
    const i64 axis = 2 * scaleStepOf(melody.notes.front().pitch, k, baseDegrees).step;

    i64 firstBar = 0;
    for (std::size_t i = 0; i < form.sections.size(); ++i)
    {
        const auto& section = form.sections[i];
        const int firstIndex = toInt(firstBar);
        const i64 S = grid.barStart(firstIndex);
        const i64 E = grid.barStart(toInt(firstBar + section.bars));
        // The first bar's length stands for the section's whole metre.
        const i64 K = std::max(1, grid.barLength(firstIndex));
        firstBar += section.bars;

        const int t = static_cast<int>(i % 4);
        const double u = rhythmFactorForVariation(t);
        const std::vector<int> sectionDegrees = scaleDegrees(form.scaleForSection(static_cast<int>(i), melody.scale));
        // Only scales with equally many degrees are exchanged, since a step number means another
        // octave when the count differs: step 35 is octave 5 in a seven-note scale but octave 7 in
        // a five-note one.
        const bool remap = sectionDegrees.size() == baseDegrees.size() && sectionDegrees != baseDegrees;
        const std::vector<int>& target = remap ? sectionDegrees : baseDegrees;
        const bool rebuild = t == 1 || t == 2 || remap;

        // A statement spans the melody's bars times the rhythm factor, each
        // melody bar taking one bar of the section's own metre.
        const double barRatio = static_cast<double>(K) / static_cast<double>(M);
        // The lower bound w keeps L positive, so the statement loop below always advances.
        const i64 L = std::max(w, roundAway(static_cast<double>(T) * u * barRatio));

        for (i64 b = 0; S + b * L < E; ++b)
        {
            NoteList copy = melody.notes;
            // Only every second statement of a retrograde section runs backwards; the others keep
            // the melody's order.
            if (t == 3 && (b % 2) == 1)
            {
                std::reverse(copy.begin(), copy.end());
                // A note's old end becomes its new start: with T 7680, a note at 0 lasting 480
                // moves to 7200. The list was reversed too, so that a melody in time order stays
                // in time order.
                for (auto& n : copy)
                    n.start = toInt(std::max<i64>(0, T - n.duration - n.start));
            }

            struct Scaled
            {
                Note note;
                i64 start;
                i64 duration;
            };
            std::vector<Scaled> scaled;
            scaled.reserve(copy.size());
            for (const auto& n : copy)
            {
                // Times are still in the melody's own metre here; the change to the section's bar
                // length follows at placement.
                Scaled s { n, snapScaled(n.start, u, w), std::max(w, snapScaled(n.duration, u, w)) };
                i64 pitch = n.pitch;
                if (rebuild)
                {
                    ScaleStep st = scaleStepOf(n.pitch, k, baseDegrees);
                    if (t == 1)
                        st.step = axis - st.step;
                    else if (t == 2)
                        st.step = st.step + (b % 3) + 1;
                    pitch = pitchFromStep(st.step, st.alteration, k, target);
                }
                // The transposition is added in semitones after the scale mapping, so it does not
                // depend on the mode.
                s.note.pitch = foldGuidePitch(pitch + section.transp);
                s.note.part = guidePart;
                scaled.push_back(s);
            }

            const i64 P = S + b * L;
            // The window ends at the next statement or at the section end, whichever comes first.
            const i64 F = std::min(S + (b + 1) * L, E);
            if (scaled.empty() || P >= F)
                continue;

            const i64 count = std::max<i64>(1, ceilDiv(F - P, K));
            for (i64 x = 0; x < count && P + x * K < F; ++x)
            {
                const i64 barPos = P + x * K;
                std::size_t placedInBar = 0;
                for (const auto& s : scaled)
                {
                    // Melody bar x, in scaled time, fills section bar x; notes of other bars wait
                    // for their own pass.
                    if (s.start < x * M || s.start >= (x + 1) * M)
                        continue;
                    i64 offset = s.start - x * M;
                    i64 duration = s.duration;
                    if (K != M)
                    {
                        // The position is scaled within the bar: going from a bar of 1920 to one
                        // of 1440 with w 120, offset 960 becomes 720.
                        offset = snapScaled(offset, barRatio, w);
                        duration = std::max(w, snapScaled(duration, barRatio, w));
                    }
                    // Snapping can push a late note onto the next barline: 1800 in a bar of 1920
                    // scaled to 480 gives 450, which snaps to 480. It is left out, with the notes
                    // after it in this bar.
                    if (offset >= K)
                        break;
                    const i64 start = barPos + std::max<i64>(0, offset);
                    if (start >= F)
                        continue; // past the statement's window
                    duration = std::min(duration, std::max<i64>(1, F - start));
                    Note placed = s.note;
                    placed.start = toInt(start);
                    placed.duration = toInt(duration);
                    result.push_back(placed);
                    ++placedInBar;
                }
                // In a changed metre the bar's last note is stretched or cut to the barline or
                // window end. The count ensures that back() is a note of this bar.
                if (K != M && placedInBar > 0)
                {
                    Note& last = result.back();
                    const i64 barEnd = std::min(barPos + K, F);
                    last.duration = toInt(std::max<i64>(1, barEnd - last.start));
                }
            }
        }
    }

    // The sort must be stable: notes with equal starts keep their placing order, which decides the
    // one that survives below.
    std::stable_sort(result.begin(), result.end(), [](const Note& a, const Note& b) { return a.start < b.start; });

    // One note per start: of notes sharing a start the later one stays.
    NoteList line;
    line.reserve(result.size());
    for (std::size_t i = 0; i < result.size(); ++i)
        if (i + 1 == result.size() || result[i + 1].start != result[i].start)
            line.push_back(result[i]);

    // Starts are now distinct and rising, so cutting each overlap at the next start makes the line
    // monophonic: a note at 0 lasting 960 before one at 480 is cut to 480.
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
    {
        const i64 end = static_cast<i64>(line[i].start) + line[i].duration;
        if (line[i + 1].start < end)
            line[i].duration = std::max(1, line[i + 1].start - line[i].start);
    }
    return line;
}
}
