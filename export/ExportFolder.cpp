#include "export/ExportFolder.h"

#include "platform/UserFolders.h"

namespace daw
{
namespace
{
bool isUsableFolder(const juce::File& f) { return f != juce::File() && f.isDirectory(); }

juce::File folderFromPath(const std::string& path)
{
    if (path.empty() || path[0] != '/')
        return {};
    return juce::File(juce::String::fromUTF8(path.c_str()));
}
}

juce::File exportFolder(const juce::String& folderName)
{
    juce::File base = folderFromPath(platform::documentsFolder());
    if (! isUsableFolder(base))
        base = folderFromPath(platform::homeFolder());
    if (! isUsableFolder(base))
        base = juce::File::getCurrentWorkingDirectory();

    // The name is a single folder name: separators or dot names would leave the base folder.
    juce::String name = folderName.trim().replaceCharacters("/\\", "__");
    if (name.isEmpty() || name == "." || name == "..")
        name = "Tessaran";

    const auto child = base.getChildFile(name);
    for (int attempt = 0; attempt < 2 && ! child.isDirectory(); ++attempt)
        child.createDirectory();
    return child.isDirectory() ? child : base;
}
} // namespace daw
