#pragma once
/*  The process-wide keeper of open file dialogs.

    Every file dialog of the editor is launched through launchFileChooser: the
    keeper owns the chooser while its dialog is shown, also after the window or
    the tab that opened it has gone, delivers the result and frees the chooser
    afterwards (a task posted to the message thread finds and deletes it).

    A dialog's callback never touches a view that has gone: the caller names
    the component the callback works on (normally `this`), the keeper holds a
    juce::Component::SafePointer to it and skips the callback when that
    component has been deleted; the chooser is freed either way.

    The list is created on first use and deleted when the framework shuts
    down. Message thread only.
*/
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace fileChooserKeeper
{
using Callback = std::function<void(const juce::FileChooser&)>;

/** Moves `chooser` into the list and launches it asynchronously with `flags`
    (juce::FileBrowserComponent flags). `callback` runs with the finished chooser,
    only while `owner` still exists (a null owner means no guard). */
void launch(std::unique_ptr<juce::FileChooser> chooser, int flags, Callback callback, juce::Component* owner);

/** Number of choosers the keeper holds (open dialogs and those waiting to be freed). */
int numKept();
}
