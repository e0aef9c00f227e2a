// The sound-bank archive unpacker: any bytes as a downloaded archive (already past its size
// and hash checks), unpacked into a fresh folder of its own.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "sampler/DescargaBancos.h"

#include <atomic>

TESSARAN_FUZZ_TARGET(bank_archive)
{
    fuzzing::setUpOnce();
    const auto archive = fuzzing::writeInput("banco.zip", data, size);
    const auto destination = fuzzing::workFolder().getChildFile("banco");
    destination.deleteRecursively(false);
    destination.createDirectory();
    std::atomic<double> progress { 0.0 };
    const int result = sandrel::unpackBankArchive(
        archive, destination, [] { return false; }, progress);
    if (result != 0 && result != sandrel::downloadErrorUnpack)
        __builtin_trap(); // no other outcome exists without a stop request
    destination.deleteRecursively(false);
    return 0;
}
