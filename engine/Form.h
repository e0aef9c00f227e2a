#pragma once
/*  Forms: the skeleton of a piece, an ordered list of sections.

    Seccion  one section (bars, transposition, texture level, soloist, dynamics,
             tempo, metre, mode); a section made without values is "A", 8 bars,
             balanced texture, no soloist.
    Form     a name and its sections; the one-line text form of the sections is
             stored in projects and recipes.

    Text form: sections joined by ";", each its ten fields name|bars|transp|
    intensity|solo|dyn|tempo|meterNum|meterDen|tonalidad joined by "|". A
    section name never holds ";" or "|": Seccion::setName (and formToText, for
    names assigned directly) replaces them by "," and "/", so the text always
    reads back to the same sections.

    Free functions over plain values; safe from any thread.
*/
#include "engine/Catalogues.h"
#include "engine/Metre.h"

#include <string>
#include <vector>

namespace engine
{
struct Seccion
{
    std::string name = "A";
    int bars = 8;
    int transp = 0;
    int intensity = 1;
    int solo = -1;
    int dyn = 0;
    int tempo = 0;
    int meterNum = 0;
    int meterDen = 0;
    int tonalidad = 0;

    /** Sets the name with ";" replaced by "," and "|" by "/". */
    void setName(const std::string& newName);
};

struct Form
{
    std::string name;
    std::vector<Seccion> sections;

    /** The ScaleType that section `section` (or -1: the piece's contrasting
        scale) uses when the piece's scale is `pieceScale`: a scale outside
        0..9 is returned unchanged; a section's tonalidad 1 gives the piece's
        scale, 2 the parallel one; otherwise the first middle section starting
        at 15 %..70 % of the bars, named unlike section 0 and without soloist,
        gets the parallel scale. */
    int scaleForSection(int section, int pieceScale) const;
};

/** A section name with ";" replaced by "," and "|" by "/". */
std::string sanitiseSectionName(const std::string& name);

/** The 7 built-in forms (names are translation keys). */
std::vector<Form> formPresets();

/** A copy whose section bars add up to totalBars where possible (each
    section at least 2 bars; the rounding difference lands on one section).
    Unchanged for totalBars <= 0, no sections or a bar sum <= 0. */
Form scaleFormToBars(const Form& form, int totalBars);

/** The one-line text form of the sections; empty for a form without sections. */
std::string formToText(const Form& form);

/** The sections read from text, every field clamped into its range (bars
    1..64, transp -12..12, intensity 0..2, solo -1..35, dyn 0..6, tempo
    0..240, meterNum/meterDen 0..32, tonalidad 0..2); pieces of fewer than 5
    fields are skipped; the name stays empty. At most maxFormSections
    sections are read. Never fails. */
Form formFromText(const std::string& text);

/** The framework's integer reading of a text: leading white space, an
    optional "-", digits up to the first other character, 0 without digits;
    saturates at the int range. */
int parseLeadingInt(const std::string& text) noexcept;
}
