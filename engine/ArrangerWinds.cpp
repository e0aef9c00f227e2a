// Phases 2, 3 and the brass half of 5 of the arranger's per-chord loop:
// piano (part 10), woodwinds and horns (0, 1, 3, 4), trumpets (5),
// trombones (6) and the harp arpeggio (9).
#include "engine/ArrangerTextures.h"

#include "engine/Arranger.h"

#include <algorithm>

namespace engine
{
namespace
{
/** A piano note cut at the chord's end and dropped when it would start at or
    after it. */
void addPianoNote(const ChordContext& c, int tone, int centre, int low, int high, int start, int duration, int velocity)
{
    // Past this test at least one tick remains before the chord's end, so the cut below cannot
    // yield an empty note. With the end at 1920, a 200-tick note at 1800 keeps 120.
    if (duration < 1 || start >= c.end())
        return;
    c.addPitch(10, placePitchClass(tone, centre, low, high), start, std::min(duration, c.end() - start), velocity);
}

/** Velocity a below texture level 2, b at level 2. */
int byLevel(const ChordContext& c, int a, int b) noexcept { return c.level < 2 ? a : b; }
}

// Writes the piano part of one chord, varying the figure by bar group, bar or level according to
// the style. Starts are absolute ticks here, unlike the offsets that ChordContext::add takes, so
// each one includes the chord start. A loop bounded by len divided by its step writes nothing for
// a chord shorter than one step.
void writePianoTexture(ChordContext& c)
{
    const int R = c.R(), T3 = c.third(), T5 = c.fifth();
    const int start = c.chord.start, len = c.len, end = c.end();
    const bool oddGroup = c.barGroup % 2 != 0;

    switch (c.style)
    {
        case 2:
        case 12:
            if (c.level >= 1)
            {
                const int tones[8] = { R, T5, R, T3, T5, R, T3, T5 };
                // Level 2 doubles the rate: 1920 ticks hold 16 notes at step 120 and 8 at step
                // 240. Both note lengths exceed their step by 40, so neighbours overlap.
                const int step = c.level >= 2 ? 120 : 240;
                const int noteLength = c.level >= 2 ? 160 : 280;
                for (int i = 0; i < len / step; ++i)
                {
                    // Tone and register share the index k, whose centre runs from 45 to 73; odd
                    // groups read the row backwards and so descend.
                    const int k = oddGroup ? 7 - (i % 8) : i % 8;
                    addPianoNote(c, tones[k], 45 + 4 * k, 36, 84, start + i * step, noteLength, i % 4 == 0 ? 62 : 54);
                }
            }
            else
            {
                for (int tone : { R, T3, T5 })
                    addPianoNote(c, tone, 60, 48, 72, start, len, 50);
            }
            break;
        case 3:
        {
            const int centre = 60 + 5 * (c.barGroup % 3);
            // The tone two semitones above the root, wrapped to a pitch class: root 11 gives 1.
            const int added = pitchClassOf(R + 2);
            for (int tone : { R, T3, T5, added })
                addPianoNote(c, tone, centre, 48, 88, start, len / 2, 48);
            // Odd bars answer in the second half, an octave higher and without the root.
            if (c.bar % 2 != 0)
                for (int tone : { T3, T5, added })
                    addPianoNote(c, tone, centre + 12, 60, 96, start + len / 2, len / 2, 42);
            break;
        }
        case 4:
            if (c.level >= 1 && len >= 240)
            {
                const int even[4] = { R, T5, T3, T5 };
                const int odd[4] = { R, T3, T5, R };
                // Each third group lowers the register from 76 to 64. The figures alternate every
                // two groups, so the combination repeats after six.
                const int centre = c.barGroup % 3 == 2 ? 64 : 76;
                for (int i = 0; i < len / 240; ++i)
                    addPianoNote(c, oddGroup ? odd[i % 4] : even[i % 4], centre, 55, 96, start + 240 * i, 200, 58);
            }
            break;
        case 7:
            if (len >= 240)
            {
                const int tones[4] = { R, T5, T3, T5 };
                const int q = c.bar % 4;
                for (int i = 0; i < len / 240; ++i)
                    addPianoNote(c, tones[(i % (q + 2)) % 4], 72, 60, 88, start + 240 * i, 200, 56);
            }
            break;
        case 10:
        {
            const int tones[3] = { R, T3, T5 };
            const int evenRow[6] = { 0, 2, 1, 2, 0, 2 };
            const int oddRow[6] = { 0, 2, 0, 1, 2, 1 };
            for (int i = 0; i < len / 240; ++i)
            {
                const int index = oddGroup ? oddRow[i % 6] : evenRow[i % 6];
                // The register repeats every three notes (48, 55, 62) while the tone row repeats
                // every six. Each 300-tick note runs into the next, and addPianoNote cuts whatever
                // would pass the chord's end.
                addPianoNote(c, tones[index], 48 + 7 * (i % 3), 36, 67, start + 240 * i, 300, i == 0 ? 60 : 52);
            }
            if (c.bar % 4 == 0)
                for (int tone : { T3, T5, R })
                    addPianoNote(c, tone, 70, 60, 84, start, len, 48);
            break;
        }
        case 15:
        case 16:
        case 19:
            for (int i = 0; i < len / 480; ++i)
            {
                // In odd groups each second stroke comes 240 ticks later, turning 0, 480, 960,
                // 1440 into 0, 720, 960, 1680.
                const int tick = start + 480 * i + ((oddGroup && i % 2 != 0) ? 240 : 0);
                if (tick < end)
                    for (int tone : { R, T3, T5 })
                        c.addPitch(10, placePitchClass(tone, 62, 52, 76), tick, std::min(end - tick, 360), 62);
            }
            c.addPitch(10, placePitchClass(R, 40, 33, 52), start, len / 2, 64);
            break;
        case 17:
        case 18:
            // The second stroke is dropped by addPianoNote when the chord is 720 ticks or shorter.
            for (int offset : { 0, 720 })
            {
                addPianoNote(c, T3, 60, 52, 70, start + offset, 240, 58);
                addPianoNote(c, c.flatSeventh, 64, 55, 74, start + offset, 240, 56);
            }
            break;
        case 20:
            for (int offset : { 240, 720, 1200, 1680 })
            {
                const int tick = start + offset;
                // These notes bypass addPianoNote, so the test is needed here: a 960-tick chord
                // keeps offsets 240 and 720, while 1200 would get a negative duration.
                if (tick < end)
                    for (int tone : { T3, c.flatSeventh })
                        c.addPitch(10, placePitchClass(tone, 64, 56, 76), tick, std::min(end - tick, 110), 64);
            }
            break;
        case 21:
        {
            // Gaps of 360 four times and 240 twice fill 1920 ticks. Each tone is written twice,
            // with centre and range shifted by 12 to double it in octaves.
            const int offsets[6] = { 0, 360, 720, 1080, 1440, 1680 };
            const int tones[6] = { R, T5, T3, T5, R, T3 };
            for (int j = 0; j < 6; ++j)
            {
                addPianoNote(c, tones[j], 67, 58, 80, start + offsets[j], 200, 60);
                addPianoNote(c, tones[j], 79, 70, 92, start + offsets[j], 200, 54);
            }
            break;
        }
        default: break; // 0, 1, 5, 6, 8, 9, 11, 13, 14, 22: no piano
    }
}

// Writes the woodwinds and horns of one chord and, for some styles, accents on parts 5 and 6. Part
// 0 follows the top tone while the other parts take root, third or fifth. Notes guarded by bl
// sound only for a chord on a bar line; the others are written for every chord, several of them
// louder at level 2 through byLevel.
void writeWindTexture(ChordContext& c)
{
    const int R = c.R(), T3 = c.third(), T5 = c.fifth(), top = c.topTone;
    const int len = c.len;
    const bool bl = c.onBarLine;

    switch (c.style)
    {
        case 1:
            if (c.bar % 2 == 0 && bl)
            {
                c.add(3, R, 50, 36, 62, 0, 480, 62);
                c.add(4, T3, 62, 45, 72, 0, 480, 60);
                c.add(0, top, 80, 70, 90, 0, 480, 68);
                c.add(1, T5, 76, 65, 88, 0, 480, 64);
            }
            // Style 1 gets its brass here because writeBrassAndHarp has no case for it. Unlike the
            // woodwinds above, it is not limited to even bars.
            if (c.level >= 2 && bl)
            {
                c.add(5, T5, 70, 58, 82, 0, 480, 85);
                c.add(6, R, 48, 30, 60, 0, 480, 84);
            }
            break;
        case 5:
            if (c.level >= 2 && bl)
            {
                c.add(0, top, 82, 70, 92, 0, 480, 80);
                c.add(5, T5, 70, 58, 80, 0, 480, 80);
            }
            else if (bl)
                c.add(3, R, 50, 38, 60, 0, 480, 62);
            break;
        case 6:
            if (c.level >= 1 && bl)
            {
                c.add(0, top, 80, 70, 90, 0, 480, 70);
                c.add(3, R, 52, 40, 64, 0, 240, 66);
            }
            if (c.level >= 2 && bl)
                c.add(5, T5, 70, 58, 80, 0, 480, 82);
            break;
        case 7:
            // Levels replace each other instead of adding up: two held notes from 2, a single
            // 480-tick note at 1, silence at 0.
            if (c.level >= 2 && bl)
            {
                c.add(0, top, 82, 72, 92, 0, len, 78);
                c.add(4, T3, 60, 46, 70, 0, len, 74);
            }
            else if (c.level == 1 && bl)
                c.add(0, top, 80, 70, 90, 0, 480, 66);
            break;
        case 8:
            c.add(3, R, 48, 34, 60, 0, len, byLevel(c, 80, 95));
            c.add(4, T3, 60, 44, 70, 0, len, byLevel(c, 82, 96));
            c.add(0, top, 82, 70, 94, 0, len, byLevel(c, 78, 98));
            c.add(1, T5, 78, 64, 90, 0, len, byLevel(c, 76, 96));
            break;
        case 9:
            c.add(0, top, 80, 68, 90, 0, len, byLevel(c, 84, 96));
            c.add(3, R, 50, 38, 62, 0, 420, 72);
            c.add(4, T3, 60, 46, 70, 0, len, byLevel(c, 78, 92));
            break;
        case 10:
            if (c.level >= 1)
            {
                // Part 4 sounds on every chord, the two upper parts only on a bar line.
                if (bl)
                {
                    c.add(0, top, 78, 68, 88, 0, len, 66);
                    c.add(1, T5, 74, 62, 84, 0, len, 62);
                }
                c.add(4, T3, 58, 46, 68, 0, len, 64);
            }
            break;
        case 11:
            c.add(0, top, 82, 72, 92, 0, 360, 76);
            c.add(1, T5, 77, 65, 88, 0, 360, 74);
            c.add(3, R, 52, 40, 64, 0, 240, 72);
            if (c.level >= 2)
                c.add(5, T5, 70, 58, 82, 0, 480, 86);
            break;
        case 0:
        case 2:
        case 3:
        case 4:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
            c.add(3, R, 50, 36, 62, 0, len, byLevel(c, 70, 95));
            c.add(4, T3, 62, 45, 72, 0, len, byLevel(c, 70, 95));
            c.add(0, top, 82, 70, 94, 0, len, byLevel(c, 75, 95));
            c.add(1, T5, 78, 65, 90, 0, len, byLevel(c, 70, 90));
            break;
        default: break;
    }
}

// Adds the brass layer over what writeWindTexture wrote and, for the styles sharing the last case,
// the harp. Styles 5, 6, 7, 10 and 11 need both level 2 and a bar line; styles 8 and 9 play on
// every chord at any level.
void writeBrassAndHarp(ChordContext& c)
{
    const int R = c.R(), T3 = c.third(), T5 = c.fifth(), T7 = c.seventh();
    const int len = c.len;
    const bool bl = c.onBarLine;
    const bool tutti = c.level >= 2;

    switch (c.style)
    {
        case 4:
            // writeWindTexture gives part 4 the third in this style, so the fifth makes a two-note
            // chord of it.
            c.add(4, T5, 62, 45, 72, 0, len, 80);
            // The softer velocities below are heard when the last bar of four plays under level 2.
            if (c.bar % 4 == 3 || tutti)
            {
                c.add(5, T5, 70, 58, 82, 0, len, byLevel(c, 85, 95));
                c.add(6, R, 48, 30, 60, 0, len, byLevel(c, 84, 95));
            }
            break;
        case 8:
            c.add(5, T5, 68, 56, 82, 0, len, byLevel(c, 88, 102));
            c.add(6, R, 45, 26, 58, 0, len, byLevel(c, 88, 102));
            break;
        case 9: c.add(6, R, 44, 28, 56, 0, len / 2, byLevel(c, 86, 98)); break;
        case 10:
        case 11:
            if (tutti && bl)
            {
                c.add(5, T5, 68, 56, 80, 0, 480, 80);
                c.add(6, R, 44, 28, 56, 0, 480, 80);
            }
            break;
        case 5:
        case 6:
        case 7:
            if (tutti && bl)
            {
                c.add(5, T5, 70, 58, 80, 0, 480, 82);
                c.add(6, R, 46, 30, 58, 0, 480, 82);
            }
            break;
        case 0:
        case 2:
        case 3:
        case 12:
        case 13:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
        case 22:
            // Style 2 has brass at every level, so it alone reaches the softer values.
            if (c.style == 2 || tutti)
            {
                c.add(5, T5, 70, 58, 82, 0, len, byLevel(c, 80, 100));
                c.add(6, R, 48, 30, 60, 0, len, byLevel(c, 78, 100));
            }
            // Root, third, fifth and seventh rise over the four quarters of the chord, starting at
            // 0, 480, 960 and 1440 for 1920 ticks. writeStringTextures leaves part 9 empty for
            // these styles.
            c.add(9, R, 60, 40, 88, 0, len / 4, 70);
            c.add(9, T3, 64, 40, 88, len / 4, len / 4, 70);
            c.add(9, T5, 68, 40, 88, 2 * len / 4, len / 4, 70);
            c.add(9, T7, 72, 40, 88, 3 * len / 4, len / 4, 70);
            break;
        default: break; // 1: none
    }
}
}
