/*
 * Asks the dynamic loader which file holds this very function, resolves that file's links and cuts
 * off its name.
 */
#include "platform/ModulePath.h"

#include <dlfcn.h>
#include <climits>
#include <cstdlib>

namespace platform
{
std::string currentModuleFolder()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&currentModuleFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};

    char resolved[PATH_MAX];
    std::string path = realpath(info.dli_fname, resolved) != nullptr ? std::string(resolved) : std::string(info.dli_fname);
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return {};
    // A module directly in the root keeps the slash: "/x.so" gives "/".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}
}
