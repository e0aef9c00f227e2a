#include "engine/MelodyClashes.h"

#include "engine/RangeFolding.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace engine
{
namespace
{
using i64 = std::int64_t;

/** A part's notes ordered by start, with the latest end up to each one, so
    the notes overlapping a span are found without walking the whole list. */
class OrderedNotes
{
public:
    OrderedNotes() = default;
    explicit OrderedNotes(NoteList list) : notes(std::move(list))
    {
        std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) { return a.start < b.start; });
        i64 latest = INT64_MIN;
        latestEnd.reserve(notes.size());
        for (const auto& n : notes)
        {
            latest = std::max(latest, noteEndTick(n));
            latestEnd.push_back(latest);
        }
    }

    /** Calls visit(note) for every note sounding somewhere in [from, to). */
    template <typename Visit>
    void forEachIn(i64 from, i64 to, Visit visit) const
    {
        auto i = static_cast<std::size_t>(std::upper_bound(latestEnd.begin(), latestEnd.end(), from) - latestEnd.begin());
        for (; i < notes.size() && notes[i].start < to; ++i)
            if (noteEndTick(notes[i]) > from && notes[i].duration > 0)
                visit(notes[i]);
    }

private:
    NoteList notes;
    std::vector<i64> latestEnd;
};

bool isChoraleVoice(int part, int style) noexcept { return style == 0 && part >= 12 && part <= 15; }

/** The chord sounding at `tick`: the last one starting at or before it, else the first. */
const Chord* chordAt(const std::vector<Chord>& chords, int tick) noexcept
{
    if (chords.empty())
        return nullptr;
    const auto after = std::upper_bound(chords.begin(), chords.end(), tick, [](int t, const Chord& c) { return t < c.start; });
    return after == chords.begin() ? &chords.front() : &*(after - 1);
}

struct ClashPass
{
    const OrderedNotes& guide;
    std::pair<int, int> range;
    int part = 0;
    bool chorale = false; ///< a chorale voice: its order with the melody and the others holds
    /** The other chorale voices as they stand, by part; empty outside the chorale. */
    std::vector<std::pair<int, const OrderedNotes*>> voices;

    /** Whether `note` may sound at `target` instead: inside the range, a
        clash with no melody note it overlaps and, when `keepSide`, on the
        same side of each of them; a chorale voice also past no other voice
        it sounds with. */
    bool allows(const Note& note, int target, bool keepSide) const
    {
        if (target < range.first || target > range.second)
            return false;
        bool ok = true;
        guide.forEachIn(note.start, noteEndTick(note), [&](const Note& g) {
            if (g.pitch >= 0
                && (clashesWithMelody(target, g.pitch) || (keepSide && (note.pitch > g.pitch) != (target > g.pitch))))
                ok = false;
        });
        for (const auto& voice : voices)
        {
            if (! ok)
                break;
            // A lower part index is a higher voice: violins II over violas over cellos over basses.
            const int other = voice.first;
            voice.second->forEachIn(note.start, noteEndTick(note), [&](const Note& o) {
                if (other > part ? target < o.pitch : target > o.pitch)
                    ok = false;
            });
        }
        return ok;
    }

    /** The note moved, or the parts of it that sound outside its clashes. */
    void resolve(const Note& note, const std::vector<Chord>& chords, NoteList& out) const
    {
        const Note* first = nullptr;
        std::vector<std::pair<i64, i64>> clashes;
        guide.forEachIn(note.start, noteEndTick(note), [&](const Note& g) {
            if (! clashesWithMelody(note.pitch, g.pitch))
                return;
            if (first == nullptr)
                first = &g;
            clashes.emplace_back(std::max<i64>(note.start, g.start), std::min(noteEndTick(note), noteEndTick(g)));
        });
        if (first == nullptr)
        {
            out.push_back(note);
            return;
        }

        const int octave = note.pitch > first->pitch ? note.pitch + 12 : note.pitch - 12;
        // The octave never takes the note across the melody; the chord tone
        // does so only outside the chorale, whose voices stay under the melody.
        if (allows(note, octave, true))
        {
            Note moved = note;
            moved.pitch = octave;
            out.push_back(moved);
            return;
        }

        if (const Chord* chord = chordAt(chords, note.start))
        {
            const auto tones = chordTones(*chord);
            const int count = (chord->colour || chord->dominant) ? 4 : 3;
            // The chord's tones within an octave either side, nearest first, the lower on a tie.
            int best = -1;
            for (int d = 1; d <= 12 && best < 0; ++d)
                for (int candidate : { note.pitch - d, note.pitch + d })
                {
                    const int pc = pitchClassOf(candidate);
                    if (std::find(tones.begin(), tones.begin() + count, pc) == tones.begin() + count)
                        continue;
                    if (allows(note, candidate, chorale))
                    {
                        best = candidate;
                        break;
                    }
                }
            if (best >= 0)
            {
                Note moved = note;
                moved.pitch = best;
                out.push_back(moved);
                return;
            }
        }

        // Silent while a clashing melody note sounds; the rest of the note stays.
        std::sort(clashes.begin(), clashes.end());
        i64 from = note.start;
        const auto keep = [&](i64 a, i64 b) {
            if (b <= a)
                return;
            Note piece = note;
            piece.start = static_cast<int>(a);
            piece.duration = static_cast<int>(b - a);
            out.push_back(piece);
        };
        for (const auto& [a, b] : clashes)
        {
            keep(from, a);
            from = std::max(from, b);
        }
        keep(from, noteEndTick(note));
    }
};
}

bool clashesWithMelody(int pitch, int melodyPitch) noexcept
{
    if (melodyPitch < 0)
        return false;
    const int distance = std::abs(pitch - melodyPitch);
    return distance == 1 || distance == 2;
}

bool isGuideDoublingPart(int part, int style) noexcept { return part == 11 || (style == 9 && part == 5); }

void resolveMelodyClashes(Score& score, const std::vector<Chord>& chords, int style, const std::vector<Rango>& userRanges)
{
    if (score.size() <= static_cast<std::size_t>(guidePart) || score[guidePart].empty())
        return;
    const OrderedNotes guide(score[guidePart]);
    const int pitched = std::min(static_cast<int>(score.size()), firstPercussionPart);

    for (int p = 0; p < pitched; ++p)
    {
        if (p == guidePart || isGuideDoublingPart(p, style) || score[static_cast<std::size_t>(p)].empty())
            continue;
        ClashPass pass { guide, orderedRange(effectivePartRange(p, userRanges)), p, isChoraleVoice(p, style), {} };
        // Room for the other three voices up front: pass.voices points into it.
        std::vector<OrderedNotes> others;
        if (pass.chorale)
        {
            others.reserve(3);
            for (int q = 12; q <= 15; ++q)
                if (q != p)
                {
                    others.emplace_back(score[static_cast<std::size_t>(q)]);
                    pass.voices.emplace_back(q, &others.back());
                }
        }

        NoteList& list = score[static_cast<std::size_t>(p)];
        NoteList out;
        out.reserve(list.size());
        for (auto note : list)
        {
            // Judged where the range folding will put it: a note under its
            // part's range goes up an octave there, and may meet the melody.
            const int folded = foldPitchIntoRange(note.pitch, pass.range.first, pass.range.second);
            if (folded < 0)
            {
                out.push_back(note); // no octave of it fits: the folding removes it
                continue;
            }
            note.pitch = folded;
            pass.resolve(note, chords, out);
        }
        list.swap(out);
    }
}
}
