// Recipes: the "recipes.tessrec" file (written, read back, checked by xmllint and
// Python's XML reader), the name rules, the old 24-part layout, files that must
// not be overwritten, two instances sharing the file, safe writing, the summary
// line and applying a recipe to a loaded bank.
#include "engine/Form.h"
#include "processor/Recipes.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include "tests/support/EnglishOff.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using namespace tessaran;

namespace
{
using testing_support::EnglishOff;

/** Removes the recipes file (or whatever stands in its place) before and after a test. */
struct CleanRecipesFile
{
    // Clearing on entry as well as on exit means a run that crashed half-way cannot leak its file
    // into the next test. Declare it before any processor, because a processor reads the file
    // while it is constructed.
    CleanRecipesFile() { clear(); }
    ~CleanRecipesFile() { clear(); }
    static void clear()
    {
        const auto folder = recipesFile().getParentDirectory();
        // The unwritable-place test leaves a regular file under the folder's name. Unless it goes,
        // no later test could create the folder there.
        if (folder.existsAsFile())
            folder.deleteFile();
        // Recursive, so that a directory standing at the file's path is removed too, not just a
        // regular file.
        recipesFile().deleteRecursively();
    }
};

void writeFile(const juce::File& file, const juce::String& text)
{
    // On a fresh start the folder may not exist yet, and the write below would then fail.
    file.getParentDirectory().createDirectory();
    // The flags select UTF-8 without a byte order mark, and the last argument fixes the line
    // endings. A failed assertion returns from this helper only, so the calling test carries on.
    ASSERT_TRUE(file.replaceWithText(text, false, false, "\n"));
}

juce::MemoryBlock bytesOf(const juce::File& file)
{
    // Raw bytes instead of text, so that a comparison also notices changes in encoding or line
    // endings. If the file cannot be read the block stays empty.
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    return data;
}

/** Output and exit code of a shell command. */
std::pair<int, std::string> run(const std::string& command)
{
    // Only standard output is collected; a command whose error text matters has to add 2>&1
    // itself.
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return { -1, output };
    char buffer[4096];
    size_t n = 0;
    // Reads in chunks until fread returns 0 and appends by length, so output of any size arrives
    // whole, embedded zero bytes included.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    // pclose returns a wait status, not an exit code. A command ended by a signal gives -1, the
    // same as a pipe that never opened.
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}

// Single quotes keep spaces and shell characters in the path literal. The path itself must not
// contain a single quote.
std::string quoted(const juce::File& file) { return "'" + file.getFullPathName().toStdString() + "'"; }

engine::Form threeSections()
{
    engine::Form form;
    // The name is set on purpose although the recipes file does not keep it: the round trip
    // expects it to come back empty.
    form.name = "mine";
    engine::Seccion a;
    // The ampersand and angle brackets must be escaped inside the form attribute, which makes this
    // section a test of the XML writer too.
    a.name = "Intro & <luz>";
    a.bars = 4;
    engine::Seccion b;
    b.name = "B";
    b.bars = 12;
    b.transp = -3;
    b.intensity = 2;
    b.solo = 14;
    b.dyn = 5;
    b.tempo = 96;
    b.meterNum = 3;
    b.meterDen = 4;
    b.tonalidad = 2;
    engine::Seccion c;
    // Only the name is set, so the last section carries the defaults through the text form.
    c.name = "Coda";
    form.sections = { a, b, c };
    return form;
}

// Builds a recipe whose values differ from part to part, so that a swapped or shifted part shows
// up in a comparison. The salt moves the style and the preset ids: two recipes with different
// salts can be told apart.
Recipe fullRecipe(const juce::String& name, int salt)
{
    Recipe r;
    r.name = name;
    r.style = 7 + salt;
    r.structure = 3;
    r.texture = 2;
    r.full = false;
    r.autoInstr = false;
    r.form = threeSections();
    for (int part = 0; part < engine::numParts; ++part)
    {
        const auto i = static_cast<size_t>(part);
        // Keeps ids within 0 to 39. With salt 0, part 5 gets 35 and part 6 gets 42 % 40 = 2; part
        // 0 gets 0, which counts as not fixed.
        r.presetIds[i] = (part * 7 + salt) % 40;
        // Parts 0, 3, 6 and so on have no morph layer (-1) and, below, an empty layer name; part 4
        // gets morph preset 5.
        r.morphIds[i] = part % 3 == 0 ? -1 : part + 1;
        r.articulations[i] = part % 8;
        // The ñ and the double quote exercise UTF-8 and quote escaping inside an attribute value.
        r.presetNames[i] = juce::String::fromUTF8("Preset ñ \"") + juce::String(part);
        r.morphNames[i] = part % 3 == 0 ? juce::String() : "Layer " + juce::String(part);
        r.gains[i] = 0.05f * static_cast<float>(part % 40);
        // Also set for parts without a layer: part 3 has morph id -1 but mix 0.03, and the round
        // trip must still return that mix.
        r.morphMixes[i] = 0.01f * static_cast<float>(part);
    }
    r.master = 1.37f;
    r.reverb = 0.21f;
    r.artic = 0.6f;
    // Must come after the loop, since it is worked out from the part values. The file has no
    // attribute for this count, so a reader has to arrive at the same number by itself.
    r.fixedCount = countFixedInstruments(r);
    return r;
}

// Floats are compared exactly here, not approximately, so the file must hold enough digits to
// restore the very same value.
void expectSameRecipe(const Recipe& a, const Recipe& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.style, b.style);
    EXPECT_EQ(a.structure, b.structure);
    EXPECT_EQ(a.texture, b.texture);
    EXPECT_EQ(a.full, b.full);
    EXPECT_EQ(a.autoInstr, b.autoInstr);
    // Compared as text because that is what the file stores; the text leaves out the form's own
    // name.
    EXPECT_EQ(engine::formToText(a.form), engine::formToText(b.form));
    EXPECT_EQ(a.presetIds, b.presetIds);
    EXPECT_EQ(a.morphIds, b.morphIds);
    EXPECT_EQ(a.articulations, b.articulations);
    EXPECT_EQ(a.presetNames, b.presetNames);
    EXPECT_EQ(a.morphNames, b.morphNames);
    EXPECT_EQ(a.gains, b.gains);
    EXPECT_EQ(a.morphMixes, b.morphMixes);
    EXPECT_EQ(a.master, b.master);
    EXPECT_EQ(a.reverb, b.reverb);
    EXPECT_EQ(a.artic, b.artic);
    EXPECT_EQ(a.fixedCount, b.fixedCount);
}

// One section in the stored text form. Tests paste it into a form attribute because the reader
// drops a recipe that has no sections.
const char* oneSection = "A|8|0|1|-1|0|0|0|0|0";
}

//==============================================================================
TEST(Recipes, FileRoundTripIsWellFormedOrderedAndStable)
{
    const CleanRecipesFile clean;
    std::vector<Recipe> written { fullRecipe(juce::String::fromUTF8("Épica «uno» & <dos>"), 0), fullRecipe("B", 5) };
    {
        // The list is assigned directly instead of going through saveRecipe, so the file holds
        // exactly these two recipes and none of the processor's own settings.
        TessaranProcessor p;
        EXPECT_TRUE(p.recipes.empty());
        p.recipes = written;
        ASSERT_TRUE(p.writeRecipes());
    }
    const auto file = recipesFile();
    const auto firstText = file.loadFileAsString();
    EXPECT_TRUE(firstText.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    // The write goes through a temporary file next to the target; none may be left behind after
    // success.
    EXPECT_EQ(file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.tmp").size(), 0);

    // An independent reader accepts the file and finds the name as written.
    const auto [lintCode, lintOut] = run("xmllint --noout " + quoted(file) + " 2>&1");
    EXPECT_EQ(lintCode, 0) << lintOut;
    const auto [xpathCode, name] = run("xmllint --xpath 'string(/TessaranRecipes/Recipes/Recipe[1]/@name)' " + quoted(file));
    EXPECT_EQ(xpathCode, 0);
    // xmllint ends its output with a newline, which trimEnd removes before the comparison.
    EXPECT_EQ(juce::String::fromUTF8(name.c_str()).trimEnd(), written[0].name);

    // Attribute order as the format lists it.
    const auto [pyCode, order] = run(std::string(TESSARAN_PYTHON)
                                     + " -c \"import sys,xml.etree.ElementTree as E;"
                                       "r=E.parse(sys.argv[1]).getroot().find('Recipes').find('Recipe');"
                                       "print(' '.join(r.attrib));print(' '.join(list(r.find('Tracks').attrib)[:9]));"
                                       "print(len(r.find('Tracks').attrib));"
                                       "print(' '.join(r.get(k) for k in ('partesVersion','style','full','autoInstr')))\" "
                                     + quoted(file));
    ASSERT_EQ(pyCode, 0) << order;
    // ElementTree lists attributes in document order. The 252 is 36 parts times 7 attributes each
    // (p, pn, bn, b, m, a, g). The last line is layout version 4, style 7 + 0, and both switches
    // written as 0.
    EXPECT_EQ(order, "name partesVersion style structure texture full autoInstr master reverb artic form\n"
                     "t0p t0pn t0bn t0b t0m t0a t0g t1p t1pn\n252\n4 7 0 0\n");

    // A new processor loads the file in its constructor, so no explicit read call is needed.
    TessaranProcessor reader;
    ASSERT_EQ(reader.recipes.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        expectSameRecipe(reader.recipes[i], written[i]);
    EXPECT_TRUE(reader.recipes[0].form.name.empty()); // the file keeps the sections only

    // Writing what was just read must give identical text; otherwise values would drift, or
    // attributes move, with each load and save.
    ASSERT_TRUE(reader.writeRecipes());
    EXPECT_EQ(file.loadFileAsString(), firstText);
}

TEST(Recipes, NamesAreTrimmedReplacedByExactNameAndRefusedWhenEmpty)
{
    const CleanRecipesFile clean;
    TessaranProcessor p;
    // Counts notifications through the whole test: one for each successful save, rename or delete,
    // and none for a refused call.
    int changes = 0;
    p.onRecipesChanged = [&changes] { ++changes; };

    EXPECT_TRUE(p.saveRecipe("  Mi receta \t"));
    ASSERT_EQ(p.recipes.size(), 1u);
    EXPECT_EQ(p.recipes[0].name, "Mi receta");
    // 4 is the style a new processor starts with.
    EXPECT_EQ(p.recipes[0].style, 4);

    // A different style makes it visible that the second save replaced the entry instead of
    // leaving the old one.
    p.generationSettings.style = 9;
    EXPECT_TRUE(p.saveRecipe("Mi receta"));
    ASSERT_EQ(p.recipes.size(), 1u);
    EXPECT_EQ(p.recipes[0].style, 9);

    // Names are compared case by case, so this lower-case spelling becomes a second recipe.
    EXPECT_TRUE(p.saveRecipe("mi receta"));
    ASSERT_EQ(p.recipes.size(), 2u);
    EXPECT_EQ(changes, 3);

    EXPECT_FALSE(p.saveRecipe("   "));
    EXPECT_FALSE(p.renameRecipe(0, " \n "));
    // The list holds two recipes, so index 2 is the first one past the end.
    EXPECT_FALSE(p.renameRecipe(2, "x"));
    EXPECT_FALSE(p.renameRecipe(-1, "x"));
    EXPECT_FALSE(p.deleteRecipe(2));
    EXPECT_FALSE(p.deleteRecipe(-1));
    EXPECT_FALSE(p.applyRecipe(2));
    EXPECT_EQ(p.getRecipe(2), nullptr);
    EXPECT_EQ(p.getRecipe(-1), nullptr);
    EXPECT_EQ(changes, 3);

    // Renaming may give a recipe the name another already carries.
    EXPECT_TRUE(p.renameRecipe(1, "  Mi receta "));
    EXPECT_EQ(p.recipes[1].name, "Mi receta");
    // Both entries now have the same name and style. One must remain, which shows that a delete
    // takes out a single entry and not all that share its name.
    EXPECT_TRUE(p.deleteRecipe(0));
    ASSERT_EQ(p.recipes.size(), 1u);
    EXPECT_EQ(p.recipes[0].style, 9);
    EXPECT_EQ(changes, 5);

    // Checks the file as well as the list in memory.
    TessaranProcessor reader;
    ASSERT_EQ(reader.recipes.size(), 1u);
    EXPECT_EQ(reader.recipes[0].name, "Mi receta");
    EXPECT_EQ(reader.recipes[0].style, 9);
}

TEST(Recipes, SavedRecipeTakesTheProjectAndTheSampler)
{
    const CleanRecipesFile clean;
    TessaranProcessor p;
    p.generationSettings.style = 12;
    p.generationSettings.structure = 9; // kept as set; the form comes from the last preset
    p.generationSettings.textureTarget = 0;
    p.generationSettings.fullOrchestra = false;
    p.generationSettings.autoInstruments = false;
    p.sampler.masterGain = 1.5f;
    p.sampler.reverbMix = 0.3f;
    p.sampler.releaseScale = 0.5f;
    p.sampler.setPartArticulation(4, 3);
    p.sampler.setPartGain(4, 0.25f);
    p.sampler.setPartMorph(5, 7, 0.5f);

    ASSERT_TRUE(p.saveRecipe("preset form"));
    // This reference holds only until the next saveRecipe, which may make the vector reallocate;
    // the checks that use it all come before that call.
    const auto& r = p.recipes[0];
    EXPECT_EQ(r.style, 12);
    EXPECT_EQ(r.structure, 9);
    EXPECT_EQ(r.texture, 0);
    EXPECT_FALSE(r.full);
    EXPECT_FALSE(r.autoInstr);
    EXPECT_EQ(engine::formToText(r.form), engine::formToText(engine::formPresets().back()));
    EXPECT_FLOAT_EQ(r.master, 1.5f);
    EXPECT_FLOAT_EQ(r.reverb, 0.3f);
    EXPECT_FLOAT_EQ(r.artic, 0.5f);
    EXPECT_EQ(r.articulations[4], 3);
    EXPECT_FLOAT_EQ(r.gains[4], 0.25f);
    EXPECT_EQ(r.morphIds[5], 7);
    EXPECT_FLOAT_EQ(r.morphMixes[5], 0.5f);
    // Part 6 was never given a layer, so it is stored as -1 with an empty name.
    EXPECT_EQ(r.morphIds[6], -1);
    EXPECT_TRUE(r.morphNames[6].isEmpty());

    // An edited form replaces the preset form only while it is switched on and has at least one
    // section; the two saves below check both conditions.
    p.formEdit = threeSections();
    p.formEditActive = true;
    ASSERT_TRUE(p.saveRecipe("edited form"));
    EXPECT_EQ(engine::formToText(p.recipes[1].form), engine::formToText(threeSections()));

    p.formEdit.sections.clear(); // switched on but empty: the preset form again
    ASSERT_TRUE(p.saveRecipe("empty edit"));
    EXPECT_EQ(engine::formToText(p.recipes[2].form), engine::formToText(engine::formPresets().back()));
}

TEST(Recipes, ReaderTakesAnyRootAndElementNameSkipsIncompleteAndClampsValues)
{
    const CleanRecipesFile clean;
    // Hand-written input with an unknown root, loose text between elements and one element not
    // called Recipe. The first entry carries values outside their ranges; the last three each lack
    // something required: a name that is more than blanks, a section, or the name attribute.
    writeFile(recipesFile(), juce::String(R"(<?xml version="1.0"?>
<Otro>
  <Recipes>
    <Recipe name="  uno  " partesVersion="4" style="99" structure="-4" texture="7" full="0" autoInstr="false"
            master="nan" reverb="3" artic="0.01" form=")")
                                 + oneSection + R"(">
      <Tracks t3p="-5" t3b="-9" t3m="4" t3a="12" t3g="inf" t4g="-1" t5p="12" t5pn="Strings" t5bn="Pad" t5b="2"/>
    </Recipe>
    texto suelto
    <Cosa name="dos" form=")" + oneSection
                                 + R"("/>
    <Recipe name="   " form=")" + oneSection
                                 + R"("/>
    <Recipe name="sin secciones" form=""/>
    <Recipe form=")" + oneSection + R"("/>
  </Recipes>
</Otro>)");

    TessaranProcessor p;
    // Only "uno" and "dos" survive. Loose text and incomplete entries are skipped without making
    // the rest of the file unreadable.
    ASSERT_EQ(p.recipes.size(), 2u);
    const auto& a = p.recipes[0];
    EXPECT_EQ(a.name, "uno");
    // Out-of-range numbers go to the nearest limit: style 99 becomes 22, structure -4 becomes 0
    // and texture 7 becomes 2.
    EXPECT_EQ(a.style, 22);
    EXPECT_EQ(a.structure, 0);
    EXPECT_EQ(a.texture, 2);
    EXPECT_FALSE(a.full);
    EXPECT_FALSE(a.autoInstr);
    // "nan" has no nearest limit, so the default of 1 is used.
    EXPECT_FLOAT_EQ(a.master, 1.0f);
    EXPECT_FLOAT_EQ(a.reverb, 1.0f);
    EXPECT_FLOAT_EQ(a.artic, 0.2f);
    EXPECT_EQ(a.presetIds[3], 0);
    EXPECT_EQ(a.morphIds[3], -1);
    EXPECT_FLOAT_EQ(a.morphMixes[3], 1.0f);
    EXPECT_EQ(a.articulations[3], 7);
    // Infinity also falls back to the default. It is not a clamp, since gains above 1 such as 1.75
    // survive the round trip.
    EXPECT_FLOAT_EQ(a.gains[3], 1.0f);
    EXPECT_FLOAT_EQ(a.gains[4], 0.0f);
    EXPECT_EQ(a.presetIds[5], 12);
    EXPECT_EQ(a.presetNames[5], "Strings");
    EXPECT_EQ(a.morphNames[5], "Pad");
    EXPECT_EQ(a.morphIds[5], 2);
    // Only part 5 counts, with preset 12. Part 3 had -5, which became 0, and preset 0 is not a
    // fixed instrument.
    EXPECT_EQ(a.fixedCount, 1);

    // No "Tracks" and no attributes: every part preset 0, no morph, articulation 0, gain 1.
    const auto& b = p.recipes[1];
    EXPECT_EQ(b.name, "dos");
    EXPECT_EQ(b.style, 0);
    // A missing texture reads as -1, the automatic choice, and not as 0, which is a texture of its
    // own.
    EXPECT_EQ(b.texture, -1);
    EXPECT_TRUE(b.full && b.autoInstr);
    EXPECT_FLOAT_EQ(b.reverb, 0.16f);
    for (int part = 0; part < engine::numParts; ++part)
    {
        const auto i = static_cast<size_t>(part);
        EXPECT_EQ(b.presetIds[i], 0);
        EXPECT_EQ(b.morphIds[i], -1);
        EXPECT_EQ(b.articulations[i], 0);
        EXPECT_FLOAT_EQ(b.gains[i], 1.0f);
        EXPECT_FLOAT_EQ(b.morphMixes[i], 0.0f);
    }
    EXPECT_EQ(b.fixedCount, 0);
}

TEST(Recipes, OldLayoutMovesPartsByTheLegacyTable)
{
    // Old index -> current part, as the old 24-part layout numbered them.
    const int expectedPart[24] = { 0, 1, 2, 3, 4, 5, 6, 8, 24, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 9, 21, 22, 23 };

    juce::XmlElement element("Recipe");
    element.setAttribute("name", "old");
    // Version 2 makes the reader place the track numbers through the old table instead of taking
    // them as current parts.
    element.setAttribute("partesVersion", 2);
    element.setAttribute("form", oneSection);
    auto* tracks = element.createNewChildElement("Tracks");
    for (int old = 0; old < 24; ++old)
    {
        const juce::String t = "t" + juce::String(old);
        // The values carry the old index, so each part shows where it was filled from: a preset id
        // of 107 can only come from old index 7.
        tracks->setAttribute(t + "p", 100 + old);
        tracks->setAttribute(t + "b", 200 + old);
        tracks->setAttribute(t + "m", 0.5);
        tracks->setAttribute(t + "a", old % 8);
        tracks->setAttribute(t + "g", 0.01 * old);
        tracks->setAttribute(t + "pn", "ignored");
    }
    // Parts 24..35 of the current layout named in an old recipe are not read.
    tracks->setAttribute("t30p", 77);

    const auto recipe = recipeFromXml(element);
    ASSERT_TRUE(recipe.has_value());
    std::array<bool, engine::numParts> filled {};
    for (int old = 0; old < 24; ++old)
    {
        // Old indices 9 and 20 both lead to part 9. The higher one is read last and wins, so part
        // 9 ends with preset 120, not 109.
        if (old == 9)
            continue; // old index 20 is read later into the same part
        const auto part = static_cast<size_t>(expectedPart[old]);
        filled[part] = true;
        EXPECT_EQ(recipe->presetIds[part], 100 + old) << old;
        EXPECT_EQ(recipe->morphIds[part], 200 + old) << old;
        EXPECT_EQ(recipe->articulations[part], old % 8) << old;
        EXPECT_FLOAT_EQ(recipe->gains[part], 0.01f * static_cast<float>(old)) << old;
        // The old track above has a "pn" attribute, but names are not taken from this layout.
        EXPECT_TRUE(recipe->presetNames[part].isEmpty());
    }
    // 24 old indices land on 23 different parts because two share part 9, and each of those parts
    // has a preset id of at least 100.
    EXPECT_EQ(recipe->fixedCount, 23);

    // The parts the old layout does not name sound at unity gain without a layer.
    for (size_t part = 0; part < filled.size(); ++part)
        if (! filled[part])
        {
            EXPECT_EQ(recipe->presetIds[part], 0) << part;
            EXPECT_EQ(recipe->morphIds[part], -1) << part;
            EXPECT_FLOAT_EQ(recipe->morphMixes[part], 0.0f) << part;
            EXPECT_FLOAT_EQ(recipe->gains[part], 1.0f) << part;
        }

    // An old index without "p" is not read at all.
    tracks->removeAttribute("t7p");
    // Old index 7 leads to part 8. Its gain attribute of 0.07 is still present, yet the part keeps
    // gain 1: "p" decides whether the other attributes count.
    EXPECT_EQ(recipeFromXml(element)->presetIds[8], 0);
    EXPECT_FLOAT_EQ(recipeFromXml(element)->gains[8], 1.0f);
}

TEST(Recipes, FileThatIsNoRecipesFileIsNeverOverwritten)
{
    // Three ways to be unusable: XML cut off inside an attribute, no XML at all, and well-formed
    // XML without a Recipes element. An unfamiliar root name alone is accepted, as the reader test
    // shows.
    const struct
    {
        const char* what;
        juce::String content;
    } cases[] = {
        { "truncated", R"(<?xml version="1.0" encoding="UTF-8"?><TessaranRecipes><Recipes><Recipe name="a" form=")" },
        { "not xml", "just some notes the user keeps here\n" },
        { "another tree", "<TessaranProject style=\"3\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that each case starts without a file and removes its own
        // before the next one begins.
        const CleanRecipesFile clean;
        writeFile(recipesFile(), c.content);
        const auto before = bytesOf(recipesFile());

        TessaranProcessor p;
        EXPECT_TRUE(p.recipes.empty());
        int changes = 0;
        p.onRecipesChanged = [&changes] { ++changes; };
        // False means that nothing reached the disk. The recipe still joins the list in memory and
        // listeners are told, so it can be used until the processor goes away.
        EXPECT_FALSE(p.saveRecipe("nueva"));
        EXPECT_EQ(p.recipes.size(), 1u); // kept for this session
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(p.renameRecipe(0, "otra"));
        EXPECT_FALSE(p.writeRecipes());
        // Neither the save, the rename nor the direct write may have changed a byte.
        EXPECT_EQ(bytesOf(recipesFile()), before);
        EXPECT_EQ(recipesFile().getParentDirectory().findChildFiles(juce::File::findFiles, false, "*.tmp").size(), 0);
    }
}

TEST(Recipes, EmptyFileReadsAsNoFileAndIsWritten)
{
    const CleanRecipesFile clean;
    // Blank content holds nothing worth protecting, so unlike text that cannot be parsed it does
    // not block saving.
    writeFile(recipesFile(), "  \n");
    TessaranProcessor p;
    EXPECT_TRUE(p.recipes.empty());
    EXPECT_TRUE(p.saveRecipe("primera"));
    TessaranProcessor reader;
    ASSERT_EQ(reader.recipes.size(), 1u);
    EXPECT_EQ(reader.recipes[0].name, "primera");
}

TEST(Recipes, TwoInstancesKeepEachOthersRecipes)
{
    const CleanRecipesFile clean;
    {
        TessaranProcessor first;
        ASSERT_TRUE(first.saveRecipe("base"));
    }

    // Both load the file now and each holds its own copy, [base]. From here on the copies go stale
    // whenever the other instance writes.
    TessaranProcessor one, two;
    ASSERT_EQ(one.recipes.size(), 1u);
    ASSERT_EQ(two.recipes.size(), 1u);

    one.generationSettings.style = 1;
    ASSERT_TRUE(one.saveRecipe("uno"));
    two.generationSettings.style = 2;
    ASSERT_TRUE(two.saveRecipe("dos"));
    // `two` never saw "uno" being saved. The count of 3 shows that a save starts from the file as
    // it is now, giving [base, uno, dos].
    EXPECT_EQ(two.recipes.size(), 3u);

    // `one` still shows [base, uno]; it deletes "base" and renames "uno" by its own indices.
    ASSERT_TRUE(one.deleteRecipe(0));
    // Deleting also picks up the file's current list, so `one` now holds [uno, dos]. That is why
    // the rename below uses index 0 for "uno".
    ASSERT_EQ(one.recipes.size(), 2u);
    ASSERT_TRUE(one.renameRecipe(0, "uno bis"));

    TessaranProcessor reader;
    ASSERT_EQ(reader.recipes.size(), 2u);
    EXPECT_EQ(reader.recipes[0].name, "uno bis");
    EXPECT_EQ(reader.recipes[0].style, 1);
    EXPECT_EQ(reader.recipes[1].name, "dos");
    EXPECT_EQ(reader.recipes[1].style, 2);

    // `two` deletes "base" by its stale index 0: already gone, nothing else goes.
    ASSERT_TRUE(two.deleteRecipe(0));
    // On disk index 0 is now "uno bis". Still finding two recipes shows that the delete looked for
    // the recipe the caller saw and not for its position.
    TessaranProcessor again;
    EXPECT_EQ(again.recipes.size(), 2u);
}

TEST(Recipes, SafeWriteFailsWithoutTouchingTheOldFile)
{
    // createTempFile only picks an unused path; the folder itself is made on the next line.
    const auto folder = juce::File::createTempFile("recipes-safe");
    ASSERT_TRUE(folder.createDirectory());

    // A regular file where the parent folder should be.
    const auto blocker = folder.getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("x"));
    EXPECT_FALSE(replaceFileWithTextSafely(blocker.getChildFile("recipes.tessrec"), "<a/>"));
    EXPECT_EQ(blocker.loadFileAsString(), "x");

    // A folder in the target's place stays a folder with its content.
    const auto asFolder = folder.getChildFile("recipes.tessrec");
    ASSERT_TRUE(asFolder.createDirectory());
    ASSERT_TRUE(asFolder.getChildFile("inside").replaceWithText("kept"));
    EXPECT_FALSE(replaceFileWithTextSafely(asFolder, "<a/>"));
    EXPECT_TRUE(asFolder.isDirectory());
    EXPECT_EQ(asFolder.getChildFile("inside").loadFileAsString(), "kept");

    // A write that fails half-way (file size limit) leaves the old file byte for byte.
    const auto target = folder.getChildFile("old.tessrec");
    ASSERT_TRUE(target.replaceWithText("<TessaranRecipes><Recipes/></TessaranRecipes>"));
    const auto before = bytesOf(target);
    {
        rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going over the size limit raises SIGXFSZ, which by default ends the process. Ignored, it
        // lets the write fail with an error that the code under test can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
        // without special rights.
        limited.rlim_cur = 4096;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        // 20000 repeats of 9 characters make 180000 bytes, far above the limit of 4096, so the
        // write starts and then breaks off.
        const bool ok = replaceFileWithTextSafely(target, juce::String::repeatedString("<Recipe/>", 20000));
        // The limit applies to the whole process, so it is lifted before any check runs; otherwise
        // the test framework's own output to a file could be cut short.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(bytesOf(target), before);
    // The partly written temporary file must be removed after the failure as well.
    EXPECT_EQ(folder.findChildFiles(juce::File::findFiles, false, "*.tmp*").size(), 0);

    // And a write that can succeed replaces it.
    EXPECT_TRUE(replaceFileWithTextSafely(target, "<new/>"));
    EXPECT_EQ(target.loadFileAsString(), "<new/>");
    folder.deleteRecursively();
}

TEST(Recipes, ProcessorSaveIntoAnUnwritablePlaceReturnsFalse)
{
    const CleanRecipesFile clean;
    {
        TessaranProcessor writer;
        ASSERT_TRUE(writer.saveRecipe("guardada"));
    }
    const auto before = bytesOf(recipesFile());

    // Created before the limit is set, so it has "guardada" loaded and its next save must write
    // two recipes.
    TessaranProcessor p;
    ASSERT_EQ(p.recipes.size(), 1u);
    {
        rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = static_cast<rlim_t>(before.getSize()); // the new list is longer
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const bool ok = p.saveRecipe("otra");
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
    }
    EXPECT_EQ(bytesOf(recipesFile()), before);

    // The application folder itself replaced by a regular file.
    CleanRecipesFile::clear();
    // Removes the whole application folder and not just the recipes file, because a regular file
    // can take its name only once the directory is gone.
    recipesFile().getParentDirectory().deleteRecursively();
    ASSERT_TRUE(recipesFile().getParentDirectory().replaceWithText("not a folder"));
    EXPECT_FALSE(p.saveRecipe("tercera"));
    EXPECT_EQ(recipesFile().getParentDirectory().loadFileAsString(), "not a folder");
}

TEST(Recipes, SummaryLineNamesEverySetting)
{
    const EnglishOff englishOff;
    setUseEnglish(false);
    Recipe r;
    r.style = 4;
    r.structure = 1;
    // One section needs the singular "sección"; the later case with two sections covers the
    // plural.
    r.form.sections.resize(1);
    r.fixedCount = 0;
    EXPECT_EQ(r.summaryLine(), juce::String::fromUTF8("Cine Moderno · Sonata 56 · 1 sección · textura auto"
                                                      " · orquesta completa · instrumentos auto · 0 instrumentos fijados"));

    // Values outside the known range still give a word: -3 reads as automatic and 5 as the highest
    // texture, "tutti".
    const struct
    {
        int texture;
        const char* word;
    } textures[] = { { -3, "textura auto" }, { 0, "aire" }, { 1, "equilibrada" }, { 2, "tutti" }, { 5, "tutti" } };
    for (const auto& t : textures)
    {
        r.texture = t.texture;
        EXPECT_TRUE(r.summaryLine().contains(juce::String::fromUTF8(t.word))) << t.texture;
    }

    r.style = 0;
    r.structure = -2; // the first preset
    r.texture = 0;
    r.full = false;
    r.autoInstr = false;
    r.form.sections.resize(2);
    // The line prints this stored count as it is. No preset ids are set here, so a fresh count
    // would not give 20.
    r.fixedCount = 20;
    EXPECT_EQ(r.summaryLine(), juce::String::fromUTF8("Coral Bach · Miniatura ABA' 32 · 2 secciones · aire"
                                                      " · conjunto del género · instrumentos fijos · 20 instrumentos fijados"));
    // The same recipe object now gives English text, so the words are chosen on each call and not
    // stored in the recipe.
    setUseEnglish(true);
    EXPECT_EQ(r.summaryLine(), juce::String::fromUTF8("Bach Chorale · ABA' Miniature 32 · 2 sections · air"
                                                      " · style's ensemble · fixed instruments · 20 instruments fixed"));
}

TEST(Recipes, TwentyFixedPresetsReadFromTheFileAreCounted)
{
    juce::XmlElement element("Recipe");
    element.setAttribute("name", "veinte");
    element.setAttribute("partesVersion", 4);
    element.setAttribute("form", oneSection);
    auto* tracks = element.createNewChildElement("Tracks");
    // Parts 0 to 19 get presets 1 to 20 and the remaining parts get 0, so exactly 20 count as
    // fixed.
    for (int part = 0; part < engine::numParts; ++part)
        tracks->setAttribute("t" + juce::String(part) + "p", part < 20 ? part + 1 : 0);
    const auto recipe = recipeFromXml(element);
    ASSERT_TRUE(recipe.has_value());
    EXPECT_EQ(recipe->fixedCount, 20);
    // Built with trString so that the check holds in whichever language is active.
    EXPECT_TRUE(recipe->summaryLine().endsWith(trString(" · ") + "20" + trString(" instrumentos fijados")));
}

TEST(Recipes, ApplyPrefersTheBanksPresetOfTheStoredNameAndIsOneUndoStep)
{
    const CleanRecipesFile clean;
    TessaranProcessor p;
    ASSERT_TRUE(p.sampler.loadBank(juce::File("/usr/share/sounds/sf2/TimGM6mb.sf2"))) << p.sampler.getLastError();
    // Makes sure that index 40, used below, exists in the loaded bank.
    ASSERT_GT(p.sampler.getNumPresets(), 50);
    const auto bankName40 = p.sampler.getPresetName(40);
    const int byName = p.sampler.findPresetByName(bankName40); // 40, or an earlier preset of that name
    ASSERT_GE(byName, 0);
    // Part 3 will store index 2 together with this name. If the name also led to 2, the test could
    // not tell which of the two was used.
    ASSERT_NE(byName, 2);

    Recipe r = fullRecipe("aplicar", 0);
    r.style = 10;
    r.structure = 2;
    r.texture = 1;
    r.presetIds[3] = 2;
    r.presetNames[3] = bankName40; // the bank has it under index 40
    r.presetIds[4] = 7;
    r.presetNames[4] = "No existe"; // unknown to the bank: the stored index
    r.presetIds[5] = 5;
    r.presetNames[5] = ""; // no name: the bank's mapping of the id
    r.morphIds[6] = 9;
    r.morphNames[6] = bankName40;
    r.morphMixes[6] = 0.4f;
    // A mix without a layer: the part must stay without a morph preset even though the mix is
    // above zero.
    r.morphIds[7] = -1;
    r.morphMixes[7] = 0.4f;
    r.master = 1.8f;
    // Placed straight into the list so that the hand-made ids and names are applied as they stand,
    // without a save in between.
    p.recipes = { r };

    // Differs from the recipe's style 10, so that both the change and its undo can be seen.
    p.generationSettings.style = 3;
    const auto undoSteps = p.undoSnapshots.size();
    ASSERT_TRUE(p.applyRecipe(0));
    // Settings, form and sampler values all change, yet only one snapshot is added, so a single
    // undo takes the user back.
    EXPECT_EQ(p.undoSnapshots.size(), undoSteps + 1);
    EXPECT_EQ(p.getUndoLabel(), trString("cargar receta"));

    EXPECT_EQ(p.generationSettings.style, 10);
    EXPECT_EQ(p.generationSettings.structure, 2);
    EXPECT_EQ(p.generationSettings.textureTarget, 1);
    EXPECT_FALSE(p.generationSettings.fullOrchestra);
    EXPECT_FALSE(p.generationSettings.autoInstruments);
    EXPECT_TRUE(p.formEditActive);
    EXPECT_EQ(engine::formToText(p.formEdit), engine::formToText(r.form));
    EXPECT_FLOAT_EQ(p.sampler.masterGain.load(), 1.8f);
    EXPECT_FLOAT_EQ(p.sampler.reverbMix.load(), 0.21f);
    EXPECT_FLOAT_EQ(p.sampler.releaseScale.load(), 0.6f);

    EXPECT_EQ(p.sampler.getPartPreset(3), byName);
    EXPECT_EQ(p.sampler.getPartPreset(4), 7);
    EXPECT_EQ(p.sampler.getPartPreset(5), p.sampler.resolvePreset(5, 5));
    EXPECT_EQ(p.sampler.getPartMorphPreset(6), byName);
    EXPECT_FLOAT_EQ(p.sampler.getPartMorphMix(6), 0.4f);
    EXPECT_EQ(p.sampler.getPartMorphPreset(7), -1);
    // A sample across the range, from the first part to the last one, 35.
    for (int part : { 0, 9, 20, 35 })
    {
        EXPECT_EQ(p.sampler.getPartArticulation(part), r.articulations[static_cast<size_t>(part)]);
        EXPECT_FLOAT_EQ(p.sampler.getPartGain(part), r.gains[static_cast<size_t>(part)]);
    }

    // Undo brings the earlier style back.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.generationSettings.style, 3);
}

TEST(Recipes, DeeplyNestedHostileFileReadsAsUnreadable)
{
    const CleanRecipesFile clean;
    // Three million tags that are never closed, about 9 MB. A reader that went one call deeper for
    // each level could exhaust the stack, so reaching the checks below is itself part of the test.
    writeFile(recipesFile(), "<TessaranRecipes><Recipes>" + juce::String::repeatedString("<a>", 3000000));
    const auto before = bytesOf(recipesFile());
    TessaranProcessor p;
    EXPECT_TRUE(p.recipes.empty());
    // Treated like any other unreadable file: the save is refused and the content stays as it was.
    EXPECT_FALSE(p.saveRecipe("x"));
    EXPECT_EQ(bytesOf(recipesFile()), before);
}
