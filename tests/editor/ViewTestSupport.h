#pragma once
/*  Test helpers for the editor's views: the message loop, snapshots written as
    artefacts of the build and checked for content, and the bounds of children.
*/
#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <set>

namespace view_test
{
inline void dispatchFor(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

/** Paints `view` into an image, writes it as `<name>.png` into the build's artefact folder
    and checks that it is not a blank or single-colour picture. */
inline void snapshot(juce::Component& view, const juce::String& name)
{
    const auto image = view.createComponentSnapshot(view.getLocalBounds());
    ASSERT_TRUE(image.isValid()) << name;
    auto folder = juce::File(TESSARAN_ARTEFACT_DIR);
    folder.createDirectory();
    auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    {
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 5)
        for (int x = 0; x < image.getWidth(); x += 5)
            colours.insert(image.getPixelAt(x, y).getARGB());
    EXPECT_GT(colours.size(), 20u) << name << " looks blank";
}

/** Every visible child lies inside its parent, recursively; a viewport's content may scroll. */
inline void expectChildrenInside(const juce::Component& parent, const juce::String& path)
{
    const bool scrolls = dynamic_cast<const juce::Viewport*>(parent.getParentComponent()) != nullptr;
    for (auto* child : parent.getChildren())
    {
        if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;
        if (! scrolls && dynamic_cast<const juce::Viewport*>(&parent) == nullptr)
            EXPECT_TRUE(parent.getLocalBounds().contains(child->getBounds()))
                << path << "/" << child->getName() << " " << child->getBounds().toString() << " in "
                << parent.getLocalBounds().toString();
        expectChildrenInside(*child, path + "/" + child->getName());
    }
}
}
