/*
 * Turns a form, its chords and a few settings into the text block that heads a report.
 * sectionChordLines walks the bar grid and gathers the chord symbols of each section;
 * buildReportHeader then writes those lines below the style, key, form, tempo and template. Fixed
 * wording and names pass through t(), while chord symbols, numbers and the template text go in as
 * they are.
 */
#include "processor/ReportHeader.h"

#include "engine/Catalogues.h"
#include "engine/FormTimeline.h"
#include "engine/Scales.h"
#include "processor/Catalogue.h"
#include "translation/Translation.h"

#include <cmath>
#include <cstdio>

namespace tessaran
{
namespace
{
std::string t(const char* spanish) { return translateText(spanish); }

std::string t(const std::string& spanish) { return t(spanish.c_str()); }
}

std::string chordRootName(int pitchClass)
{
    static const char* const names[12] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    // pitchClassOf keeps the index within the table for any integer: -1 gives 11, "B", and 14
    // gives 2, "D".
    return names[engine::pitchClassOf(pitchClass)];
}

std::string chordSymbol(const engine::Chord& chord)
{
    std::string symbol = chordRootName(chord.root);
    if (chord.minor)
        symbol += "m";
    // Only a coloured chord shows a seventh, so a dominant G without colour stays "G". Root 9,
    // minor and coloured, gives "Am7".
    if (chord.colour)
        symbol += (chord.minor || chord.dominant) ? "7" : "maj7";
    return symbol;
}

std::vector<SectionChordLine> sectionChordLines(const engine::Form& form, int key, const std::vector<engine::Chord>& chords,
                                                int ppq, int defaultNum, int defaultDen)
{
    const engine::BarGrid grid = engine::buildBarGrid(form, ppq, defaultNum, defaultDen);
    std::vector<SectionChordLine> lines;
    lines.reserve(form.sections.size());

    size_t cursor = 0;
    int firstBar = 0;
    for (const auto& section : form.sections)
    {
        // The grid gives a section of 0 or fewer bars one bar.
        const int sectionBars = section.bars < 1 ? 1 : section.bars;
        const int start = grid.barStart(firstBar);
        const int end = grid.barStart(firstBar + sectionBars);

        SectionChordLine line;
        line.name = section.name;
        line.bars = section.bars;
        line.key = engine::pitchClassOf(key + section.transp);
        // A chord exactly on `end` belongs to the next section, so the cursor stops there and
        // never has to go back.
        while (cursor < chords.size() && chords[cursor].start < end)
        {
            if (chords[cursor].start >= start)
            {
                const std::string symbol = chordSymbol(chords[cursor]);
                // C, C, G, C becomes C, G, C. Each section starts with an empty list, so it shows
                // its first chord even when the previous section ended on the same one.
                if (line.chords.empty() || line.chords.back() != symbol)
                    line.chords.push_back(symbol);
            }
            ++cursor;
        }
        lines.push_back(std::move(line));
        firstBar += sectionBars;
    }
    return lines;
}

std::string formatDuration(double seconds)
{
    const double rounded = std::floor((std::isfinite(seconds) ? seconds : 0.0) + 0.5);
    // The limits come before the cast, since a double too large for long long has no defined
    // conversion. 125.5 rounds to 126 and prints "2:06".
    const long long whole = rounded < 0.0 ? 0 : (rounded > 1.0e12 ? 1000000000000LL : static_cast<long long>(rounded));
    char text[48];
    std::snprintf(text, sizeof(text), "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

std::string buildReportHeader(const std::string& styleName, const engine::Form& form, int key,
                              const std::vector<SectionChordLine>& lines, int tempo, double durationSeconds,
                              const std::string& templateText, int scaleType)
{
    std::string out;
    out += t("Estilo: ");
    out += t(styleName);
    out += t("\nTonalidad base: ");
    out += t(engine::pitchClassName(key));
    out += engine::isMinorScale(scaleType) ? t(" menor\n") : t(" mayor\n");

    out += t("Forma: ");
    out += form.name.empty() ? t("forma editada") : t(form.name);
    out += "\n";

    if (tempo >= 1)
    {
        long long bars = 0;
        for (const auto& section : form.sections)
            bars += section.bars;
        out += t("Tempo indicado: ");
        out += std::to_string(tempo) + " BPM, " + std::to_string(bars);
        out += t(" compases (~");
        out += formatDuration(durationSeconds) + ")\n";
    }

    if (! templateText.empty())
        out += t("Plantilla: ") + templateText + "\n";

    for (const auto& line : lines)
    {
        out += t(line.name) + " (" + std::to_string(line.bars) + t(" c, ") + t(engine::pitchClassName(line.key)) + "): ";
        // The separator precedes each symbol but the first; a section without chords ends after
        // the colon and space.
        for (size_t i = 0; i < line.chords.size(); ++i)
            out += (i > 0 ? " - " : "") + line.chords[i];
        out += "\n";
    }
    return out;
}
} // namespace tessaran
