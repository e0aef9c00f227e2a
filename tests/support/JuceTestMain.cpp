/*
 * Runs the gtest cases with JUCE started once around all of them: a global environment starts the
 * framework before the first test and shuts it down after the last.
 */
#include "tests/support/TempHome.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <memory>

namespace
{
/** Keeps the framework initialised (message manager, fonts, image codecs) for the whole run. */
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juce.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
};
}

int main(int argc, char** argv)
{
    // Comes before JUCE starts, which could otherwise look up folders under the real home.
    testing_support::installTemporaryHome();
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new JuceEnvironment());
    return RUN_ALL_TESTS();
}
