// The header's layout as a pure function of the editor's size.
#include "editor/HeaderLayout.h"
#include "editor/WindowFit.h"

#include <gtest/gtest.h>

namespace
{
struct HeaderCase
{
    int width;
    int listWidth, listX;
    int projectX;
    int abX;
    int undoWidth, undoX;
    int titleRight;
};
}

TEST(HeaderLayout, ControlsFromTheRightAtFourWidths)
{
    // list = W / 5 within 144..158 at W - list - 10; project W - list - 104; A/B W - list - 160;
    // undo (A/B x - 210) within 84..210, 4 px left of A/B; title ends 8 px before the undo button.
    const HeaderCase cases[] = {
        { 560, 144, 406, 312, 256, 84, 168, 160 },
        { 680, 144, 526, 432, 376, 166, 206, 198 },
        { 800, 158, 632, 538, 482, 210, 268, 260 },
        { 1000, 158, 832, 738, 682, 210, 468, 460 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        const auto layout = layoutHeader({ 0, 0, c.width, 800 });
        EXPECT_EQ(layout.header, juce::Rectangle<int>(0, 0, c.width, 44));
        EXPECT_EQ(layout.tabs, juce::Rectangle<int>(0, 44, c.width, 756));
        EXPECT_EQ(layout.languageList, juce::Rectangle<int>(c.listX, 10, c.listWidth, 24));
        EXPECT_EQ(layout.projectButton, juce::Rectangle<int>(c.projectX, 10, 86, 24));
        EXPECT_EQ(layout.abButton, juce::Rectangle<int>(c.abX, 10, 52, 24));
        EXPECT_EQ(layout.undoButton, juce::Rectangle<int>(c.undoX, 10, c.undoWidth, 24));
        EXPECT_EQ(layout.titleRight, c.titleRight);
        EXPECT_EQ(layout.titleWidth(), c.titleRight - 56);
    }
}

TEST(HeaderLayout, TinyEditorsKeepTheMinimaAndNoNegativeTitle)
{
    const auto layout = layoutHeader({ 0, 0, 100, 30 });
    EXPECT_EQ(layout.header.getHeight(), 30);
    EXPECT_EQ(layout.tabs.getHeight(), 0);
    EXPECT_EQ(layout.languageList.getWidth(), 144);
    EXPECT_EQ(layout.undoButton.getWidth(), 84);
    EXPECT_EQ(layout.titleWidth(), 0);
}

TEST(WindowFit, TheWindowOpensFullyOnScreen)
{
    struct Case
    {
        juce::Point<int> stored;
        juce::Rectangle<int> userArea;
        juce::Point<int> expected;
    };
    const juce::BorderSize<int> frame { 34, 4, 4, 4 };
    const Case cases[] = {
        { { 680, 800 }, { 0, 0, 1920, 1080 }, { 680, 800 } }, // fits
        { { 680, 800 }, { 0, 0, 1280, 800 }, { 680, 762 } },  // too tall with the title bar
        { { 680, 800 }, { 0, 0, 1280, 600 }, { 680, 620 } },  // never below the minimum
        { { 3000, 3000 }, { 0, 0, 1280, 1024 }, { 1272, 986 } },
        { { 100, 100 }, { 0, 0, 1280, 1024 }, { 560, 620 } }, // stored below the limits
        { { 680, 800 }, {}, { 680, 800 } },                   // no display known
    };
    for (const auto& c : cases)
        EXPECT_EQ(fitEditorSize(c.stored, c.userArea, frame, {}), c.expected);
}
