/*
 * Turns a score into the list of tracks of a DAW export, with their notes, channels, controllers
 * and warnings. buildDawTracks assigns channels for the whole score first, then goes through the
 * parts: it settles an articulation code for each note, sorts the notes into long and short, and
 * hands the lists to addDawTrack. That helper takes the current part from a shared TrackContext,
 * inserts keyswitch notes where the technique changes and appends the track to the output. The
 * codes must be settled before the lists are split or a layer is derived, because both steps read
 * them.
 */
#include "export/DawTrackPlan.h"

#include "engine/Catalogues.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace daw
{
namespace
{
constexpr int firstPercussion = engine::firstPercussionPart;
constexpr int lastPart = engine::numParts - 1;

// These two codes form the short group, which decides the long/short split, the staccato technique
// and which notes get no layer.
bool isShortCode(int code) noexcept { return code == 2 || code == 7; }
bool isPercussion(int part) noexcept { return part >= firstPercussion && part <= lastPart; }

/** Bpm in force at `tick`: the options' tempo, then the last list entry at or before the tick. */
int tempoAt(const MidiExportOptions& o, int tick) noexcept
{
    int bpm = o.tempo > 0 ? o.tempo : 112;
    // The loop does not stop at the first match, so with entries in tick order the last one at or
    // before the tick remains.
    for (const auto& t : o.tempoChanges)
        if (t.tick <= tick)
            bpm = t.bpm;
    return bpm;
}

int roundHalfAway(double v) noexcept { return static_cast<int>(std::round(v)); }

template <typename List>
void stableSortByStart(List& notes)
{
    // Stability keeps notes that start together in their input order.
    std::stable_sort(notes.begin(), notes.end(), [](const engine::Note& a, const engine::Note& b) { return a.start < b.start; });
}

/** The allowed code nearest to `code` under `mask` (bits 1..7); `code` itself when no bit is set. */
int nearestAllowedCode(int code, int mask) noexcept
{
    int best = code;
    int bestDistance = -1;
    for (int d = 1; d <= 7; ++d)
    {
        if ((mask & (1 << d)) == 0)
            continue;
        int distance = std::abs(code - d);
        // The penalty of 100 outweighs the largest distance of 6, so a code changes between short
        // and long only when its own group has nothing allowed. With codes 2 and 6 allowed, code 3
        // costs 101 against 2 and 3 against 6, so it becomes 6. On a tie the lower code stays, as
        // the comparison below is strict.
        if (isShortCode(code) != isShortCode(d))
            distance += 100;
        if (bestDistance < 0 || distance < bestDistance)
        {
            best = d;
            bestDistance = distance;
        }
    }
    return best;
}

// The inputs of addDawTrack that outlast one track. buildDawTracks sets the pointers, lead and
// length once and rewrites part, channel and percussion for each part. The pointers refer to
// objects of the caller and are not owned.
struct TrackContext
{
    int part = 0;
    const MidiExportOptions* options = nullptr;
    int channel = 0;
    bool percussion = false;
    int lead = 1;
    int length = 1;
    const engine::CcLanes* lanes = nullptr;
    std::vector<DawTrack>* out = nullptr;
    TextTranslator translate = nullptr;
};

/** Index of the bar of `tick` in the options' bar starts (0 before bar 0 or without bars). */
int barOfTick(const std::vector<int>& barStarts, int tick) noexcept
{
    int bar = 0;
    for (std::size_t i = 0; i < barStarts.size(); ++i)
    {
        // Relies on ascending bar starts. With starts 0, 1920 and 3840, tick 1920 belongs to bar 1
        // and tick 1919 to bar 0.
        if (barStarts[i] > tick)
            break;
        bar = static_cast<int>(i);
    }
    return bar;
}

// Sorts its own copy of the notes, walks them once while remembering the last technique sent, and
// appends the finished track to the context's output, even when the list is empty.
void addDawTrack(const TrackContext& ctx, engine::NoteList notes, const std::string& name, bool corto, bool capa)
{
    const auto& o = *ctx.options;
    const auto p = static_cast<std::size_t>(ctx.part);
    stableSortByStart(notes);

    DawTrack track;
    track.name = name;
    track.part = ctx.part;
    track.corto = corto;
    track.capa = capa;
    track.channel = ctx.channel;

    // Part 5 uses slot 5 for its long or unsplit track, 41 for the short one and 77 for the layer.
    // capa is tested first because layer tracks are marked corto as well. A missing slot or a
    // negative value leaves out the volume controller.
    const int slot = capa ? ctx.part + 72 : ((corto && o.bounce.bounceSplit) ? ctx.part + 36 : ctx.part);
    if (slot >= 0 && static_cast<std::size_t>(slot) < o.cc7ByPartCode.size() && o.cc7ByPartCode[(std::size_t) slot] >= 0)
        track.controllers.push_back({ 0, 7, std::min(o.cc7ByPartCode[(std::size_t) slot], 127), 0 });

    // Needs its own pass, since each keyswitch is compared with the lowest note of the whole
    // track. 128 lies above the MIDI note range.
    int lowest = 128;
    for (const auto& n : notes)
        lowest = std::min(lowest, n.pitch);

    const TechniqueList* techniques = p < o.bounce.bounceTechs.size() ? &o.bounce.bounceTechs[p] : nullptr;
    const TramoList* spans = p < o.bounce.bounceSpans.size() ? &o.bounce.bounceSpans[p] : nullptr;

    std::vector<std::string> rawWarnings;
    // Technique positions count from 1, so 0 means nothing sent yet and makes the first usable
    // keyswitch go out.
    int previous = 0;
    // Leaves room for the largest case, one keyswitch before each note.
    track.notes.reserve(notes.size() * 2);
    for (const auto& note : notes)
    {
        if (ctx.percussion)
        {
            track.notes.push_back(note);
            continue;
        }

        int t = 0;
        if (capa)
            t = techniquePosition::staccato;
        else
        {
            // The last span at or before the note's bar decides. With technique 2 from bar 0 and
            // technique 0 from bar 8, a note in bar 9 gets no technique here and falls back to its
            // articulation code.
            if (spans != nullptr && ! spans->empty())
            {
                const int bar = barOfTick(o.barStarts, note.start);
                int chosen = 0;
                for (const auto& span : *spans)
                {
                    if (span.fromBar > bar)
                        break;
                    chosen = span.technique;
                }
                if (chosen > 0)
                    t = chosen;
            }
            if (t == 0)
            {
                const int code = note.articulation;
                t = isShortCode(code) ? techniquePosition::staccato
                                      : ((code == 3 || code == 6) ? techniquePosition::legato : techniquePosition::longNotes);
            }
        }

        // t counts from 1, hence the - 1. A position outside the part's list yields -1, which the
        // next test treats as no keyswitch.
        const int k = (techniques != nullptr && t >= 1 && static_cast<std::size_t>(t) <= techniques->size())
                          ? (*techniques)[(std::size_t) t - 1].note
                          : -1;
        if (k < 0 || k > 127)
        {
            // Forgets the last technique, so the next note that has a keyswitch sends it again
            // even if it is the same one.
            previous = 0;
            track.notes.push_back(note);
            continue;
        }

        // Runs for each note, not for each inserted keyswitch; countedWarnings later folds the
        // repeats into one text with their number.
        if (k >= lowest)
            rawWarnings.push_back(translated(ctx.translate, "la keyswitch ") + engine::midiNoteName(k)
                                  + translated(ctx.translate, " cae dentro del registro que escribe ") + name
                                  + translated(ctx.translate, " (la nota más grave es ") + engine::midiNoteName(lowest)
                                  + translated(ctx.translate, "): esa nota tocará la articulación equivocada"));

        if (t != previous)
        {
            engine::Note ks;
            ks.pitch = k;
            // With lead 10, a note at 480 gets its keyswitch at 470 and a note at 4 gets it at 0.
            // The subtraction is done in 64 bits so that it cannot overflow.
            ks.start = static_cast<int>(std::max<long long>(0, static_cast<long long>(note.start) - ctx.lead));
            // Aims to hold the keyswitch one tick past the note's start, but no longer than
            // length. With lead 10 and length 20, a note at 480 gives 11 ticks, 470 to 481; a note
            // at 4 gives 5 ticks, 0 to 5.
            ks.duration = std::max(1, std::min(std::min(note.start, ctx.lead) + 1, ctx.length));
            ks.velocity = 100;
            ks.part = note.part;
            // Code 0 marks the inserted note as a keyswitch, which countCountedNotes leaves out.
            // Played notes arrive from buildDawTracks with codes 1 to 7.
            ks.articulation = 0;
            track.notes.push_back(ks);
            previous = t;
        }
        track.notes.push_back(note);
    }
    track.warnings = countedWarnings(rawWarnings);

    // Each track of the part gets the full set of lanes, placed after the volume entry.
    if (ctx.lanes != nullptr && p < ctx.lanes->size())
        track.controllers.insert(track.controllers.end(), (*ctx.lanes)[p].begin(), (*ctx.lanes)[p].end());

    ctx.out->push_back(std::move(track));
}
}

// Applies the tempo at `tick` to the whole duration, even if the tempo changes within it. At 480
// ticks per quarter and 120 bpm, 240 ticks give 0.25 s. The lower limits prevent a division by
// zero and a negative result.
double exportSecondsOf(const MidiExportOptions& o, int duration, int tick) noexcept
{
    const int ppq = std::max(o.ppq, 1);
    return std::max(0.0, static_cast<double>(duration) / ppq * 60.0 / std::max(tempoAt(o, tick), 1));
}

// The result indexes familyChannel in assignMidiChannels, so it must stay within 0..5. Parts not
// listed here fall into family 0.
int channelFamily(int part) noexcept
{
    if ((part >= 0 && part <= 3) || (part >= 17 && part <= 20))
        return 1;
    if (part >= 4 && part <= 7)
        return 2;
    if (part == 8 || isPercussion(part))
        return 3;
    if (part == 9)
        return 4;
    if (part == 10 || (part >= 21 && part <= 23))
        return 5;
    return 0;
}

// Works in three passes: channel 9 for the first percussion part, one channel for the lowest part
// of each family, then the remaining parts in ascending order. Parts 0, 4 and 11 get channels 1, 2
// and 0, because family 0, that of part 11, is served first. The result ends at the highest part
// in use, so callers must check the index.
std::vector<int> assignMidiChannels(const engine::Score& score)
{
    std::vector<int> parts;
    for (const auto& list : score)
        for (const auto& n : list)
            if (n.part >= 0 && n.part <= lastPart) // other part numbers get no channel
                parts.push_back(n.part);
    std::sort(parts.begin(), parts.end());
    parts.erase(std::unique(parts.begin(), parts.end()), parts.end());

    const int maxPart = parts.empty() ? 0 : parts.back();
    std::vector<int> result(static_cast<std::size_t>(maxPart + 1), 0);
    if (parts.empty())
        return result;

    std::vector<bool> assigned(result.size(), false);
    bool taken[16] = {};
    int familyChannel[6] = { -1, -1, -1, -1, -1, -1 };
    auto lowestFree = [&taken]() {
        for (int c = 0; c < 16; ++c)
            if (! taken[c])
                return c;
        return -1;
    };

    // Runs first so that no other part can take channel 9, the General MIDI percussion channel.
    // Only the lowest percussion part gets it here; the others go through the last pass.
    for (int p : parts)
        if (isPercussion(p))
        {
            result[(std::size_t) p] = 9;
            assigned[(std::size_t) p] = true;
            taken[9] = true;
            familyChannel[3] = 9;
            break;
        }

    for (int family = 0; family < 6; ++family)
    {
        auto it = std::find_if(parts.begin(), parts.end(), [family](int p) { return channelFamily(p) == family; });
        if (it == parts.end() || assigned[(std::size_t) *it])
            continue;
        // At most seven channels are taken when this pass ends, so each family in use has a
        // channel that its other parts can share below.
        const int c = lowestFree();
        if (c < 0)
            break;
        result[(std::size_t) *it] = c;
        assigned[(std::size_t) *it] = true;
        taken[c] = true;
        familyChannel[family] = c;
    }

    for (int p : parts)
    {
        if (assigned[(std::size_t) p])
            continue;
        const int c = lowestFree();
        if (c >= 0)
        {
            result[(std::size_t) p] = c;
            taken[c] = true;
        }
        else
            result[(std::size_t) p] = familyChannel[channelFamily(p)];
        assigned[(std::size_t) p] = true;
    }
    return result;
}

// Derives short layer notes from the long notes of a part. Notes are grouped by start, fast runs
// are marked, and then each long note is either layered as part of a run or needs a rest, an
// accent or a leap before it.
engine::NoteList buildCapaNotes(const engine::NoteList& input, const MidiExportOptions& o)
{
    const int ppq = o.ppq < 1 ? 480 : o.ppq;
    engine::NoteList notes = input;
    stableSortByStart(notes);

    struct OnsetGroup
    {
        int start = 0;
        std::size_t first = 0, last = 0; // [first, last)
        int maxVelocity = -1;
        int maxPitch = -1;
        bool hasLong = false;
    };
    std::vector<OnsetGroup> groups;
    for (std::size_t i = 0; i < notes.size(); ++i)
    {
        if (groups.empty() || groups.back().start != notes[i].start)
            groups.push_back({ notes[i].start, i, i, -1, -1, false });
        auto& g = groups.back();
        g.last = i + 1;
        g.maxVelocity = std::max(g.maxVelocity, notes[i].velocity);
        g.maxPitch = std::max(g.maxPitch, notes[i].pitch);
        g.hasLong = g.hasLong || ! isShortCode(notes[i].articulation);
    }

    const std::size_t n = groups.size();
    // Valid only when group i + 1 exists; both uses test that first.
    auto gap = [&groups](std::size_t i) { return groups[i + 1].start - groups[i].start; };

    std::vector<bool> inRun(n, false);
    for (std::size_t i = 0; i < n;)
    {
        std::size_t j = i;
        // Extends the run while both neighbours hold a long note and start at most 0.2 s apart.
        // Sixteenths at 120 bpm are 0.125 s apart and qualify, but fewer than four onsets in a row
        // do not count as a run.
        while (j + 1 < n && groups[j].hasLong && groups[j + 1].hasLong && exportSecondsOf(o, gap(j), groups[j].start) <= 0.2)
            ++j;
        if (j - i + 1 >= 4)
            for (std::size_t g = i; g <= j; ++g)
                inRun[g] = true;
        i = j + 1;
    }

    engine::NoteList result;
    int previousVelocity = -1, previousPitch = -1;
    long long latestEnd = -1;
    bool hasPrevious = false;
    for (std::size_t gi = 0; gi < n; ++gi)
    {
        const auto& g = groups[gi];
        // True for the first onset, or after a silence of at least half a quarter note since the
        // latest end of all earlier notes. An accent is 12 above the previous onset's loudest
        // note, or 112 and more; a leap is 7 semitones between the highest notes.
        const bool afterRest = latestEnd < 0 || g.start >= latestEnd + ppq / 2;
        const bool accent = hasPrevious && (g.maxVelocity >= previousVelocity + 12 || g.maxVelocity >= 112);
        const bool leap = hasPrevious && std::abs(g.maxPitch - previousPitch) >= 7;

        for (std::size_t i = g.first; i < g.last; ++i)
        {
            const auto& note = notes[i];
            if (isShortCode(note.articulation))
                continue;
            // The ticks of 0.12 s at the local tempo: 120 bpm and 480 ticks per quarter give
            // 115.2, rounded to 115.
            const int shortLength = roundHalfAway(std::max(tempoAt(o, note.start), 1) * 0.12 / 60.0 * ppq);
            engine::Note layer = note;
            layer.articulation = 2;
            if (inRun[gi])
            {
                // The last onset has no successor, so the note's own length stands in for the gap.
                // For a gap of 120 ticks the 60 % limit is 72, which is below the 115 of the short
                // length.
                const int span = gi + 1 < n ? gap(gi) : note.duration;
                const int sixty = static_cast<int>(static_cast<long long>(span) * 60 / 100); // 60 %, whole ticks
                layer.duration = std::max(1, std::min({ note.duration, sixty, shortLength }));
                layer.velocity = std::max(1, roundHalfAway(note.velocity * 0.75));
            }
            else
            {
                if (! (afterRest || accent || leap))
                    continue;
                if (exportSecondsOf(o, note.duration, note.start) < 0.3)
                    continue;
                layer.duration = std::max(1, std::min(shortLength, note.duration));
                layer.velocity = std::max(1, roundHalfAway(note.velocity * 0.8));
            }
            result.push_back(layer);
        }

        // Comes after the layer loop, because the rest test needs the end of earlier onsets only.
        // Notes that got no layer count too.
        for (std::size_t i = g.first; i < g.last; ++i)
            latestEnd = std::max<long long>(latestEnd, static_cast<long long>(notes[i].start) + notes[i].duration);
        previousVelocity = g.maxVelocity;
        previousPitch = g.maxPitch;
        hasPrevious = true;
    }
    return result;
}

std::vector<DawTrack> buildDawTracks(const engine::Score& score, const std::vector<std::string>& trackNames,
                                     const engine::CcLanes& ccLanes, const MidiExportOptions& o, TextTranslator translate)
{
    std::vector<DawTrack> tracks;
    if (score.empty())
        return tracks;

    // Taken from the whole score before the loop, so the split and layer options do not move a
    // part to another channel.
    const auto channels = assignMidiChannels(score);
    TrackContext ctx;
    ctx.options = &o;
    ctx.lead = std::max(o.bounce.bounceLead, 1);
    ctx.length = std::max(o.bounce.bounceDur, 1);
    ctx.lanes = &ccLanes;
    ctx.out = &tracks;
    ctx.translate = translate;

    for (std::size_t pi = 0; pi < score.size(); ++pi)
    {
        const int p = static_cast<int>(pi);
        const std::string partName = pi < trackNames.size() ? trackNames[pi]
                                                            : translated(translate, "Pista ") + std::to_string(p);
        ctx.part = p;
        ctx.channel = o.bounce.bounceOneChannel ? 0 : (pi < channels.size() ? channels[pi] : 0);
        ctx.percussion = isPercussion(p);
        // A missing mask acts like 0, which leaves the codes as they are.
        const int mask = pi < o.bounce.bounceAllowed.size() ? o.bounce.bounceAllowed[pi] : 0;

        engine::NoteList longNotes, shortNotes;
        for (auto note : score[pi])
        {
            int code = note.articulation;
            if (code < 1 || code > 7) // 0 (or an unknown code): chosen by the note's length
                code = 0;
            if (code == 0)
            {
                const double seconds = exportSecondsOf(o, note.duration, note.start);
                // A note of 240 ticks at 120 bpm and 480 ticks per quarter lasts 0.25 s and gets
                // code 1. The mask is applied afterwards, so it also limits codes chosen by
                // length.
                code = seconds < 0.11 ? 2 : (seconds < 0.24 ? 7 : (seconds < 0.7 ? 1 : 3));
            }
            if (mask != 0)
                code = nearestAllowedCode(code, mask);
            note.articulation = static_cast<std::uint8_t>(code);
            (isShortCode(code) ? shortNotes : longNotes).push_back(note);
        }

        if (longNotes.empty() && shortNotes.empty() && ! o.keepEmptyParts)
            continue;

        const bool layered = o.bounce.bounceCapa && ! ctx.percussion;
        engine::NoteList capaNotes;
        // Must run before the long and short lists are moved into their tracks below. If the
        // options bring layer notes, those are used instead, and a part past the end of that list
        // gets an empty layer track.
        if (layered)
        {
            if (o.capaNotes.empty())
            {
                engine::NoteList all = longNotes;
                all.insert(all.end(), shortNotes.begin(), shortNotes.end());
                capaNotes = buildCapaNotes(all, o);
            }
            else if (pi < o.capaNotes.size())
                capaNotes = o.capaNotes[pi];
        }

        if (! o.bounce.bounceSplit || ctx.percussion)
        {
            engine::NoteList all = std::move(longNotes);
            all.insert(all.end(), shortNotes.begin(), shortNotes.end());
            addDawTrack(ctx, std::move(all), partName, false, false);
        }
        else
        {
            // With the split on, both tracks are added even when one has no notes, so each
            // exported pitched part has the same set of tracks.
            addDawTrack(ctx, std::move(longNotes), partName + translated(translate, " (largo)"), false, false);
            addDawTrack(ctx, std::move(shortNotes), partName + translated(translate, " (corto)"), true, false);
        }
        if (layered)
            addDawTrack(ctx, std::move(capaNotes), partName + translated(translate, " (capa)"), true, true);
    }
    return tracks;
}

std::vector<std::string> countedWarnings(const std::vector<std::string>& raw)
{
    std::vector<std::string> order;
    std::map<std::string, int> counts;
    for (const auto& w : raw)
        if (counts[w]++ == 0)
            order.push_back(w);
    std::vector<std::string> result;
    result.reserve(order.size());
    for (const auto& w : order)
    {
        const int n = counts[w];
        result.push_back(n > 1 ? w + " (x" + std::to_string(n) + ")" : w);
    }
    return result;
}
} // namespace daw
