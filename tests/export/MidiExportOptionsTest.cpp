/*
 * Checks how the timing of a piece and the bounce settings become the options of a MIDI export. A
 * timing source with sections yields metre, tempo and key maps, and one without sections falls
 * back to single default values. The bounce plan is then added on top of finished options, and
 * adding it again replaces its earlier values. The base melody takes its metre from the melody but
 * its tempos from the piece.
 */
#include "export/MidiExportOptions.h"

#include <gtest/gtest.h>

using namespace daw;

TEST(MidiExportOptions, DbToCc7)
{
    // The values fit 100 x 10^(dB/40), rounded and held within 1 to 127: -6 dB gives 70.8 and so
    // 71, while 4.2 dB gives 127.4 and so 127.
    const std::pair<double, int> table[] = { { 0.0, 100 }, { -24.0, 25 }, { -6.0, 71 },  { 3.0, 119 },  { 4.0, 126 },
                                             { 4.2, 127 }, { 24.0, 127 }, { -40.0, 10 }, { -200.0, 1 }, { 1e300, 127 } };
    for (const auto& [db, cc] : table)
        EXPECT_EQ(dbToCc7(db), cc) << db;
}

namespace
{
/** Three sections (4/4, 3/4 in D minor's parallel, 6/8) with a final ritardando, as generated. */
ExportTimingSource generatedPiece()
{
    ExportTimingSource s;
    s.melodyPpq = 480;
    s.melodyNumerator = 5; // the melody was changed after the generation
    s.melodyDenominator = 4;
    s.melodyMinor = true;
    s.tempo = 100;
    s.key = 2;
    s.piece.ppq = 480;
    // Each start follows from the section before it: 2 bars of 1920 ticks lead to 3840, and 2 of
    // 1440 more lead to 6720.
    s.piece.entries = { { 0, 2, 4, 1920, 100, 4, 4, 2, 0 },
                        { 3840, 2, 3, 1440, 104, 3, 4, 9, 0 },
                        { 6720, 2, 3, 1440, 92, 6, 8, 2, 0 } };
    s.piece.ritardando = { { 7200, 0.9 }, { 7680, 0.8 }, { 8160, 0.7 } };
    s.sectionMinor = { 0, 1, 0 };
    return s;
}
}

TEST(MidiExportOptions, PieceMapsComeFromTheStoredTimeline)
{
    const auto o = pieceExportOptions(generatedPiece(), "Tessaran");
    EXPECT_EQ(o.ppq, 480);
    EXPECT_EQ(o.tempo, 100);
    EXPECT_EQ(o.keyTonic, 2);
    EXPECT_EQ(o.minor, 0); // the piece's mode, not the melody's present scale
    ASSERT_EQ(o.timeSignatures.size(), 3u);
    EXPECT_EQ(o.timeSignatures[1].tick, 3840);
    EXPECT_EQ(o.timeSignatures[2].numerator, 6);
    EXPECT_EQ(o.timeSignatures[2].denominator, 8);
    // Three section tempos and three ritardando steps. The steps scale the tempo of the last
    // section, 92.
    ASSERT_EQ(o.tempoChanges.size(), 6u);
    EXPECT_EQ(o.tempoChanges[3].tick, 7200);
    EXPECT_EQ(o.tempoChanges[3].bpm, 83); // 92 x 0.9 = 82.8
    EXPECT_EQ(o.tempoChanges[5].bpm, 64); // 92 x 0.7 = 64.4
    ASSERT_EQ(o.keyChanges.size(), 3u);
    EXPECT_EQ(o.keyChanges[1].tonic, 9);
    EXPECT_EQ(o.keyChangeMinor, (std::vector<int> { 0, 1, 0 }));
    EXPECT_FALSE(hasBouncePlan(o));

    const auto m = baseMelodyExportOptions(generatedPiece(), "Melodia base");
    ASSERT_EQ(m.timeSignatures.size(), 1u);
    EXPECT_EQ(m.timeSignatures[0].numerator, 5);
    EXPECT_EQ(m.tempoChanges.size(), 6u);
}

TEST(MidiExportOptions, NothingGeneratedYet)
{
    struct Case
    {
        int num, den, expectNum, expectDen;
    };
    // A denominator of 16 is replaced by 4 and a numerator of 0 by 4.
    const Case metres[] = { { 6, 8, 6, 8 }, { 3, 2, 3, 2 }, { 7, 16, 7, 4 }, { 0, 4, 4, 4 } };
    for (const auto& c : metres)
    {
        ExportTimingSource s;
        s.melodyNumerator = c.num;
        s.melodyDenominator = c.den;
        s.tempo = 0;
        s.key = -1;
        const auto o = pieceExportOptions(s, "x");
        ASSERT_EQ(o.timeSignatures.size(), 1u);
        EXPECT_EQ(o.timeSignatures[0].numerator, c.expectNum);
        EXPECT_EQ(o.timeSignatures[0].denominator, c.expectDen);
        ASSERT_EQ(o.tempoChanges.size(), 1u);
        EXPECT_EQ(o.tempoChanges[0].bpm, 112);
        EXPECT_TRUE(o.keyChanges.empty());
        EXPECT_EQ(o.keyTonic, 0);
    }
}

TEST(MidiExportOptions, BouncePlan)
{
    auto settings = defaultBounceSettings();
    auto o = pieceExportOptions(generatedPiece(), "Tessaran");
    addBouncePlan(o, settings, true, generatedPiece().piece);
    EXPECT_TRUE(hasBouncePlan(o));
    EXPECT_TRUE(o.keepEmptyParts);
    EXPECT_TRUE(o.cc7ByPartCode.empty());
    // Two bars per section, spaced by that section's own bar length.
    EXPECT_EQ(o.barStarts, (std::vector<int> { 0, 1920, 3840, 5280, 6720, 8160 }));

    settings.equilibrioCC7 = true;
    // Levels for codes 0 to 49 only, so code 50 is the first to get -1.
    settings.equilibrio.assign(50, -6.0);
    // An empty piece clears the bar starts of the previous call.
    addBouncePlan(o, settings, false, {});
    ASSERT_EQ(o.cc7ByPartCode.size(), 108u);
    EXPECT_EQ(o.cc7ByPartCode[49], 71);
    EXPECT_EQ(o.cc7ByPartCode[50], -1);
    EXPECT_TRUE(o.barStarts.empty());
}
