/*
 * Reshapes the start, velocity, length and articulation of a score's notes, part by part, and
 * collects a controller lane for each part that has notes. applyPerformance condenses the form and
 * guide into one PerformanceContext before it touches a note, then passes one seeded generator
 * through the parts in index order. The order of draws is therefore shared state: adding or
 * removing a draw changes what later notes get. performPartNotes decides from a sorted copy of the
 * arranged notes while it writes to the list itself.
 */
#include "engine/Performance.h"

#include "engine/ControllerLanes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

namespace engine
{
namespace
{
// Stable, so notes with equal starts keep their order, which is also the order in which they draw
// random numbers.
void sortByStart(NoteList& notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
}

// The first note after j that starts more than a 64th note after it; -1 when none.
int nextOnsetNote(const NoteList& arranged, int j, int ppq) noexcept
{
    // A 64th is 30 ticks at 480 ppq: after a note at 0, one at 30 still counts as simultaneous and
    // one at 31 is the next onset. The scan relies on sorted starts.
    const long long limit = static_cast<long long>(arranged[static_cast<std::size_t>(j)].start) + ppq / 16;
    for (int k = j + 1; k < static_cast<int>(arranged.size()); ++k)
        if (arranged[static_cast<std::size_t>(k)].start > limit)
            return k;
    return -1;
}

// Scanning back from j - 1, the first note that starts more than a 64th note before j; -1 when none.
int previousOnsetIndex(const NoteList& arranged, int j, int ppq) noexcept
{
    const long long limit = static_cast<long long>(arranged[static_cast<std::size_t>(j)].start) - ppq / 16;
    for (int k = j - 1; k >= 0; --k)
        if (arranged[static_cast<std::size_t>(k)].start < limit)
            return k;
    return -1;
}

// Less than a beat between the end of i and the start of j.
bool gapUnderBeat(const NoteList& arranged, int i, int j, int ppq) noexcept
{
    const auto& a = arranged[static_cast<std::size_t>(i)];
    const auto& b = arranged[static_cast<std::size_t>(j)];
    // An overlap gives a negative gap and so counts as under a beat.
    return static_cast<long long>(b.start) - (static_cast<long long>(a.start) + a.duration) < ppq;
}

double soundingSeconds(const PerformanceContext& ctx, const Note& n) noexcept
{
    return static_cast<double>(n.duration) / std::max(1, ctx.ppq) * 60.0 / std::max(1, ctx.timeline.tempoAtTick(n.start));
}

int clampInt(long long v, int lo, int hi) noexcept { return static_cast<int>(std::clamp<long long>(v, lo, hi)); }

int velocitySpreadAmplitude(int family) noexcept
{
    switch (family)
    {
        case familyStrings: return 6;
        case familyPercussion: return 12;
        case familyTimpani: return 8;
        case familyBrass:
        case familyKeyboards: return 5;
        default: return 7;
    }
}

// A note never sounds into a later note of the same pitch in its part: it
// would be cut at that note's own start by the player and in a MIDI file.
// The notes are sorted by start.
void cutSamePitchOverlaps(NoteList& notes)
{
    // Works from the last start backwards, so the map holds the nearest later start of each pitch.
    // A note at 0 lasting 542 ticks whose pitch returns at 480 is cut to 480.
    std::map<int, int> nextStartByPitch;
    int groupEnd = static_cast<int>(notes.size());
    while (groupEnd > 0)
    {
        int groupBegin = groupEnd - 1;
        while (groupBegin > 0
               && notes[static_cast<std::size_t>(groupBegin) - 1].start == notes[static_cast<std::size_t>(groupEnd) - 1].start)
            --groupBegin;
        // The whole group is cut before it is recorded; otherwise notes of equal start and pitch
        // would find each other and shrink to one tick.
        for (int k = groupBegin; k < groupEnd; ++k)
        {
            auto& n = notes[static_cast<std::size_t>(k)];
            const auto found = nextStartByPitch.find(n.pitch);
            if (found != nextStartByPitch.end() && static_cast<long long>(n.start) + n.duration > found->second)
                n.duration = std::max(1, found->second - n.start);
        }
        for (int k = groupBegin; k < groupEnd; ++k)
            nextStartByPitch[notes[static_cast<std::size_t>(k)].pitch] = notes[static_cast<std::size_t>(k)].start;
        groupEnd = groupBegin;
    }
}
}

//==============================================================================
int randomOffset(std::mt19937& generator, int amplitude)
{
    if (amplitude <= 0)
        return 0;
    const auto span = static_cast<std::uint32_t>(2 * amplitude + 1);
    // Amplitude 3 gives span 7, so a draw of 12 becomes 12 % 7 - 3 = 2.
    return static_cast<int>(static_cast<std::uint32_t>(generator()) % span) - amplitude;
}

// performPartNotes adds a random spread to this value, and bypasses the table for percussion,
// timpani and parts 9 and 10.
int partOnsetOffsetMs(int part) noexcept
{
    switch (part)
    {
        case 0:
        case 19: return -4;
        case 11: return -6;
        case 7: return -12;
        case 12: return 2;
        case 1:
        case 6:
        case 13: return 4;
        case 18: return 5;
        case 4:
        case 14:
        case 22: return 6;
        case 2: return 7;
        case 15:
        case 23: return 8;
        case 3:
        case 20: return 9;
        case 17: return 10;
        default: return 0;
    }
}

double dynamicFactor(int dyn) noexcept
{
    static constexpr double factors[] = { 1.0, 0.42, 0.58, 0.74, 0.9, 1.02, 1.1 };
    if (dyn < 0 || dyn > 6)
        return 1.0;
    return factors[dyn];
}

int articulationFor(double seconds, int code) noexcept
{
    if (code >= 1 && code <= 7)
        return code;
    const double s = std::max(0.0, seconds);
    if (s < 0.11)
        return 2;
    if (s < 0.24)
        return 7;
    if (s < 0.7)
        return 1;
    return 3;
}

bool isShortArticulation(int code) noexcept { return code == 2 || code == 7; }

//==============================================================================
void performPartNotes(const PerformanceContext& ctx, int i, NoteList& notes, std::mt19937& generator)
{
    if (notes.empty())
        return;
    sortByStart(notes);
    // Starts in notes shift during the loop, so neighbours, gaps and bar lookups come from this
    // copy. Index j means the same note in both lists until the final sort.
    const NoteList arranged = notes;
    const int ppq = ctx.ppq;
    const int family = PerformanceContext::familyOf(i);
    const int k = (i * 7) % 11 + 5; // fixed delay of percussion and timpani, 5..15 ms
    const int setting = ctx.articulationSetting(i);
    const int count = static_cast<int>(notes.size());
    int harpRun = 0;

    for (int j = 0; j < count; ++j)
    {
        const Note& a = arranged[static_cast<std::size_t>(j)];
        Note& n = notes[static_cast<std::size_t>(j)];
        const int o = a.start;
        const int t = a.duration;
        const long long end = static_cast<long long>(o) + t;
        const int next = nextOnsetNote(arranged, j, ppq);
        const long long nextStart = next >= 0 ? arranged[static_cast<std::size_t>(next)].start : 0;
        // A rest of up to ppq / 8 (60 ticks at 480 ppq) still counts as connected, and so does an
        // overlap.
        const bool connected = next >= 0 && end + ppq / 8 >= nextStart;
        const int role = ctx.roleAt(i, o);

        // Timing and velocity spread.
        if (family != familyGuide)
        {
            int offset = 0;
            if (family == familyPercussion || family == familyTimpani)
                offset = randomOffset(generator, 2) + k;
            else if (i == 9)
                offset = randomOffset(generator, 2) + std::max(0, 62 - a.pitch) / 4;
            else if (i == 10)
                offset = randomOffset(generator, 3) + (a.pitch < 60 ? 6 : 0);
            else
                offset = partOnsetOffsetMs(i) + randomOffset(generator, family == familyBrass ? 2 : 3);
            // The clamp keeps an early note at tick 0 from starting before the piece. Low notes of
            // part 9 come later: pitch 42 adds (62 - 42) / 4 = 5 ms.
            n.start = clampInt(static_cast<long long>(o) + ctx.msToTicks(offset, o), 0, INT_MAX);

            // Part 9 replaces this value below, but the draw still advances the generator;
            // dropping it would change the numbers that follow.
            int d = randomOffset(generator, velocitySpreadAmplitude(family));
            if (i == 9)
            {
                // A rising step is a higher pitch within half a beat of the previous note, chord
                // notes included. Each step in a row takes 3 off the velocity, up to 12 from the
                // fourth on.
                const bool rising = j > 0 && arranged[static_cast<std::size_t>(j) - 1].pitch < a.pitch
                                    && o - arranged[static_cast<std::size_t>(j) - 1].start <= ppq / 2;
                harpRun = rising ? std::min(harpRun + 1, 4) : 0;
                d = randomOffset(generator, 2) - 3 * harpRun;
            }
            n.velocity = std::clamp(n.velocity + d, 1, 127);
        }

        // Dynamic shaping.
        const int dyn = ctx.barDynamicsAt(o);
        // With a set dynamic the phrase arch varies the factor by 0.94..1.06; without one the
        // intensity share spans 0.7..1.16. Both are read at the arranged start, so a timing shift
        // cannot move a note into another bar's dynamics.
        double f = dyn > 0 ? (0.94 + 0.12 * ctx.phraseArch(o)) * dynamicFactor(dyn) : 0.7 + 0.46 * ctx.intensityShareAt(o);
        // The guide takes half the deviation from 1: 0.74 becomes 0.87. Percussion and timpani
        // ignore their role.
        if (family == familyGuide)
            f = 1.0 + (f - 1.0) * 0.5;
        else if (family != familyPercussion && family != familyTimpani)
            f *= role == roleLead ? 1.05 : (role == roleBackground ? 0.9 : 1.0);
        n.velocity = std::clamp(roundToInt(n.velocity * f), 16, 127);
        if (i == 9)
            n.velocity = std::clamp(n.velocity, 30, 115);

        // Lengths.
        long long duration = t;
        if (family == familyStrings)
        {
            // At tempo 120 and 480 ppq, 65 ms lengthens a connected note by 62 ticks, while a
            // detached one of 480 is cut to 422. Notes under half a beat, and connected ones near
            // a section end, keep their length.
            if (connected && t >= ppq / 2 && ! ctx.isNearSectionEnd(clampInt(end, INT_MIN, INT_MAX)))
                duration = static_cast<long long>(t) + ctx.msToTicks(65, o);
            else if (! connected && t >= ppq / 2)
                duration = std::max<long long>(ppq / 8, static_cast<long long>(std::trunc(0.88 * t)));
        }
        else if (family == familyWinds || family == familyBrass)
        {
            const bool brass = family == familyBrass;
            const bool isFree = next < 0 || nextStart > end + ppq / 2;
            const bool atEnd = ctx.isPhraseOrSectionEnd(clampInt(end, INT_MIN, INT_MAX));
            // Overlap into the next note, breathe before a phrase or section end, or shorten
            // slightly. At tempo 120 and 480 ppq the breath takes 125 ms = 120 ticks from a
            // 480-tick wind note, leaving 360; at least 60 % of the length remains.
            if (connected && ! atEnd && t >= ppq / 2)
                duration = static_cast<long long>(t) + ctx.msToTicks(brass ? 50 : 40, o);
            else if (atEnd && ! isFree && t >= ppq / 2)
                duration = std::max<long long>(static_cast<long long>(std::trunc(0.6 * t)),
                                               static_cast<long long>(t) - ctx.msToTicks(brass ? 115 : 125, o));
            else
                duration = std::max<long long>(60, static_cast<long long>(std::trunc(t * (isFree ? 0.92 : 0.88))));
        }
        n.duration = clampInt(duration, 1, INT_MAX);

        // Articulation.
        int articulation = articulationFor(soundingSeconds(ctx, n), setting);
        // A short note that runs almost straight into the next becomes normal. At tempo 120 and
        // 480 ppq, a 120-tick string note lasts 0.125 s and gets 7, but a gap of 0 is within
        // min(120 / 5, 60) = 24, so it ends as 1.
        if (setting == 0 && isShortArticulation(articulation) && next >= 0
            && nextStart - end <= std::min<long long>((nextStart - o) / 5, ppq / 8))
            articulation = 1;
        n.articulation = static_cast<std::uint8_t>(articulation);
    }

    // Isolated articulations follow their connected neighbours.
    if (family != familyPercussion && family != familyTimpani && setting == 0)
    {
        // Recorded before the loop below changes codes, so a corrected note does not influence the
        // decision on the next one.
        std::vector<bool> isShort(static_cast<std::size_t>(count));
        for (int j = 0; j < count; ++j)
            isShort[static_cast<std::size_t>(j)] = isShortArticulation(notes[static_cast<std::size_t>(j)].articulation);

        for (int j = 0; j < count; ++j)
        {
            int neighbours = 0;
            int differing = 0;
            const int previous = previousOnsetIndex(arranged, j, ppq);
            if (previous >= 0 && gapUnderBeat(arranged, previous, j, ppq))
            {
                ++neighbours;
                differing += isShort[static_cast<std::size_t>(previous)] != isShort[static_cast<std::size_t>(j)] ? 1 : 0;
            }
            const int next = nextOnsetNote(arranged, j, ppq);
            if (next >= 0 && gapUnderBeat(arranged, j, next, ppq))
            {
                ++neighbours;
                differing += isShort[static_cast<std::size_t>(next)] != isShort[static_cast<std::size_t>(j)] ? 1 : 0;
            }
            // A note changes when its neighbours less than a beat away, one or two of them, are
            // all of the other kind; a single one that agrees keeps it.
            if (neighbours == 0 || differing != neighbours)
                continue;
            Note& n = notes[static_cast<std::size_t>(j)];
            if (isShort[static_cast<std::size_t>(j)])
                n.articulation = 1;
            else if (soundingSeconds(ctx, n) < 0.4)
                n.articulation = 7;
        }
    }

    // The offsets may have changed the order, and the cut needs sorted starts. It comes last
    // because shifted starts and lengthened notes can create new overlaps.
    sortByStart(notes);
    cutSamePitchOverlaps(notes);
}

//==============================================================================
CcLanes applyPerformance(Score& score, const Form& form, int ppq, int numerator, int baseTempo, int denominator,
                         const std::vector<int>& articulationSettings, const std::vector<std::vector<int>>& rolePlan)
{
    if (score.size() < 16)
        score.resize(16);

    static const NoteList noGuide;
    const NoteList& guide = score.size() > static_cast<std::size_t>(guidePart) ? score[guidePart] : noGuide;
    // Built before the loop so that the phrases come from the guide's arranged notes.
    const PerformanceContext ctx = buildPerformanceContext(form, guide, ppq, numerator, baseTempo, denominator,
                                                           articulationSettings, rolePlan);

    // Shared by all parts: notes added to an early part shift the random numbers of the parts
    // after it.
    std::mt19937 generator(performanceSeed);
    const int numLists = static_cast<int>(score.size());
    CcLanes lanes(score.size());
    for (int i = 0; i < numLists; ++i)
    {
        auto& notes = score[static_cast<std::size_t>(i)];
        if (notes.empty())
            continue;
        performPartNotes(ctx, i, notes, generator);
        lanes[static_cast<std::size_t>(i)] = writePartLane(ctx, i, notes, numLists);
    }
    for (auto& lane : lanes)
        interpolateLane(lane, ctx.ppq);
    return lanes;
}
}
