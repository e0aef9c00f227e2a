#pragma once
/*  NoteCodec: the byte forms in which the project tree stores note lists and
    controller lanes, and the standard Base64 text (RFC 4648 alphabet, "="
    padding, no line breaks) that carries them.

    Note record, 10 bytes, in list order:
        0  pitch          1 byte, limited to 0..127
        1  velocity       1 byte, limited to 0..127
        2  start tick     signed 32-bit little-endian, negative written as 0
        6  duration       signed 32-bit little-endian, negative written as 0
    Controller record, 5 bytes, in list order:
        0  tick           24 bits little-endian; negative written as 0, a tick
                          above 16777215 written as 16777215 (never wrapped)
        3  controller     low 8 bits (1, 11, 21, or 128 for the bend lane)
        4  value          low 8 bits
    The part index comes from the enclosing element; a note's articulation is
    not stored and reads back as 0.

    The decoder is strict: a character outside the alphabet (blanks and line
    breaks included), a length that is not a multiple of 4, or "=" anywhere but
    at the end of the last group is a failure, and a failed decode changes no
    output. (This is not the framework's MemoryBlock base-64 form, which uses
    another alphabet and layout.)

    Pure functions over values; any thread.
    Its functions are in namespace tessaran.
*/
#include "engine/MusicRecords.h"

#include <juce_core/juce_core.h>

/** Bytes of one stored note and of one stored controller event. */
constexpr int noteRecordBytes = 10;
constexpr int ccRecordBytes = 5;

/** The largest tick a controller record holds. */
constexpr int maxCcRecordTick = 0xFFFFFF;

namespace tessaran
{
/** Standard Base64 text of the bytes. */
juce::String base64Encode(const void* data, size_t numBytes);

/** Decodes standard Base64 into `out` (replacing its contents). False, with `out`
    untouched, for any text that is not strict standard Base64. An empty text
    gives no bytes and true. */
bool base64Decode(const juce::String& text, juce::MemoryBlock& out);

/** The 10-byte records of the notes (count x 10 bytes). */
juce::MemoryBlock encodeNotes(const engine::NoteList& notes);

/** base64Encode of encodeNotes: the text of a "notes" attribute. */
juce::String notesToText(const engine::NoteList& notes);

/** Reads a "notes" text. On success `out` is replaced by the notes (part
    `part`, articulation 0) and true is returned; an empty text gives an empty
    list. A text that is not Base64 or whose byte count is not a multiple of 10
    gives false and leaves `out` as it was. */
bool decodeNotes(const juce::String& text, engine::NoteList& out, int part);

/** Standard Base64 text of the 5-byte records of the events. */
juce::String encodeCcEvents(const engine::CcLane& events);

/** Appends the events of a "data" text to `out` (part `part`); bytes that do
    not fill a record at the end are ignored; a text that is not Base64 adds
    nothing. The list is not cleared first. */
void decodeCcEvents(const juce::String& text, engine::CcLane& out, int part);
} // namespace tessaran
