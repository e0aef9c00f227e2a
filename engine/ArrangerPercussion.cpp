/*
 * Writes the percussion of one chord at a time and supplies the note map and the instrument set of
 * each style. The three phase functions turn a style's set into roles such as kick or cymbal, then
 * send each stroke through hit and writeHit, where a role of -1 drops out silently, so patterns
 * need not ask what the style owns. Timpani take their own path to part 8. The phases share the
 * ChordContext: writeKitAndCymbals must run before writeDrumFigures, which reads its kitPattern
 * flag, and writeOtherPercussion plays what no role has claimed.
 */
#include "engine/ArrangerPercussion.h"

#include "engine/Arranger.h"
#include "engine/ArrangerTextures.h"

#include <algorithm>

namespace engine
{
namespace
{
// The values serve both as rows of the note map and as offsets from firstPercussionPart. Indices
// 2, 3 and 10 have no name here because no role uses them; writeOtherPercussion plays them by
// number.
enum Instrument
{
    bassDrum = 0,
    snareDrum = 1,
    closedHiHat = 4,
    openHiHat = 5,
    crash = 6,
    ride = 7,
    cymbals = 8,
    piatti = 9,
    tamTam = 11
};

bool isKnownHit(int instrument, int technique) noexcept
{
    return instrument >= 0 && instrument < percussionMapInstruments && technique >= 0 && technique < percussionMapTechniques;
}

/** One hit read from an already normalised map. */
int writeHit(Score& score, const PercussionNoteMap& map, int instrument, int technique, int start, int duration, int velocity)
{
    if (! isKnownHit(instrument, technique))
        return -1;
    const int part = firstPercussionPart + instrument;
    // A score with too few parts loses the hit instead of being indexed past its end.
    if (part >= static_cast<int>(score.size()))
        return -1;
    Note n;
    n.pitch = map[static_cast<std::size_t>(instrument)][static_cast<std::size_t>(technique)];
    n.start = start;
    n.duration = duration;
    n.velocity = velocity;
    n.part = part;
    n.articulation = 0;
    score[static_cast<std::size_t>(part)].push_back(n);
    return part;
}

/** The instruments a chord uses for its fixed roles, -1 when absent. */
struct PercussionRoles
{
    int kick = -1, snare = -1, hiHat = -1, cymbal = -1, gong = -1, open = -1;
};

// Picks the instrument for each role by preference. Style 8 owns 8, 9 and 11 among others, so its
// cymbal becomes 9 and its gong 11, which leaves 8 to writeOtherPercussion.
PercussionRoles rolesFor(const std::vector<int>& set)
{
    const auto has = [&](int i) { return std::find(set.begin(), set.end(), i) != set.end(); };
    PercussionRoles r;
    r.kick = has(bassDrum) ? bassDrum : -1;
    r.snare = has(snareDrum) ? snareDrum : -1;
    r.hiHat = has(closedHiHat) ? closedHiHat : -1;
    for (int i : { crash, ride, piatti, cymbals })
        if (has(i))
        {
            r.cymbal = i;
            break;
        }
    for (int i : { tamTam, cymbals })
        if (has(i))
        {
            r.gong = i;
            break;
        }
    r.open = has(openHiHat) ? openHiHat : -1;
    return r;
}

/** A hit at chord start + offset. */
void hit(const ChordContext& c, int instrument, int technique, int offset, int duration, int velocity)
{
    writeHit(*c.score, *c.map, instrument, technique, c.chord.start + offset, duration, velocity);
}

void timpani(const ChordContext& c, int centre, int low, int high, int duration, int velocity)
{
    // The octave is chosen first and the snap comes last, so the final pitch is not held to
    // low..high again.
    c.addPitch(8, snapTimpaniPitch(placePitchClass(c.R(), centre, low, high)), c.chord.start, duration, velocity);
}

int byLevel(const ChordContext& c, int a, int b) noexcept { return c.level < 2 ? a : b; }
}

//==============================================================================
// Map and sets

PercussionNoteMap defaultPercussionNoteMap() noexcept
{
    // Rows are instruments and columns are techniques. Notes differ within a row, so normalising
    // this map leaves it unchanged; a note may recur in another row because each instrument has
    // its own part.
    return { { { 36, 38, 41, 45, 48 },
               { 38, 41, 45, 48, 51 },
               { 41, 45, 48, 51, 54 },
               { 45, 48, 51, 54, 57 },
               { 42, 46, 44, 37, 49 },
               { 49, 52, 46, 54, 56 },
               { 57, 60, 51, 58, 62 },
               { 51, 54, 49, 56, 59 },
               { 60, 63, 55, 64, 67 },
               { 63, 66, 58, 67, 70 },
               { 54, 58, 55, 56, 57 },
               { 65, 70, 60, 68, 73 } } };
}

PercussionNoteMap normalisePercussionNoteMap(const PercussionNoteMap& map) noexcept
{
    const auto defaults = defaultPercussionNoteMap();
    PercussionNoteMap result = map;
    for (std::size_t r = 0; r < result.size(); ++r)
    {
        bool taken[128] = {};
        for (std::size_t k = 0; k < result[r].size(); ++k)
        {
            int note = map[r][k];
            // The range check has to precede the search, because note then indexes taken. Row 0
            // given as 36, 36, 200, 38, 37 becomes 36, 37, 41, 38, 39: the second 36 moves up, 200
            // takes its default 41, and 37 passes two used notes.
            if (note < 0 || note > 127)
                note = defaults[r][k];
            for (int step = 0; step < 128 && taken[note]; ++step)
                note = (note + 1) % 128;
            result[r][k] = note;
            taken[note] = true;
        }
    }
    return result;
}

std::vector<int> percussionSetForStyle(int style)
{
    switch (style)
    {
        case 2: return { 0, 11 };
        case 3: return { 10 };
        case 4: return { 0, 1, 8, 11 };
        case 8: return { 0, 1, 8, 9, 10, 11 };
        case 9: return { 0, 1, 9 };
        case 11: return { 0, 1 };
        case 15: return { 0, 1, 2, 3, 4, 5, 6 };
        case 16: return { 0, 1, 2, 3, 4, 5 };
        case 17: return { 0, 1, 4, 7 };
        case 18: return { 0, 1, 4 };
        case 19: return { 0, 1, 2, 3, 6 };
        case 20: return { 0, 1, 2, 3, 4, 6 };
        case 21: return { 0, 1, 2, 3, 5, 6, 7 };
        case 22: return { 0, 1, 9, 10 };
        default: return {};
    }
}

bool isLongPercussion(int instrument) noexcept { return instrument == cymbals || instrument == tamTam; }

int addPercussionHit(Score& score, const PercussionNoteMap& map, int instrument, int technique, int start, int duration,
                     int velocity)
{
    // Tested before the map is normalised, so an unknown hit costs no copy.
    if (! isKnownHit(instrument, technique))
        return -1;
    return writeHit(score, normalisePercussionNoteMap(map), instrument, technique, start, duration, velocity);
}

//==============================================================================
// Phase 4: kit patterns, cymbal, gong, open hi-hat

void writeKitAndCymbals(ChordContext& c)
{
    const auto roles = rolesFor(percussionSetForStyle(c.style));
    const int L = c.len;
    const int s = c.style;

    if (s >= 15 && s <= 21)
    {
        // Styles 16, 17, 20 and 21 strike the kick on all four quarters of the chord, the other
        // band styles on the first and third. Positions are fractions of the chord length: strokes
        // lie 480 ticks apart in a chord of 1920 and 240 apart in one of 960.
        const bool everyBeat = s == 16 || s == 17 || s == 20 || s == 21;
        for (int i = 0; i < 4; ++i)
        {
            if (! everyBeat && (i == 1 || i == 3))
                continue;
            hit(c, roles.kick, i == 0 ? 1 : 0, i * L / 4, L / 8, i == 0 ? 105 : (everyBeat ? 96 : 88));
        }
        for (int i : { 1, 3 })
            hit(c, roles.snare, 1, i * L / 4, L / 8, 100);
        // Styles 17 and 18 play the hi-hat together with the snare; the rest get eight even
        // strokes, the odd ones softer. Styles 19 and 21 own no closed hi-hat, so theirs drop out.
        if (s == 17 || s == 18)
        {
            for (int i : { 1, 3 })
                hit(c, roles.hiHat, 0, i * L / 4, L / 8, 72);
        }
        else
        {
            for (int i = 0; i < 8; ++i)
                hit(c, roles.hiHat, 0, i * L / 8, L / 16, i % 2 != 0 ? 62 : 74);
        }
        for (int i : { 0, 2 })
            hit(c, roles.cymbal, 0, i * L / 4, L / 4, i == 0 ? 96 : 84);
        // Tells writeDrumFigures that the kick is already written for this chord.
        c.kitPattern = true;
    }
    else if (s != 4 && s != 8)
    {
        // Styles 4 and 8 are kept out of this branch because writeDrumFigures gives them their
        // cymbal stroke.
        if (c.level >= 1)
            hit(c, roles.cymbal, 0, 0, L / 8, 100);
    }

    // A set whose only cymbal is 8 and that lacks the tam-tam would fill both roles with it; the
    // comparison prevents two strokes on one tick.
    if (c.level >= 1 && roles.gong >= 0 && roles.gong != roles.cymbal && roles.gong != roles.hiHat)
        hit(c, roles.gong, 0, 0, L / 2, 76);

    // Stands outside the branches, yet sounds only in styles 15, 16 and 21, whose sets hold the
    // open hi-hat.
    hit(c, roles.open, 0, 3 * L / 4, L / 8, 80);
}

//==============================================================================
// Phase 5 (after the brass): timpani and drum figures

void writeDrumFigures(ChordContext& c)
{
    const auto roles = rolesFor(percussionSetForStyle(c.style));
    if (! c.onBarLine)
        return; // every figure below starts on a bar line

    switch (c.style)
    {
        case 1:
            if (c.bar % 8 == 6 || c.bar % 8 == 7)
                timpani(c, 45, 38, 50, 240, 88);
            break;
        case 4:
            timpani(c, 45, 38, 50, 240, 92);
            // These offsets are fixed ticks from the chord start and do not shrink with the chord,
            // unlike the kit patterns of writeKitAndCymbals.
            for (int offset : { 0, 480, 960, 1440 })
                hit(c, roles.kick, offset == 0 ? 1 : 0, offset, 120, byLevel(c, 95, 105));
            hit(c, roles.snare, 0, 480, 120, 90);
            hit(c, roles.cymbal, 0, 1440, 120, 95);
            break;
        case 8:
            timpani(c, 43, 36, 50, 240, 100);
            for (int offset : { 0, 480, 960, 1440 })
                hit(c, roles.kick, offset == 0 ? 1 : 0, offset, 120, byLevel(c, 100, 112));
            hit(c, roles.snare, 0, 480, 120, 96);
            hit(c, roles.snare, 0, 1440, 120, 100);
            // Lasts at least 480 ticks and grows to a full quarter at a finer resolution: ppq 960
            // gives 960.
            hit(c, roles.cymbal, 4, 0, std::max(480, c.ppq), byLevel(c, 70, 90));
            break;
        case 9:
        case 22:
            if (c.style == 9)
                timpani(c, 43, 36, 50, 240, 92);
            hit(c, roles.kick, 1, 0, 120, 100);
            hit(c, roles.kick, 0, 960, 120, 92);
            for (int j = 0; j < 8; ++j)
            {
                if (j == 2 || j == 6)
                    hit(c, roles.snare, 3, 240 * j, 100, 78);
                else if (j % 2 != 0)
                    hit(c, roles.snare, 2, 240 * j, 100, 70);
                else
                    hit(c, roles.snare, 1, 240 * j, 100, 95);
            }
            break;
        case 7:
            if (c.level >= 2)
                timpani(c, 45, 38, 50, 240, 84);
            break;
        case 10: break;
        case 11:
            timpani(c, 45, 38, 52, 200, 86);
            hit(c, roles.kick, 0, 0, 120, 92);
            hit(c, roles.snare, 2, 480, 110, 80);
            hit(c, roles.snare, 3, 1440, 110, 84);
            break;
        case 0:
        case 2:
        case 3:
        case 5:
        case 6:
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
            timpani(c, 45, 38, 50, 240, 90);
            // Only style 2 gets this kick: styles 15 to 21 have kitPattern set, and the remaining
            // ones in this group own no bass drum.
            if (! c.kitPattern && c.level >= 1)
                hit(c, roles.kick, 1, 0, 120, 110);
            break;
        default: break;
    }
}

//==============================================================================
// Phase 6: the style's remaining instruments

void writeOtherPercussion(ChordContext& c)
{
    const auto set = percussionSetForStyle(c.style);
    const auto roles = rolesFor(set);
    // The lower bound keeps the modulo below from dividing by zero. This bar is four quarters
    // counted from tick 0, independent of onBarLine.
    const int bar = std::max(1, 4 * c.ppq);
    for (int instrument : set)
    {
        // Roles belong to the earlier phases, and a hit here would double them. What remains is
        // the toms, the triangle, the ride in style 21 and the cymbals in style 8.
        if (instrument == roles.kick || instrument == roles.snare || instrument == roles.hiHat || instrument == roles.cymbal
            || instrument == roles.gong || instrument == roles.open)
            continue;
        if (isLongPercussion(instrument))
        {
            if (c.onBarLine)
                hit(c, instrument, 0, 0, c.len / 2, 78);
        }
        else if (c.chord.start % bar == 0)
            hit(c, instrument, 0, 0, c.len / 8, 70);
    }
}
}
