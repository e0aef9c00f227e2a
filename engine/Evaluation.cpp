/*
 * Turns the notes of a score into eight marks in 0..1 and a weighted total. evaluateArrangement
 * gathers note counts, registers, onsets and notes per section in one pass over the parts, then
 * calls the helpers for the marks that need a closer look: which instrument groups play, and how
 * close the other voices come to the guide. Parts are addressed by fixed index, so reordering the
 * part lists changes familiesMark and clarityMark. No state outlives a call.
 */
#include "engine/Evaluation.h"

#include "engine/FormTimeline.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace engine
{
namespace
{
double clamp01(double v) noexcept { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// Notes that merely touch do not overlap: one ending at tick 480 and one starting there give
// false. The sums are made in 64 bits so that a late start plus a long duration cannot overflow
// int.
bool overlaps(const Note& a, const Note& b) noexcept
{
    return static_cast<long long>(a.start) < static_cast<long long>(b.start) + b.duration
           && static_cast<long long>(b.start) < static_cast<long long>(a.start) + a.duration;
}

// An index outside the score counts as silent, so a score with fewer part lists can still be asked
// about any part.
bool hasNotes(const Score& score, int part)
{
    return part >= 0 && part < static_cast<int>(score.size()) && ! score[static_cast<size_t>(part)].empty();
}

int countPlaying(const Score& score, int first, int last)
{
    int n = 0;
    for (int p = first; p <= last; ++p)
        n += hasNotes(score, p) ? 1 : 0;
    return n;
}

struct StyleTargets
{
    double notesPerBar;
    double notesPerBarPerPart;
};

// Any style without a row of its own gets the last pair.
StyleTargets targetsFor(int style) noexcept
{
    if (style == 10)
        return { 12.7, 0.45 };
    if (style == 8)
        return { 37.0, 1.05 };
    return { 22.1, 0.75 };
}

// The five weights add up to 1. Parts 13 and 14 count both in strings and in lowStrings, so each
// is worth 0.28 / 5 + 0.22 / 2 = 0.166 of the mark.
double familiesMark(const Score& score, int style)
{
    const double strings = countPlaying(score, 10, 14) / 5.0;
    const double lowStrings = countPlaying(score, 13, 14) * 0.5;
    const double winds = countPlaying(score, 0, 3) * 0.25;
    double brass = countPlaying(score, 4, 6) / 3.0;
    double bassAndTimpani = countPlaying(score, 7, 8) * 0.5;

    // For the other styles brass becomes a cost: silent brass gives 1.0, one part of three 0.83,
    // all three 0.5.
    const bool expectsBrass = style == 2 || style == 4 || style == 8 || style == 9 || style == 11;
    if (! expectsBrass)
        brass = 1.0 - 0.5 * brass;
    if (style == 5 || style == 10)
        bassAndTimpani = 1.0 - 0.4 * bassAndTimpani;

    return clamp01(0.28 * strings + 0.22 * lowStrings + 0.14 * winds + 0.14 * brass + 0.22 * bassAndTimpani);
}

// The guide is marked down when other voices sound within a whole tone of it.
// Each note of every part but the double basses is compared with the first
// guide note that overlaps it; a guide note is never compared with itself.
double clarityMark(const Score& score, long long totalNotes)
{
    const long long guideNotes = hasNotes(score, guidePart) ? static_cast<long long>(score[guidePart].size()) : 0;
    const double share = static_cast<double>(guideNotes) / static_cast<double>(std::max(1LL, totalNotes));
    double base = 0.55 - 2.0 * std::max(0.0, 0.18 - std::abs(share - 0.06));
    if (share > 0.015)
        base += 0.25;
    base = clamp01(base);

    // Leaving here also protects the index below, since the score may have no list at guidePart.
    if (guideNotes == 0)
        return base;

    const auto& guide = score[guidePart];
    // A guide ordered by start is searched from the first note whose running
    // latest end passes the note's start, up to the first that starts after
    // its end; any other guide is scanned whole. The first overlap is the same.
    const bool ordered = std::is_sorted(guide.begin(), guide.end(),
                                        [](const Note& a, const Note& b) { return a.start < b.start; });
    // Entry i is the latest end among guide notes 0..i, so the values never fall and can be binary
    // searched even when a long note outlasts later ones. Ends of 960 and 600 are stored as 960,
    // 960; a note starting at 700 still finds the first guide note.
    std::vector<long long> latestEnd;
    latestEnd.reserve(guide.size());
    for (const auto& g : guide)
        latestEnd.push_back(
            std::max(latestEnd.empty() ? LLONG_MIN : latestEnd.back(), static_cast<long long>(g.start) + g.duration));

    long long overlapCount = 0, clashes = 0;
    for (size_t p = 0; p < score.size(); ++p)
    {
        if (p == 15)
            continue;
        const auto& notes = score[p];
        for (size_t n = 0; n < notes.size(); ++n)
        {
            const Note& note = notes[n];
            const long long noteEnd = static_cast<long long>(note.start) + note.duration;
            size_t first = 0;
            if (ordered)
                first = static_cast<size_t>(
                    std::upper_bound(latestEnd.begin(), latestEnd.end(), static_cast<long long>(note.start)) - latestEnd.begin());
            for (size_t g = first; g < guide.size(); ++g)
            {
                // In an ordered guide the notes after this one start no earlier, so none of them
                // can overlap either.
                if (ordered && guide[g].start >= noteEnd)
                    break;
                if (p == static_cast<size_t>(guidePart) && g == n)
                    continue;
                if (! overlaps(note, guide[g]))
                    continue;
                ++overlapCount;
                if (std::abs(note.pitch - guide[g].pitch) <= 2)
                    ++clashes;
                // Stopping here counts a note at most once, however many guide notes it spans.
                break;
            }
        }
    }
    // With a base of 0.8 and one clash in four overlaps the mark is 0.8 * (1 - 0.1625) = 0.67. If
    // every overlap clashes, 35 percent of the base remains; without overlaps the base stands.
    return clamp01(base * (1.0 - 0.65 * static_cast<double>(clashes) / static_cast<double>(std::max(1LL, overlapCount))));
}
}

int countDistinctDurations(const Score& score)
{
    std::vector<int> durations;
    for (const auto& part : score)
        for (const auto& note : part)
            durations.push_back(note.duration);
    // std::unique removes only neighbouring equals, so the sort must come first.
    std::sort(durations.begin(), durations.end());
    return static_cast<int>(std::unique(durations.begin(), durations.end()) - durations.begin());
}

ArrangementQuality evaluateArrangement(const Score& score, int style, const Form& form, int ppq, int defaultNum, int defaultDen)
{
    ArrangementQuality q;
    if (score.empty() || form.sections.empty())
        return q;

    const int quarter = ppq < 1 ? defaultPpq : ppq;
    const BarGrid grid = buildBarGrid(form, quarter, defaultNum, defaultDen);
    const double bars = static_cast<double>(std::max(1, grid.size()));

    const size_t sectionCount = form.sections.size();
    // First bar of each section. A section with fewer than one bar is counted as one, which keeps
    // the starts strictly rising for the search below: 8, 0 and 8 bars start at 0, 8 and 9.
    std::vector<int> sectionStartBar(sectionCount, 0);
    for (size_t s = 1; s < sectionCount; ++s)
        sectionStartBar[s] = sectionStartBar[s - 1] + std::max(1, form.sections[s - 1].bars);

    long long total = 0, longNotes = 0;
    bool low = false, middle = false, high = false;
    std::vector<int> onsets;
    std::vector<long long> perSection(sectionCount, 0);
    int playingParts = 0;

    for (const auto& part : score)
    {
        if (! part.empty())
            ++playingParts;
        for (const auto& note : part)
        {
            ++total;
            if (note.duration >= quarter)
                ++longNotes;
            if (note.pitch < 52)
                low = true;
            else if (note.pitch <= 75)
                middle = true;
            else
                high = true;
            onsets.push_back(note.start);

            const int bar = grid.barAtTick(note.start);
            // Finds the last section that starts at or before the bar: with starts 0, 8, 16, bar 8
            // belongs to section 1. Bars past the end go to the last section.
            const auto it = std::upper_bound(sectionStartBar.begin(), sectionStartBar.end(), bar);
            const size_t section = it == sectionStartBar.begin() ? 0 : static_cast<size_t>(it - sectionStartBar.begin()) - 1;
            ++perSection[section];
        }
    }

    // The most notes that start on one tick.
    long long largestOnset = 0;
    std::sort(onsets.begin(), onsets.end());
    for (size_t i = 0; i < onsets.size();)
    {
        size_t j = i;
        while (j < onsets.size() && onsets[j] == onsets[i])
            ++j;
        largestOnset = std::max(largestOnset, static_cast<long long>(j - i));
        i = j;
    }
    const double parts = static_cast<double>(std::max<size_t>(1, score.size()));
    const double notes = static_cast<double>(total);
    const StyleTargets target = targetsFor(style);

    // Each 18 notes per bar away from the target cost the whole mark: 31.1 against 22.1 gives 0.5.
    // The second term takes 0.01 for each note by which the fullest onset exceeds the target plus
    // 12.
    q.polifonia = clamp01(1.0 - std::abs(notes / bars - target.notesPerBar) / 18.0
                          - 0.01 * std::max(0.0, static_cast<double>(largestOnset) - target.notesPerBar - 12.0));
    q.densidad = clamp01(1.0 - std::abs(notes / (bars * parts) - target.notesPerBarPerPart));
    // The last quarter needs all three registers, so two of them give 0.5 and three give 1.0.
    q.equilibrioRegistro = (low ? 0.25 : 0.0) + (middle ? 0.25 : 0.0) + (high ? 0.25 : 0.0)
                           + (low && middle && high ? 0.25 : 0.0);
    q.cobertura = clamp01(playingParts / parts);
    q.familias = familiesMark(score, style);
    q.claridad = clarityMark(score, total);
    // The second term shrinks as durations multiply and is gone at 12 different ones.
    q.articulacion = clamp01(0.65 * static_cast<double>(longNotes) / std::max(1.0, notes)
                             + 0.35 * (1.0 - std::min(1.0, countDistinctDurations(score) / 12.0)));

    if (sectionCount >= 2)
    {
        double change = 0.0;
        double previous = 0.0;
        for (size_t s = 0; s < sectionCount; ++s)
        {
            const double density = static_cast<double>(perSection[s]) / std::max(1, form.sections[s].bars);
            // Capping each step at 1 keeps one abrupt change from standing in for several.
            // Densities 10, 10.5 and 14 add 0.5 + 1, which gives 0.35 + 0.65 * 0.75 = 0.84.
            if (s > 0)
                change += std::min(1.0, std::abs(density - previous));
            previous = density;
        }
        q.desarrollo = clamp01(0.35 + 0.65 * change / static_cast<double>(sectionCount - 1));
    }
    else
    {
        // A single section has no neighbour to compare with, so it gets a fixed middle value.
        q.desarrollo = 0.5;
    }

    // The weights add up to 1, which keeps the total in 0..1; changing one means adjusting
    // another.
    q.total = 0.22 * q.claridad + 0.14 * q.densidad + 0.13 * q.equilibrioRegistro + 0.12 * q.cobertura + 0.08 * q.articulacion
              + 0.10 * q.desarrollo + 0.11 * q.polifonia + 0.10 * q.familias;
    return q;
}
}
