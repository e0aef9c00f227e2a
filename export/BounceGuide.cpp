/*
 * Builds the plain-text guide that goes with a set of bounced tracks. buildBounceGuideText puts it
 * together: the header, a table with one line per track and its warnings below, then fixed working
 * steps. The table is made in two passes, since the rows must all exist before the column widths
 * can be taken from their widest cells. The functions share no state; wording passes through the
 * given translator, while the title and track names go in as they are.
 */
#include "export/BounceGuide.h"

#include "engine/Catalogues.h"
#include "export/DawProjectFiles.h"

#include <algorithm>

namespace daw
{
namespace
{
std::string joined(const std::vector<std::string>& items, const char* separator)
{
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i == 0 ? "" : separator) + items[i];
    return out;
}

// Code 1 is at index 0, so 2 gives "staccato"; a code outside 1 to 7 gives "auto". The names are
// not translated.
const char* articulationName(int code) noexcept
{
    static const char* const names[] = { "normal", "staccato", "legato", "tremolo", "vibrato", "portamento", "marcato" };
    return (code >= 1 && code <= 7) ? names[code - 1] : "auto";
}
}

juce::String bounceGuideFileName() { return "bounce.txt"; }

// Counts UTF-8 characters by skipping continuation bytes, 0x80 to 0xBF. "articulación" takes 13
// bytes but has width 12; padding by size() would shift the columns after each accented letter.
int guideTextWidth(const std::string& text) noexcept
{
    int width = 0;
    for (const char c : text)
    {
        // char may be signed, and a negative value would pass the test below 0x80, so the byte is
        // compared as unsigned.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 || byte > 0xBF)
            ++width;
    }
    return width;
}

// The order has to match the cells pushed in buildBounceGuideRows, because titles and cells are
// paired by index alone.
std::vector<std::string> bounceGuideTitles(TextTranslator translate)
{
    return { translated(translate, "PISTA"),           translated(translate, "parte"),
             translated(translate, "notas"),           translated(translate, "registro"),
             translated(translate, "vel min/med/max"), translated(translate, "articulación"),
             translated(translate, "canal"),           "keyswitches" };
}

//==============================================================================
std::string buildBounceGuideHeader(const std::vector<DawTrack>& tracks, const std::string& title, const BounceSettings& settings,
                                   TextTranslator translate)
{
    const auto t = [translate](const char* text) { return translated(translate, text); };
    std::string s;
    if (! title.empty())
        s += t("BOUNCE: ") + title + "\n";

    s += std::to_string(tracks.size()) + t(" pistas")
         + (settings.bounceSplit ? t(" (divididas en largas y cortas)") : t(" (una por parte)"));
    s += t("\nLas notas, como en Cubase: C3 = 60, C-2 = 0.\n");

    if (settings.bounceVibratoCC < 1)
        s += t("El vibrato no se exporta.\n");
    else
        s += t("El vibrato va en el CC") + std::to_string(settings.bounceVibratoCC) + t(" (CC1 dinámica, CC11 expresión).\n\n");

    if (settings.bounceBendRange < 1)
        s += t("La afinación no se exporta.\n\n");
    else
        s += t("La afinación va en el pitch bend, con un rango de +-") + std::to_string(settings.bounceBendRange)
             + t(" semitonos: pon el mismo en cada patch.\n\n");

    std::vector<std::string> exported, silent;
    for (int instrument = 0; instrument < percussionInstrumentCount; ++instrument)
    {
        const int part = engine::firstPercussionPart + instrument;
        // A part can be spread over several tracks, so one track with notes is enough. An
        // instrument with no track, or only empty ones, is listed as silent.
        const bool sounds = std::any_of(tracks.begin(), tracks.end(),
                                        [part](const DawTrack& track) { return track.part == part && ! track.notes.empty(); });
        (sounds ? exported : silent).push_back(t(engine::percussionInstrumentName(instrument).c_str()));
    }
    if (! exported.empty())
        s += t("PERCUSIÓN QUE SE EXPORTA: ") + joined(exported, ", ") + "\n";
    if (! silent.empty())
        s += t("Percusión muda en este género: ") + joined(silent, ", ") + "\n"
             + t("  (el género elige el set; no es una pista vacía por error)\n");

    s += "\n";
    return s;
}

//==============================================================================
std::vector<BounceGuideRow> buildBounceGuideRows(const std::vector<DawTrack>& tracks, const std::vector<std::string>& summaries,
                                                 TextTranslator translate)
{
    std::vector<BounceGuideRow> rows;
    rows.reserve(tracks.size());
    for (const auto& track : tracks)
    {
        const auto counted = countCountedNotes(track.notes);
        std::vector<std::string> articulations;
        for (const auto& n : track.notes)
        {
            // Code 0 names no articulation and is left out, so a track with nothing but zeros
            // shows "-".
            if (n.articulation == 0)
                continue;
            const std::string name = articulationName(n.articulation);
            // Keeps distinct names only, as the cell depends on how many there are: none gives
            // "-", one gives its name, more give "varias".
            if (std::find(articulations.begin(), articulations.end(), name) == articulations.end())
                articulations.push_back(name);
        }

        BounceGuideRow row;
        row.cells.push_back(track.name);
        // Parts are counted from 0 in the data and from 1 in the guide; the channel below is
        // shifted the same way.
        row.cells.push_back(std::to_string(track.part + 1));
        row.cells.push_back(std::to_string(counted.count));
        row.cells.push_back(counted.count == 0
                                ? std::string("-")
                                : engine::midiNoteName(counted.pitchMin) + "-" + engine::midiNoteName(counted.pitchMax));
        row.cells.push_back(std::to_string(counted.velocityMin) + "/" + std::to_string(counted.velocityAvg) + "/"
                            + std::to_string(counted.velocityMax));
        row.cells.push_back(articulations.empty()       ? std::string("-")
                            : articulations.size() == 1 ? articulations.front()
                                                        : translated(translate, "varias"));
        row.cells.push_back(std::to_string(track.channel + 1));
        // The sign is tested before the cast, which would turn a negative part into a huge index.
        // A part without a summary gets an empty cell, so the row keeps its eight columns.
        row.cells.push_back(track.part >= 0 && static_cast<std::size_t>(track.part) < summaries.size()
                                ? summaries[static_cast<std::size_t>(track.part)]
                                : std::string());
        row.warnings = countedWarnings(track.warnings);
        rows.push_back(std::move(row));
    }
    return rows;
}

// Widths 5 and 3 with cells "Bajo" and "2" give "Bajo  | 2": one space of padding, then the
// separator. The last cell is not padded, so lines do not end in spaces.
std::string formatGuideRow(const std::vector<int>& widths, const std::vector<std::string>& cells)
{
    std::string s;
    for (std::size_t i = 0; i < cells.size() && i < widths.size(); ++i)
    {
        if (i > 0)
            s += " | ";
        s += cells[i];
        // A cell wider than its column would give a negative count, which the cast to size_t would
        // make enormous; max turns it into no padding.
        if (i + 1 < cells.size())
            s.append(static_cast<std::size_t>(std::max(0, widths[i] - guideTextWidth(cells[i]))), ' ');
    }
    return s;
}

//==============================================================================
std::string buildBounceGuideText(const std::vector<DawTrack>& tracks, const std::string& title, const BounceSettings& settings,
                                 const std::vector<std::string>& summaries, TextTranslator translate)
{
    const auto t = [translate](const char* text) { return translated(translate, text); };
    std::string s = buildBounceGuideHeader(tracks, title, settings, translate);

    const auto titles = bounceGuideTitles(translate);
    const auto rows = buildBounceGuideRows(tracks, summaries, translate);
    std::vector<int> widths;
    // The titles set the least width of each column. Inside this loop `title` is a column title
    // and hides the parameter, which the header has already used.
    for (const auto& title : titles)
        widths.push_back(guideTextWidth(title));
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.cells.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], guideTextWidth(row.cells[i]));

    s += formatGuideRow(widths, titles) + "\n";
    for (std::size_t i = 0; i < widths.size(); ++i)
    {
        // As wide as the " | " of the rows, so each plus stands under a bar.
        if (i > 0)
            s += "-+-";
        s.append(static_cast<std::size_t>(widths[i]), '-');
    }
    s += "\n";

    for (const auto& row : rows)
    {
        s += formatGuideRow(widths, row.cells) + "\n";
        for (const auto& warning : row.warnings)
            s += "  ! " + warning + "\n";
    }

    // Each line goes to the translator as a string of its own, with its leading spaces and line
    // end included.
    s += t("\nQUÉ HAY QUE HACER EN LA DAW\n");
    s += t("  1. Una pista por línea. En cada una, el patch del instrumento de esa\n");
    s += t("     parte, con la articulación que indica la guía.\n");
    s += t("  2. Las pistas (largo) y (corto) del mismo instrumento son patches\n");
    s += t("     distintos: eso es lo que permite usar la biblioteca de nota corta en\n");
    s += t("     unas y la de sustain en otras, con reverb propia para cada grupo.\n");
    s += t("  3. Las keyswitches ya están escritas en el MIDI. No hay que añadirlas.\n");
    // Appears only when that setting is on. Its mark is "-." and not a number, so the next step is
    // 4 in both cases.
    if (settings.bounceCapa)
    {
        s += t("  -. Las pistas (capa) van DEBAJO de su instrumento: un patch corto\n");
        s += t("     (spiccato o staccato), unos dB por debajo del largo. Solo tocan en\n");
        s += t("     los ataques que lo piden y en las escalas rápidas ligadas.\n");
    }
    s += t("  4. Tempo, compás y armadura viajan por sección, cada uno en su tick.\n");
    return s;
}
} // namespace daw
