#pragma once
/*  The catalogue texts as the user sees them: the engine's part and scale
    names passed through the translator.

    partLabel   the display name of a part (the whole partName text looked up)
    scaleNames  the 13 scale names, translated at the moment of the call

    The user's own part ranges are read through TessaranProcessor::getRangos.
    Any thread (tr's contract). Its functions are in namespace tessaran.
*/
#include <juce_core/juce_core.h>

#include <string>

namespace tessaran
{
/** tr of the whole engine::partName text: "Cellos" for 14 in English; a
    "Pista " name of a number outside 0..35 is no key and stays Spanish. */
juce::String partLabel(int part);

/** The 13 scale names in ScaleType order, each passed through tr ("Blues"
    and "Whole tone" read the same in both languages). */
juce::StringArray scaleNames();

/** tr of a UTF-8 text as a std::string: the translator the engine's text
    builders take (engine::TextTranslator). */
std::string translateText(const char* spanish);
} // namespace tessaran
