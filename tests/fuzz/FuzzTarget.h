#pragma once
/*  One fuzz target: a function that feeds arbitrary bytes to one reader.

    TESSARAN_FUZZ_TARGET(name) { ... } defines the function. In the libFuzzer
    build (tools/fuzz.sh, TESSARAN_LIBFUZZER defined) it becomes the program's
    LLVMFuzzerTestOneInput; in the normal build it is registered under its name,
    so the test suite replays every kept input (tests/data/fuzz/<name>/) through
    the same code. A target never writes outside its own temporary folder.
*/
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace fuzzing
{
using TargetFunction = int (*)(const std::uint8_t* data, std::size_t size);

/** Every target compiled into this program, by name. */
std::map<std::string, TargetFunction>& registeredTargets();

struct TargetRegistration
{
    TargetRegistration(const char* name, TargetFunction function) { registeredTargets()[name] = function; }
};
} // namespace fuzzing

#ifdef TESSARAN_LIBFUZZER
#define TESSARAN_FUZZ_TARGET(name)                                                                                               \
    static int fuzzTarget_##name(const std::uint8_t* data, std::size_t size);                                                    \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return fuzzTarget_##name(data, size); }  \
    static int fuzzTarget_##name(const std::uint8_t* data, std::size_t size)
#else
#define TESSARAN_FUZZ_TARGET(name)                                                                                               \
    static int fuzzTarget_##name(const std::uint8_t* data, std::size_t size);                                                    \
    static const fuzzing::TargetRegistration fuzzRegistration_##name(#name, fuzzTarget_##name);                                  \
    static int fuzzTarget_##name(const std::uint8_t* data, std::size_t size)
#endif
