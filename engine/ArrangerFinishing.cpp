/*
 * Turns the per-part note lists of a score into their closing form, editing them in place.
 * finishArrangement drives it: suspensions go in first, the final chord then reads the notes
 * sounding near the end, and the doublings copy lists that already carry both. The guide line
 * serves as the melody to compare with and copy from, and is not changed. New notes are appended
 * or put in front, so a list may be out of start order; lookups therefore scan the list, except in
 * the guide line, which must be ordered by start.
 */
#include "engine/ArrangerFinishing.h"

#include "engine/Arranger.h"
#include "engine/Catalogues.h"
#include "engine/ThemeDevelopment.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace engine
{
namespace
{
using i64 = std::int64_t;

// Does no bounds check: callers first establish that the part exists, through hasPart or the size
// of the score.
NoteList& partList(Score& score, int part) { return score[static_cast<std::size_t>(part)]; }

bool hasPart(const Score& score, int part) noexcept { return part >= 0 && part < static_cast<int>(score.size()); }

/** A copy of every note of `source` passing `take`, changed by `change` and
    given part field `part`. */
template <typename Take, typename Change>
NoteList copiesOf(const NoteList& source, int part, Take take, Change change)
{
    // Collected in a list of its own, so a caller may add the result to the very part it was read
    // from.
    NoteList copies;
    for (std::size_t i = 0; i < source.size(); ++i)
        if (take(i, source[i]))
        {
            Note n = source[i];
            change(n);
            n.part = part;
            copies.push_back(n);
        }
    return copies;
}

void append(NoteList& target, const NoteList& extra) { target.insert(target.end(), extra.begin(), extra.end()); }

// Counted from tick 0, not from the bar line: at 480 ticks a quarter, a unit of 960 meets only
// every other bar of 1440 ticks.
bool startsOnMultipleOf(const Note& n, i64 unit) noexcept { return unit > 0 && n.start % unit == 0; }

int foldIntoRange(int pitch, int low, int high) noexcept
{
    // Whole octaves keep the pitch class. The closing clamp changes a pitch only when the range is
    // too narrow to hold the class: 66 folded into 55..60 drops to 54 and becomes 55.
    while (pitch < low)
        pitch += 12;
    while (pitch > high)
        pitch -= 12;
    return std::max(low, std::min(pitch, high));
}

bool isFinalBassPart(int part) noexcept
{
    // These parts end on the root of the last chord, while the other pitched parts take the chord
    // tone nearest to where they were.
    switch (part)
    {
        case 3:
        case 6:
        case 7:
        case 8:
        case 14:
        case 15:
        case 17:
        case 20: return true;
        default: return false;
    }
}

/** The pitch `list` sounds at `tick` (the latest-starting note), -1 for none. */
int pitchSoundingAt(const NoteList& list, i64 tick) noexcept
{
    // Scans the whole list because suspensions append their resolutions out of order. Of two notes
    // with the same start, the later in the list wins.
    int pitch = -1;
    int latest = 0;
    for (const auto& n : list)
        if (n.start <= tick && noteEndTick(n) > tick && (pitch < 0 || n.start >= latest))
        {
            pitch = n.pitch;
            latest = n.start;
        }
    return pitch;
}

bool isRingingFinalHit(int part) noexcept { return part == 30 || part == 32 || part == 33 || part == 35; }

/** Whether voices a (a0 -> a1) and b (b0 -> b1) move in parallel fifths or
    octaves, the higher one after the move taken as the upper voice; false
    when either is silent (-1). */
bool movesInParallel(int a0, int a1, int b0, int b1) noexcept
{
    if (a0 < 0 || a1 < 0 || b0 < 0 || b1 < 0)
        return false;
    // The upper voice is chosen by the pitches after the move, as isParallelPerfect expects it
    // first; voices that cross during the move are judged by where they arrive.
    return a1 >= b1 ? isParallelPerfect(a0, a1, b0, b1) : isParallelPerfect(b0, b1, a0, a1);
}

/** A suspension of `examined` in `part` raised to `raised` for `P` ticks
    crosses no voice it sounds with (the melody, violins II, violas, cellos)
    and moves in parallel fifths or octaves with none of them, neither into
    the raised note nor from it into the resolution. */
bool suspensionKeepsVoiceLeading(const Score& score, int part, const Note& examined, int raised, int P)
{
    // Two moves are tested against each other voice: into the raised note at `at`, and down to the
    // resolution at `resolveAt`. The tick before each one shows where the voices come from.
    const i64 at = examined.start, resolveAt = at + P;
    const int before = pitchSoundingAt(score[static_cast<std::size_t>(part)], at - 1);
    for (int other : { static_cast<int>(guidePart), 12, 13, 14 })
    {
        if (other == part || ! hasPart(score, other))
            continue;
        const NoteList& list = score[static_cast<std::size_t>(other)];
        // Only a crossing made by the raise counts. With the note on 64 raised to 65, another
        // voice on 64 refuses it, while a voice already below 64 does not.
        for (const auto& o : list)
            if (o.start < resolveAt && noteEndTick(o) > at && examined.pitch <= o.pitch && raised > o.pitch)
                return false;
        if (movesInParallel(before, raised, pitchSoundingAt(list, at - 1), pitchSoundingAt(list, at))
            || movesInParallel(raised, examined.pitch, pitchSoundingAt(list, resolveAt - 1), pitchSoundingAt(list, resolveAt)))
            return false;
    }
    return true;
}

/** Tries one suspension at chord k in `part`; true when one was written. */
bool trySuspension(Score& score, int part, const Chord& chord, const Chord& previous, int ppq, int unit)
{
    NoteList& list = partList(score, part);
    std::size_t e = list.size();
    // The first note starting exactly with the chord is the candidate; a note held over from
    // earlier is not considered.
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].start == chord.start)
        {
            e = i;
            break;
        }
    if (e == list.size())
        return false;

    // A copy, because the list is edited below while the original pitch, length and velocity are
    // still needed.
    const Note examined = list[e];
    if (examined.duration < ppq)
        return false;

    // Only the third and the root can be suspended. The third rises to the fourth above the root:
    // in C major 0 - 4 + 17 = 13 gives K = 1 (E to F), in C minor 0 - 3 + 17 = 14 gives K = 2 (E
    // flat to F). The root rises a whole tone to the ninth; any other tone ends the attempt.
    const auto tones = chordTones(chord);
    const int J = pitchClassOf(examined.pitch);
    int K = 0;
    if (J == tones[1])
        K = pitchClassOf(tones[0] - tones[1] + 17);
    else if (J == tones[0])
        K = 2;
    else
        return false;

    // The raised note must be prepared, that is, belong to the previous chord. From G major to C
    // major, C raised to D passes because D is the fifth of G; E raised to F passes only if the G
    // chord is a colour chord with F as its seventh.
    const auto prev = chordTones(previous);
    const int raised = pitchClassOf(J + K);
    if (raised != prev[0] && raised != prev[1] && raised != prev[2] && ! (previous.colour && raised == prev[3]))
        return false;

    // The guide line is ordered and monophonic: only the last note starting
    // at or before the chord can sound at its start.
    const NoteList& guide = partList(score, guidePart);
    const auto after = std::upper_bound(guide.begin(), guide.end(), chord.start,
                                        [](int tick, const Note& n) { return tick < n.start; });
    if (after != guide.begin())
    {
        // A melody note already sounding the pitch class of the resolution would rub against the
        // suspended note a semitone or tone away, so the attempt is dropped.
        const Note& g = *(after - 1);
        if (chord.start < noteEndTick(g) && pitchClassOf(g.pitch) == J)
            return false;
    }

    const int d = examined.duration;
    // The suspended part is half the note, rounded down to whole units but at least one. With unit
    // 240, a note of 1200 gives 600 - 120 = 480 and leaves 720 for the resolution. A remainder
    // shorter than one unit refuses the suspension.
    const int P = std::max(unit, d / 2 - (d / 2) % unit);
    if (d - P < unit)
        return false;
    if (! suspensionKeepsVoiceLeading(score, part, examined, examined.pitch + K, P))
        return false;

    // Built before the list is touched, and together with the suspended part it fills exactly the
    // time of the original note.
    Note resolution = examined;
    resolution.start = examined.start + P;
    resolution.duration = d - P;
    resolution.velocity = std::max(1, examined.velocity - 10);

    // A note of the raised pitch ending right at the chord change is held on rather than struck
    // again.
    std::size_t tie = list.size();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (noteEndTick(list[i]) == chord.start && list[i].pitch == examined.pitch + K)
        {
            tie = i;
            break;
        }
    if (tie != list.size())
    {
        // Lengthen first, then erase: the erase may shift the index held in `tie`.
        list[tie].duration += P;
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(e));
    }
    else
    {
        Note& n = list[e];
        n.pitch = examined.pitch + K;
        n.duration = P;
        n.velocity = std::min(examined.velocity + 6, 127);
    }
    list.push_back(resolution);
    return true;
}
}

// Runs from 20 at intensity 0 to 65 at intensity 1, so louder sections try more chord changes; the
// fraction is cut off, 0.5 giving 42.
int suspensionThreshold(double intensity) noexcept { return static_cast<int>(intensity * 45.0 + 20.0); }

// Stands in for a random draw, so the same piece gets the same suspensions each time. Index 1
// gives 324027, or 27 mod 100, which lies below the threshold 42 of intensity 0.5; index 2 gives
// 648055, or 55, and is skipped.
std::uint32_t suspensionHash(std::uint64_t k) noexcept { return static_cast<std::uint32_t>((k * 2654435761ull) >> 13); }

void addSuspensions(Score& score, const std::vector<Chord>& chords, const BarGrid& grid, const Form& form, int style, int ppq)
{
    if (isBandStyle(style) || chords.size() < 2 || grid.size() < 3)
        return;
    // The parts are indexed without a check from here on, so a score lacking one of them is left
    // unchanged.
    for (int part : suspensionParts)
        if (! hasPart(score, part))
            return;
    if (! hasPart(score, guidePart))
        return;

    const IntensityCurve intensity = buildIntensityCurve(form);
    // Neither suspensions nor added sevenths begin in the last two bars, whose notes addFinalChord
    // reads for its closing notes. The loop below stops at the first chord past this tick and so
    // relies on chords ordered by start.
    const int limit = grid.barStart(grid.size() - 2);
    const int unit = std::max(1, ppq / 2);
    int s = 0;

    for (std::size_t k = 1; k < chords.size() && chords[k].start < limit; ++k)
    {
        const Chord& chord = chords[k];
        const Chord& previous = chords[k - 1];
        // Without a new root or mode there is no harmonic change to delay; a difference in colour
        // alone does not count.
        if (chord.root == previous.root && chord.minor == previous.minor)
            continue;
        const double x = intensityOrDefault(intensity, grid.barAtTick(chord.start));
        if (static_cast<int>(suspensionHash(k) % 100u) >= suspensionThreshold(x))
            continue;
        // `s` counts the suspensions written and shifts which part is tried first, so they pass
        // from violas to violins II to horns. The other two parts are still tried when the first
        // refuses.
        for (int j = 0; j < 3; ++j)
        {
            const int part = suspensionParts[static_cast<std::size_t>((j + s) % 3)];
            if (trySuspension(score, part, chord, previous, ppq, unit))
            {
                ++s;
                break;
            }
        }
    }

    // Runs after the suspensions and therefore sees the notes they left at each chord start.
    for (const auto& chord : chords)
    {
        if (! chord.colour || chord.start >= limit)
            continue;
        const auto tones = chordTones(chord);
        for (int part : { 4, 13 })
        {
            auto& list = partList(score, part);
            const auto it = std::find_if(list.begin(), list.end(), [&](const Note& n) { return n.start == chord.start; });
            if (it == list.end())
                continue;
            if (pitchClassOf(it->pitch) == tones[2])
            {
                // The fifth is lifted to the seventh: with fifth 7 and seventh 10, 10 - 7 + 12 =
                // 15 gives 3 semitones. Stopping here lets only one part give up its fifth.
                it->pitch += pitchClassOf(tones[3] - tones[2] + 12);
                break;
            }
        }
    }
}

namespace
{
/** The chorale's last chord, led from the voices sounding just before the
    last bar as every other chord is, with the bass on the root; the
    fields all -1 when a voice is silent there. */
ChoraleVoicing finalChoraleChord(const Score& score, const Chord& lastChord, int last, int length)
{
    ChoraleVoicing before;
    before.soprano = pitchSoundingAt(score[guidePart], static_cast<i64>(last) - 1);
    before.alto = pitchSoundingAt(score[12], static_cast<i64>(last) - 1);
    before.tenor = pitchSoundingAt(score[13], static_cast<i64>(last) - 1);
    before.bass = pitchSoundingAt(score[14], static_cast<i64>(last) - 1);
    if (before.soprano < 0 || before.alto < 0 || before.tenor < 0 || before.bass < 0)
        return ChoraleVoicing { -1, -1, -1, -1 };
    // Start and length are moved to the last bar, so that choraleSoprano reads the melody of that
    // bar even if the chord began earlier.
    Chord chord = lastChord;
    chord.start = last;
    chord.length = length;
    return voiceChoraleChord(before, chord, choraleSoprano(chord, score[guidePart]), true);
}
}

void addFinalChord(Score& score, const std::vector<Chord>& chords, const BarGrid& grid, const PercussionNoteMap& map, int style)
{
    if (grid.size() < 2 || chords.empty())
        return;
    const int lastBar = grid.size() - 1;
    const int lastLength = grid.barLength(lastBar);
    if (lastLength <= 0)
        return;
    const int last = grid.barStart(lastBar);
    const i64 end = static_cast<i64>(last) + lastLength;
    const int from = grid.barStart(lastBar - 1);
    const int finalLength = static_cast<int>(end - last);
    const auto tones = chordTones(chords.back());
    const bool chorale = style == 0 && score.size() > static_cast<std::size_t>(guidePart);
    // Worked out before the loop below, which cuts and replaces the very notes the voicing is led
    // from.
    const ChoraleVoicing voices = chorale ? finalChoraleChord(score, chords.back(), last, finalLength)
                                          : ChoraleVoicing { -1, -1, -1, -1 };

    for (int i = 0; i < static_cast<int>(score.size()); ++i)
    {
        // The guide keeps the melody as developed, its last note included,
        // and so does the chorale's soprano, which is the melody.
        if (i == guidePart || (chorale && i == 11))
            continue;
        NoteList& list = partList(score, i);
        // The latest-starting note touching the last two bars sets the register of the closing
        // note, and the mean velocity of those notes sets its loudness. A part silent there gets
        // no closing note.
        const Note* reference = nullptr;
        i64 velocitySum = 0;
        i64 count = 0;
        for (const auto& n : list)
            if (n.start < end && noteEndTick(n) > from)
            {
                if (reference == nullptr || n.start >= reference->start)
                    reference = &n;
                velocitySum += n.velocity;
                ++count;
            }
        if (reference == nullptr)
            continue;
        const Note ref = *reference;
        const int v = static_cast<int>(std::clamp<i64>(velocitySum / count, 40, 120));

        // Notes starting in the last bar are dropped and those ringing into it are cut at its bar
        // line, leaving the bar free for the closing note.
        NoteList kept;
        kept.reserve(list.size() + 1);
        for (auto n : list)
            if (n.start < last)
            {
                if (noteEndTick(n) > last)
                    n.duration = std::max(1, last - n.start);
                kept.push_back(n);
            }

        if (i < numPitchedParts)
        {
            const auto range = effectivePartRange(i, {});
            const int low = range.first, high = range.second;
            int tone = tones[0];
            if (! isFinalBassPart(i))
            {
                // The root is tried first and a later tone must be strictly nearer, so ties favour
                // the root, then the third. In C major a part on 62 with room around it finds 60
                // and 64 both 2 away and takes 60.
                int best = std::min(99, std::abs(placePitchClass(tones[0], ref.pitch, low, high) - ref.pitch));
                const int dThird = std::abs(placePitchClass(tones[1], ref.pitch, low, high) - ref.pitch);
                if (dThird < best)
                {
                    best = dThird;
                    tone = tones[1];
                }
                const int dFifth = std::abs(placePitchClass(tones[2], ref.pitch, low, high) - ref.pitch);
                if (dFifth < best)
                    tone = tones[2];
            }
            Note n;
            n.pitch = placePitchClass(tone, ref.pitch, low, high);
            if (voices.alto >= 0 && i >= 12 && i <= 15)
            {
                // Part 15 goes an octave under the bass if that is not below 28: bass 43 gives 31,
                // while bass 38 would give 26 and stays at 38.
                const int bassLow = voices.bass - 12 >= 28 ? voices.bass - 12 : voices.bass;
                n.pitch = i == 12 ? voices.alto : i == 13 ? voices.tenor : i == 14 ? voices.bass : bassLow;
            }
            n.start = last;
            n.duration = finalLength;
            n.velocity = v;
            n.part = ref.part;
            n.articulation = 0;
            kept.push_back(n);
        }
        else if (i < firstPercussionPart + percussionMapInstruments)
        {
            Note n;
            n.pitch = map[static_cast<std::size_t>(i - firstPercussionPart)][1];
            n.start = last;
            // Ringing instruments last the whole bar, the others an eighth of it: 240 ticks of
            // 1920.
            n.duration = isRingingFinalHit(i) ? finalLength : std::max(1, finalLength / 8);
            n.velocity = std::min(v + 10, 120);
            n.part = i;
            n.articulation = 0;
            kept.push_back(n);
        }
        list.swap(kept);
    }
}

void doubleGuideLine(Score& score, int part, int low, int high, int velocity)
{
    if (! hasPart(score, part) || ! hasPart(score, guidePart))
        return;
    // A copy, so that clearing the target cannot empty the source even if `part` is the guide line
    // itself.
    const NoteList guide = partList(score, guidePart);
    NoteList& list = partList(score, part);
    list.clear();
    for (const auto& g : guide)
    {
        Note n = g;
        n.pitch = foldIntoRange(g.pitch, low, high);
        n.velocity = std::max(1, std::min(velocity, 127));
        n.part = part;
        list.push_back(n);
    }
}

void finishArrangement(Score& score, const std::vector<Chord>& chords, const BarGrid& grid, const Form& form, int style, int ppq,
                       const PercussionNoteMap& map)
{
    // The steps below index parts directly, so a score with fewer parts than the table is returned
    // unchanged.
    if (score.size() < static_cast<std::size_t>(numParts))
        return;
    const i64 quarter = std::max(1, ppq);

    addSuspensions(score, chords, grid, form, style, ppq);
    addFinalChord(score, chords, grid, map, style);
    // Comes after the final chord and replaces the whole part, so the violins close with the last
    // note of the melody instead of a chord tone. In style 0 they already play the melody.
    if (style != 0)
        doubleGuideLine(score, 11, 55, 100, 92);
    if (style == 9)
        doubleGuideLine(score, 5, 55, 82, 96);

    // Taken after the suspensions and the final chord, so the copy includes both.
    partList(score, 2) = copiesOf(
        partList(score, 13), 2, [](std::size_t, const Note&) { return true; }, [](Note&) {});

    // Picks every fourth melody note by its position in the list, not by beat.
    if (style == 2 || style == 3 || style == 8)
        append(partList(score, 18), copiesOf(
                                        partList(score, guidePart), 18, [](std::size_t i, const Note&) { return i % 4 == 0; },
                                        [](Note& n) {
                                            n.pitch = std::min(n.pitch + 5, 78);
                                            n.velocity = std::max(n.velocity - 18, 48);
                                        }));

    if (style == 4 || style == 8 || style == 9)
        append(partList(score, 17),
               copiesOf(
                   partList(score, 3), 17, [&](std::size_t, const Note& n) { return startsOnMultipleOf(n, 2 * quarter); },
                   [](Note& n) {
                       n.pitch = std::max(n.pitch - 12, 24);
                       n.velocity = std::max(n.velocity - 12, 45);
                   }));

    if (style == 2 || style == 3)
    {
        NoteList& harp = partList(score, 9);
        const NoteList copies = copiesOf(
            harp, 9, [](std::size_t i, const Note&) { return i % 3 == 0; },
            [](Note& n) {
                n.pitch = std::min(n.pitch + 12, 103);
                n.velocity = std::max(n.velocity - 15, 45);
            });
        // The harp is both source and target, so the copies are finished before the insertion
        // shifts its notes.
        harp.insert(harp.begin(), copies.begin(), copies.end());
    }

    // Reads violins I, so it must follow the guide-line doubling that fills them in styles 4 and
    // 8.
    if (style == 0 || style == 4 || style == 8)
        append(partList(score, 19),
               copiesOf(
                   partList(score, 11), 19, [&](std::size_t, const Note& n) { return startsOnMultipleOf(n, quarter); },
                   [](Note& n) {
                       n.pitch = std::min(n.pitch + 12, 103);
                       n.velocity = std::max(n.velocity - 25, 40);
                   }));

    if (style == 2 || style == 8 || style == 22)
        append(partList(score, 23),
               copiesOf(
                   partList(score, 14), 23, [&](std::size_t, const Note& n) { return startsOnMultipleOf(n, 4 * quarter); },
                   [](Note& n) {
                       // The floor outranks the octave: a cello 62 becomes 50, but 55 would become
                       // 43 and is set to 48.
                       n.pitch = std::max(n.pitch - 12, 48);
                       n.velocity = std::max(n.velocity - 20, 45);
                   }));

    // Section soloists silence every other part (the guide line stays).
    i64 bar = 0;
    // Runs after the doublings so that they fall silent too.
    for (const auto& section : form.sections)
    {
        const auto clampBar = [](i64 b) { return static_cast<int>(std::clamp<i64>(b, INT32_MIN, INT32_MAX)); };
        const int spanStart = grid.barStart(clampBar(bar));
        const int spanEnd = grid.barStart(clampBar(bar + section.bars));
        // Advanced before the soloist test, because sections without a soloist still take up their
        // bars.
        bar += section.bars;
        if (section.solo < 0 || section.solo >= static_cast<int>(score.size()))
            continue;
        for (int p = 0; p < static_cast<int>(score.size()); ++p)
        {
            if (p == section.solo || p == guidePart)
                continue;
            auto& list = partList(score, p);
            // Notes are removed by their start alone: one begun before the section rings on into
            // it, and one starting at `spanEnd` belongs to the next section.
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const Note& n) { return n.start >= spanStart && n.start < spanEnd; }),
                       list.end());
        }
    }
}
}
