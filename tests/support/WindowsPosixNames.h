#pragma once
/*  Included first into every test source of the Windows build.
    - setenv and unsetenv, on top of the portable helpers (tests/support/Environment.h):
      the portable tests use them to change their environment.
    - Declarations of the POSIX calls that Linux-only cases use (FIFOs, symbolic links,
      fork, the file-size limit; see also tests/support/windows/sys/): the sources that
      hold them compile, the Linux-only cases are named in tests/Windows.cmake and never
      run here, and every one of these calls fails.
*/
#if defined(_WIN32) && defined(__cplusplus)
#include "tests/support/Environment.h"
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>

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

inline int mkfifo(const char*, int) { return -1; }
inline int symlink(const char*, const char*) { return -1; }
inline int fork() { return -1; }
inline unsigned getuid() { return 0; }
inline int fchmod(int, int) { return -1; }
#ifndef WIFEXITED
#define WIFEXITED(status) (((status) &0x7f) == 0)
#define WEXITSTATUS(status) (((status) >> 8) & 0xff)
#endif
#ifndef SIGXFSZ
#define SIGXFSZ 25
#endif
#endif
