#pragma once
/*  What the fuzz targets share: the framework initialised once, a private
    temporary folder for the files a reader is given, and one processor that
    lives for the whole run (building one per input would dominate the time).

    In the libFuzzer build the first call also points HOME and the XDG folders
    at a fresh temporary folder, so a run never reads or writes the user's own
    settings, recipes or banks; the test programs already run in one.
*/
#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

class TessaranProcessor;

namespace fuzzing
{
/** Initialises the framework (message manager) once per process. */
void setUpOnce();

/** The run's own temporary folder (created on first use). */
const juce::File& workFolder();

/** Writes the bytes as `name` inside workFolder() (a plain write, no sync) and returns the file. */
juce::File writeInput(const juce::String& name, const void* data, std::size_t size);

/** The processor shared by the targets that read project data (created on first use). */
TessaranProcessor& sharedProcessor();
} // namespace fuzzing
