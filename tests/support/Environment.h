#pragma once
/*  Portable helpers for test programs: environment variables, a fresh
    temporary folder and running a child process, on Linux and on Windows
    (where the tests run under Wine). UTF-8 everywhere.
*/
#include <string>
#include <vector>

namespace testing_support
{
/** Sets (or with `value` null, removes) an environment variable of this process, so that
    the C library's getenv, the system's own lookups and child processes all see it. */
void setEnvironment(const char* name, const char* value);
inline void unsetEnvironment(const char* name) { setEnvironment(name, nullptr); }

/** A new, empty folder in the system's temporary folder whose name starts with `prefix`. */
std::string makeTemporaryFolder(const std::string& prefix);

/** The id of this process. */
unsigned long processId();

/** The path of this test program. */
std::string currentProgramPath();

/** Runs `program` with `arguments` (and this process's environment), waits for it and
    returns its exit code; -1 when it could not be started. */
int runChildProcess(const std::string& program, const std::vector<std::string>& arguments);
}
