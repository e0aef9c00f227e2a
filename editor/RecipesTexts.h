#pragma once
/*  The Recipes tab's texts and its choice of the shown recipe, as pure
    functions: the details of a recipe, the help text, and which list entry
    stays shown after the list was rebuilt. Any thread.
*/
#include "processor/ProcessorRecords.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace recipestab
{
/** What a recipe holds: its summary line, one line per section and the mix line. */
juce::String detailText(const Recipe& recipe);

/** The tab's help text, every piece translated on its own. */
juce::String helpText();

/** The entry to show after the list was rebuilt: the entry shown before when it still
    carries the name it was shown with (so of two recipes with one name the one the user
    chose stays chosen), else the first entry of that name, else -1. */
int indexAfterRefresh(const std::vector<juce::String>& names, int shownIndex, const juce::String& shownName);
}
