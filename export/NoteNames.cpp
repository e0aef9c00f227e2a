/*
 * Turns typed note text into a MIDI number in one pass over a cleaned copy. Blanks go first; text
 * starting with a digit is then read as a plain number, and anything else as name, accidentals,
 * optional sign and octave, in that order. Failures return -1, which no valid note can equal.
 */
#include "export/NoteNames.h"

#include <cstring>

namespace daw
{
namespace
{
bool isDigit(char c) noexcept { return c >= '0' && c <= '9'; }

/** Parses 1 to 3 decimal digits filling the whole of `text` from `pos`; -1 otherwise. */
int parseSmallNumber(const std::string& text, std::size_t pos) noexcept
{
    // `pos` must not exceed the length, since the subtraction is unsigned. Capping the count at
    // three digits keeps the value at 999 or less, so it cannot overflow.
    const std::size_t count = text.size() - pos;
    if (count < 1 || count > 3)
        return -1;
    int value = 0;
    for (std::size_t i = pos; i < text.size(); ++i)
    {
        if (! isDigit(text[i]))
            return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}
}

int parseNoteName(const std::string& input)
{
    std::string text;
    text.reserve(input.size());
    for (char c : input)
        if (c != ' ' && c != '\t')
            text += c;
    if (text.empty())
        return -1;

    if (isDigit(text[0]))
    {
        const int value = parseSmallNumber(text, 0);
        return (value >= 0 && value <= 127) ? value : -1;
    }

    // Lower case makes "B" and the flat sign the same letter; position tells them apart. "Bb-1"
    // matches "b" (11), then one flat gives 10, and 10 - 12 + 24 = 22.
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');

    struct Name
    {
        const char* text;
        int pitchClass;
    };
    // "do" before "d", "fa" before "f", "la" before "a": the first match decides.
    static const Name names[] = { { "sol", 7 }, { "do", 0 }, { "re", 2 }, { "mi", 4 }, { "fa", 5 }, { "la", 9 }, { "si", 11 },
                                  { "c", 0 },   { "d", 2 },  { "e", 4 },  { "f", 5 },  { "g", 7 },  { "a", 9 },  { "b", 11 } };
    std::size_t pos = 0;
    int pitchClass = 0;
    bool found = false;
    for (const auto& n : names)
    {
        const auto len = std::strlen(n.text);
        if (text.compare(0, len, n.text) == 0)
        {
            pos = len;
            pitchClass = n.pitchClass;
            found = true;
            break;
        }
    }
    if (! found)
        return -1;

    for (; pos < text.size() && (text[pos] == '#' || text[pos] == 'b'); ++pos)
        pitchClass += text[pos] == '#' ? 1 : -1;

    bool negative = false;
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+'))
    {
        negative = text[pos] == '-';
        ++pos;
    }
    const int digits = parseSmallNumber(text, pos);
    if (digits < 0)
        return -1;
    const int octave = negative ? -digits : digits;
    // The pitch class may have left 0..11 by now, and the sum carries it into the next octave:
    // "B#3" is 12 + 36 + 24 = 72, the same as "C4".
    const int note = pitchClass + 12 * octave + 24;
    return (note >= 0 && note <= 127) ? note : -1;
}

int parseNoteNameText(const juce::String& text) { return parseNoteName(text.trim().toStdString()); }
} // namespace daw
