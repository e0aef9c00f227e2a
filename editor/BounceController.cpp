/*
 * Carries the Export tab's choices into the processor's bounce settings and reports what happened.
 * Edits that can end in no change work out the new value with the bouncetab rules, compare it with
 * the stored one and return early on a match; otherwise the undo step is pushed first and the
 * write follows. Keys of pitched parts live in bounceTechs, while percussion notes sit in a
 * separate map that is fetched, altered as a copy and handed back whole. Span rows are numbered in
 * sorted bar order, so a row index has meaning only against a sorted list.
 */
#include "editor/BounceController.h"

#include "editor/SettingsEdit.h"
#include "engine/Catalogues.h"
#include "export/NoteNames.h"
#include "translation/Translation.h"

#include <algorithm>

using namespace daw;

namespace
{
using Lock = TessaranProcessor::ScopedStateLock;

// The pointer aims into the live settings, so callers hold the state lock until they have copied
// from it. A negative part or one past the stored lists gives nullptr, which becomes an empty
// list.
const std::vector<Technique>* techniquesOf(const BounceSettings& settings, int part)
{
    if (part < 0 || part >= static_cast<int>(settings.bounceTechs.size()))
        return nullptr;
    return &settings.bounceTechs[static_cast<size_t>(part)];
}

BounceEdit refusedEdit()
{
    BounceEdit edit;
    edit.refused = true;
    return edit;
}

BounceEdit changedEdit()
{
    BounceEdit edit;
    edit.changed = true;
    return edit;
}
}

//==============================================================================
// Reads

int BounceController::storedPart() const
{
    return std::clamp(processor.getEditorSettings().parteBounce, 0, engine::numParts - 1);
}

int BounceController::effectivePart(int part) const
{
    const Lock lock(processor.stateLock);
    const auto& settings = processor.bounceSettings;
    // Techniques and spans are separate lists, so the shorter one sets the limit: with 36
    // technique lists and 30 span lists, part 33 becomes 29. Empty lists or a negative part give
    // 0.
    const int n = static_cast<int>(std::min(settings.bounceTechs.size(), settings.bounceSpans.size()));
    return n > 0 && part >= 0 ? std::min(n - 1, part) : 0;
}

bool BounceController::isPercussion(int part) noexcept { return part >= engine::firstPercussionPart && part < engine::numParts; }

BounceSettings BounceController::settings() const
{
    const Lock lock(processor.stateLock);
    return processor.bounceSettings;
}

BounceController::Summary BounceController::summary() const
{
    // One lock spans the track plan, the settings copy, the header and the rows, so the count line
    // and the table describe the same state.
    const Lock lock(processor.stateLock);
    const auto tracks = processor.planDawTracks();
    Summary result;
    result.settings = processor.bounceSettings;
    const auto line = bouncetab::summaryLine(bouncetab::countTracks(tracks), result.settings.bounceOneChannel);
    const auto header = bouncetab::headerWithoutFirstLine(processor.buildBounceGuideHeader(tracks, {}));
    result.text = line + ".\n" + header;
    result.rows = processor.buildBounceGuideRows(tracks);
    return result;
}

std::vector<Technique> BounceController::keyEntries(int part) const
{
    std::vector<Technique> entries;
    if (isPercussion(part))
    {
        // Hits are packed into the same Technique records as keys, so both kinds of part share one
        // row type. Map rows count from zero, hence the subtraction of firstPercussionPart.
        const auto map = processor.getMapaPercusion();
        for (int k = 0; k < percussionHitKindCount; ++k)
            entries.push_back({ percussionHitKindName(k),
                                map[static_cast<size_t>(part - engine::firstPercussionPart)][static_cast<size_t>(k)] });
        return entries;
    }
    const Lock lock(processor.stateLock);
    if (const auto* list = techniquesOf(processor.bounceSettings, part))
        entries = *list;
    return entries;
}

TechniqueList BounceController::techniques(int part) const
{
    const Lock lock(processor.stateLock);
    if (const auto* list = techniquesOf(processor.bounceSettings, part))
        return *list;
    return {};
}

TramoList BounceController::spans(int part) const
{
    TramoList spans;
    {
        const Lock lock(processor.stateLock);
        const auto& settings = processor.bounceSettings;
        if (! isPercussion(part) && part < static_cast<int>(settings.bounceSpans.size()))
            spans = settings.bounceSpans[static_cast<size_t>(part)];
    }
    // This sorts the copy and leaves the stored list as it was. The row numbers passed to editSpan
    // and removeSpan refer to this order, so they must sort by the same rule.
    bouncetab::sortSpans(spans);
    return spans;
}

engine::Rango BounceController::storedRange(int part) const
{
    const Lock lock(processor.stateLock);
    const auto& ranges = processor.bounceSettings.rangos;
    // The list can be shorter than the number of parts, since applyNoteRange lengthens it on
    // demand; a part past its end reads as a default Rango.
    if (part < static_cast<int>(ranges.size()))
        return ranges[static_cast<size_t>(part)];
    return {};
}

juce::String BounceController::mapInfo(int part) const
{
    bool unreadable = false;
    int corrections = 0;
    {
        const Lock lock(processor.stateLock);
        unreadable = processor.percussionMapRejected;
        corrections = processor.percussionMapCorrections;
    }
    return bouncetab::mapInfoText(part, processor.getMapaPercusion(), unreadable, corrections);
}

//==============================================================================
// Options

int BounceController::choosePart(int part)
{
    const int chosen = std::clamp(part, 0, engine::numParts - 1);
    editEditorSettings(processor, [&](EditorSettings& settings) { settings.parteBounce = chosen; });
    return chosen;
}

// Split, one channel and capa store the flag itself. Vibrato and bend store a number where 0 means
// off, so switching on needs the field text: vibrato stores 21 for an empty field and 127 for
// "200".
void BounceController::setOption(Option option, bool on, const juce::String& fieldText)
{
    const Lock lock(processor.stateLock);
    auto& settings = processor.bounceSettings;
    switch (option)
    {
        case Option::split:
            processor.pushUndo(trString("dividir por articulación"), true);
            settings.bounceSplit = on;
            break;
        case Option::oneChannel:
            processor.pushUndo(trString("un solo canal"), true);
            settings.bounceOneChannel = on;
            break;
        case Option::vibrato:
            processor.pushUndo(trString("vibrato"), true);
            settings.bounceVibratoCC = bouncetab::vibratoForToggle(on, fieldText);
            break;
        case Option::bend:
            processor.pushUndo(trString("afinación"), true);
            settings.bounceBendRange = bouncetab::bendForToggle(on, fieldText);
            break;
        case Option::capa:
            processor.pushUndo(trString("capa corta"), true);
            settings.bounceCapa = on;
            break;
    }
}

BounceEdit BounceController::setOptionValue(Option option, const juce::String& text)
{
    const bool vibrato = option == Option::vibrato;
    if (! vibrato && option != Option::bend)
        return refusedEdit();
    // The toggle pulls a number into range, but a typed one outside it is refused: "30" for bend
    // stores 24 through setOption and is refused here. As 0 is refused too, switching off is left
    // to the toggle.
    const int v = bouncetab::acceptedFieldValue(text, vibrato ? 127 : 24);
    if (v < 0)
        return refusedEdit();
    const Lock lock(processor.stateLock);
    auto& stored = vibrato ? processor.bounceSettings.bounceVibratoCC : processor.bounceSettings.bounceBendRange;
    if (v == stored)
        return {};
    processor.pushUndo(trString(vibrato ? "vibrato" : "afinación"), true);
    stored = v;
    return changedEdit();
}

BounceEdit BounceController::setLeadOrLength(bool lead, const juce::String& text)
{
    // Clamping replaces refusal here: "500" becomes 240 and an empty text becomes 1.
    const int v = bouncetab::leadOrLength(text);
    const Lock lock(processor.stateLock);
    auto& stored = lead ? processor.bounceSettings.bounceLead : processor.bounceSettings.bounceDur;
    BounceEdit edit;
    if (v == stored)
    {
        // The typed text may differ from its clamped value, such as "500" while 240 is stored, so
        // the stored number goes back for display.
        edit.shown = stored;
        return edit;
    }
    processor.pushUndo(trString("keyswitch: antelación y duración"), true);
    stored = v;
    edit.changed = true;
    return edit;
}

//==============================================================================
// Technique keys

BounceEdit BounceController::setTechniqueNote(int part, int k, const juce::String& text)
{
    BounceEdit edit;
    if (! isPercussion(part))
    {
        const Lock lock(processor.stateLock);
        auto& settings = processor.bounceSettings;
        if (part < 0 || k < 0 || part >= static_cast<int>(settings.bounceTechs.size())
            || k >= static_cast<int>(settings.bounceTechs[static_cast<size_t>(part)].size()))
            return refusedEdit();
        // A text that names no note gives -1, which is stored as "no key" rather than refused.
        const int n = parseNoteNameText(text);
        edit.shown = n;
        auto& technique = settings.bounceTechs[static_cast<size_t>(part)][static_cast<size_t>(k)];
        if (n != technique.note)
        {
            processor.pushUndo(trString("keyswitch"), true);
            technique.note = n;
            edit.changed = true;
        }
        return edit;
    }

    if (k < 0 || k >= percussionHitKindCount)
        return refusedEdit();
    const auto map = processor.getMapaPercusion();
    const int row = part - engine::firstPercussionPart;
    // An empty or unreadable text first falls back to the hit's default note; withPercussionNote
    // then steps past notes held by the instrument's other hits. Reading the cell back gives the
    // note really taken: 38 becomes 40 when other hits hold 38 and 39, and the status names 40.
    const int typed = bouncetab::percussionNoteFor(part, k, text);
    const auto wanted = bouncetab::withPercussionNote(map, part, k, typed);
    const int n = wanted[static_cast<size_t>(row)][static_cast<size_t>(k)];
    edit.shown = n;
    if (n == map[static_cast<size_t>(row)][static_cast<size_t>(k)])
        return edit;

    processor.pushUndo(trString("nota de percusión"), true);
    processor.setMapaPercusion(wanted);
    edit.changed = true;
    if (n != typed)
        edit.status = trString("Esa nota ya es de otro golpe de este instrumento: este pasa a ")
                      + juce::String(engine::midiNoteName(n)) + ".";
    return edit;
}

BounceEdit BounceController::applyDefaultKeyswitches(int part)
{
    if (isPercussion(part))
        return refusedEdit();
    const Lock lock(processor.stateLock);
    auto& settings = processor.bounceSettings;
    if (part < 0 || part >= static_cast<int>(settings.bounceTechs.size()))
        return refusedEdit();
    // A copy is filled so it can be compared before an undo step is pushed. Keys rise by semitones
    // in list order, 12 for the first technique and 16 for the fifth, and stop at 127, the top
    // MIDI note.
    auto list = settings.bounceTechs[static_cast<size_t>(part)];
    for (size_t i = 0; i < list.size(); ++i)
        list[i].note = std::min(127, 12 + static_cast<int>(i));
    if (list == settings.bounceTechs[static_cast<size_t>(part)])
        return {}; // already so: nothing to undo
    processor.pushUndo(trString("mapa de keyswitches"), true);
    settings.bounceTechs[static_cast<size_t>(part)] = list;
    return changedEdit();
}

//==============================================================================
// Technique spans

BounceEdit BounceController::editSpan(int part, int k, const juce::String& barText, int techniqueId)
{
    const Lock lock(processor.stateLock);
    auto& settings = processor.bounceSettings;
    if (part < 0 || part >= static_cast<int>(settings.bounceSpans.size()))
        return refusedEdit();
    // bouncetab::editSpan indexes the list as given, so the copy must be sorted first or row k
    // would hit another span.
    auto spans = settings.bounceSpans[static_cast<size_t>(part)];
    bouncetab::sortSpans(spans);
    if (! bouncetab::editSpan(spans, k, barText, techniqueId))
        return refusedEdit();
    // The stored list is sorted before comparing, so a mere difference in order does not count as
    // an edit.
    auto stored = settings.bounceSpans[static_cast<size_t>(part)];
    bouncetab::sortSpans(stored);
    if (spans == stored)
        return {}; // focus moved without an edit: nothing to record
    processor.pushUndo(trString("tramo de técnica"), true);
    settings.bounceSpans[static_cast<size_t>(part)] = spans;
    return changedEdit();
}

BounceEdit BounceController::removeSpan(int part, int k)
{
    const Lock lock(processor.stateLock);
    auto& settings = processor.bounceSettings;
    if (part < 0 || part >= static_cast<int>(settings.bounceSpans.size()))
        return refusedEdit();
    // No sort is needed before the call, because bouncetab::removeSpan finds row k through its own
    // sorted copy. A bad row is refused before an undo step exists.
    auto spans = settings.bounceSpans[static_cast<size_t>(part)];
    if (! bouncetab::removeSpan(spans, k))
        return refusedEdit();
    processor.pushUndo(trString("quitar tramo"), true);
    bouncetab::sortSpans(spans);
    settings.bounceSpans[static_cast<size_t>(part)] = spans;
    return changedEdit();
}

BounceEdit BounceController::addSpan(int part)
{
    if (isPercussion(part))
        return refusedEdit();
    const Lock lock(processor.stateLock);
    auto& settings = processor.bounceSettings;
    if (part < 0 || part >= static_cast<int>(settings.bounceSpans.size()))
        return refusedEdit();
    // Pushed before the sort, since the live list itself is reordered. nextSpan reads the last
    // element as the latest bar: without the sort, spans at 8 and 4 would give 8 instead of 12.
    processor.pushUndo(trString("añadir tramo"), true);
    auto& spans = settings.bounceSpans[static_cast<size_t>(part)];
    bouncetab::sortSpans(spans);
    spans.push_back(bouncetab::nextSpan(spans));
    return changedEdit();
}

//==============================================================================
// Range

BounceEdit BounceController::applyNoteRange(int part, bool highBound, const juce::String& text)
{
    if (isPercussion(part) || part < 0)
        return refusedEdit();
    const Lock lock(processor.stateLock);
    auto& ranges = processor.bounceSettings.rangos;
    // Lengthening fills the gap with default ranges, the same value storedRange reports for a
    // missing entry, so reported ranges stay as they were.
    if (ranges.size() < static_cast<size_t>(engine::numParts))
        ranges.resize(static_cast<size_t>(engine::numParts), engine::Rango {});

    // The rule returns a candidate and leaves the stored range alone; `stored` and `narrow` are
    // the outcomes that write it. A refused bound still gets its sentence.
    const auto range = bouncetab::applyRangeBound(part, ranges[static_cast<size_t>(part)], text, highBound);
    BounceEdit edit;
    edit.status = bouncetab::rangeMessage(range.outcome, text);
    if (range.outcome == bouncetab::RangeOutcome::stored || range.outcome == bouncetab::RangeOutcome::narrow)
    {
        processor.pushUndo(trString("rango de notas"), true);
        ranges[static_cast<size_t>(part)] = range.candidate;
        edit.changed = true;
    }
    return edit;
}

//==============================================================================
// Files

ActionOutcome BounceController::writeBounceGuide(const juce::File& file)
{
    // Held during the whole write, so code taking the same lock cannot change the settings halfway
    // through the guide.
    const Lock lock(processor.stateLock);
    const bool ok = processor.writeBounceGuide(file, "Tessaran");
    return { ok, ok ? trString("Guía escrita en ") + file.getFullPathName() : trString("No se ha podido escribir la guía") };
}

ActionOutcome BounceController::saveKeyMap(const juce::File& chosen)
{
    if (chosen == juce::File())
        return {};
    // An existing extension is replaced: "keys.csv" becomes "keys.txt". The message uses the
    // adjusted file, so it shows the path really written.
    const auto file = chosen.hasFileExtension("txt") ? chosen : chosen.withFileExtension("txt");
    const bool ok = processor.saveKeyMap(file);
    return { ok, ok ? trString("Mapa guardado en ") + file.getFullPathName() : trString("No se ha podido guardar el mapa") };
}

ActionOutcome BounceController::loadKeyMap(const juce::File& chosen)
{
    if (chosen == juce::File())
        return {};
    const auto result = processor.loadKeyMap(chosen);
    // The first field carries `changed`, so false need not mean that reading failed.
    return { result.changed, result.message };
}
