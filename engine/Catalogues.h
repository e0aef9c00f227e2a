#pragma once
/*  The built-in vocabulary of the whole program: the 36 parts of the orchestra
    with their playable ranges, the 23 styles (tempo range, length factor,
    ensemble, band flag), the default preset program of each part, the base
    duration of the preset forms, the dynamic marks, texture levels,
    percussion instrument names, pitch-class and MIDI note names, and the
    range lookup that combines the built-in range with the user's own range.

    A stored integer (part index, style, dynamic) means the row of these tables
    with that index. Display names are returned as their untranslated Spanish
    keys; the processor passes them through its translator before showing them
    (the engine links no translator). The scale catalogue lives in Scales.h.

    Constant data and pure functions; safe from any thread.
*/
#include "engine/MusicRecords.h"

#include <string>
#include <utility>
#include <vector>

namespace engine
{
//==============================================================================
// Counts and limits

constexpr int numPitchedParts = 24;          ///< parts 0..23 (16 is the guide melody)
constexpr int numPercussionInstruments = 12; ///< parts 24..35
constexpr int numStyles = 23;                ///< Style 0..22
constexpr int numDynamics = 7;               ///< 0 auto, 1 pp .. 6 ff
constexpr int numLegacyParts = 24;           ///< the older numbering of the style ensembles

/** Upper bounds of values that stored data can fill. Readers clamp to them so
    that no int arithmetic on ticks overflows. */
constexpr int maxPpq = 32767;        ///< ticks per quarter (the MIDI file limit)
constexpr int maxSectionBars = 64;   ///< bars of one section
constexpr int maxFormSections = 256; ///< sections of one form
constexpr int maxMelodyBars = 1024;  ///< bars of a base melody
constexpr int maxMetreValue = 32;    ///< numerator and denominator of a metre
constexpr int maxTempo = 240;        ///< bpm
constexpr int minTempo = 40;         ///< bpm of a timeline entry

/** TextureLevel: -1 auto (project target only), 0 air, 1 balanced, 2 tutti.
    The same numbers are a section's intensity. */
enum TextureLevel : int
{
    textureAuto = -1,
    textureAir = 0,
    textureBalanced = 1,
    textureTutti = 2
};

//==============================================================================
// Parts

/** One row of the part catalogue. `name` is the Spanish key (UTF-8). */
struct ParteInfo
{
    const char* name;
    int index;
    int low;  ///< lowest playable MIDI note (inclusive)
    int high; ///< highest playable MIDI note (inclusive)
};

/** The 36 rows of the part catalogue, in index order. */
extern const ParteInfo partTable[numParts];

/** The user's range of one part (project key "rangos"): lowest and highest
    allowed MIDI note, -1 meaning the catalogue's bound. Not reordered: desde
    may be above hasta. */
struct Rango
{
    int desde = -1;
    int hasta = -1;

    bool operator==(const Rango& o) const noexcept { return desde == o.desde && hasta == o.hasta; }
    bool operator!=(const Rango& o) const noexcept { return ! (*this == o); }
};

/** The row's name for 0..35, else "Pista " and the number ("Pista -1").
    Untranslated (project state, calibration file, keyswitch map, DAW export).
    The display name (partLabel) is the translator applied to this whole text. */
std::string partName(int part);

/** The percussion instrument's name without the "Percusión: " prefix, 0..11
    ("Bass Drum" .. "Tam Tam"); "Percusion" for any other number. Untranslated. */
std::string percussionInstrumentName(int instrument);

/** The part's playable range: (24, 103) for a negative part or a part without
    catalogue row, else the row's (low, high); then, when the part has an
    element in `user`, each bound of 0 or more replaces the catalogue's.
    The pair is returned as it is: low may be above high. Callers that clamp
    into a range order the pair first (see orderedRange). */
std::pair<int, int> effectivePartRange(int part, const std::vector<Rango>& user);

/** The pair ordered so that first <= second. */
std::pair<int, int> orderedRange(std::pair<int, int> range) noexcept;

/** Today's part index of a legacy 24-part number, -1 outside 0..23. */
int legacyPartIndex(int legacy) noexcept;

//==============================================================================
// Styles

/** The stored (untranslated, accent-free) name; "Desconocido" outside 0..22.
    Every name except "Scherzo", "Solo", "Blues", "Folk" and "Funk" is a
    translation key. */
std::string styleName(int style);

/** Tempo range (min, max) in bpm, both inclusive; (90, 110) outside 0..22. */
std::pair<int, int> styleTempoRange(int style);

/** Factor on the form's base duration; 1.0 outside 0..22. */
double styleLengthFactor(int style);

/** True exactly for the band styles 15..21. */
bool isBandStyle(int style) noexcept;

/** The style's ensemble in legacy 24-part numbering; 0..15 outside 0..22. */
std::vector<int> styleEnsembleTemplate(int style);

/** The style's own ensemble: sorted part indices built from the template
    (legacy 6 also brings the tuba 7, legacy 9 the piano 10). */
std::vector<int> styleEnsemble(int style);

/** Default preset program of a part for a style and texture level (used
    when automatic instruments are on); 1 for a part outside 0..35. */
int defaultProgramForPart(int part, int style, int level);

/** Base duration in seconds of preset form 0..6 (75, 480, 300, 240, 210,
    180, 300); 120 for any other number. */
double formBaseSeconds(int form) noexcept;

//==============================================================================
// Dynamics and names

/** The 7 dynamic marks "auto", "pp", "p", "mp", "mf", "f", "ff" (not translated). */
std::vector<std::string> dynamicNames();

/** Solfège name of the pitch class ("Do" .. "Si"), any integer reduced into
    0..11 first (-1 gives "Si"). Untranslated; all twelve are translation keys. */
std::string pitchClassName(int pitch);

/** Sharp name and octave note / 12 - 2 for 0..127 ("C-2", "C3" = 60, "G8");
    empty for any other number. */
std::string midiNoteName(int note);

/** Pitch class 0..11 of any integer (non-negative remainder). */
constexpr int pitchClassOf(int pitch) noexcept { return ((pitch % 12) + 12) % 12; }
}
