// Host state: the project tree as the framework's XML blob (copyXmlToBinary),
// written whenever the host or the standalone wrapper asks, and read back when a
// project is reopened. Both calls may come on a host thread; both take the state lock.
#include "processor/ProjectTree.h"
#include "processor/TessaranProcessor.h"

namespace
{
/** The tag the framework's copyXmlToBinary writes before the XML text. */
constexpr juce::uint32 xmlBlobMagic = 0x21324356;

/** The XML of a blob in the framework's form (magic, text length, UTF-8 text),
    parsed only as a project document; null for anything else. */
std::unique_ptr<juce::XmlElement> projectXmlFromBlob(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt(data) != xmlBlobMagic)
        return {};
    const auto length = static_cast<int>(juce::ByteOrder::littleEndianInt(juce::addBytesToPointer(data, 4)));
    if (length <= 0)
        return {};
    // Re-encoded first: a host may hand back any bytes, and a stray UTF-8 continuation byte
    // would lead the framework's string code to read before the text.
    const auto text = projectTree::textFromBytes(static_cast<const char*>(data) + 8,
                                                 static_cast<std::size_t>(juce::jmin(sizeInBytes - 8, length)));
    return projectTree::projectXmlFromText(text);
}
} // namespace

void TessaranProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const ScopedStateLock lock(stateLock);
    lastStateTree = writeProjectTree();
    if (auto xml = lastStateTree.createXml())
        copyXmlToBinary(*xml, destData);
}

void TessaranProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Anything but a project blob (no bytes, another format, text that is not a
    // well-formed "TessaranProject" document) leaves the project as it is.
    const auto xml = projectXmlFromBlob(data, sizeInBytes);
    if (xml == nullptr)
        return;

    const ScopedStateLock lock(stateLock);
    readProjectTree(juce::ValueTree::fromXml(*xml));
}
