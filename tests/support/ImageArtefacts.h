#pragma once
/*  Pictures the tests write as artefacts of the build, and a measure of their
    content, shared by every test that paints a view.
*/
#include <juce_graphics/juce_graphics.h>
#include <gtest/gtest.h>

#include <set>

namespace testing_support
{
/** Writes `image` as the PNG file `name` in `folder` (made when missing), replacing an older one. */
inline void writeArtefactPng(const juce::Image& image, const juce::File& folder, const juce::String& name)
{
    folder.createDirectory();
    const auto file = folder.getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream(image, out);
}

/** The number of distinct colours among every `step`-th pixel of every `step`-th row. */
inline int distinctColours(const juce::Image& image, int step)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += step)
        for (int x = 0; x < image.getWidth(); x += step)
            colours.insert(image.getPixelAt(x, y).getARGB());
    return static_cast<int>(colours.size());
}
}
