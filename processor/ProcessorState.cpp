#include "processor/TessaranProcessor.h"

namespace
{
const juce::Identifier projectType { "TessaranProject" };
}

void TessaranProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const ScopedStateLock lock(stateLock);
    juce::ValueTree tree(projectType);
    tree.setProperty("style", style, nullptr);
    tree.setProperty("structure", structure, nullptr);
    tree.setProperty("textureTarget", textureTarget, nullptr);
    lastStateTree = tree;
    if (auto xml = tree.createXml())
        copyXmlToBinary(*xml, destData);
}

void TessaranProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName(projectType.toString()))
        return;

    const ScopedStateLock lock(stateLock);
    const auto tree = juce::ValueTree::fromXml(*xml);
    style = juce::jlimit(0, 22, static_cast<int>(tree.getProperty("style", style)));
    structure = juce::jlimit(0, 6, static_cast<int>(tree.getProperty("structure", structure)));
    textureTarget = juce::jlimit(-1, 2, static_cast<int>(tree.getProperty("textureTarget", textureTarget)));
}
