// The libraries depend one way: nothing below the processor includes a
// processor or editor header (the translation layer is a folder of its own
// that all of them use), and nothing below the editor includes an editor header.
// The meter link block (balance/MedidoresBlock) is a library of its own below the
// processor: the processor and the meter include its header, and it includes no
// header of ours above platform/.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

TEST(Layering, LowerLibrariesIncludeNoHigherHeader)
{
    struct Rule
    {
        const char* folder;
        juce::StringArray forbidden;
        juce::StringArray allowed {}; // headers the forbidden prefixes do not cover
    };
    const juce::String block = "balance/MedidoresBlock.h";
    const Rule rules[] = {
        { "engine", { "processor/", "editor/", "balance/", "sampler/", "export/" } },
        { "platform", { "processor/", "editor/", "balance/" } },
        { "translation", { "processor/", "editor/", "balance/", "sampler/" } },
        { "sampler", { "processor/", "editor/", "balance/" } },
        { "export", { "processor/", "editor/", "balance/" } },
        { "processor", { "editor/", "balance/" }, { block } },
        { "balance", { "editor/" } },
        { "meter", { "processor/", "editor/" } },
        { "balance/MedidoresBlock",
          { "processor/", "editor/", "balance/", "engine/", "sampler/", "export/", "translation/", "meter/" },
          { block } },
    };
    const juce::File root(TESSARAN_SOURCE_DIR);
    int scanned = 0;
    for (const auto& rule : rules)
    {
        auto files = root.getChildFile(rule.folder).findChildFiles(juce::File::findFiles, true, "*.h;*.cpp");
        for (const auto* extension : { ".h", ".cpp" })
            if (root.getChildFile(juce::String(rule.folder) + extension).existsAsFile())
                files.add(root.getChildFile(juce::String(rule.folder) + extension));
        for (const auto& file : files)
        {
            ++scanned;
            juce::StringArray lines;
            file.readLines(lines);
            for (const auto& line : lines)
                if (line.trimStart().startsWith("#include \""))
                    for (const auto& prefix : rule.forbidden)
                    {
                        bool isAllowed = false;
                        for (const auto& header : rule.allowed)
                            isAllowed = isAllowed || line.contains("\"" + header + "\"");
                        EXPECT_FALSE(line.contains("\"" + prefix) && ! isAllowed)
                            << file.getRelativePathFrom(root) << ": " << line;
                    }
        }
    }
    EXPECT_GT(scanned, 50);
}
