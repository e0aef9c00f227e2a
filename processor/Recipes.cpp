#include "processor/TessaranProcessor.h"

void TessaranProcessor::loadRecipes()
{
    const ScopedStateLock lock(stateLock);
    recipes.clear();
}
