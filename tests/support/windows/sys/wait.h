#pragma once
/*  Windows test builds only: the declarations of waiting for a forked child, so that a
    test source whose other cases are portable compiles. The cases that fork are
    Linux-only (tests/Windows.cmake names them) and never run here; the calls fail.
*/
#include <sys/types.h>
inline int waitpid(int, int*, int) { return -1; }
#ifndef WIFEXITED
#define WIFEXITED(status) (((status) &0x7f) == 0)
#define WEXITSTATUS(status) (((status) >> 8) & 0xff)
#endif
#define WIFSIGNALED(status) 0
#define WTERMSIG(status) 0
