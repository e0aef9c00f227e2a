#pragma once
/*  Windows test builds only: the declarations of the POSIX file-size limit, so that a
    test source whose other cases are portable compiles. The cases that set a limit are
    Linux-only (tests/Windows.cmake names them) and never run here; the calls fail.
*/
#define RLIMIT_FSIZE 1
typedef unsigned long long rlim_t;
struct rlimit
{
    rlim_t rlim_cur;
    rlim_t rlim_max;
};
inline int getrlimit(int, struct rlimit*) { return -1; }
inline int setrlimit(int, const struct rlimit*) { return -1; }
