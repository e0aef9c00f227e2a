#pragma once
/*  The size at which the editor's window opens, so the standalone window is
    fully on screen: the stored size when it fits the display's user area
    together with the window frame, otherwise the largest size within the
    resize limits that fits (never below the minimum). Pure; no window needed.
*/
#include <juce_graphics/juce_graphics.h>

struct EditorSizeLimits
{
    int minWidth = 560, minHeight = 620, maxWidth = 4096, maxHeight = 4096;
};

/** The editor size to open at: `stored` held within `limits`, then shrunk (not below the
    minimum) until it plus `frame` fits `userArea`. */
juce::Point<int> fitEditorSize(juce::Point<int> stored, juce::Rectangle<int> userArea, juce::BorderSize<int> frame,
                               EditorSizeLimits limits) noexcept;
