#pragma once
/*  TessaranEditor::FullDragButton: a text button that drags files out to the DAW.

    A press asks the paths provider for the files to drag (the provider writes
    them into the export folder first); when it returns true with at least one
    path, the button starts an external file drag of them instead of being
    pressed. Otherwise the press is an ordinary button press.

    The drag itself goes through `externalDrag`, which tests replace to see
    what was asked for; by default it is dragFilesOut. Message thread only.
*/
#include "editor/TessaranEditor.h"

#include <functional>

class TessaranEditor::FullDragButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    /** Fills the list with the files to drag; false when there is nothing to drag. */
    std::function<bool(juce::StringArray&)> pathsProvider;

    /** Starts the drag of the files from the button; empty means dragFilesOut. */
    std::function<void(const juce::StringArray&, juce::Component&)> externalDrag;

    /** The framework's external file drag (files not movable, no completion callback);
        nothing when `source` is not on screen. */
    static void dragFilesOut(const juce::StringArray& files, juce::Component& source);

    void mouseDown(const juce::MouseEvent& e) override;
};
