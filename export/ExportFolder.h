#pragma once
/*  The export folder: where the MIDI exports and the calibration file are
    written and where the export file choosers start.

    It is the child `folderName` (the program passes tr("Tessaran")) of the
    user's Documents folder, or of the home folder when there is no Documents
    folder, or of the working folder when there is no home either. The folder
    is created when missing; when that fails the base folder itself is used.

    Message thread (touches the file system); no lock, no shared state.
*/
#include <juce_core/juce_core.h>

namespace daw
{
juce::File exportFolder(const juce::String& folderName);
} // namespace daw
