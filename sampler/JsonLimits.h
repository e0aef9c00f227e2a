#pragma once
/*  Checks of a JSON text before the framework's parser sees it. The parser
    recurses once per nesting level and accumulates a number's digits and
    exponent in fixed-width integers, so a hostile text could exhaust the stack
    or overflow; the bank mapping and the download catalogue are checked first.

    Pure functions; any thread.
*/
#include <juce_core/juce_core.h>

namespace sandrel
{
/** True when no object or array of the text nests deeper than `limit`. */
bool jsonNestingWithin(const juce::String& text, int limit);

/** True when no run of digits outside the text's strings is longer than `maxDigits`. */
bool jsonNumbersWithin(const juce::String& text, int maxDigits);

/** True when every run of digits outside the text's strings, read as a whole number, fits a
    signed 64-bit integer (the largest the framework's reader accumulates without overflow). */
bool jsonIntegersFitInt64(const juce::String& text);
}
