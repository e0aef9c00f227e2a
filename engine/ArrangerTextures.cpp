/*
 * Appends the string and harp notes of one chord through one switch over the style. Each case
 * calls ChordContext::add with a pitch class, a register and an offset from the chord start, so
 * the case decides rhythm and register while placePitchClass settles the octave. Some cases derive
 * their steps from the chord length, others lay down a fixed figure in ticks. Nothing is read back
 * from the score, and style 0 or an unknown style writes nothing.
 */
#include "engine/ArrangerTextures.h"

#include "engine/Arranger.h"

#include <algorithm>

namespace engine
{
// Phase 1: strings (parts 12-15) and harp (part 9) for styles 1-22. Part 11
// gets no texture: it is replaced by the guide line after the loop.
void writeStringTextures(ChordContext& c)
{
    const int R = c.R(), T3 = c.third(), T5 = c.fifth(), T7 = c.seventh();
    const int len = c.len;

    switch (c.style)
    {
        case 1: // Clasico Vienes: Alberti figure
        {
            // At least one step, so a chord under 240 ticks still sounds; 1920 ticks give eight.
            // Each note lasts 210 of its 240 ticks, which leaves a gap before the next.
            const int steps = std::max(1, len / 240);
            const int figure[4] = { R, T5, T3, T5 };
            for (int i = 0; i < steps; ++i)
            {
                const int tone = figure[i % 4];
                c.add(12, tone, 65, 55, 81, 240 * i, 210, 78);
                c.add(13, tone, 60, 50, 74, 240 * i, 210, 76);
                c.add(9, tone, (i % 2 == 1) ? 68 : 64, 45, 88, 240 * i, 210, 66);
            }
            // Half the chord, capped at 420 ticks: a length of 1920 gives 420 and one of 480 gives
            // 240.
            c.add(14, R, 43, 36, 55, 0, std::min(len / 2, 420), 88);
            c.add(15, R, 33, 28, 45, 0, std::min(len / 2, 420), 90);
            break;
        }
        case 4: // Cine Moderno
        {
            // A chord with colour swaps the fifth for the seventh, in the seventh slot only.
            const int X = c.chord.colour ? T7 : T5;
            const int figure[8] = { R, R, T5, T3, R, T5, X, T5 };
            for (int i = 0; i < 8; ++i)
            {
                // Slots 3 and 7 are centred an octave higher, 79 for 67 and 72 for 60. All eight
                // slots are written whatever the chord length.
                const bool high = i % 4 == 3;
                c.add(12, figure[i], high ? 79 : 67, 58, 84, 240 * i, 220, 84);
                c.add(13, figure[i], high ? 72 : 60, 52, 76, 240 * i, 220, 82);
            }
            c.add(14, R, 41, 32, 52, 0, len / 2, 92);
            c.add(15, R, 31, 28, 43, 0, len, 95);
            for (int offset : { 0, 480, 960, 1440 })
                c.add(9, R, 55, 45, 70, offset, 400, 72);
            break;
        }
        case 5: // Fuga Barroca
        {
            const int q = c.bar % 4;
            // Odd bars move the two upper voices up seven semitones while parts 14 and 15 keep the
            // root. With root 0 and fifth 7 they hold 7 and 2, since 14 has to be wrapped back to
            // a pitch class.
            const int s = (q % 2 != 0) ? 7 : 0;
            c.add(12, pitchClassOf(R + s), 65, 55, 80, 0, len, 84);
            c.add(13, pitchClassOf(T5 + s), 58, 48, 72, 0, len, 84);
            c.add(14, R, 45, 36, 58, 0, len / 2, 88);
            c.add(15, R, 33, 28, 45, 0, len / 2, 90);
            const int harp[3] = { R, T3, T5 };
            for (int i = 0; i < 4; ++i)
                c.add(9, harp[i % 3], 60 + 3 * i, 45, 84, i * len / 4, len / 4, 68);
            break;
        }
        case 6: // Neoclasico
        {
            // Slots 0, 3, 4 and 7 of eight: the same long-short pair twice, 960 ticks apart.
            for (int offset : { 0, 720, 960, 1680 })
            {
                c.add(12, T5, 66, 56, 80, offset, 180, 74);
                c.add(13, T3, 60, 50, 74, offset, 180, 74);
            }
            c.add(14, R, 43, 36, 55, 0, std::min(len / 2, 360), 86);
            c.add(15, R, 33, 28, 45, 0, std::min(len / 2, 360), 88);
            c.add(9, T3, 62, 48, 80, 0, 360, 64);
            break;
        }
        case 7: // Minimalista
        {
            for (int i = 0; i < 8; ++i)
                c.add(9, R, 67, 55, 84, 240 * i, 200, 70);
            c.add(13, T3, 60, 52, 74, 0, len, 76);
            c.add(14, R, 41, 32, 52, 0, len, 80);
            c.add(15, R, 31, 28, 43, 0, len, 82);
            // Part 12 grows with the level: silent at 0, half the chord at 1, all of it from 2.
            if (c.level >= 2)
                c.add(12, T5, 67, 58, 82, 0, len, 80);
            else if (c.level == 1)
                c.add(12, T5, 67, 58, 82, 0, len / 2, 72);
            break;
        }
        case 8: // Epico Trailer
        {
            for (int i = 0; i < 8; ++i)
            {
                const int tone = (i % 2 == 0) ? R : T5;
                c.add(12, tone, 65, 56, 82, 240 * i, 220, 88);
                c.add(13, tone, 58, 50, 74, 240 * i, 220, 88);
            }
            c.add(14, R, 38, 28, 50, 0, len, 100);
            c.add(15, R, 31, 24, 43, 0, len, 102);
            for (int offset : { 0, 480, 960, 1440 })
                c.add(9, R, 50, 40, 65, offset, 420, 76);
            break;
        }
        case 9: // Marcha
            // Starts after the first follow the chord length while durations stay fixed: roots
            // fall on the two halves, the upper tones on the second and fourth quarters.
            c.add(14, R, 40, 30, 52, 0, 420, 96);
            c.add(14, R, 40, 30, 52, len / 2, 420, 92);
            c.add(15, R, 30, 24, 43, 0, 420, 96);
            c.add(12, T3, 64, 55, 78, len / 4, 300, 80);
            c.add(13, T3, 59, 50, 72, 3 * len / 4, 300, 80);
            c.add(9, R, 55, 45, 70, 0, 400, 70);
            break;
        case 10: // Nocturno
        {
            c.add(12, T5, 64, 56, 78, 0, len, 68);
            c.add(13, T3, 58, 50, 72, 0, len, 68);
            c.add(14, R, 40, 30, 52, 0, len, 70);
            c.add(15, R, 30, 24, 42, 0, len, 70);
            const int harp[3] = { R, T3, T5 };
            for (int i = 0; i < 3; ++i)
                c.add(9, harp[i], 62, 48, 80, i * len / 3, len / 3, 60);
            break;
        }
        case 11: // Scherzo
            for (int offset : { 0, 720, 960, 1680 })
            {
                c.add(12, T5, 67, 57, 82, offset, 170, 80);
                c.add(13, T3, 61, 51, 75, offset, 170, 80);
            }
            for (int offset : { 0, 480, 960, 1440 })
                c.add(14, R, 43, 34, 54, offset, 200, 86);
            c.add(15, R, 31, 26, 43, 0, 360, 88);
            c.add(9, T3, 63, 50, 80, 0, 300, 66);
            break;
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
            // Shared by the styles without a figure of their own: four held voices. The harp is
            // missing here because writeBrassAndHarp arpeggiates part 9 for these same styles.
            c.add(15, R, 36, 28, 50, 0, len, 95);
            c.add(14, R, 48, 36, 62, 0, len, 90);
            c.add(13, T3, 60, 48, 74, 0, len, 85);
            c.add(12, T5, 65, 55, 80, 0, len, 85);
            break;
        default: break;
    }
}
}
