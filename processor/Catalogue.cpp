/*
 * Looks up the engine's names in the translator at each call and keeps no translated copy.
 */
#include "processor/Catalogue.h"

#include "engine/Catalogues.h"
#include "engine/Scales.h"
#include "translation/Translation.h"

namespace tessaran
{
juce::String partLabel(int part) { return trString(engine::partName(part).c_str()); }

juce::StringArray scaleNames()
{
    juce::StringArray names;
    for (const auto& name : engine::scaleNames())
        names.add(trString(name.c_str()));
    return names;
}

std::string translateText(const char* spanish)
{
    // A null argument never reaches tr, and a null result becomes an empty string.
    const char* text = spanish != nullptr ? tr(spanish) : nullptr;
    return text != nullptr ? std::string(text) : std::string();
}
} // namespace tessaran
