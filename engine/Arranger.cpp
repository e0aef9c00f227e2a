#include "engine/Arranger.h"

#include "engine/ArrangerFinishing.h"
#include "engine/ArrangerTextures.h"
#include "engine/MelodyClashes.h"
#include "engine/RepeatedNotes.h"
#include "engine/ThemeDevelopment.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <tuple>

namespace engine
{
namespace
{
/** The candidate inside [low, high] nearest the centre; the first one found
    wins ties, so ties go to the lower pitch. */
struct NearestPick
{
    bool found = false;
    int pitch = 0;
    int distance = 0;

    void offer(int candidate, int candidateDistance, int low, int high) noexcept
    {
        if (candidate < low || candidate > high)
            return;
        if (! found || candidateDistance < distance)
        {
            found = true;
            pitch = candidate;
            distance = candidateDistance;
        }
    }
};

int ceilDivPositive(int a, int b) noexcept { return (a + b - 1) / b; }

/** The chorale's placement of an inner voice: the candidate of
    placeVoicePitch when there is one; otherwise the pitch of class `pc` in
    [low, high] nearest the centre, else the highest pitch of the class not
    above `high` (the voice above must stay above). Always a pitch of the class. */
/** The voice candidates of placeVoicePitch: the class's pitches from three octaves below
    the centre to two above, nearest first, inside [low, high]. */
NearestPick voiceCandidate(int pc, int centre, int low, int high) noexcept
{
    const int d = pitchClassOf(centre - pc);
    const int base = centre - d;
    NearestPick pick;
    pick.offer(base - 36, d + 36, low, high);
    pick.offer(base - 24, d + 24, low, high);
    pick.offer(base - 12, d + 12, low, high);
    pick.offer(base, d, low, high);
    pick.offer(base + 12, 12 - d, low, high);
    pick.offer(base + 24, 24 - d, low, high);
    return pick;
}

int placeChoraleVoice(int pc, int centre, int low, int high) noexcept
{
    const auto pick = voiceCandidate(pc, centre, low, high);
    if (pick.found)
        return pick.pitch;

    NearestPick inWindow;
    for (int p = pitchClassOf(pc); p <= 127; p += 12)
        inWindow.offer(p, std::abs(p - centre), low, high);
    if (inWindow.found)
        return inWindow.pitch;

    int p = pitchClassOf(pc);
    if (high < p)
        return p; // no pitch of the class lies at or below the ceiling
    while (p + 12 <= high && p + 12 <= 127)
        p += 12;
    return p;
}

/** Parallel fifths or octaves between any two of the four voices (all six pairs). */
int parallelCount(int prevS, int s, int prevA, int a, int prevT, int t, int prevB, int b) noexcept;

int choraleAlto(int pc, int centre, int sopranoCeiling) noexcept { return placeChoraleVoice(pc, centre, 55, sopranoCeiling); }
}

//==============================================================================
// Pitch placement

int placePitchClass(int pc, int centre, int low, int high) noexcept
{
    const int d = pitchClassOf(centre - pc);
    const int base = centre - d;

    int f = base;
    if (f < low)
        f += 12 * ceilDivPositive(low - f, 12);
    if (f > high)
        f -= 12 * ceilDivPositive(f - high, 12);
    const int fallback = std::max(low, std::min(f, high));

    NearestPick pick;
    pick.offer(base - 24, d + 24, low, high);
    pick.offer(base - 12, d + 12, low, high);
    pick.offer(base, d, low, high);
    pick.offer(base + 12, 12 - d, low, high);
    pick.offer(base + 24, 24 - d, low, high);
    return pick.found ? pick.pitch : fallback;
}

int placeVoicePitch(int pc, int centre, int low, int high) noexcept
{
    const auto pick = voiceCandidate(pc, centre, low, high);
    return pick.found ? pick.pitch : low;
}

int placeAltoPitch(int pc, int centre, int sopranoCeiling) noexcept
{
    const int p = placeVoicePitch(pc, centre, 55, sopranoCeiling);
    return std::max(55, std::min(sopranoCeiling, p));
}

bool isParallelPerfect(int a0, int a1, int b0, int b1) noexcept
{
    if (a1 == a0 || b1 == b0)
        return false;
    // The same perfect interval before and after: octave to octave or fifth
    // to fifth. An octave moving to a fifth (or back) is no parallel.
    const int before = pitchClassOf(a0 - b0);
    const int after = pitchClassOf(a1 - b1);
    const bool perfect = before == 0 || before == 7;
    const bool sameWay = (a1 > a0 && b1 > b0) || (a1 < a0 && b1 < b0);
    return perfect && before == after && sameWay;
}

namespace
{
int parallelCount(int prevS, int s, int prevA, int a, int prevT, int t, int prevB, int b) noexcept
{
    return (isParallelPerfect(prevS, s, prevA, a) ? 1 : 0) + (isParallelPerfect(prevS, s, prevT, t) ? 1 : 0)
           + (isParallelPerfect(prevA, a, prevT, t) ? 1 : 0) + (isParallelPerfect(prevT, t, prevB, b) ? 1 : 0)
           + (isParallelPerfect(prevS, s, prevB, b) ? 1 : 0) + (isParallelPerfect(prevA, a, prevB, b) ? 1 : 0);
}
}

bool isOnBarLine(const BarGrid& grid, int tick) noexcept
{
    if (tick <= 0)
        return true;
    if (grid.size() == 0)
        return false;
    return grid.barStart(grid.barAtTick(tick)) == tick;
}

int partFamily(int part) noexcept
{
    if (part >= 4 && part <= 7)
        return 2;
    if (part == 8)
        return 4;
    if (part == 9 || part == 10 || part == 21)
        return 5;
    if (part == 16)
        return 6;
    if (part >= 24 && part <= 35)
        return 3;
    if (part >= 11 && part <= 15)
        return 0;
    return 1;
}

int snapTimpaniPitch(int pitch) noexcept
{
    static constexpr int pitches[] = { 38, 45, 50, 53 };
    if (pitch <= 38)
        return 38;
    if (pitch >= 53)
        return 53;
    int best = 38;
    for (int p : pitches)
        if (std::abs(p - pitch) < std::abs(best - pitch))
            best = p;
    return best;
}

std::vector<ParteInfo> arrangerPartRanges(const std::vector<Rango>& userRanges)
{
    std::vector<ParteInfo> rows(std::begin(partTable), std::end(partTable));
    for (std::size_t i = 0; i < rows.size(); ++i)
    {
        if (i < userRanges.size())
        {
            if (userRanges[i].desde >= 0)
                rows[i].low = userRanges[i].desde;
            if (userRanges[i].hasta >= 0)
                rows[i].high = userRanges[i].hasta;
        }
        const int low = std::min(rows[i].low, rows[i].high);
        const int high = std::max(rows[i].low, rows[i].high);
        rows[i].low = low;
        rows[i].high = high;
    }
    return rows;
}

//==============================================================================
// Chorale

ChoraleSoprano choraleSoprano(const Chord& chord, const NoteList& guide)
{
    ChoraleSoprano m;
    const std::int64_t chordEnd = static_cast<std::int64_t>(chord.start) + chord.length;
    // The guide line is ordered by start: its first note at or after the
    // chord's start is the first one inside the chord, if any is.
    const auto first = std::lower_bound(guide.begin(), guide.end(), chord.start,
                                        [](const Note& n, int tick) { return n.start < tick; });
    const bool heldOver = first != guide.begin() && noteEndTick(*(first - 1)) > chord.start;
    if (first != guide.end() && first->start < chordEnd)
        m.pitch = first->pitch;
    else if (heldOver)
        m.pitch = (first - 1)->pitch; // a melody note held over the whole chord
    if (first != guide.begin() && noteEndTick(*(first - 1)) >= chord.start)
        m.before = (first - 1)->pitch;
    m.lowest = m.pitch;
    if (heldOver)
        m.lowest = std::min(m.lowest, (first - 1)->pitch);
    for (auto it = first; it != guide.end() && it->start < chordEnd; ++it)
        m.lowest = std::min(m.lowest, it->pitch);
    return m;
}

namespace
{
/** Parallel fifths or octaves between any two of the four voices; the
    soprano's pairs are also checked from the melody note sounding as the
    chord changes (`sBefore`, when it is another note than `prevS`). */
int parallelCount(int prevS, int sBefore, int s, int prevA, int a, int prevT, int t, int prevB, int b) noexcept
{
    int count = parallelCount(prevS, s, prevA, a, prevT, t, prevB, b);
    if (sBefore >= 0 && sBefore != prevS)
        count += (isParallelPerfect(sBefore, s, prevA, a) ? 1 : 0) + (isParallelPerfect(sBefore, s, prevT, t) ? 1 : 0)
                 + (isParallelPerfect(sBefore, s, prevB, b) ? 1 : 0);
    return count;
}

/** A chord's tones as the chorale voices them. */
struct ChoraleChord
{
    int root = 0, third = 0, fifth = 0, seventh = 0;
    bool withSeventh = false;   ///< a colour or dominant chord: its seventh may sound
    std::vector<int> bassTones; ///< the root, and the fifth unless the bass keeps to the root
};

ChoraleChord choraleChord(const Chord& chord, bool bassOnRoot)
{
    const auto tones = chordTones(chord);
    ChoraleChord c;
    c.root = tones[0];
    c.third = tones[1];
    c.fifth = tones[2];
    c.seventh = tones[3];
    c.withSeventh = chord.colour || chord.dominant;
    c.bassTones = { c.root };
    if (! bassOnRoot)
        c.bassTones.push_back(c.fifth);
    return c;
}

/** Each voice stays at or above its floor (the alto's 55 is also the violins' lowest note): a
    voice placed under it would be folded up an octave later, over the melody. */
bool inChoraleFloors(int a, int t, int b) noexcept { return a >= 55 && t >= 48 && b >= 40; }

/** The first chord: the alto on the third, or when no pitch of it fits under the soprano the
    root, then the fifth; the tenor on the fifth and the bass on the root under it. */
void placeFirstChoraleChord(ChoraleVoicing& v, const ChoraleChord& c, int ceiling)
{
    v.alto = choraleAlto(c.third, std::min(ceiling, 67), ceiling);
    for (int tone : { c.root, c.fifth })
        if (v.alto < 55 || v.alto > ceiling)
        {
            const int other = choraleAlto(tone, std::min(ceiling, 67), ceiling);
            if (other >= 55 && other <= ceiling)
                v.alto = other;
        }
    const int t = std::min(v.alto - 1, 67);
    v.tenor = placeChoraleVoice(c.fifth, 60, 48, t);
    const int b = std::min(v.tenor - 1, 62);
    v.bass = placeChoraleVoice(c.root, 50, 40, b);
}

/** The pitches each voice may take after the previous chord: each tone at its nearest pitch,
    then an octave below and above it inside the voice's window, so that every spacing of the
    chord tones in the windows is tried and parallels are avoided wherever they can be. The
    altos under every melody note of the chord come first (`altosUnderAll` of them), then those
    under the melody note the chord starts with, for when no spacing fits under all. */
struct ChoraleCandidates
{
    std::vector<int> altos, tenors, basses;
    std::size_t altosUnderAll = 0;
};

ChoraleCandidates choraleCandidates(const ChoraleVoicing& previous, const ChoraleChord& c, int s, int top)
{
    std::vector<int> upperTones { c.root, c.third, c.fifth };
    if (c.withSeventh)
        upperTones.push_back(c.seventh);
    ChoraleCandidates k;
    const auto offer = [](std::vector<int>& list, int nearest, int low, int high) {
        list.push_back(nearest);
        for (int other : { nearest - 12, nearest + 12 })
            if (other >= low && other <= high)
                list.push_back(other);
    };
    const auto addAltos = [&](int under) {
        const int below = std::min(under - 1, 74);
        for (int tone : upperTones)
            offer(k.altos, choraleAlto(tone, previous.alto, below), 55, below);
        // The alto may double a melody note that is a chord tone, rather than leave its floor.
        if (under >= 55 && std::find(upperTones.begin(), upperTones.end(), pitchClassOf(under)) != upperTones.end())
            k.altos.push_back(under);
    };
    addAltos(top);
    k.altosUnderAll = k.altos.size();
    if (top < s)
        addAltos(s);
    for (int tone : upperTones)
        offer(k.tenors, placeChoraleVoice(tone, previous.tenor, 48, 67), 48, 67);
    for (int tone : c.bassTones)
        offer(k.basses, placeChoraleVoice(tone, previous.bass, 40, 62), 40, 62);
    return k;
}

/** The best spacing found so far, with its cost and its parallels. */
struct ChoraleSpacing
{
    bool found = false;
    int cost = 0;
    int parallels = 0;
    int alto = 0, tenor = 0, bass = 0;
};

/** Tries the first `altoCount` altos with every tenor and bass in order, the alto at or under
    `under` (and with `floors` every voice on or over its floor). A spacing without parallel
    fifths or octaves always beats one with them; then the lower cost of motion wins. */
void searchChoraleSpacings(ChoraleSpacing& best, const ChoraleCandidates& k, std::size_t altoCount, int under, bool floors,
                           const ChoraleVoicing& previous, const ChoraleSoprano& melody, int s, int third)
{
    const int prevS = previous.soprano, prevA = previous.alto, prevT = previous.tenor, prevB = previous.bass;
    for (std::size_t ai = 0; ai < altoCount; ++ai)
        for (int t : k.tenors)
            for (int b : k.basses)
            {
                const int a = k.altos[ai];
                if (! (t < a && a <= under && b < t) || (floors && ! inChoraleFloors(a, t, b)))
                    continue;
                int cost = std::abs(a - prevA) + std::abs(t - prevT) + std::abs(b - prevB);
                if (std::abs(a - prevA) > 5 || std::abs(t - prevT) > 5)
                    cost += 8;
                if (pitchClassOf(a) == third && pitchClassOf(s) == third)
                    cost += 6;
                const int parallels = parallelCount(prevS, melody.before, s, prevA, a, prevT, t, prevB, b);
                cost += 50 * parallels;
                if (! best.found || parallels < best.parallels || (parallels == best.parallels && cost < best.cost))
                    best = { true, cost, parallels, a, t, b };
            }
}

/** The spacing led from the previous chord: the candidates with every voice on or over its
    floor and the alto under every melody note first, then under the chord's first melody note;
    a soprano too low for any of them leaves the floors to the order of the voices. */
ChoraleSpacing leadChoraleVoices(const ChoraleVoicing& previous, const ChoraleChord& c, const ChoraleSoprano& melody, int s,
                                 int top)
{
    const ChoraleCandidates k = choraleCandidates(previous, c, s, top);
    ChoraleSpacing best;
    searchChoraleSpacings(best, k, k.altosUnderAll, top, true, previous, melody, s, c.third);
    if (! best.found && top < s)
        searchChoraleSpacings(best, k, k.altos.size(), s, true, previous, melody, s, c.third);
    if (! best.found)
        searchChoraleSpacings(best, k, k.altosUnderAll, top, false, previous, melody, s, c.third);
    return best;
}

/** Third, fifth and root placed under one another, or when that makes parallels the first other
    spacing of the chord tones with fewer of them; voices under their floors or over the soprano
    count first. `fewest` receives the count of the one returned. */
ChoraleVoicing stackChoraleVoices(const ChoraleVoicing& v, const ChoraleVoicing& previous, const ChoraleChord& c,
                                  const ChoraleSoprano& melody, int top, int ceiling, int& fewest)
{
    const int prevS = previous.soprano, prevA = previous.alto, prevT = previous.tenor, prevB = previous.bass;
    std::vector<int> altoTones { c.third, c.root, c.fifth };
    std::vector<int> tenorTones { c.fifth, c.root, c.third };
    if (c.withSeventh)
    {
        altoTones.push_back(c.seventh);
        tenorTones.push_back(c.seventh);
    }
    bool found = false;
    fewest = 0;
    ChoraleVoicing stacked = v;
    for (int altoTone : altoTones)
        for (int tenorTone : tenorTones)
            for (int bassTone : c.bassTones)
            {
                const int a = choraleAlto(altoTone, 65, ceiling);
                const int t = placeChoraleVoice(tenorTone, 58, 48, std::min(67, a - 1));
                const int b = placeChoraleVoice(bassTone, 48, 40, std::min(62, t - 1));
                const int misplaced = (inChoraleFloors(a, t, b) ? 0 : 1) + (a <= top ? 0 : 1);
                const int parallels = (prevA < 0 ? 0
                                                 : parallelCount(prevS, melody.before, v.soprano, prevA, a, prevT, t, prevB, b))
                                      + 10 * misplaced;
                if (! found || parallels < fewest)
                {
                    found = true;
                    fewest = parallels;
                    stacked.alto = a;
                    stacked.tenor = t;
                    stacked.bass = b;
                }
            }
    return stacked;
}
}

ChoraleVoicing voiceChoraleChord(const ChoraleVoicing& previous, const Chord& chord, const ChoraleSoprano& melody,
                                 bool bassOnRoot)
{
    const ChoraleChord c = choraleChord(chord, bassOnRoot);
    ChoraleVoicing v;
    v.soprano = melody.pitch;
    const int s = v.soprano;
    // The alto stays at or under every melody note it sounds with.
    const int top = std::min(s, melody.lowest);
    const int ceiling = std::min(top - 1, 74);

    bool placed = false;
    int fallbackMustBeat = -1; // parallels of the spacing led from the previous chord, -1 without one
    if (previous.alto < 0)
    {
        placeFirstChoraleChord(v, c, ceiling);
        placed = true;
    }
    else
    {
        const ChoraleSpacing led = leadChoraleVoices(previous, c, melody, s, top);
        if (led.found)
        {
            v.alto = led.alto;
            v.tenor = led.tenor;
            v.bass = led.bass;
        }
        placed = led.found && led.parallels == 0;
        fallbackMustBeat = led.found ? led.parallels + (inChoraleFloors(v.alto, v.tenor, v.bass) ? 0 : 10) : -1;
    }

    if (! placed)
    {
        // No candidate spacing keeps the voices in order (the soprano lies low), or every one
        // moves two voices in parallel fifths or octaves: the stacked spacing, kept unless the
        // one led from the previous chord has fewer parallels.
        int fewest = 0;
        const ChoraleVoicing stacked = stackChoraleVoices(v, previous, c, melody, top, ceiling, fewest);
        if (fallbackMustBeat < 0 || fewest < fallbackMustBeat)
            v = stacked;
    }
    if (previous.alto >= 0 && v.alto == s && ! previous.altoRests
        && (isParallelPerfect(previous.soprano, s, previous.alto, v.alto)
            || (melody.before >= 0 && isParallelPerfect(melody.before, s, previous.alto, v.alto))))
        v.altoRests = true;
    return v;
}

std::vector<ChoraleVoicing> voiceChorale(const std::vector<Chord>& chords, const NoteList& guide)
{
    std::vector<ChoraleVoicing> result;
    result.reserve(chords.size());
    ChoraleVoicing previous { -1, -1, -1, -1 };
    for (const auto& chord : chords)
    {
        result.push_back(voiceChoraleChord(previous, chord, choraleSoprano(chord, guide)));
        previous = result.back();
    }
    return result;
}

//==============================================================================
// Per-chord working values

void ChordContext::add(int part, int pc, int centre, int low, int high, int offset, int duration, int velocity) const
{
    addPitch(part, placePitchClass(pc, centre, low, high), chord.start + offset, duration, velocity);
}

void ChordContext::addPitch(int part, int pitch, int start, int duration, int velocity) const
{
    if (part < 0 || part >= static_cast<int>(score->size()))
        return;
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    n.velocity = velocity;
    n.part = part;
    n.articulation = 0;
    (*score)[static_cast<std::size_t>(part)].push_back(n);
}

ChordContext makeChordContext(Score& score, const BarGrid& grid, const PercussionNoteMap& map, const Form& form,
                              const Chord& chord, int style, int ppq)
{
    ChordContext c;
    c.score = &score;
    c.grid = &grid;
    c.map = &map;
    c.chord = chord;
    c.style = style;
    c.ppq = ppq;
    c.tones = chordTones(chord);
    c.topTone = (style == 3 && chord.colour) ? c.tones[3] : c.tones[0];
    c.flatSeventh = chord.colour ? c.tones[3] : pitchClassOf(c.tones[0] + 10);
    c.bar = grid.barAtTick(chord.start);
    c.barGroup = c.bar / 4;
    c.level = intensityAtBar(form, c.bar);
    c.len = chord.length;
    c.onBarLine = isOnBarLine(grid, chord.start);
    return c;
}

//==============================================================================
// The arrangement

namespace
{
void writeChoraleChord(ChordContext& c, const ChoraleVoicing& v)
{
    if (! v.altoRests)
        c.addPitch(12, v.alto, c.chord.start, c.len, 85);
    c.addPitch(13, v.tenor, c.chord.start, c.len, 85);
    c.addPitch(14, v.bass, c.chord.start, c.len, 90);
    // The double bass doubles the bass an octave down, within its lowest
    // register; above it stays on the bass's own pitch rather than leave the chord.
    const int low = v.bass - 12 >= 28 ? v.bass - 12 : v.bass;
    c.addPitch(15, low, c.chord.start, c.len, 95);
}

/** Removes notes shorter than one tick and, per part, every note that
    repeats the pitch and start of an earlier one. */
void cleanScore(Score& score)
{
    for (auto& list : score)
        list.erase(std::remove_if(list.begin(), list.end(), [](const Note& n) { return n.duration < 1; }), list.end());
    removeRepeatedNotes(score);
}
}

Score arrangeScore(const Melody& melody, const std::vector<Chord>& chords, int style, int key, const Form& form,
                   const PercussionNoteMap& percussionMap, const std::vector<Rango>& userRanges)
{
    const auto ranges = arrangerPartRanges(userRanges);
    Score score(ranges.size());
    if (melody.notes.empty() || chords.empty())
        return score;

    const PercussionNoteMap map = normalisePercussionNoteMap(percussionMap);
    const int ppq = std::max(1, melody.ppq);
    const BarGrid grid = buildBarGrid(form, ppq, melody.timeNum, melody.timeDen);
    score[guidePart] = developTheme(melody, form, grid, key);

    std::vector<ChoraleVoicing> chorale;
    if (style == 0)
        chorale = voiceChorale(chords, score[guidePart]);

    for (std::size_t i = 0; i < chords.size(); ++i)
    {
        ChordContext c = makeChordContext(score, grid, map, form, chords[i], style, ppq);
        if (style == 0)
            writeChoraleChord(c, chorale[i]);
        else
            writeStringTextures(c);
        writePianoTexture(c);
        writeWindTexture(c);
        writeKitAndCymbals(c);
        writeBrassAndHarp(c);
        writeDrumFigures(c);
        writeOtherPercussion(c);
    }

    // The chorale's soprano is the melody itself, note for note: a soprano
    // held through the chord would sound against the melody's passing notes.
    if (style == 0)
        for (const auto& g : score[guidePart])
        {
            Note n = g;
            n.velocity = 88;
            n.part = 11;
            n.articulation = 0;
            score[11].push_back(n);
        }

    finishArrangement(score, chords, grid, form, style, ppq, map);
    // Last, so that no texture, suspension or final chord sounds a step from the melody.
    resolveMelodyClashes(score, chords, style, userRanges);
    cleanScore(score);
    return score;
}
}
