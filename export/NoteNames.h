#pragma once
/*  Note names as the program prints and reads them: middle C is "C3" = 60,
    the lowest note "C-2" = 0, the highest "G8" = 127.

    The names are printed by engine::midiNoteName (sharps); parseNoteName reads
    them back and also reads flats ("Bb-1"), Spanish names ("Do3", "sol#2") and
    plain numbers ("60").
    Pure functions; any thread.
*/
#include <juce_core/juce_core.h>

#include <string>

namespace daw
{
/** MIDI note 0..127 of a note name or number, or -1 when the text is not a note.
    Blanks and tabs anywhere are ignored. */
int parseNoteName(const std::string& text);

/** parseNoteName of a framework text trimmed of white space at both ends. */
int parseNoteNameText(const juce::String& text);
} // namespace daw
