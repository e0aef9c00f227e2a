#pragma once
/*  File-system checks of the bank readers.

    Banks come from folders the user picked or downloaded, so the readers open
    only regular files (never a FIFO or a device node, which could block or
    never end) and the folder scan never follows a symbolic link (no loops, no
    escape out of the bank folder).

    Pure functions of the file system; any thread.
*/
#include <juce_core/juce_core.h>

#include <cstdint>

namespace sandrel
{

/** True when f names a regular file (a symbolic link counts when its target is one). */
bool isReadableRegularFile(const juce::File& f);

/** Every regular file below `folder` whose name ends in ".sfz" (any case), at any depth,
    without following symbolic links. Unordered. */
juce::Array<juce::File> findSfzFilesBelow(const juce::File& folder);

/** True when findSfzFilesBelow would find at least one file. */
bool sfzFolderHasSfzFile(const juce::File& folder);

} // namespace sandrel
