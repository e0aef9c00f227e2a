// The operating-system stand-ins: locale code, module folder, special folders
// and named shared memory between processes.
#include "platform/ModulePath.h"
#include "platform/NamedSharedMemory.h"
#include "platform/PlatformLocale.h"
#include "platform/SpecialFolders.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** Sets the three locale variables for one test and restores them afterwards. */
class LocaleVariables
{
public:
    LocaleVariables()
    {
        for (int i = 0; i < 3; ++i)
            if (const char* v = std::getenv(names[i]))
                saved[i] = v, had[i] = true;
    }
    ~LocaleVariables()
    {
        for (int i = 0; i < 3; ++i)
            had[i] ? setenv(names[i], saved[i].c_str(), 1) : unsetenv(names[i]);
    }
    void set(const char* all, const char* messages, const char* lang)
    {
        const char* values[] = { all, messages, lang };
        for (int i = 0; i < 3; ++i)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
    }

private:
    const char* names[3] = { "LC_ALL", "LC_MESSAGES", "LANG" };
    std::string saved[3];
    bool had[3] = {};
};
}

TEST(PlatformLocale, ReadsTheFirstLocaleVariableThatIsSet)
{
    LocaleVariables restore;
    struct Case { const char* all; const char* messages; const char* lang; const char* code; };
    const Case cases[] = {
        { nullptr, nullptr, "es_ES.UTF-8", "es" },
        { nullptr, nullptr, "de_DE@euro", "de" },
        { nullptr, "eu_ES", "en_GB", "eu" },
        { "fr.UTF-8", "eu_ES", "en_GB", "fr" },
        { "", "", "pt_BR", "pt" },
        { nullptr, nullptr, "C", nullptr },
        { nullptr, nullptr, "POSIX", nullptr },
        { nullptr, nullptr, nullptr, nullptr },
    };
    for (const auto& c : cases)
    {
        restore.set(c.all, c.messages, c.lang);
        const auto code = platform::userLanguageCode();
        if (c.code == nullptr)
            EXPECT_FALSE(code.has_value()) << (c.lang ? c.lang : "(unset)");
        else
            EXPECT_EQ(code.value_or("?"), c.code);
    }
}

TEST(SpecialFolders, FollowHomeAndAbsoluteXdgVariablesOnly)
{
    const auto& home = testing_support::temporaryHome();
    EXPECT_EQ(platform::homeFolder(), home);
    EXPECT_EQ(platform::userApplicationDataFolder(), home + "/.config");
    EXPECT_EQ(platform::localApplicationDataFolder(), home + "/.local/share");
    EXPECT_EQ(platform::documentsFolder(), home + "/Documents");

    setenv("XDG_CONFIG_HOME", "/tmp/elsewhere", 1);
    setenv("XDG_DATA_HOME", "relative/path", 1);
    EXPECT_EQ(platform::userApplicationDataFolder(), "/tmp/elsewhere");
    EXPECT_EQ(platform::localApplicationDataFolder(), home + "/.local/share");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
}

TEST(ModulePath, IsTheFolderOfThisTestProgram)
{
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    std::string exe(self);
    EXPECT_EQ(platform::currentModuleFolder(), exe.substr(0, exe.find_last_of('/')));
}

TEST(NamedSharedMemory, IsSharedBetweenProcessesAndStartsZeroed)
{
    const std::string name = "TessaranTestBlock" + std::to_string(getpid());
    platform::NamedSharedMemory::unlink(name);
    {
        platform::NamedSharedMemory block(name, 26632);
        ASSERT_TRUE(block.isValid());
        auto* bytes = static_cast<unsigned char*>(block.getData());
        for (size_t i = 0; i < block.getSize(); ++i)
            ASSERT_EQ(bytes[i], 0u);

        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // A separate process opens the block by name and writes into it.
            platform::NamedSharedMemory other(name, 26632);
            if (! other.isValid())
                _exit(2);
            std::memcpy(other.getData(), "MED3", 4);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(std::memcmp(block.getData(), "MED3", 4), 0);
    }
    // A later opening still finds what was written.
    platform::NamedSharedMemory again(name, 26632);
    ASSERT_TRUE(again.isValid());
    EXPECT_EQ(std::memcmp(again.getData(), "MED3", 4), 0);
    platform::NamedSharedMemory::unlink(name);
}

TEST(NamedSharedMemory, RefusesAZeroSize)
{
    platform::NamedSharedMemory block("TessaranTestEmpty", 0);
    EXPECT_FALSE(block.isValid());
}
