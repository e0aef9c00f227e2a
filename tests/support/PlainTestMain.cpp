/*
 * Runs the gtest cases in a temporary home, without starting JUCE.
 */
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing_support::installTemporaryHome();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
