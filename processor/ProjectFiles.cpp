// Project files (".tessproj"): the project tree as XML text in the framework's
// default text form (UTF-8 declaration, indented elements, CR LF line ends, no
// byte-order mark). Message thread.
#include "processor/ProjectTree.h"
#include "processor/TessaranProcessor.h"
#include "sampler/BankFiles.h"

#include <cstdio>

namespace
{
/** Writes `text` as UTF-8 into `target` through a temporary file beside it: every
    write and the flush to disk are checked, and only a complete file is moved over
    the target. On any failure the temporary file is removed, the old file stays as
    it was and false is returned. */
bool writeTextSafely(const juce::File& target, const juce::String& text)
{
    const auto folder = target.getParentDirectory();
    if (target.getFullPathName().isEmpty() || target.isDirectory() || ! folder.isDirectory())
        return false;

    const auto temporary = folder.getNonexistentChildFile("." + target.getFileName() + ".tmp", {}, false);
    const auto numBytes = text.getNumBytesAsUTF8();
    bool written = false;
    {
        // Unbuffered: the framework's buffered stream drops the result of a short
        // write when it flushes its buffer, so every byte is written (and checked)
        // directly; flush() then syncs the file to disk and records a failure.
        juce::FileOutputStream out(temporary, 0);
        if (out.openedOk())
        {
            written = out.write(text.toRawUTF8(), numBytes);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }
    written = written && temporary.getSize() == (juce::int64) numBytes;

    if (written && std::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    temporary.deleteFile();
    return false;
}
} // namespace

bool TessaranProcessor::saveProjectFile(const juce::File& file)
{
    const auto xml = writeProjectTree().createXml();
    if (xml == nullptr)
        return false;
    return writeTextSafely(file, xml->toString());
}

bool TessaranProcessor::loadProjectFile(const juce::File& file)
{
    // Only a regular file is read: a FIFO or a device node could block or never end.
    if (! sandrel::isReadableRegularFile(file))
        return false;

    const auto xml = projectTree::projectXmlFromText(file.loadFileAsString());
    if (xml == nullptr)
        return false;

    readProjectTree(juce::ValueTree::fromXml(*xml));
    return true;
}
