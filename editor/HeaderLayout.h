#pragma once
/*  Where the editor's header puts its controls, as a pure function of the
    editor's bounds, so the layout is checked without a window.

    The header is the top 44 pixels (less when the editor is lower); every
    header control is 24 pixels high, 10 pixels below the header's top. From
    the right: the language list, the project button, the A/B button and the
    undo button; the title runs from the emblem to 8 pixels left of the undo
    button.
*/
#include <juce_graphics/juce_graphics.h>

struct HeaderLayout
{
    juce::Rectangle<int> header;
    juce::Rectangle<int> tabs;
    juce::Rectangle<int> languageList;
    juce::Rectangle<int> projectButton;
    juce::Rectangle<int> abButton;
    juce::Rectangle<int> undoButton;
    int titleRight = 0;

    /** Width of the title and subtitle, from header x + 56 to the title's right edge; never below 0. */
    int titleWidth() const noexcept { return juce::jmax(0, titleRight - header.getX() - 56); }
};

/** The header layout of an editor with local bounds `bounds`. */
HeaderLayout layoutHeader(juce::Rectangle<int> bounds) noexcept;
