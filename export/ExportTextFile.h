#pragma once
/*  The text files of the DAW export ("orchestra_reaper.lua", "daw_map.csv",
    "LEEME.txt", "bounce.txt", the keyswitch map): UTF-8 without byte-order
    mark, CR LF line ends, and the target replaced as a whole through the
    project's safe file replacement (platform/SafeFileWrite.h): checked
    writes into a temporary file beside it, then a rename. A failed write
    leaves the old file byte for byte as it was.

    Any thread; no shared state.
*/
#include <juce_core/juce_core.h>

#include <string>

namespace daw
{
/** `text` with every line feed written as CR LF (a text built with line feeds only). */
std::string withCrLfLineEnds(const std::string& text);

/** Replaces `target` by `bytes` as they are; false (old file intact) when the file cannot be
    written, the target is a folder or its folder does not exist. */
bool replaceExportFile(const juce::File& target, const std::string& bytes);

/** replaceExportFile of withCrLfLineEnds(text): `text` is UTF-8 built with line feeds. */
bool writeExportTextFile(const juce::File& target, const std::string& text);
} // namespace daw
