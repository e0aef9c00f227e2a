/*
 * Pins down how a Form, a list of Seccion values, behaves when it is built, stretched, written as
 * text, read back and asked for a scale. The preset forms supply data for the first tests: their
 * sections are checked, then scaled to new lengths and sent through formToText and formFromText.
 * The reader is also fed short, oversized and garbled text, where it must clamp or drop rather
 * than fail. Small helpers build forms by hand and compare two forms section by section.
 */
#include "engine/Form.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

using namespace engine;

namespace
{
std::vector<int> barsOf(const Form& f)
{
    std::vector<int> bars;
    for (const auto& s : f.sections)
        bars.push_back(s.bars);
    return bars;
}

// Compares the ten fields that the text format carries, but not the form's own name, which the
// text leaves out. The size check comes first because a failed ASSERT leaves this helper at once,
// so the loop cannot index past the end of b; the calling test still goes on.
void expectSameSections(const Form& a, const Form& b)
{
    ASSERT_EQ(a.sections.size(), b.sections.size());
    for (std::size_t i = 0; i < a.sections.size(); ++i)
    {
        SCOPED_TRACE(i);
        const auto& x = a.sections[i];
        const auto& y = b.sections[i];
        EXPECT_EQ(x.name, y.name);
        EXPECT_EQ(x.bars, y.bars);
        EXPECT_EQ(x.transp, y.transp);
        EXPECT_EQ(x.intensity, y.intensity);
        EXPECT_EQ(x.solo, y.solo);
        EXPECT_EQ(x.dyn, y.dyn);
        EXPECT_EQ(x.tempo, y.tempo);
        EXPECT_EQ(x.meterNum, y.meterNum);
        EXPECT_EQ(x.meterDen, y.meterDen);
        EXPECT_EQ(x.tonalidad, y.tonalidad);
    }
}

// The name is assigned straight to the field, not through setName, so a form built here can hold
// ';' or '|' and show what formToText does with them.
Form formOf(std::initializer_list<std::pair<const char*, int>> sections)
{
    Form f;
    for (const auto& [name, bars] : sections)
    {
        Seccion s;
        s.name = name;
        s.bars = bars;
        f.sections.push_back(s);
    }
    return f;
}

// Sections are split by ';' and fields by '|', in the order name, bars, transp, intensity, solo,
// dyn, tempo, meterNum, meterDen, tonalidad. The -1 is solo's default.
const char* const preset0Text = "A|8|0|1|-1|0|0|0|0|0;B|8|2|1|-1|0|0|0|0|0;A'|8|0|1|-1|0|0|0|0|0;Coda|8|0|2|-1|0|0|0|0|0";
}

TEST(Form, DefaultSection)
{
    const Seccion s;
    EXPECT_EQ(s.name, "A");
    EXPECT_EQ(s.bars, 8);
    EXPECT_EQ(s.transp, 0);
    EXPECT_EQ(s.intensity, 1);
    EXPECT_EQ(s.solo, -1);
    EXPECT_EQ(s.dyn + s.tempo + s.meterNum + s.meterDen + s.tonalidad, 0);
}

TEST(Form, Presets)
{
    const auto presets = formPresets();
    ASSERT_EQ(presets.size(), 7u);
    const char* const names[] = { "Miniatura ABA' 32",     "Sonata 56", "Rondo 48",
                                  "Tema y variaciones 40", "Fuga 40",   "Crescendo epico 48",
                                  "Aditiva minimalista 48" };
    const int totals[] = { 32, 56, 48, 40, 40, 48, 48 };
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(presets[i].name, names[i]);
        int sum = 0;
        for (const auto& s : presets[i].sections)
        {
            sum += s.bars;
            EXPECT_EQ(s.bars, 8);
            EXPECT_EQ(s.solo, -1);
            EXPECT_EQ(s.dyn + s.tempo + s.meterNum + s.meterDen + s.tonalidad, 0);
        }
        EXPECT_EQ(sum, totals[i]);
    }
    EXPECT_EQ(formToText(presets[0]), preset0Text);
    EXPECT_EQ(formToText(presets[1]), "Expo A|8|0|1|-1|0|0|0|0|0;Expo B|8|7|1|-1|0|0|0|0|0;Desarrollo|8|3|1|-1|0|0|0|0|0;"
                                      "Desarrollo II|8|5|2|-1|0|0|0|0|0;Recap A|8|0|1|-1|0|0|0|0|0;Coda|8|0|2|-1|0|0|0|0|0;"
                                      "Apoteosis|8|0|2|-1|0|0|0|0|0");
    const auto& minimal = presets[6].sections;
    EXPECT_EQ(minimal[3].name, "Celula 4");
    EXPECT_EQ(minimal[3].transp, 2);
    EXPECT_EQ(minimal[0].intensity, 0);
    EXPECT_EQ(presets[5].sections[5].name, "VI");
    EXPECT_EQ(presets[5].sections[5].intensity, 2);
}

TEST(Form, ScaleToBars)
{
    const auto presets = formPresets();
    struct Case
    {
        int preset, total;
        std::vector<int> bars;
    };
    // Each section becomes int(bars x total / sum + 0.5), at least 2, and in these cases the first
    // section absorbs the rounding difference. For 34 bars from 32, 8.5 rounds to 9 four times,
    // which makes 36, so the first drops to 7. For 160 from 48, 26.67 becomes 27 six times, 162 in
    // all, and the first gets 25. A total of 0 or less leaves the form as it was.
    const Case cases[] = {
        { 0, 30, { 6, 8, 8, 8 } }, { 0, 34, { 7, 9, 9, 9 } },          { 0, 33, { 9, 8, 8, 8 } },
        { 0, 32, { 8, 8, 8, 8 } }, { 1, 10, { 2, 2, 2, 2, 2, 2, 2 } }, // stops at 2 bars: 14 in all
        { 0, 0, { 8, 8, 8, 8 } },  { 0, -5, { 8, 8, 8, 8 } },          { 2, 160, { 25, 27, 27, 27, 27, 27 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.total);
        const auto scaled = scaleFormToBars(presets[c.preset], c.total);
        EXPECT_EQ(barsOf(scaled), c.bars);
        EXPECT_EQ(scaled.name, presets[c.preset].name);
    }
    // Unequal sections: 4 and 12 to 8 bars -> int(2.5) = 2 and int(6.5) = 6, sum 8.
    EXPECT_EQ(barsOf(scaleFormToBars(formOf({ { "A", 4 }, { "B", 12 } }), 8)), (std::vector<int> { 2, 6 }));
    EXPECT_EQ(barsOf(scaleFormToBars(formOf({ { "A", 0 }, { "B", 0 } }), 8)), (std::vector<int> { 0, 0 }));
    EXPECT_TRUE(scaleFormToBars(Form {}, 8).sections.empty());
}

TEST(Form, TextRoundTrip)
{
    for (const auto& preset : formPresets())
    {
        const auto back = formFromText(formToText(preset));
        EXPECT_TRUE(back.name.empty());
        expectSameSections(back, preset);
    }
    EXPECT_EQ(formToText(Form {}), "");
    EXPECT_TRUE(formFromText("").sections.empty());

    // Random in-range sections read back unchanged.
    std::mt19937 rng(7);
    const auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 50; ++round)
    {
        Form f;
        const int n = pick(1, 9);
        for (int i = 0; i < n; ++i)
        {
            Seccion s;
            s.setName(std::string("S") + std::to_string(pick(0, 99)) + (pick(0, 1) ? " ;x|y" : " é'"));
            // These ranges are the limits that formFromText clamps to. A wider one, such as 65
            // bars, would come back as 64 and fail the comparison.
            s.bars = pick(1, 64);
            s.transp = pick(-12, 12);
            s.intensity = pick(0, 2);
            s.solo = pick(-1, 35);
            s.dyn = pick(0, 6);
            s.tempo = pick(0, 240);
            s.meterNum = pick(0, 32);
            s.meterDen = pick(0, 32);
            s.tonalidad = pick(0, 2);
            f.sections.push_back(s);
        }
        expectSameSections(formFromText(formToText(f)), f);
    }
}

TEST(Form, SectionNamesNeverCarrySeparators)
{
    Seccion s;
    s.setName("Tema; variación | final");
    EXPECT_EQ(s.name, "Tema, variación / final");

    // A name assigned directly is written with the same replacements.
    Form f = formOf({ { "a;b", 4 }, { "c|d", 4 } });
    const auto text = formToText(f);
    EXPECT_EQ(text, "a,b|4|0|1|-1|0|0|0|0|0;c/d|4|0|1|-1|0|0|0|0|0");
    const auto back = formFromText(text);
    ASSERT_EQ(back.sections.size(), 2u);
    EXPECT_EQ(back.sections[0].name, "a,b");
    EXPECT_EQ(back.sections[1].name, "c/d");
}

TEST(Form, HostileText)
{
    // Five fields are enough for a section, and the other five then read as 0. The values given
    // are pulled to the nearest limit: 100 to 64, -20 to -12, 5 to 2.
    auto f = formFromText("X|100|-20|5|3");
    ASSERT_EQ(f.sections.size(), 1u);
    EXPECT_EQ(f.sections[0].name, "X");
    EXPECT_EQ(f.sections[0].bars, 64);
    EXPECT_EQ(f.sections[0].transp, -12);
    EXPECT_EQ(f.sections[0].intensity, 2);
    EXPECT_EQ(f.sections[0].solo, 3);
    EXPECT_EQ(f.sections[0].dyn + f.sections[0].tempo + f.sections[0].meterNum + f.sections[0].meterDen + f.sections[0].tonalidad,
              0);

    EXPECT_TRUE(formFromText("X|8|0|1").sections.empty());
    EXPECT_EQ(formFromText("X|8|0|1|-1;").sections.size(), 1u);
    EXPECT_TRUE(formFromText(";;;|||").sections.empty());

    // Every field clamped, soloist included; extra fields ignored.
    f = formFromText("Y|0|99|-4|99|9|999|40|-3|7|55|66;Z|5|3|1|-9");
    ASSERT_EQ(f.sections.size(), 2u);
    // This reference points into f.sections, so it must not be used once f is assigned again
    // below.
    const auto& y = f.sections[0];
    EXPECT_EQ(y.bars, 1);
    EXPECT_EQ(y.transp, 12);
    EXPECT_EQ(y.intensity, 0);
    EXPECT_EQ(y.solo, 35);
    EXPECT_EQ(y.dyn, 6);
    EXPECT_EQ(y.tempo, 240);
    EXPECT_EQ(y.meterNum, 32);
    EXPECT_EQ(y.meterDen, 0);
    EXPECT_EQ(y.tonalidad, 2);
    EXPECT_EQ(f.sections[1].solo, -1);

    // Numbers as the framework reads them; overflowing digits saturate before clamping.
    f = formFromText(" N |  12abc| -3x|+2|99999999999999999999|junk");
    ASSERT_EQ(f.sections.size(), 1u);
    EXPECT_EQ(f.sections[0].name, " N ");
    EXPECT_EQ(f.sections[0].bars, 12);
    EXPECT_EQ(f.sections[0].transp, -3);
    // A leading '+' is not accepted as a sign, so "+2" reads as 0 and not 2.
    EXPECT_EQ(f.sections[0].intensity, 0);
    EXPECT_EQ(f.sections[0].solo, 35);
    EXPECT_EQ(f.sections[0].dyn, 0);
    EXPECT_EQ(parseLeadingInt("-99999999999999999999"), INT_MIN);
    EXPECT_EQ(parseLeadingInt("\t\n 42"), 42);
    EXPECT_EQ(parseLeadingInt("--1"), 0);

    // Binary garbage and a huge list stay bounded.
    std::string junk;
    for (int i = 0; i < 2000; ++i)
        junk += "S|8|0|1|-1;";
    // The explicit length keeps the leading zero byte. Without it the literal would end at once
    // and add nothing.
    junk += std::string("\0\xff|\x01", 4);
    EXPECT_EQ(formFromText(junk).sections.size(), static_cast<std::size_t>(maxFormSections));
}

TEST(Form, ScaleForSection)
{
    const auto abc = formOf({ { "A", 8 }, { "B", 8 }, { "C", 8 } });
    // Section 1 stands in the middle, has no soloist and differs in name from the first, so it
    // gets the parallel scale, 1 for 0. The outer sections keep the piece's scale.
    EXPECT_EQ(abc.scaleForSection(1, 0), 1);
    EXPECT_EQ(abc.scaleForSection(2, 0), 0);
    EXPECT_EQ(abc.scaleForSection(0, 0), 0);
    EXPECT_EQ(abc.scaleForSection(-1, 0), 0);
    EXPECT_EQ(abc.scaleForSection(1, 2), 0); // harmonic minor's parallel is major
    EXPECT_EQ(abc.scaleForSection(1, 3), 4);

    const auto aab = formOf({ { "A", 8 }, { "A", 8 }, { "B", 8 } });
    // Here the middle section repeats the name A and so does not contrast. With no section left to
    // do it, the index -1 yields the parallel scale, whereas for A, B, C it gave 0.
    EXPECT_EQ(aab.scaleForSection(-1, 0), 1);
    EXPECT_EQ(aab.scaleForSection(1, 0), 0);

    for (int i = -1; i < 3; ++i)
    {
        EXPECT_EQ(abc.scaleForSection(i, 11), 11);
        EXPECT_EQ(abc.scaleForSection(i, -4), -4);
    }

    // The mode field wins wherever the section stands.
    auto modes = abc;
    modes.sections[0].tonalidad = 2;
    modes.sections[1].tonalidad = 1;
    // Both results are the reverse of the automatic ones: 2 asks for the parallel scale even in
    // the first section, and 1 holds the piece's scale in the middle one.
    EXPECT_EQ(modes.scaleForSection(0, 0), 1);
    EXPECT_EQ(modes.scaleForSection(1, 0), 0);

    // A middle section with a soloist does not contrast; the next qualifying one does.
    auto solo = formOf({ { "A", 8 }, { "B", 8 }, { "C", 8 }, { "D", 8 } });
    solo.sections[1].solo = 4;
    EXPECT_EQ(solo.scaleForSection(1, 0), 0);
    EXPECT_EQ(solo.scaleForSection(2, 0), 1);

    // Share bounds: B starts at 1/10 (too early), C at 2/10 = 0.2.
    const auto early = formOf({ { "A", 1 }, { "B", 1 }, { "C", 7 }, { "D", 1 } });
    EXPECT_EQ(early.scaleForSection(1, 0), 0);
    EXPECT_EQ(early.scaleForSection(2, 0), 1);

    // Two sections: only -1 gets the parallel scale.
    const auto two = formOf({ { "A", 8 }, { "B", 8 } });
    EXPECT_EQ(two.scaleForSection(-1, 5), 6);
    EXPECT_EQ(two.scaleForSection(1, 5), 5);
}
