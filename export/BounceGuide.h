#pragma once
/*  The bounce guide: a plain-text sheet of what the exported MIDI holds and
    how to set up the DAW for it. A header (track count, note names, vibrato
    and tuning lanes, exported and silent percussion), an aligned table with
    one row per DAW track of the plan (part, counted notes, register,
    velocities, articulation, channel, keyswitches) with the track's warnings
    under its row, and the numbered steps for the DAW.

    BounceGuideRow  the eight cell texts of one track in column order and the
                    track's warnings (identical warnings once, with a count).

    Widths are counted in characters (UTF-8 bytes that are not continuation
    bytes). User texts pass through the given translator; technique,
    articulation and percussion names are not translated.
    Pure functions; any thread.
*/
#include "export/BounceSettings.h"
#include "export/DawTrackPlan.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

struct BounceGuideRow
{
    std::vector<std::string> cells;
    std::vector<std::string> warnings;
};

namespace daw
{
/** The file name of the guide. */
juce::String bounceGuideFileName();

/** Characters of a UTF-8 text: its bytes outside 0x80..0xBF. */
int guideTextWidth(const std::string& text) noexcept;

/** The eight column titles, translated except "keyswitches". */
std::vector<std::string> bounceGuideTitles(TextTranslator translate);

/** Everything above the table. The settings' bounceSplit, bounceVibratoCC and bounceBendRange
    are read. An empty title leaves out the title line. */
std::string buildBounceGuideHeader(const std::vector<DawTrack>& tracks, const std::string& title, const BounceSettings& settings,
                                   TextTranslator translate);

/** One row per track in plan order; `summaries` is the keyswitch text per part (missing ones empty). */
std::vector<BounceGuideRow> buildBounceGuideRows(const std::vector<DawTrack>& tracks, const std::vector<std::string>& summaries,
                                                 TextTranslator translate);

/** The cells joined by " | ", each padded to its column's width but the row's last one. */
std::string formatGuideRow(const std::vector<int>& widths, const std::vector<std::string>& cells);

/** The whole guide (line feeds): header, titles, separator, rows with their warnings, steps
    (the three layer lines only with bounceCapa). */
std::string buildBounceGuideText(const std::vector<DawTrack>& tracks, const std::string& title, const BounceSettings& settings,
                                 const std::vector<std::string>& summaries, TextTranslator translate);
} // namespace daw
