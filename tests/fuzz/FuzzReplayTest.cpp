// Replays every kept fuzz input (tests/data/fuzz/<target>/: the seeds and each input
// that once crashed, hung or leaked) through its target in the normal build. Each
// must return, and within the fuzzers' hang limit.
#include "tests/fuzz/FuzzTarget.h"

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <chrono>

namespace
{
juce::File fuzzData() { return juce::File(TESSARAN_TEST_DATA).getChildFile("fuzz"); }

class FuzzReplay : public ::testing::TestWithParam<std::string>
{
};
} // namespace

// Checks both directions: a target without a folder would have nothing to replay, and a folder
// without a target would sit there unread.
TEST(FuzzReplayFolders, EveryTargetHasItsInputsAndEveryFolderATarget)
{
    const auto& targets = fuzzing::registeredTargets();
    // Targets register themselves during static initialisation, so one left out of the link simply
    // vanishes from the map; the fixed count exposes that.
    EXPECT_EQ(targets.size(), 11u);
    for (const auto& [name, function] : targets)
        EXPECT_TRUE(fuzzData().getChildFile(name).isDirectory()) << name;
    for (const auto& folder : fuzzData().findChildFiles(juce::File::findDirectories, false))
        EXPECT_EQ(targets.count(folder.getFileName().toStdString()), 1u) << folder.getFileName();
}

TEST_P(FuzzReplay, EveryKeptInputReturnsInTime)
{
    const auto& targets = fuzzing::registeredTargets();
    const auto it = targets.find(GetParam());
    ASSERT_NE(it, targets.end());

    auto files = fuzzData().getChildFile(GetParam()).findChildFiles(juce::File::findFiles, false);
    // The directory listing has no promised order. Sorting keeps runs repeatable, which matters
    // because some targets share one processor whose state carries over from file to file.
    files.sort();
    // Without this an empty folder would pass, as the loop would check nothing.
    ASSERT_FALSE(files.isEmpty());
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.getFileName());
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(it->second(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize()), 0);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // Checked after the call returns; an input taking 12 seconds fails here, yet the remaining
        // files are still replayed.
        EXPECT_LT(took.count(), 10.0);
    }
}

// A new target needs its name here as well, since the folder test does not look at this list. The
// lambda ends each test's name with the target, such as "sf2", instead of an index.
INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         ::testing::Values("host_state", "project_file", "recipes", "midi_import", "bank_mapping", "sf2", "sfz",
                                           "form_text", "learned_style", "bank_archive", "meter_state"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });
