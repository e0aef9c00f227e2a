// The last stages of a generation: range folding, accents and final fade,
// performance pass, final quality, the sample player's sounds, layers and
// gains, the report and "orquesta.mid".
#include "processor/GenerationFinishing.h"
#include "processor/GenerationReport.h"

#include "engine/Catalogues.h"
#include "engine/Evaluation.h"
#include "engine/Metre.h"
#include "engine/Scales.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"
#include "export/ExportFolder.h"

#include "tests/support/MusicFixtures.h"

#include "tests/support/EnglishOff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using namespace daw;
using namespace tessaran;

namespace
{
// The two tests that load this bank do it through ASSERT_TRUE, so on a machine where the file
// cannot be loaded they stop there instead of comparing presets of an empty player.
const char* const bankPath = "/usr/share/sounds/sf2/TimGM6mb.sf2";

using testing_support::EnglishOff;

using testing_support::note;

// Lays the pitches end to end as quarters of 480 ticks, so note i starts at i * 480. All have
// velocity 96.
engine::Melody melodyOf(const std::vector<int>& pitches)
{
    engine::Melody m;
    for (size_t i = 0; i < pitches.size(); ++i)
        m.notes.push_back(note(16, pitches[i], static_cast<int>(i) * 480, 480, 96));
    // Rounds up to whole bars of four quarters: 8 notes give 2 bars, 5 notes also give 2, and an
    // empty list gives 0.
    m.bars = static_cast<int>((pitches.size() + 3) / 4);
    m.root = 0;
    m.scale = 0;
    return m;
}

engine::Melody eightNotes() { return melodyOf({ 64, 62, 60, 62, 64, 64, 67, 65 }); }

// A metre left at 0/0 means the section takes the piece's own metre: in the accents test, 2 such
// bars span 3840 ticks with a 4/4 default.
engine::Seccion section(const char* name, int bars, int meterNum = 0, int meterDen = 0)
{
    engine::Seccion s;
    s.name = name;
    s.bars = bars;
    s.meterNum = meterNum;
    s.meterDen = meterDen;
    return s;
}

// Notes with equal starts count as sorted, because the comparison is strict; chords therefore pass
// in whatever order their notes stand.
bool sortedByStart(const engine::NoteList& notes)
{
    return std::is_sorted(notes.begin(), notes.end(),
                          [](const engine::Note& a, const engine::Note& b) { return a.start < b.start; });
}

/** The gain table written out once more, by part range. */
double expectedGain(int part, double claridad, int level)
{
    // Level 2 is the fullest texture and is turned down, level 0 the thinnest and turned up; any
    // other level leaves the part's factor unchanged.
    const double c = level == 2 ? 0.82 : (level == 0 ? 1.12 : 1.0);
    // The shortfall of claridad below 0.7, never negative, so brass stops getting quieter from 0.7
    // upwards. At claridad 0.5, m is 0.2 and brass is 0.6 * (1 - 0.8 * 0.5) = 0.36; at level 2
    // that becomes 0.2952.
    const double m = std::max(0.7 - claridad, 0.0);
    const double brass = 0.6 * (1.0 - (1.0 - m) * 0.5);
    // Stays in force for parts from 16 up, which match no branch below. The branches test upper
    // bounds only, so their order matters: each relies on the earlier ones having taken the lower
    // parts.
    double f = 0.72;
    if (part <= 3)
        f = 0.74;
    else if (part <= 6)
        f = brass;
    else if (part <= 8)
        f = 0.62;
    else if (part == 9)
        f = 0.7;
    else if (part <= 12)
        f = 0.88;
    else if (part <= 14)
        f = 0.82;
    else if (part == 15)
        f = 1.25;
    return f * c;
}

// An expected second sound for a part: the instrument id before the player resolves it to a
// preset, and the share it gets in the mix. A mix of 0 means no layer is set, whatever the id
// says.
struct Layer
{
    int id;
    float mix;
};

// Indexed by part, 0 to 23; later parts are expected to give id 36 with mix 0. Kept as literal
// values, apart from the code under test, so an accidental change there makes the comparison fail.
const Layer layerTable[24] = { { 26, 0.22f }, { 19, 0.18f }, { 22, 0.16f }, { 25, 0.14f }, { 29, 0.20f }, { 27, 0.18f },
                               { 31, 0.16f }, { 40, 0.0f },  { 40, 0.0f },  { 39, 0.12f }, { 12, 0.20f }, { 12, 0.16f },
                               { 4, 0.12f },  { 6, 0.14f },  { 13, 0.18f }, { 10, 0.20f }, { 12, 0.10f }, { 26, 0.15f },
                               { 15, 0.18f }, { 20, 0.12f }, { 23, 0.12f }, { 1, 0.10f },  { 39, 0.14f }, { 0, 0.10f } };

// Text that ends in a newline yields one extra empty string at the end, and empty text yields a
// single empty line. The callers count on that: a plan of 5 sections gives 7 entries, heading and
// final empty one included.
std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t from = 0;
    // The test is <= so that a newline in the last position still leads to one more pass, which
    // adds the closing empty line.
    while (from <= text.size())
    {
        const size_t end = text.find('\n', from);
        if (end == std::string::npos)
        {
            lines.push_back(text.substr(from));
            break;
        }
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }
bool endsWith(const std::string& s, const std::string& suffix)
{
    // The size check must come first: the sizes are unsigned, so with a suffix longer than the
    // text the subtraction would wrap round and compare would throw.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The result depends on the language in force at the moment of the call, so expected texts have to
// be built after setUseEnglish.
std::string tx(const char* spanish) { return tr(spanish); }

/** Reads a MIDI file with python3-mido: "<tracks> <first tempo in microseconds per quarter>". */
juce::String readWithMido(const juce::File& file)
{
    const juce::File script = juce::File::createTempFile(".py");
    // Prints three fields separated by spaces: the MIDI file type, the number of tracks and the
    // first tempo found when the tracks are read in order, or -1 if there is none.
    script.replaceWithText("import sys, mido\n"
                           "m = mido.MidiFile(sys.argv[1])\n"
                           "tempos = [msg.tempo for t in m.tracks for msg in t if msg.type == 'set_tempo']\n"
                           "print(m.type, len(m.tracks), tempos[0] if tempos else -1)\n");
    juce::ChildProcess python;
    juce::String out;
    // If Python cannot be started the result stays empty; the caller then finds no fields and
    // fails its count of 3.
    if (python.start(juce::StringArray { TESSARAN_PYTHON, script.getFullPathName(), file.getFullPathName() }))
    {
        // Reads until the process closes its output, and only then waits for it to end. Waiting
        // first could stall a process that is blocked on a full pipe.
        out = python.readAllProcessOutput().trim();
        python.waitForProcessToFinish(20000);
    }
    script.deleteFile();
    return out;
}
}

//==============================================================================
TEST(GenerationFinishing, AccentsAtSectionStartsAndFadeOverTheLastBar)
{
    // Sections of 2 bars 4/4, 1 bar 3/4 and 2 bars 4/4 at 480 ticks per quarter:
    // section lines at 0, 3840 and 5280, end of the piece at 9120.
    engine::Form form;
    form.sections = { section("A", 2), section("B", 1, 3, 4), section("C", 2) };
    const auto grid = engine::buildBarGrid(form, 480, 4, 4);
    // The piece has 5 bars, so barStart(5) asks for the bar after the last one and gets the end of
    // the piece. The end-to-end test uses the same property through grid.size().
    ASSERT_EQ(grid.barStart(2), 3840);
    ASSERT_EQ(grid.barStart(3), 5280);
    ASSERT_EQ(grid.barStart(5), 9120);

    // Both expectations are velocities of the same note: accented after the first pass, faded
    // after the second pass has worked on the accented value.
    struct Case
    {
        int start, duration, velocity;
        int accented, faded;
    };
    // The fade cases agree with taking 6 off and then holding at 30: 90 gives 84, 36 gives 30, and
    // 20 would give 14 but is raised to 30. What counts is where the note ends, not where it
    // starts.
    const Case cases[] = {
        { 0, 480, 100, 104, 104 },    // first section: +4
        { 3840, 480, 100, 108, 108 }, // later section: +8
        { 5280, 480, 125, 127, 127 }, // capped at 127
        { 3841, 480, 100, 100, 100 }, // one tick late: no accent
        { 7200, 480, 20, 20, 30 },    // ends in the last bar (9120 - 1920 = 7200): at least 30
        { 6000, 1200, 36, 36, 30 },   // ends exactly at 7200: faded
        { 6000, 1199, 36, 36, 36 },   // ends one tick earlier: untouched
        { 8640, 480, 90, 90, 84 },    // last note: -6
    };
    // The notes go in by case order, not by start time, and are checked by index afterwards; both
    // passes must therefore leave the order of the list alone.
    engine::Score score = engine::makeEmptyScore();
    for (const auto& c : cases)
        score[3].push_back(note(3, 60, c.start, c.duration, c.velocity));
    // Starts on the third section line and ends with the piece, so both passes touch it: 50 + 8 =
    // 58, then 58 - 6 = 52.
    score[30].push_back(note(30, 36, 5280, 3840, 50)); // percussion too: accent and fade

    applySectionAccents(score, form, grid);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(score[3][i].velocity, cases[i].accented) << "case " << i;
    EXPECT_EQ(score[30][0].velocity, 58);

    // The last argument is the length of the closing bar in ticks, which puts the start of the
    // fade at 9120 - 1920 = 7200.
    applyFinalFade(score, form, grid, 1920);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(score[3][i].velocity, cases[i].faded) << "case " << i;
    EXPECT_EQ(score[30][0].velocity, 52);

    // A form without sections leaves everything alone.
    engine::Score untouched = score;
    applySectionAccents(untouched, engine::Form {}, grid);
    applyFinalFade(untouched, engine::Form {}, grid, 1920);
    EXPECT_EQ(untouched, score);
}

TEST(GenerationFinishing, TextureLevelAndGainTables)
{
    // A target of -1 leaves the level to the measured polifonia; a target of 0, 1 or 2 decides it
    // alone.
    struct LevelCase
    {
        int target;
        double polifonia;
        int level;
    };
    // Pins which side each limit belongs to: exactly 0.42 is still level 0, while exactly 0.72 is
    // already level 2. The last three rows have a polifonia that would give another level, to show
    // that the target wins.
    const LevelCase levels[] = { { -1, 0.42, 0 }, { -1, 0.4201, 1 }, { -1, 0.7199, 1 }, { -1, 0.72, 2 },
                                 { -1, 0.0, 0 },  { 0, 0.95, 0 },    { 1, 0.0, 1 },     { 2, 0.1, 2 } };
    for (const auto& c : levels)
    {
        engine::ArrangementQuality q;
        q.polifonia = c.polifonia;
        EXPECT_EQ(finishingTextureLevel(c.target, q), c.level) << c.target << " " << c.polifonia;
    }

    EXPECT_DOUBLE_EQ(textureGainFactor(0), 1.12);
    EXPECT_DOUBLE_EQ(textureGainFactor(1), 1.0);
    EXPECT_DOUBLE_EQ(textureGainFactor(2), 0.82);

    // Horns, trumpets and trombones: 0.3 at claridad 0.7 or above, 0.51 at 0.
    for (double claridad : { 0.7, 0.85, 1.0 })
        EXPECT_NEAR(brassGainFactor(claridad), 0.3, 1e-12);
    // At claridad 0 the shortfall is the full 0.7, so 0.6 * (1 - 0.3 * 0.5) = 0.51. At 0.35 it is
    // 0.6 * (1 - 0.65 * 0.5) = 0.405.
    EXPECT_NEAR(brassGainFactor(0.0), 0.51, 1e-12);
    EXPECT_NEAR(brassGainFactor(0.35), 0.405, 1e-12);

    // Multiplies the part and texture factors in the way the finished gain combines them and
    // compares the product with the local table. Only level 2 is run here; the other texture
    // factors are pinned above.
    for (int part = 0; part < engine::numParts; ++part)
        for (double claridad : { 0.0, 0.5, 0.9 })
            EXPECT_NEAR(partGainFactor(part, brassGainFactor(claridad)) * textureGainFactor(2), expectedGain(part, claridad, 2),
                        1e-12)
                << part;

    for (int part = 0; part < 24; ++part)
    {
        EXPECT_EQ(automaticLayerFor(part).instrumentId, layerTable[part].id) << part;
        EXPECT_NEAR(automaticLayerFor(part).mix, layerTable[part].mix, 1e-6) << part;
    }
    // Samples the parts after the table at its first index, in the middle and at 35: they share
    // one id and have no audible layer.
    for (int part : { 24, 30, 35 })
    {
        EXPECT_EQ(automaticLayerFor(part).instrumentId, 36);
        EXPECT_EQ(automaticLayerFor(part).mix, 0.0);
    }
}

TEST(GenerationFinishing, ReportBlocksOnTheirOwn)
{
    EnglishOff restore;
    setUseEnglish(false);

    EXPECT_EQ(ensembleText(true, 4), "completa (24 partes, 16 canales)");
    // The count is taken from the style's own ensemble, so the test holds if that ensemble changes
    // size.
    EXPECT_EQ(ensembleText(false, 4), "del género (" + std::to_string(engine::styleEnsemble(4).size()) + " partes)");

    // Filled by position. The values sit near rounding limits: 0.335 must show as 34%, 0.994 as
    // 99% and 0.005 as 1%. The 0.1 and 0.2 do not appear in the line. Polifonia at exactly 0.42
    // gives the word "air", matching texture level 0.
    engine::ArrangementQuality q { 0.815, 0.5, 0.335, 0.994, 0.1, 0.2, 0.005, 0.42, 0.72 };
    EXPECT_EQ(qualityLine(q), "Calidad orquestal: 82% (claridad 50%, densidad 34%, registro 99%, desarrollo 1%, "
                              "polifonía 42%, familias 72%, textura air)\n");
    q.polifonia = 0.72;
    EXPECT_NE(qualityLine(q).find("textura tutti)"), std::string::npos);
    q.polifonia = 0.5;
    EXPECT_NE(qualityLine(q).find("textura balanced)"), std::string::npos);

    struct ImportCase
    {
        int tracks;
        bool use;
        int placed;
        const char* text;
    };
    // The number without a place is tracks less placed, 8 - 7 = 1, and is mentioned only when some
    // are left over. With no imported tracks the text is empty, without even its leading newline.
    const ImportCase imports[] = {
        { 0, true, 0, "" },
        { 2, false, 0, "\nMaterial propio del MIDI importado: 2 capas, no se usan en esta generación\n" },
        { 3, true, 3, "\nMaterial propio del MIDI importado: 3 capas, 3 reincorporadas a la orquestación\n" },
        { 8, true, 7,
          "\nMaterial propio del MIDI importado: 8 capas, 7 reincorporadas a la orquestación (1 sin sitio: la "
          "plantilla tiene 24 partes)\n" },
    };
    for (const auto& c : imports)
        EXPECT_EQ(importedMaterialText(c.tracks, c.use, c.placed), c.text) << c.tracks;

    // Rounds to the nearest KB with halves going up: 512 characters are 0.5 KB and show as 1, 2559
    // are just under 2.5 and show as 2, 2560 are exactly 2.5 and show as 3.
    EXPECT_EQ(projectWeightKb({}), 0);
    EXPECT_EQ(projectWeightKb(juce::String::repeatedString("x", 511)), 0);
    EXPECT_EQ(projectWeightKb(juce::String::repeatedString("x", 512)), 1);
    EXPECT_EQ(projectWeightKb(juce::String::repeatedString("x", 2559)), 2);
    EXPECT_EQ(projectWeightKb(juce::String::repeatedString("x", 2560)), 3);

    // The development plan: treatments by section index, dynamic, tempo, metre,
    // key with mode, soloist and the parts sounding in each span.
    engine::Form form;
    form.sections = { section("Intro", 2), section("A", 2, 3, 4), section("B", 1), section("C", 1), section("Coda", 1) };
    // Each setting should surface in just one place of its line: dyn 5 as [f], solo 0 as the name
    // of the first part, tonalidad 2 as a minor key. Section A has tonalidad 1 but no
    // transposition, and its line names no key.
    form.sections[1].dyn = 5;
    form.sections[1].tonalidad = 1;
    form.sections[2].transp = 7;
    form.sections[2].tonalidad = 2;
    form.sections[3].solo = 0;
    form.sections[3].transp = -2;
    form.sections[3].tonalidad = 1;
    // The base key passed here is 2 (D). Section B adds 7 and gives 9, shown as La, with an m for
    // minor; section C takes 2 away and gives 0, shown as Do.
    const auto timeline = engine::buildFormTimeline(form, 100, 4, 4, 480, 2, false);
    ASSERT_EQ(timeline.entries.size(), 5u);
    engine::Score score = engine::makeEmptyScore();
    // With bars of 1920 ticks the spans start at 0, 3840, 7680, 9600 and 11520. A part counts in
    // the span where one of its notes starts, so part 11 counts for Intro at 3839 and for A at
    // 3840, and B has none.
    score[3].push_back(note(3, 60, 0, 480, 90));       // Intro
    score[11].push_back(note(11, 72, 3839, 480, 90));  // Intro (spans in 4/4 bars of the melody)
    score[11].push_back(note(11, 72, 3840, 480, 90));  // A
    score[12].push_back(note(12, 67, 9600, 480, 90));  // C
    score[30].push_back(note(30, 38, 11520, 240, 90)); // Coda
    const std::string plan = developmentPlanText(form, timeline, score, 0, 480, 4, 4);
    const auto lines = splitLines(plan);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Plan de desarrollo:");
    // Tempos are taken from the timeline instead of being written out, so this test checks that
    // the plan shows them, not how they are worked out.
    const auto bpm = [&timeline](int i) { return std::to_string(timeline.entries[(size_t) i].bpm); };
    EXPECT_EQ(lines[1], "  Intro: tema literal + ritmo original \xc2\xb7 " + bpm(0) + " bpm \xc2\xb7 2 partes");
    EXPECT_EQ(lines[2], "  A: contorno invertido + aumentación [f] \xc2\xb7 " + bpm(1) + " bpm \xc2\xb7 3/4 \xc2\xb7 1 partes");
    EXPECT_EQ(lines[3], "  B: secuencia + fragmentación \xc2\xb7 " + bpm(2)
                            + " bpm \xc2\xb7 Lam (modo paralelo: menor)"
                              " \xc2\xb7 0 partes");
    EXPECT_EQ(lines[4], "  C: retrógrado alterno + ritmo mixto \xc2\xb7 " + bpm(3)
                            + " bpm \xc2\xb7 Do [solo Flautas 1+2] \xc2\xb7 1 partes");
    EXPECT_EQ(lines[5], "  Coda: tema literal + ritmo original \xc2\xb7 " + bpm(4) + " bpm \xc2\xb7 1 partes");
    EXPECT_EQ(lines[6], "");
}

//==============================================================================
TEST(GenerationFinishing, EndToEndForSeveralStyles)
{
    struct Case
    {
        int style;
        int textureTarget;
        int seed;
    };
    // Covers an automatic texture level and each of the three fixed ones, a negative seed, and
    // style 9, which has its own sounds and layers in the checks below.
    const Case cases[] = { { 4, -1, 12345 }, { 9, 2, 777 }, { 16, 0, -99 }, { 0, 1, 31337 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE("style " + std::to_string(c.style));
        TessaranProcessor p;
        ASSERT_TRUE(p.sampler.loadBank(juce::File(bankPath)));
        const int presets = p.sampler.getNumPresets();
        ASSERT_GT(presets, 40);

        p.melody = eightNotes();
        p.generationSettings.style = c.style;
        p.generationSettings.textureTarget = c.textureTarget;
        p.bounceSettings.rangos[11] = { 67, 84 };
        p.bounceSettings.rangos[14] = { 43, 60 };
        // The limits must be put in order before folding; the check below expects the notes of
        // part 0 to lie between 72 and 90.
        p.bounceSettings.rangos[0] = { 90, 72 }; // given high to low

        ASSERT_TRUE(p.runGeneration(c.seed));

        // Folded into the user's ranges.
        ASSERT_EQ(p.score.size(), static_cast<size_t>(engine::numParts));
        // Pairs of part and lowest pitch; the matching upper limits are chosen in the loop.
        const std::pair<int, int> ranges[] = { { 0, 72 }, { 11, 67 }, { 14, 43 } };
        for (const auto& [part, low] : ranges)
        {
            const int high = part == 0 ? 90 : (part == 11 ? 84 : 60);
            for (const auto& n : p.score[(size_t) part])
            {
                EXPECT_GE(n.pitch, low) << "part " << part;
                EXPECT_LE(n.pitch, high) << "part " << part;
            }
        }

        // Humanised: every list sorted by start, onsets off the arranger's grid,
        // one controller lane per part list.
        bool offGrid = false;
        long long notes = 0;
        for (int part = 0; part < engine::numParts; ++part)
        {
            const auto& list = p.score[(size_t) part];
            EXPECT_TRUE(sortedByStart(list)) << "part " << part;
            notes += static_cast<long long>(list.size());
            if (part != engine::guidePart)
                for (const auto& n : list)
                    offGrid = offGrid || n.start % 40 != 0;
        }
        EXPECT_GT(notes, 0);
        EXPECT_TRUE(offGrid);
        EXPECT_EQ(p.ccLanes.size(), p.score.size());

        // The final fade leaves every note that ends in the last bar at 30 or above.
        const auto grid = engine::buildBarGrid(p.currentForm, 480, 4, 4);
        // The start of the bar after the last one, which is the end of the piece.
        const int end = grid.barStart(grid.size());
        for (const auto& list : p.score)
            for (const auto& n : list)
            {
                if (n.start + n.duration >= end - 1920)
                {
                    EXPECT_GE(n.velocity, 30);
                }
            }

        // The stored quality is the quality of the finished score.
        const auto q = engine::evaluateArrangement(p.score, c.style, p.currentForm, 480, 4, 4);
        EXPECT_DOUBLE_EQ(p.quality.total, q.total);
        EXPECT_DOUBLE_EQ(p.quality.claridad, q.claridad);
        EXPECT_DOUBLE_EQ(p.quality.polifonia, q.polifonia);
        EXPECT_DOUBLE_EQ(p.quality.familias, q.familias);

        // Sounds, layers and gains of the sample player.
        const int level = c.textureTarget >= 0 ? c.textureTarget : (q.polifonia >= 0.72 ? 2 : (q.polifonia > 0.42 ? 1 : 0));
        const bool chamber = c.style == 9;
        for (int part = 0; part < engine::numParts; ++part)
        {
            int id = engine::defaultProgramForPart(part, c.style, level);
            // Style 9 replaces the sounds of three parts: 12 gets id 5, 13 gets id 7 and 14 gets
            // id 9.
            if (chamber && part >= 12 && part <= 14)
                id = 5 + 2 * (part - 12);
            // The id is first resolved for the part and then held within the loaded presets, so
            // the expected value is a valid index for any bank that passed the size check.
            EXPECT_EQ(p.sampler.getPartPreset(part), std::clamp(p.sampler.resolvePreset(part, id), 0, presets - 1))
                << "part " << part;

            Layer layer = part < 24 ? layerTable[part] : Layer { 36, 0.0f };
            // The parts that lose their layer in style 9 are 11 to 13, one lower than the 12 to 14
            // that change sound. The two ranges are separate rules and must not be merged.
            if (chamber && part >= 11 && part <= 13)
                layer = { -1, 0.0f };
            // A layer with practically no mix is expected as preset -1, not as its resolved id:
            // parts 7 and 8 name id 40 in the table but have mix 0.
            EXPECT_EQ(p.sampler.getPartMorphPreset(part), layer.mix > 0.001f ? p.sampler.resolvePreset(part, layer.id) : -1)
                << "part " << part;
            EXPECT_FLOAT_EQ(p.sampler.getPartMorphMix(part), layer.mix) << "part " << part;

            EXPECT_FLOAT_EQ(p.sampler.getPartGain(part), static_cast<float>(expectedGain(part, q.claridad, level)))
                << "part " << part;
        }

        // "orquesta.mid" in the export folder, read back by mido.
        const juce::File written(p.lastOrquestaPath);
        EXPECT_EQ(written.getFileName(), "orquesta.mid");
        ASSERT_TRUE(written.existsAsFile());
        const auto fields = juce::StringArray::fromTokens(readWithMido(written), " ", "");
        ASSERT_EQ(fields.size(), 3) << readWithMido(written);
        EXPECT_EQ(fields[0].getIntValue(), 1);
        // The file holds one track more than the plan lists.
        EXPECT_EQ(fields[1].getIntValue(), 1 + static_cast<int>(p.planDawTracks().size()));
        ASSERT_FALSE(p.timeline.entries.empty());
        // MIDI stores tempo as whole microseconds per quarter, so 500000 reads back as 120 bpm.
        // Other tempos lose a fraction in rounding, hence the tolerance. A file without a tempo
        // yields -1 and fails here.
        EXPECT_NEAR(60000000.0 / fields[2].getDoubleValue(), p.timeline.entries[0].bpm, 0.01);
    }
}

TEST(GenerationFinishing, ChosenSoundsStayWhenAutomaticInstrumentsAreOff)
{
    TessaranProcessor p;
    ASSERT_TRUE(p.sampler.loadBank(juce::File(bankPath)));
    p.melody = eightNotes();
    p.generationSettings.style = 9;
    p.generationSettings.textureTarget = 0;
    p.generationSettings.autoInstruments = false;
    // Every part gets its own preset and layer, so a sound that moved to another part would show.
    // The gain of 1.9 is above anything the table can give (at most 1.25 * 1.12 = 1.4), so one
    // left untouched would show too.
    for (int part = 0; part < engine::numParts; ++part)
    {
        p.sampler.setPartPreset(part, 3 + part);
        p.sampler.setPartMorph(part, 50 + part, 0.25f);
        p.sampler.setPartGain(part, 1.9f);
    }

    ASSERT_TRUE(p.runGeneration(4242));
    for (int part = 0; part < engine::numParts; ++part)
    {
        EXPECT_EQ(p.sampler.getPartPreset(part), 3 + part);
        EXPECT_EQ(p.sampler.getPartMorphPreset(part), 50 + part);
        EXPECT_FLOAT_EQ(p.sampler.getPartMorphMix(part), 0.25f);
        // Switching automatic instruments off protects sounds and layers only; the gains are still
        // set from the table, here at level 0 because the texture target is 0.
        EXPECT_FLOAT_EQ(p.sampler.getPartGain(part), static_cast<float>(expectedGain(part, p.quality.claridad, 0)));
    }
}

TEST(GenerationFinishing, ReportSectionsInOrderInBothLanguages)
{
    EnglishOff restore;
    for (bool english : { false, true })
    {
        SCOPED_TRACE(english ? "English" : "Spanish");
        TessaranProcessor p; // reads the stored language: set it afterwards
        setUseEnglish(english);
        p.melody = eightNotes();
        p.generationSettings.style = 4;
        // Two parts are imported but not used, so the report has to take the branch that states
        // their number and says they are left out.
        p.generationSettings.useImported = false;
        engine::ImportedPart bass;
        bass.name = "Bajo";
        bass.drum = false;
        bass.notes = { note(0, 40, 0, 960, 90), note(0, 43, 960, 960, 90) };
        p.importedParts = { bass, bass };
        ASSERT_TRUE(p.runGeneration(2024));

        const std::string& r = p.report;
        const std::string blocks[] = {
            tx("Estilo: "),
            tx("Plantilla: ") + tx("completa (24 partes, 16 canales)") + "\n",
            tx("Plan de desarrollo:\n"),
            tx("Calidad orquestal: "),
            tx("\nMaterial propio del MIDI importado: ") + "2" + tx(" capas, ") + tx("no se usan en esta generación"),
            tx("\nANÁLISIS\nPuntuación por criterio:\n"),
            tx("\nPeso del proyecto al guardar: "),
        };
        // Each search begins after the block found before it, so a block that is present but out
        // of order counts as missing.
        size_t at = 0;
        for (const auto& block : blocks)
        {
            const size_t found = r.find(block, at);
            ASSERT_NE(found, std::string::npos) << block;
            at = found + block.size();
        }
        EXPECT_EQ(r.find(tx("Estilo: ")), 0u);
        // The expected blocks go through the same translation as the report and would match even
        // if nothing were translated. Looking for the Spanish words is what shows that the
        // language changed.
        if (english)
        {
            EXPECT_EQ(r.find("Plan de desarrollo"), std::string::npos);
            EXPECT_EQ(r.find("Calidad orquestal"), std::string::npos);
            EXPECT_EQ(r.find("Peso del proyecto"), std::string::npos);
        }

        // The development plan: one line per section of the generated form.
        const size_t planAt = r.find(tx("Plan de desarrollo:\n")) + tx("Plan de desarrollo:\n").size();
        // The piece cut out ends with the newline of its last section line, so splitLines adds an
        // empty entry; that is the extra 1 in the count below.
        const auto planLines = splitLines(r.substr(planAt, r.find(tx("Calidad orquestal: ")) - planAt));
        const auto& form = p.currentForm;
        ASSERT_EQ(planLines.size(), form.sections.size() + 1);
        long long bars = 0;
        bool sawParallel = false;
        for (size_t i = 0; i < form.sections.size(); ++i)
        {
            const auto& line = planLines[i];
            const auto& s = form.sections[i];
            EXPECT_TRUE(startsWith(line, "  " + s.name + ": ")) << line;
            EXPECT_NE(line.find(" \xc2\xb7 " + std::to_string(p.timeline.entries[i].bpm) + " bpm"), std::string::npos);

            // Counts parts with at least one note starting in the section. The span uses 1920
            // ticks per bar whatever the section's metre: 2 bars after 4 earlier ones cover 7680
            // up to, but not including, 11520.
            int parts = 0;
            for (const auto& list : p.score)
                parts += std::any_of(
                             list.begin(), list.end(),
                             [&](const engine::Note& n) { return n.start >= 1920 * bars && n.start < 1920 * (bars + s.bars); })
                             ? 1
                             : 0;
            // Moved on only after the count, because the span above needs the number of bars
            // before this section.
            bars += s.bars;
            EXPECT_TRUE(endsWith(line, " \xc2\xb7 " + std::to_string(parts) + tx(" partes"))) << line;

            if (form.scaleForSection((int) i, 0) != 0)
            {
                sawParallel = true;
                EXPECT_NE(line.find("m" + tx(" (modo paralelo: menor)")), std::string::npos) << line;
            }
        }
        // Without this the check on the minor key could be skipped in silence. It ties the test to
        // a style and seed whose form has at least one section in the parallel mode.
        EXPECT_TRUE(sawParallel);

        // The quality line shows the stored quality.
        const auto percent = [](double v) { return std::to_string((int) std::round(v * 100.0)); };
        EXPECT_NE(r.find(tx("Calidad orquestal: ") + percent(p.quality.total) + "%" + tx(" (claridad ")
                         + percent(p.quality.claridad) + "%"),
                  std::string::npos);

        // The project weight: the stored project with the report written up to that line.
        const std::string weightKey = tx("\nPeso del proyecto al guardar: ");
        const size_t weightAt = r.rfind(weightKey);
        ASSERT_NE(weightAt, std::string::npos);
        ASSERT_TRUE(endsWith(r, " KB\n"));
        const int kb = std::stoi(r.substr(weightAt + weightKey.size()));
        const std::string full = r;
        // The weight was measured before its own line existed, so the report is cut back to that
        // point before the project is written again. With the full report the text would be longer
        // and the KB could differ.
        p.report = full.substr(0, weightAt);
        const auto xml = p.writeProjectTree().toXmlString();
        EXPECT_EQ(kb, static_cast<int>(xml.length() / 1024.0 + 0.5));
        EXPECT_GT(kb, 0);
        // Puts the complete report back after the measurement.
        p.report = full;
    }
}

TEST(GenerationFinishing, SilentScoreStillGetsItsReportAndReturnsFalse)
{
    // Every pitched part limited to D#-2: no note of a melody of C's harmonised in
    // C major over one section can be folded into it, and the chorale style
    // writes no percussion.
    TessaranProcessor p;
    setUseEnglish(false);
    // Four quarters on C, one bar, so the theme itself has no D# to offer.
    p.melody = melodyOf({ 60, 60, 60, 60 });
    p.generationSettings.style = 0;
    p.formEdit.name = "Una";
    // The edited form replaces the generated one only because formEditActive is set below. A fixed
    // single section keeps out changes of key that could bring in a D#.
    p.formEdit.sections = { section("A", 16) };
    p.formEdit.sections[0].tonalidad = 1;
    p.formEditActive = true;
    // A range of one pitch, 3. Folding moves notes by octaves and keeps their pitch class, so only
    // a class 3 note could fit; 60 is class 0. Notes that cannot be placed are expected to vanish
    // from the score.
    for (int part = 0; part < engine::numPitchedParts; ++part)
        p.bounceSettings.rangos[(size_t) part] = { 3, 3 };
    // Old text is planted so that the checks below prove the report was written anew even though
    // the run returns false.
    p.report = "old";
    p.lastOrquestaPath = "";

    EXPECT_FALSE(p.runGeneration(55));
    long long notes = 0;
    for (const auto& list : p.score)
        notes += static_cast<long long>(list.size());
    EXPECT_EQ(notes, 0);
    EXPECT_TRUE(p.lastOrquestaPath.isEmpty());
    EXPECT_TRUE(startsWith(p.report, "Estilo: "));
    EXPECT_NE(p.report.find(qualityLine(p.quality)), std::string::npos);
    EXPECT_NE(p.report.find("  A: tema literal + ritmo original"), std::string::npos);
    EXPECT_NE(p.report.find("\nPeso del proyecto al guardar: "), std::string::npos);
    // Gains are set for a silent score as well, at texture level 0.
    for (int part = 0; part < engine::numParts; ++part)
        EXPECT_FLOAT_EQ(p.sampler.getPartGain(part), static_cast<float>(expectedGain(part, p.quality.claridad, 0)));
}

TEST(GenerationFinishing, SameSeedSameFinishedPiece)
{
    TessaranProcessor a, b;
    // Both processors get the same settings and seed and are run in full one after the other, so
    // any state shared between them or left by the first run would show as a difference.
    for (auto* p : { &a, &b })
    {
        p->melody = eightNotes();
        p->generationSettings.style = 10;
        ASSERT_TRUE(p->runGeneration(8080));
    }
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.ccLanes, b.ccLanes);
    EXPECT_EQ(a.report, b.report);
    EXPECT_EQ(a.quality.total, b.quality.total);
    // Both wrote into the same export folder: write and read each one in turn.
    juce::MemoryBlock fileA, fileB;
    ASSERT_TRUE(a.exportOrquestaMidi());
    ASSERT_TRUE(juce::File(a.lastOrquestaPath).loadFileAsData(fileA));
    ASSERT_TRUE(b.exportOrquestaMidi());
    ASSERT_TRUE(juce::File(b.lastOrquestaPath).loadFileAsData(fileB));
    // Guards the comparison below, which two empty blocks would also pass.
    EXPECT_GT(fileA.getSize(), 100u);
    EXPECT_EQ(fileA, fileB);
}

TEST(GenerationFinishing, AnUnwritableMidiFileStillLeavesAFinishedGeneration)
{
    TessaranProcessor p;
    setUseEnglish(false);
    p.melody = eightNotes();
    p.generationSettings.style = 4;

    // A folder standing where "orquesta.mid" goes: the file cannot be written.
    const auto blocker = exportFolder(trString("Tessaran")).getChildFile("orquesta.mid");
    // Clears whatever an earlier run left there: with an ordinary file of that name in place the
    // folder could not be created.
    blocker.deleteRecursively();
    ASSERT_TRUE(blocker.createDirectory().wasOk());

    // A failed save is reported, not treated as a failed generation: the result is still true, the
    // path stays empty and the report carries the error line.
    EXPECT_TRUE(p.runGeneration(4242));
    EXPECT_GT(scoreNoteCount(p.score), 0);
    EXPECT_TRUE(p.lastOrquestaPath.isEmpty());
    EXPECT_NE(p.report.find("Error al guardar: orquesta.mid"), std::string::npos);

    // Variations go on: every one is generated and one is active.
    EXPECT_TRUE(p.generateVariations(3));
    EXPECT_EQ(p.variationScores.size(), 3u);
    EXPECT_GE(p.activeVariation, 0);

    // Must be reached, or later exports to this folder would fail as well. The checks made while
    // the folder stands are EXPECTs for that reason: a failure there does not leave the test
    // early.
    blocker.deleteRecursively();
}
