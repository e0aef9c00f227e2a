// The byte forms of stored note lists and controller lanes and their Base64 text:
// golden vectors both ways, the limits on writing, the strict decoder's failure
// table, and agreement with the framework's own standard Base64 encoder.
#include "processor/NoteCodec.h"

#include <gtest/gtest.h>

#include <random>

using namespace tessaran;

namespace
{
engine::Note makeNote(int pitch, int velocity, int start, int duration, int part = 0)
{
    engine::Note n;
    n.pitch = pitch;
    n.velocity = velocity;
    n.start = start;
    n.duration = duration;
    n.part = part;
    return n;
}

juce::String hexOf(const juce::MemoryBlock& block) { return juce::String::toHexString(block.getData(), (int) block.getSize()); }
} // namespace

TEST(NoteCodec, NoteGoldenVectorBothWays)
{
    const auto bytes = encodeNotes({ makeNote(60, 100, 480, 240, 3) });
    EXPECT_EQ(hexOf(bytes), "3c 64 e0 01 00 00 f0 00 00 00");
    EXPECT_EQ(notesToText({ makeNote(60, 100, 480, 240) }), "PGTgAQAA8AAAAA==");

    engine::NoteList out;
    ASSERT_TRUE(decodeNotes("PGTgAQAA8AAAAA==", out, 7));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].pitch, 60);
    EXPECT_EQ(out[0].velocity, 100);
    EXPECT_EQ(out[0].start, 480);
    EXPECT_EQ(out[0].duration, 240);
    EXPECT_EQ(out[0].part, 7);
    EXPECT_EQ(out[0].articulation, 0);
}

TEST(NoteCodec, ControllerGoldenVectorBothWays)
{
    engine::CcEvent e;
    e.tick = 480;
    e.controller = 11;
    e.value = 90;
    EXPECT_EQ(encodeCcEvents({ e }), "4AEAC1o=");

    engine::CcLane lane;
    decodeCcEvents("4AEAC1o=", lane, 5);
    ASSERT_EQ(lane.size(), 1u);
    EXPECT_EQ(lane[0].tick, 480);
    EXPECT_EQ(lane[0].controller, 11);
    EXPECT_EQ(lane[0].value, 90);
    EXPECT_EQ(lane[0].part, 5);
}

TEST(NoteCodec, WritesValuesLimitedToTheirFields)
{
    auto n = makeNote(130, -5, -10, 480);
    n.articulation = 4;
    engine::NoteList out;
    ASSERT_TRUE(decodeNotes(notesToText({ n, makeNote(-3, 300, 7, -1) }), out, 2));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], makeNote(127, 0, 0, 480, 2));
    EXPECT_EQ(out[1], makeNote(0, 127, 7, 0, 2));

    // A controller tick above 24 bits is clamped, never wrapped; a negative one is 0.
    engine::CcEvent big, negative, bend;
    big.tick = 0x1000000 + 5;
    negative.tick = -40;
    bend.tick = 16777215;
    bend.controller = 128;
    bend.value = 70;
    engine::CcLane lane;
    decodeCcEvents(encodeCcEvents({ big, negative, bend }), lane, 0);
    ASSERT_EQ(lane.size(), 3u);
    EXPECT_EQ(lane[0].tick, 16777215);
    EXPECT_EQ(lane[1].tick, 0);
    EXPECT_EQ(lane[2].tick, 16777215);
    EXPECT_EQ(lane[2].controller, 128);
    EXPECT_EQ(lane[2].value, 70);
}

TEST(NoteCodec, EncoderAgreesWithTheFrameworksStandardBase64)
{
    std::mt19937 random(12345);
    for (size_t length = 0; length < 64; ++length)
    {
        juce::MemoryBlock bytes(length);
        for (size_t i = 0; i < length; ++i)
            static_cast<juce::uint8*>(bytes.getData())[i] = static_cast<juce::uint8>(random() & 0xFF);

        const auto text = base64Encode(bytes.getData(), bytes.getSize());
        EXPECT_EQ(text, juce::Base64::toBase64(bytes.getData(), bytes.getSize())) << length;

        juce::MemoryBlock back;
        ASSERT_TRUE(base64Decode(text, back)) << text;
        EXPECT_EQ(back, bytes) << length;
    }
}

TEST(NoteCodec, FailedDecodeLeavesTheOutputUntouched)
{
    const auto sentinel = makeNote(1, 2, 3, 4, 5);
    // Texts that are not strict standard Base64, and one that decodes to 15 bytes.
    const char* const bad[] = {
        "PGTgAQAA8AAAAA=",      // length not a multiple of 4
        "PGTg AQAA8AAAAA==",    // blank
        "PGTgAQAA\n8AAAAA==",   // line break
        "PGTgAQAA8AAAAA*=",     // outside the alphabet
        "=GTgAQAA8AAAAA==",     // "=" first in a group
        "PGTgAQAA8AAA=AAA",     // "=" second in a group... then data
        "PGTgAQ==8AAAAA==",     // padding before the last group
        "PGTgAQAA8AAAAA=A",     // data after padding
        "PGTgAQAA8AAAAAAAAAAA", // 15 bytes: not whole notes
        "PGTgAQAA8AAAAA-_",     // the URL-safe alphabet is another form
    };
    for (const char* text : bad)
    {
        engine::NoteList out { sentinel };
        EXPECT_FALSE(decodeNotes(text, out, 0)) << text;
        ASSERT_EQ(out.size(), 1u) << text;
        EXPECT_EQ(out[0], sentinel) << text;

        juce::MemoryBlock block("xyz", 3);
        if (juce::String(text) != "PGTgAQAA8AAAAAAAAAAA")
        {
            EXPECT_FALSE(base64Decode(text, block)) << text;
            EXPECT_EQ(block, juce::MemoryBlock("xyz", 3)) << text;
        }
    }

    engine::NoteList out { sentinel };
    EXPECT_TRUE(decodeNotes("", out, 0));
    EXPECT_TRUE(out.empty());
}

TEST(NoteCodec, ControllerDecodeAppendsWholeRecordsOnly)
{
    // 12 bytes: two events and two bytes left over.
    const juce::uint8 raw[12] = { 0x10, 0, 0, 1, 64, 0x20, 0x01, 0, 11, 127, 0xAA, 0xBB };
    engine::CcEvent existing;
    existing.tick = 9;
    engine::CcLane lane { existing };
    decodeCcEvents(base64Encode(raw, sizeof(raw)), lane, 4);
    ASSERT_EQ(lane.size(), 3u);
    EXPECT_EQ(lane[0], existing);
    EXPECT_EQ(lane[1].tick, 16);
    EXPECT_EQ(lane[1].controller, 1);
    EXPECT_EQ(lane[1].value, 64);
    EXPECT_EQ(lane[2].tick, 0x120);
    EXPECT_EQ(lane[2].controller, 11);
    EXPECT_EQ(lane[2].value, 127);
    EXPECT_EQ(lane[2].part, 4);

    decodeCcEvents("not base64!", lane, 4);
    EXPECT_EQ(lane.size(), 3u);
}
