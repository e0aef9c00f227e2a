#pragma once
/*  ProjectTree: the stored form of one project, the juce::ValueTree
    "TessaranProject" that is the host state of the plug-in and the standalone
    program and the content of ".tessproj" files.

    The tree is written by TessaranProcessor::writeProjectTree (ProjectTree.cpp)
    and read by TessaranProcessor::readProjectTree (ProjectReader.cpp); these
    are the pieces both sides share:
    - the element and attribute names and the current part-layout version;
    - the text forms of the list-valued attributes ("mapaPercusion",
      "bounceAllowed", "equilibrio", "rangos", "eq", "bounceTechs",
      "bounceSpans", int lists, quality records) and the locale-free
      fixed-point numbers inside them;
    - migratePartIndex, the older part numberings;
    - storedText, which makes any byte string safe to keep in an XML attribute;
    - textFromBytes and parsePlainXml, the one way stored bytes become text
      and text becomes XML (host state, project files, the recipes file);
    - projectXmlFromText, the one way a project text becomes XML.
    The tables of each section's plain keys, walked by both sides, are in
    ProjectKeys.h; each side has one function per section of the tree.

    Attribute order is part of the format: the framework keeps attributes in
    the order they are first set, and the writer sets them in table order.

    Pure functions over values; any thread.
*/
#include "engine/ArrangementQuality.h"
#include "export/BounceSettings.h"
#include "export/PercussionMap.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace projectTree
{
/** The root type. Readers of host state and project files accept no other. */
inline const char* const rootType = "TessaranProject";

/** The version of the 36-part index layout that the writer stores ("partesVersion"). */
constexpr int currentPartsVersion = 4;

/** Highest variation index a reader accepts (so at most 65 variations). */
constexpr int maxVariationIndex = 64;

/** Upper bound of a note's start and of its duration after a load, so that a
    start plus a duration (plus any lead or offset the exports add) stays far
    inside the int range. */
constexpr int maxNoteTick = (1 << 29) - 1;

/** Upper bound of a melody's quarter-note beats per bar after a load. */
constexpr int maxMelodyBeats = 128;

//==============================================================================
// Numbers inside list texts

/** `value` with exactly `decimals` decimals (0..6), point as separator, minus
    sign for negatives, halves away from zero; independent of the C locale.
    A value that is not finite is written as 0. */
juce::String fixedDecimal(double value, int decimals);

/** `value` when finite, else `fallback`. */
inline double finiteOr(double value, double fallback) noexcept { return std::isfinite(value) ? value : fallback; }

//==============================================================================
// List forms (writer side)

/** All 60 entries "instrument/technique=note", instrument-major, joined by ",". */
juce::String mapaPercusionToText(const MapaPercusion& map);

/** "part:mask" for every entry, part = position, joined by ",". */
juce::String bounceAllowedToText(const std::vector<int>& masks);

/** "code:dB" (2 decimals) for every code whose value is not 0 (a NaN counts
    as not 0 and is written as 0.00), joined by ",". */
juce::String equilibrioToText(const std::vector<double>& balance);

/** "part:lowest:highest" for every part with a bound of 0 or more, joined by ",". */
juce::String rangosToText(const std::vector<Rango>& ranges);

/** "code:pasoAlto:cuerpoHz:cuerpoDb:brilloHz:brilloDb" (1 decimal each) for
    every code whose pasoAlto, cuerpoDb or brilloDb is not 0, joined by ",". */
juce::String eqToText(const std::vector<EqCorrection>& eq);

/** A technique name as it is stored inside "bounceTechs": every list
    separator (";" and ","), quote character (' and ") and TAB becomes a
    blank, then blanks at both ends are removed. The reader only matches the
    name by its letters, and these characters would otherwise split or quote
    the list. */
juce::String storedTechniqueName(const std::string& name);

/** Per part with a non-empty list: "part:" then "name<TAB>note" items joined
    by ","; the parts joined by ";". */
juce::String bounceTechsToText(const std::vector<TechniqueList>& techniques);

/** "part:bar:technique" for every span with technique 1 or more, part order
    then list order, joined by ";". */
juce::String bounceSpansToText(const std::vector<TramoList>& spans);

/** The ints joined by ",". */
juce::String intsToText(const std::vector<int>& values);

/** The nine quality values in their order, 6 decimals each, joined by ",". */
juce::String qualityToText(const engine::ArrangementQuality& quality);

/** The nine values of a "score" text when it has exactly nine items, else false
    and `out` untouched. Values that are not finite read as 0; all are limited
    to 0..1. */
bool qualityFromText(const juce::String& text, engine::ArrangementQuality& out);

//==============================================================================
// Part numbering

/** The current part index of `index` in the layout of "partesVersion"
    `version` (0..3; 0 and negatives use the 24-part table, 1 the 25-part, 2 the
    29-part, 3 the 31-part table). A negative index, or one at or past the
    table's length, comes back unchanged; versions 4 and above are the
    identity. */
int migratePartIndex(int index, int version) noexcept;

//==============================================================================
// Text and XML

/** A UTF-8 byte string as text that an XML attribute can hold: invalid UTF-8
    bytes become U+FFFD, and characters XML 1.0 cannot carry (control
    characters other than TAB, LF and CR, U+FFFE, U+FFFF) are dropped. */
juce::String storedText(const std::string& utf8);

/** Stored bytes as text, up to a first zero byte: a leading UTF-8 byte-order mark is skipped, and every byte
    that is not part of well-formed UTF-8 becomes U+FFFD, so no text built from a
    file or a host blob holds a stray continuation byte (the framework's string
    code would step back past the start of such a text). */
juce::String textFromBytes(const void* data, std::size_t size);

/** The deepest element nesting parsePlainXml accepts (the framework's parser recurses
    once per level; a project nests five deep, a recipes file four). */
constexpr int maxXmlNesting = 64;

/** Parses XML text that the program's own writer could have made. Gives null for text
    that is not well-formed XML, for a document type declaration (no entity is ever
    expanded and no external file read), for a processing instruction other than one
    leading XML declaration (the framework's parser can loop for ever on one), for a
    character reference that is cut short or names no character (the parser would read
    past the end of the text), and for elements nested deeper than maxXmlNesting. */
std::unique_ptr<juce::XmlElement> parsePlainXml(const juce::String& text);

/** Parses project XML text (parsePlainXml); null as well for any root other than
    "TessaranProject". */
std::unique_ptr<juce::XmlElement> projectXmlFromText(const juce::String& text);

/** Splits a stored list at one separator character, with optional quote characters
    between which the separator does not split (the quotes stay in the item); an empty
    text gives no item, as the framework's tokeniser does. Works on whole
    characters of the text and never reads outside it. */
juce::StringArray splitStoredList(const juce::String& text, juce::juce_wchar separator, const char* quotes);
} // namespace projectTree
