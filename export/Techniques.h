#pragma once
/*  Playing techniques and technique spans of the DAW export.

    Technique  one playing technique of a part: a free name and the keyswitch
               note that selects it in the user's sample library (-1 none).
               A part's techniques form an ordered list; a technique is named
               by its 1-based position in that list.
    Tramo      a technique span: from bar `fromBar` (0-based) on, the part
               plays `technique` (1-based; 0 or less leaves the choice to the
               note's articulation). A part's spans are kept in ascending
               `fromBar`; the span in force at a bar is the last one at or
               below it.

    Pure values and functions; any thread.
*/
#include <string>
#include <vector>

struct Technique
{
    std::string name;
    int note = -1;

    bool operator==(const Technique& o) const noexcept { return name == o.name && note == o.note; }
    bool operator!=(const Technique& o) const noexcept { return ! (*this == o); }
};

struct Tramo
{
    int fromBar = 0;
    int technique = 0;

    bool operator==(const Tramo& o) const noexcept { return fromBar == o.fromBar && technique == o.technique; }
    bool operator!=(const Tramo& o) const noexcept { return ! (*this == o); }
};

using TechniqueList = std::vector<Technique>;
using TramoList = std::vector<Tramo>;

/** Positions (1-based) of the default list that the track plan picks by articulation. */
namespace techniquePosition
{
constexpr int legato = 1;
constexpr int longNotes = 2;
constexpr int pizzicato = 3;
constexpr int staccato = 4;
constexpr int conSordino = 5;
}

namespace daw
{
/** The list every part starts with: Legato, Long, Pizzicato, Staccato, Con Sordino, none with a keyswitch. */
TechniqueList defaultTechniques();

/** 0-based position in defaultTechniques() that a technique or articulation name stands for, or -1.
    Blanks, '-', '.' and '_' are ignored and ASCII letters compared in lower case, by prefix. */
int parseTechniqueName(const std::string& name);
} // namespace daw
