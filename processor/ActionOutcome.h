#pragma once
/*  ActionOutcome: what one action of a tab's controller did.

    Every tab controller (OrchestrateController.h and the other controllers in
    editor/, EquilibrioController.h in balance/) returns it: whether the action
    succeeded and the one sentence the tab's status line shows (empty: the
    status line is left as it is). A plain value, any thread.
*/
#include <juce_core/juce_core.h>

/** What an action did: ok, and the sentence for the status line (empty: nothing shown). */
struct ActionOutcome
{
    bool ok = false;
    juce::String status;
};
