// The libraries depend one way: nothing below the processor includes a
// processor or editor header (the translation layer is a folder of its own
// that all of them use), and nothing below the editor includes an editor header.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

TEST(Layering, LowerLibrariesIncludeNoHigherHeader)
{
    struct Rule
    {
        const char* folder;
        juce::StringArray forbidden;
    };
    const Rule rules[] = {
        { "engine", { "processor/", "editor/", "balance/", "sampler/", "export/" } },
        { "platform", { "processor/", "editor/", "balance/" } },
        { "translation", { "processor/", "editor/", "balance/", "sampler/" } },
        { "sampler", { "processor/", "editor/", "balance/" } },
        { "export", { "processor/", "editor/", "balance/" } },
        { "processor", { "editor/", "balance/" } },
        { "balance", { "editor/" } },
        { "meter", { "processor/", "editor/" } },
    };
    const juce::File root(TESSARAN_SOURCE_DIR);
    int scanned = 0;
    for (const auto& rule : rules)
        for (const auto& file : root.getChildFile(rule.folder).findChildFiles(juce::File::findFiles, true, "*.h;*.cpp"))
        {
            ++scanned;
            juce::StringArray lines;
            file.readLines(lines);
            for (const auto& line : lines)
                if (line.trimStart().startsWith("#include \""))
                    for (const auto& prefix : rule.forbidden)
                        EXPECT_FALSE(line.contains("\"" + prefix)) << file.getRelativePathFrom(root) << ": " << line;
        }
    EXPECT_GT(scanned, 50);
}
