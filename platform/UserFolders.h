#pragma once
/*  The user's special folders, following the XDG base-directory rules.

    userApplicationData: roaming settings ("Tessaran" keeps its language file,
                         recipes and settings below it): $XDG_CONFIG_HOME or ~/.config
    localApplicationData: per-machine data (downloaded sound banks):
                         $XDG_DATA_HOME or ~/.local/share
    documents:           $XDG_DOCUMENTS_DIR or ~/Documents
    Relative XDG values are ignored, as the XDG rules ask.
*/
#include <string>

namespace platform
{
std::string homeFolder();
std::string userApplicationDataFolder();
std::string localApplicationDataFolder();
std::string documentsFolder();
}
