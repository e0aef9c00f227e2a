/*
 * Stores named snapshots of the generation settings, the form, the mix and each part's sound, and
 * puts them back into the processor on request. The list lives in the processor's recipes vector
 * and in one XML file. Saving, renaming and deleting all go through changeRecipes, which reads the
 * file again, applies the change, writes the whole list back and then notifies. Reading runs from
 * bytes to text to XML to Recipe values, with numbers limited on the way in. The state lock guards
 * the list and the settings, and a file that exists but cannot be understood is left untouched.
 */
#include "processor/Recipes.h"

#include "engine/Catalogues.h"
#include "platform/NumberText.h"
#include "platform/SafeFileRead.h"
#include "platform/SafeFileWrite.h"
#include "processor/ProjectTree.h"
#include "engine/Form.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include <cmath>
#include <limits>
#include <sys/stat.h>

using namespace tessaran;

namespace
{
// Written as "partesVersion" and also the threshold in recipeFromXml: a recipe with a lower number
// is read through the old part numbering. Raising it therefore sends recipes stored with 4 down
// that old path, unless the reader changes too.
constexpr int recipesVersion = 4;
constexpr juce::int64 maxRecipesFileSize = 32 * 1024 * 1024;
constexpr int maxPresetIndex = 65535; // a bank's preset list never reaches it

// Builds the attribute name of one value of one part: part 12 with suffix "pn" gives "t12pn".
// Writer and reader both use it, so the suffixes must agree between recipeToXml and readPart.
juce::String trackAttribute(int part, const char* suffix) { return "t" + juce::String(part) + suffix; }

// The fallback serves only a missing attribute. One that is present goes to leadingInteger with
// the same bounds, whatever its text.
int readInt(const juce::XmlElement& e, const juce::String& name, int fallback, int low, int high)
{
    if (! e.hasAttribute(name))
        return juce::jlimit(low, high, fallback);
    return static_cast<int>(platform::leadingInteger(e.getStringAttribute(name).toStdString(), low, high));
}

float readFloat(const juce::XmlElement& e, const juce::String& name, double fallback, double low, double high)
{
    // The exponent bounded first: the framework's reader counts it in an int.
    double value = e.hasAttribute(name)
                       ? juce::String(platform::boundedExponent(e.getStringAttribute(name).toStdString())).getDoubleValue()
                       : fallback;
    // This test must come before the limiting, because jlimit works by comparisons and would hand
    // a NaN straight through. A finite value is then clamped: a mix of 3.5 with the range 0 to 1
    // becomes 1.0.
    if (! std::isfinite(value))
        value = fallback;
    return static_cast<float>(juce::jlimit(low, high, value));
}

int presetFormCount() { return static_cast<int>(engine::formPresets().size()); }

/** Reads the five values and two names of one part; `withNames` false leaves the names empty. */
void readPart(Recipe& recipe, int part, const juce::XmlElement& tracks, int attributeIndex, bool withNames)
{
    // Two indices are in play: part is the slot filled in the recipe, attributeIndex the number in
    // the attribute names. They are equal in the current layout and can differ when an old layout
    // is read. A missing attribute gives preset 0, no layer (-1), mix 0, articulation 0 and gain
    // 1.
    const auto index = static_cast<size_t>(part);
    recipe.presetIds[index] = readInt(tracks, trackAttribute(attributeIndex, "p"), 0, 0, maxPresetIndex);
    recipe.morphIds[index] = readInt(tracks, trackAttribute(attributeIndex, "b"), -1, -1, maxPresetIndex);
    recipe.morphMixes[index] = readFloat(tracks, trackAttribute(attributeIndex, "m"), 0.0, 0.0, 1.0);
    recipe.articulations[index] = readInt(tracks, trackAttribute(attributeIndex, "a"), 0, 0, 7);
    recipe.gains[index] = readFloat(tracks, trackAttribute(attributeIndex, "g"), 1.0, 0.0, 2.0);
    recipe.presetNames[index] = withNames ? tracks.getStringAttribute(trackAttribute(attributeIndex, "pn")) : juce::String();
    recipe.morphNames[index] = withNames ? tracks.getStringAttribute(trackAttribute(attributeIndex, "bn")) : juce::String();
}

// Compares what would be written rather than the structs, so a value that is not stored, such as
// fixedCount, plays no part. The false makes attribute order count too, which is harmless as both
// sides come from recipeToXml.
bool sameStoredRecipe(const Recipe& a, const Recipe& b) { return recipeToXml(a)->isEquivalentTo(recipeToXml(b).get(), false); }

/** Index in `list` of the recipe `wanted`: the first with the same stored content, else the
    first with its name; -1 when neither exists. */
int findRecipe(const std::vector<Recipe>& list, const Recipe& wanted)
{
    // The full comparison runs over the whole list before names are tried. With two recipes named
    // "A" at 0 and 1 that differ in content, looking for the second gives 1; a search by name
    // alone would give 0.
    for (size_t i = 0; i < list.size(); ++i)
        if (sameStoredRecipe(list[i], wanted))
            return static_cast<int>(i);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == wanted.name)
            return static_cast<int>(i);
    return -1;
}

bool writeRecipeList(const std::vector<Recipe>& list)
{
    const auto xml = recipesToXml(list);
    return replaceFileWithTextSafely(recipesFile(), xml->toString());
}

/** Applies `change` to the recipe list as the file holds it now (another instance may have
    changed it since it was read), writes the file and calls onRecipesChanged. A file that is
    no recipes file is kept as it is: the change stays in memory and the result is false. */
template <typename Change>
bool changeRecipes(TessaranProcessor& processor, Change&& change)
{
    // Stays false both when the file is unreadable and when writing fails, so a false result can
    // still mean that the list in memory has changed.
    bool written = false;
    {
        // One lock spans reading, changing and writing, so no other holder of the state lock can
        // alter the list between the steps.
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);

        auto onDisk = readRecipesFile(recipesFile());
        // Only a file that was really read replaces the list in memory. With a missing or empty
        // file the present list is kept and written out again, together with the change.
        if (onDisk.state == RecipesFileContent::State::read)
            processor.recipes = std::move(onDisk.recipes);

        if (! change(processor.recipes))
            return false;

        if (onDisk.state != RecipesFileContent::State::unreadable)
            written = writeRecipeList(processor.recipes);
    }

    // Called after the inner block has released this lock, and also when nothing was written,
    // because the list in memory differs either way.
    if (processor.onRecipesChanged)
        processor.onRecipesChanged();
    return written;
}
}

namespace tessaran
{
//==============================================================================
juce::File recipesFile() { return userApplicationDataFolder().getChildFile("Tessaran").getChildFile("recipes.tessrec"); }

int countFixedInstruments(const Recipe& recipe) noexcept
{
    // Counts parts whose preset index is above 0; presets 0, 5, 0, 12 count as 2. Index 0, the
    // default for a part without attributes, is not counted as fixed.
    int count = 0;
    for (const int preset : recipe.presetIds)
        if (preset > 0)
            ++count;
    return count;
}

std::unique_ptr<juce::XmlElement> recipeToXml(const Recipe& recipe)
{
    auto element = std::make_unique<juce::XmlElement>("Recipe");
    element->setAttribute("name", recipe.name);
    element->setAttribute("partesVersion", recipesVersion);
    element->setAttribute("style", recipe.style);
    element->setAttribute("structure", recipe.structure);
    element->setAttribute("texture", recipe.texture);
    element->setAttribute("full", recipe.full ? 1 : 0);
    element->setAttribute("autoInstr", recipe.autoInstr ? 1 : 0);
    element->setAttribute("master", static_cast<double>(recipe.master));
    element->setAttribute("reverb", static_cast<double>(recipe.reverb));
    element->setAttribute("artic", static_cast<double>(recipe.artic));
    element->setAttribute("form", juce::String::fromUTF8(engine::formToText(recipe.form).c_str()));

    // Values are stored for every part, including those at their defaults. The preset and layer
    // names go along with the indices so that applyRecipe can hand both to resolveStoredPreset.
    auto* tracks = element->createNewChildElement("Tracks");
    for (int part = 0; part < engine::numParts; ++part)
    {
        const auto i = static_cast<size_t>(part);
        tracks->setAttribute(trackAttribute(part, "p"), recipe.presetIds[i]);
        tracks->setAttribute(trackAttribute(part, "pn"), recipe.presetNames[i]);
        tracks->setAttribute(trackAttribute(part, "bn"), recipe.morphNames[i]);
        tracks->setAttribute(trackAttribute(part, "b"), recipe.morphIds[i]);
        tracks->setAttribute(trackAttribute(part, "m"), static_cast<double>(recipe.morphMixes[i]));
        tracks->setAttribute(trackAttribute(part, "a"), recipe.articulations[i]);
        tracks->setAttribute(trackAttribute(part, "g"), static_cast<double>(recipe.gains[i]));
    }
    return element;
}

std::unique_ptr<juce::XmlElement> recipesToXml(const std::vector<Recipe>& recipes)
{
    auto root = std::make_unique<juce::XmlElement>("TessaranRecipes");
    auto* list = root->createNewChildElement("Recipes");
    // addChildElement takes ownership of the raw pointer, hence the release.
    for (const auto& recipe : recipes)
        list->addChildElement(recipeToXml(recipe).release());
    return root;
}

std::optional<Recipe> recipeFromXml(const juce::XmlElement& element)
{
    Recipe recipe;
    // A name that is empty after trimming rejects the element, the same rule that saveRecipe and
    // renameRecipe apply to new names.
    recipe.name = element.getStringAttribute("name").trim();
    if (recipe.name.isEmpty())
        return std::nullopt;

    recipe.style = readInt(element, "style", 0, 0, engine::numStyles - 1);
    // The upper bound is the last preset form, so 12 forms allow 0 to 11. The jmax keeps the range
    // valid at 0 to 0 when there are no forms at all.
    recipe.structure = readInt(element, "structure", 0, 0, juce::jmax(0, presetFormCount() - 1));
    // -1 means automatic; 0, 1 and 2 are the three densities that summaryLine names.
    recipe.texture = readInt(element, "texture", -1, -1, 2);
    recipe.full = element.getBoolAttribute("full", true);
    recipe.autoInstr = element.getBoolAttribute("autoInstr", true);
    recipe.master = readFloat(element, "master", 1.0, 0.0, 2.0);
    recipe.reverb = readFloat(element, "reverb", 0.16, 0.0, 1.0);
    recipe.artic = readFloat(element, "artic", 1.0, 0.2, 2.0);

    // A recipe whose form text yields no sections is rejected, so a recipe read from XML has at
    // least one section.
    recipe.form = engine::formFromText(element.getStringAttribute("form").toStdString());
    if (recipe.form.sections.empty())
        return std::nullopt;

    // A missing attribute reads as 0 and so leads to the old layout. The full int range is allowed
    // so that a version above 4 is not cut down; it is read like the current one.
    const int version = readInt(element, "partesVersion", 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // An empty element that stands in for a missing "Tracks" child and is also the source of the
    // defaults below.
    const juce::XmlElement noTracks("Tracks");
    const auto* found = element.getChildByName("Tracks");
    const auto& tracks = found != nullptr ? *found : noTracks;

    // Every part starts as a part without attributes of the current layout, so that the
    // parts an old layout does not name sound at unity gain without a layer.
    for (int part = 0; part < engine::numParts; ++part)
        readPart(recipe, part, noTracks, part, false);

    if (version >= recipesVersion)
    {
        for (int part = 0; part < engine::numParts; ++part)
            readPart(recipe, part, tracks, part, true);
    }
    else
    {
        // The old 24-part layout; a later old index moved to the same part wins.
        for (int old = 0; old < engine::numLegacyParts; ++old)
        {
            // A negative result means the old part has no place in the current layout. The test
            // for the "p" attribute matters when two old indices lead to one part: if the second
            // has no preset stored, it must not reset what the first has just filled in.
            const int part = engine::legacyPartIndex(old);
            if (part >= 0 && tracks.hasAttribute(trackAttribute(old, "p")))
                readPart(recipe, part, tracks, old, false);
        }
    }

    // Derived from the presets and not stored in the XML, so it has to be computed after the last
    // readPart.
    recipe.fixedCount = countFixedInstruments(recipe);
    return recipe;
}

// Elements that recipeFromXml rejects are skipped without failing the rest. The tag name of a
// child is not checked, and a root without a "Recipes" child gives an empty list.
std::vector<Recipe> recipesFromXml(const juce::XmlElement& root)
{
    std::vector<Recipe> recipes;
    if (const auto* list = root.getChildByName("Recipes"))
        for (const auto* child : list->getChildIterator())
            if (! child->isTextElement())
                if (auto recipe = recipeFromXml(*child))
                    recipes.push_back(std::move(*recipe));
    return recipes;
}

RecipesFileContent readRecipesFile(const juce::File& file)
{
    RecipesFileContent content;
    const auto path = file.getFullPathName().toStdString();
    struct stat info
    {
    };
    if (path.empty() || ::stat(path.c_str(), &info) != 0)
        return content; // no file (a link to nothing counts as none: a write goes through it)

    // Only a regular file of a sane size is read: a FIFO would block start-up, a link to a
    // device such as /dev/zero would never end. Neither is ever overwritten.
    content.state = RecipesFileContent::State::unreadable;
    // The state is already unreadable at this point, so a failed read, malformed XML or a wrong
    // structure can simply return. Callers that write take that state as the order to keep the
    // file.
    const auto data = platform::readRegularFile(path, static_cast<std::size_t>(maxRecipesFileSize));
    if (! data.has_value())
        return content;

    // An empty file holds nothing to keep: it reads as no file.
    const auto text = projectTree::textFromBytes(data->data(), data->size());
    if (text.trim().isEmpty())
    {
        // Missing, unlike unreadable, lets changeRecipes and writeRecipes write to this path.
        content.state = RecipesFileContent::State::missing;
        return content;
    }

    const auto root = projectTree::parsePlainXml(text);
    // The root's own tag name is not tested; what makes it a recipes file is the "Recipes" child.
    if (root == nullptr || root->getChildByName("Recipes") == nullptr)
        return content;

    content.state = RecipesFileContent::State::read;
    content.recipes = recipesFromXml(*root);
    return content;
}

bool replaceFileWithTextSafely(const juce::File& target, const juce::String& text)
{
    // The folder may not exist before the first save. createDirectory also succeeds when it is
    // already there.
    if (! target.getParentDirectory().createDirectory().wasOk())
        return false;
    // The size is the UTF-8 byte count without the terminating zero, not the number of characters:
    // "sección" has 7 characters but 8 bytes.
    return platform::replaceFileContents(target.getFullPathName().toStdString(), text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace tessaran

//==============================================================================
juce::String Recipe::summaryLine() const
{
    const auto presets = engine::formPresets();
    juce::String text = trString(engine::styleName(style).c_str());

    text += trString(" · ");
    // The index is limited to the list before use: with 12 forms, a structure of 20 shows the name
    // of form 11. Without any forms the name is left out.
    if (! presets.empty())
        text += trString(
            presets[static_cast<size_t>(juce::jlimit(0, static_cast<int>(presets.size()) - 1, structure))].name.c_str());

    const int sections = static_cast<int>(form.sections.size());
    // The singular is used for 1 and also for 0 sections.
    text += trString(" · ") + juce::String(sections) + trString(sections >= 2 ? " secciones" : " sección");

    if (texture < 0)
        text += trString(" · textura auto");
    else if (texture == 0)
        text += trString(" · aire");
    else if (texture == 1)
        text += trString(" · equilibrada");
    else
        text += trString(" · tutti");

    text += trString(full ? " · orquesta completa" : " · conjunto del género");
    text += trString(autoInstr ? " · instrumentos auto" : " · instrumentos fijos");
    text += trString(" · ") + juce::String(fixedCount) + trString(" instrumentos fijados");
    return text;
}

//==============================================================================
void TessaranProcessor::loadRecipes()
{
    const ScopedStateLock lock(stateLock);
    // A missing or unreadable file leaves the list empty, since the content returned then holds no
    // recipes.
    recipes = readRecipesFile(recipesFile()).recipes;
}

// Writes the list in memory as it stands. The file is read only to learn whether it may be
// replaced; unlike in changeRecipes, its recipes are not taken over.
bool TessaranProcessor::writeRecipes()
{
    const ScopedStateLock lock(stateLock);
    if (readRecipesFile(recipesFile()).state == RecipesFileContent::State::unreadable)
        return false;
    return writeRecipeList(recipes);
}

bool TessaranProcessor::saveRecipe(const juce::String& name)
{
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return false;

    Recipe recipe;
    {
        const ScopedStateLock lock(stateLock);
        recipe.name = trimmed;
        recipe.style = generationSettings.style;
        recipe.structure = generationSettings.structure;
        recipe.texture = generationSettings.textureTarget;
        recipe.full = generationSettings.fullOrchestra;
        recipe.autoInstr = generationSettings.autoInstruments;

        // An active edited form with sections wins over the preset form chosen by structure, so
        // the recipe keeps the user's edits.
        if (formEditActive && ! formEdit.sections.empty())
            recipe.form = formEdit;
        else if (const auto presets = engine::formPresets(); ! presets.empty())
            recipe.form =
                presets[static_cast<size_t>(juce::jlimit(0, static_cast<int>(presets.size()) - 1, generationSettings.structure))];

        recipe.master = sampler.masterGain.load();
        recipe.reverb = sampler.reverbMix.load();
        recipe.artic = sampler.releaseScale.load();

        for (int part = 0; part < engine::numParts; ++part)
        {
            const auto i = static_cast<size_t>(part);
            recipe.presetIds[i] = sampler.getPartPreset(part);
            recipe.morphIds[i] = sampler.getPartMorphPreset(part);
            recipe.presetNames[i] = sampler.getPresetName(recipe.presetIds[i]);
            // A negative layer index means no layer, so there is no name to look up.
            recipe.morphNames[i] = recipe.morphIds[i] < 0 ? juce::String() : sampler.getPresetName(recipe.morphIds[i]);
            recipe.morphMixes[i] = sampler.getPartMorphMix(part);
            recipe.articulations[i] = sampler.getPartArticulation(part);
            recipe.gains[i] = sampler.getPartGain(part);
        }
        recipe.fixedCount = countFixedInstruments(recipe);
    }

    // A recipe with the same name is replaced where it stands, keeping its index; otherwise the
    // new one goes to the end. The comparison is exact, so "Vals" and "vals" are two recipes.
    return changeRecipes(*this, [&recipe](std::vector<Recipe>& list) {
        for (auto& existing : list)
            if (existing.name == recipe.name)
            {
                existing = recipe;
                return true;
            }
        list.push_back(recipe);
        return true;
    });
}

bool TessaranProcessor::applyRecipe(int index)
{
    const auto* stored = getRecipe(index);
    if (stored == nullptr)
        return false;
    // Works on a copy, so the steps below do not depend on the stored entry staying where it is.
    const Recipe recipe = *stored;

    pushUndo(trString("cargar receta"), false);

    const ScopedStateLock lock(stateLock);
    generationSettings.style = recipe.style;
    generationSettings.structure = recipe.structure;
    generationSettings.textureTarget = recipe.texture;
    generationSettings.fullOrchestra = recipe.full;
    generationSettings.autoInstruments = recipe.autoInstr;

    if (! recipe.form.sections.empty())
    {
        // Making the form the active edit lets it take precedence over the preset form, as
        // saveRecipe shows when it picks a form.
        formEdit = recipe.form;
        formEditActive = true;
    }

    // These limits repeat those of recipeFromXml, because a recipe made by saveRecipe holds the
    // sampler's values without having passed through that reader.
    sampler.masterGain.store(juce::jlimit(0.0f, 2.0f, recipe.master));
    sampler.reverbMix.store(juce::jlimit(0.0f, 1.0f, recipe.reverb));
    sampler.releaseScale.store(juce::jlimit(0.2f, 2.0f, recipe.artic));

    for (int part = 0; part < engine::numParts; ++part)
    {
        const auto i = static_cast<size_t>(part);
        // Recipes from the old layout carry empty names, so for them the stored index is all there
        // is to resolve.
        sampler.setPartPreset(part, resolveStoredPreset(part, recipe.presetIds[i], recipe.presetNames[i]));
        sampler.setPartMorph(part, resolveStoredPreset(part, recipe.morphIds[i], recipe.morphNames[i]), recipe.morphMixes[i]);
        sampler.setPartArticulation(part, recipe.articulations[i]);
        sampler.setPartGain(part, recipe.gains[i]);
    }
    return true;
}

bool TessaranProcessor::renameRecipe(int index, const juce::String& name)
{
    const auto trimmed = name.trim();
    const auto* stored = getRecipe(index);
    if (stored == nullptr || trimmed.isEmpty())
        return false;
    // The index counts in the list before changeRecipes reads the file again. If another instance
    // has removed entry 0, the recipe seen at 2 is now at 1, so it is copied here and searched for
    // in the fresh list.
    const Recipe wanted = *stored;

    return changeRecipes(*this, [&wanted, &trimmed](std::vector<Recipe>& list) {
        const int at = findRecipe(list, wanted);
        if (at >= 0)
            list[static_cast<size_t>(at)].name = trimmed;
        else
        {
            // Removed by another instance meanwhile: it comes back under its new name.
            list.push_back(wanted);
            list.back().name = trimmed;
        }
        return true;
    });
}

bool TessaranProcessor::deleteRecipe(int index)
{
    const auto* stored = getRecipe(index);
    if (stored == nullptr)
        return false;
    const Recipe wanted = *stored;

    // Finding nothing counts as success: the recipe is already gone, and the list just read is
    // still written and announced. If the content has changed meanwhile, findRecipe falls back to
    // the name and that entry is removed.
    return changeRecipes(*this, [&wanted](std::vector<Recipe>& list) {
        if (const int at = findRecipe(list, wanted); at >= 0)
            list.erase(list.begin() + at);
        return true;
    });
}

const Recipe* TessaranProcessor::getRecipe(int index) const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    if (index < 0 || index >= static_cast<int>(recipes.size()))
        return nullptr;
    // Points into the vector itself, so it holds only until the list next changes; the methods
    // here copy the recipe before they call changeRecipes.
    return &recipes[static_cast<size_t>(index)];
}
