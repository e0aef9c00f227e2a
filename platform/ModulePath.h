#pragma once
/*  The folder of the running program or plug-in module: the shared library (on
    Windows the DLL, found with GetModuleHandleExW from an address inside this code
    and GetModuleFileNameW) that holds this code when it was loaded by a host, the
    executable otherwise. UTF-8.
*/
#include <string>

namespace platform
{
/** Absolute folder of the module that contains this function; empty when it cannot be told. */
std::string currentModuleFolder();
}
