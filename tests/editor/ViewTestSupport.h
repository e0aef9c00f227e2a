#pragma once
/*  Test helpers for the editor's views: the message loop, snapshots written as
    artefacts of the build and checked for content, and the bounds of children.
*/
#include "tests/support/ImageArtefacts.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace view_test
{
inline void dispatchFor(int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds); }

/** Paints `view` into an image, writes it as `<name>.png` into the build's artefact folder
    and checks that it is not a blank or single-colour picture. */
inline void snapshot(juce::Component& view, const juce::String& name)
{
    const auto image = view.createComponentSnapshot(view.getLocalBounds());
    ASSERT_TRUE(image.isValid()) << name;
    testing_support::writeArtefactPng(image, juce::File(TESSARAN_ARTEFACT_DIR), name + ".png");
    EXPECT_GT(testing_support::distinctColours(image, 5), 20) << name << " looks blank";
}

}
