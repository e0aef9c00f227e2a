/*
 * Cuts the header strip off the top of the bounds and places its controls leftwards from the right
 * edge, leaving the rest to the tabs.
 */
#include "editor/HeaderLayout.h"

HeaderLayout layoutHeader(juce::Rectangle<int> bounds) noexcept
{
    HeaderLayout layout;
    auto rest = bounds;
    layout.header = rest.removeFromTop(juce::jmin(44, bounds.getHeight()));
    layout.tabs = rest;

    const auto& header = layout.header;
    const int y = header.getY() + 10;
    const int height = 24;
    // 144 px at least: "Language: automatic" and "Idioma: automático" stay whole beside the arrow.
    const int listWidth = juce::jlimit(144, 158, bounds.getWidth() / 5);
    layout.languageList = { header.getRight() - listWidth - 10, y, listWidth, height };
    layout.projectButton = { header.getRight() - listWidth - 104, y, 86, height };
    const int abX = header.getRight() - listWidth - 160;
    layout.abButton = { abX, y, 52, height };
    // Example, 700 px wide from x 0: the list takes 144, abX is 396, undo is 186 wide at x 206 and
    // the title ends at 198.
    const int undoWidth = juce::jlimit(84, 210, abX - header.getX() - 210);
    layout.undoButton = { abX - undoWidth - 4, y, undoWidth, height };
    layout.titleRight = layout.undoButton.getX() - 8;
    return layout;
}
