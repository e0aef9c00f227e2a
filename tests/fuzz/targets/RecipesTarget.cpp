// The recipes file: any bytes as "recipes.tessrec", each recipe read summarised.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "processor/Recipes.h"

using namespace tessaran;

TESSARAN_FUZZ_TARGET(recipes)
{
    fuzzing::setUpOnce();
    const auto content = readRecipesFile(fuzzing::writeInput("recipes.tessrec", data, size));
    for (const auto& recipe : content.recipes)
        juce::ignoreUnused(recipe.summaryLine());
    return 0;
}
