/*
 * Builds each folder from an environment variable when that holds an absolute path, else from the
 * home folder plus a fixed name. Nothing is created or checked for existence.
 */
#include "platform/UserFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace platform
{
namespace
{
std::string absoluteEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    return value;
}
}

std::string homeFolder()
{
    if (auto home = absoluteEnv("HOME"); ! home.empty())
        return home;
    // With HOME unset or relative, the user database gives the folder; "/tmp" stands in when it
    // has no entry.
    if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr)
        return pw->pw_dir;
    return "/tmp";
}

std::string userApplicationDataFolder()
{
    auto folder = absoluteEnv("XDG_CONFIG_HOME");
    return folder.empty() ? homeFolder() + "/.config" : folder;
}

std::string localApplicationDataFolder()
{
    auto folder = absoluteEnv("XDG_DATA_HOME");
    return folder.empty() ? homeFolder() + "/.local/share" : folder;
}

std::string documentsFolder()
{
    auto folder = absoluteEnv("XDG_DOCUMENTS_DIR");
    return folder.empty() ? homeFolder() + "/Documents" : folder;
}
}
