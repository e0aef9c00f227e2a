#include "engine/MelodyGenerator.h"

#include "engine/Catalogues.h"
#include "engine/MelodyNetworks.h"
#include "engine/Metre.h"
#include "engine/Scales.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <random>
#include <set>

namespace engine
{
namespace
{
/** The smallest ticks per quarter whose sixteenth note is at least one tick. */
constexpr int smallestNativePpq = 4;
constexpr int internalPpq = 480;

int foldPitchClass(int v) noexcept { return ((v % 12) + 12) % 12; }

double clampUnit(double v, double fallback) noexcept { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : fallback; }

int phraseBars(int frase) noexcept { return frase == 2 || frase == 4 || frase == 8 ? frase : 4; }
int numerator(const BaseMelodySettings& s) noexcept { return std::clamp(s.timeNum, 1, maxMetreValue); }
int denominator(const BaseMelodySettings& s) noexcept { return s.timeDen == 8 || s.timeDen == 2 ? s.timeDen : 4; }

int barLengthFloor(const BaseMelodySettings& s, int ppq, int floor) noexcept
{
    return std::max(floor, ticksPerBar(ppq, numerator(s), denominator(s)));
}

int roundHalfAway(double v) noexcept { return static_cast<int>(v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

struct RhythmSet
{
    std::vector<int> values;
    int unit = 1;
};

RhythmSet rhythmSet(int densidad, int style, int q)
{
    int density = densidad;
    if ((style == 5 || style == 10) && density == 2)
        density = 1;
    if ((style == 8 || style == 9 || style == 11 || style == 15 || style == 17 || style == 20 || style == 21) && density == 0)
        density = 1;

    RhythmSet set;
    if (density == 0)
        set = { { 2 * q, q }, q };
    else if (density == 2)
        set = { { q / 4, q / 2, q, 2 * q }, q / 4 };
    else
        set = { { q / 2, q, 2 * q }, q / 2 };

    switch (style)
    {
        case 2:
        case 10: set.values = density == 0 ? std::vector<int> { 2 * q, 4 * q } : std::vector<int> { q / 2, q, 2 * q }; break;
        case 8:
        case 9: set.values = { q / 4, q / 4, q / 2, q }; break;
        case 15:
        case 16:
        case 17:
        case 20: set.values = { q / 4, q / 2, q / 2, q }; break;
        case 18: set.values = { q / 2, q / 2, q, 2 * q }; break;
        case 21:
        case 22: set.values = { q / 4, q / 4, q / 4, q / 2, q }; break;
        default: break;
    }
    return set;
}

/** A bar's harmonic target: the pitch classes of its triad. */
using Triad = std::array<int, 3>;

Triad triadOf(int root, bool minor) noexcept
{
    return { foldPitchClass(root), foldPitchClass(root + (minor ? 3 : 4)), foldPitchClass(root + 7) };
}

bool inTriad(const Triad& t, int pitch) noexcept
{
    const int pc = foldPitchClass(pitch);
    return pc == t[0] || pc == t[1] || pc == t[2];
}

Triad barTarget(int bar, int bars, int tonic, bool minorLike) noexcept
{
    int target;
    if (bars == 2)
        target = bar == 0 ? tonic : tonic + 7;
    else if (bar == bars - 1)
        target = tonic;
    else if (bar == bars / 2 - 1 || bar == bars - 2)
        target = tonic + 7;
    else
    {
        static constexpr int major[4] = { 0, 9, 5, 7 };
        static constexpr int minor[4] = { 0, 8, 5, 7 };
        target = tonic + (minorLike ? minor : major)[bar % 4];
    }
    target = foldPitchClass(target);
    const int r = foldPitchClass(target - tonic);
    const bool minorTriad = minorLike ? (r == 0 || r == 5) : (r == 9 || r == 4);
    return triadOf(target, minorTriad);
}

/** The durations of every bar, drawn bar by bar: the cadence bars (the third, and the
        seventh of eight) drawn as cadences, the fifth of eight bars repeating the first, and the
        last bar one note. */
std::vector<std::vector<int>> sampleBarRhythms(const BaseMelodySettings& settings, int q, int barLen, int bars,
                                               std::mt19937& generator)
{
    const RhythmSet set = rhythmSet(settings.densidad, settings.style, q);
    RhythmSamplerContext rhythm;
    rhythm.ppq = q;
    rhythm.barLength = barLen;
    rhythm.values = set.values;
    rhythm.unit = set.unit;
    rhythm.rhythm = { q, barLen };

    std::vector<std::vector<int>> barRhythms((size_t) bars);
    for (int b = 0; b < bars; ++b)
    {
        if (bars == 8 && b == 4)
        {
            barRhythms[4] = barRhythms[0];
            continue;
        }
        const bool cadence = (b == 2 && bars >= 4) || (b == 6 && bars == 8);
        barRhythms[(size_t) b] = sampleRhythm(rhythm, generator, cadence);
    }
    barRhythms.back() = { barLen };
    return barRhythms;
}

/** Where the melody's walk over the scale stands after its last note. */
struct WalkState
{
    int previousIndex = 0, previousPitch = 0;
    int lastInterval = 0, intervalBefore = 0;
    bool leap = false; ///< the last interval leapt more than a fifth
    int recovery = 0;  ///< the direction that recovers from it (+1 up, -1 down, 0 none)
};

/** A note's place in the walk: its scale index and pitch. */
struct PitchChoice
{
    int index = 0;
    int pitch = 0;
};

/** What a note inside a bar must keep to. */
struct NoteRules
{
    int position = 0; ///< ticks from the bar's start
    int duration = 0;
    bool strong = false;            ///< on the bar's first (or second strong) beat
    bool lastOfHalfCadence = false; ///< the last note of the half-cadence bar
    Triad target {};                ///< the bar's chord
    Triad dominant {};
    int lowest = 0, highest = 0; ///< the melody's range
};

/** A note inside the melody: up to 24 drawn steps, the first that stays in the range, is no
        tritone, recovers a leap or else sounds the bar's chord on a strong beat (from an eighth
        note up) and the dominant at the half cadence; without one, a step in the recovery
        direction (else up) kept inside the range. */
PitchChoice sampleNotePitch(PitchSamplerContext& sampler, std::mt19937& generator, const WalkState& walk, const NoteRules& rules,
                            int q)
{
    sampler.pitch.lastInterval = walk.lastInterval;
    sampler.pitch.intervalBefore = walk.intervalBefore;
    sampler.pitch.previousPitch = walk.previousPitch;
    sampler.pitch.position = rules.position;
    sampler.pitch.duration = rules.duration;

    for (int attempt = 0; attempt < 24; ++attempt)
    {
        const int step = sampleNextPitch(sampler, generator, walk.previousIndex, walk.leap, walk.recovery);
        const int candidate = walk.previousIndex + step;
        const int p = sampler.walk.pitchAt(candidate);
        const int v = p - walk.previousPitch;
        if (p < rules.lowest || p > rules.highest)
            continue;
        if (std::abs(v) == 6)
            continue;
        if (walk.leap)
        {
            const bool recovers = std::abs(v) >= 1 && std::abs(v) <= 2 && (v > 0) == (walk.recovery > 0) && walk.recovery != 0;
            if (! recovers)
                continue;
        }
        else
        {
            if (rules.strong && ! inTriad(rules.target, p) && rules.duration >= q / 2)
                continue;
            if (rules.lastOfHalfCadence && ! inTriad(rules.dominant, p))
                continue;
        }
        return { candidate, p };
    }

    const int step = walk.leap ? (walk.recovery > 0 ? 1 : -1) : 1;
    int index = walk.previousIndex + step;
    if (sampler.walk.pitchAt(index) > rules.highest)
        index = walk.previousIndex - 1;
    if (sampler.walk.pitchAt(index) < rules.lowest)
        index = walk.previousIndex + 1;
    return { index, sampler.walk.pitchAt(index) };
}

/** The walk after a note: its intervals, and inside the melody (not its first note nor its
        last bar) whether it leapt. */
void advanceWalk(WalkState& walk, const PitchChoice& note, bool veryFirst, bool lastBar) noexcept
{
    if (! veryFirst)
    {
        walk.intervalBefore = walk.lastInterval;
        walk.lastInterval = note.pitch - walk.previousPitch;
        if (! lastBar)
        {
            if (std::abs(note.pitch - walk.previousPitch) > 7)
            {
                walk.leap = true;
                walk.recovery = note.pitch > walk.previousPitch ? -1 : 1;
            }
            else
            {
                walk.leap = false;
                walk.recovery = 0;
            }
        }
    }
    walk.previousIndex = note.index;
    walk.previousPitch = note.pitch;
}

Note melodyNote(int pitch, int start, int duration) noexcept
{
    Note note;
    note.pitch = pitch;
    note.start = start;
    note.duration = duration;
    note.velocity = 90;
    note.part = 0;
    note.articulation = 0;
    return note;
}

/** The candidate on the given grid (ppq at least smallestNativePpq): the rhythm of every bar
        first, then the pitches note by note. */
NoteList buildOnGrid(const BaseMelodySettings& settings, std::uint32_t seed, int q)
{
    std::mt19937 generator(seed);

    const int tonic = foldPitchClass(settings.tonica);
    const bool minorLike = isMinorScale(settings.escala);
    const int bars = phraseBars(settings.frase);
    const int barLen = barLengthFloor(settings, q, q / 4);
    const auto barRhythms = sampleBarRhythms(settings, q, barLen, bars, generator);

    const int a = tonic <= 6 ? tonic : tonic - 12;
    const int base = 72 + a;

    PitchSamplerContext sampler;
    sampler.walk.degrees = scaleDegrees(settings.escala);
    sampler.walk.basePitch = base;
    sampler.aleatoriedad = clampUnit(settings.aleatoriedad, 0.5);
    sampler.pasosSaltos = clampUnit(settings.pasosSaltos, 0.7);
    sampler.pitch.ppq = q;
    sampler.pitch.tonic = tonic;
    sampler.pitch.minorLike = minorLike;
    const int n = static_cast<int>(sampler.walk.degrees.size());

    const int halfCadenceBar = bars >= 4 ? bars / 2 - 1 : -1;
    const int num = numerator(settings);
    const bool secondStrongBeat = num >= 4 && num % 2 == 0;
    NoteRules rules;
    rules.dominant = triadOf(tonic + 7, false);
    rules.lowest = 60 + a;
    rules.highest = 84 + a;

    WalkState walk;
    walk.previousPitch = base;
    NoteList notes;
    for (int b = 0; b < bars; ++b)
    {
        rules.target = barTarget(b, bars, tonic, minorLike);
        const bool lastBar = b == bars - 1;
        const auto& values = barRhythms[(size_t) b];
        int tick = b * barLen;
        int position = 0;

        for (size_t j = 0; j < values.size(); ++j)
        {
            const int duration = values[j];
            const bool veryFirst = b == 0 && j == 0;
            rules.position = position;
            rules.duration = duration;
            rules.lastOfHalfCadence = b == halfCadenceBar && j + 1 == values.size();
            rules.strong = position == 0 || (secondStrongBeat && position == barLen / 2);

            PitchChoice choice { 0, base };
            if (lastBar && ! veryFirst)
            {
                const int k = roundHalfAway((walk.previousPitch - base) / 12.0);
                choice = { n * k, base + 12 * k };
            }
            else if (! veryFirst)
                choice = sampleNotePitch(sampler, generator, walk, rules, q);

            notes.push_back(
                melodyNote(choice.pitch, tick, rules.lastOfHalfCadence && duration >= q ? duration - q / 2 : duration));
            tick += duration;
            position += duration;
            advanceWalk(walk, choice, veryFirst, lastBar);
        }
    }
    return notes;
}

/** Notes generated at 480 ticks per quarter moved to a coarser grid; a note
        that lands on the onset of the one before it is dropped. */
NoteList scaleToPpq(const NoteList& notes, int ppq)
{
    NoteList out;
    out.reserve(notes.size());
    for (const Note& n : notes)
    {
        const long long start = static_cast<long long>(n.start) * ppq / internalPpq;
        const long long end = (static_cast<long long>(n.start) + n.duration) * ppq / internalPpq;
        if (! out.empty() && out.back().start >= start)
            continue;
        Note scaled = n;
        scaled.start = static_cast<int>(start);
        scaled.duration = static_cast<int>(std::max<long long>(1, end - start));
        out.push_back(scaled);
    }
    return out;
}

int sign(int v) noexcept { return (v > 0) - (v < 0); }

//==========================================================================
// The criteria of a candidate's score, each 0..1 (monotony a penalty). `v` holds the
// intervals between consecutive notes; every function needs at least four notes.

/** The opening against its answer: two bars against the two after them from four bars up,
        else half a bar against the next half. A literal repeat counts less. */
double motifScore(const NoteList& notes, int barLen)
{
    int largestStart = 0;
    for (const Note& note : notes)
        largestStart = std::max(largestStart, note.start);
    const int barCount = largestStart / barLen + 1;
    const long long length = barCount >= 4 ? barLen : barLen / 2;
    const long long offset = barCount >= 4 ? 2LL * barLen : barLen / 2;

    std::vector<long long> onsetsA, onsetsB;
    std::vector<int> pitchesA, pitchesB;
    for (const Note& note : notes)
    {
        if (note.start < length)
        {
            onsetsA.push_back(note.start);
            pitchesA.push_back(note.pitch);
        }
        if (note.start >= offset && note.start < offset + length)
        {
            onsetsB.push_back(note.start - offset);
            pitchesB.push_back(note.pitch);
        }
    }
    if (! (onsetsA.size() >= 2 && onsetsB.size() >= 2))
        return 0.0;
    const std::set<long long> inB(onsetsB.begin(), onsetsB.end());
    int shared = 0;
    for (long long o : onsetsA)
        shared += inB.count(o) > 0 ? 1 : 0;
    const double rhythmMatch = static_cast<double>(shared) / static_cast<double>(std::max(onsetsA.size(), onsetsB.size()));
    const size_t m = std::min(pitchesA.size(), pitchesB.size());
    int agree = 0;
    for (size_t j = 1; j < m; ++j)
        agree += sign(pitchesA[j] - pitchesA[j - 1]) == sign(pitchesB[j] - pitchesB[j - 1]) ? 1 : 0;
    const double contourMatch = static_cast<double>(agree) / static_cast<double>(m - 1);
    double value = 0.4 * contourMatch + 0.6 * rhythmMatch;
    if (pitchesA == pitchesB)
        value *= 0.6;
    return std::clamp(value, 0.0, 1.0);
}

/** Mostly steps, the peak past the middle. */
double contourScore(const NoteList& notes, const std::vector<int>& v, double d)
{
    int steps = 0;
    for (int x : v)
        steps += std::abs(x) <= 2 ? 1 : 0;
    size_t peak = 0;
    for (size_t i = 1; i < notes.size(); ++i)
        if (notes[i].pitch > notes[peak].pitch)
            peak = i;
    return std::clamp(0.6 * (1.0 - 2.0 * std::abs(steps / d - 0.68))
                          + 0.4 * (1.0 - 2.0 * std::abs(static_cast<double>(peak) / d - 0.65)),
                      0.0, 1.0);
}

/** About an octave and a half. */
double rangeScore(const NoteList& notes)
{
    int lo = notes[0].pitch, hi = notes[0].pitch;
    for (const Note& note : notes)
    {
        lo = std::min(lo, note.pitch);
        hi = std::max(hi, note.pitch);
    }
    return std::clamp(1.0 - std::abs(static_cast<double>(hi - lo) - 14.0) / 18.0, 0.0, 1.0);
}

/** Variety of interval sizes. */
double varietyScore(const std::vector<int>& v)
{
    std::set<int> sizes;
    for (int x : v)
        if (x != 0)
            sizes.insert(std::abs(x));
    return std::min(static_cast<double>(sizes.size()) / 5.0, 1.0);
}

/** Long scale runs and repeated intervals. */
double monotonyPenalty(const std::vector<int>& v)
{
    int run = 0, direction = 0, longest = 0;
    for (int x : v)
    {
        if (std::abs(x) == 1 || std::abs(x) == 2)
        {
            run = sign(x) == direction ? run + 1 : 1;
            direction = sign(x);
        }
        else
        {
            run = 0;
            direction = 0;
        }
        longest = std::max(longest, run);
    }
    int repeats = 0;
    for (size_t i = 2; i < v.size(); ++i)
        repeats += v[i] == v[i - 1] && v[i - 1] == v[i - 2] ? 1 : 0;
    return std::min(0.15 * std::max(0, longest - 3) + 0.12 * repeats, 1.0);
}

/** On the tonic, long, with a breath somewhere. */
double endingScore(const NoteList& notes, const BaseMelodySettings& settings, int ppq)
{
    const Note& last = notes.back();
    double ending = foldPitchClass(last.pitch) == foldPitchClass(settings.tonica) ? 0.5 : 0.0;
    if (last.duration >= ppq)
        ending += 0.25;
    for (size_t i = 1; i < notes.size(); ++i)
        if (static_cast<long long>(notes[i].start) > static_cast<long long>(notes[i - 1].start) + notes[i - 1].duration)
        {
            ending += 0.25;
            break;
        }
    return std::clamp(ending, 0.0, 1.0);
}

/** Several values, not too many repeats. */
double rhythmScore(const NoteList& notes, const BaseMelodySettings& settings, double d)
{
    std::set<int> distinct;
    int same = 0;
    for (size_t i = 0; i < notes.size(); ++i)
    {
        distinct.insert(notes[i].duration);
        if (i > 0 && notes[i].duration == notes[i - 1].duration)
            ++same;
    }
    double rhythm = 0.6 * std::min(0.25 * static_cast<double>(distinct.size()), 1.0)
                    + 0.4 * (1.0 - std::max(same / d - 0.4, 0.0) / 0.6);
    rhythm = std::clamp(rhythm, 0.0, 1.0);
    if (settings.style == 8 || settings.style == 9)
        rhythm = std::clamp(rhythm + 0.1, 0.0, 1.0);
    return rhythm;
}
}

//==============================================================================
int melodyGeneratorBarLength(const BaseMelodySettings& settings, int ppq) noexcept
{
    const int q = std::clamp(ppq, 1, maxPpq);
    return barLengthFloor(settings, q, q / 4);
}

NoteList buildMelodyCandidate(const BaseMelodySettings& settings, std::uint32_t seed, int ppq)
{
    const int q = std::clamp(ppq, 1, maxPpq);
    if (q < smallestNativePpq)
        return scaleToPpq(buildOnGrid(settings, seed, internalPpq), q);
    return buildOnGrid(settings, seed, q);
}

NoteList generateMelody(const BaseMelodySettings& settings, int seed, int ppq, int count)
{
    const int candidates = std::max(2, std::min(count, 32));
    NoteList best;
    double bestTotal = 0.0;
    for (int i = 0; i < candidates; ++i)
    {
        const std::uint32_t candidateSeed = static_cast<std::uint32_t>(seed) + static_cast<std::uint32_t>(i) * 0x9E3779B1u;
        NoteList candidate = buildMelodyCandidate(settings, candidateSeed, ppq);
        const double total = scoreMelodyCandidate(candidate, settings, ppq).total;
        if (best.empty() || total > bestTotal)
        {
            best = std::move(candidate);
            bestTotal = total;
        }
    }
    return best;
}

MelodyCandidateScore scoreMelodyCandidate(const NoteList& notes, const BaseMelodySettings& settings, int ppq)
{
    MelodyCandidateScore s;
    const size_t n = notes.size();
    if (n < 4)
        return s;

    const int barLen = barLengthFloor(settings, std::clamp(ppq, 1, maxPpq), 1);
    std::vector<int> v(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        v[i] = notes[i + 1].pitch - notes[i].pitch;
    const double d = static_cast<double>(std::max<size_t>(1, n - 1));

    s.motif = motifScore(notes, barLen);
    s.contour = contourScore(notes, v, d);
    s.range = rangeScore(notes);
    s.variety = varietyScore(v);
    s.monotony = monotonyPenalty(v);
    s.ending = endingScore(notes, settings, ppq);
    s.rhythm = rhythmScore(notes, settings, d);

    if (settings.style == 0 || settings.style == 5)
        s.motif = std::clamp(s.motif + 0.12, 0.0, 1.0);

    s.total = 0.24 * s.motif + 0.18 * s.contour + 0.18 * s.ending + 0.14 * s.rhythm + 0.06 * s.range + 0.14 * s.variety
              - 0.3 * s.monotony;
    return s;
}
}
