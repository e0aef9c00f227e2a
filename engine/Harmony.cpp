/*
 * Derives a chord sequence from a melody laid out over a form. The melody is developed into a
 * guide line on the form's bar grid, and the pitch classes sounding in a chord's span are scored
 * against a candidate list chosen by scale and style. The last two bars of a section bypass the
 * scoring and take a fixed cadence. The root of the preceding chord is carried through all of
 * this, cadences and section changes included, because it influences the next choice.
 */
#include "engine/Harmony.h"

#include "engine/Catalogues.h"
#include "engine/FormTimeline.h"
#include "engine/Scales.h"
#include "engine/ThemeDevelopment.h"

#include <algorithm>
#include <cstdint>

namespace engine
{
namespace
{
// Rows are written as offset, quality, weight; fromRows reorders them into ChordCandidate's
// weight, quality, offset.
struct VocabularyRow
{
    int offset;
    bool minor;
    int weight;
};

constexpr bool M = false; // major
constexpr bool m = true;  // minor

std::vector<ChordCandidate> fromRows(std::initializer_list<VocabularyRow> rows)
{
    std::vector<ChordCandidate> list;
    for (const auto& r : rows)
        list.push_back({ r.weight, r.minor, r.offset });
    return list;
}
}

std::array<int, 4> chordTones(const Chord& chord) noexcept
{
    const int root = pitchClassOf(chord.root);
    const int third = pitchClassOf(root + (chord.minor ? 3 : 4));
    const int fifth = pitchClassOf(root + 7);
    // A major chord flagged dominant takes the minor seventh: root 7 gives 7, 11, 2, 5, while
    // plain major on root 0 gives 0, 4, 7, 11.
    const int seventh = pitchClassOf(root + ((chord.minor || chord.dominant) ? 10 : 11));
    return { root, third, fifth, seventh };
}

std::vector<ChordCandidate> chordVocabulary(int style)
{
    // Row order matters as well as weight, because chooseChord keeps the earlier candidate on a
    // tie. Offsets count from the section tonic, so the same table serves every key.
    switch (style)
    {
        case 0: return fromRows({ { 0, M, 3 }, { 5, M, 3 }, { 7, M, 3 }, { 9, m, 2 }, { 2, m, 1 }, { 4, m, 1 } });
        case 1: return fromRows({ { 0, M, 3 }, { 5, M, 3 }, { 7, M, 3 }, { 9, m, 1 } });
        case 2: return fromRows({ { 0, M, 2 }, { 3, M, 2 }, { 5, M, 2 }, { 7, M, 2 }, { 8, M, 1 }, { 10, M, 1 } });
        case 3: return fromRows({ { 0, M, 2 }, { 2, M, 2 }, { 5, M, 2 }, { 7, M, 1 }, { 10, M, 1 } });
        case 4: return fromRows({ { 9, m, 3 }, { 5, M, 2 }, { 7, M, 2 }, { 0, M, 2 }, { 3, M, 1 } });
        case 5: return fromRows({ { 0, M, 3 }, { 7, M, 3 }, { 5, M, 2 }, { 9, m, 2 }, { 2, m, 1 } });
        case 6: return fromRows({ { 0, M, 3 }, { 7, M, 2 }, { 5, M, 2 }, { 2, m, 2 }, { 9, m, 1 } });
        case 7: return fromRows({ { 0, M, 3 }, { 9, m, 2 }, { 5, M, 2 }, { 7, M, 1 } });
        case 8: return fromRows({ { 9, m, 3 }, { 7, M, 3 }, { 5, M, 2 }, { 0, M, 2 }, { 3, M, 1 } });
        case 9: return fromRows({ { 0, M, 3 }, { 5, M, 3 }, { 7, M, 3 }, { 4, m, 1 } });
        case 10: return fromRows({ { 0, M, 2 }, { 9, m, 3 }, { 5, M, 2 }, { 2, m, 1 } });
        case 11: return fromRows({ { 0, M, 3 }, { 7, M, 2 }, { 9, m, 2 }, { 5, M, 2 } });
        case 12: return fromRows({ { 0, M, 3 }, { 5, M, 3 }, { 7, M, 3 }, { 4, M, 1 }, { 9, m, 1 } });
        case 13: return fromRows({ { 0, M, 3 }, { 5, M, 3 }, { 7, M, 2 }, { 9, m, 2 }, { 2, m, 1 } });
        case 14: return fromRows({ { 0, M, 3 }, { 5, M, 2 }, { 7, M, 2 }, { 9, m, 1 } });
        case 15: return fromRows({ { 0, M, 3 }, { 5, M, 2 }, { 7, M, 2 }, { 9, m, 2 }, { 2, m, 1 } });
        case 16: return fromRows({ { 0, M, 3 }, { 9, m, 2 }, { 5, M, 2 }, { 7, M, 2 }, { 2, m, 1 } });
        case 17: return fromRows({ { 0, M, 3 }, { 2, m, 2 }, { 5, M, 2 }, { 7, M, 2 }, { 9, m, 2 }, { 4, M, 1 } });
        // Major and minor share the tonic root here. They differ in the third alone, so a minor
        // third in the span can select the minor chord, and without a deciding third the higher
        // weight favours major.
        case 18: return fromRows({ { 0, M, 3 }, { 0, m, 2 }, { 5, M, 2 }, { 7, M, 2 }, { 2, m, 1 } });
        case 19: return fromRows({ { 0, M, 3 }, { 5, M, 3 }, { 7, M, 2 }, { 9, m, 1 }, { 4, M, 1 } });
        case 20: return fromRows({ { 0, M, 3 }, { 9, m, 3 }, { 5, M, 2 }, { 2, m, 1 } });
        case 21: return fromRows({ { 0, M, 3 }, { 5, M, 3 }, { 7, M, 2 }, { 9, m, 1 }, { 2, m, 1 } });
        case 22: return fromRows({ { 0, M, 3 }, { 5, M, 3 }, { 7, M, 3 }, { 2, m, 2 }, { 9, m, 1 } });
        default: return fromRows({ { 0, M, 3 }, { 5, M, 3 }, { 7, M, 3 } });
    }
}

std::vector<ChordCandidate> minorVocabulary()
{
    // The chord on the fifth is minor in this list; the major dominant of a minor section comes
    // from the cadence in buildChordProgression.
    return fromRows({ { 0, m, 3 }, { 3, M, 2 }, { 5, m, 2 }, { 7, m, 2 }, { 8, M, 2 }, { 10, M, 1 } });
}

int sectionTonic(int key, const Seccion& section) noexcept
{
    // Both values are reduced before the addition, so large inputs cannot overflow the sum.
    return pitchClassOf(pitchClassOf(key) + pitchClassOf(section.transp));
}

int chordsPerBar(int style) noexcept { return (style == 0 || style == 1 || style == 6) ? 2 : 1; }

ChordChoice chooseChord(const std::vector<int>& pitchClasses, int tonic, int style, int previousRoot, int scaleType)
{
    const auto candidates = isMinorScale(scaleType) ? minorVocabulary() : chordVocabulary(style);
    const auto degrees = scaleDegrees(scaleType);
    const int t = pitchClassOf(tonic);
    if (candidates.empty())
        return { t, false };

    // A flag is needed because a count can fall to -1 through the out-of-scale penalty, which
    // would never beat a starting count of 0.
    bool haveBest = false;
    int bestCount = 0, bestScore = 0;
    ChordChoice best;
    for (const auto& c : candidates)
    {
        Chord probe;
        probe.root = pitchClassOf(t + c.offset);
        probe.minor = c.minor;
        const auto tones = chordTones(probe);
        int count = 0;
        // Repeated pitch classes count each time, so a note struck twice pulls twice as hard; its
        // duration plays no part. The seventh is not compared.
        for (int pc : pitchClasses)
            if (pc == tones[0] || pc == tones[1] || pc == tones[2])
                ++count;
        int weight = c.weight;
        // A candidate whose root lies outside the scale loses one match and one weight: it stays
        // possible, but needs more melody support. The root alone is tested, not the third or
        // fifth.
        if (std::find(degrees.begin(), degrees.end(), pitchClassOf(c.offset)) == degrees.end())
        {
            --count;
            --weight;
        }
        int bonus = 0;
        if (previousRoot >= 0)
        {
            const int rise = pitchClassOf(probe.root - previousRoot);
            // Rewards roots moving by a whole tone, a fourth or a fifth in either direction. From
            // 7 to 0 the rise is 5, which earns the bonus; a repeated root has rise 0 and earns
            // nothing.
            if (rise == 2 || rise == 5 || rise == 7 || rise == 10)
                bonus = 2;
        }
        const int score = 2 * weight + bonus;
        // Matches decide first, and the score only breaks equal counts. With an empty span, style
        // 1, tonic 0, previous root 0 and all roots in the scale, offsets 0, 5, 7, 9 score 6, 8,
        // 8, 2, and the strict comparison keeps 5.
        if (! haveBest || count > bestCount || (count == bestCount && score > bestScore))
        {
            haveBest = true;
            bestCount = count;
            bestScore = score;
            best = { probe.root, c.minor };
        }
    }
    return best;
}

std::vector<Chord> buildChordProgression(const Melody& melody, int style, int key, const Form& form)
{
    std::vector<Chord> chords;
    if (melody.notes.empty() || melody.bars <= 0 || form.sections.empty())
        return chords;

    const int ppq = std::max(1, melody.ppq);
    const BarGrid grid = buildBarGrid(form, ppq, melody.timeNum, melody.timeDen);
    const NoteList guide = developTheme(melody, form, grid, key);
    const IntensityCurve intensity = buildIntensityCurve(form);
    const bool band = isBandStyle(style);
    const int perBar = chordsPerBar(style);
    const bool colourStyle = style == 2 || style == 3;

    int previousRoot = -1;
    std::int64_t firstBar = 0;
    std::size_t cursor = 0; // first guide note that may still overlap a span
    for (std::size_t s = 0; s < form.sections.size(); ++s)
    {
        const auto& section = form.sections[s];
        const int B = section.bars;
        if (B <= 0)
            continue;
        const int scale = form.scaleForSection(static_cast<int>(s), melody.scale);
        const int tonic = sectionTonic(key, section);
        const int dominantRoot = pitchClassOf(tonic + 7);

        for (int j = 0; j < B; ++j)
        {
            const int g = static_cast<int>(firstBar + j);
            // With two chords per bar, a 1920-tick bar gives spans of 960 ticks.
            const int span = grid.barLength(g) / perBar;
            for (int h = 0; h < perBar; ++h)
            {
                Chord chord;
                chord.start = static_cast<int>(std::min<std::int64_t>(
                    static_cast<std::int64_t>(grid.barStart(g)) + static_cast<std::int64_t>(span) * h, INT32_MAX));
                chord.length = span;
                const std::int64_t spanEnd = static_cast<std::int64_t>(chord.start) + span;

                // A one-bar section has no room for a cadence and is harmonised from its notes.
                // With 8 bars, j 0 to 5 are chosen here, 6 is the dominant and 7 the tonic.
                if (B < 2 || j < B - 2)
                {
                    // The guide line is ordered and monophonic: the notes
                    // overlapping a span are one run.
                    while (cursor < guide.size() && noteEndTick(guide[cursor]) <= chord.start
                           && guide[cursor].start < chord.start)
                        ++cursor;
                    std::vector<int> classes;
                    for (std::size_t n = cursor; n < guide.size() && guide[n].start < spanEnd; ++n)
                        if (noteEndTick(guide[n]) > chord.start)
                            classes.push_back(pitchClassOf(guide[n].pitch));
                    const auto choice = chooseChord(classes, tonic, style, previousRoot, scale);
                    chord.root = choice.root;
                    chord.minor = choice.minor;
                    // Outside the colour styles, sevenths appear from intensity 0.72 upwards, but
                    // not in style 0 or band styles.
                    chord.colour = colourStyle || (intensityOrDefault(intensity, g) >= 0.72 && style != 0 && ! band);
                    // A major chord chosen on the section's fifth degree is marked dominant too,
                    // so it gets a minor seventh just like the cadence chord.
                    chord.dominant = ! chord.minor && chord.root == dominantRoot;
                }
                else if (j == B - 2)
                {
                    // Always major, even in a minor section, so its third is the leading note a
                    // semitone below the tonic that follows. With two chords per bar, both halves
                    // are the same.
                    chord.root = dominantRoot;
                    chord.minor = false;
                    chord.dominant = true;
                    chord.colour = colourStyle || ! band;
                }
                else
                {
                    chord.root = tonic;
                    chord.minor = isMinorScale(scale);
                    chord.dominant = false;
                    chord.colour = colourStyle;
                }
                chords.push_back(chord);
                // Cadence roots are recorded too, so the first choice of the next section is
                // weighed against this section's closing tonic.
                previousRoot = chord.root;
            }
        }
        firstBar += B;
    }
    return chords;
}
}
