/*
 * Turns the processor's state into the value tree a project is stored as, and supplies the text
 * converters and the guarded XML entry that reading needs. Writing starts at writeProjectTree,
 * which takes the state lock, puts settings on the root as attributes and appends a child for each
 * melody, part, controller lane, variation and imported part through the section writers. Lists
 * become compact separated text, decimals go through fixedDecimal and free text through
 * storedText, so that the result stays legal XML. In the other direction, raw bytes pass through
 * textFromBytes and projectXmlFromText, which refuses unsuitable text before parsing it;
 * splitStoredList, qualityFromText and migratePartIndex then interpret stored values.
 */
#include "processor/ProjectTree.h"

#include "engine/Catalogues.h"
#include "engine/Form.h"
#include "engine/LearnedStyleModel.h"
#include "processor/GenerationReport.h"
#include "processor/NoteCodec.h"
#include "processor/ProjectKeys.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"
#include "processor/Variations.h"
#include "platform/NumberText.h"
#include "platform/SafeFileRead.h"

#include <algorithm>
#include <cstring>
#include <array>
#include <cstdint>

using namespace daw;
using namespace tessaran;

namespace projectTree
{
//==============================================================================
juce::String fixedDecimal(double value, int decimals)
{
    // The limit of 6 decimals works together with the limit on the value below: 1e12 times 1e6 is
    // 1e18, which still fits in 64 bits.
    decimals = std::clamp(decimals, 0, 6);
    // This has to come before the clamp, which lets a NaN through to llround, where the result
    // would be unspecified. Infinity also becomes 0 here, not the limit.
    if (! std::isfinite(value))
        value = 0.0;
    value = std::clamp(value, -1.0e12, 1.0e12);

    std::int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;

    // The value is rounded once, as a whole number of the smallest decimal unit, and the digits
    // are then taken by integer division. With 2 decimals, 1.05 becomes 105 and prints as "1.05";
    // 0.999 becomes 100 and carries correctly to "1.00".
    const std::int64_t scaled = std::llround(value * static_cast<double>(scale));
    const std::int64_t magnitude = scaled < 0 ? -scaled : scaled;

    juce::String text;
    // The sign comes from the rounded number, so -0.004 with 2 decimals gives "0.00" and not
    // "-0.00". It is written apart because -0.5 has a whole part of 0, which would lose it.
    if (scaled < 0)
        text << "-";
    text << juce::String(magnitude / scale);
    if (decimals > 0)
    {
        text << ".";
        // The padding keeps the zeros after the point: for 105 the remainder is 5, and without it
        // the text would read "1.5".
        text << juce::String(magnitude % scale).paddedLeft('0', decimals);
    }
    return text;
}

//==============================================================================
juce::String mapaPercusionToText(const MapaPercusion& map)
{
    // Each cell of the map is written as "instrument/technique=value", with names in place of
    // indices, instrument by instrument.
    juce::StringArray items;
    for (int instrument = 0; instrument < percussionInstrumentCount; ++instrument)
        for (int technique = 0; technique < percussionHitKindCount; ++technique)
            items.add(juce::String(engine::percussionInstrumentName(instrument)) + "/" + percussionHitKindName(technique) + "="
                      + juce::String(map[(size_t) instrument][(size_t) technique]));
    return items.joinIntoString(",");
}

// Writes a mask for each part, zeros included, unlike the sparse lists below: { 3, 0 } gives
// "0:3,1:0".
juce::String bounceAllowedToText(const std::vector<int>& masks)
{
    juce::StringArray items;
    for (size_t part = 0; part < masks.size(); ++part)
        items.add(juce::String((int) part) + ":" + juce::String(masks[part]));
    return items.joinIntoString(",");
}

// Sparse list of "code:value" with two decimals. A code that is absent from the text stands for a
// balance of 0, so { 0, 1.5 } gives "1:1.50".
juce::String equilibrioToText(const std::vector<double>& balance)
{
    juce::StringArray items;
    for (size_t code = 0; code < balance.size(); ++code)
        if (! (balance[code] == 0.0)) // a NaN is "not 0" and is written as 0.00
            items.add(juce::String((int) code) + ":" + fixedDecimal(balance[code], 2));
    return items.joinIntoString(",");
}

// Writes "part:desde:hasta" for the parts with at least one bound set. A negative bound means
// unset and is kept as it is when the other one is set: desde 36 and hasta -1 on part 4 give
// "4:36:-1".
juce::String rangosToText(const std::vector<Rango>& ranges)
{
    juce::StringArray items;
    for (size_t part = 0; part < ranges.size(); ++part)
        if (ranges[part].desde >= 0 || ranges[part].hasta >= 0)
            items.add(juce::String((int) part) + ":" + juce::String(ranges[part].desde) + ":" + juce::String(ranges[part].hasta));
    return items.joinIntoString(",");
}

juce::String eqToText(const std::vector<EqCorrection>& eq)
{
    juce::StringArray items;
    for (size_t code = 0; code < eq.size(); ++code)
    {
        const auto& e = eq[code];
        // The two frequencies do not count here: with no high-pass and both gains at zero the
        // entry is left out, and its frequencies are not stored.
        if (e.pasoAlto == 0.0 && e.cuerpoDb == 0.0 && e.brilloDb == 0.0)
            continue;
        items.add(juce::String((int) code) + ":" + fixedDecimal(e.pasoAlto, 1) + ":" + fixedDecimal(e.cuerpoHz, 1) + ":"
                  + fixedDecimal(e.cuerpoDb, 1) + ":" + fixedDecimal(e.brilloHz, 1) + ":" + fixedDecimal(e.brilloDb, 1));
    }
    return items.joinIntoString(",");
}

// Makes a technique name fit for the list of bounceTechsToText. Semicolon, comma and tab separate
// its fields, and a quote could make a quote-aware split swallow the separators after it, so each
// becomes a space: "legato, slow" is stored as "legato  slow".
juce::String storedTechniqueName(const std::string& name)
{
    auto text = storedText(name);
    for (const auto c : { ';', ',', '\'', '"', '\t' })
        text = text.replaceCharacter(static_cast<juce::juce_wchar>(c), ' ');
    return text.trim();
}

// Three levels of separators: ";" between parts, "," between the techniques of a part and a tab
// between name and note. Part 2 with techniques A on note 24 and B on 25 gives
// "2:A<tab>24,B<tab>25", where <tab> is the tab character. Parts without techniques are skipped,
// so the number in front is what identifies the part.
juce::String bounceTechsToText(const std::vector<TechniqueList>& techniques)
{
    juce::StringArray parts;
    for (size_t part = 0; part < techniques.size(); ++part)
    {
        if (techniques[part].empty())
            continue;
        juce::StringArray items;
        for (const auto& t : techniques[part])
            items.add(storedTechniqueName(t.name) + "\t" + juce::String(t.note));
        parts.add(juce::String((int) part) + ":" + items.joinIntoString(","));
    }
    return parts.joinIntoString(";");
}

juce::String bounceSpansToText(const std::vector<TramoList>& spans)
{
    juce::StringArray items;
    for (size_t part = 0; part < spans.size(); ++part)
        for (const auto& s : spans[part])
            if (s.technique >= 1)
                items.add(juce::String((int) part) + ":" + juce::String(s.fromBar) + ":" + juce::String(s.technique));
    return items.joinIntoString(";");
}

juce::String intsToText(const std::vector<int>& values)
{
    juce::StringArray items;
    for (const int v : values)
        items.add(juce::String(v));
    return items.joinIntoString(",");
}

// The values are stored by position, without names. Their order must match the order of the fields
// in ArrangementQuality, because qualityFromText fills the structure from the same positions.
juce::String qualityToText(const engine::ArrangementQuality& q)
{
    juce::StringArray items;
    for (const double v : { q.total, q.claridad, q.densidad, q.equilibrioRegistro, q.cobertura, q.articulacion, q.desarrollo,
                            q.polifonia, q.familias })
        items.add(fixedDecimal(v, 6));
    return items.joinIntoString(",");
}

bool qualityFromText(const juce::String& text, engine::ArrangementQuality& out)
{
    const auto items = splitStoredList(text, ',', "");
    // Exactly nine items are required. Empty text gives no items and is refused too, and on
    // refusal the caller's value is left untouched.
    if (items.size() != 9)
        return false;

    double v[9];
    // Text that is not a number reads as 0, and a value out of range is brought to the nearest end
    // of 0..1, so a damaged item never makes the whole list fail.
    for (int i = 0; i < 9; ++i)
        v[i] = std::clamp(finiteOr(juce::String(platform::boundedExponent(items[i].toStdString())).getDoubleValue(), 0.0), 0.0,
                          1.0);
    out = { v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8] };
    return true;
}

//==============================================================================
int migratePartIndex(int index, int version) noexcept
{
    // Each table is indexed by the old part number and gives the current one. With the 24-part
    // table, 8 becomes 24, while 9 and 20 both become 9, so two old parts can land on the same
    // current part and callers can't assume the results are distinct.
    static const int parts24[] = { 0, 1, 2, 3, 4, 5, 6, 8, 24, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 9, 21, 22, 23 };
    static const int parts25[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 24, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 };
    static const int parts29[] = { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                   15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 30, 34 };
    static const int parts31[] = { 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                   16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 30, 34, 35, 33 };

    // Current numbering needs no change, and a negative index passes through so that a "none"
    // value survives the migration.
    if (version >= currentPartsVersion || index < 0)
        return index;

    // The oldest table is the default, used for any version below the current one that is not 1, 2
    // or 3.
    const int* table = parts24;
    int size = (int) std::size(parts24);
    if (version == 3)
    {
        table = parts31;
        size = (int) std::size(parts31);
    }
    else if (version == 2)
    {
        table = parts29;
        size = (int) std::size(parts29);
    }
    else if (version == 1)
    {
        table = parts25;
        size = (int) std::size(parts25);
    }
    // An index past the end of its table is returned unchanged, not clamped, so the result is not
    // guaranteed to be a valid part and still has to be range checked.
    return index < size ? table[index] : index;
}

//==============================================================================
namespace
{
// The characters XML 1.0 allows. Control characters other than tab, line feed and carriage return
// are out, as are surrogates, U+FFFE and U+FFFF; a document containing one of them would not be
// well formed.
bool isXmlChar(std::uint32_t c) noexcept
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
           || (c >= 0x10000 && c <= 0x10FFFF);
}
} // namespace

// Decodes UTF-8 by hand so that any bytes give storable text. A malformed sequence yields U+FFFD
// and the scan moves on by a single byte, so a valid character right after the damage is still
// read. Well-formed characters that XML forbids, a zero byte among them, are dropped without a
// replacement.
juce::String storedText(const std::string& utf8)
{
    juce::String out;
    out.preallocateBytes(utf8.size());
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.size();
    size_t i = 0;
    while (i < n)
    {
        const unsigned char b = s[i];
        // The replacement character and a length of one byte are the starting assumption; only a
        // sequence that passes every check below changes the length.
        std::uint32_t c = 0xFFFD;
        size_t length = 1;
        if (b < 0x80)
            c = b;
        else
        {
            int extra = 0;
            std::uint32_t minimum = 0;
            if ((b & 0xE0) == 0xC0)
            {
                extra = 1;
                c = b & 0x1Fu;
                // The smallest code point that needs this many bytes. It serves to reject overlong
                // forms: C0 AF decodes to 0x2F, below 0x80, and is refused.
                minimum = 0x80;
            }
            else if ((b & 0xF0) == 0xE0)
            {
                extra = 2;
                c = b & 0x0Fu;
                minimum = 0x800;
            }
            else if ((b & 0xF8) == 0xF0)
            {
                extra = 3;
                c = b & 0x07u;
                minimum = 0x10000;
            }

            // The last continuation byte is at i + extra, so this test keeps the loop inside the
            // text when it ends in the middle of a character. A stray continuation byte has no
            // extra bytes and is invalid at once.
            bool valid = extra > 0 && i + (size_t) extra < n;
            for (int k = 1; valid && k <= extra; ++k)
            {
                const unsigned char cont = s[i + (size_t) k];
                if ((cont & 0xC0) != 0x80)
                    valid = false;
                else
                    c = (c << 6) | (cont & 0x3Fu);
            }
            if (valid && (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)))
                valid = false;

            if (valid)
                length = 1 + (size_t) extra;
            else
                c = 0xFFFD;
        }
        i += length;
        if (isXmlChar(c))
            out += juce::String::charToString(static_cast<juce::juce_wchar>(c));
    }
    return out;
}

// Turns the raw bytes of a file or blob into text. Null data or a size of zero gives an empty
// string, and a leading UTF-8 byte order mark is removed so that it does not become part of the
// text.
juce::String textFromBytes(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    if (bytes == nullptr || size == 0)
        return {};
    if (size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0)
    {
        bytes += 3;
        size -= 3;
    }
    // The framework's strings end at a zero byte: the text ends there too, so that nothing
    // hides behind it from the checks made on the text.
    if (const auto* zero = static_cast<const char*>(std::memchr(bytes, 0, size)))
        size = static_cast<std::size_t>(zero - bytes);
    // Valid bytes are converted directly from the buffer; otherwise the string is built from what
    // validUtf8 returns for them.
    if (platform::isValidUtf8(bytes, size))
        return juce::String::fromUTF8(bytes, static_cast<int>(size));
    const auto valid = platform::validUtf8(bytes, size);
    return juce::String::fromUTF8(valid.data(), static_cast<int>(valid.size()));
}

namespace
{
/** False when elements nest deeper than `limit`. Counts conservatively: a "<" inside a
    comment or a character-data section counts as an element too. */
bool nestingWithin(const juce::String& text, int limit)
{
    int depth = 0;
    bool inTag = false;
    juce::juce_wchar quote = 0;
    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inTag)
        {
            // Inside a quoted attribute value, ">" and "/" are ordinary text: in <a b="x/>y"> the
            // tag ends at the last character and counts as open.
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
            {
                inTag = false;
                // A self-closing element gives back the level it took when it was opened.
                if (previous == '/')
                    --depth;
            }
        }
        else if (c == '<')
        {
            const auto next = *(p + 1);
            if (next == '/')
                --depth;
            else if (next != '?' && next != '!')
            {
                inTag = true;
                // The level is counted before it is known whether the tag closes itself. With a
                // limit of 2, <a><b><c/> is refused at the third element even though it has no
                // content.
                if (++depth > limit)
                    return false;
            }
        }
        previous = c;
    }
    return true;
}

/** True when the only processing instruction is one XML declaration at the very start
    ("<?xml" and white space, closed by "?>"). */
bool onlyALeadingDeclaration(const juce::String& text)
{
    auto start = text.getCharPointer().findEndOfWhitespace();
    // The white space test tells the declaration apart from other instructions whose name begins
    // with "xml", such as <?xml-stylesheet. Those are not skipped, so the final search finds them
    // and the text is refused.
    if (juce::CharacterFunctions::compareUpTo(start, juce::CharPointer_ASCII("<?xml"), 5) == 0
        && juce::CharacterFunctions::isWhitespace(*(start + 5)))
    {
        const auto end = juce::CharacterFunctions::find(start, juce::CharPointer_ASCII("?>"));
        if (end.isEmpty())
            return false;
        start = end + 2;
    }
    return juce::CharacterFunctions::find(start, juce::CharPointer_ASCII("<?")).isEmpty();
}
/** True when every character reference ("&#" ...) is complete: decimal or hexadecimal digits
    closed by ";", naming a character (not a surrogate, at most U+10FFFF). The framework's
    parser steps past the end of the text on a hexadecimal reference cut short. */
bool characterReferencesWellFormed(const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        // When "&" is not followed by "#", only the "&" has been consumed, so in "&&#65;" the
        // second one is still examined.
        if (p.getAndAdvance() != '&' || *p != '#')
            continue;
        ++p;
        const bool hex = *p == 'x' || *p == 'X';
        if (hex)
            ++p;
        std::int64_t value = 0;
        int digits = 0;
        for (;; ++p)
        {
            const auto c = *p;
            const int digit = hex ? juce::CharacterFunctions::getHexDigitValue(c) : (c >= '0' && c <= '9' ? (int) (c - '0') : -1);
            if (digit < 0)
                break;
            // Eight digits at most keep the value far from overflow, since eight hexadecimal
            // digits fit in 32 bits. Leading zeros count as digits, so a longer reference is
            // refused even if its value is small.
            if (++digits > 8)
                return false;
            value = value * (hex ? 16 : 10) + digit;
        }
        // The end of the text reads as a zero character, which is not a digit and not ";", so a
        // reference cut short fails here.
        if (digits == 0 || *p != ';' || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
    }
    return true;
}
} // namespace

// Returns null both for text refused by the checks and for text the parser can't read; callers
// can't tell the two apart. The checks work on the text itself because they have to finish before
// the parser sees it.
std::unique_ptr<juce::XmlElement> parsePlainXml(const juce::String& text)
{
    // The writer never produces a document type declaration; one in a file or
    // blob can only serve to pull in other files or to multiply entities.
    if (text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY"))
        return {};
    if (! onlyALeadingDeclaration(text) || ! nestingWithin(text, maxXmlNesting) || ! characterReferencesWellFormed(text))
        return {};

    // Parsed from text, never from a file, so that no external entity is ever read.
    juce::XmlDocument document(text);
    return document.getDocumentElement();
}

std::unique_ptr<juce::XmlElement> projectXmlFromText(const juce::String& text)
{
    auto xml = parsePlainXml(text);
    // Well-formed XML with another root element is refused as well, so a non-null result is known
    // to have the project's root tag, though nothing about its contents has been checked.
    if (xml == nullptr || ! xml->hasTagName(rootType))
        return {};
    return xml;
}

// Splits at separators that are outside quotes. The quotes stay in the items, and a quote of one
// kind is plain text inside the other. With "'" as quote character, "a,'b,c'," gives three items:
// a, 'b,c' and an empty one. A quote that is never closed takes the rest of the text into one
// item.
juce::StringArray splitStoredList(const juce::String& text, juce::juce_wchar separator, const char* quotes)
{
    juce::StringArray items;
    // Empty text is a list of no items; without this the final add would return one empty item.
    if (text.isEmpty())
        return items;
    const juce::String quoteCharacters(quotes);
    juce::String item;
    juce::juce_wchar openQuote = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (openQuote != 0)
        {
            if (c == openQuote)
                openQuote = 0;
        }
        else if (c == separator)
        {
            items.add(item);
            item.clear();
            continue;
        }
        else if (quoteCharacters.containsChar(c))
            openQuote = c;
        item += juce::String::charToString(c);
    }
    items.add(item);
    return items;
}
} // namespace projectTree

//==============================================================================
using namespace projectTree;

namespace
{
// A negative `decimals` selects whole numbers; otherwise each value gets that many decimals. Every
// element is written, so position in the text is the array index.
template <typename T, size_t N>
juce::String arrayToText(const std::array<T, N>& values, int decimals)
{
    juce::StringArray items;
    for (const auto v : values)
        items.add(decimals < 0 ? juce::String((int) v) : fixedDecimal((double) v, decimals));
    return items.joinIntoString(",");
}

// Stores the settings as attributes of the variation itself. Presets and morphs are whole numbers,
// while mixes and gains keep six decimals.
void writeVariationContext(juce::ValueTree& variation, const VariationContext& c)
{
    variation.setProperty("form", storedText(engine::formToText(c.form)), nullptr);
    variation.setProperty("tempo", c.tempo, nullptr);
    variation.setProperty("key", c.key, nullptr);
    variation.setProperty("escalasObra", intsToText(c.escalasObra), nullptr);
    variation.setProperty("placedImportedCount", c.placedImportedCount, nullptr);
    variation.setProperty("placedImportedParts", intsToText(c.placedImportedParts), nullptr);
    variation.setProperty("presets", arrayToText(c.partPreset, -1), nullptr);
    variation.setProperty("morphs", arrayToText(c.partMorphPreset, -1), nullptr);
    variation.setProperty("morphMixes", arrayToText(c.partMorphMix, 6), nullptr);
    variation.setProperty("gains", arrayToText(c.partGain, 6), nullptr);
}

//==============================================================================
// The sections of the tree, one writer each, in stored order

void set(juce::ValueTree& t, const char* name, const juce::var& value) { t.setProperty(name, value, nullptr); }

/** A number that is not finite is stored as `fallback`. */
void setDouble(juce::ValueTree& t, const char* name, double value, double fallback) { set(t, name, finiteOr(value, fallback)); }

/** The generation settings, the mix levels and the bank path (root attributes). */
void writeSettings(const TessaranProcessor& p, juce::ValueTree& tree)
{
    set(tree, "style", p.generationSettings.style);
    set(tree, "structure", p.generationSettings.structure);
    set(tree, "textureTarget", p.generationSettings.textureTarget);
    set(tree, "autoInstruments", p.generationSettings.autoInstruments);
    set(tree, "midiInputTrack", p.midiInputTrack.load());
    // The table pairs each attribute name with a member of the sampler, read atomically, and with
    // the value to store when the level is not finite.
    for (const auto& level : mixLevelKeys)
        setDouble(tree, level.name, static_cast<double>((p.sampler.*level.field).load()), level.absent);
    set(tree, "report", storedText(p.report));
    set(tree, "learn", p.generationSettings.learn);
    set(tree, "useImported", p.generationSettings.useImported);
    set(tree, "tempo", p.generationSettings.tempo);
    set(tree, "key", p.generationSettings.key);
    set(tree, "fullOrchestra", p.generationSettings.fullOrchestra);
    set(tree, "activeVariation", p.activeVariation);
    const auto bank = p.sampler.getBankPath();
    set(tree, "banco", bank == juce::File() ? juce::String() : bank.getFullPathName());
}

/** Editor state. */
juce::ValueTree windowTree(const TessaranProcessor& p)
{
    juce::ValueTree ventana("Ventana");
    // The names and the members they belong to come from shared tables, so a setting added to a
    // table is written without changing this function.
    for (const auto& k : windowIntKeys)
        set(ventana, k.name, p.editorSettings.*k.field);
    for (const auto& k : windowFractionKeys)
        setDouble(ventana, k.name, p.editorSettings.*k.field, k.absent);
    return ventana;
}

void writeBounceSettings(const BounceSettings& bounce, juce::ValueTree& tree)
{
    // Each key has one kind of source: a flag, a number or, when both pointers are null, a
    // function that produces the text. An entry with neither pointer must therefore provide
    // toText, which is called without a test.
    for (const auto& k : bounceKeys)
    {
        if (k.flag != nullptr)
            set(tree, k.name, bounce.*k.flag);
        else if (k.number != nullptr)
            set(tree, k.name, bounce.*k.number);
        else
            set(tree, k.name, k.toText(bounce));
    }
}

/** The edited form with its scales and flag, then the form the score was generated on, so
    that a reloaded project plays and exports on its own timeline (older readers ignore it).
    Only a generated score has one; without it the reader takes the edited or preset form. */
void writeForms(const TessaranProcessor& p, juce::ValueTree& tree)
{
    set(tree, "formEdit", storedText(engine::formToText(p.formEdit)));
    set(tree, "escalasObra", intsToText(p.escalasObra));
    set(tree, "formEditActive", p.formEditActive);
    if (scoreNoteCount(p.score) > 0 && ! p.currentForm.sections.empty())
        set(tree, "formObra", storedText(engine::formToText(p.currentForm)));
    // The report in the other language, while it still belongs to the stored report (older
    // readers ignore it).
    if (! p.reportOther.text.empty() && reportFingerprint(p.report) == p.reportOther.of)
    {
        set(tree, "reportOther", storedText(p.reportOther.text));
        set(tree, "reportOtherLang", p.reportOther.isEnglish ? juce::String("en") : juce::String("es"));
        set(tree, "reportOtherOf", juce::String::toHexString((juce::int64) p.reportOther.of));
    }
}

juce::ValueTree melodyTree(const engine::Melody& melody)
{
    juce::ValueTree element("Melody");
    for (const auto& k : melodyKeys)
        set(element, k.name, melody.*k.field);
    // Without notes the attribute is left out, not stored empty; parts and imported parts follow
    // the same rule.
    if (! melody.notes.empty())
        set(element, "notes", notesToText(melody.notes));
    return element;
}

/** Part `k`: its sounds, by number and by name, and its notes. */
juce::ValueTree partTree(const TessaranProcessor& p, int k)
{
    const auto& sampler = p.sampler;
    juce::ValueTree part("Part");
    const int preset = sampler.getPartPreset(k);
    // A negative morph preset means there is none. The number is still stored, with an empty name
    // beside it.
    const int morph = sampler.getPartMorphPreset(k);
    set(part, "index", k);
    set(part, "name", trString(engine::partName(k).c_str()));
    set(part, "preset", preset);
    set(part, "morphB", morph);
    set(part, "presetName", sampler.getPresetName(preset));
    set(part, "morphName", morph >= 0 ? sampler.getPresetName(morph) : juce::String());
    // The fallbacks for a non-finite value are neutral: no morph here and a gain of 1 below, so
    // that the part does not go silent.
    setDouble(part, "morphMix", static_cast<double>(sampler.getPartMorphMix(k)), 0.0);
    set(part, "articulation", sampler.getPartArticulation(k));
    setDouble(part, "gain", static_cast<double>(sampler.getPartGain(k)), 1.0);
    // The score may hold fewer parts than the orchestra, so the size is checked before the part is
    // read.
    if ((size_t) k < p.score.size() && ! p.score[(size_t) k].empty())
        set(part, "notes", notesToText(p.score[(size_t) k]));
    return part;
}

/** One `element` child of `tree` per lane with events: the piece's ("CCs") or a variation's ("VCC"). */
void writeCcLanes(const engine::CcLanes& lanes, const char* element, juce::ValueTree& tree)
{
    for (size_t m = 0; m < lanes.size(); ++m)
    {
        // Empty lanes are skipped, which is why each child carries its lane index: its place among
        // the children does not tell which lane it is.
        if (lanes[m].empty())
            continue;
        juce::ValueTree lane(element);
        set(lane, "index", (int) m);
        set(lane, "data", encodeCcEvents(lanes[m]));
        tree.appendChild(lane, nullptr);
    }
}

// Imported parts carry no index; their order is that of the children in the tree.
juce::ValueTree importedPartTree(const engine::ImportedPart& imported)
{
    juce::ValueTree part("ImportedPart");
    set(part, "name", storedText(imported.name));
    set(part, "drum", imported.drum);
    if (! imported.notes.empty())
        set(part, "notes", notesToText(imported.notes));
    return part;
}
} // namespace

// Builds the element of variation `l`. Report, score and context are each added only if their list
// reaches that far, and the context only while its fingerprint matches the variation's notes, so
// settings are not attached to a score they did not produce.
juce::ValueTree TessaranProcessor::writeVariationTree(size_t l, bool withNotes) const
{
    // The state lock is re-entrant, so this can be called on its own or from writeProjectTree,
    // which already holds it. The cast is there because the method is const and locking needs a
    // mutable object.
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    juce::ValueTree variation("Variacion");
    set(variation, "index", (int) l);
    if (l < variationReports.size())
        set(variation, "report", storedText(variationReports[l]));
    if (l < variationQualities.size())
        set(variation, "score", qualityToText(variationQualities[l]));
    // The settings the variation was generated with, so that activating it after
    // a reload still brings its own form, tempo and sounds (older readers ignore them).
    if (l < variationContexts.size() && variationContexts[l].recorded
        && variationContexts[l].scoreFingerprint == scoreFingerprint(variationScores[l]))
        writeVariationContext(variation, variationContexts[l]);
    // Without notes the element ends here, with its attributes alone; controller lanes are left
    // out along with the notes.
    if (! withNotes || l >= variationScores.size())
        return variation;

    const auto& vScore = variationScores[l];
    for (size_t k = 0; k < vScore.size(); ++k)
    {
        if (vScore[k].empty())
            continue;
        juce::ValueTree vPart("VParte");
        set(vPart, "index", (int) k);
        set(vPart, "notes", notesToText(vScore[k]));
        variation.appendChild(vPart, nullptr);
    }
    if (l < variationLanes.size())
        writeCcLanes(variationLanes[l], "VCC", variation);
    return variation;
}

juce::ValueTree TessaranProcessor::writeProjectTree() const { return writeProjectTree(true); }

// Takes one consistent picture of the project, since the lock is held from the first attribute to
// the last child. With `withVariations` false no variation elements are written, while the active
// variation's number is still stored among the settings.
juce::ValueTree TessaranProcessor::writeProjectTree(bool withVariations) const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));

    juce::ValueTree tree(rootType);
    // Records which numbering the part indices in this tree use; migratePartIndex leaves indices
    // of this version as they are.
    tree.setProperty("partesVersion", currentPartsVersion, nullptr);
    tree.setProperty("mapaPercusion", mapaPercusionToText(mapaPercusion), nullptr);
    writeSettings(*this, tree);
    tree.appendChild(windowTree(*this), nullptr);
    // The learned style comes from the shared model instance, not from a member of this processor.
    tree.setProperty("adaptive", juce::String(engine::LearnedStyleModel::instance().toText()), nullptr);
    writeBounceSettings(bounceSettings, tree);
    writeForms(*this, tree);

    tree.appendChild(melodyTree(melody), nullptr);
    // Every part gets an element, even a silent one, because it also carries the part's sounds,
    // articulation and gain.
    for (int k = 0; k < engine::numParts; ++k)
        tree.appendChild(partTree(*this, k), nullptr);
    writeCcLanes(ccLanes, "CCs", tree);
    if (withVariations)
        for (size_t l = 0; l < variationScores.size(); ++l)
            tree.appendChild(writeVariationTree(l, true), nullptr);
    for (const auto& imported : importedParts)
        tree.appendChild(importedPartTree(imported), nullptr);
    return tree;
}
