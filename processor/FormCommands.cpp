// The structure tab's commands on the edited form of TessaranProcessor.
#include "processor/TessaranProcessor.h"

#include "translation/Translation.h"

#include <algorithm>

void TessaranProcessor::resetEditedForm()
{
    const ScopedStateLock lock(stateLock);
    // An index beyond either end takes the nearest preset, so the list must hold at least one.
    const auto presets = engine::formPresets();
    const int index = std::clamp(generationSettings.structure, 0, static_cast<int>(presets.size()) - 1);
    formEdit = presets[static_cast<size_t>(index)];
    formEditActive = false;
}

// An edited form without sections is refused before an undo step is pushed.
void TessaranProcessor::applyEditedForm()
{
    const ScopedStateLock lock(stateLock);
    if (formEdit.sections.empty())
        return;
    pushUndo(trString("estructura aplicada"), false);
    formEditActive = true;
}

// Clears only the flag: formEdit keeps its sections, so applyEditedForm can bring them back.
void TessaranProcessor::revertToPresetForm()
{
    const ScopedStateLock lock(stateLock);
    pushUndo(trString("vuelta a la forma predefinida"), false);
    formEditActive = false;
}
