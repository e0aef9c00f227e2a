#pragma once
/*  ProjectKeys: the tables of stored keys that the project writer
    (writeProjectTree, ProjectTree.cpp) and the project reader
    (readProjectTree, ProjectReader.cpp) both walk, one table per section of
    the tree whose keys are plain values:
    - the editor state, element "Ventana" (ints and fractions with a range);
    - the base melody's settings, element "Melody" (ints; validateSettings
      brings them into range);
    - the player's mix levels, root attributes of the sample player;
    - the export settings, the root attributes of BounceSettings in stored
      order; list-valued keys name their writer here, and their readers sit in
      ProjectReader.cpp (they need the part numbering of the tree).

    Each entry holds the attribute name, the member it stands for, the value a
    reader takes when the attribute is absent and the range a read value is
    limited to. The writer sets the attributes in table order, and attribute
    order is part of the format (ProjectTree.h): entries are never reordered.

    Constant data; any thread.
*/
#include "engine/Scales.h"
#include "export/BounceSettings.h"
#include "processor/ProjectTree.h"
#include "processor/TessaranProcessor.h"

#include <atomic>
#include <limits>

namespace projectTree
{
/** One stored number of an `Owner` record: read, then limited to low..high. */
template <typename Owner, typename Value>
struct NumberKey
{
    const char* name;
    Value Owner::*field;
    Value absent;
    Value low;
    Value high;
};

/** No limit: a value limited later (validateSettings) or by a rule of its own. */
constexpr int lowestInt = std::numeric_limits<int>::min();
constexpr int highestInt = std::numeric_limits<int>::max();

//==============================================================================
// Editor state ("Ventana"): ints first, then the two fractions.

/** The phrase length ("frase") is 2, 4 or 8 bars; any other stored value reads as 4. */
inline const NumberKey<EditorSettings, int> windowIntKeys[] = {
    { "pestana", &EditorSettings::pestana, 0, 0, 5 },
    { "ancho", &EditorSettings::ancho, 680, 560, 4096 },
    { "alto", &EditorSettings::alto, 800, 620, 4096 },
    { "pista", &EditorSettings::pista, 10, 0, engine::numParts - 1 },
    { "parteBounce", &EditorSettings::parteBounce, 10, 0, engine::numParts - 1 },
    { "tonica", &EditorSettings::tonica, 0, 0, 11 },
    { "escala", &EditorSettings::escala, 0, 0, engine::numScaleTypes - 1 },
    { "frase", &EditorSettings::frase, 4, lowestInt, highestInt },
    { "densidad", &EditorSettings::densidad, 2, 1, 3 },
};

inline const NumberKey<EditorSettings, double> windowFractionKeys[] = {
    { "aleatoriedad", &EditorSettings::aleatoriedad, 0.5, 0.0, 1.0 },
    { "pasosSaltos", &EditorSettings::pasosSaltos, 0.7, 0.0, 1.0 },
};

//==============================================================================
// Base melody ("Melody"); its notes follow the keys.

inline const NumberKey<engine::Melody, int> melodyKeys[] = {
    { "ppq", &engine::Melody::ppq, 480, lowestInt, highestInt },
    { "beats", &engine::Melody::beats, 4, lowestInt, highestInt },
    { "bars", &engine::Melody::bars, 4, lowestInt, highestInt },
    { "scale", &engine::Melody::scale, 0, lowestInt, highestInt },
    { "root", &engine::Melody::root, -1, lowestInt, highestInt },
    { "timeNum", &engine::Melody::timeNum, 4, lowestInt, highestInt },
    { "timeDen", &engine::Melody::timeDen, 4, lowestInt, highestInt },
};

//==============================================================================
// Mix levels of the sample player (root attributes); a value that is not
// finite is written and validated as `absent`.

struct MixLevelKey
{
    const char* name;
    std::atomic<float> sandrel::MultiSampler::*field;
    double absent;
    double low;
    double high;
};

inline const MixLevelKey mixLevelKeys[] = {
    { "reverbMix", &sandrel::MultiSampler::reverbMix, 0.16, 0.0, 1.0 },
    { "masterGain", &sandrel::MultiSampler::masterGain, 1.0, 0.0, 2.0 },
    { "articulation", &sandrel::MultiSampler::releaseScale, 1.0, 0.2, 2.0 },
};

//==============================================================================
// Export settings (root attributes), in stored order.

/** A flag, an int limited to low..high, or a list whose text `toText` writes. */
struct BounceKey
{
    const char* name;
    bool BounceSettings::*flag;
    int BounceSettings::*number;
    int absent;
    int low;
    int high;
    juce::var (*toText)(const BounceSettings&);
};

constexpr BounceKey flagKey(const char* name, bool BounceSettings::*flag, bool absent)
{
    return { name, flag, nullptr, absent ? 1 : 0, 0, 1, nullptr };
}

constexpr BounceKey numberKey(const char* name, int BounceSettings::*number, int absent, int low, int high)
{
    return { name, nullptr, number, absent, low, high, nullptr };
}

constexpr BounceKey listKey(const char* name, juce::var (*toText)(const BounceSettings&))
{
    return { name, nullptr, nullptr, 0, 0, 0, toText };
}

inline const BounceKey bounceKeys[] = {
    flagKey("bounceSplit", &BounceSettings::bounceSplit, false),
    numberKey("bounceLead", &BounceSettings::bounceLead, 10, bounceLimits::minLead, bounceLimits::maxLead),
    numberKey("bounceDur", &BounceSettings::bounceDur, 20, bounceLimits::minDur, bounceLimits::maxDur),
    listKey("bounceAllowed", [](const BounceSettings& b) { return juce::var(bounceAllowedToText(b.bounceAllowed)); }),
    flagKey("bounceOneChannel", &BounceSettings::bounceOneChannel, false),
    numberKey("bounceVibratoCC", &BounceSettings::bounceVibratoCC, 21, bounceLimits::minVibratoCC, bounceLimits::maxVibratoCC),
    numberKey("bounceBendRange", &BounceSettings::bounceBendRange, 2, bounceLimits::minBendRange, bounceLimits::maxBendRange),
    flagKey("bounceCapa", &BounceSettings::bounceCapa, false),
    listKey("equilibrio", [](const BounceSettings& b) { return juce::var(equilibrioToText(b.equilibrio)); }),
    flagKey("equilibrioCC7", &BounceSettings::equilibrioCC7, false),
    listKey("rangos", [](const BounceSettings& b) { return juce::var(rangosToText(b.rangos)); }),
    listKey("eq", [](const BounceSettings& b) { return juce::var(eqToText(b.eq)); }),
    flagKey("ecualizar", &BounceSettings::ecualizar, true),
    listKey("bounceTechs", [](const BounceSettings& b) { return juce::var(bounceTechsToText(b.bounceTechs)); }),
    // Keyswitch note 0 is a note (older files stored 0 for none): always true when written.
    listKey("bounceTechsNota0", [](const BounceSettings&) { return juce::var(true); }),
    listKey("bounceSpans", [](const BounceSettings& b) { return juce::var(bounceSpansToText(b.bounceSpans)); }),
};
} // namespace projectTree
