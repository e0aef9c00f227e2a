#pragma once
/*  The header block of the generation report: style, key, form, tempo with
    bars and approximate duration, the orchestral template, and one line per
    section with its bars, key and chord symbols.

    SectionChordLine    the chord symbols of one section
    chordRootName       letter name of a pitch class ("C" .. "B", flats for
                        the black keys but C# and F#)
    chordSymbol         root, "m" for minor, "7"/"maj7" for a coloured chord
    sectionChordLines   the chords of a progression grouped by section
    buildReportHeader   the header text; every fixed fragment passes through tr

    The generation's report stage joins this block with the rest of the report.
    Free functions; any thread (tr's contract). Chord symbols and numbers are
    never translated. Its functions are in namespace tessaran.
*/
#include "engine/Form.h"
#include "engine/Harmony.h"

#include <string>
#include <vector>

struct SectionChordLine
{
    std::string name;
    int bars = 0;
    int key = 0;
    std::vector<std::string> chords;
};

namespace tessaran
{
/** "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" for the pitch
    class of any integer. */
std::string chordRootName(int pitchClass);

/** Root name, "m" when minor, then with colour "7" for minor or dominant
    chords and "maj7" otherwise: C, Am, G7, Am7, Fmaj7. */
std::string chordSymbol(const engine::Chord& chord);

/** One line per section: its name, bars, key (piece key plus transp, 0..11)
    and the symbols of the chords starting inside it, immediate repeats
    dropped. Chords are consumed in list order (the progression is ordered by
    start); one that starts before the section it would fall in is passed
    over. The bar grid is built from the form with the given ppq and default
    metre. */
std::vector<SectionChordLine> sectionChordLines(const engine::Form& form, int key, const std::vector<engine::Chord>& chords,
                                                int ppq, int defaultNum, int defaultDen);

/** The header text (UTF-8). The tempo line is left out for a tempo below 1,
    the template line for an empty template; the duration is rounded to whole
    seconds (halves up) and written m:ss. The key reads minor for the
    minor-like scale types (isMinorScale). */
std::string buildReportHeader(const std::string& styleName, const engine::Form& form, int key,
                              const std::vector<SectionChordLine>& lines, int tempo, double durationSeconds,
                              const std::string& templateText, int scaleType);

/** Whole seconds (halves up) as "%d:%02d": 59.6 -> "1:00", 3599.5 -> "60:00". */
std::string formatDuration(double seconds);
} // namespace tessaran
