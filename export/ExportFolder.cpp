#include "export/ExportFolder.h"

#include "platform/UserFolders.h"

namespace daw
{
namespace
{
bool isUsableFolder(const juce::File& f) { return f != juce::File() && f.isDirectory(); }

/** The folder of an absolute path of this system ("/..." on Linux, "C:\..." or "\\server\..."
    on Windows); nothing for a relative path or one the framework would expand ("~"). */
juce::File folderFromPath(const std::string& path)
{
    const auto text = juce::String::fromUTF8(path.c_str());
    if (text.isEmpty() || text.startsWithChar('~') || ! juce::File::isAbsolutePath(text))
        return {};
    return juce::File(text);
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
