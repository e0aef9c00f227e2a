/*
 * Holds the stored size to the limits, then cuts each axis separately to the room left inside the
 * frame.
 */
#include "editor/WindowFit.h"

juce::Point<int> fitEditorSize(juce::Point<int> stored, juce::Rectangle<int> userArea, juce::BorderSize<int> frame,
                               EditorSizeLimits limits) noexcept
{
    const int width = juce::jlimit(limits.minWidth, limits.maxWidth, stored.x);
    const int height = juce::jlimit(limits.minHeight, limits.maxHeight, stored.y);
    if (userArea.isEmpty())
        return { width, height };

    const int roomX = userArea.getWidth() - frame.getLeftAndRight();
    const int roomY = userArea.getHeight() - frame.getTopAndBottom();
    // The minimum is applied last and wins: 500 of room against minWidth 560 still gives 560.
    return { juce::jmax(limits.minWidth, juce::jmin(width, roomX)), juce::jmax(limits.minHeight, juce::jmin(height, roomY)) };
}
