#include "editor/FullDragButton.h"

#include "processor/OwnFileDrag.h"

void TessaranEditor::FullDragButton::dragFilesOut(const juce::StringArray& files, juce::Component& source)
{
    // Noted as the program's own drag: let go over this window, it imports nothing.
    ownFileDrag::dragOut(files, source);
}

void TessaranEditor::FullDragButton::mouseDown(const juce::MouseEvent& e)
{
    juce::StringArray files;
    if (pathsProvider && pathsProvider(files) && ! files.isEmpty())
    {
        if (externalDrag)
        {
            const int serial = ownFileDrag::begin(files);
            externalDrag(files, *this);
            ownFileDrag::finish(serial);
        }
        else
            dragFilesOut(files, *this);
        return;
    }
    juce::TextButton::mouseDown(e);
}
