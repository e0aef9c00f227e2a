#pragma once
/*  The keyswitch map file: a small text file, editable by hand, that carries
    the library-dependent export settings: the keyswitch note of every
    technique of every pitched part ("[keyswitches]"), the five notes of every
    percussion instrument ("[percusion]"), an optional range per pitched part
    ("[rangos]"), and the keys "antelacion" (keyswitch lead) and "duracion"
    (keyswitch length), in ticks.

        # comment
        antelacion = 10
        duracion = 20
        [keyswitches]
        0 Flautas 1+2: Legato=C-1; Long=C#-1; Pizzicato=-; Staccato=-; Con Sordino=-
        [percusion]
        Bass Drum: Golpe directo=C1; Golpe fuerte=C#1; ...
        [rangos]
        0 Flautas 1+2: desde=D3; hasta=-

    Note names are written with sharps (C3 = 60) and read by parseNoteName
    (flats, Spanish names and numbers too). The reader never fails as a whole:
    every problem becomes one error text "linea N: ..." (not translated) and
    the rest of the file is still read.

    KeyMapParse  what one reading found: the two keys (-1 = absent), the
                 accepted keyswitch, percussion and range entries in file
                 order, and the errors with their line numbers.

    Pure functions; any thread.
*/
#include "export/BounceSettings.h"
#include "export/PercussionMap.h"
#include "export/Techniques.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>
#include <vector>

struct KeyMapParse
{
    struct Keyswitch
    {
        int part = 0;
        int technique = 0; // 0-based index into the part's technique list
        int note = -1;     // -1 clears the keyswitch

        bool operator==(const Keyswitch& o) const noexcept
        {
            return part == o.part && technique == o.technique && note == o.note;
        }
    };
    struct Percussion
    {
        int instrument = 0;
        int hitKind = 0;
        int note = 0;

        bool operator==(const Percussion& o) const noexcept
        {
            return instrument == o.instrument && hitKind == o.hitKind && note == o.note;
        }
    };
    struct Range
    {
        int part = 0;
        int desde = -1;
        int hasta = -1;

        bool operator==(const Range& o) const noexcept { return part == o.part && desde == o.desde && hasta == o.hasta; }
    };

    int antelacion = -1;
    int duracion = -1;
    std::vector<Keyswitch> keyswitches;
    std::vector<Percussion> percussion;
    std::vector<Range> ranges;
    std::vector<std::string> errors;
    std::vector<int> errorLines; // the line of each error, index for index

    bool isEmpty() const noexcept
    {
        return keyswitches.empty() && percussion.empty() && ranges.empty() && antelacion < 0 && duracion < 0;
    }
    /** Number of distinct lines that gave at least one error. */
    int linesWithErrors() const;
};

namespace daw
{
/** Default file name of the map and the largest file the program reads as one (1 MiB). */
juce::String keyMapDefaultFileName();
} // namespace daw
constexpr std::size_t maxKeyMapFileBytes = 1024 * 1024;

namespace daw
{
/** The file text (UTF-8, line feeds). Parts 24..35 appear only in "[percusion]"; a part beyond
    the end of `rangos` is written unset. */
std::string writeKeyMapText(const std::vector<TechniqueList>& techniques, const MapaPercusion& map, int antelacion, int duracion,
                            const std::vector<Rango>& rangos);

/** Reads a file text (UTF-8, optional byte-order mark, LF or CR LF line ends); `numParts` is the
    number of technique lists (part numbers must be below it). */
KeyMapParse parseKeyMapText(const std::string& text, int numParts);

//==============================================================================
// The reader's helpers

/** Adds "linea " + line + ": " + message to the errors. */
void addKeyMapError(KeyMapParse& parse, int line, const std::string& message);

/** The text without blanks, tabs, CR and LF at both ends. */
std::string trimKeyMapText(const std::string& text);

/** Copy with ASCII A..Z in lower case (other bytes unchanged). */
std::string asciiLowerCase(const std::string& text);
} // namespace daw

/** One name=value item of an entry line. */
struct KeyMapPair
{
    std::string name;
    std::string value;
};

namespace daw
{
/** Splits the text after an entry's ":" at ";" into trimmed name=value pairs, empty items
    ignored; false when an item has no "=". */
bool splitKeyMapPairs(const std::string& text, std::vector<KeyMapPair>& pairs);

/** True when `text` is a run of 1 to 6 decimal digits; `value` gets its value. */
bool parseKeyMapDigits(const std::string& text, int& value) noexcept;
} // namespace daw

//==============================================================================
// Loading

/** What a load changes, applied to copies of the processor's settings. */
struct KeyMapApplication
{
    MapaPercusion map {};    // the map to store (normalised: no note twice in a row)
    bool mapChanged = false; // there was at least one percussion entry
};

namespace daw
{
/** Applies `parse` to `settings` (technique notes, ranges forced to 36 entries, lead and length
    above 0) and returns the percussion map to store, built from `currentMap`. */
KeyMapApplication applyKeyMapParse(const KeyMapParse& parse, BounceSettings& settings, const MapaPercusion& currentMap);

/** The status line of a load that applied `parse`; translated through `translate`. */
std::string keyMapLoadedMessage(const KeyMapParse& parse, const char* (*translate)(const char*) );

/** "" without errors, else " " + lines with errors + " líneas no se entienden; la primera: " + first error. */
std::string keyMapErrorSuffix(const KeyMapParse& parse, const char* (*translate)(const char*) );
} // namespace daw

/** Outcome of loading a map file: the status line and whether anything was changed. */
struct KeyMapLoadResult
{
    juce::String message;
    bool changed = false;
};

namespace daw
{
/** A file's bytes as UTF-8 text: UTF-8 (with or without byte-order mark) as it is, UTF-16 with
    a byte-order mark decoded, anything else that is not valid UTF-8 read as Latin-1; NUL bytes become blanks. */
std::string keyMapTextFromBytes(const juce::MemoryBlock& bytes);
} // namespace daw
