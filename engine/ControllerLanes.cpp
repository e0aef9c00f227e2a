/*
 * Turns the notes of one part into controller points: expression, modulation, vibrato and pitch
 * bend for a pitched part, one expression point per bar for percussion. PartLaneWriter first
 * samples the curves on a grid of a quarter of a beat, then adds exact gesture points at note
 * starts, and finally removes the samples that lie inside a gesture. Its points come out sparse
 * and unsorted. normalizeLane sorts such a list and settles points on the same tick, and
 * interpolateLane fills the gaps with small steps; it calls normalizeLane itself, before and
 * after.
 */
#include "engine/ControllerLanes.h"

#include "engine/Performance.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>

namespace engine
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Tick sums are made in long long and narrowed only here, so a huge start plus duration saturates
// at the int limits instead of wrapping.
int clampTick(long long tick) noexcept { return static_cast<int>(std::clamp<long long>(tick, INT_MIN, INT_MAX)); }

// The stretch of one controller's lane that a gesture takes over. With from one grid step before
// the gesture, a sample exactly there survives as the point the curve arrives from.
struct GestureSpan
{
    int controller = 0;
    long long from = 0; // exclusive
    long long to = 0;   // inclusive
};

// Whether a tick of a controller lies inside one of the gesture spans
// (from exclusive, to inclusive): per controller the spans ordered by their
// start with the running latest end, so one search answers for any tick.
class SpanCover
{
public:
    explicit SpanCover(const std::vector<GestureSpan>& spans)
    {
        for (const auto& sp : spans)
            byController.push_back({ sp.controller, sp.from, sp.to });
        std::sort(byController.begin(), byController.end(), [](const Entry& a, const Entry& b) {
            return a.controller != b.controller ? a.controller < b.controller : a.from < b.from;
        });
        long long latest = LLONG_MIN;
        for (std::size_t i = 0; i < byController.size(); ++i)
        {
            // The running end must not carry over from one controller to the next, or a long
            // vibrato span would also cover expression ticks.
            if (i == 0 || byController[i].controller != byController[i - 1].controller)
                latest = LLONG_MIN;
            latest = std::max(latest, byController[i].to);
            byController[i].latestTo = latest;
        }
    }

    // With the spans (0, 100] and (50, 60], tick 80 finds the second one, whose own end is too
    // early, but its latestTo is 100 and the tick is covered. Tick 0 is not, because the start is
    // exclusive.
    bool covers(int controller, long long tick) const noexcept
    {
        // The last span of the controller starting before the tick; the
        // latest end among it and the earlier ones decides.
        const auto after = std::lower_bound(byController.begin(), byController.end(), std::make_pair(controller, tick),
                                            [](const Entry& e, const std::pair<int, long long>& key) {
                                                return e.controller != key.first ? e.controller < key.first : e.from < key.second;
                                            });
        if (after == byController.begin())
            return false;
        const Entry& last = *(after - 1);
        return last.controller == controller && tick <= last.latestTo;
    }

private:
    struct Entry
    {
        int controller = 0;
        long long from = 0;
        long long to = 0;
        long long latestTo = 0;
    };
    std::vector<Entry> byController;
};

// The lane of one pitched part: its sampling grid, slot owners and the
// expression and vibrato curves that the sampled points and the gestures read.
class PartLaneWriter
{
public:
    // The note list must not be empty, since its first note is read here, and it must be ordered
    // by start, since later steps compare neighbours. The context and the notes are held by
    // reference and have to outlive the writer.
    PartLaneWriter(const PerformanceContext& c, int partIndex, const NoteList& sorted, int numPartLists)
        : ctx(c), part(partIndex), notes(sorted), family(PerformanceContext::familyOf(partIndex)),
          profile(laneProfile(partIndex)), vibrato(vibratoProfile(partIndex)), ppq(std::max(1, c.ppq)),
          step(std::max(1, c.ppq / 4))
    {
        // The events carry the part number of the first note, forced into the existing part lists;
        // with no lists it becomes 0.
        eventPart = std::clamp(notes.front().part, 0, std::max(0, numPartLists - 1));
        vibratoOn = vibrato.depth > 0.0 && family != familyTimpani && family != familyKeyboards;
        vibMax = 110.0 * vibrato.depth;
        vibBase = roundToInt(vibMax * 0.18);
        // Shortest note that can shape the curves: two quarters for timpani, an eighth for winds,
        // a quarter for the rest.
        minOwnerLength = family == familyTimpani ? 2 * c.ppq : (family == familyWinds ? c.ppq / 2 : c.ppq);
        for (const auto& n : notes)
            partEnd = std::max(partEnd, static_cast<long long>(n.start) + n.duration);
        m = partEnd / step;
    }

    CcLane write()
    {
        if (family == familyPercussion)
            return percussionLane();

        // Slots run from 0 to m + 1, one past the slot at the end of the part, so the sampling can
        // close the last note. The clamps on slot numbers below rely on this size.
        const long long slotCount = m + 2;
        std::vector<char> active(static_cast<std::size_t>(slotCount), 0);
        owner.assign(static_cast<std::size_t>(slotCount), -1);

        for (const auto& n : notes)
        {
            // A note switches on the slots it covers and one on either side. At 480 ticks per
            // quarter the step is 120, so a note from 480 to 960 marks slots 3 to 9. Slots no note
            // reaches get no samples, so long rests stay empty.
            const long long from = std::max<long long>(0, (static_cast<long long>(n.start) - step) / step);
            const long long to = std::min<long long>((static_cast<long long>(n.start) + n.duration + step) / step, m + 1);
            for (long long s = from; s <= to; ++s)
                active[static_cast<std::size_t>(s)] = 1;
        }

        if (profile.swell > 0.0)
            for (int j = 0; j < static_cast<int>(notes.size()); ++j)
            {
                const auto& n = notes[static_cast<std::size_t>(j)];
                if (isShortArticulation(n.articulation) || n.duration < minOwnerLength)
                    continue;
                const long long end = static_cast<long long>(n.start) + n.duration;
                // The first slot is rounded up so that an owner never starts after the slot it
                // owns; the slot at the note's end still counts.
                for (long long s = (static_cast<long long>(n.start) + step - 1) / step; s < slotCount && s * step <= end; ++s)
                {
                    int& o = owner[static_cast<std::size_t>(s)];
                    // The longest sounding note owns the slot. The comparison is strict, so on
                    // equal lengths the earlier note in the list keeps it.
                    if (o < 0 || notes[static_cast<std::size_t>(o)].duration < n.duration)
                        o = j;
                }
            }

        CcLane lane;
        for (long long s = 0; s < slotCount; ++s)
        {
            if (! active[static_cast<std::size_t>(s)])
                continue;
            const int tick = clampTick(s * step);
            const int own = owner[static_cast<std::size_t>(s)];
            add(lane, tick, ccExpression, expressionValueAt(tick, profile.cc11Low, profile.cc11High, 1.0, own, false));
            add(lane, tick, ccModulation, expressionValueAt(tick, profile.cc1Low, profile.cc1High, 0.7, own, true));
            if (vibratoOn)
                add(lane, tick, ccVibrato, vibratoValueAt(tick, own));
        }
        // Everything before this index is a grid sample and may be dropped under a gesture;
        // everything appended later is kept, even inside a span.
        const std::size_t sampled = lane.size();

        std::vector<GestureSpan> spans;
        writeGestures(lane, spans);
        writeBendLane(lane);

        if (! spans.empty())
        {
            const SpanCover cover(spans);
            CcLane kept;
            kept.reserve(lane.size());
            for (std::size_t k = 0; k < lane.size(); ++k)
            {
                const auto& e = lane[k];
                if (! (k < sampled && cover.covers(e.controller, e.tick)))
                    kept.push_back(e);
            }
            lane.swap(kept);
        }
        return lane;
    }

private:
    void add(CcLane& lane, long long tick, int controller, int value) const
    {
        lane.push_back({ clampTick(tick), controller, value, eventPart });
    }

    int ownerAtSlot(long long slot) const noexcept
    {
        if (owner.empty())
            return -1;
        return owner[static_cast<std::size_t>(std::clamp<long long>(slot, 0, m + 1))];
    }

    // Takes the bars that end after the first note starts and begin no later than the part's end,
    // so rests inside the part still get their point. An intensity of 0.5 gives 95.
    CcLane percussionLane() const
    {
        CcLane lane;
        const long long firstStart = notes.front().start;
        for (int b = 0; b < ctx.barGrid.size(); ++b)
        {
            const long long u = ctx.barGrid.starts[static_cast<std::size_t>(b)];
            const long long length = ctx.barGrid.lengths[static_cast<std::size_t>(b)];
            if (u + length > firstStart && u <= partEnd)
            {
                const int tick = clampTick(std::max<long long>(0, u));
                add(lane, tick, ccExpression, std::clamp(roundToInt(50.0 * ctx.intensityAtTick(tick) + 70.0), 1, 127));
            }
        }
        return lane;
    }

    // Adds up a base level, a slow wave, a phrase accent and the swell of the owning note, then
    // rounds into 1..127. The weight scales only the swell, and an owner of -1 leaves the swell
    // out.
    int expressionValueAt(int tick, int low, int high, double weight, int own, bool forCc1) const
    {
        const int role = ctx.roleAt(part, tick);
        const double scale = role == roleLead ? 1.3 : (role == roleBackground ? 0.55 : 1.0);
        const double offset = role == roleBackground ? -6.0 : 0.0;
        const double q = static_cast<double>(ppq);
        // The weights add up to 1, so the wave stays within -1 and 1. The periods of 7.3 and 3.7
        // quarters avoid a repeat on the beat, and the phases depend on the part so that parts do
        // not move together. It uses no random numbers, so the same tick gives the same value to
        // samples and gestures.
        const double wave = 0.4 * std::sin(2.0 * pi * tick / (7.3 * q) + 2.11 * part)
                            + 0.6 * std::sin(2.0 * pi * tick / (3.7 * q) + 1.37 * part);
        double a = wave * scale * profile.wobble + low + ctx.intensityShareAt(tick) * (high - low) + offset;

        if (role == roleLead && forCc1)
            if (const Phrase* phrase = ctx.phraseAt(tick))
            {
                const double b = (static_cast<double>(tick) - phrase->start) / q;
                // Five extra units at the start of a lead phrase, fading to none over its first
                // quarter.
                if (b >= 0.0 && b < 1.0)
                    a += 5.0 * (1.0 - b);
            }

        if (own >= 0)
        {
            const auto& n = notes[static_cast<std::size_t>(own)];
            const double x = std::clamp((static_cast<double>(tick) - n.start) / std::max(1, n.duration), 0.0, 1.0);
            const double roleFactor = role == roleBackground ? 0.6 : (role == roleLead ? 1.2 : 1.0);
            const double depth = std::min(18.0, 3.5 * n.duration / q + 4.0);
            // The exponent puts the peak at about 60 percent of the note. Depth grows with length
            // and reaches its limit of 18 at four quarters; a half note has 11, so with all
            // factors at 1 it moves from -2.75 at its edges to +8.25 at the peak.
            a += (std::sin(pi * std::pow(x, 1.35)) - 0.25) * depth * profile.swell * weight * roleFactor;
        }

        int v = std::clamp(roundToInt(a), 1, 127);
        if (family == familyBrass && forCc1)
        {
            // Brass modulation stays at 114 or below unless the bar's dynamic is 6 or the
            // intensity share reaches 0.9. A low owning note lowers the limit to 100 even then.
            if (ctx.barDynamicsAt(tick) < 6 && ctx.intensityShareAt(tick) < 0.9)
                v = std::min(v, 114);
            if (own >= 0 && notes[static_cast<std::size_t>(own)].pitch < brassLowLimit(part))
                v = std::min(v, 100);
        }
        return v;
    }

    // True when the note before starts earlier and ends no more than an eighth of a quarter before
    // this one, 60 ticks at 480 per quarter. A chord note whose predecessor has the same start
    // does not count.
    bool isLegatoEntry(int j) const noexcept
    {
        if (j < 1)
            return false;
        const auto& previous = notes[static_cast<std::size_t>(j) - 1];
        const auto& n = notes[static_cast<std::size_t>(j)];
        return previous.start < n.start
               && static_cast<long long>(previous.start) + previous.duration >= static_cast<long long>(n.start) - ppq / 8;
    }

    int vibratoValueAt(int tick, int own) const
    {
        if (own < 0)
            return vibBase;
        const auto& n = notes[static_cast<std::size_t>(own)];
        const int role = ctx.roleAt(part, tick);
        const double roleFactor = role == roleLead ? 1.12 : (role == roleBackground ? 0.6 : 1.0);
        double g = (0.55 + 0.45 * ctx.intensityShareAt(tick)) * vibMax * roleFactor;
        if (n.duration >= 4LL * ctx.ppq)
            g *= 1.08;
        // The value at the onset: a connected note enters at 60 percent of its target, a detached
        // one at the resting value.
        const double h = isLegatoEntry(own) ? 0.6 * g : static_cast<double>(vibBase);
        const double x = std::clamp((static_cast<double>(tick) - n.start) / std::max(1, n.duration), 0.0, 1.0);
        const double ms = (static_cast<double>(tick) - n.start) * 60000.0
                          / (std::max(1, ctx.timeline.tempoAtTick(n.start)) * static_cast<double>(ppq));
        // Rises in a straight line from h to g during the delay. For part 11 at full intensity in
        // a neutral role, h is 20 and g is 110, so 110 of its 220 ms gives 65. Afterwards a small
        // arch of up to 8 percent is laid over the target.
        if (vibrato.delayMs > ms)
            g = h + (g - h) * std::max(ms, 0.0) / vibrato.delayMs;
        else
            g = g * (1.0 + 0.08 * std::sin(pi * x));
        // The last 15 percent of the note relaxes, down to 70 percent of the value at its end.
        if (x > 0.85)
            g = g * (1.0 - 2.0 * (x - 0.85));
        return std::clamp(roundToInt(g), 0, 127);
    }

    // Each gesture writes its own points and records a span that clears the samples between them.
    // The values come from the same curve functions as the samples, so the lane joins up again
    // where the gesture ends.
    void writeGestures(CcLane& lane, std::vector<GestureSpan>& spans) const
    {
        const int count = static_cast<int>(notes.size());
        for (int j = 0; j < count; ++j)
        {
            const auto& n = notes[static_cast<std::size_t>(j)];
            if (isShortArticulation(n.articulation))
                continue;
            const int s = n.start;
            const int d = n.duration;
            const int p = n.pitch;
            const long long slotJ = std::clamp<long long>((static_cast<long long>(s) + step - 1) / step, 0, m + 1);
            const int ownJ = d >= ctx.ppq ? j : -1;

            if (vibratoOn && d >= minOwnerLength)
            {
                const int delay = ctx.msToTicks(vibrato.delayMs, s);
                const int later = clampTick(static_cast<long long>(s) + delay);
                add(lane, s, ccVibrato, vibratoValueAt(s, j));
                add(lane, later, ccVibrato, vibratoValueAt(later, j));
                spans.push_back({ ccVibrato, static_cast<long long>(s) - step, later });
            }

            if (family == familyBrass && d >= ctx.ppq)
            {
                // The time the tone takes to open depends on the instrument; the last value serves
                // the brass parts other than 4, 5 and 6.
                const int openMs = part == 4 ? 100 : part == 5 ? 45 : part == 6 ? 150 : 175;
                const int f = clampTick(static_cast<long long>(s) + ctx.msToTicks(openMs, s));
                // The target is read at the end of the opening, not at the onset, so the final
                // point lies on the sampled curve's formula. A target of 90 starts from 55.
                const int v = expressionValueAt(f, profile.cc1Low, profile.cc1High, 0.7, ownJ, true);
                add(lane, s, ccModulation, std::max(1, static_cast<int>(std::trunc(0.62 * v))));
                if (part == 6)
                {
                    // Part 6 overshoots before it settles: a target of 90 goes 55, 95 after 60 ms,
                    // then 90 after 150 ms. The limits from expressionValueAt are repeated here
                    // because the overshoot is computed after them.
                    int cap = ctx.barDynamicsAt(s) == 6 ? 127 : (ctx.intensityShareAt(s) < 0.9 ? 114 : 127);
                    if (p < brassLowLimit(6))
                        cap = 100;
                    add(lane, static_cast<long long>(s) + ctx.msToTicks(60, s), ccModulation,
                        std::min(std::max(v + 1, static_cast<int>(std::trunc(1.06 * v))), cap));
                }
                add(lane, f, ccModulation, v);
                spans.push_back({ ccModulation, static_cast<long long>(s) - step, f });
            }

            if ((part == 3 || part == 17 || part == 20) && p < 50)
            {
                // A low note of these three parts speaks with 8 extra units that fall back after
                // 80 ms, which is 77 ticks at tempo 120 and 480 ticks per quarter, and at least
                // one tick.
                const int v = expressionValueAt(s, profile.cc1Low, profile.cc1High, 0.7, ownerAtSlot(slotJ), true);
                add(lane, s, ccModulation, std::min(v + 8, 127));
                const double later = std::trunc(ctx.timeline.tempoAtTick(s) * 80.0 * ctx.ppq / 60000.0 + 0.5);
                const long long e = static_cast<long long>(s) + std::max(1LL, static_cast<long long>(later));
                add(lane, e, ccModulation, v);
                spans.push_back({ ccModulation, static_cast<long long>(s) - step, e });
            }

            if (family != familyTimpani && family != familyKeyboards && ctx.roleAt(part, s) == roleLead && d >= ctx.ppq / 2
                && j + 1 < count)
            {
                const long long next = notes[static_cast<std::size_t>(j) + 1].start;
                // The following note must start clearly later, so chord notes do not trigger the
                // dip, and no more than an eighth of a quarter after this one ends, so a real rest
                // does not either.
                if (next > static_cast<long long>(s) + ctx.ppq / 16 && next <= static_cast<long long>(s) + d + ctx.ppq / 8)
                {
                    const int nt = clampTick(next);
                    const int c = expressionValueAt(nt, profile.cc11Low, profile.cc11High, 1.0, ownerAtSlot(next / step), false);
                    // The dip to 87 percent comes 40 ms before the next onset but never at or
                    // before this note's own start; the level is back 30 ms after the onset.
                    const long long dip = std::max<long long>(static_cast<long long>(s) + 1, next - ctx.msToTicks(40, nt));
                    const long long back = next + ctx.msToTicks(30, nt);
                    add(lane, dip, ccExpression, std::max(1, roundToInt(0.87 * c)));
                    add(lane, back, ccExpression, c);
                    spans.push_back({ ccExpression, dip - step, back });
                }
            }
        }
    }

    void writeBendLane(CcLane& lane) const
    {
        const BendProfile bend = bendProfile(part);
        if (! (bend.drift > 0.0))
            return;

        // A fixed seed per part gives the same tuning on every run, and the raw generator output
        // is scaled by hand because the standard does not fix the results of its distributions.
        std::mt19937 generator(static_cast<std::uint32_t>((part + 1) * 7919));
        const std::size_t firstBend = lane.size();
        long long lastEnd = -1;
        int lastPitch = -1;
        long long lastOnset = -1;
        const int count = static_cast<int>(notes.size());
        for (int j = 0; j < count; ++j)
        {
            const auto& n = notes[static_cast<std::size_t>(j)];
            const long long s = n.start;
            // One bend per onset: the notes of a chord share the first one's tuning, and the
            // skipped ones draw no random numbers.
            if (s == lastOnset)
                continue;
            const double u1 = static_cast<double>(generator()) / 4294967295.0;
            const double u2 = static_cast<double>(generator()) / 4294967295.0;
            // The sum of two draws favours small deviations. Its limit is 1.74 times the profile's
            // drift, so a drift of 2.5 stays within about 4.35 cents.
            double drift = ((2.0 * u1 - 1.0) + (2.0 * u2 - 1.0)) * bend.drift * 0.87;
            if (family == familyBrass && ctx.intensityShareAt(n.start) > 0.7)
                drift += 2.0;

            const bool afterGap = lastEnd < 0 || s - lastEnd >= ppq / 2;
            const bool leap = lastPitch >= 0 && std::abs(n.pitch - lastPitch) >= 5;
            const bool alone = j + 1 >= count || notes[static_cast<std::size_t>(j) + 1].start != n.start;

            // The value -1 is only a marker, replaced in the loop after this one; no bend event
            // may leave this method with it.
            if (lastEnd >= 0)
                add(lane, s - 1, pitchBendController, -1);

            // Only a single note slides in from below, after a rest of at least half a quarter, as
            // the first note, or after a leap of five semitones or more. A previous note still
            // sounding rules it out, as the bend would be heard on both. With a drift of 2 and a
            // scoop of 9 it starts at -7 cents.
            if (bend.scoop > 0.0 && alone && lastEnd <= s + ctx.ppq / 16 && (afterGap || leap)
                && ! isShortArticulation(n.articulation))
            {
                add(lane, s, pitchBendController, bendValue(drift - bend.scoop));
                add(lane, s + ctx.msToTicks(bend.scoopMs, n.start), pitchBendController, bendValue(drift));
            }
            else
            {
                add(lane, s, pitchBendController, bendValue(drift));
            }
            lastEnd = std::max(lastEnd, s + n.duration);
            lastPitch = n.pitch;
            lastOnset = s;
        }

        // A placeholder holds the tuning of the note before it up to the next
        // onset, so no glide is drawn from one note's tuning to the next.
        int last = 64;
        for (auto& e : lane)
            if (e.controller == pitchBendController)
            {
                if (e.value < 0)
                    e.value = last;
                else
                    last = e.value;
            }

        // The tuning in force at the end holds to the end of the part and
        // returns to 64 one tick later: no glide back across the final note.
        long long holdTick = partEnd;
        int latestTick = INT_MIN;
        int held = 64;
        // Compares ticks instead of taking the last element, because the end of a scoop can lie
        // later than points appended after it. On equal ticks the later entry wins, as in
        // normalizeLane.
        for (std::size_t k = firstBend; k < lane.size(); ++k)
            if (lane[k].tick >= latestTick)
            {
                latestTick = lane[k].tick;
                held = lane[k].value;
            }
        holdTick = std::max<long long>(holdTick, latestTick);
        add(lane, holdTick, pitchBendController, held);
        add(lane, holdTick + 1, pitchBendController, 64);
    }

    const PerformanceContext& ctx;
    const int part;
    const NoteList& notes;
    const int family;
    const LaneProfile profile;
    const VibratoProfile vibrato;
    const int ppq;
    const long long step;
    int eventPart = 0;
    bool vibratoOn = false;
    double vibMax = 0.0;
    int vibBase = 0;
    int minOwnerLength = 0;
    long long partEnd = 0;
    long long m = 0;
    std::vector<int> owner;
};

bool sameSlot(const CcEvent& a, const CcEvent& b) noexcept
{
    return a.controller == b.controller && a.part == b.part && a.tick == b.tick;
}

bool sameValue(const CcEvent& a, const CcEvent& b) noexcept
{
    return a.controller == b.controller && a.part == b.part && a.value == b.value;
}
}

//==============================================================================
LaneProfile laneProfile(int part) noexcept
{
    LaneProfile p;
    switch (PerformanceContext::familyOf(part))
    {
        case familyStrings: p = { 38, 120, 26, 124, 1.0, 5.0 }; break;
        case familyBrass: p = { 40, 124, 30, 126, 1.25, 2.5 }; break;
        case familyTimpani: p = { 50, 118, 40, 120, 0.9, 1.5 }; break;
        case familyKeyboards: p = { 62, 112, 50, 112, 0.0, 1.5 }; break;
        case familyGuide: p = { 60, 110, 50, 110, 0.5, 2.0 }; break;
        default: p = { 46, 116, 34, 118, 0.85, 4.5 }; break;
    }
    // Runs after the family choice and replaces only the four bounds, so swell and wobble still
    // come from the family.
    if (part == 1 || part == 18)
    {
        p.cc11Low = 52;
        p.cc11High = 110;
        p.cc1Low = 50;
        p.cc1High = 108;
    }
    if (part == 13 || part == 14)
        p.swell = 1.2;
    return p;
}

VibratoProfile vibratoProfile(int part) noexcept
{
    switch (part)
    {
        case 0:
        case 19: return { 0.8, 300 };
        case 1:
        case 18: return { 0.85, 280 };
        case 3: return { 0.4, 320 };
        case 4: return { 0.12, 400 };
        case 5: return { 0.4, 350 };
        case 6: return { 0.2, 380 };
        case 11:
        case 12: return { 1.0, 220 };
        case 13: return { 0.95, 240 };
        case 14: return { 0.9, 260 };
        case 15: return { 0.45, 300 };
        case 16: return { 0.6, 250 };
        case 17: return { 0.2, 350 };
        case 23: return { 0.6, 300 };
        default: return { 0.0, 0 };
    }
}

BendProfile bendProfile(int part) noexcept
{
    switch (part)
    {
        case 0: return { 4.0, 6.0, 60 };
        case 1:
        case 18: return { 4.0, 7.0, 60 };
        case 2:
        case 20: return { 3.5, 5.0, 60 };
        case 3:
        case 17: return { 4.0, 7.0, 70 };
        case 4: return { 4.5, 9.0, 90 };
        case 5: return { 3.5, 8.0, 70 };
        case 6: return { 4.0, 9.0, 80 };
        case 7: return { 4.5, 8.0, 90 };
        case 11:
        case 12:
        case 13:
        case 14: return { 2.5, 0.0, 0 };
        case 15: return { 3.5, 0.0, 0 };
        case 19: return { 5.0, 6.0, 50 };
        case 23: return { 3.5, 5.0, 80 };
        default: return { 0.0, 0.0, 0 };
    }
}

int brassLowLimit(int part) noexcept
{
    switch (part)
    {
        case 4: return 50;
        case 5: return 60;
        case 6: return 45;
        case 7: return 36;
        default: return 0;
    }
}

int bendValue(double cents) noexcept { return bendValueFromCents(cents); }

CcLane writePartLane(const PerformanceContext& context, int part, const NoteList& sortedNotes, int numPartLists)
{
    // The writer reads the first note on construction, so an empty part has to leave here.
    if (sortedNotes.empty())
        return {};
    return PartLaneWriter(context, part, sortedNotes, numPartLists).write();
}

// The sort is stable, so points on the same tick keep their order of writing and the last one
// written wins. A gesture point therefore beats a sample it meets.
void normalizeLane(CcLane& lane, bool dropRepeats)
{
    std::stable_sort(lane.begin(), lane.end(), [](const CcEvent& a, const CcEvent& b) {
        if (a.controller != b.controller)
            return a.controller < b.controller;
        if (a.part != b.part)
            return a.part < b.part;
        return a.tick < b.tick;
    });

    CcLane merged;
    merged.reserve(lane.size());
    for (const auto& e : lane)
    {
        if (! merged.empty() && sameSlot(merged.back(), e))
        {
            merged.back() = e;
            // A replacement can make the point equal to its predecessor: 64 at tick 0, then 70 and
            // 64 at tick 10, leaves only the first.
            if (dropRepeats && merged.size() >= 2 && sameValue(merged[merged.size() - 2], e))
                merged.pop_back();
        }
        else if (! (dropRepeats && ! merged.empty() && sameValue(merged.back(), e)))
        {
            merged.push_back(e);
        }
    }
    lane.swap(merged);
}

void interpolateLane(CcLane& lane, int ppq)
{
    // Repeats are kept at this stage because they mark where a held value ends. With 50 at 0, 50
    // at 400 and 90 at 480, dropping the second would start the rise at 0.
    normalizeLane(lane, false);
    const int q = std::max(1, ppq);
    const long long minStep = std::max(1, ppq / 240);
    const long long window = 8LL * q;

    CcLane filled;
    filled.reserve(lane.size());
    for (std::size_t k = 0; k < lane.size(); ++k)
    {
        const auto& e = lane[k];
        filled.push_back(e);
        if (k + 1 >= lane.size())
            continue;
        const auto& next = lane[k + 1];
        if (next.controller != e.controller || next.part != e.part)
            continue;
        const long long dv = static_cast<long long>(next.value) - e.value;
        const long long dt = static_cast<long long>(next.tick) - e.tick;
        // Changes of up to 2 are left as one step, and points more than eight quarters apart are
        // not joined, so the value jumps after a long gap.
        if (std::llabs(dv) <= 2 || dt <= minStep || dt > window)
            continue;
        // Steps of about two units, but no closer than minStep. A rise of 10 over 120 ticks at 480
        // per quarter gives 5 steps, so points at 24, 48, 72 and 96 with +2, +4, +6 and +8.
        const long long count = std::min(dt / minStep, (std::llabs(dv) + 1) / 2);
        for (long long i = 1; i < count; ++i)
        {
            const long long tk = e.tick + roundToInt(static_cast<double>(i) * dt / count);
            const long long vk = e.value + roundToInt(static_cast<double>(i) * dv / count);
            // Rounding can repeat a tick or a value; such points are skipped, which keeps the
            // ticks strictly rising up to the next original point.
            if (tk > filled.back().tick && tk < next.tick && vk != filled.back().value)
                filled.push_back(
                    { static_cast<int>(tk), e.controller, static_cast<int>(std::clamp<long long>(vk, 0, 127)), e.part });
        }
    }
    lane.swap(filled);
    // The held repeats have done their work once the ramps exist, so they are removed now.
    normalizeLane(lane, true);
}
}
