/*
 * Builds, rescales and stores the section plan of a piece, and picks the scale each section uses.
 * Presets start with equal sections, which scaleFormToBars can stretch or shrink to a wanted
 * length. formToText and formFromText are a pair: both rely on the same separators and field
 * order, and the reader clamps each number into its range. scaleForSection works on the finished
 * list, using bar counts, names and solos, so editing a section can move the scale change to
 * another one.
 */
#include "engine/Form.h"

#include "engine/Catalogues.h"
#include "engine/Scales.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

namespace engine
{
//==============================================================================
// Names

std::string sanitiseSectionName(const std::string& name)
{
    // Both replaced characters are separators of the text form; one left in a name would split the
    // section or shift its fields. The length stays the same.
    std::string out(name);
    for (auto& c : out)
    {
        if (c == ';')
            c = ',';
        else if (c == '|')
            c = '/';
    }
    return out;
}

void Seccion::setName(const std::string& newName) { name = sanitiseSectionName(newName); }

//==============================================================================
// Presets

namespace
{
struct PresetSection
{
    const char* name;
    int transp;
    int intensity;
};

// Every section gets 8 bars, and fields not set here keep the defaults of Seccion.
Form makePreset(const char* name, std::initializer_list<PresetSection> sections)
{
    Form form;
    form.name = name;
    for (const auto& s : sections)
    {
        Seccion sec;
        sec.name = s.name;
        sec.bars = 8;
        sec.transp = s.transp;
        sec.intensity = s.intensity;
        form.sections.push_back(sec);
    }
    return form;
}
}

// The number in each name is its section count times 8, as in seven sections for Sonata 56, so
// adding or removing a section calls for a new name. The list is built afresh on each call.
std::vector<Form> formPresets()
{
    return {
        makePreset("Miniatura ABA' 32", { { "A", 0, 1 }, { "B", 2, 1 }, { "A'", 0, 1 }, { "Coda", 0, 2 } }),
        makePreset("Sonata 56", { { "Expo A", 0, 1 },
                                  { "Expo B", 7, 1 },
                                  { "Desarrollo", 3, 1 },
                                  { "Desarrollo II", 5, 2 },
                                  { "Recap A", 0, 1 },
                                  { "Coda", 0, 2 },
                                  { "Apoteosis", 0, 2 } }),
        makePreset("Rondo 48", { { "A", 0, 1 }, { "B", 2, 1 }, { "A", 0, 1 }, { "C", 5, 1 }, { "A", 0, 1 }, { "Coda", 0, 2 } }),
        makePreset("Tema y variaciones 40",
                   { { "Tema", 0, 1 }, { "V1", 0, 1 }, { "V2", 2, 1 }, { "V3", 0, 2 }, { "Coda", 0, 2 } }),
        makePreset(
            "Fuga 40",
            { { "Exposicion", 0, 1 }, { "Episodio I", 2, 1 }, { "Episodio II", 5, 1 }, { "Stretto", 0, 2 }, { "Coda", 0, 2 } }),
        makePreset("Crescendo epico 48",
                   { { "I", 0, 0 }, { "II", 0, 0 }, { "III", 2, 1 }, { "IV", 2, 1 }, { "V", 0, 2 }, { "VI", 0, 2 } }),
        makePreset("Aditiva minimalista 48", { { "Celula 1", 0, 0 },
                                               { "Celula 2", 0, 0 },
                                               { "Celula 3", 0, 1 },
                                               { "Celula 4", 2, 1 },
                                               { "Tutti", 0, 2 },
                                               { "Coda", 0, 1 } }),
    };
}

//==============================================================================
// Scaling

Form scaleFormToBars(const Form& form, int totalBars)
{
    Form out(form);
    if (totalBars <= 0 || out.sections.empty())
        return out;

    // Summed in 64 bits, since the bar counts come from the caller and could overflow int
    // together.
    std::int64_t sum = 0;
    for (const auto& s : out.sections)
        sum += s.bars;
    if (sum <= 0)
        return out;

    std::int64_t newSum = 0;
    for (auto& s : out.sections)
    {
        // Adding 0.5 makes the later truncation round to nearest. Four sections of 8 scaled to 30
        // bars give 7.5 + 0.5 = 8 each, which is 32, two too many; the loop below settles such
        // differences.
        const double scaled = static_cast<double>(s.bars) * totalBars / static_cast<double>(sum) + 0.5;
        // Truncated toward zero and at least 2 (a negative section scales below 2 and is raised).
        if (scaled < 2.0)
            s.bars = 2;
        else if (scaled >= static_cast<double>(std::numeric_limits<int>::max()))
            s.bars = std::numeric_limits<int>::max();
        else
            s.bars = static_cast<int>(scaled);
        newSum += s.bars;
    }

    std::int64_t diff = static_cast<std::int64_t>(totalBars) - newSum;
    // The step limit bounds the work, so a difference above 1000 is not fully settled.
    for (int step = 0; diff != 0 && step < 1000; ++step)
    {
        if (diff > 0)
        {
            // The first of the longest sections grows and is then the longest, so it takes the
            // whole remainder: 8, 8, 8, 8 for 33 bars becomes 9, 8, 8, 8.
            auto it = std::max_element(out.sections.begin(), out.sections.end(),
                                       [](const Seccion& a, const Seccion& b) { return a.bars < b.bars; });
            ++it->bars;
            --diff;
        }
        else
        {
            auto it = std::min_element(out.sections.begin(), out.sections.end(),
                                       [](const Seccion& a, const Seccion& b) { return a.bars < b.bars; });
            // No section is cut below 2 bars, so the result can be longer than asked: four
            // sections scaled to 5 bars stay at 2 each, 8 in all.
            if (it->bars <= 2)
                break;
            --it->bars;
            ++diff;
        }
    }
    return out;
}

//==============================================================================
// Text form

std::string formToText(const Form& form)
{
    std::string text;
    bool first = true;
    for (const auto& s : form.sections)
    {
        if (! first)
            text += ';';
        first = false;
        // The name is cleaned again because code can write the field directly without setName.
        text += sanitiseSectionName(s.name);
        // This order is the format: formFromText reads the same values at positions 1 to 9, so a
        // new value belongs at the end and must be added there too.
        for (const int v : { s.bars, s.transp, s.intensity, s.solo, s.dyn, s.tempo, s.meterNum, s.meterDen, s.tonalidad })
        {
            text += '|';
            text += std::to_string(v);
        }
    }
    return text;
}

// Reads leading spaces, an optional minus and digits, and stops at the first other character.
// "12x" gives 12; "+5" and an empty text give 0.
int parseLeadingInt(const std::string& text) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && text[i] == '-')
    {
        negative = true;
        ++i;
    }
    std::int64_t value = 0;
    // One above the int maximum, so that the int minimum can still be reached after negation.
    // Applying it at every digit keeps value * 10 far from the 64-bit limit.
    constexpr std::int64_t limit = static_cast<std::int64_t>(std::numeric_limits<int>::max()) + 1;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
    {
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), limit);
        ++i;
    }
    if (negative)
        value = -value;
    value = std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return static_cast<int>(value);
}

namespace
{
// Empty pieces are kept, so "A||3" gives three pieces and later fields hold their positions. The
// result has one piece more than there are separators.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t from = 0;
    for (;;)
    {
        const auto at = text.find(separator, from);
        if (at == std::string::npos)
        {
            pieces.push_back(text.substr(from));
            return pieces;
        }
        pieces.push_back(text.substr(from, at - from));
        from = at + 1;
    }
}
}

Form formFromText(const std::string& text)
{
    Form form;
    if (text.empty())
        return form;

    for (const auto& piece : split(text, ';'))
    {
        if (static_cast<int>(form.sections.size()) >= maxFormSections)
            break;
        const auto fields = split(piece, '|');
        // Name, bars, transp, intensity and solo are required. A shorter piece, such as the empty
        // one after a trailing ';', is skipped and does not count towards the limit.
        if (fields.size() < 5)
            continue;

        // Fields missing from the end read as 0, so shorter texts still load.
        const auto field = [&fields](std::size_t i) { return i < fields.size() ? parseLeadingInt(fields[i]) : 0; };
        Seccion s;
        s.name = fields[0]; // a name cannot hold a separator here: the split removed them
        s.bars = std::clamp(field(1), 1, maxSectionBars);
        s.transp = std::clamp(field(2), -12, 12);
        s.intensity = std::clamp(field(3), 0, 2);
        // Only a negative number gives -1; an unreadable field parses as 0 and selects part 0.
        s.solo = std::clamp(field(4), -1, numParts - 1);
        s.dyn = std::clamp(field(5), 0, numDynamics - 1);
        s.tempo = std::clamp(field(6), 0, maxTempo);
        s.meterNum = std::clamp(field(7), 0, maxMetreValue);
        s.meterDen = std::clamp(field(8), 0, maxMetreValue);
        s.tonalidad = std::clamp(field(9), 0, 2);
        form.sections.push_back(s);
    }
    return form;
}

//==============================================================================
// Section scales

int Form::scaleForSection(int section, int pieceScale) const
{
    if (pieceScale < 0 || pieceScale > 9)
        return pieceScale;
    const int parallel = parallelScale(pieceScale);
    const int count = static_cast<int>(sections.size());

    if (section >= 0 && section < count)
    {
        // An explicit 1 or 2 wins over the automatic choice below.
        const int mode = sections[static_cast<std::size_t>(section)].tonalidad;
        if (mode == 1)
            return pieceScale;
        if (mode == 2)
            return parallel;
    }

    // The search leaves out the first and last sections, so it needs at least three.
    if (count > 2)
    {
        std::int64_t total = 0;
        for (const auto& s : sections)
            total += s.bars;
        total = std::max<std::int64_t>(total, 1);

        std::int64_t before = sections[0].bars;
        for (int i = 1; i <= count - 2; ++i)
        {
            const double share = static_cast<double>(before) / static_cast<double>(total);
            const auto& s = sections[static_cast<std::size_t>(i)];
            // The first section that starts between 15 and 70 percent of the piece, has another
            // name than the opening and has no solo takes the parallel scale; later candidates do
            // not. With four sections of 8 bars the second starts at 8 / 32 = 0.25 and is in
            // range.
            if (share >= 0.15 && share <= 0.7 && s.name != sections[0].name && s.solo < 0)
                return section == i ? parallel : pieceScale;
            before += s.bars;
        }
    }
    // Reached when no section qualified; index -1 then gets the parallel scale.
    return section == -1 ? parallel : pieceScale;
}
}
