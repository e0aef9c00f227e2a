#include "sampler/DefaultBank.h"

#include "platform/UserFolders.h"
#include "tests/sampler/SamplerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace sandrel;
using namespace sampler_test;

namespace
{
juce::File localData() { return juce::File(juce::String(platform::localApplicationDataFolder())); }
juce::File userData() { return juce::File(juce::String(platform::userApplicationDataFolder())); }

/** Leaves the temporary HOME's data folders as it found them. */
struct CleanFolders
{
    CleanFolders() { clean(); }
    ~CleanFolders()
    {
        clean();
        unsetenv("GRAVELLO_SIN_DESCARGADOS");
    }
    static void clean()
    {
        for (const char* name : { "Gravello", "Sandrel" })
        {
            localData().getChildFile(name).deleteRecursively();
            userData().getChildFile(name).deleteRecursively();
        }
    }
};

juce::File touch(const juce::File& f)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText("x");
    return f;
}
}

TEST(DefaultBank, SearchOrder)
{
    CleanFolders guard;
    // Nothing of our own: the system's soundfont folder, its files in name order.
    EXPECT_EQ(findDefaultBankFile(), juce::File("/usr/share/sounds/sf2/FluidR3_GM.sf2"));

    // Any SF2 in a candidate folder before the system folder.
    const auto anyBank = touch(userData().getChildFile("Sandrel/zz.sf2"));
    EXPECT_EQ(findDefaultBankFile(), anyBank);

    // The orchestral bank by name wins over any other SF2; local data before user data.
    const auto userCopy = touch(userData().getChildFile("Sandrel/Sonatina_Symphonic_Orchestra.sf2"));
    EXPECT_EQ(findDefaultBankFile(), userCopy);
    const auto localCopy = touch(localData().getChildFile("Gravello/Sonatina_Symphonic_Orchestra.sf2"));
    EXPECT_EQ(findDefaultBankFile(), localCopy);

    // An installed download wins over every SF2 file; unmarked folders never count.
    const auto base = getBankBaseFolder();
    EXPECT_EQ(base, localData().getChildFile("Gravello/Bancos"));
    base.getChildFile("unfinished").createDirectory();
    EXPECT_EQ(findDefaultBankFile(), localCopy);
    touch(base.getChildFile("b/.instalado"));
    touch(base.getChildFile("A/.instalado"));
    EXPECT_EQ(findInstalledBankFolder(), base.getChildFile("A"));
    EXPECT_EQ(findDefaultBankFile(), base.getChildFile("A"));
    touch(base.getChildFile("Kestrix Orquesta/.instalado"));
    EXPECT_EQ(findInstalledBankFolder(), base.getChildFile("Kestrix Orquesta"));

    setenv("GRAVELLO_SIN_DESCARGADOS", "1", 1);
    EXPECT_EQ(findInstalledBankFolder(), juce::File());
    EXPECT_EQ(findDefaultBankFile(), localCopy);
}

TEST(DefaultBank, CandidateFoldersKeepTheirOrder)
{
    const auto list = defaultBankCandidateFolders();
    ASSERT_GE(list.size(), 10);
    EXPECT_EQ(list[0], localData().getChildFile("Gravello"));
    EXPECT_EQ(list[1], userData().getChildFile("Gravello"));
    EXPECT_EQ(list[2], juce::File("/usr/share/Gravello"));
    EXPECT_EQ(list[3], localData().getChildFile("Sandrel"));
    EXPECT_EQ(list[6], juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory());
    EXPECT_EQ(list.getLast(), juce::File("/usr/share/sounds/sf2"));
    EXPECT_FALSE(list.contains(juce::File("/")));
}
