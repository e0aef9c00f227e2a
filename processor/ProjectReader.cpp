// Reading a project tree back into the processor, and the validation pass that
// follows every load. The tree may come from an older version, a hand-edited
// file or a hostile host blob: every value is brought into range, a malformed
// list item is skipped on its own, and nothing read can overflow later
// arithmetic on ticks.
#include "engine/Catalogues.h"
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/LearnedStyleModel.h"
#include "engine/Metre.h"
#include "engine/Scales.h"
#include "export/Techniques.h"
#include "platform/NumberText.h"
#include "processor/GenerationReport.h"
#include "processor/NoteCodec.h"
#include "processor/ProjectKeys.h"
#include "processor/ProjectTree.h"
#include "processor/TessaranProcessor.h"
#include "processor/Variations.h"
#include "sampler/BankFiles.h"
#include "translation/Translation.h"

#include <algorithm>
#include <array>

using namespace daw;

using namespace projectTree;
using namespace tessaran;

namespace
{
//==============================================================================
// Lenient attribute reading

juce::String readText(const juce::ValueTree& t, const char* name) { return t.getProperty(name).toString(); }

int toInt(const juce::String& text) { return engine::parseLeadingInt(text.toStdString()); }

int readInt(const juce::ValueTree& t, const char* name, int absent)
{
    return t.hasProperty(name) ? toInt(readText(t, name)) : absent;
}

bool toBool(const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.equalsIgnoreCase("true") || trimmed.equalsIgnoreCase("yes") || toInt(trimmed) != 0;
}

bool readBool(const juce::ValueTree& t, const char* name, bool absent)
{
    return t.hasProperty(name) ? toBool(readText(t, name)) : absent;
}

/** The leading decimal number; a value that is not finite takes `fallback`. */
double toDouble(const juce::String& text, double fallback)
{
    // The exponent bounded first: the framework's reader counts it in an int.
    return finiteOr(juce::String(platform::boundedExponent(text.toStdString())).getDoubleValue(), fallback);
}

double readDouble(const juce::ValueTree& t, const char* name, double absent)
{
    return t.hasProperty(name) ? toDouble(readText(t, name), absent) : absent;
}

/** The items of a list text split at one separator, with optional quote characters. */
juce::StringArray splitList(const juce::String& text, const char* separator, const char* quotes)
{
    return projectTree::splitStoredList(text, static_cast<juce::juce_wchar>(separator[0]), quotes);
}

//==============================================================================
// Note lists and lanes, both stored forms

/** A "notes" attribute, or (when absent) one note per child element with the
    int attributes p, s, d, v. The result replaces `out`; an undecodable text
    leaves `out` as it was. */
void readNotes(const juce::ValueTree& element, engine::NoteList& out, int part)
{
    if (element.hasProperty("notes"))
    {
        decodeNotes(readText(element, "notes"), out, part);
        return;
    }

    engine::NoteList notes;
    for (const auto& child : element)
    {
        engine::Note n;
        n.pitch = readInt(child, "p", 0);
        n.start = readInt(child, "s", 0);
        n.duration = readInt(child, "d", 0);
        n.velocity = readInt(child, "v", 0);
        n.part = part;
        n.articulation = 0;
        notes.push_back(n);
    }
    out.swap(notes);
}

/** A "data" attribute, or (when absent) one event per child element with the
    int attributes t, c, v; appended to `lane`. */
void readLane(const juce::ValueTree& element, engine::CcLane& lane, int part)
{
    if (element.hasProperty("data"))
    {
        decodeCcEvents(readText(element, "data"), lane, part);
        return;
    }

    for (const auto& child : element)
    {
        engine::CcEvent e;
        e.tick = readInt(child, "t", 0);
        e.controller = readInt(child, "c", 0);
        e.value = readInt(child, "v", 0);
        e.part = part;
        lane.push_back(e);
    }
}

//==============================================================================
// Value ranges after a load

void limitNotes(engine::NoteList& notes)
{
    for (auto& n : notes)
    {
        n.pitch = std::clamp(n.pitch, 0, 127);
        n.velocity = std::clamp(n.velocity, 1, 127); // a stored velocity of 0 would be a note-off
        n.start = std::clamp(n.start, 0, maxNoteTick);
        n.duration = std::clamp(n.duration, 1, maxNoteTick);
    }
}

void limitLane(engine::CcLane& lane)
{
    // Controller numbers 0..127 and the bend lane 128; anything else has no meaning.
    lane.erase(
        std::remove_if(lane.begin(), lane.end(),
                       [](const engine::CcEvent& e) { return e.controller < 0 || e.controller > engine::pitchBendController; }),
        lane.end());
    for (auto& e : lane)
    {
        e.tick = std::clamp(e.tick, 0, maxNoteTick);
        e.value = std::clamp(e.value, 0, 127);
    }
}

void limitQuality(engine::ArrangementQuality& q)
{
    for (double* v : { &q.total, &q.claridad, &q.densidad, &q.equilibrioRegistro, &q.cobertura, &q.articulacion, &q.desarrollo,
                       &q.polifonia, &q.familias })
        *v = std::clamp(finiteOr(*v, 0.0), 0.0, 1.0);
}

void limitSection(engine::Seccion& s)
{
    s.bars = std::clamp(s.bars, 1, engine::maxSectionBars);
    s.transp = std::clamp(s.transp, -12, 12);
    s.intensity = std::clamp(s.intensity, 0, 2);
    if (s.solo < 0 || s.solo >= engine::numParts)
        s.solo = -1;
    s.dyn = std::clamp(s.dyn, 0, engine::numDynamics - 1);
    s.tempo = s.tempo < 1 ? 0 : std::clamp(s.tempo, engine::minTempo, engine::maxTempo);
    s.meterNum = std::clamp(s.meterNum, 0, engine::maxMetreValue);
    s.meterDen = std::clamp(s.meterDen, 0, engine::maxMetreValue);
}

float limitedFloat(float value, double fallback, double low, double high)
{
    return static_cast<float>(std::clamp(finiteOr(static_cast<double>(value), fallback), low, high));
}

//==============================================================================
// The stored bank path

bool hasBankExtension(const juce::File& f) { return f.hasFileExtension(".sf2") || f.hasFileExtension(".sfz"); }

/** True when the stored path may be opened as a bank: an absolute path of this
    system as the framework tells it ("/..." on Linux, "C:\..." on Windows; a path
    of the other system is simply not found, and "~" is never expanded) that names
    a folder, or a regular file with a bank extension (never a device node, FIFO
    or socket, which could block or never end). */
bool isOpenableBankPath(const juce::String& path)
{
    if (path.startsWithChar('~') || ! juce::File::isAbsolutePath(path))
        return false;
    const juce::File f(path);
    if (f.isDirectory())
        return true;
    return hasBankExtension(f) && sandrel::isReadableRegularFile(f);
}

//==============================================================================
/** The ints of a list text, each limited to low..high, at most maxCount of them. */
std::vector<int> intsFromText(const juce::String& text, int low, int high, size_t maxCount)
{
    std::vector<int> values;
    for (const auto& item : splitList(text, ",", ""))
        if (item.isNotEmpty() && values.size() < maxCount)
            values.push_back(std::clamp(toInt(item), low, high));
    return values;
}

template <typename T>
void arrayFromText(const juce::String& text, std::array<T, engine::numParts>& out, double low, double high, double fallback)
{
    const auto items = splitList(text, ",", "");
    for (int part = 0; part < engine::numParts && part < items.size(); ++part)
        out[(size_t) part] = static_cast<T>(std::clamp(toDouble(items[part], fallback), low, high));
}

/** The settings of a stored variation; not recorded when its form has no section.
    The timeline is built by the caller. */
VariationContext readVariationContext(const juce::ValueTree& v, const engine::Score& variationScore)
{
    VariationContext c;
    c.form = engine::formFromText(readText(v, "form").toStdString());
    if (c.form.sections.empty())
        return {};
    c.recorded = true;
    c.scoreFingerprint = scoreFingerprint(variationScore);
    c.tempo = std::clamp(readInt(v, "tempo", 112), engine::minTempo, engine::maxTempo);
    c.key = std::clamp(readInt(v, "key", 0), -1, 11);
    c.escalasObra = intsFromText(readText(v, "escalasObra"), 0, engine::numScaleTypes - 1, (size_t) engine::maxFormSections);
    c.placedImportedParts = intsFromText(readText(v, "placedImportedParts"), 0, engine::numParts - 1, (size_t) engine::numParts);
    c.placedImportedCount = std::clamp(readInt(v, "placedImportedCount", 0), 0, engine::numParts);
    c.partPreset.fill(0);
    c.partMorphPreset.fill(-1);
    c.partMorphMix.fill(0.0f);
    c.partGain.fill(1.0f);
    arrayFromText(readText(v, "presets"), c.partPreset, 0.0, 65535.0, 0.0);
    arrayFromText(readText(v, "morphs"), c.partMorphPreset, -1.0, 65535.0, -1.0);
    arrayFromText(readText(v, "morphMixes"), c.partMorphMix, 0.0, 1.0, 0.0);
    arrayFromText(readText(v, "gains"), c.partGain, 0.0, 2.0, 1.0);
    return c;
}

//==============================================================================
const char* const legacyArticulationNames[8] = {
    "", "normal", "staccato", "legato", "tremolo", "vibrato", "portamento", "marcato"
};

/** The percussion map of a current-layout tree: the whole map, or false. */
bool parseMapaPercusion(const juce::String& text, MapaPercusion& out)
{
    MapaPercusion map = defaultMapaPercusion();
    int stored = 0;
    for (const auto& item : splitList(text, ",", "'"))
    {
        const int equals = item.indexOfChar('=');
        if (equals < 1)
            return false;
        const auto left = item.substring(0, equals).trim();
        const int slash = left.indexOfChar('/');
        if (slash < 1)
            return false;
        const auto instrumentName = left.substring(0, slash).trim();
        const auto techniqueName = left.substring(slash + 1).trim();

        int instrument = -1, technique = -1;
        for (int i = 0; i < percussionInstrumentCount && instrument < 0; ++i)
            if (instrumentName == juce::String(engine::percussionInstrumentName(i)))
                instrument = i;
        for (int k = 0; k < percussionHitKindCount && technique < 0; ++k)
            if (techniqueName == juce::String(percussionHitKindName(k)))
                technique = k;
        if (instrument < 0 || technique < 0)
            return false;

        map[(size_t) instrument][(size_t) technique] = toInt(item.substring(equals + 1).trim());
        ++stored;
    }
    if (stored != percussionInstrumentCount * percussionHitKindCount)
        return false;
    out = normaliseMapaPercusion(map);
    return true;
}
} // namespace

//==============================================================================
// The sections of the tree, one reader each, in the order readProjectTree calls them

namespace
{
/** The part numbering of the tree: indices of an older layout are migrated to today's. */
struct PartNumbering
{
    int version = 0;

    int map(int index) const { return version < currentPartsVersion ? migratePartIndex(index, version) : index; }

    /** The part an item "part:..." names (migrated), or -1; `colon` receives the position of the separator. */
    int ofItem(const juce::String& item, int& colon) const
    {
        colon = item.indexOfChar(':');
        if (colon < 1)
            return -1;
        const int part = map(toInt(item.substring(0, colon).trim()));
        return part >= 0 && part < engine::numParts ? part : -1;
    }
};

/** Sound bank: reloaded only when it differs and may be opened; a failed load keeps the current one. */
void readBank(TessaranProcessor& p, const juce::ValueTree& tree)
{
    const auto banco = readText(tree, "banco");
    const auto current = p.sampler.getBankPath();
    const auto currentPath = current == juce::File() ? juce::String() : current.getFullPathName();
    p.projectBankError.clear();
    if (banco.isNotEmpty() && banco != currentPath)
    {
        if (! isOpenableBankPath(banco))
            p.projectBankError = trString("No se pudo leer ") + juce::File::createFileWithoutCheckingPath(banco).getFileName();
        else if (! p.sampler.loadBank(juce::File(banco)))
            p.projectBankError = p.sampler.getLastError();
    }
}

/** The generation settings and the mix levels (root attributes); an absent one keeps its value,
    except the MIDI input track (0) and the active variation (-1). Ranges: validateSettings. */
void readSettings(TessaranProcessor& p, const juce::ValueTree& tree)
{
    p.generationSettings.autoInstruments = readBool(tree, "autoInstruments", p.generationSettings.autoInstruments);
    p.midiInputTrack.store(readInt(tree, "midiInputTrack", 0));
    p.generationSettings.learn = readBool(tree, "learn", p.generationSettings.learn);
    p.generationSettings.useImported = readBool(tree, "useImported", p.generationSettings.useImported);
    p.generationSettings.fullOrchestra = readBool(tree, "fullOrchestra", p.generationSettings.fullOrchestra);
    p.generationSettings.style = readInt(tree, "style", p.generationSettings.style);
    p.generationSettings.structure = readInt(tree, "structure", p.generationSettings.structure);
    p.generationSettings.textureTarget = readInt(tree, "textureTarget", p.generationSettings.textureTarget);
    p.generationSettings.tempo = readInt(tree, "tempo", p.generationSettings.tempo);
    p.generationSettings.key = readInt(tree, "key", p.generationSettings.key);
    for (const auto& level : mixLevelKeys)
        (p.sampler.*level.field)
            .store(static_cast<float>(std::clamp(readDouble(tree, level.name, level.absent), level.low, level.high)));
    p.report = readText(tree, "report").toStdString();
    p.reportOther.text = readText(tree, "reportOther").toStdString();
    p.reportOther.isEnglish = readText(tree, "reportOtherLang") == "en";
    p.reportOther.of = (std::uint64_t) readText(tree, "reportOtherOf").getHexValue64();
    p.showReportInCurrentLanguage(); // a project written in the other language opens in this one
    p.activeVariation = readInt(tree, "activeVariation", -1);
}

/** Editor state: every value from "Ventana", or its default when the element is absent. */
void readWindow(TessaranProcessor& p, const juce::ValueTree& tree)
{
    const auto v = tree.getChildWithName("Ventana");
    for (const auto& k : windowIntKeys)
        p.editorSettings.*k.field = v.isValid() ? std::clamp(readInt(v, k.name, k.absent), k.low, k.high) : k.absent;
    for (const auto& k : windowFractionKeys)
        p.editorSettings.*k.field = v.isValid() ? std::clamp(readDouble(v, k.name, k.absent), k.low, k.high) : k.absent;
    if (p.editorSettings.frase != 2 && p.editorSettings.frase != 8)
        p.editorSettings.frase = 4;
}

/** Learned style (under the model's own mutex, inside its calls). */
void readLearnedStyle(bool learn, const juce::ValueTree& tree)
{
    auto& model = engine::LearnedStyleModel::instance();
    model.setEnabled(learn);
    if (tree.hasProperty("adaptive"))
        model.fromText(readText(tree, "adaptive").toStdString());
}

//==============================================================================
// Export settings: the plain keys of the table, then each list

void readBounceKeys(const juce::ValueTree& tree, BounceSettings& bounce)
{
    for (const auto& k : bounceKeys)
    {
        if (k.flag != nullptr)
            bounce.*k.flag = readBool(tree, k.name, k.absent != 0);
        else if (k.number != nullptr)
            bounce.*k.number = std::clamp(readInt(tree, k.name, k.absent), k.low, k.high);
    }
}

/** Legacy keyswitch table "bounceKeys": notes by part and articulation 1..7. */
using LegacyKeys = std::array<std::array<int, 8>, engine::numParts>;

LegacyKeys readLegacyKeys(const juce::ValueTree& tree, const PartNumbering& parts)
{
    LegacyKeys legacyKeys {};
    if (! tree.hasProperty("bounceKeys"))
        return legacyKeys;
    for (const auto& item : splitList(readText(tree, "bounceKeys"), ";", "'"))
    {
        int colon = 0;
        const int part = parts.ofItem(item, colon);
        if (part < 0)
            continue;
        for (const auto& entry : splitList(item.substring(colon + 1), ",", "'"))
        {
            const int equals = entry.indexOfChar('=');
            if (equals < 1)
                continue;
            const int articulation = toInt(entry.substring(0, equals).trim());
            const int note = toInt(entry.substring(equals + 1).trim());
            if (articulation >= 1 && articulation <= 7 && note >= 1 && note <= 127)
                legacyKeys[(size_t) part][(size_t) articulation] = note;
        }
    }
    return legacyKeys;
}

/** "bounceAllowed": "part:mask" items, or (older files) one mask per position. */
void readAllowed(const juce::ValueTree& tree, const PartNumbering& parts, BounceSettings& bounce)
{
    if (! tree.hasProperty("bounceAllowed"))
        return;
    const auto items = splitList(readText(tree, "bounceAllowed"), ",", "'");
    if (items.size() > 0 && items[0].containsChar(':'))
    {
        for (const auto& item : items)
        {
            int colon = 0;
            const int part = parts.ofItem(item, colon);
            if (part >= 0)
                bounce.bounceAllowed[(size_t) part] = toInt(item.substring(colon + 1).trim());
        }
        return;
    }
    for (int j = 0; j < items.size(); ++j)
    {
        const auto item = items[j].trim();
        const int part = parts.map(j);
        if (item.isNotEmpty() && part >= 0 && part < engine::numParts)
            bounce.bounceAllowed[(size_t) part] = toInt(item);
    }
}

void readEquilibrio(const juce::ValueTree& tree, BounceSettings& bounce)
{
    for (const auto& item : splitList(readText(tree, "equilibrio"), ",", ""))
    {
        const int colon = item.indexOfChar(':');
        if (colon < 0)
            continue;
        const int code = toInt(item.substring(0, colon));
        if (code < 0 || code >= numPartCodes)
            continue;
        bounce.equilibrio[(size_t) code] = std::clamp(toDouble(item.substring(colon + 1), 0.0), bounceLimits::minEquilibrioDb,
                                                      bounceLimits::maxEquilibrioDb);
    }
}

void readEq(const juce::ValueTree& tree, BounceSettings& bounce)
{
    for (const auto& item : splitList(readText(tree, "eq"), ",", ""))
    {
        const auto fields = splitList(item, ":", "");
        if (fields.size() != 6)
            continue;
        const int code = toInt(fields[0]);
        if (code < 0 || code >= numPartCodes)
            continue;
        auto& e = bounce.eq[(size_t) code];
        e.pasoAlto = std::clamp(toDouble(fields[1], 0.0), 0.0, bounceLimits::maxPasoAlto);
        e.cuerpoHz = std::clamp(toDouble(fields[2], 0.0), 0.0, bounceLimits::maxFilterHz);
        e.cuerpoDb = std::clamp(toDouble(fields[3], 0.0), bounceLimits::minFilterDb, bounceLimits::maxFilterDb);
        e.brilloHz = std::clamp(toDouble(fields[4], 0.0), 0.0, bounceLimits::maxFilterHz);
        e.brilloDb = std::clamp(toDouble(fields[5], 0.0), bounceLimits::minFilterDb, bounceLimits::maxFilterDb);
    }
}

void readRangos(const juce::ValueTree& tree, BounceSettings& bounce)
{
    for (const auto& item : splitList(readText(tree, "rangos"), ",", ""))
    {
        const auto fields = splitList(item, ":", "");
        if (fields.size() != 3)
            continue;
        const int part = toInt(fields[0]);
        if (part < 0 || part >= engine::firstPercussionPart)
            continue;
        const int lowest = std::clamp(toInt(fields[1]), -1, 127);
        const int highest = std::clamp(toInt(fields[2]), -1, 127);
        if (lowest < 0 || highest < 0 || highest >= lowest)
            bounce.rangos[(size_t) part] = { lowest, highest };
    }
}

/** For each part, the stored technique positions (1-based) mapped to today's entries
    (0: a position whose name is unknown); empty for a part with no stored list. */
using TechniquePositions = std::array<std::vector<int>, engine::numParts>;

/** Techniques: the default list per part; stored keyswitch notes go to the entries their names
    stand for, then the legacy table fills what is left. */
TechniquePositions readTechniques(const juce::ValueTree& tree, const PartNumbering& parts, BounceSettings& bounce)
{
    TechniquePositions positionMap;
    const int lowestNote = readBool(tree, "bounceTechsNota0", false) ? 0 : 1;
    if (tree.hasProperty("bounceTechs"))
    {
        for (const auto& item : splitList(readText(tree, "bounceTechs"), ";", "'\""))
        {
            int colon = 0;
            const int part = parts.ofItem(item, colon);
            if (part < 0)
                continue;
            auto& map = positionMap[(size_t) part];
            map.assign(1, 0);
            auto& list = bounce.bounceTechs[(size_t) part];
            for (const auto& technique : splitList(item.substring(colon + 1), ",", "'\""))
            {
                const int tab = technique.indexOfChar('\t');
                if (tab < 1)
                {
                    map.push_back(0);
                    continue;
                }
                const int t = parseTechniqueName(technique.substring(0, tab).trim().toStdString());
                map.push_back(t + 1);
                const int note = toInt(technique.substring(tab + 1).trim());
                if (t >= 0 && (size_t) t < list.size() && note >= lowestNote && note <= 127 && list[(size_t) t].note == -1)
                    list[(size_t) t].note = note;
            }
        }
    }

    const auto legacyKeys = readLegacyKeys(tree, parts);
    for (int part = 0; part < engine::numParts; ++part)
    {
        auto& list = bounce.bounceTechs[(size_t) part];
        for (int a = 1; a <= 7; ++a)
        {
            const int note = legacyKeys[(size_t) part][(size_t) a];
            if (note <= 0)
                continue;
            const int t = parseTechniqueName(legacyArticulationNames[a]);
            if (t >= 0 && (size_t) t < list.size() && list[(size_t) t].note == -1)
                list[(size_t) t].note = note;
        }
    }
    return positionMap;
}

/** "bounceSpans": "part:bar:technique" items, the technique a stored position of its part's list. */
void readSpans(const juce::ValueTree& tree, const PartNumbering& parts, const TechniquePositions& positionMap,
               BounceSettings& bounce)
{
    if (! tree.hasProperty("bounceSpans"))
        return;
    for (const auto& item : splitList(readText(tree, "bounceSpans"), ";", "'\""))
    {
        int first = 0;
        const int part = parts.ofItem(item, first);
        const int second = part >= 0 ? item.indexOfChar(first + 1, ':') : -1;
        if (second < 0)
            continue;
        const int bar = toInt(item.substring(first + 1, second).trim());
        int technique = toInt(item.substring(second + 1).trim());
        const auto& map = positionMap[(size_t) part];
        if (! map.empty())
            technique = (technique > 0 && technique < (int) map.size()) ? map[(size_t) technique] : 0;
        if (bar >= 0 && technique >= 1 && technique <= 5)
            bounce.bounceSpans[(size_t) part].push_back({ bar, technique });
    }
    for (auto& spans : bounce.bounceSpans)
        std::stable_sort(spans.begin(), spans.end(), [](const Tramo& a, const Tramo& b) { return a.fromBar < b.fromBar; });
}

BounceSettings readBounceSettings(const juce::ValueTree& tree, const PartNumbering& parts)
{
    BounceSettings bounce = defaultBounceSettings();
    readBounceKeys(tree, bounce);
    readAllowed(tree, parts, bounce);
    readEquilibrio(tree, bounce);
    readEq(tree, bounce);
    readRangos(tree, bounce);
    const auto positionMap = readTechniques(tree, parts, bounce);
    readSpans(tree, parts, positionMap, bounce);
    sanitiseBounceSettings(bounce);
    return bounce;
}

//==============================================================================
/** Percussion map: whole or not at all; a map of an older part layout is refused. */
void readPercussionMap(TessaranProcessor& p, const juce::ValueTree& tree, const PartNumbering& parts)
{
    p.percussionMapRejected = false;
    const auto text = readText(tree, "mapaPercusion");
    if (text.isEmpty())
    {
        p.mapaPercusion = defaultMapaPercusion();
        return;
    }
    MapaPercusion parsed {};
    if (parts.version >= currentPartsVersion && parseMapaPercusion(text, parsed))
        p.mapaPercusion = parsed;
    else
    {
        p.mapaPercusion = defaultMapaPercusion();
        p.percussionMapRejected = true;
    }
}

/** Edited form; without "formEdit" it stays with its scales and flag. */
void readFormEdit(TessaranProcessor& p, const juce::ValueTree& tree)
{
    if (! tree.hasProperty("formEdit"))
        return;
    p.formEdit = engine::formFromText(readText(tree, "formEdit").toStdString());
    p.escalasObra = intsFromText(readText(tree, "escalasObra"), 0, engine::numScaleTypes - 1, (size_t) engine::maxFormSections);
    p.formEditActive = readBool(tree, "formEditActive", false) && ! p.formEdit.sections.empty();
}

/** The form the piece plays on: the edited form when active, else the preset; the sections of
    the form the score was generated on ("formObra") when stored. */
void readCurrentForm(TessaranProcessor& p, const juce::ValueTree& tree)
{
    const auto presets = engine::formPresets();
    if (p.formEditActive)
        p.currentForm = p.formEdit;
    else if (! presets.empty())
        p.currentForm = presets[(size_t) std::clamp(p.generationSettings.structure, 0, (int) presets.size() - 1)];
    else
        p.currentForm = engine::Form();

    if (tree.hasProperty("formObra"))
    {
        auto generated = engine::formFromText(readText(tree, "formObra").toStdString());
        if (! generated.sections.empty())
            p.currentForm.sections = std::move(generated.sections);
    }
}

//==============================================================================
// Musical content: it starts empty, then each child element adds its part

void clearContent(TessaranProcessor& p)
{
    p.melody = engine::Melody();
    p.score = engine::makeEmptyScore();
    p.ccLanes = engine::makeEmptyLanes();
    p.importedParts.clear();
    p.placedImportedParts.clear();
    p.placedImportedCount = 0;
}

void readImportedPart(TessaranProcessor& p, const juce::ValueTree& child)
{
    engine::ImportedPart imported;
    imported.name = readText(child, "name").toStdString();
    imported.drum = readBool(child, "drum", false);
    readNotes(child, imported.notes, 0);
    if (! imported.notes.empty())
        p.importedParts.push_back(std::move(imported));
}

void readMelody(engine::Melody& melody, const juce::ValueTree& child)
{
    for (const auto& k : melodyKeys)
        melody.*k.field = std::clamp(readInt(child, k.name, k.absent), k.low, k.high);
    readNotes(child, melody.notes, 0);
}

void readCcLane(TessaranProcessor& p, const juce::ValueTree& child)
{
    const int index = readInt(child, "index", -1);
    if (index >= 0 && index < engine::numParts)
        readLane(child, p.ccLanes[(size_t) index], index);
}

/** A part's sounds (found by name before number in the loaded bank) and its notes. */
void readPart(TessaranProcessor& p, const juce::ValueTree& child)
{
    const int index = readInt(child, "index", -1);
    if (index < 0 || index >= engine::numParts)
        return;

    auto& sampler = p.sampler;
    sampler.setPartPreset(index, p.resolveStoredPreset(index, readInt(child, "preset", 0), readText(child, "presetName")));
    const double mix = readDouble(child, "morphMix", 0.0);
    const int morph = p.resolveStoredPreset(index, readInt(child, "morphB", -1), readText(child, "morphName"));
    sampler.setPartMorph(index, morph, static_cast<float>(std::clamp(mix, 0.0, 1.0)));
    sampler.setPartArticulation(index, readInt(child, "articulation", 0));
    if (child.hasProperty("gain"))
    {
        const double gain = readDouble(child, "gain", static_cast<double>(sampler.getPartGain(index)));
        sampler.setPartGain(index, static_cast<float>(std::clamp(gain, 0.0, 2.0)));
    }
    readNotes(child, p.score[(size_t) index], index);
}

void readContent(TessaranProcessor& p, const juce::ValueTree& tree)
{
    clearContent(p);
    for (const auto& child : tree)
    {
        if (child.hasType("ImportedPart"))
            readImportedPart(p, child);
        else if (child.hasType("Melody"))
            readMelody(p.melody, child);
        else if (child.hasType("CCs"))
            readCcLane(p, child);
        else if (child.hasType("Part"))
            readPart(p, child);
    }
}

//==============================================================================
/** The stored variations, index for index; returns the element that holds each one's
    settings (invalid where none is stored), read once the values are validated. */
std::vector<juce::ValueTree> readVariations(TessaranProcessor& p, const juce::ValueTree& tree)
{
    p.variationScores.clear();
    p.variationLanes.clear();
    p.variationQualities.clear();
    p.variationReports.clear();
    p.variationContexts.clear();
    std::vector<juce::ValueTree> contextSources;
    for (const auto& child : tree)
    {
        if (! child.hasType("Variacion"))
            continue;
        const int i = readInt(child, "index", -1);
        if (i < 0 || i > maxVariationIndex)
            continue;
        if ((size_t) i >= p.variationScores.size())
        {
            const auto count = (size_t) i + 1;
            p.variationScores.resize(count, engine::makeEmptyScore());
            p.variationLanes.resize(count, engine::makeEmptyLanes());
            p.variationQualities.resize(count, engine::ArrangementQuality {});
            p.variationReports.resize(count);
            contextSources.resize(count);
        }
        if (child.hasProperty("form"))
            contextSources[(size_t) i] = child;
        p.variationReports[(size_t) i] = readText(child, "report").toStdString();
        qualityFromText(readText(child, "score"), p.variationQualities[(size_t) i]);
        for (const auto& part : child)
        {
            const int k = readInt(part, "index", -1);
            if (k < 0 || k >= engine::numParts)
                continue;
            if (part.hasType("VParte"))
                decodeNotes(readText(part, "notes"), p.variationScores[(size_t) i][(size_t) k], k);
            else if (part.hasType("VCC"))
                decodeCcEvents(readText(part, "data"), p.variationLanes[(size_t) i][(size_t) k], k);
        }
    }
    return contextSources;
}

/** Timelines are built as the generation builds them, from validated values: each variation's
    from its stored settings, and the loaded piece's. The audio thread reads `timeline` during
    playback, so the swap happens under the playback lock. */
void buildTimelines(TessaranProcessor& p, const std::vector<juce::ValueTree>& contextSources)
{
    const auto& melody = p.melody;
    const auto metre = engine::normaliseDefaultMetre(melody.timeNum, melody.timeDen);
    auto timelineOf = [&melody, &metre](const engine::Form& form, int bpm, int pitchClass) {
        return engine::buildFormTimeline(form, bpm, metre.numerator, metre.denominator, melody.ppq,
                                         pitchClass < 0 ? 0 : pitchClass, engine::isMinorScale(melody.scale));
    };

    p.variationContexts.resize(p.variationScores.size());
    for (size_t i = 0; i < contextSources.size() && i < p.variationContexts.size(); ++i)
        if (contextSources[i].isValid())
            p.variationContexts[i] = readVariationContext(contextSources[i], p.variationScores[i]);
    for (auto& c : p.variationContexts)
        if (c.recorded)
            c.timeline = timelineOf(c.form, c.tempo, c.key);

    auto rebuilt = timelineOf(p.currentForm, p.generationSettings.tempo, p.generationSettings.key);
    {
        const juce::ScopedLock playback(p.playbackLock);
        std::swap(p.timeline, rebuilt);
    }
}

/** The undo steps and the A/B copies belong to the project that was replaced. */
void clearHistory(TessaranProcessor& p)
{
    p.undoSnapshots.clear();
    ++p.undoSerial;
    p.undoTotalSize = 0;
    p.undoLastLabel.clear();
    p.undoLastPushTime = 0;
    p.abPair = {};
}
} // namespace

//==============================================================================
void TessaranProcessor::readProjectTree(const juce::ValueTree& tree)
{
    const ScopedStateLock lock(stateLock);

    readBank(*this, tree); // first: the parts' sounds are found in the loaded bank
    const PartNumbering parts { readInt(tree, "partesVersion", 0) };
    readSettings(*this, tree);
    readWindow(*this, tree);
    readLearnedStyle(generationSettings.learn, tree);
    bounceSettings = readBounceSettings(tree, parts);
    readPercussionMap(*this, tree, parts);
    readFormEdit(*this, tree);
    readCurrentForm(*this, tree);
    readContent(*this, tree);
    const auto contextSources = readVariations(*this, tree);

    validateSettings();

    // The quality shown is that of the active variation, never the previous project's.
    quality = (activeVariation >= 0 && (size_t) activeVariation < variationQualities.size())
                  ? variationQualities[(size_t) activeVariation]
                  : engine::ArrangementQuality {};

    buildTimelines(*this, contextSources);
    sampler.preloadPresetsInUse();
    clearHistory(*this);
}

//==============================================================================
void TessaranProcessor::validateSettings()
{
    const ScopedStateLock lock(stateLock);

    const int presetCount = (int) engine::formPresets().size();
    generationSettings.style = std::clamp(generationSettings.style, 0, engine::numStyles - 1);
    generationSettings.structure = presetCount <= 1 ? 0 : std::clamp(generationSettings.structure, 0, presetCount - 1);
    generationSettings.textureTarget = std::clamp(generationSettings.textureTarget, (int) engine::textureAuto,
                                                  (int) engine::textureTutti);
    generationSettings.tempo = std::clamp(generationSettings.tempo, engine::minTempo, engine::maxTempo);
    generationSettings.key = std::clamp(generationSettings.key, -1, 11);
    midiInputTrack.store(std::clamp(midiInputTrack.load(), 0, engine::numParts - 1));

    activeVariation = std::clamp(activeVariation, -1, (int) variationScores.size() - 1);

    if (melody.ppq < 1)
        melody.ppq = engine::defaultPpq;
    melody.ppq = std::min(melody.ppq, engine::maxPpq);
    melody.beats = std::clamp(melody.beats, 1, maxMelodyBeats);
    melody.bars = std::clamp(melody.bars, 0, engine::maxMelodyBars);
    melody.timeNum = std::clamp(melody.timeNum, 1, engine::maxMetreValue);
    melody.timeDen = std::clamp(melody.timeDen, 1, engine::maxMetreValue);
    melody.scale = std::clamp(melody.scale, 0, engine::numScaleTypes - 1);
    melody.root = melody.root < 0 ? -1 : melody.root % 12;

    limitNotes(melody.notes);
    for (auto& list : score)
        limitNotes(list);
    for (auto& lane : ccLanes)
        limitLane(lane);
    for (auto& imported : importedParts)
        limitNotes(imported.notes);
    for (auto& variation : variationScores)
        for (auto& list : variation)
            limitNotes(list);
    for (auto& lanes : variationLanes)
        for (auto& lane : lanes)
            limitLane(lane);
    for (auto& q : variationQualities)
        limitQuality(q);
    limitQuality(quality);

    for (auto& section : formEdit.sections)
        limitSection(section);
    for (auto& section : currentForm.sections)
        limitSection(section);
    if (formEdit.sections.empty())
        formEditActive = false;
    for (auto& s : escalasObra)
        s = std::clamp(s, 0, engine::numScaleTypes - 1);

    sanitiseBounceSettings(bounceSettings);
    if (! isMapaPercusionInRange(mapaPercusion))
        mapaPercusion = normaliseMapaPercusion(mapaPercusion);

    for (const auto& k : windowFractionKeys)
        editorSettings.*k.field = std::clamp(finiteOr(editorSettings.*k.field, k.absent), k.low, k.high);
    for (const auto& level : mixLevelKeys)
        (sampler.*level.field).store(limitedFloat((sampler.*level.field).load(), level.absent, level.low, level.high));

    for (int part = 0; part < engine::numParts; ++part)
        sampler.setPartArticulation(part, std::clamp(sampler.getPartArticulation(part), 0, 7));
}
