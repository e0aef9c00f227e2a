#pragma once
/*  The fixture of the tab controllers' tests: a real processor, in Spanish, whose undo steps
    are stamped by the test's own clock, and the controller under test on it.
*/
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include "tests/support/EnglishOff.h"

#include <gtest/gtest.h>

namespace controller_test
{
template <typename Controller>
struct ControllerTest : ::testing::Test
{
    ControllerTest()
    {
        setUseEnglish(false);
        processor.undoClock = [this] { return clock; };
    }

    int undoSteps()
    {
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        return static_cast<int>(processor.undoSnapshots.size());
    }
    /** Past the merge window of repeated steps. */
    void later() { clock += 5000; }

    testing_support::EnglishOff english;
    juce::uint32 clock = 500000;
    TessaranProcessor processor;
    Controller controller { processor };
};
}
