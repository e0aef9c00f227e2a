/*
 * Writes the keyswitches, percussion notes, ranges and two timing values as an editable text, and
 * reads such a text back. Loading runs in steps: keyMapTextFromBytes makes UTF-8 of the file's
 * bytes, parseKeyMapText collects entries and errors in a KeyMapParse, and applyKeyMapParse then
 * changes the settings and returns the new percussion map. Reading does not touch the settings, so
 * a caller can look at the errors first. A bad line is recorded with its number and reading goes
 * on, so one typing error does not lose the rest of the file.
 */
#include "export/KeyMapText.h"

#include "engine/Catalogues.h"
#include "export/NoteNames.h"
#include "export/TranslatedText.h"

#include <algorithm>
#include <set>

namespace daw
{
namespace
{
// The position in this array is stored as the technique number, and applyKeyMapParse uses it as an
// index into the part's technique list. The order must therefore match those lists, and
// readKeyswitchLine passes the count 5 by hand.
constexpr const char* techniqueNames[] = { "Legato", "Long", "Pizzicato", "Staccato", "Con Sordino" };
constexpr int firstPercussion = engine::firstPercussionPart;
constexpr int lastPercussion = engine::numParts - 1;

bool isPercussionPart(int part) noexcept { return part >= firstPercussion && part <= lastPercussion; }

// Any value outside 0..127 is written as "-", which optionalNote reads back as -1.
std::string noteOrDash(int note) { return (note >= 0 && note <= 127) ? engine::midiNoteName(note) : "-"; }

enum class Section
{
    none,
    keyswitches,
    percussion,
    ranges
};

/** A keyswitch or range value: empty or "-" is -1, else a note name (-2 when it is none). */
int optionalNote(const std::string& value)
{
    if (value.empty() || value == "-")
        return -1;
    // The separate -2 lets callers tell a deliberate "no note" from a typing error: they reject
    // values below -1 and store -1.
    const int note = parseNoteName(value);
    return note >= 0 ? note : -2;
}

/** The part number at the start of an entry's head, or -1. */
int headPartNumber(const std::string& head, int numParts)
{
    // Only the text before the first space counts, so "12 Viola" gives 12 whatever the name says.
    // "12Viola" fails the digit test. Without a space, substr takes the whole head.
    const auto blank = head.find(' ');
    int value = 0;
    if (! parseKeyMapDigits(head.substr(0, blank), value) || value >= numParts)
        return -1;
    return value;
}

// Compares whole names without regard to ASCII case and returns the position of the first match,
// or -1.
int indexOfName(const std::string& name, const char* const* names, int count)
{
    const auto key = asciiLowerCase(name);
    for (int i = 0; i < count; ++i)
        if (asciiLowerCase(names[i]) == key)
            return i;
    return -1;
}

// Appends one code point as one to three UTF-8 bytes. For example, 0xF3 gives 0xC0 | 3 = 0xC3 and
// 0x80 | 0x33 = 0xB3. There is no four-byte form, so code points above 0xFFFF must not be passed;
// the Latin-1 fallback below stays under 0x100.
void appendUtf8(std::string& out, juce::juce_wchar c)
{
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80)
        out += static_cast<char>(u);
    else if (u < 0x800)
    {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}
}
} // namespace daw

//==============================================================================
int KeyMapParse::linesWithErrors() const { return static_cast<int>(std::set<int>(errorLines.begin(), errorLines.end()).size()); }

namespace daw
{
juce::String keyMapDefaultFileName() { return "teclas.txt"; }

//==============================================================================
std::string writeKeyMapText(const std::vector<TechniqueList>& techniques, const MapaPercusion& map, int antelacion, int duracion,
                            const std::vector<Rango>& rangos)
{
    const int parts = static_cast<int>(techniques.size());
    std::string s;
    s += "# Keyswitches y notas de percusion (Bramwick / Tessaran)\n";
    s += "# Notas como en Cubase: C3 = 60, C-2 = 0. \"-\" = sin keyswitch.\n";
    s += "# Las partes se reconocen por su numero; lo que no aparezca se queda como este.\n";
    s += "\n";
    s += "antelacion = " + std::to_string(antelacion) + "\n";
    s += "duracion = " + std::to_string(duracion) + "\n";
    s += "\n";

    s += "[keyswitches]\n";
    for (int p = 0; p < parts; ++p)
    {
        // Percussion parts are left out here and in "[rangos]" because readPartLine rejects them
        // in both sections.
        if (isPercussionPart(p))
            continue;
        // The number identifies the part on reading; the name after it is there for the person
        // editing the file.
        s += std::to_string(p) + " " + engine::partName(p) + ":";
        const auto& list = techniques[static_cast<std::size_t>(p)];
        for (std::size_t i = 0; i < list.size(); ++i)
            s += (i == 0 ? " " : "; ") + list[i].name + "=" + noteOrDash(list[i].note);
        s += "\n";
    }
    s += "\n";

    s += "[percusion]\n";
    for (int instrument = 0; instrument < percussionInstrumentCount; ++instrument)
    {
        s += engine::percussionInstrumentName(instrument) + ":";
        for (int k = 0; k < percussionHitKindCount; ++k)
        {
            const int note = map[static_cast<std::size_t>(instrument)][static_cast<std::size_t>(k)];
            s += (k == 0 ? " " : "; ") + std::string(percussionHitKindName(k)) + "="
                 + ((note >= 0 && note <= 127) ? engine::midiNoteName(note) : std::string());
        }
        s += "\n";
    }
    s += "\n";

    s += "[rangos]\n";
    for (int p = 0; p < parts; ++p)
    {
        if (isPercussionPart(p))
            continue;
        // The range list may be shorter than the technique list; parts beyond its end are written
        // with a default Rango.
        const Rango r = static_cast<std::size_t>(p) < rangos.size() ? rangos[static_cast<std::size_t>(p)] : Rango {};
        s += std::to_string(p) + " " + engine::partName(p) + ": desde=" + noteOrDash(r.desde) + "; hasta=" + noteOrDash(r.hasta)
             + "\n";
    }
    return s;
}

//==============================================================================
void addKeyMapError(KeyMapParse& parse, int line, const std::string& message)
{
    // The two lists grow together: one keeps the message, the other the bare line number from
    // which linesWithErrors counts distinct lines.
    parse.errors.push_back("linea " + std::to_string(line) + ": " + message);
    parse.errorLines.push_back(line);
}

// Carriage returns count as blanks, so files with CR LF line ends parse like those with plain line
// feeds.
std::string trimKeyMapText(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

std::string asciiLowerCase(const std::string& text)
{
    std::string out = text;
    // Only A to Z change; bytes of multi-byte UTF-8 characters stay as they are, so accented
    // capitals are not folded.
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Splits "a=C3; b=-" into name and value pairs, both trimmed. Empty items, such as one after a
// trailing ";", are skipped, and an empty text gives no pairs and true. On false the list may
// already hold the earlier items, so the caller must not use it.
bool splitKeyMapPairs(const std::string& text, std::vector<KeyMapPair>& pairs)
{
    pairs.clear();
    std::size_t start = 0;
    // The last item sets start to size + 1, which ends the loop; "<=" still allows a pass for an
    // empty text.
    while (start <= text.size())
    {
        auto end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const auto item = trimKeyMapText(text.substr(start, end - start));
        start = end + 1;
        if (item.empty())
            continue;
        const auto equals = item.find('=');
        if (equals == std::string::npos)
            return false;
        pairs.push_back({ trimKeyMapText(item.substr(0, equals)), trimKeyMapText(item.substr(equals + 1)) });
    }
    return true;
}

bool parseKeyMapDigits(const std::string& text, int& value) noexcept
{
    // Six digits give at most 999999, so the sum below cannot overflow an int. Signs and blanks
    // are refused, and value stays unchanged on failure.
    if (text.empty() || text.size() > 6)
        return false;
    int v = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = v;
    return true;
}

//==============================================================================
// The line readers of parseKeyMapText, one per kind of line

namespace
{
/** Reports an error of one line. */
struct LineError
{
    // A reference to the parse being filled, so the object must not outlive it; parseKeyMapText
    // makes a new one for each line.
    KeyMapParse& parse;
    int line;

    void operator()(const std::string& message) const { addKeyMapError(parse, line, message); }
};

/** A "[...]" line: the section it opens (none, with an error, for an unknown one). */
Section readSectionHeader(const std::string& trimmed, const LineError& error)
{
    const auto header = asciiLowerCase(trimmed);
    if (header == "[keyswitches]")
        return Section::keyswitches;
    // The accented spelling is given as UTF-8 bytes, which is why the text must be UTF-8 before it
    // is parsed.
    if (header == "[percusion]" || header == "[percusi\xC3\xB3n]")
        return Section::percussion;
    if (header == "[rangos]")
        return Section::ranges;
    error("seccion desconocida " + trimmed);
    // Going back to no section keeps the lines under an unknown header from being read as entries
    // of the section before it.
    return Section::none;
}

/** A "key = value" line: the lead ("antelacion") or the length ("duracion"), 1..240. */
void readSettingLine(const std::string& trimmed, std::size_t equals, KeyMapParse& parse, const LineError& error)
{
    if (equals == std::string::npos)
    {
        error("no se entiende");
        return;
    }
    const auto key = asciiLowerCase(trimKeyMapText(trimmed.substr(0, equals)));
    const auto value = trimKeyMapText(trimmed.substr(equals + 1));
    int number = 0;
    // The value is tested before the key, so an unknown key with a bad value reports the value. In
    // "antelacion = 0" the 0 parses but is refused as below 1.
    if (! parseKeyMapDigits(value, number) || number < 1 || number > 240)
    {
        error("valor fuera de 1..240");
        return;
    }
    if (key == "antelacion" || key == "antelaci\xC3\xB3n")
        parse.antelacion = number;
    else if (key == "duracion" || key == "duraci\xC3\xB3n")
        parse.duracion = number;
    else
        error("clave desconocida " + key);
}

/** "[keyswitches]": technique=note pairs of one part. */
void readKeyswitchLine(int part, const std::vector<KeyMapPair>& pairs, KeyMapParse& parse, const LineError& error)
{
    // Each pair stands alone: a wrong one is reported and skipped, and the others on the line are
    // still kept.
    for (const auto& pair : pairs)
    {
        const int technique = indexOfName(pair.name, techniqueNames, 5);
        if (technique < 0)
        {
            error("tecnica desconocida " + pair.name);
            continue;
        }
        const int note = optionalNote(pair.value);
        if (note < -1)
        {
            error("nota no valida " + pair.value);
            continue;
        }
        parse.keyswitches.push_back({ part, technique, note });
    }
}

/** "[rangos]": desde= and hasta= of one part; the range is kept only when every pair is right. */
void readRangeLine(int part, const std::vector<KeyMapPair>& pairs, KeyMapParse& parse, const LineError& error)
{
    // A limit that the line does not name stays -1, and a limit named twice takes the later value.
    int desde = -1, hasta = -1;
    bool accepted = true;
    for (const auto& pair : pairs)
    {
        const int note = optionalNote(pair.value);
        if (note < -1)
        {
            error("nota no valida " + pair.value);
            accepted = false;
            continue;
        }
        const auto name = asciiLowerCase(pair.name);
        if (name == "desde")
            desde = note;
        else if (name == "hasta")
            hasta = note;
        else
        {
            error("se esperaba desde= y hasta=, no " + pair.name);
            accepted = false;
        }
    }
    // Equal limits are allowed. With C3 = 60, "desde=C4; hasta=C3" is 72 to 60 and is refused. The
    // check needs both limits, as -1 means that side is not set.
    if (desde >= 0 && hasta >= 0 && hasta < desde)
        error("el rango va al reves");
    else if (accepted)
        parse.ranges.push_back({ part, desde, hasta });
}

/** A line of "[keyswitches]" or "[rangos]": it starts with the number of a part that is not percussion. */
void readPartLine(Section section, const std::string& head, const std::vector<KeyMapPair>& pairs, int numParts,
                  KeyMapParse& parse, const LineError& error)
{
    const int part = headPartNumber(head, numParts);
    if (part < 0)
    {
        error("la linea tiene que empezar por el numero de la parte");
        return;
    }
    if (isPercussionPart(part))
    {
        error(section == Section::keyswitches ? "la percusion va en [percusion]"
                                              : "la percusion no tiene rango: su nota es el golpe");
        return;
    }
    if (section == Section::keyswitches)
        readKeyswitchLine(part, pairs, parse, error);
    else
        readRangeLine(part, pairs, parse, error);
}

/** "[percusion]": hit=note pairs of one percussion instrument, named at the start. */
void readPercussionLine(const std::string& head, const std::vector<KeyMapPair>& pairs, KeyMapParse& parse, const LineError& error)
{
    std::vector<const char*> instruments;
    std::vector<std::string> instrumentNames;
    for (int i = 0; i < percussionInstrumentCount; ++i)
        instrumentNames.push_back(engine::percussionInstrumentName(i));
    // The pointers are taken only after instrumentNames is complete, because a growing vector can
    // move its strings and leave earlier c_str() pointers dangling.
    for (const auto& name : instrumentNames)
        instruments.push_back(name.c_str());
    const int instrument = indexOfName(head, instruments.data(), percussionInstrumentCount);
    if (instrument < 0)
    {
        error("instrumento de percusion desconocido " + head);
        return;
    }
    std::vector<const char*> hitKinds;
    for (int k = 0; k < percussionHitKindCount; ++k)
        hitKinds.push_back(percussionHitKindName(k));
    for (const auto& pair : pairs)
    {
        const int hitKind = indexOfName(pair.name, hitKinds.data(), percussionHitKindCount);
        if (hitKind < 0)
        {
            error("tecnica de percusion desconocida " + pair.name);
            continue;
        }
        // Unlike a keyswitch, a hit's value goes straight to parseNoteName, without the "-" and
        // empty cases of optionalNote.
        const int note = parseNoteName(pair.value);
        if (note < 0)
        {
            error("nota no valida " + pair.value);
            continue;
        }
        parse.percussion.push_back({ instrument, hitKind, note });
    }
}
} // namespace

// Reads the text line by line, with the current section as the only state carried between lines
// apart from the growing result. numParts is the limit below which a part number is accepted.
KeyMapParse parseKeyMapText(const std::string& text, int numParts)
{
    KeyMapParse parse;
    Section section = Section::none;
    int lineNumber = 0;
    std::vector<KeyMapPair> pairs;

    std::size_t start = 0;
    while (start <= text.size())
    {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(start, end - start);
        start = end + 1;

        // Blank and comment lines are counted too, so the numbers in the messages match those in a
        // text editor.
        ++lineNumber;
        const LineError error { parse, lineNumber };

        // A UTF-8 byte-order mark would otherwise stick to the first line and hide its "#" or "[".
        if (lineNumber == 1 && raw.size() > 2 && raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
            raw.erase(0, 3);
        const auto trimmed = trimKeyMapText(raw);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;

        if (trimmed[0] == '[')
        {
            section = readSectionHeader(trimmed, error);
            continue;
        }

        // A "key = value" line: outside the sections, or with its '=' before any ':'.
        const auto colon = trimmed.find(':');
        const auto equals = trimmed.find('=');
        // "antelacion = 12" is a setting even below a section header, as it has no ':'. "0 Violin:
        // Legato=C0" has its ':' first and goes to the section's reader.
        if (section == Section::none || (equals != std::string::npos && (colon == std::string::npos || equals < colon)))
        {
            readSettingLine(trimmed, equals, parse, error);
            continue;
        }

        if (colon == std::string::npos)
        {
            error("falta ':'");
            continue;
        }
        const auto head = trimKeyMapText(trimmed.substr(0, colon));
        // One item without '=' drops the whole line, including its correct pairs.
        if (! splitKeyMapPairs(trimmed.substr(colon + 1), pairs))
        {
            error("cada tecnica va como nombre=nota");
            continue;
        }

        if (section == Section::percussion)
            readPercussionLine(head, pairs, parse, error);
        else
            readPartLine(section, head, pairs, numParts, parse, error);
    }
    return parse;
}

//==============================================================================
KeyMapApplication applyKeyMapParse(const KeyMapParse& parse, BounceSettings& settings, const MapaPercusion& currentMap)
{
    KeyMapApplication result;
    for (const auto& k : parse.keyswitches)
    {
        // Entries whose part or technique does not exist in these settings are passed over without
        // a message.
        if (k.part < 0 || static_cast<std::size_t>(k.part) >= settings.bounceTechs.size())
            continue;
        auto& list = settings.bounceTechs[static_cast<std::size_t>(k.part)];
        if (k.technique >= 0 && static_cast<std::size_t>(k.technique) < list.size())
            list[static_cast<std::size_t>(k.technique)].note = k.note;
    }

    // Hits that the file does not name keep their present notes. The map is only returned, not
    // stored in settings, so the caller has to take it over when mapChanged is set.
    result.map = currentMap;
    if (! parse.percussion.empty())
    {
        for (const auto& e : parse.percussion)
            if (e.instrument >= 0 && e.instrument < percussionInstrumentCount && e.hitKind >= 0
                && e.hitKind < percussionHitKindCount)
                result.map[static_cast<std::size_t>(e.instrument)][static_cast<std::size_t>(e.hitKind)] = e.note;
        // A row that names one note twice would merge two hit kinds for good: the later column moves.
        result.map = normaliseMapaPercusion(result.map);
        // Set when the file held any percussion entry, even if the notes equal the old ones.
        result.mapChanged = true;
    }

    // Gives every part a slot before indexing; parts without a stored range get a default one.
    settings.rangos.resize(static_cast<std::size_t>(engine::numParts), Rango {});
    for (const auto& r : parse.ranges)
        if (r.part >= 0 && static_cast<std::size_t>(r.part) < settings.rangos.size())
            settings.rangos[static_cast<std::size_t>(r.part)] = Rango { r.desde, r.hasta };

    if (parse.antelacion > 0)
        settings.bounceLead = parse.antelacion;
    if (parse.duracion > 0)
        settings.bounceDur = parse.duracion;
    return result;
}

std::string keyMapErrorSuffix(const KeyMapParse& parse, const char* (*translate)(const char*) )
{
    // The empty result lets callers append the suffix without a test; otherwise it starts with a
    // space and quotes the first error only.
    if (parse.errors.empty())
        return {};
    return " " + std::to_string(parse.linesWithErrors()) + translated(translate, " líneas no se entienden; la primera: ")
           + parse.errors.front();
}

std::string keyMapLoadedMessage(const KeyMapParse& parse, const char* (*translate)(const char*) )
{
    // The counts are entries read, not settings changed: a repeated entry counts twice, and so
    // does one that applyKeyMapParse passes over.
    std::string s = translated(translate, "Mapa cargado: ") + std::to_string(parse.keyswitches.size())
                    + translated(translate, " keyswitches y ") + std::to_string(parse.percussion.size())
                    + translated(translate, " notas de percusión");
    if (! parse.ranges.empty())
        s += translated(translate, " y ") + std::to_string(parse.ranges.size()) + translated(translate, " rangos.");
    else
        s += ".";
    return s + keyMapErrorSuffix(parse, translate);
}

//==============================================================================
std::string keyMapTextFromBytes(const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const unsigned char*>(bytes.getData());
    const auto size = bytes.getSize();
    // FF FE or FE FF marks UTF-16 in either byte order, which JUCE recognises and converts.
    if (size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF)))
        return juce::String::createStringFromData(data, static_cast<int>(size)).toStdString();

    std::string text(reinterpret_cast<const char*>(data), size);
    // A zero byte would end the validity check early and leave the bytes after it untested, so
    // zeros become spaces first.
    std::replace(text.begin(), text.end(), '\0', ' ');
    if (juce::CharPointer_UTF8::isValidString(text.c_str(), static_cast<int>(text.size())))
        return text;

    // Bytes that are not valid UTF-8 are taken as Latin-1, where each byte value is its code
    // point. This cannot fail, so the parser always gets valid UTF-8 from this path.
    std::string latin;
    latin.reserve(size + size / 4);
    for (std::size_t i = 0; i < size; ++i)
        appendUtf8(latin, data[i] == 0 ? juce::juce_wchar(' ') : juce::juce_wchar(data[i]));
    return latin;
}
} // namespace daw
