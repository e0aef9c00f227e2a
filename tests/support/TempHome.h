#pragma once
/*  Every test program runs in a temporary HOME, so no test ever reads or
    writes the user's real settings, documents or downloaded banks.
    The folder is made before the first test and removed at exit. The locale
    variables are pinned too (LANG=C.UTF-8), so the "auto" language setting
    resolves the same way on every machine.
*/
#include <string>

namespace testing_support
{
/** Points HOME and the XDG folders at a fresh temporary folder; returns its path. */
std::string installTemporaryHome();

/** The temporary HOME of this test program. */
const std::string& temporaryHome();
}
