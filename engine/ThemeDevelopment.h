#pragma once
/*  The two shapes drawn over a whole form before anything is arranged.

    IntensityCurve   one dramatic intensity 0..1 per bar of the form (section
                     dynamics or texture level mixed with an arch over the piece)
    developTheme     the base melody stated again and again over every section,
                     varied per section (literal, inversion, sequence,
                     retrograde) with its own rhythm factor, in the section's
                     mode and transposition: the guide line of part 16
    intensityAtBar   the texture level of the section holding a bar

    Free functions over plain records; the same input always gives the same
    output. No state; safe from any thread.
*/
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/Melody.h"
#include "engine/MusicRecords.h"

#include <vector>

namespace engine
{
/** Per-bar intensity 0..1 of the form, bars of all sections in form order. */
using IntensityCurve = std::vector<double>;

/** The level a section brings to the curve: from its dynamics when set
    (pp 0.08 .. ff 0.93), else from its texture level (0.22, 0.5, 0.82). */
double sectionLevel(const Seccion& section) noexcept;

/** The intensity of every bar of the form; empty without sections or when
    the sections' bars add up to 0 or less. */
IntensityCurve buildIntensityCurve(const Form& form);

/** The curve's value at a bar, `fallback` for a bar outside the curve. */
double intensityOrDefault(const IntensityCurve& curve, int bar, double fallback = 0.5) noexcept;

/** Rhythm factor of a variation type 0..3 (literal 1, inversion 2,
    sequence 0.5, retrograde 1.5); the type is the section index mod 4. */
double rhythmFactorForVariation(int variationType) noexcept;

/** The guide line: the melody developed over every section of the form on
    `grid` (buildBarGrid of the form with the melody's ppq and metre), in the
    key `key` (any integer, reduced to a pitch class). Part 16 notes, ordered
    by start, strictly monophonic, pitches 36..96, every note starting inside
    its statement. Empty when the melody has no notes. */
NoteList developTheme(const Melody& melody, const Form& form, const BarGrid& grid, int key);

/** The texture level (`intensity`) of the section whose bars contain `bar`;
    1 for a negative bar or one past the last section. */
int intensityAtBar(const Form& form, int bar) noexcept;
}
