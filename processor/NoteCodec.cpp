/*
 * Packs note lists and controller lanes into fixed-size little-endian records and carries them as
 * Base64 text, and reads them back. Writing goes from records to base64Encode; reading passes
 * base64Decode first and then walks the bytes record by record. The byte offsets used by an
 * encoder and its decoder must change together, or stored projects no longer read back. Results
 * are built in local storage and swapped in at the end, except for controller events, which are
 * appended to the caller's lane.
 */
#include "processor/NoteCodec.h"

#include <algorithm>
#include <cstdint>

namespace tessaran
{
namespace
{
const char* const alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/** Value 0..63 of an alphabet character, -1 for any other character. */
int sextetOf(juce::juce_wchar c) noexcept
{
    // The offsets 0, 26, 52, 62 and 63 mirror the order of the alphabet string, so 'a' gives 26
    // and '0' gives 52; the two must stay inverse.
    if (c >= 'A' && c <= 'Z')
        return static_cast<int>(c - 'A');
    if (c >= 'a' && c <= 'z')
        return static_cast<int>(c - 'a') + 26;
    if (c >= '0' && c <= '9')
        return static_cast<int>(c - '0') + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Writes the low byte first by shifting, so the stored form does not depend on the machine's byte
// order: 480 becomes E0 01 00 00.
void putInt32(std::uint8_t* p, int value) noexcept
{
    const auto u = static_cast<std::uint32_t>(value);
    p[0] = static_cast<std::uint8_t>(u & 0xFFu);
    p[1] = static_cast<std::uint8_t>((u >> 8) & 0xFFu);
    p[2] = static_cast<std::uint8_t>((u >> 16) & 0xFFu);
    p[3] = static_cast<std::uint8_t>((u >> 24) & 0xFFu);
}

int getInt32(const std::uint8_t* p) noexcept
{
    // Each byte is widened to unsigned before its shift; as a plain int, a high byte shifted by 24
    // could run into the sign bit.
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8)
                            | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    return static_cast<std::int32_t>(u);
}
} // namespace

//==============================================================================
juce::String base64Encode(const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::string text;
    // Rounds up to whole groups of three bytes: 10 bytes need 16 characters.
    text.reserve(((numBytes + 2) / 3) * 4);

    size_t i = 0;
    for (; i + 3 <= numBytes; i += 3)
    {
        // Three bytes form 24 bits, cut into four 6-bit indices from the top: 4D 61 6E gives 19,
        // 22, 5, 46, which is "TWFu".
        const std::uint32_t group = (static_cast<std::uint32_t>(bytes[i]) << 16) | (static_cast<std::uint32_t>(bytes[i + 1]) << 8)
                                    | bytes[i + 2];
        text += alphabet[(group >> 18) & 63u];
        text += alphabet[(group >> 12) & 63u];
        text += alphabet[(group >> 6) & 63u];
        text += alphabet[group & 63u];
    }

    const size_t rest = numBytes - i;
    if (rest > 0)
    {
        // One or two bytes are left, and the missing low bits stay zero: 4D alone gives "TQ==", 4D
        // 61 gives "TWE=".
        std::uint32_t group = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (rest == 2)
            group |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        text += alphabet[(group >> 18) & 63u];
        text += alphabet[(group >> 12) & 63u];
        text += rest == 2 ? alphabet[(group >> 6) & 63u] : '=';
        text += '=';
    }
    return juce::String(text);
}

bool base64Decode(const juce::String& text, juce::MemoryBlock& out)
{
    // Length 0 passes this test and skips the loop, so an empty text ends in success with an empty
    // block.
    const int length = text.length();
    if (length % 4 != 0)
        return false;

    juce::MemoryBlock decoded;
    // Room for three bytes per group is the upper limit; padding only lowers the count, as 16
    // characters ending in "==" give 10 bytes, not 12.
    decoded.ensureSize(static_cast<size_t>(length / 4) * 3);
    size_t written = 0;
    auto* dest = static_cast<std::uint8_t*>(decoded.getData());

    // Walks the text once with a pointer, because indexing a UTF-8 juce::String counts from its
    // start at every access.
    auto chars = text.getCharPointer();
    for (int group = 0; group < length / 4; ++group)
    {
        const bool last = group == length / 4 - 1;
        int values[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k)
        {
            const auto c = chars.getAndAdvance();
            if (c == '=')
            {
                // Padding only in the last two places of the last group, and nothing after it.
                if (! last || k < 2)
                    return false;
                ++padding;
                // The zero only fills its place in the 24 bits; the bytes it would touch are not
                // written below.
                values[k] = 0;
                continue;
            }
            // Refuses a character after padding within the last group, as in "AB=C".
            if (padding > 0)
                return false;
            values[k] = sextetOf(c);
            if (values[k] < 0)
                return false;
        }

        const std::uint32_t bits = (static_cast<std::uint32_t>(values[0]) << 18) | (static_cast<std::uint32_t>(values[1]) << 12)
                                   | (static_cast<std::uint32_t>(values[2]) << 6) | static_cast<std::uint32_t>(values[3]);
        dest[written++] = static_cast<std::uint8_t>((bits >> 16) & 0xFFu);
        // One "=" drops the third byte of the group, two drop the second as well.
        if (padding < 2)
            dest[written++] = static_cast<std::uint8_t>((bits >> 8) & 0xFFu);
        if (padding < 1)
            dest[written++] = static_cast<std::uint8_t>(bits & 0xFFu);
    }

    // Trims the spare room left by padding, since callers take the record count from the block's
    // size.
    decoded.setSize(written);
    out.swapWith(decoded);
    return true;
}

//==============================================================================
juce::MemoryBlock encodeNotes(const engine::NoteList& notes)
{
    juce::MemoryBlock block(notes.size() * static_cast<size_t>(noteRecordBytes), true);
    auto* p = static_cast<std::uint8_t*>(block.getData());
    for (const auto& n : notes)
    {
        // Limited before narrowing: the cast alone would turn 300 into 44, while the clamp gives
        // 127.
        p[0] = static_cast<std::uint8_t>(std::clamp(n.pitch, 0, 127));
        p[1] = static_cast<std::uint8_t>(std::clamp(n.velocity, 0, 127));
        putInt32(p + 2, std::max(n.start, 0));
        putInt32(p + 6, std::max(n.duration, 0));
        p += noteRecordBytes;
    }
    return block;
}

juce::String notesToText(const engine::NoteList& notes)
{
    const auto block = encodeNotes(notes);
    return base64Encode(block.getData(), block.getSize());
}

bool decodeNotes(const juce::String& text, engine::NoteList& out, int part)
{
    juce::MemoryBlock bytes;
    // Whole records are required before any note is built, so 25 bytes fail and the caller's list
    // stays as it was.
    if (! base64Decode(text, bytes) || bytes.getSize() % static_cast<size_t>(noteRecordBytes) != 0)
        return false;

    const auto count = bytes.getSize() / static_cast<size_t>(noteRecordBytes);
    engine::NoteList notes;
    notes.reserve(count);
    const auto* p = static_cast<const std::uint8_t*>(bytes.getData());
    for (size_t i = 0; i < count; ++i, p += noteRecordBytes)
    {
        engine::Note n;
        n.pitch = p[0];
        n.velocity = p[1];
        n.start = getInt32(p + 2);
        n.duration = getInt32(p + 6);
        n.part = part;
        n.articulation = 0;
        notes.push_back(n);
    }
    out.swap(notes);
    return true;
}

//==============================================================================
juce::String encodeCcEvents(const engine::CcLane& events)
{
    juce::MemoryBlock block(events.size() * static_cast<size_t>(ccRecordBytes), true);
    auto* p = static_cast<std::uint8_t*>(block.getData());
    for (const auto& e : events)
    {
        // The limit keeps the tick within three bytes; without it 16777216 would be stored as 0.
        const auto tick = static_cast<std::uint32_t>(std::clamp(e.tick, 0, maxCcRecordTick));
        p[0] = static_cast<std::uint8_t>(tick & 0xFFu);
        p[1] = static_cast<std::uint8_t>((tick >> 8) & 0xFFu);
        p[2] = static_cast<std::uint8_t>((tick >> 16) & 0xFFu);
        // Masked to eight bits, not limited to 127, so that controller 128 survives.
        p[3] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(e.controller) & 0xFFu);
        p[4] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(e.value) & 0xFFu);
        p += ccRecordBytes;
    }
    return base64Encode(block.getData(), block.getSize());
}

void decodeCcEvents(const juce::String& text, engine::CcLane& out, int part)
{
    juce::MemoryBlock bytes;
    if (! base64Decode(text, bytes))
        return;

    // The division drops an incomplete tail: 13 bytes give two events, where decodeNotes would
    // refuse such a remainder.
    const auto count = bytes.getSize() / static_cast<size_t>(ccRecordBytes);
    out.reserve(out.size() + count);
    const auto* p = static_cast<const std::uint8_t*>(bytes.getData());
    for (size_t i = 0; i < count; ++i, p += ccRecordBytes)
    {
        engine::CcEvent e;
        // Low byte first: 10 27 00 gives 16 + 256 * 39 = 10000.
        e.tick = static_cast<int>(p[0]) + 256 * static_cast<int>(p[1]) + 65536 * static_cast<int>(p[2]);
        e.controller = p[3];
        e.value = p[4];
        e.part = part;
        out.push_back(e);
    }
}
} // namespace tessaran
