#pragma once
/*  Windows test builds only: the declarations of POSIX shared memory, so that a test
    source whose other cases are portable compiles. The cases that map a block this way
    are Linux-only (tests/Windows.cmake names them) and never run here; the calls fail.
*/
#include <sys/types.h>
#define PROT_READ 1
#define PROT_WRITE 2
#define MAP_SHARED 1
#define MAP_FAILED ((void*) -1)
inline int shm_open(const char*, int, int) { return -1; }
inline int shm_unlink(const char*) { return -1; }
inline void* mmap(void*, size_t, int, int, int, long long) { return MAP_FAILED; }
inline int munmap(void*, size_t) { return -1; }
