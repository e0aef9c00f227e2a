#pragma once
/*  Edits of the processor's settings records from the editor: a copy is read,
    changed and stored back, all under the state lock, so that a host thread
    asking for the project meanwhile sees the record before or after the
    change, never half of it. Message thread.
*/
#include "processor/TessaranProcessor.h"

/** Applies `change` to a copy of the generation settings and stores the copy. */
template <typename Change>
void editGenerationSettings(TessaranProcessor& processor, Change&& change)
{
    const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
    auto settings = processor.getGenerationSettings();
    change(settings);
    processor.applyGenerationSettings(settings);
}

/** Applies `change` to a copy of the window's stored settings and stores the copy. */
template <typename Change>
void editEditorSettings(TessaranProcessor& processor, Change&& change)
{
    const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
    auto settings = processor.getEditorSettings();
    change(settings);
    processor.applyEditorSettings(settings);
}
