// The record of the files the program drags out: which drops count as its own,
// when a drag's end is heard, and the drag through a performer in place of the
// framework (off screen, the framework's drag starts nothing).
#include "processor/OwnFileDrag.h"

#include <gtest/gtest.h>

namespace
{
// An absolute path on the system the test runs on.
juce::String at(const char* relative)
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(relative).getFullPathName();
}
}

TEST(OwnFileDrag, OnlyTheFilesOfTheRunningDragAreOwn)
{
    const juce::StringArray dragged { at("u/Tessaran/orquesta.mid") };
    EXPECT_FALSE(ownFileDrag::isOwn(dragged)) << "before any drag";

    const int first = ownFileDrag::begin(dragged);
    struct Case
    {
        juce::StringArray dropped;
        bool own;
    };
    const Case cases[] = {
        { { at("u/Tessaran/orquesta.mid") }, true },
        { { at("u/other.mid"), at("u/Tessaran/orquesta.mid") }, true },
        { { at("u/Tessaran/melodia_base.mid") }, false },
        { { "orquesta.mid" }, false }, // not a path
        { {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ownFileDrag::isOwn(c.dropped), c.own) << c.dropped.joinIntoString(" ");

    // A newer drag replaces it; the late end of the older one leaves the newer one running.
    const juce::StringArray next { at("u/Tessaran/melodia_base.mid") };
    const int second = ownFileDrag::begin(next);
    EXPECT_NE(first, second);
    EXPECT_FALSE(ownFileDrag::isOwn(dragged));
    ownFileDrag::finish(first);
    EXPECT_TRUE(ownFileDrag::isOwn(next));
    ownFileDrag::finish(second);
    EXPECT_FALSE(ownFileDrag::isOwn(next));
}

TEST(OwnFileDrag, DragOutNotesTheFilesWhileThePerformerRuns)
{
    juce::Component source;
    const juce::StringArray files { at("a.mid"), at("b.mid") };

    // Off screen and without a performer nothing is dragged, nor noted.
    EXPECT_FALSE(ownFileDrag::dragOut(files, source));
    EXPECT_FALSE(ownFileDrag::isOwn(files));

    bool ownDuringTheDrag = false;
    juce::StringArray performed;
    ownFileDrag::setPerformer([&](const juce::StringArray& f, juce::Component& c) {
        EXPECT_EQ(&c, &source);
        performed = f;
        ownDuringTheDrag = ownFileDrag::isOwn({ at("b.mid") });
        return true;
    });
    EXPECT_FALSE(ownFileDrag::dragOut({}, source)) << "an empty list drags nothing";
    EXPECT_TRUE(performed.isEmpty());
    EXPECT_TRUE(ownFileDrag::dragOut(files, source));
    EXPECT_EQ(performed, files);
    EXPECT_TRUE(ownDuringTheDrag);
    EXPECT_FALSE(ownFileDrag::isOwn(files)) << "the drag has ended";
    ownFileDrag::setPerformer({});
}
