/*
 * Supplies the starting technique list and maps free-form technique names onto its positions by
 * prefix.
 */
#include "export/Techniques.h"

#include <cstring>

namespace daw
{
TechniqueList defaultTechniques()
{
    return { { "Legato", -1 }, { "Long", -1 }, { "Pizzicato", -1 }, { "Staccato", -1 }, { "Con Sordino", -1 } };
}

// The result is 0-based, one less than the constants in techniquePosition. "Con Sordino" becomes
// "consordino", starts with "consord" and gives 4. An empty or unmatched name gives -1.
int parseTechniqueName(const std::string& name)
{
    std::string key;
    key.reserve(name.size());
    for (char c : name)
    {
        if (c == ' ' || c == '-' || c == '.' || c == '_')
            continue;
        key += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }

    struct Prefix
    {
        const char* text;
        int position;
    };
    // Tested in this order; the first prefix the name starts with decides.
    static const Prefix prefixes[] = {
        { "legato", 0 }, { "portamento", 0 }, { "slur", 0 },    { "pizz", 2 },    { "stacc", 3 },
        { "spicc", 3 },  { "marcato", 3 },    { "short", 3 },   { "consord", 4 }, { "sord", 4 },
        { "mute", 4 },   { "long", 1 },       { "largo", 1 },   { "sustain", 1 }, { "sus", 1 },
        { "normal", 1 }, { "vibrato", 1 },    { "tremolo", 1 }, { "arco", 1 },
    };
    // compare stops at the end of a shorter key, so "piz" does not match "pizz".
    for (const auto& p : prefixes)
        if (key.compare(0, std::strlen(p.text), p.text) == 0)
            return p.position;
    return -1;
}
} // namespace daw
