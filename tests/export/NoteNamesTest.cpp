/*
 * Checks that note numbers and note names convert both ways, with octaves counted so that 60 is
 * C3. Typed names are read more freely than they are printed, and text that yields no note from 0
 * to 127 gives -1.
 */
#include "engine/Catalogues.h"
#include "export/NoteNames.h"

#include <gtest/gtest.h>

using namespace daw;

TEST(NoteNames, PrintAndReadBackEveryNote)
{
    for (int note = 0; note < 128; ++note)
        EXPECT_EQ(parseNoteName(engine::midiNoteName(note)), note) << engine::midiNoteName(note);
    EXPECT_EQ(engine::midiNoteName(60), "C3");
    EXPECT_EQ(engine::midiNoteName(0), "C-2");
    EXPECT_EQ(engine::midiNoteName(127), "G8");
    EXPECT_EQ(engine::midiNoteName(61), "C#3");
    EXPECT_EQ(engine::midiNoteName(-1), "");
    EXPECT_EQ(engine::midiNoteName(128), "");
}

TEST(NoteNames, SpanishFlatsNumbersAndRejects)
{
    struct Case
    {
        const char* text;
        int note;
    };
    // The value is (octave + 2) * 12 plus the step and its accidentals, so "Bb-1" is 12 + 10 = 22.
    // The range is checked afterwards: "G#8" comes to 128 and "Cb-2" to -1.
    const Case cases[] = {
        { "C3", 60 },    { "c-2", 0 },   { "G8", 127 },  { "G#8", -1 },   { "Bb-1", 22 }, { "Do3", 60 },
        { "sol#2", 56 }, { "la3", 69 },  { "Si-1", 23 }, { "60", 60 },    { "127", 127 }, { "128", -1 },
        { "C", -1 },     { "H3", -1 },   { "C 3", 60 },  { "Cb-2", -1 },  { "B#3", 72 },  { "fab3", 64 },
        { "mi#3", 65 },  { "C+3", 60 },  { "C-0", 24 },  { "C1000", -1 }, { "0060", -1 }, { "060", 60 },
        { "C # 3", 61 }, { "C\t3", 60 }, { "", -1 },     { "  ", -1 },    { "C-", -1 },   { "-3", -1 },
        { "C3x", -1 },   { "c##3", 62 }, { "bb2", 58 },  { "RE4", 74 },   { "C\n3", -1 }, { "+60", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseNoteName(c.text), c.note) << '"' << c.text << '"';
}

TEST(NoteNames, FrameworkTextIsTrimmed)
{
    EXPECT_EQ(parseNoteNameText(" \n\tsol#2\r\n"), 56);
    // The literal is split because a hex escape would otherwise swallow the 3.
    EXPECT_EQ(parseNoteNameText(juce::String::fromUTF8("Re\xcc\x81"
                                                       "3")),
              -1);
    EXPECT_EQ(parseNoteNameText({}), -1);
}
