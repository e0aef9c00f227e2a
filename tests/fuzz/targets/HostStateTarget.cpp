// Host state: any bytes a host hands back as the plug-in's state, then the
// state written from what was read, read again.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "processor/TessaranProcessor.h"

TESSARAN_FUZZ_TARGET(host_state)
{
    auto& processor = fuzzing::sharedProcessor();
    processor.setStateInformation(data, static_cast<int>(size));
    juce::MemoryBlock written;
    processor.getStateInformation(written);
    processor.setStateInformation(written.getData(), static_cast<int>(written.getSize()));
    return 0;
}
