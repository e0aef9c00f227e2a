/*
 * Turns a score and its marks into the plain-text analysis block. Each part's notes are first
 * reduced to one PartStats record, and the report builder then appends bars, part lines, totals
 * and advice to a single string. The builder takes the records from its caller and names parts by
 * their index, so the vector must stay in part order, silent parts included. Fixed fragments pass
 * through the translator before they are padded, which lets columns follow the translated length.
 */
#include "engine/AnalysisReport.h"

#include <algorithm>
#include <cmath>

namespace engine
{
namespace
{
// Calling an empty std::function throws, so it is tested first.
std::string translated(const TextTranslator& tr, const char* spanish) { return tr ? tr(spanish) : std::string(spanish); }

long long nearest(double v) noexcept { return static_cast<long long>(std::round(v)); }

std::string padTo(const std::string& text, std::size_t width)
{
    // Counted in characters (UTF-8 continuation bytes do not count), with at least one blank,
    // so a long or accented name never runs into the column after it.
    std::size_t characters = 0;
    // Continuation bytes have the form 10xxxxxx. "articulación" takes 13 bytes but counts 12
    // characters, so a width of 18 adds 6 blanks.
    for (const unsigned char c : text)
        characters += (c & 0xc0) != 0x80 ? 1 : 0;
    return characters >= width ? text + " " : text + std::string(width - characters, ' ');
}

std::string partLabel(int part, const TextTranslator& tr)
{
    // The check keeps the index inside partTable; a part outside it is labelled by its number.
    // Catalogue names go through the translator too.
    if (part >= 0 && part < numParts)
        return translated(tr, partTable[part].name);
    return translated(tr, "parte ") + std::to_string(part);
}
}

std::vector<PartStats> computePartStats(const Score& score, const ParteInfo* rows, int numRows)
{
    std::vector<PartStats> all;
    all.reserve(score.size());
    for (std::size_t i = 0; i < score.size(); ++i)
    {
        PartStats s;
        if (rows != nullptr && static_cast<int>(i) < numRows)
        {
            s.rangeLow = rows[i].low;
            s.rangeHigh = rows[i].high;
        }
        for (const auto& n : score[i])
        {
            ++s.notes;
            s.lowPitch = std::min(s.lowPitch, n.pitch);
            s.highPitch = std::max(s.highPitch, n.pitch);
            s.lowVelocity = std::min(s.lowVelocity, n.velocity);
            s.highVelocity = std::max(s.highVelocity, n.velocity);
        }
        // Without notes the extremes keep their inverted starts, and a span of 0 - 127 = -127
        // would pass as both narrow and flat.
        if (s.notes > 0)
        {
            s.empty = false;
            s.outOfRange = s.lowPitch < s.rangeLow || s.highPitch > s.rangeHigh;
            // Pitches 60 to 72 span 12 and are narrow; 60 to 73 span 13 and are not.
            s.narrowRegister = static_cast<long long>(s.highPitch) - s.lowPitch < 13;
            s.flatDynamics = static_cast<long long>(s.highVelocity) - s.lowVelocity < 9;
        }
        all.push_back(s);
    }
    return all;
}

std::string scoreBar(double value)
{
    // NaN is the one value unequal to itself. It becomes 0 here because clamp would let it through
    // to the integer conversion.
    const double v = std::clamp(value == value ? value : 0.0, 0.0, 1.0);
    // Bar and percentage are rounded separately: 0.62 gives 12 marks and 62%, while 0.98 gives a
    // full bar beside 98%.
    const auto filled = static_cast<std::size_t>(nearest(20.0 * v));
    return std::string(filled, '#') + std::string(20 - filled, '.') + "  " + std::to_string(nearest(100.0 * v)) + "%";
}

std::string buildAnalysisReport(const Score& score, const ArrangementQuality& quality, const Form& form,
                                const std::vector<PartStats>& stats, const TextTranslator& tr)
{
    std::string out = translated(tr, "\nANÁLISIS\nPuntuación por criterio:\n");

    const std::pair<const char*, double> criteria[] = {
        { "claridad", quality.claridad },
        { "densidad", quality.densidad },
        { "equilibrio registro", quality.equilibrioRegistro },
        { "cobertura", quality.cobertura },
        { "articulación", quality.articulacion },
        { "desarrollo", quality.desarrollo },
        { "polifonía", quality.polifonia },
        { "familias", quality.familias },
    };
    for (const auto& [label, value] : criteria)
        out += "  " + padTo(translated(tr, label), 18) + scoreBar(value) + "\n";

    out += translated(tr, "\nPartes (") + std::to_string(score.size()) + "):\n";

    // With no statistics the heading still shows the score's part count, but part lines and totals
    // are left out.
    if (! stats.empty())
    {
        long long total = 0;
        int silent = 0;
        int lowest = 127;
        int highest = 0;
        for (std::size_t i = 0; i < stats.size(); ++i)
        {
            const auto& s = stats[i];
            if (s.empty)
            {
                ++silent;
                continue;
            }
            total += s.notes;
            lowest = std::min(lowest, s.lowPitch);
            highest = std::max(highest, s.highPitch);

            const std::string count = std::to_string(s.notes);
            // The count fills six columns: "42" gets 4 blanks, and six or more digits still get
            // one. The subtraction is signed so a long count cannot wrap to a huge width.
            out += "  " + padTo(partLabel(static_cast<int>(i), tr), 12) + count
                   + std::string(static_cast<std::size_t>(std::max<long long>(1, 6 - static_cast<long long>(count.size()))), ' ')
                   + translated(tr, "notas  ") + std::to_string(s.lowPitch) + "-" + std::to_string(s.highPitch) + "  vel "
                   + std::to_string(s.lowVelocity) + "-" + std::to_string(s.highVelocity);
            // Out of range hides the narrow-register remark; flat dynamics is reported
            // independently of both.
            if (s.outOfRange)
                out += translated(tr, "  FUERA DE RANGO ") + std::to_string(s.rangeLow) + "-" + std::to_string(s.rangeHigh);
            else if (s.narrowRegister)
                out += translated(tr, "  (registro estrecho)");
            if (s.flatDynamics)
                out += translated(tr, "  (dinámica plana)");
            out += "\n";
        }
        // If every part is silent, lowest and highest still hold 127 and 0, so the line is
        // skipped.
        if (total >= 1)
            out += translated(tr, "  total: ") + std::to_string(total) + translated(tr, " notas, registro global ")
                   + std::to_string(lowest) + "-" + std::to_string(highest) + "\n";
        if (silent > 0)
            out += "  " + std::to_string(silent) + translated(tr, " partes sin notas en esta orquestación\n");
    }

    // Collected apart from the report so the heading appears only when there is a notice. Densidad
    // and articulacion have bars but trigger no advice.
    std::string advice;
    if (quality.claridad < 0.62)
        advice += translated(tr, "  · poca claridad: demasiadas voces en el mismo registro que la guía\n");
    // Polyphony is judged from both sides; marks from 0.3 to 0.78 inclusive give no notice.
    if (quality.polifonia > 0.78)
        advice += translated(tr, "  · polifonía alta: la textura puede saturar en un tutti\n");
    if (quality.polifonia < 0.3)
        advice += translated(tr, "  · polifonía baja: mucha sibilación, prueba la textura balanced\n");
    if (quality.desarrollo < 0.55)
        advice += translated(tr, "  · poco contraste entre secciones: las transformaciones apenas se notan\n");
    if (quality.equilibrioRegistro < 0.55)
        advice += translated(tr, "  · desequilibrio de registro: falta grave o falta agudo\n");
    if (quality.familias < 0.55)
        advice += translated(tr, "  · familias incompletas: varias capas no entran nunca\n");
    if (quality.cobertura < 0.55)
        advice += translated(tr, "  · cobertura baja: pocas entradas y salidas reales de partes\n");
    // A negative solo means the section has no soloist; otherwise it is a part number.
    for (const auto& section : form.sections)
        if (section.solo >= 0)
            advice += translated(tr, "  · sección ") + section.name + translated(tr, " en solo: solo suena ")
                      + partLabel(section.solo, tr) + "\n";

    if (! advice.empty())
        out += translated(tr, "\nAvisos:\n") + advice;
    return out;
}
}
