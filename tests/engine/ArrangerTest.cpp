#include "engine/Arranger.h"

#include "engine/ArrangerTextures.h"
#include "engine/ThemeDevelopment.h"

#include <gtest/gtest.h>

#include <array>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

using namespace engine;

namespace
{
Seccion section(int bars, int intensity = 1)
{
    Seccion s;
    s.bars = bars;
    s.intensity = intensity;
    s.tonalidad = 1;
    return s;
}

Form formOf(std::vector<Seccion> sections)
{
    Form f;
    f.sections = std::move(sections);
    return f;
}

Melody randomMelody(unsigned seed, int bars = 2)
{
    std::mt19937 rng(seed);
    Melody m;
    m.ppq = 480;
    m.bars = bars;
    m.scale = 0;
    int t = 0;
    int pitch = 60 + static_cast<int>(rng() % 12);
    while (t < 1920 * bars)
    {
        Note n;
        n.pitch = pitch;
        n.start = t;
        n.duration = 240 * (1 + static_cast<int>(rng() % 4));
        n.velocity = 70 + static_cast<int>(rng() % 40);
        m.notes.push_back(n);
        t += n.duration;
        pitch = std::clamp(pitch + static_cast<int>(rng() % 9) - 4, 50, 84);
    }
    return m;
}

bool isChordTone(int pitch, const Chord& chord, bool seventhAllowed)
{
    const auto tones = chordTones(chord);
    const int pc = pitchClassOf(pitch);
    return pc == tones[0] || pc == tones[1] || pc == tones[2] || (seventhAllowed && pc == tones[3]);
}

/** Parallel fifths or octaves, computed from the intervals themselves: the
    same perfect interval before and after, both voices moving the same way. */
bool parallelPerfect(int upper0, int upper1, int lower0, int lower1)
{
    const auto perfect = [](int interval) { return interval % 12 == 0 || interval % 12 == 7; };
    const bool moved = upper0 != upper1 && lower0 != lower1;
    const bool sameWay = (upper1 - upper0 > 0) == (lower1 - lower0 > 0);
    const bool same = (upper0 - lower0) % 12 == (upper1 - lower1) % 12;
    return moved && sameWay && same && perfect(upper0 - lower0);
}

using Event = std::tuple<int, int, int, int>; // pitch, start, duration, velocity

std::vector<Event> events(const NoteList& list)
{
    std::vector<Event> v;
    for (const auto& n : list)
        v.emplace_back(n.pitch, n.start, n.duration, n.velocity);
    return v;
}

struct TextureBench
{
    Form form = formOf({ section(8) });
    BarGrid grid = buildBarGrid(form, 480, 4, 4);
    PercussionNoteMap map = defaultPercussionNoteMap();
    Score score = makeEmptyScore();

    ChordContext at(int style, int start, int length, int root = 0, bool minor = false, bool colour = false, int level = 1)
    {
        form.sections[0].intensity = level;
        Chord c;
        c.root = root;
        c.minor = minor;
        c.colour = colour;
        c.start = start;
        c.length = length;
        return makeChordContext(score, grid, map, form, c, style, 480);
    }
};
}

TEST(Arranger, PlacePitchClassCases)
{
    EXPECT_EQ(placePitchClass(0, 60, 62, 96), 72);
    EXPECT_EQ(placePitchClass(7, 66, 60, 70), 67);
    EXPECT_EQ(placePitchClass(0, 66, 0, 127), 60); // equal distance 6: the lower wins
    EXPECT_EQ(placePitchClass(1, 62, 62, 63), 62); // 61 raised to 73, lowered to 61, clamped
    EXPECT_EQ(placePitchClass(3, 30, 62, 63), 63); // nothing within two octaves: folded class
    EXPECT_EQ(placePitchClass(4, -5, 0, 127), 4);
}

TEST(Arranger, PlaceVoicePitchFallsBackToLow)
{
    EXPECT_EQ(placeVoicePitch(3, 30, 62, 63), 62);
    EXPECT_EQ(placeVoicePitch(7, 60, 48, 67), 55);
    EXPECT_EQ(placeVoicePitch(0, 60, 10, 30), 24); // three octaves below
    EXPECT_EQ(placeAltoPitch(4, 67, 70), 64);
    EXPECT_EQ(placeAltoPitch(4, 67, 58), 55); // no E in 55..58: the low bound
}

TEST(Arranger, ParallelPerfectDetectsFifthsAndOctaves)
{
    const struct
    {
        int a0, a1, b0, b1;
        bool parallel;
    } cases[] = {
        { 72, 74, 65, 67, true },  // fifths, both rising
        { 72, 74, 60, 62, true },  // octaves, both rising
        { 74, 72, 67, 65, true },  // fifths, both falling
        { 72, 74, 67, 69, false }, // fourths
        { 72, 74, 64, 66, false }, // sixths
        { 72, 74, 65, 63, false }, // contrary motion
        { 72, 72, 65, 67, false }, // upper voice holds
        { 72, 74, 65, 65, false }, // lower voice holds
        { 79, 81, 60, 62, true },  // compound fifths
        { 72, 74, 60, 67, false }, // octave to fifth
        { 74, 72, 67, 60, false }, // fifth to octave
        { 72, 71, 60, 59, true },  // octaves, both falling a semitone
        { 67, 69, 67, 69, true },  // unisons
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(isParallelPerfect(c.a0, c.a1, c.b0, c.b1), c.parallel) << c.a0 << " " << c.b0;
        EXPECT_EQ(parallelPerfect(c.a0, c.a1, c.b0, c.b1), c.parallel);
    }
}

TEST(Arranger, BarLineFamilyAndTimpani)
{
    const auto grid = buildBarGrid(formOf({ section(2), section(2) }), 480, 3, 4);
    EXPECT_TRUE(isOnBarLine(grid, 0));
    EXPECT_TRUE(isOnBarLine(grid, -5));
    EXPECT_TRUE(isOnBarLine(grid, 1440));
    EXPECT_FALSE(isOnBarLine(grid, 960));
    EXPECT_FALSE(isOnBarLine(grid, 6000)); // past the end
    EXPECT_FALSE(isOnBarLine(BarGrid {}, 100));
    EXPECT_TRUE(isOnBarLine(BarGrid {}, 0));

    const int families[36] = { 1, 1, 1, 1, 2, 2, 2, 2, 4, 5, 5, 0, 0, 0, 0, 0, 6, 1,
                               1, 1, 1, 5, 1, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3 };
    for (int p = 0; p < 36; ++p)
        EXPECT_EQ(partFamily(p), families[p]) << p;
    EXPECT_EQ(partFamily(-1), 1);
    EXPECT_EQ(partFamily(36), 1);

    const std::pair<int, int> snaps[] = { { 20, 38 }, { 41, 38 }, { 42, 45 }, { 47, 45 },
                                          { 48, 50 }, { 51, 50 }, { 52, 53 }, { 90, 53 } };
    for (const auto& s : snaps)
        EXPECT_EQ(snapTimpaniPitch(s.first), s.second) << s.first;
}

TEST(Arranger, PartRangesTakeTheUserBounds)
{
    std::vector<Rango> user(3);
    user[0] = { 70, 50 }; // reversed: ordered
    user[1] = { -1, 80 };
    user[2] = { 40, -1 };
    const auto rows = arrangerPartRanges(user);
    ASSERT_EQ(rows.size(), 36u);
    EXPECT_EQ(rows[0].low, 50);
    EXPECT_EQ(rows[0].high, 70);
    EXPECT_EQ(rows[1].low, partTable[1].low);
    EXPECT_EQ(rows[1].high, 80);
    EXPECT_EQ(rows[2].low, 40);
    EXPECT_EQ(rows[2].high, partTable[2].high);
    EXPECT_EQ(rows[20].low, partTable[20].low);
}

TEST(Arranger, EmptyInputGivesEmptyScore)
{
    const auto f = formOf({ section(4) });
    const auto melody = randomMelody(1);
    const auto chords = buildChordProgression(melody, 0, 0, f);
    for (const auto& score : { arrangeScore(Melody {}, chords, 0, 0, f, defaultPercussionNoteMap(), {}),
                               arrangeScore(melody, {}, 0, 0, f, defaultPercussionNoteMap(), {}) })
    {
        ASSERT_EQ(score.size(), 36u);
        for (const auto& list : score)
            EXPECT_TRUE(list.empty());
    }
}

namespace
{
using Voicing = std::array<int, 4>; // soprano, alto, tenor, bass

/** Parallel fifths or octaves between any two of the four voices; the
    soprano's pairs also from `sopranoBefore`, the melody note sounding as the
    chord changes, when that is another note (-1: none). */
int parallelsBetween(const Voicing& from, const Voicing& to, int sopranoBefore = -1)
{
    int count = 0;
    for (size_t upper = 0; upper < 4; ++upper)
        for (size_t lower = upper + 1; lower < 4; ++lower)
            count += parallelPerfect(from[upper], to[upper], from[lower], to[lower]) ? 1 : 0;
    if (sopranoBefore >= 0 && sopranoBefore != from[0])
        for (size_t lower = 1; lower < 4; ++lower)
            count += parallelPerfect(sopranoBefore, to[0], from[lower], to[lower]) ? 1 : 0;
    return count;
}

/** The melody as the chorale's voices must take it at a chord: the note
    sounding just before the chord starts (-1 for none) and the lowest note
    sounding in the chord (the alto stays at or under it). */
struct MelodyAround
{
    int before = -1;
    int lowest = 127;
};

MelodyAround melodyAround(const NoteList& guide, const Chord& chord)
{
    MelodyAround m;
    for (const auto& n : guide)
    {
        if (n.start < chord.start && n.start + n.duration >= chord.start)
            m.before = n.pitch;
        if (n.start < chord.start + chord.length && n.start + n.duration > chord.start)
            m.lowest = std::min(m.lowest, n.pitch);
    }
    return m;
}

/** Whether any spacing of the chord's tones in the voices' windows (alto
    55..the lowest melody note of the chord, at most 74 under a higher one;
    tenor 48..67; bass, root or fifth, 40..62; bass < tenor < alto) leads from
    `from` without parallels. */
bool parallelFreeSpacingExists(const Voicing& from, int soprano, const Chord& chord, const MelodyAround& melody)
{
    const bool seventh = chord.colour || chord.dominant;
    for (int a = 55; a <= std::min({ soprano, melody.lowest, 74 }); ++a)
        for (int t = 48; t <= 67 && t < a; ++t)
            for (int b = 40; b <= 62 && b < t; ++b)
            {
                if (! isChordTone(a, chord, seventh) || ! isChordTone(t, chord, seventh))
                    continue;
                const auto tones = chordTones(chord);
                if (pitchClassOf(b) != tones[0] && pitchClassOf(b) != tones[2])
                    continue;
                if (a == soprano && a > 74)
                    continue;
                if (parallelsBetween(from, { soprano, a, t, b }, melody.before) == 0)
                    return true;
            }
    return false;
}
}

TEST(Arranger, ChoraleVoiceLeadingOnSeveralMelodies)
{
    // Every pair of the four voices is checked; a chord change may move two
    // voices in parallel fifths or octaves only when no spacing of its tones
    // in the voices' windows avoids it.
    int chordsChecked = 0, parallels = 0;
    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        const auto melody = randomMelody(seed, 1 + static_cast<int>(seed % 3));
        Form f = formOf({ section(4), section(6), section(3), section(5) });
        f.sections[1].transp = static_cast<int>(seed % 5) - 2;
        const auto chords = buildChordProgression(melody, 0, static_cast<int>(seed % 12), f);
        const auto grid = buildBarGrid(f, 480, 4, 4);
        const auto guide = developTheme(melody, f, grid, static_cast<int>(seed % 12));
        const auto voices = voiceChorale(chords, guide);
        ASSERT_EQ(voices.size(), chords.size());
        for (std::size_t i = 0; i < voices.size(); ++i)
        {
            const auto& v = voices[i];
            const bool seventh = chords[i].colour || chords[i].dominant;
            EXPECT_LT(v.bass, v.tenor) << seed << " " << i;
            EXPECT_LT(v.tenor, v.alto) << seed << " " << i;
            EXPECT_LE(v.alto, v.soprano) << seed << " " << i;
            EXPECT_TRUE(isChordTone(v.alto, chords[i], seventh)) << seed << " " << i;
            EXPECT_TRUE(isChordTone(v.tenor, chords[i], seventh)) << seed << " " << i;
            EXPECT_TRUE(isChordTone(v.bass, chords[i], false)) << seed << " " << i;
            if (i > 0)
            {
                const auto& p = voices[i - 1];
                const Voicing from { p.soprano, p.alto, p.tenor, p.bass };
                const auto melody = melodyAround(guide, chords[i]);
                const int found = parallelsBetween(from, { v.soprano, v.alto, v.tenor, v.bass }, melody.before);
                parallels += found;
                if (found > 0)
                {
                    EXPECT_FALSE(parallelFreeSpacingExists(from, v.soprano, chords[i], melody)) << seed << " " << i;
                }
            }
            ++chordsChecked;
        }
    }
    EXPECT_GT(chordsChecked, 300);
    // Random lines often lie too low for four voices; still only a few changes in a hundred.
    EXPECT_LT(parallels * 100, 2 * chordsChecked);
}

TEST(Arranger, ChoraleWithLowOrMissingSoprano)
{
    std::vector<Chord> chords(3);
    for (int i = 0; i < 3; ++i)
    {
        chords[static_cast<std::size_t>(i)].start = 960 * i;
        chords[static_cast<std::size_t>(i)].length = 960;
    }
    chords[1].root = 7;
    chords[1].dominant = true;
    Note low;
    low.pitch = 50; // below every window of the voices
    low.start = 960;
    low.duration = 960;
    const auto voices = voiceChorale(chords, { low });
    ASSERT_EQ(voices.size(), 3u);
    EXPECT_EQ(voices[0].soprano, 72); // no guide note inside the chord
    EXPECT_EQ(voices[1].soprano, 50);
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto& v = voices[i];
        EXPECT_LT(v.bass, v.tenor);
        EXPECT_LT(v.tenor, v.alto);
        EXPECT_LT(v.alto, v.soprano);
        EXPECT_TRUE(isChordTone(v.alto, chords[i], true));
        EXPECT_TRUE(isChordTone(v.tenor, chords[i], true));
        EXPECT_TRUE(isChordTone(v.bass, chords[i], false));
        EXPECT_GE(v.bass, 0);
    }
    // The first chord follows the written placement: E4 alto, G3 tenor, C3 bass.
    EXPECT_EQ(voices[0].alto, 64);
    EXPECT_EQ(voices[0].tenor, 55);
    EXPECT_EQ(voices[0].bass, 48);
}

TEST(Arranger, StringTextureCases)
{
    {
        TextureBench b; // style 1, a 200-tick chord still plays one Alberti step
        auto c = b.at(1, 0, 200);
        writeStringTextures(c);
        EXPECT_EQ(events(b.score[12]), (std::vector<Event> { { 60, 0, 210, 78 } }));
        EXPECT_EQ(events(b.score[9]), (std::vector<Event> { { 60, 0, 210, 66 } }));
        EXPECT_EQ(events(b.score[14]), (std::vector<Event> { { 48, 0, 100, 88 } }));
    }
    {
        TextureBench b; // style 4 writes its eight 220-tick steps past a short chord
        auto c = b.at(4, 0, 960, 9, true, true);
        writeStringTextures(c);
        ASSERT_EQ(b.score[12].size(), 8u);
        EXPECT_EQ(b.score[12][7].start, 1680);
        EXPECT_EQ(b.score[12][7].duration, 220);
        EXPECT_EQ(b.score[12][3].pitch, 84);              // C at 79 (58-84) on the fourth step
        EXPECT_EQ(pitchClassOf(b.score[12][6].pitch), 7); // the seventh of a colour chord
        EXPECT_TRUE(b.score[11].empty());
    }
    {
        TextureBench b; // styles 2, 3, 12-22: four whole notes
        auto c = b.at(12, 1920, 1920, 2);
        writeStringTextures(c);
        EXPECT_EQ(events(b.score[15]), (std::vector<Event> { { 38, 1920, 1920, 95 } }));
        EXPECT_EQ(events(b.score[14]), (std::vector<Event> { { 50, 1920, 1920, 90 } }));
        EXPECT_EQ(events(b.score[13]), (std::vector<Event> { { 54, 1920, 1920, 85 } }));
        EXPECT_EQ(events(b.score[12]), (std::vector<Event> { { 69, 1920, 1920, 85 } }));
        EXPECT_TRUE(b.score[9].empty());
    }
}

TEST(Arranger, PianoTextureCases)
{
    {
        TextureBench b; // style 2 at level 2: sixteen notes 120 apart
        auto c = b.at(2, 0, 1920, 0, false, false, 2);
        writePianoTexture(c);
        const auto& piano = b.score[10];
        ASSERT_EQ(piano.size(), 16u);
        for (std::size_t i = 0; i < 16; ++i)
        {
            EXPECT_EQ(piano[i].start, static_cast<int>(120 * i));
            EXPECT_EQ(piano[i].duration, i == 15 ? 120 : 160); // the last one cut at the chord's end
            EXPECT_EQ(piano[i].velocity, i % 4 == 0 ? 62 : 54);
        }
        EXPECT_EQ(piano[0].pitch, 48); // C at 45
        EXPECT_EQ(piano[1].pitch, 43); // G at 49: 43 and 55 tie, the lower wins
    }
    {
        TextureBench b; // odd four-bar group: backwards from the fifth
        auto c = b.at(2, 4 * 1920, 1920, 0, false, false, 2);
        writePianoTexture(c);
        EXPECT_EQ(b.score[10][0].pitch, placePitchClass(7, 45 + 28, 36, 84));
        EXPECT_EQ(b.score[10][1].pitch, placePitchClass(4, 45 + 24, 36, 84));
    }
    {
        TextureBench b; // style 20 on 960 ticks: the two offbeats
        auto c = b.at(20, 0, 960);
        writePianoTexture(c);
        ASSERT_EQ(b.score[10].size(), 4u);
        for (const auto& n : b.score[10])
            EXPECT_EQ(n.duration, 110);
        EXPECT_EQ(b.score[10][0].start, 240);
        EXPECT_EQ(b.score[10][2].start, 720);
    }
    {
        TextureBench b; // style 15 on 400 ticks: only the bass note
        auto c = b.at(15, 0, 400);
        writePianoTexture(c);
        EXPECT_EQ(events(b.score[10]), (std::vector<Event> { { 36, 0, 200, 64 } }));
    }
    for (int style : { 0, 1, 5, 6, 8, 9, 11, 13, 14, 22 })
    {
        TextureBench b;
        auto c = b.at(style, 0, 1920);
        writePianoTexture(c);
        EXPECT_TRUE(b.score[10].empty()) << style;
    }
}

TEST(Arranger, WindTextureCases)
{
    {
        TextureBench b; // style 1: a chord in the middle of a bar gets no woodwinds
        auto c = b.at(1, 960, 960);
        writeWindTexture(c);
        for (int p : { 0, 1, 3, 4 })
            EXPECT_TRUE(b.score[static_cast<std::size_t>(p)].empty()) << p;
    }
    {
        TextureBench b;
        auto c = b.at(1, 0, 960);
        writeWindTexture(c);
        EXPECT_EQ(events(b.score[0]), (std::vector<Event> { { 84, 0, 480, 68 } }));
    }
    {
        TextureBench b; // style 8 at level 2: whole notes at the louder velocity
        auto c = b.at(8, 0, 1920, 0, false, false, 2);
        writeWindTexture(c);
        writeBrassAndHarp(c);
        EXPECT_EQ(events(b.score[3]), (std::vector<Event> { { 48, 0, 1920, 95 } }));
        EXPECT_EQ(events(b.score[5]), (std::vector<Event> { { 67, 0, 1920, 102 } }));
    }
    {
        TextureBench b; // the harp arpeggio of the common row
        auto c = b.at(13, 0, 1920);
        writeBrassAndHarp(c);
        EXPECT_EQ(events(b.score[9]),
                  (std::vector<Event> { { 60, 0, 480, 70 }, { 64, 480, 480, 70 }, { 67, 960, 480, 70 }, { 71, 1440, 480, 70 } }));
        EXPECT_TRUE(b.score[5].empty()); // no trumpets below level 2 (style 13)
    }
}

TEST(Arranger, EveryStyleKeepsTheScoreInvariants)
{
    const std::vector<Form> forms = {
        formOf({ section(4, 0), section(4, 2), section(4, 1) }),
        [] {
            Form f = formOf({ section(3, 2), section(5, 1), section(2, 0) });
            f.sections[1].meterNum = 3;
            f.sections[1].meterDen = 4;
            f.sections[2].solo = 4;
            return f;
        }(),
    };
    for (int style = 0; style < 23; ++style)
        for (unsigned seed : { 3u, 11u })
            for (const auto& f : forms)
            {
                const auto melody = randomMelody(seed + static_cast<unsigned>(style));
                const auto chords = buildChordProgression(melody, style, 5, f);
                const auto map = defaultPercussionNoteMap();
                const auto score = arrangeScore(melody, chords, style, 5, f, map, {});
                ASSERT_EQ(score.size(), 36u);
                EXPECT_EQ(score, arrangeScore(melody, chords, style, 5, f, map, {})) << style;

                const auto set = percussionSetForStyle(style);
                for (int p = 0; p < 36; ++p)
                {
                    std::set<std::pair<int, int>> seen;
                    for (const auto& n : score[static_cast<std::size_t>(p)])
                    {
                        EXPECT_EQ(n.part, p) << style;
                        EXPECT_GE(n.pitch, 0) << style;
                        EXPECT_LE(n.pitch, 127) << style;
                        EXPECT_GE(n.duration, 1) << style << " part " << p;
                        EXPECT_TRUE(seen.insert({ n.pitch, n.start }).second) << style << " part " << p;
                        if (p >= 24)
                        {
                            const int instrument = p - 24;
                            EXPECT_NE(std::find(set.begin(), set.end(), instrument), set.end()) << style << " " << p;
                            const auto& row = map[static_cast<std::size_t>(instrument)];
                            EXPECT_NE(std::find(row.begin(), row.end(), n.pitch), row.end()) << style << " " << p;
                        }
                    }
                }
                const auto& guide = score[guidePart];
                EXPECT_FALSE(guide.empty());
                for (std::size_t i = 0; i + 1 < guide.size(); ++i)
                    EXPECT_LE(guide[i].start + guide[i].duration, guide[i + 1].start) << style;
                for (const auto& n : guide)
                {
                    EXPECT_GE(n.pitch, 36);
                    EXPECT_LE(n.pitch, 96);
                }
                // Every style but the chorale ends with violins I on the guide line.
                if (style != 0)
                {
                    const auto grid = buildBarGrid(f, 480, 4, 4);
                    NoteList expected;
                    for (const auto& n : guide)
                    {
                        Note d = n;
                        while (d.pitch < 55)
                            d.pitch += 12;
                        while (d.pitch > 100)
                            d.pitch -= 12;
                        d.velocity = 92;
                        d.part = 11;
                        const bool silenced = f.sections[2].solo >= 0 && n.start >= grid.barStart(8);
                        if (! silenced)
                            expected.push_back(d);
                    }
                    EXPECT_EQ(score[11], expected) << style;
                }
            }
}

TEST(Arranger, ChoraleChecksTheMelodyNoteSoundingAtTheChange)
{
    // From C major (S C5, A E4, T G3, B C3) the melody has moved on to G4
    // while the chord sounds; the next chord, D major, has A4 in the melody.
    // Led only from the C5 the nearest spacing (A D4, T F sharp 3, B D3) moves
    // the bass from C3 to D3 in fifths with the melody's G4 to A4.
    const ChoraleVoicing previous { 72, 64, 55, 48 };
    Chord d;
    d.root = 2;
    d.start = 1920;
    d.length = 1920;
    ChoraleSoprano melody;
    melody.pitch = 69;
    melody.lowest = 69;
    const auto blind = voiceChoraleChord(previous, d, melody);
    EXPECT_TRUE(isParallelPerfect(67, 69, previous.bass, blind.bass)) << blind.bass;

    melody.before = 67;
    const auto v = voiceChoraleChord(previous, d, melody);
    for (int from : { 72, 67 })
        for (auto [was, is] : { std::pair { previous.alto, v.alto }, { previous.tenor, v.tenor }, { previous.bass, v.bass } })
            EXPECT_FALSE(parallelPerfect(from, 69, was, is)) << from << " " << was << " -> " << is;
    EXPECT_LT(v.bass, v.tenor);
    EXPECT_LT(v.tenor, v.alto);
    EXPECT_LE(v.alto, 69);

    // The guide line gives the chorale that note: the last one struck before
    // the chord, still sounding when it starts; the lowest one sounding in it.
    const NoteList guide { Note { 72, 0, 960, 90, 16 }, Note { 67, 960, 960, 90, 16 }, Note { 69, 1920, 480, 90, 16 },
                           Note { 66, 2400, 1440, 90, 16 } };
    const auto read = choraleSoprano(d, guide);
    EXPECT_EQ(read.pitch, 69);
    EXPECT_EQ(read.before, 67);
    EXPECT_EQ(read.lowest, 66);
}

TEST(Arranger, ChoraleAltoStaysUnderTheMelodyNotesOfItsChord)
{
    // The melody starts the chord on G4 and falls to D4 inside it: the alto
    // takes no pitch over the D.
    std::vector<Chord> chords(2);
    chords[0].length = 1920;
    chords[1].root = 7;
    chords[1].start = 1920;
    chords[1].length = 1920;
    const NoteList guide { Note { 72, 0, 1920, 90, 16 }, Note { 67, 1920, 960, 90, 16 }, Note { 62, 2880, 960, 90, 16 } };
    const auto voices = voiceChorale(chords, guide);
    ASSERT_EQ(voices.size(), 2u);
    EXPECT_EQ(voices[1].soprano, 67);
    EXPECT_LE(voices[1].alto, 62);
    EXPECT_LT(voices[1].tenor, voices[1].alto);
    EXPECT_LT(voices[1].bass, voices[1].tenor);
}

TEST(Arranger, ChoraleAltoRestsRatherThanDoubleTheMelodyInParallelUnisons)
{
    // The alto doubles the melody's A3; the melody falls to G3, too low to
    // leave the alto any pitch under it but the G itself: unisons in
    // parallel, so the alto rests for the chord while tenor and bass stay under it.
    const ChoraleVoicing previous { 57, 57, 50, 45 };
    Chord c;
    c.start = 1920;
    c.length = 1920;
    ChoraleSoprano melody;
    melody.pitch = 55;
    melody.lowest = 55;
    const auto v = voiceChoraleChord(previous, c, melody);
    EXPECT_EQ(v.alto, 55);
    EXPECT_TRUE(v.altoRests);
    EXPECT_LT(v.tenor, 55);
    EXPECT_LT(v.bass, v.tenor);

    // The same from an alto that rested: it sounds again rather than rest twice.
    ChoraleVoicing rested = previous;
    rested.altoRests = true;
    EXPECT_FALSE(voiceChoraleChord(rested, c, melody).altoRests);

    // From an alto a third under the melody the G is no parallel: it sounds.
    const ChoraleVoicing apart { 57, 53, 48, 41 };
    const auto w = voiceChoraleChord(apart, c, melody);
    EXPECT_FALSE(w.altoRests) << w.alto;
}
