#pragma once
/*  Included first into every test source of the Windows build: the two POSIX
    calls the portable tests use to change their environment, on top of the
    portable helpers (tests/support/Environment.h).
*/
#if defined(_WIN32) && defined(__cplusplus)
 #include "tests/support/Environment.h"

inline int setenv(const char* name, const char* value, int /*overwrite*/)
{
    testing_support::setEnvironment(name, value);
    return 0;
}

inline int unsetenv(const char* name)
{
    testing_support::unsetEnvironment(name);
    return 0;
}
#endif
