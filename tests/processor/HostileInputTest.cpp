// Hostile files and host data on a real processor: each input below once crashed,
// froze or exhausted the program (found by fuzzing the readers). Each must now be
// refused or read safely, within a second, leaving the user's files as they were.
#include "engine/Catalogues.h"
#include "processor/ProjectTree.h"
#include "processor/Recipes.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <thread>

using namespace tessaran;

namespace
{
/** A limit far above any honest time, also on a machine loaded by other builds: only a
    hang goes past it. */
constexpr double hangLimitSeconds = 30.0;

/** Runs `work` and fails the whole program when it has not returned within `seconds` (a hang
    cannot be stopped from outside, so the program ends rather than hanging the suite). */
void returnsWithin(double seconds, const char* what, const std::function<void()>& work)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread([done, work] {
        work();
        done->set_value();
    }).detach();
    if (finished.wait_for(std::chrono::duration<double>(seconds)) != std::future_status::ready)
    {
        ADD_FAILURE() << what << " did not return within " << seconds << " s";
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

juce::MemoryBlock blobOfBytes(const void* text, size_t size)
{
    juce::MemoryBlock blob;
    juce::MemoryOutputStream out(blob, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(size + 1));
    out.write(text, size);
    out.writeByte(0);
    out.flush();
    return blob;
}

juce::String xmlOf(const TessaranProcessor& p)
{
    auto xml = p.writeProjectTree().createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

juce::File settingsFolder() { return userApplicationDataFolder().getChildFile("Tessaran"); }

/** Removes whatever stands at `file` (a FIFO, a link, a file) and restores it at the end. */
struct ClearedPath
{
    explicit ClearedPath(juce::File f) : file(std::move(f)) { clear(); }
    ~ClearedPath() { clear(); }
    void clear() const { ::unlink(file.getFullPathName().toRawUTF8()); }
    juce::File file;
};

bool isFifo(const juce::File& f)
{
    struct stat info
    {
    };
    return ::lstat(f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO(info.st_mode);
}

bool isLink(const juce::File& f)
{
    struct stat info
    {
    };
    return ::lstat(f.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK(info.st_mode);
}
} // namespace

//==============================================================================
TEST(HostileInput, AStrayContinuationByteInAListAttributeIsReadSafely)
{
    // "a" followed by a lone UTF-8 continuation byte, in each list attribute the reader splits.
    TessaranProcessor p;
    for (const char* name : { "mapaPercusion", "equilibrio", "rangos", "eq", "bounceAllowed", "bounceKeys", "bounceTechs",
                              "bounceSpans", "escalasObra" })
    {
        SCOPED_TRACE(name);
        const std::string text = std::string("<TessaranProject ") + name + "=\"a\xAC\" style=\"2\"/>";
        const auto blob = blobOfBytes(text.data(), text.size());
        p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        EXPECT_EQ(p.generationSettings.style, 2) << "the project is read, the bad byte replaced";

        // The same bytes through a project file.
        const auto file = juce::File(testing_support::temporaryHome()).getChildFile("stray.tessproj");
        ASSERT_TRUE(file.replaceWithData(text.data(), text.size()));
        p.generationSettings.style = 0;
        EXPECT_TRUE(p.loadProjectFile(file));
        EXPECT_EQ(p.generationSettings.style, 2);
    }

    // The text ends at a zero byte, as the framework's strings do: nothing hides behind it.
    const char zero[] = { '<', 'a', '>', '&', '#', 'x', 0, '<', '?', '?', '>' };
    EXPECT_EQ(projectTree::textFromBytes(zero, sizeof zero), "<a>&#x");

    // The re-encoded text holds only whole characters.
    const char bytes[] = { 'a', '\xAC', ',', '\xE2', '\x82', 'b', '\xF0', '\x9F', '\x8E', '\xB5' };
    const auto text = projectTree::textFromBytes(bytes, sizeof bytes);
    EXPECT_EQ(text, juce::String::fromUTF8("a\xEF\xBF\xBD,\xEF\xBF\xBD"
                                           "b\xF0\x9F\x8E\xB5"));
    EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(text.toRawUTF8(), static_cast<int>(text.getNumBytesAsUTF8())));
}

TEST(HostileInput, ListSplittingMatchesTheStoredForms)
{
    struct Case
    {
        const char* text;
        juce::juce_wchar separator;
        const char* quotes;
        juce::StringArray items;
    };
    const Case cases[] = {
        { "", ',', "", {} },
        { "a", ',', "", { "a" } },
        { "a,b,,c", ',', "", { "a", "b", "", "c" } },
        { "a,", ',', "", { "a", "" } },
        { ",", ',', "", { "", "" } },
        { "1:'x,y',2", ',', "'", { "1:'x,y'", "2" } },
        { "1:'x;y\";'z;3", ';', "'\"", { "1:'x;y\";'z", "3" } },
        { "'open,never closed", ',', "'", { "'open,never closed" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        juce::StringArray framework;
        framework.addTokens(c.text, juce::String::charToString(c.separator), c.quotes);
        EXPECT_EQ(projectTree::splitStoredList(c.text, c.separator, c.quotes), c.items);
        EXPECT_EQ(framework, c.items) << "the framework's tokeniser splits valid text the same way";
    }
}

TEST(HostileInput, AProcessingInstructionNeverFreezesAReader)
{
    // 12 bytes on which the framework's XML parser loops for ever.
    const char text[] = "<?\?><s><?\?>\"";
    ASSERT_EQ(sizeof text - 1, 12u);

    TessaranProcessor p;
    p.generationSettings.style = 3;
    const auto before = xmlOf(p);

    returnsWithin(hangLimitSeconds, "host state", [&] {
        const auto blob = blobOfBytes(text, sizeof text - 1);
        p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    });
    EXPECT_EQ(xmlOf(p), before);

    const auto project = juce::File(testing_support::temporaryHome()).getChildFile("pi.tessproj");
    ASSERT_TRUE(project.replaceWithData(text, sizeof text - 1));
    returnsWithin(hangLimitSeconds, "project file", [&] { EXPECT_FALSE(p.loadProjectFile(project)); });
    EXPECT_EQ(xmlOf(p), before);

    const ClearedPath recipes(recipesFile());
    settingsFolder().createDirectory();
    ASSERT_TRUE(recipesFile().replaceWithData(text, sizeof text - 1));
    returnsWithin(hangLimitSeconds, "recipes file", [&] {
        EXPECT_EQ(readRecipesFile(recipesFile()).state, RecipesFileContent::State::unreadable);
        TessaranProcessor fresh; // reads the recipes file in its constructor
        EXPECT_TRUE(fresh.recipes.empty());
    });

    // The program's own documents, with their leading declaration, still read.
    struct Case
    {
        const char* text;
        bool read;
    };
    const Case cases[] = {
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TessaranProject style=\"5\"/>\r\n", true },
        { "  <?xml version=\"1.0\"?><TessaranProject style=\"5\"/>", true },
        { "<TessaranProject style=\"5\"/>", true },
        { "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><TessaranProject style=\"5\"/>", false },
        { "<TessaranProject style=\"5\"><?pi x?></TessaranProject>", false },
        { "<?xml-stylesheet href=\"a\"?><TessaranProject style=\"5\"/>", false },
        { "<?xml version=\"1.0\"<TessaranProject style=\"5\"/>", false },
        // Character references: whole ones read; one cut short would lead the parser past the
        // end of the text.
        { "<TessaranProject style=\"5\" report=\"a&#10;b&#x41;&#X1F3B5;\"/>", true },
        { "<TessaranProject style=\"5\">&#x</TessaranProject>", false },
        { "<TessaranProject style=\"5\" report=\"&#x4g;\"/>", false },
        { "<TessaranProject style=\"5\" report=\"&#12a;\"/>", false },
        { "<TessaranProject style=\"5\" report=\"&#;\"/>", false },
        { "<TessaranProject style=\"5\" report=\"&#xD800;\"/>", false },
        { "<TessaranProject style=\"5\" report=\"&#x110000;\"/>", false },
        { "<TessaranProject style=\"5\" report=\"&#999999999999;\"/>", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(projectTree::projectXmlFromText(c.text) != nullptr, c.read);
    }
}

TEST(HostileInput, AFifoOrADeviceInPlaceOfTheSettingsFilesNeverBlocksStartUp)
{
    settingsFolder().createDirectory();
    const auto language = settingsFolder().getChildFile("idioma.txt");
    const ClearedPath clearLanguage(language);
    const ClearedPath clearRecipes(recipesFile());

    struct Case
    {
        const char* what;
        std::function<void(const juce::File&)> make;
        std::function<bool(const juce::File&)> stillThere;
    };
    const Case cases[] = {
        { "FIFO", [](const juce::File& f) { ASSERT_EQ(::mkfifo(f.getFullPathName().toRawUTF8(), 0600), 0); }, isFifo },
        { "link to /dev/zero", [](const juce::File& f) { ASSERT_EQ(::symlink("/dev/zero", f.getFullPathName().toRawUTF8()), 0); },
          isLink },
        { "folder", [](const juce::File& f) { ASSERT_TRUE(f.createDirectory().wasOk()); },
          [](const juce::File& f) { return f.isDirectory(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        language.deleteRecursively();
        recipesFile().deleteRecursively();
        clearLanguage.clear();
        clearRecipes.clear();
        c.make(language);
        c.make(recipesFile());

        returnsWithin(hangLimitSeconds, "the processor's constructor", [&] {
            EXPECT_EQ(readLanguageSetting("Tessaran"), "auto");
            TessaranProcessor p;
            EXPECT_TRUE(p.recipes.empty());
            EXPECT_FALSE(p.saveRecipe("nueva")) << "what stands there is not a recipes file: never replaced";
        });
        EXPECT_TRUE(c.stillThere(language));
        EXPECT_TRUE(c.stillThere(recipesFile()));
    }
    language.deleteRecursively();
    recipesFile().deleteRecursively();
}

TEST(HostileInput, WritesThroughASymbolicLinkKeepTheLink)
{
    const auto home = juce::File(testing_support::temporaryHome());
    const auto real = home.getChildFile("real");
    real.createDirectory();

    // Project file: a link in the home folder to a file in another folder (relative link).
    const auto projectTarget = real.getChildFile("mio.tessproj");
    const auto projectLink = home.getChildFile("enlace.tessproj");
    ::unlink(projectLink.getFullPathName().toRawUTF8());
    projectTarget.deleteFile();
    ASSERT_TRUE(projectTarget.replaceWithText("old"));
    ASSERT_EQ(::symlink("real/mio.tessproj", projectLink.getFullPathName().toRawUTF8()), 0);

    TessaranProcessor p;
    p.generationSettings.style = 7;
    ASSERT_TRUE(p.saveProjectFile(projectLink));
    EXPECT_TRUE(isLink(projectLink));
    EXPECT_TRUE(projectTarget.loadFileAsString().contains("TessaranProject"));
    p.generationSettings.style = 0;
    ASSERT_TRUE(p.loadProjectFile(projectLink));
    EXPECT_EQ(p.generationSettings.style, 7);

    // Recipes and language files, each a link to a file elsewhere (absolute links).
    settingsFolder().createDirectory();
    const ClearedPath clearRecipes(recipesFile());
    const auto recipesTarget = real.getChildFile("recetas.xml");
    recipesTarget.deleteFile();
    ASSERT_EQ(::symlink(recipesTarget.getFullPathName().toRawUTF8(), recipesFile().getFullPathName().toRawUTF8()), 0);
    {
        TessaranProcessor q;
        ASSERT_TRUE(q.saveRecipe("enlazada"));
    }
    EXPECT_TRUE(isLink(recipesFile()));
    EXPECT_TRUE(recipesTarget.loadFileAsString().contains("enlazada"));
    EXPECT_EQ(TessaranProcessor().recipes.size(), 1u);

    const auto language = settingsFolder().getChildFile("idioma.txt");
    const ClearedPath clearLanguage(language);
    const auto languageTarget = real.getChildFile("lengua.txt");
    ASSERT_TRUE(languageTarget.replaceWithText("es"));
    ASSERT_EQ(::symlink(languageTarget.getFullPathName().toRawUTF8(), language.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE(writeLanguageSetting("Tessaran", "en"));
    EXPECT_TRUE(isLink(language));
    EXPECT_EQ(languageTarget.loadFileAsString(), "en");
    EXPECT_EQ(readLanguageSetting("Tessaran"), "en");
}

TEST(HostileInput, NumbersBeyondEveryTypeAreBroughtIntoRange)
{
    // Exponents and whole numbers far past every integer type, in host state and a recipe:
    // whole numbers saturate and are clamped like any other; an exponent that overflows
    // reads as infinity (not finite: the value's default) or as zero.
    TessaranProcessor p;
    const std::string text = "<TessaranProject style=\"-9223372036854775808\" tempo=\"99999999999999999999\" "
                             "reverbMix=\"1e99999999999\" masterGain=\"-4e-2000000000\"/>";
    const auto blob = blobOfBytes(text.data(), text.size());
    p.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
    EXPECT_EQ(p.generationSettings.style, 0);
    EXPECT_FLOAT_EQ(p.sampler.reverbMix.load(), 0.16f);
    EXPECT_FLOAT_EQ(p.sampler.masterGain.load(), 0.0f);

    const ClearedPath recipes(recipesFile());
    settingsFolder().createDirectory();
    const juce::String file = "<TessaranRecipes><Recipes><Recipe name=\"r\" partesVersion=\"-9223372036854775808\" "
                              "style=\"99999999999999999999\" master=\"1e99999999999\" reverb=\"2E-99999999999\" "
                              "form=\"A|8|0|0|-1|2|0|4|4|0\"><Tracks t0g=\"-1e99999999999\"/></Recipe></Recipes>"
                              "</TessaranRecipes>";
    ASSERT_TRUE(recipesFile().replaceWithText(file));
    const auto content = readRecipesFile(recipesFile());
    ASSERT_EQ(content.recipes.size(), 1u);
    const auto& r = content.recipes[0];
    EXPECT_EQ(r.style, engine::numStyles - 1);
    EXPECT_FLOAT_EQ(r.master, 1.0f);
    EXPECT_FLOAT_EQ(r.reverb, 0.0f);
}
