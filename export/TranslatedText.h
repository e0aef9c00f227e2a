#pragma once
/*  The translator the export texts pass through, and the one call that applies it.

    The exporters write Spanish texts; the program hands them its tr to give the
    user's language. Without a translator, or when it has no text for one, the
    Spanish text stays.

    Pure; any thread.
*/
#include <string>

/** Translation of a Spanish user text (the program passes its tr); null means none. */
using TextTranslator = const char* (*) (const char*);

namespace daw
{
/** `text` through `translate`: the text itself without a translator or when it returns null. */
inline std::string translated(TextTranslator translate, const char* text)
{
    const char* result = translate != nullptr ? translate(text) : text;
    return result != nullptr ? result : text;
}
} // namespace daw
