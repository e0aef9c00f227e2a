/*
 * Checks the playing techniques and the bounce settings that hold a list of them per part. A
 * technique is known by its position in the default list, and parseTechniqueName maps current and
 * older names to that position. sanitiseBounceSettings brings loaded settings into range and fills
 * lists that are too short.
 */
#include "export/BounceSettings.h"
#include "export/Techniques.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace daw;

TEST(Techniques, DefaultList)
{
    const auto list = defaultTechniques();
    ASSERT_EQ(list.size(), 5u);
    const char* names[] = { "Legato", "Long", "Pizzicato", "Staccato", "Con Sordino" };
    for (std::size_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(list[i].name, names[i]);
        // A note of -1 means no keyswitch has been assigned yet.
        EXPECT_EQ(list[i].note, -1);
        EXPECT_EQ(parseTechniqueName(list[i].name), static_cast<int>(i));
    }
}

TEST(Techniques, NamesOfOlderProjects)
{
    struct Case
    {
        const char* name;
        int position;
    };
    // Case, spaces and punctuation do not matter, and several names share a position. An unknown
    // name such as "tenuto" gives -1 rather than a default technique.
    const Case cases[] = { { "Con sordino", 4 }, { "con-sord.", 4 },   { "SORD", 4 },    { "mute", 4 },     { "Sustain", 1 },
                           { "spiccato", 3 },    { "pizzicato", 2 },   { "tenuto", -1 }, { "", -1 },        { "Portamento", 0 },
                           { "vibrato", 1 },     { "tremolo", 1 },     { "normal", 1 },  { "staccato", 3 }, { "legato", 0 },
                           { "marcato", 3 },     { "Short_Notes", 3 }, { "ARCO", 1 },    { "slurred", 0 },  { " l o n g ", 1 } };
    for (const auto& c : cases)
        EXPECT_EQ(parseTechniqueName(c.name), c.position) << c.name;
}

TEST(BounceSettings, DefaultsAndSanitising)
{
    const auto d = defaultBounceSettings();
    EXPECT_FALSE(d.bounceSplit);
    EXPECT_EQ(d.bounceLead, 10);
    EXPECT_EQ(d.bounceDur, 20);
    EXPECT_EQ(d.bounceVibratoCC, 21);
    EXPECT_EQ(d.bounceBendRange, 2);
    EXPECT_TRUE(d.ecualizar);
    EXPECT_EQ(d.bounceAllowed, std::vector<int>(36, 255));
    ASSERT_EQ(d.bounceTechs.size(), 36u);
    EXPECT_EQ(d.bounceTechs[35], defaultTechniques());
    EXPECT_EQ(d.bounceSpans, std::vector<TramoList>(36));
    EXPECT_EQ(d.equilibrio, std::vector<double>(108, 0.0));
    EXPECT_EQ(d.rangos, std::vector<Rango>(36, Rango { -1, -1 }));
    EXPECT_EQ(d.eq, std::vector<EqCorrection>(108));

    // Each field starts outside its limits, so the checks below show the limit itself: 999 becomes
    // 240, for example.
    BounceSettings s;
    s.bounceLead = 0;
    s.bounceDur = 999;
    s.bounceVibratoCC = 300;
    s.bounceBendRange = -4;
    // Not-a-number has no nearest limit, so it becomes 0 instead of either end of the range from
    // -24 to 24.
    s.equilibrio = { 30.0, -99.0, std::nan("") };
    s.eq = { EqCorrection { 5000.0, -5.0, 9.0, 1e9, -7.0 } };
    s.bounceSpans = { { { 8, 2 }, { 0, 1 }, { 4, 3 } } };
    s.bounceTechs = { { { "Uno", 30 } } };
    sanitiseBounceSettings(s);
    EXPECT_EQ(s.bounceLead, 1);
    EXPECT_EQ(s.bounceDur, 240);
    EXPECT_EQ(s.bounceVibratoCC, 127);
    EXPECT_EQ(s.bounceBendRange, 0);
    ASSERT_EQ(s.equilibrio.size(), 108u);
    EXPECT_EQ(s.equilibrio[0], 24.0);
    EXPECT_EQ(s.equilibrio[1], -24.0);
    EXPECT_EQ(s.equilibrio[2], 0.0);
    ASSERT_EQ(s.eq.size(), 108u);
    EXPECT_EQ(s.eq[0], (EqCorrection { 2000.0, 0.0, 6.0, 20000.0, -6.0 }));
    // Spans come out ordered by their first value.
    EXPECT_EQ(s.bounceSpans[0], (TramoList { { 0, 1 }, { 4, 3 }, { 8, 2 } }));
    ASSERT_EQ(s.bounceTechs.size(), 36u);
    // A list that was given is kept as it is, even with one entry; only missing parts receive the
    // defaults.
    EXPECT_EQ(s.bounceTechs[0], (TechniqueList { { "Uno", 30 } }));
    EXPECT_EQ(s.bounceTechs[1], defaultTechniques());
    EXPECT_EQ(s.bounceAllowed.size(), 36u);
    EXPECT_EQ(s.rangos.size(), 36u);
}
