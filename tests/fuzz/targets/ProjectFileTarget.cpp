// Project files: any bytes as a ".tessproj" file the user opens.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "processor/TessaranProcessor.h"

TESSARAN_FUZZ_TARGET(project_file)
{
    auto& processor = fuzzing::sharedProcessor();
    processor.loadProjectFile(fuzzing::writeInput("proyecto.tessproj", data, size));
    return 0;
}
