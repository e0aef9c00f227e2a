/*
 * Fixed lookup tables for parts, styles, default programs, form lengths and note names. The
 * functions that index a table either bring the number into range or answer with a fallback, so a
 * bad stored integer cannot read past the rows. The tables are constant, so the functions share no
 * changing state and can be called in any order. The one path with several steps is a style's
 * ensemble: its template in the older numbering is mapped number by number to today's part
 * indices, completed with two parts, then sorted.
 */
#include "engine/Catalogues.h"

#include <algorithm>
#include <array>

namespace engine
{
//==============================================================================
// Parts

const ParteInfo partTable[numParts] = {
    { "Flautas 1+2", 0, 62, 96 },
    { "Oboes 1+2", 1, 58, 93 },
    { "Clarinetes 1+2", 2, 52, 91 },
    { "Fagotes 1+2", 3, 36, 74 },
    { "Cornos 1-4", 4, 41, 84 },
    { "Trompetas 1-2", 5, 54, 91 },
    { "Trombones", 6, 40, 79 },
    { "Tuba", 7, 28, 67 },
    { "Timpani", 8, 38, 57 },
    { "Arpa", 9, 28, 96 },
    { "Piano", 10, 28, 96 },
    { "Violines I", 11, 55, 100 },
    { "Violines II", 12, 55, 100 },
    { "Violas", 13, 48, 93 },
    { "Violonchelos", 14, 36, 81 },
    { "Contrabajos", 15, 28, 67 },
    { "Guía melodía", 16, 60, 96 },
    { "Contrabagote", 17, 24, 55 },
    { "Corno inglés", 18, 50, 78 },
    { "Piccolo", 19, 74, 103 },
    { "Clarinete bajo", 20, 34, 62 },
    { "Celesta", 21, 60, 96 },
    { "Órgano", 22, 36, 91 },
    { "Coro mixto", 23, 48, 84 },
    { "Percusión: Bass Drum", 24, 36, 50 },
    { "Percusión: Snare", 25, 37, 53 },
    { "Percusión: Tom1", 26, 38, 56 },
    { "Percusión: Tom2", 27, 42, 59 },
    { "Percusión: hi-hat cerrado", 28, 36, 51 },
    { "Percusión: hi-hat abierto", 29, 44, 58 },
    { "Percusión: Crash", 30, 49, 64 },
    { "Percusión: Ride", 31, 47, 61 },
    { "Percusión: Cymbals", 32, 53, 69 },
    { "Percusión: Piatti", 33, 56, 72 },
    { "Percusión: Triangle", 34, 52, 60 },
    { "Percusión: Tam Tam", 35, 58, 73 },
};

std::string partName(int part)
{
    // The row is found by its position, not by its index field, so each row of partTable has to
    // stay at the place its index names.
    if (part >= 0 && part < numParts)
        return partTable[part].name;
    return "Pista " + std::to_string(part);
}

std::string percussionInstrumentName(int instrument)
{
    // Same order as rows 24..35 of partTable. The argument counts from 0 within the percussion, so
    // the snare is 1 here and part 25 there.
    static const char* const names[numPercussionInstruments] = {
        "Bass Drum", "Snare", "Tom1",    "Tom2",   "hi-hat cerrado", "hi-hat abierto",
        "Crash",     "Ride",  "Cymbals", "Piatti", "Triangle",       "Tam Tam",
    };
    if (instrument >= 0 && instrument < numPercussionInstruments)
        return names[instrument];
    return "Percusion";
}

std::pair<int, int> effectivePartRange(int part, const std::vector<Rango>& user)
{
    std::pair<int, int> range { 24, 103 };
    // Leaves before the table lookup, because the test against numParts below would let a negative
    // number through.
    if (part < 0)
        return range;
    if (part < numParts)
        range = { partTable[part].low, partTable[part].high };
    // The user's list may be shorter or longer than the catalogue, and its two bounds count
    // separately: for part 7, (28, 67) with desde 30 and hasta -1 gives (30, 67). An element
    // beyond the catalogue still applies, on top of (24, 103).
    if (static_cast<std::size_t>(part) < user.size())
    {
        const auto& r = user[static_cast<std::size_t>(part)];
        if (r.desde >= 0)
            range.first = r.desde;
        if (r.hasta >= 0)
            range.second = r.hasta;
    }
    return range;
}

std::pair<int, int> orderedRange(std::pair<int, int> range) noexcept
{
    if (range.first > range.second)
        std::swap(range.first, range.second);
    return range;
}

int legacyPartIndex(int legacy) noexcept
{
    // The position is the legacy number. From legacy 7 on the two numberings differ: 7 gives the
    // timpani (8), 10 gives the first violins (11) and 15 the guide melody (16). Legacy 9 and 20
    // both give 9, so the map cannot be inverted.
    static constexpr int map[numLegacyParts] = { 0,  1,  2,  3,  4,  5,  6,  8,  24, 9,  11, 12,
                                                 13, 14, 15, 16, 17, 18, 19, 20, 9,  21, 22, 23 };
    if (legacy < 0 || legacy >= numLegacyParts)
        return -1;
    return map[legacy];
}

//==============================================================================
// Styles

namespace
{
struct StyleRow
{
    const char* name;
    int tempoMin;
    int tempoMax;
    double lengthFactor;
};

// The row position is the style number. The templates in styleEnsembleTemplate follow the same
// order, and isBandStyle and defaultProgramForPart compare with literal style numbers, so
// inserting or moving a row means changing all of them together.
const StyleRow styleRows[numStyles] = {
    { "Coral Bach", 72, 96, 0.9 },
    { "Clasico Vienes", 104, 126, 1.1 },
    { "Romantico Tardio", 66, 88, 1.2 },
    { "Impresionista", 60, 84, 1.0 },
    { "Cine Moderno", 88, 104, 0.8 },
    { "Fuga Barroca", 84, 104, 1.0 },
    { "Neoclasico", 112, 132, 1.0 },
    { "Minimalista", 92, 108, 1.3 },
    { "Epico Trailer", 96, 120, 0.7 },
    { "Marcha", 112, 126, 0.8 },
    { "Nocturno", 60, 72, 1.1 },
    { "Scherzo", 132, 152, 0.7 },
    { "Camara", 72, 100, 1.0 },
    { "Cuarteto de cuerdas", 60, 96, 0.9 },
    { "Solo", 56, 92, 0.6 },
    { "Banda rock", 96, 148, 0.9 },
    { "Banda pop", 96, 124, 0.8 },
    { "Banda jazz", 96, 180, 0.9 },
    { "Blues", 70, 108, 0.8 },
    { "Folk", 92, 132, 0.9 },
    { "Funk", 98, 118, 0.8 },
    { "Musica latina", 88, 132, 0.9 },
    { "Banda de marcha", 96, 126, 0.8 },
};

bool isStyle(int style) noexcept { return style >= 0 && style < numStyles; }
}

std::string styleName(int style) { return isStyle(style) ? styleRows[style].name : "Desconocido"; }

std::pair<int, int> styleTempoRange(int style)
{
    if (! isStyle(style))
        return { 90, 110 };
    return { styleRows[style].tempoMin, styleRows[style].tempoMax };
}

double styleLengthFactor(int style) { return isStyle(style) ? styleRows[style].lengthFactor : 1.0; }

bool isBandStyle(int style) noexcept { return style >= 15 && style <= 21; }

std::vector<int> styleEnsembleTemplate(int style)
{
    // Rows hold legacy numbers, not part indices; pass them through legacyPartIndex before using
    // them with partTable. The table is built once, and the caller receives a copy that it may
    // change.
    static const std::vector<int> templates[numStyles] = {
        { 0, 1, 2, 3, 4, 7, 9, 10, 11, 12, 13, 14, 15, 18 },
        { 0, 1, 2, 3, 4, 5, 7, 9, 10, 11, 12, 13, 14, 15 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 20, 23 },
        { 0, 1, 2, 3, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15, 17, 20 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 23 },
        { 0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 15 },
        { 0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15 },
        { 0, 4, 9, 10, 11, 12, 13, 14, 15 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 23 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15 },
        { 0, 1, 2, 3, 4, 9, 10, 11, 12, 13, 14, 15 },
        { 0, 1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
        { 0, 1, 2, 3, 9, 10, 11, 12, 13, 15 },
        { 10, 11, 12, 13, 15 },
        { 9, 15 },
        { 5, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
        { 0, 5, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
        { 0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
        { 0, 4, 5, 8, 9, 10, 12, 13, 14, 15 },
        { 0, 1, 2, 4, 7, 8, 9, 10, 11, 12, 13, 14, 15 },
        { 5, 6, 7, 8, 9, 10, 12, 13, 14, 15 },
        { 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 13, 14, 15 },
        { 0, 1, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17, 18, 23 },
    };
    if (isStyle(style))
        return templates[style];
    std::vector<int> all;
    for (int i = 0; i <= 15; ++i)
        all.push_back(i);
    return all;
}

std::vector<int> styleEnsemble(int style)
{
    std::vector<int> parts;
    // Keeps each part once. Style 2, for example, lists legacy 9 and 20, which both map to part 9,
    // and the harp must not appear twice.
    const auto add = [&parts](int part) {
        if (std::find(parts.begin(), parts.end(), part) == parts.end())
            parts.push_back(part);
    };
    for (const int legacy : styleEnsembleTemplate(style))
    {
        if (legacy < 0 || legacy >= numLegacyParts)
            continue;
        add(legacyPartIndex(legacy));
        // The test is on the legacy number, since no legacy number maps to part 7 or 10 and they
        // can only enter here. Style 14 has the template 9, 15: 9 adds parts 9 and 10, 15 adds 16,
        // and the result is 9, 10, 16.
        if (legacy == 6)
            add(7);
        else if (legacy == 9)
            add(10);
    }
    // Mapping and the added parts break the template's order: legacy 8 gives 24 before legacy 9
    // gives 9.
    std::sort(parts.begin(), parts.end());
    return parts;
}

int defaultProgramForPart(int part, int style, int level)
{
    if (part < 0 || part >= numParts)
        return 1;
    static constexpr int base[numPitchedParts] = { 15, 17, 21, 24, 30, 28, 32, 40, 40, 1,  0,  2,
                                                   4,  6,  8,  10, 1,  25, 19, 18, 22, 42, 35, 35 };
    // Every percussion part starts from program 36; the pitched parts read their own entry. The
    // level and then the style may replace this value, and a balanced or automatic level leaves it
    // as it is.
    int program = part < numPitchedParts ? base[part] : 36;

    if (level == textureAir)
    {
        switch (part)
        {
            case 1: program = 16; break;
            case 2: program = 20; break;
            case 5: program = 27; break;
            case 6: program = 31; break;
            case 8: program = 38; break;
            case 16: program = 12; break;
            default: break;
        }
    }
    else if (level == textureTutti)
    {
        // Of these cases only part 7 differs from the base table, 34 instead of 40; the others
        // restate the base value.
        switch (part)
        {
            case 0: program = 15; break;
            case 1: program = 17; break;
            case 2: program = 21; break;
            case 4: program = 30; break;
            case 5: program = 28; break;
            case 6: program = 32; break;
            case 7: program = 34; break;
            case 8: program = 40; break;
            default: break;
        }
    }

    // The style is applied last and wins over the level. Part 8 at the air level goes from 40 to
    // 38, and style 4 or 8 sets it back to 40.
    if (style == 10)
    {
        if (part == 5 || part == 6)
            program = 1;
    }
    else if ((style == 4 || style == 8) && part == 8)
    {
        program = 40;
    }
    return program;
}

double formBaseSeconds(int form) noexcept
{
    static constexpr double seconds[7] = { 75.0, 480.0, 300.0, 240.0, 210.0, 180.0, 300.0 };
    if (form < 0 || form >= 7)
        return 120.0;
    return seconds[form];
}

//==============================================================================
// Dynamics and names

std::vector<std::string> dynamicNames() { return { "auto", "pp", "p", "mp", "mf", "f", "ff" }; }

std::string pitchClassName(int pitch)
{
    static const char* const names[12] = { "Do", "Do#", "Re", "Mib", "Mi", "Fa", "Fa#", "Sol", "Lab", "La", "Sib", "Si" };
    return names[pitchClassOf(pitch)];
}

std::string midiNoteName(int note)
{
    // Also protects the lookup below, since the remainder of a negative number is negative and
    // would index before the array.
    if (note < 0 || note > 127)
        return {};
    static const char* const names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return std::string(names[note % 12]) + std::to_string(note / 12 - 2);
}
}
