#pragma once
/*  The user's special folders: on Linux following the XDG base-directory rules,
    on Windows the known folders (the places the framework's special locations give).

    userApplicationData: roaming settings ("Tessaran" keeps its language file,
                         recipes and settings below it): $XDG_CONFIG_HOME or ~/.config;
                         Windows %APPDATA%, else the roaming application data folder
    localApplicationData: per-machine data (downloaded sound banks):
                         $XDG_DATA_HOME or ~/.local/share;
                         Windows %LOCALAPPDATA%, else the local application data folder
    documents:           $XDG_DOCUMENTS_DIR or ~/Documents; Windows the Documents folder
                         (the Documents folder of %USERPROFILE% when that names another
                         profile than the system's)
    home:                $HOME; Windows %USERPROFILE%, else the profile folder
    Relative values of the variables are ignored, as the XDG rules ask. Paths are UTF-8.
*/
#include <string>

namespace platform
{
std::string homeFolder();
std::string userApplicationDataFolder();
std::string localApplicationDataFolder();
std::string documentsFolder();
}
