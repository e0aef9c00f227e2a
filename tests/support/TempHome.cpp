#include "tests/support/TempHome.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace testing_support
{
namespace
{
std::string& homePath()
{
    static std::string path;
    return path;
}

void removeHome()
{
    std::error_code ignored;
    if (! homePath().empty())
        std::filesystem::remove_all(homePath(), ignored);
}
}

std::string installTemporaryHome()
{
    if (! homePath().empty())
        return homePath();

    std::string pattern = (std::filesystem::temp_directory_path() / "tessaran-test-home-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a temporary HOME");

    homePath() = pattern;
    setenv("HOME", pattern.c_str(), 1);
    for (const char* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_CACHE_HOME",
                              "KESTRIX_CATALOGO", "GRAVELLO_SIN_DESCARGADOS" })
        unsetenv(name);
    // A fixed locale: "auto" language then resolves the same way on every machine (English).
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "C.UTF-8", 1);
    std::atexit(removeHome);
    return pattern;
}

const std::string& temporaryHome() { return homePath(); }
}
