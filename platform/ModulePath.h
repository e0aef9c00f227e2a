#pragma once
/*  The folder of the running program or plug-in module: the shared library
    that holds this code when it was loaded by a host, the executable otherwise.
*/
#include <string>

namespace platform
{
/** Absolute folder of the module that contains this function; empty when it cannot be told. */
std::string currentModuleFolder();
}
