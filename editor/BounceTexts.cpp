/*
 * Turns typed text and stored lists into values the Export tab can store or show. Field rules
 * either clamp, substitute a default or refuse, and the caller learns which from the returned
 * value. The span functions alter the caller's list in place, while the range and percussion
 * functions return a changed copy. That lets the controller compare the result with the stored
 * state before it records an undo step.
 */
#include "editor/BounceTexts.h"

#include "export/NoteNames.h"
#include "translation/Translation.h"

#include <algorithm>
#include <set>

using namespace daw;

namespace bouncetab
{
TrackCounts countTracks(const std::vector<DawTrack>& tracks)
{
    TrackCounts counts;
    counts.tracks = static_cast<int>(tracks.size());
    for (const auto& track : tracks)
    {
        // Tested before the name, so a layer track with "(" in its name counts as a layer and not
        // as divided.
        if (track.capa)
        {
            ++counts.layers;
            counts.layerNotes += static_cast<int>(track.notes.size());
        }
        else if (track.name.find('(') != std::string::npos)
        {
            ++counts.divided;
        }
        // The set is built per track: a warning repeated twice in one track counts once, but the
        // same warning in two tracks counts twice.
        counts.warnings += static_cast<int>(std::set<std::string>(track.warnings.begin(), track.warnings.end()).size());
        for (const auto& note : track.notes)
            if (note.articulation == 0)
                ++counts.keyswitches;
    }
    return counts;
}

juce::String summaryLine(const TrackCounts& counts, bool oneChannel)
{
    juce::String line;
    line << counts.tracks << trString(" pistas, ") << counts.keyswitches << trString(" keyswitches");
    if (counts.divided >= 1)
        line << ", " << counts.divided << trString(" divididas");
    if (counts.layers >= 1)
        line << ", " << counts.layers << trString(" capas con ") << counts.layerNotes << trString(" notas");
    if (oneChannel)
        line << trString(", todas por el canal 1");
    if (counts.warnings > 0)
        line << ", " << counts.warnings << trString(" avisos");
    return line;
}

juce::String headerWithoutFirstLine(const std::string& header)
{
    // The byte length is passed and the bytes are decoded as UTF-8, so accented text survives the
    // conversion.
    auto lines = juce::StringArray::fromLines(juce::String::fromUTF8(header.data(), static_cast<int>(header.size())));
    if (! lines.isEmpty())
        lines.remove(0);
    juce::StringArray kept;
    for (const auto& line : lines)
        if (line.trim().isNotEmpty())
            kept.add(line);
    return kept.joinIntoString("\n");
}

//==============================================================================
int fieldInt(const juce::String& text) { return text.trim().getIntValue(); }

int vibratoForToggle(bool on, const juce::String& field)
{
    if (! on)
        return 0;
    const int v = fieldInt(field);
    // Missing, zero and negative numbers all take 21, because a stored 0 would mean that vibrato
    // is off.
    return v >= 1 ? std::min(v, 127) : 21;
}

int bendForToggle(bool on, const juce::String& field)
{
    if (! on)
        return 0;
    const int v = fieldInt(field);
    return std::min(v < 1 ? 2 : v, 24);
}

int acceptedFieldValue(const juce::String& field, int limit)
{
    const int v = fieldInt(field);
    return v >= 1 && v <= limit ? v : -1;
}

int leadOrLength(const juce::String& field) { return std::clamp(fieldInt(field), 1, 240); }

//==============================================================================
void sortSpans(TramoList& spans)
{
    // Stable, so spans starting at the same bar keep their order and row numbers do not shift when
    // the list is sorted again.
    std::stable_sort(spans.begin(), spans.end(), [](const Tramo& a, const Tramo& b) { return a.fromBar < b.fromBar; });
}

// Needs a sorted list, since back() is taken as the latest span: a last start of 8 gives 12.
Tramo nextSpan(const TramoList& spans) { return { spans.empty() ? 0 : spans.back().fromBar + 4, 2 }; }

bool editSpan(TramoList& spans, int k, const juce::String& barText, int techniqueId)
{
    if (k < 0 || k >= static_cast<int>(spans.size()))
        return false;
    const int bar = fieldInt(barText);
    auto& span = spans[static_cast<size_t>(k)];
    // Typed bars count from 1 and stored ones from 0: "5" is stored as 4, while "1", "0" and an
    // empty text are stored as 0. The sort below may move the span, so k can point at another one
    // afterwards.
    span.fromBar = bar >= 2 ? bar - 1 : 0;
    span.technique = std::max(0, techniqueId);
    sortSpans(spans);
    return true;
}

bool removeSpan(TramoList& spans, int k)
{
    // Row k is looked up in a sorted copy, then its equal is erased from the original, which keeps
    // its order. With identical spans the first goes, and the remaining list is the same either
    // way.
    auto sorted = spans;
    sortSpans(sorted);
    if (k < 0 || k >= static_cast<int>(sorted.size()))
        return false;
    const auto target = sorted[static_cast<size_t>(k)];
    const auto found = std::find(spans.begin(), spans.end(), target);
    if (found == spans.end())
        return false;
    spans.erase(found);
    return true;
}

//==============================================================================
RangeEdit applyRangeBound(int part, const engine::Rango& stored, const juce::String& text, bool highBound)
{
    RangeEdit edit;
    const auto trimmed = text.trim();
    // Empty text and unreadable text both end as -1, so the next test looks at the text as well:
    // empty clears the bound, unreadable is refused.
    const int note = trimmed.isEmpty() ? -1 : parseNoteNameText(trimmed);
    if (trimmed.isNotEmpty() && note < 0)
    {
        edit.outcome = RangeOutcome::notANote;
        return edit;
    }

    edit.candidate = stored;
    (highBound ? edit.candidate.hasta : edit.candidate.desde) = note;

    // The candidate is placed alone in a list of default ranges so that effectivePartRange can
    // fill a cleared bound from the template. Comparing the effective bounds also catches a typed
    // low note above the template's high one.
    std::vector<engine::Rango> only(static_cast<size_t>(engine::numParts));
    if (part >= 0 && part < engine::numParts)
        only[static_cast<size_t>(part)] = edit.candidate;
    const auto [low, high] = engine::effectivePartRange(part, only);
    // Inversion is tested first, so it is reported even when the candidate equals the stored
    // range. Width is the difference in semitones: 48 to 60 gives 12 and is `stored`, 48 to 59
    // gives 11 and is `narrow`.
    if (high < low)
        edit.outcome = RangeOutcome::inverted;
    else if (edit.candidate.desde == stored.desde && edit.candidate.hasta == stored.hasta)
        edit.outcome = RangeOutcome::unchanged;
    else
        edit.outcome = high - low > 11 ? RangeOutcome::stored : RangeOutcome::narrow;
    return edit;
}

juce::String rangeMessage(RangeOutcome outcome, const juce::String& text)
{
    switch (outcome)
    {
        case RangeOutcome::notANote:
            return trString("«") + text.trim() + trString("» no es una nota: escríbela como en Cubase (C1, F#3, Bb-1).");
        case RangeOutcome::inverted: return trString("El rango va al revés: «desde» tiene que ser más grave que «hasta».");
        case RangeOutcome::stored: return trString("El rango se aplica en la próxima generación y en el MIDI de calibración.");
        case RangeOutcome::narrow: return trString("Ojo: el rango es más estrecho que una octava, y lo que no quepa no sonará.");
        case RangeOutcome::unchanged: break;
    }
    return {};
}

//==============================================================================
int percussionNoteFor(int part, int hit, const juce::String& text)
{
    const int note = parseNoteNameText(text);
    if (note >= 0)
        return note;
    const int row = part - engine::firstPercussionPart;
    // The row and hit are checked just before the default is looked up. The -1 given for a bad
    // index is ignored by withPercussionNote, which then returns the map unchanged.
    if (row < 0 || row >= percussionInstrumentCount || hit < 0 || hit >= percussionHitKindCount)
        return -1;
    return defaultMapaPercusion()[static_cast<size_t>(row)][static_cast<size_t>(hit)];
}

MapaPercusion withPercussionNote(const MapaPercusion& map, int part, int hit, int note)
{
    auto result = map;
    const int row = part - engine::firstPercussionPart;
    if (row < 0 || row >= percussionInstrumentCount || hit < 0 || hit >= percussionHitKindCount || note < 0 || note > 127)
        return result;
    auto& notes = result[static_cast<size_t>(row)];
    // The hit's own cell is skipped, so typing the note it already has does not push it onward.
    const auto usedByOther = [&](int candidate) {
        for (int k = 0; k < percussionHitKindCount; ++k)
            if (k != hit && notes[static_cast<size_t>(k)] == candidate)
                return true;
        return false;
    };
    int chosen = note;
    // Walks upward and wraps from 127 to 0: with 127 and 0 taken, 127 becomes 1. The 128 steps
    // cover the whole MIDI range, so the loop ends even on a full one.
    for (int step = 0; step < 128 && usedByOther(chosen); ++step)
        chosen = (chosen + 1) % 128;
    notes[static_cast<size_t>(hit)] = chosen;
    return result;
}

juce::String mapInfoText(int part, const MapaPercusion& map, bool mapUnreadable, int corrections)
{
    juce::String text;
    const int row = part - engine::firstPercussionPart;
    if (row >= 0 && row < percussionInstrumentCount)
    {
        const auto& notes = map[static_cast<size_t>(row)];
        // Compares pairs, so three hits on one note produce three sentences.
        for (int i = 0; i < percussionHitKindCount - 1; ++i)
            for (int j = i + 1; j < percussionHitKindCount; ++j)
                if (notes[static_cast<size_t>(i)] == notes[static_cast<size_t>(j)])
                    text << trString("«") << trString(percussionHitKindName(i)) << trString("» y «")
                         << trString(percussionHitKindName(j)) << trString("» están en la misma nota (")
                         << juce::String(engine::midiNoteName(notes[static_cast<size_t>(i)]))
                         << trString("): en la librería sonarán igual.\n");
        text << trString("Estas notas son las de tu librería y van en el MIDI exportado. Dentro del plugin, la "
                         "percusión suena con Sonatina, cada golpe en su sonido.\n")
             << trString("El redoble es una sola nota larga: su duración es la del redoble.\n");
    }
    // Outside the row check, so the map's state is reported for pitched parts too.
    if (mapUnreadable)
        text << trString("El mapa guardado en el proyecto no se pudo leer: se está usando el de por defecto.\n");
    if (corrections > 0)
        text << trString("Se ha tenido que corregir el mapa ") << corrections
             << trString(" vez/veces por una nota fuera del rango MIDI.\n");
    return text;
}
}
