/*
 * Scans a JSON text once without parsing it and gives up at the first character that breaks a
 * limit. One walker skips what lies inside strings and hands the other characters to a small
 * lambda, which tracks the bracket depth or the current run of digits.
 */
#include "sampler/JsonLimits.h"

namespace sandrel
{
namespace
{
/** Calls `visit` with every character outside the text's strings (quotes included as
    they open and close), and stops as soon as it returns false. */
template <typename Visit>
bool everyCharacterOutsideStrings(const juce::String& text, Visit&& visit)
{
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        if (! visit(c))
            return false;
    }
    return true;
}
}

bool jsonNestingWithin(const juce::String& text, int limit)
{
    int depth = 0;
    // The depth grows before it is compared, so with limit 1 the text [[ stops at its second
    // bracket.
    return everyCharacterOutsideStrings(text, [&depth, limit](juce::juce_wchar c) {
        if (c == '{' || c == '[')
            return ++depth <= limit;
        if (c == '}' || c == ']')
            --depth;
        return true;
    });
}

bool jsonNumbersWithin(const juce::String& text, int maxDigits)
{
    int run = 0;
    return everyCharacterOutsideStrings(text, [&run, maxDigits](juce::juce_wchar c) {
        // Anything but a digit ends the run: 1.25 counts as runs of 1 and 2.
        run = (c >= '0' && c <= '9') ? run + 1 : 0;
        return run <= maxDigits;
    });
}

bool jsonIntegersFitInt64(const juce::String& text)
{
    static constexpr char largest[] = "9223372036854775807"; // 2^63 - 1, 19 digits
    juce::String run;
    // Digit strings of equal length sort in numeric order, so 19 digits can be compared as text.
    const auto fits = [&run] { return run.length() < 19 || (run.length() == 19 && run.compare(largest) <= 0); };
    const bool all = everyCharacterOutsideStrings(text, [&run, &fits](juce::juce_wchar c) {
        if (c >= '0' && c <= '9')
        {
            run += juce::String::charToString(c);
            return run.length() <= 19;
        }
        const bool ok = fits();
        run.clear();
        return ok;
    });
    // A run that reaches the end of the text has no character after it to trigger the check.
    return all && fits();
}
}
