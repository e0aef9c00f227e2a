#include "editor/FullDragButton.h"

void TessaranEditor::FullDragButton::dragFilesOut(const juce::StringArray& files, juce::Component& source)
{
    // The framework's drag needs the window's peer and a mouse event in progress.
    if (source.getPeer() != nullptr)
        juce::DragAndDropContainer::performExternalDragDropOfFiles(files, false, &source);
}

void TessaranEditor::FullDragButton::mouseDown(const juce::MouseEvent& e)
{
    juce::StringArray files;
    if (pathsProvider && pathsProvider(files) && ! files.isEmpty())
    {
        if (externalDrag)
            externalDrag(files, *this);
        else
            dragFilesOut(files, *this);
        return;
    }
    juce::TextButton::mouseDown(e);
}
