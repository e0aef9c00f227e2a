#pragma once
/*  ownFileDrag: the files the program itself is dragging out to a DAW.

    Every drag source of the window (the drag buttons, the piano rolls' drag-out)
    starts its external file drag through dragOut, which notes the files from the
    start of the drag to its end. The window's drop target asks isOwn and never
    takes such a file as a drop: a drag let go over the program's own window
    changes nothing.

    A drag whose end the framework never reports is forgotten after two minutes
    or at the next drag. Tests replace the framework's drag with a performer of
    their own (setPerformer). Message thread only.
*/
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace ownFileDrag
{
/** Starts the framework's external drag of `files` from `source` (not movable), noted
    as the program's own until it ends. False, with nothing dragged, for an empty list
    or a source that is not on screen. */
bool dragOut(const juce::StringArray& files, juce::Component& source);

/** Notes `files` as the program's own drag until finish(serial) with the returned
    serial, or the next begin. */
int begin(const juce::StringArray& files);
void finish(int serial);

/** True when any of `files` is a file the program is dragging out now. */
bool isOwn(const juce::StringArray& files);

/** Performs the drag in place of the framework (tests); empty restores the framework's. */
using Performer = std::function<bool(const juce::StringArray& files, juce::Component& source)>;
void setPerformer(Performer performer);

/** How long a drag whose end is never reported counts as running. */
constexpr juce::uint32 forgottenAfterMs = 120000;

/** How long after the framework reports its end a drag still counts as running: the drop on
    the program's own window arrives as a message posted before that report. */
constexpr int endGraceMs = 1000;
}
