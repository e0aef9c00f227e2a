// The generation driver: seeded tempo and length, the form it uses, the
// texture choice and the processor's passes over the arranged score.
#include "processor/GenerationDriver.h"

#include "engine/FormTimeline.h"
#include "engine/KeyDetection.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tessaran;

namespace
{
using testing_support::note;

// Tests generation from its single steps up to whole runs. Some cases call the driver's free
// functions on small hand-made forms and scores, where each expected number can be worked out by
// hand. Others set the melody, the settings and sometimes an edited form on a TessaranProcessor,
// start it with a fixed seed, and read back the score, the form and the timeline. A score is
// indexed by part, with the guide in 16 and percussion from 24, and times are ticks at 480 to a
// quarter note, so a 4/4 bar has 1920.
engine::Melody eightNoteMelody(int root)
{
    engine::Melody m;
    const int pitches[] = { 64, 62, 60, 62, 64, 64, 67, 65 };
    for (int i = 0; i < 8; ++i)
        m.notes.push_back(note(16, pitches[i], i * 480, 480, 96));
    // Eight notes of 480 ticks make 3840, which is two 4/4 bars.
    m.bars = 2;
    // With -1 the key is left to detection; a value such as 2 becomes the key itself.
    m.root = root;
    return m;
}

// Counts bars whatever the metre of their section, the same measure as the drawn length.
int formBars(const engine::Form& form)
{
    int bars = 0;
    for (const auto& s : form.sections)
        bars += s.bars;
    return bars;
}

// By default a section has middle intensity and no soloist, which is what -1 means. Metre and
// transposition stay as the type sets them, so a test that needs 7/8 or a shift assigns them
// afterwards.
engine::Seccion section(const char* name, int bars, int intensity = 1, int solo = -1)
{
    engine::Seccion s;
    s.name = name;
    s.bars = bars;
    s.intensity = intensity;
    s.solo = solo;
    return s;
}
}

//==============================================================================
TEST(GenerationDriver, TempoAndBarsForFixedSeeds)
{
    // U1, U2, tempo and bars from an independent transcription of the framework's
    // generator (seed = (seed x 25214903917 + 11) mod 2^48, draw = upper 32 bits / 2^32).
    struct Case
    {
        std::int32_t seed;
        int style, form;
        double u1, u2;
        int tempo, bars;
    };
    // Seed 1 by hand: 1 x 25214903917 + 11 = 25214903928, whose upper 32 of 48 bits are 384748,
    // and 384748 / 2^32 is 8.958e-05. Negative seeds wrap modulo 2^48, so -7 starts just below 1,
    // at 0.9994. INT_MIN and INT_MAX cover the ends of the seed type.
    const Case cases[] = {
        { 1, 4, 5, 8.958112448453903e-05, 0.7319531769026071, 100, 42 },
        { 42, 10, 0, 0.0037624158430844545, 0.7016322573181242, 69, 17 },
        { -7, 17, 1, 0.9993729304987937, 0.8842109174001962, 171, 160 },
        { 123456789, 1, 3, 0.4238568365108222, 0.2843758293893188, 110, 115 },
        { INT_MIN, 4, 6, 0.5499496459960938, 0.9806530580390245, 104, 107 },
        { INT_MAX, 10, 2, 0.44996077264659107, 0.2903499484527856, 63, 84 },
    };
    for (const auto& c : cases)
    {
        const auto d = drawGenerationLength(c.seed, c.style, c.form);
        // The raw draws are compared before the values derived from them, so a failure shows
        // whether the generator or the scaling has changed.
        EXPECT_DOUBLE_EQ(d.u1, c.u1) << c.seed;
        EXPECT_DOUBLE_EQ(d.u2, c.u2) << c.seed;
        EXPECT_EQ(d.tempo, c.tempo) << c.seed;
        EXPECT_EQ(d.bars, c.bars) << c.seed;
    }
}

TEST(GenerationDriver, BarsStayWithinSixteenAndOneHundredSixty)
{
    // Seeds 1, 8, 15 up to 197 are 29 values; with three styles and two forms that makes 174
    // draws.
    for (std::int32_t seed = 1; seed < 200; seed += 7)
        for (int style : { 0, 7, 14 })
            for (int form : { 0, 1 })
            {
                const auto d = drawGenerationLength(seed, style, form);
                EXPECT_GE(d.bars, 16);
                EXPECT_LE(d.bars, 160);
                const auto range = engine::styleTempoRange(style);
                EXPECT_GE(d.tempo, range.first);
                EXPECT_LE(d.tempo, range.second);
            }
}

TEST(GenerationDriver, PresetIndexIsLimited)
{
    // The second argument is a count, so the highest index let through is one less: 6 for 7
    // presets.
    EXPECT_EQ(clampPresetIndex(9, 7), 6);
    EXPECT_EQ(clampPresetIndex(-2, 7), 0);
    EXPECT_EQ(clampPresetIndex(3, 7), 3);
}

TEST(GenerationDriver, FormSoloistsAndEditedForm)
{
    const auto presets = engine::formPresets();
    engine::Form eight;
    for (int i = 0; i < 8; ++i)
        eight.sections.push_back(section("S", 8));

    // The target of 64 equals the form's own 8 x 8 bars, so the case is about the soloists alone.
    // Style 12 gives part 0 the solo in the third of each four sections.
    const auto chamber = prepareGenerationForm(eight, 64, false, {}, 12);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(chamber.sections[(size_t) i].solo, (i == 2 || i == 6) ? 0 : -1) << i;

    const auto quartet = prepareGenerationForm(eight, 64, false, {}, 13);
    // Sections 1, 4 and 7 get a soloist: 1 % 4 + 11 = 12, 4 % 4 + 11 = 11 and 7 % 4 + 11 = 14. The
    // others keep -1.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(quartet.sections[(size_t) i].solo, i % 3 == 1 ? i % 4 + 11 : -1) << i;

    const auto solo = prepareGenerationForm(eight, 64, false, {}, 14);
    const int cycle[] = { 0, 11, 13, 14, 2, 4, 5, 9 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(solo.sections[(size_t) i].solo, cycle[i]);

    // An edited form is normalised, not scaled, and gets no soloists.
    engine::Form edited;
    // The values lie outside the limits on purpose. Bars 0 rise to 1, intensities 5 and -1 go to 2
    // and 0, and transposition 20 drops to 12. Soloist 40 names no part of a score of 36, so it
    // becomes -1 and is not moved to the nearest part.
    edited.sections = { section("X", 0, 5, 40), section("Y", 3, -1, 4) };
    edited.sections[0].transp = 20;
    // The target is 64 bars, yet the result keeps 1 + 3, which shows that an edited form is not
    // stretched. Style 12 would have given a preset its soloists.
    const auto used = prepareGenerationForm(presets[0], 64, true, edited, 12);
    ASSERT_EQ(used.sections.size(), 2u);
    EXPECT_EQ(used.sections[0].bars, 1);
    EXPECT_EQ(used.sections[0].intensity, 2);
    EXPECT_EQ(used.sections[0].transp, 12);
    EXPECT_EQ(used.sections[0].solo, -1);
    EXPECT_EQ(used.sections[1].bars, 3);
    EXPECT_EQ(used.sections[1].intensity, 0);
    EXPECT_EQ(used.sections[1].solo, 4);

    // Switched on but empty: the scaled preset.
    const auto fallback = prepareGenerationForm(presets[0], 30, true, engine::Form {}, 4);
    EXPECT_EQ(fallback.name, presets[0].name);
    EXPECT_EQ(formBars(fallback), 30);
}

TEST(GenerationDriver, TextureVariantsAndChoice)
{
    engine::Score s = engine::makeEmptyScore();
    for (int p = 0; p < 16; ++p)
        for (int i = 0; i < 7; ++i)
            s[(size_t) p].push_back(note(p, 60, i * 480, 480));
    const auto v = makeTextureVariants(s);
    EXPECT_EQ(v[variantFull], s);
    // Of positions 0 to 6 the notes 0, 2, 3, 5 and 6 stay, so the second note left is the one that
    // began at 960.
    for (int p : { 1, 2, 5, 6, 7, 9, 10, 13, 14 })
    {
        ASSERT_EQ(v[variantThinned][(size_t) p].size(), 5u) << p; // positions 1 and 4 gone
        EXPECT_EQ(v[variantThinned][(size_t) p][1].start, 2 * 480);
    }
    EXPECT_EQ(v[variantThinned][0].size(), 7u);
    // Where the thinned variant drops notes inside a part, the reduced one empties parts whole and
    // leaves others, such as 1, complete.
    for (int p : { 0, 3, 4, 7, 8, 10, 12, 13, 14 })
        EXPECT_TRUE(v[variantReduced][(size_t) p].empty()) << p;
    EXPECT_EQ(v[variantReduced][1].size(), 7u);

    struct Case
    {
        int target;
        double full, thinned, reduced;
        int chosen;
    };
    // Target 0 gives thinned and 2 gives full even when that variant has the lowest value. Target
    // 1 weighs full against reduced and passes over thinned at 0.9. With -1 the highest of the
    // three wins. On a tie the earlier of full, thinned and reduced is taken, so 0.5, 0.7, 0.7
    // gives thinned.
    const Case cases[] = {
        { 0, 0.9, 0.1, 0.5, variantThinned }, { 1, 0.5, 0.9, 0.6, variantReduced },  { 1, 0.6, 0.9, 0.6, variantFull },
        { 2, 0.1, 0.9, 0.9, variantFull },    { -1, 0.5, 0.7, 0.7, variantThinned }, { -1, 0.5, 0.6, 0.7, variantReduced },
        { -1, 0.7, 0.7, 0.5, variantFull },   { 7, 0.5, 0.4, 0.6, variantReduced },
    };
    for (const auto& c : cases)
        EXPECT_EQ(chooseTextureVariant(c.target, c.full, c.thinned, c.reduced), c.chosen)
            << c.target << " " << c.full << " " << c.thinned << " " << c.reduced;
}

TEST(GenerationDriver, PartsHardlyEverSoundAStepFromTheMelody)
{
    // After every pass of the driver (texture choice, imported tracks, ducking, folding, the
    // performance), the pitched parts but the ones doubling the guide sound a semitone or a whole
    // tone from a guide note for at most 0.15 % of the guide's time; a unison or an octave with
    // the melody is no clash and stays.
    for (const int style : { 0, 1, 9, 12 })
    {
        TessaranProcessor p;
        p.melody = eightNoteMelody(-1);
        p.generationSettings.style = style;
        p.generationSettings.structure = 0;
        ASSERT_TRUE(p.runGeneration(4321));
        const auto& guide = p.score[16];
        ASSERT_FALSE(guide.empty());
        long long guideTime = 0, clashTime = 0, unisons = 0;
        for (const auto& g : guide)
            guideTime += g.duration;
        // Stops before 24 because percussion pitches name no interval to the melody.
        for (int part = 0; part < 24; ++part)
        {
            if (part == 16 || isGuideDoublingPartOf(part, style))
                continue;
            for (const auto& n : p.score[static_cast<size_t>(part)])
                for (const auto& g : guide)
                {
                    // The overlap is the earlier end minus the later start: a note over 0..480 and
                    // a guide note over 240..720 share 240 ticks. Zero or less means they do not
                    // sound together.
                    const long long together = std::min<long long>(n.start + n.duration, g.start + g.duration)
                                               - std::max<long long>(n.start, g.start);
                    if (together <= 0)
                        continue;
                    const int distance = std::abs(n.pitch - g.pitch);
                    // Uses the real distance, not the one modulo 12, so a ninth of 13 or 14
                    // semitones is not counted as a clash.
                    if (distance == 1 || distance == 2)
                        clashTime += together;
                    unisons += distance % 12 == 0 ? 1 : 0;
                }
        }
        // Clashes are summed over the parts, so two parts clashing through the same 10 ticks count
        // 20. For a guide of 100000 ticks the limit is 150.
        EXPECT_LE(100.0 * static_cast<double>(clashTime) / static_cast<double>(guideTime), 0.15) << "style " << style;
        // Without this check an arrangement with silent parts would pass the clash limit too.
        EXPECT_GT(unisons, 0) << "style " << style << ": the arrangement doubles the melody somewhere";
    }
}

TEST(GenerationDriver, ImportedTracksGoIntoEmptyFurtherParts)
{
    engine::Score s = engine::makeEmptyScore();
    s[18] = { note(18, 60, 0, 480) }; // the arrangement uses the English horn
    std::vector<engine::ImportedPart> tracks(9);
    // The later note comes first in each track, so the checks on the placed notes also show that
    // they are sorted by start.
    for (size_t i = 0; i < tracks.size(); ++i)
        tracks[i].notes = { note(0, 60, 480, 240, 10), note(0, 62, 0, 240, 127) };
    tracks[1].notes.clear(); // skipped, uses no part
    // Contrabassoon 24..55: a line at 60..62 moves down an octave.
    const auto placed = placeImportedTracks(s, tracks);
    // Eight of the nine tracks have notes, but only six parts from 17 to 23 are free because 18 is
    // taken, so the last two tracks find no place.
    EXPECT_EQ(placed, (std::vector<int> { 17, 19, 20, 21, 22, 23 }));
    EXPECT_EQ(s[18].size(), 1u);
    ASSERT_EQ(s[17].size(), 2u);
    EXPECT_EQ(s[17][0].start, 0);
    // The whole line moves by the same octave, 62 to 50 and 60 to 48, so its intervals are kept.
    EXPECT_EQ(s[17][0].pitch, 50);
    EXPECT_EQ(s[17][1].pitch, 48);
    // A velocity of 10 is raised to 24.
    EXPECT_EQ(s[17][1].velocity, 24);
    // Notes come in with part 0 and must take the number of the part they are placed in.
    EXPECT_EQ(s[17][0].part, 17);
    // Piccolo 74..103: up two octaves, until the lowest note reaches the range.
    EXPECT_EQ(s[19][0].pitch, 86);
    EXPECT_EQ(s[19][1].pitch, 84);

    // A score that stops at part 19 gets no imports at all, although 17 to 19 exist in it.
    engine::Score small(20);
    EXPECT_TRUE(placeImportedTracks(small, tracks).empty());
}

TEST(GenerationDriver, DuckingUnderTheGuide)
{
    engine::Score s = engine::makeEmptyScore();
    s[16] = { note(16, 72, 0, 960, 100) };
    // The guide sounds over 0..960. The first note begins inside that span and is lowered to 78;
    // the second begins on the tick where the guide ends, so it does not overlap and keeps 100.
    s[24] = { note(24, 36, 480, 240, 100), note(24, 36, 960, 240, 100) };
    s[0] = { note(0, 80, 0, 240, 30) };
    // This part has the same pitch and span as the guide and keeps its level, while part 0 on
    // another pitch is lowered.
    s[11] = { note(11, 72, 0, 960, 100) };
    duckUnderGuide(s, 1);
    EXPECT_EQ(s[24][0].velocity, 78);
    EXPECT_EQ(s[24][1].velocity, 100);
    EXPECT_EQ(s[0][0].velocity, 24);
    EXPECT_EQ(s[11][0].velocity, 100);
    EXPECT_EQ(s[16][0].velocity, 100);
}

TEST(GenerationDriver, AllowedPartsPerSection)
{
    const std::vector<int> none;
    auto range = [](int a, int b) {
        std::vector<int> v;
        for (int p = a; p <= b; ++p)
            v.push_back(p);
        return v;
    };
    // The lists are compared element by element, so the pieces have to be joined in ascending
    // order of part.
    auto join = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    EXPECT_EQ(allowedPartsForSection(1, 0, section("A", 8), none), join(range(8, 16), range(24, 35)));
    // Section 5 has index 1 modulo 4 and adds parts 0 to 3 to what section 0 allows; section 3,
    // below, widens the choice to 0..19 and 23.
    EXPECT_EQ(allowedPartsForSection(1, 5, section("A", 8), none), join(join(range(0, 3), range(8, 16)), range(24, 35)));
    EXPECT_EQ(allowedPartsForSection(1, 3, section("A", 8), none), join(join(range(0, 19), { 23 }), range(24, 35)));
    // At intensity 0 style 1 is left with 9 to 16 and no percussion; style 15 keeps percussion in
    // the same section.
    EXPECT_EQ(allowedPartsForSection(1, 2, section("A", 8, 0), none), range(9, 16));
    EXPECT_EQ(allowedPartsForSection(15, 2, section("A", 8, 0), none), join(range(9, 16), range(24, 35)));
    // A section with a soloist keeps that part, the guide and the imported parts, here 4, 16 and
    // 20.
    EXPECT_EQ(allowedPartsForSection(2, 1, section("A", 8, 1, 4), { 20 }), (std::vector<int> { 4, 16, 20 }));
    EXPECT_EQ(allowedPartsForSection(14, 0, section("A", 8), none), (std::vector<int> { 9, 10, 16 }));
    // The imported tracks stay in the chamber styles too.
    EXPECT_EQ(allowedPartsForSection(13, 0, section("A", 8), { 17, 19 }), (std::vector<int> { 11, 12, 13, 14, 16, 17, 19 }));
    EXPECT_EQ(allowedPartsForSection(12, 0, section("A", 8, 1, 0), { 17 }), (std::vector<int> { 0, 16, 17 }));
}

TEST(GenerationDriver, PartRemovalFollowsEachSectionsMetre)
{
    // Section 0: 2 bars of 7/8 (ticks 0..3360) keeps 8..16 and percussion;
    // section 1: 2 bars of 4/4 (3360..7200) also keeps the flutes.
    engine::Form f;
    f.sections = { section("A", 2), section("B", 2) };
    f.sections[0].meterNum = 7;
    f.sections[0].meterDen = 8;
    engine::Score s = engine::makeEmptyScore();
    // The starts sit on both sides of each line: 3359 is the last tick of section 0, 3360 the
    // first of section 1, and 7199 its last. A note belongs to the section it starts in, so the
    // one at 3359 goes although it sounds on into section 1.
    s[0] = { note(0, 70, 3359, 10), note(0, 70, 3360, 10), note(0, 70, 7199, 10), note(0, 70, 7200, 10) };
    s[20] = { note(20, 50, 0, 10), note(20, 50, 3360, 10) };
    s[10] = { note(10, 60, 0, 10) };
    removePartsPerSection(s, f, 1, 480, 4, 4, {});
    ASSERT_EQ(s[0].size(), 3u);
    EXPECT_EQ(s[0][0].start, 3360);
    EXPECT_EQ(s[0][1].start, 7199);
    EXPECT_EQ(s[0][2].start, 7200); // past the end of the form
    EXPECT_TRUE(s[20].empty());
    EXPECT_EQ(s[10].size(), 1u);

    engine::Score kept = engine::makeEmptyScore();
    kept[20] = { note(20, 50, 0, 10) };
    // Part 20 was emptied above with the same form and style; naming it as imported is what keeps
    // it now.
    removePartsPerSection(kept, f, 1, 480, 4, 4, { 20 });
    EXPECT_EQ(kept[20].size(), 1u);
}

//==============================================================================
TEST(GenerationDriver, RefusesAMelodyOfThreeNotes)
{
    TessaranProcessor p;
    p.melody = eightNoteMelody(0);
    p.melody.notes.resize(3);
    p.score = engine::makeEmptyScore();
    p.score[0].push_back(note(0, 60, 0, 480));
    // Variations, the active index and the score are filled with values a run would replace, so
    // the checks can show that a refusal leaves them untouched.
    p.variationScores.resize(2);
    p.activeVariation = 1;
    const auto before = p.score;

    EXPECT_FALSE(p.generate());
    EXPECT_FALSE(p.runGeneration(5));
    EXPECT_TRUE(p.undoSnapshots.empty());
    EXPECT_FALSE(p.abPair.hasA);
    EXPECT_EQ(p.variationScores.size(), 2u);
    EXPECT_EQ(p.activeVariation, 1);
    EXPECT_EQ(p.score, before);
    // 112 is the tempo a new processor starts with; another value would mean that the draw was
    // stored before the refusal.
    EXPECT_EQ(p.generationSettings.tempo, 112);
}

TEST(GenerationDriver, SameSeedSameResult)
{
    TessaranProcessor a, b;
    for (auto* p : { &a, &b })
    {
        p->melody = eightNoteMelody(-1);
        p->generationSettings.style = 1;
        p->generationSettings.structure = 0;
        ASSERT_TRUE(p->runGeneration(1234));
    }
    // Repeating the draw with the same seed, style and structure ties the whole run to the
    // function tested above: its tempo is stored and its bar count is the length of the scaled
    // form.
    const auto d = drawGenerationLength(1234, 1, 0);
    EXPECT_EQ(a.generationSettings.tempo, d.tempo);
    EXPECT_EQ(formBars(a.currentForm), d.bars);
    EXPECT_EQ(a.currentForm.name, engine::formPresets()[0].name);
    EXPECT_EQ(a.generationSettings.tempo, b.generationSettings.tempo);
    EXPECT_EQ(engine::formToText(a.currentForm), engine::formToText(b.currentForm));
    EXPECT_EQ(a.score, b.score);
    EXPECT_EQ(a.score.size(), 36u);
    EXPECT_FALSE(a.score[16].empty());
    EXPECT_EQ(a.escalasObra.size(), a.currentForm.sections.size());

    // Root -1: the detected key, and each section's key is it plus its transposition.
    const int detected = engine::detectKey(a.melody.notes);
    EXPECT_EQ(a.generationSettings.key, detected);
    ASSERT_EQ(a.timeline.entries.size(), a.currentForm.sections.size());
    for (size_t i = 0; i < a.timeline.entries.size(); ++i)
        EXPECT_EQ(a.timeline.entries[i].key, engine::pitchClassOf(detected + a.currentForm.sections[i].transp));
}

TEST(GenerationDriver, StructureOutsideThePresetsIsLimited)
{
    // Each pair holds the structure setting and the preset it must end on.
    for (const auto& c : { std::pair<int, int> { 9, 6 }, std::pair<int, int> { -2, 0 } })
    {
        TessaranProcessor p;
        p.melody = eightNoteMelody(0);
        p.generationSettings.structure = c.first;
        p.runGeneration(77);
        EXPECT_EQ(p.currentForm.name, engine::formPresets()[(size_t) c.second].name);
    }
}

TEST(GenerationDriver, EditedFormWithASevenEightSection)
{
    TessaranProcessor p;
    p.melody = eightNoteMelody(2);
    p.melody.scale = 1;
    p.generationSettings.style = 1;
    p.formEdit.name = "Mia";
    p.formEdit.sections = { section("A", 4), section("B", 3), section("C", 4, 2) };
    p.formEdit.sections[1].meterNum = 7;
    p.formEdit.sections[1].meterDen = 8;
    p.formEdit.sections[1].transp = 5;
    p.formEditActive = true;
    ASSERT_TRUE(p.runGeneration(99));

    // The texts match although the seed also draws a length, so the edited form is used with its
    // own bars.
    EXPECT_EQ(engine::formToText(p.currentForm), engine::formToText(p.formEdit));
    ASSERT_EQ(p.timeline.entries.size(), 3u);
    EXPECT_EQ(p.timeline.entries[1].numerator, 7);
    EXPECT_EQ(p.timeline.entries[1].denominator, 8);
    // Root 2 plus the section's transposition of 5 gives 7.
    EXPECT_EQ(p.timeline.entries[1].key, 7);
    EXPECT_EQ(p.timeline.entries[0].minor, 1);
    // Four bars of 4/4 are 7680 ticks and three of 7/8 are 5040, so the third section starts at
    // 12720. Counting all bars as 4/4 would give 13440.
    EXPECT_EQ(p.timeline.entries[2].startTick, 4 * 1920 + 3 * 1680);
    EXPECT_EQ(p.generationSettings.key, 2);

    // Section 1 (index 1 mod 4) keeps 0..3, 8..16 and percussion, in its own 7/8 span.
    // The finished score is humanised, so onsets near a section line may move across
    // it by a few ticks: only notes well inside a span are checked.
    const int s1 = 4 * 1920, s2 = s1 + 3 * 1680, margin = 120;
    for (int part = 0; part < 36; ++part)
        for (const auto& n : p.score[(size_t) part])
        {
            if (n.start >= s1 + margin && n.start < s2 - margin)
            {
                EXPECT_TRUE(part <= 3 || (part >= 8 && part <= 16) || part >= 24) << part << " at " << n.start;
            }
            if (n.start < s1 - margin)
            {
                EXPECT_TRUE((part >= 8 && part <= 16) || part >= 24) << part << " at " << n.start;
            }
        }
}

TEST(GenerationDriver, GenerateKeepsAAndRecordsAnUndoStep)
{
    TessaranProcessor p;
    p.melody = eightNoteMelody(0);
    EXPECT_TRUE(p.generate());
    EXPECT_FALSE(p.abPair.hasA); // nothing to keep the first time
    ASSERT_EQ(p.undoSnapshots.size(), 1u);
    EXPECT_EQ(p.getUndoLabel(), trString("generación"));

    // These are copies, because the second run overwrites the processor's own score, tempo and
    // form.
    const auto first = p.score;
    const int firstTempo = p.generationSettings.tempo;
    const auto firstForm = engine::formToText(p.currentForm);
    // Stands for variations made from the first result; a new result must clear them and set the
    // active index to -1.
    p.variationScores.resize(3);
    p.activeVariation = 2;
    p.report = "primero";
    p.generate();
    EXPECT_TRUE(p.abPair.hasA);
    EXPECT_EQ(p.abPair.a.score, first);
    EXPECT_EQ(p.abPair.a.report, "primero");
    EXPECT_TRUE(p.variationScores.empty());
    EXPECT_EQ(p.activeVariation, -1);

    // Undo brings back the first result with the form and tempo it was made on.
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.score, first);
    EXPECT_EQ(p.generationSettings.tempo, firstTempo);
    EXPECT_EQ(engine::formToText(p.currentForm), firstForm);
    // The index does not return to the 2 set before the second run.
    EXPECT_EQ(p.activeVariation, -1);
}

TEST(GenerationDriver, ImportedTracksAreCountedAndKept)
{
    TessaranProcessor p;
    p.melody = eightNoteMelody(0);
    p.generationSettings.style = 13; // string quartet: only 11..14 and 16 would stay
    engine::ImportedPart track;
    // The second note starts at tick 17280, in the tenth 4/4 bar. A drawn length has at least 16
    // bars, so it lies inside the form and the part has to survive the removal there as well.
    track.notes = { note(0, 40, 0, 480), note(0, 43, 1920 * 9, 480) };
    p.importedParts = { track, track };
    ASSERT_TRUE(p.runGeneration(5));
    EXPECT_EQ(p.placedImportedCount, static_cast<int>(p.placedImportedParts.size()));
    ASSERT_GE(p.placedImportedCount, 1);
    // Both notes must still be there after the whole run, so neither the removal of parts nor the
    // choice of texture may touch an imported part.
    for (int part : p.placedImportedParts)
        EXPECT_EQ(p.score[(size_t) part].size(), 2u) << part;

    // The tracks stay loaded and the seed is the same, so the empty list comes from the switch
    // alone and shows that the earlier placement was cleared.
    p.generationSettings.useImported = false;
    p.runGeneration(5);
    EXPECT_EQ(p.placedImportedCount, 0);
    EXPECT_TRUE(p.placedImportedParts.empty());
}
