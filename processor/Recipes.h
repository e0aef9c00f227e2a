#pragma once
/*  The recipes file "recipes.tessrec": a recipe list as the "TessaranRecipes"
    XML tree, read back with every value brought into its range, and written
    safely.

    recipesFile              where the file lives ("Tessaran" in the user's
                             application-data folder)
    recipeToXml / recipesToXml   one "Recipe" element / the whole tree
    recipeFromXml            one element read as a recipe (current and old
                             24-part layouts)
    recipesFromXml           every recipe of a parsed tree
    readRecipesFile          the file read whole: missing, read, or present
                             but not a recipes file (never to be overwritten)
    replaceFileWithTextSafely  temporary file beside the target, every write
                             and the flush checked, then renamed over it
    countFixedInstruments    parts whose preset index is above 0

    The processor's recipe operations (TessaranProcessor::loadRecipes and the
    others, Recipes.cpp) are built on these. Free functions over values; any
    thread, but only the message thread writes the file.
    Its functions are in namespace tessaran.
*/
#include "processor/ProcessorRecords.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <vector>

namespace tessaran
{
/** "recipes.tessrec" in the folder "Tessaran" of the user's application-data folder. */
juce::File recipesFile();

/** One "Recipe" element: name, partesVersion 4, style, structure, texture, full, autoInstr,
    master, reverb, artic, form, and a "Tracks" child with seven attributes per part. */
std::unique_ptr<juce::XmlElement> recipeToXml(const Recipe& recipe);

/** The root "TessaranRecipes" with one "Recipes" child holding the recipes in list order. */
std::unique_ptr<juce::XmlElement> recipesToXml(const std::vector<Recipe>& recipes);

/** An element read as a recipe (its element name does not matter). None when the trimmed
    name is empty or the form has no section. Below partesVersion 4 the old 24-part indices
    are moved to today's parts; parts the old layout does not fill read as a version-4
    part without attributes (preset 0, no morph, articulation 0, gain 1.0). Every value is
    brought into its range; a non-finite number takes its default. */
std::optional<Recipe> recipeFromXml(const juce::XmlElement& element);

/** The recipes of the root's "Recipes" child (the root may have any name), in order. */
std::vector<Recipe> recipesFromXml(const juce::XmlElement& root);
} // namespace tessaran

/** What reading the recipes file gave. */
struct RecipesFileContent
{
    enum class State
    {
        missing,   ///< no file, or an empty one: an empty list, and the file may be written
        read,      ///< a recipes file (a root with a "Recipes" child)
        unreadable ///< something that is not a recipes file: left alone, never overwritten
    };

    State state = State::missing;
    std::vector<Recipe> recipes;
};

namespace tessaran
{
/** Reads `file` whole (up to 32 MiB and 64 levels of nested elements; more counts as
    unreadable). External entities are never resolved. */
RecipesFileContent readRecipesFile(const juce::File& file);

/** Writes `text` (UTF-8) into a new temporary file beside `target`, checks every write and
    the flush to disk, then renames it over `target`. Creates the parent folder. On any
    failure the temporary file is removed, `target` is left exactly as it was and the
    result is false. */
bool replaceFileWithTextSafely(const juce::File& target, const juce::String& text);

/** The number of parts whose preset index is above 0. */
int countFixedInstruments(const Recipe& recipe) noexcept;
} // namespace tessaran
