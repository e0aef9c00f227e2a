/*
 * Turns a copied timing source into the record that the MIDI writer reads. Both builders run the
 * same timing pass and differ in one flag, which decides whether metre and ticks per quarter come
 * from the stored piece or from the base melody. The bounce plan goes on afterwards as a separate
 * step, and the writer asks hasBouncePlan which kind of file to build.
 */
#include "export/MidiExportOptions.h"

#include <algorithm>
#include <cmath>

namespace daw
{
bool hasBouncePlan(const MidiExportOptions& o) noexcept
{
    return o.bounce.bounceSplit || o.bounce.bounceCapa || ! o.bounce.bounceTechs.empty() || ! o.bounce.bounceAllowed.empty()
           || ! o.cc7ByPartCode.empty();
}

namespace
{
int melodyDenominator(int den) noexcept { return (den == 8 || den == 2) ? den : 4; }

void fillPieceTiming(MidiExportOptions& o, const ExportTimingSource& s, bool melodyMetre)
{
    const int numerator = s.melodyNumerator < 1 ? 4 : s.melodyNumerator;
    const int denominator = melodyDenominator(s.melodyDenominator);
    const bool generated = ! s.piece.entries.empty();

    o.ppq = s.melodyPpq;
    if (generated && ! melodyMetre && s.piece.ppq > 0)
        o.ppq = s.piece.ppq; // the score's ticks are in the ppq of its generation
    o.tempo = s.tempo;
    o.keyTonic = s.key < 0 ? 0 : s.key % 12;
    o.minor = generated ? (s.piece.entries.front().minor != 0 ? 1 : 0) : (s.melodyMinor ? 1 : 0);

    // Section modes replace the entries' own only when there is one per entry, since the two lists
    // are matched by index.
    const bool perSection = s.sectionMinor.size() == s.piece.entries.size();
    for (std::size_t i = 0; i < s.piece.entries.size(); ++i)
    {
        const auto& e = s.piece.entries[i];
        if (! melodyMetre)
            o.timeSignatures.push_back({ e.startTick, e.numerator, e.denominator });
        o.tempoChanges.push_back({ e.startTick, e.bpm });
        o.keyChanges.push_back({ e.startTick, e.key });
        o.keyChangeMinor.push_back(perSection ? (s.sectionMinor[i] != 0 ? 1 : 0) : (e.minor != 0 ? 1 : 0));
    }
    // These points are appended after the section tempos, so the list may be out of tick order.
    // conductorMeta sorts it stably, so at an equal tick the ritardando tempo still comes last.
    for (const auto& p : s.piece.ritardando)
        o.tempoChanges.push_back({ p.tick, s.piece.tempoAtTick(p.tick) });

    // With the melody's metre the loop added no time signature, so even a generated piece gets its
    // single one here; its tempo map is then left alone.
    if (o.timeSignatures.empty() || o.tempoChanges.empty())
    {
        o.timeSignatures.push_back({ 0, numerator, denominator });
        if (o.tempoChanges.empty())
            o.tempoChanges.push_back({ 0, o.tempo > 0 ? o.tempo : 112 });
    }
}
}

MidiExportOptions pieceExportOptions(const ExportTimingSource& source, const std::string& title)
{
    MidiExportOptions o;
    o.title = title;
    fillPieceTiming(o, source, false);
    return o;
}

MidiExportOptions baseMelodyExportOptions(const ExportTimingSource& source, const std::string& title)
{
    MidiExportOptions o;
    o.title = title;
    fillPieceTiming(o, source, true);
    return o;
}

void addBouncePlan(MidiExportOptions& o, const BounceSettings& s, bool keepEmptyParts, const engine::FormTimeline& piece)
{
    o.bounce = s;
    o.keepEmptyParts = keepEmptyParts;

    // Bar lines of the generated piece, at the ticks its score was written in.
    o.barStarts.clear();
    for (const auto& e : piece.entries)
    {
        const int bars = std::max(1, e.bars);
        const int length = std::max(1, e.ticksPerBar);
        for (int b = 0; b < bars; ++b)
            o.barStarts.push_back(e.startTick + b * length);
    }

    // Assigning this list is enough to make hasBouncePlan true, whatever the other settings. Codes
    // beyond the end of the balance list stay at -1.
    if (s.equilibrioCC7)
    {
        o.cc7ByPartCode.assign(numPartCodes, -1);
        const auto n = std::min<std::size_t>(numPartCodes, s.equilibrio.size());
        for (std::size_t i = 0; i < n; ++i)
            o.cc7ByPartCode[i] = dbToCc7(s.equilibrio[i]);
    }
}

int dbToCc7(double db) noexcept
{
    if (std::isnan(db))
        return 100;
    // For example, -12 dB gives 100 x 10^-0.3 = 50.1, stored as 50, while +6 dB gives 141 and is
    // held at 127.
    const double value = 100.0 * std::pow(10.0, std::clamp(db, -400.0, 400.0) / 40.0);
    return static_cast<int>(std::clamp<long>(std::lround(value), 1, 127));
}
} // namespace daw
