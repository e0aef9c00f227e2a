// Variations and A/B: how many are made, which becomes current, the list in the
// report, the settings that come back with a variation, and the A/B pair. The
// runs are made by a stand-in driver that writes recognisable results, so each
// check knows which run produced what.
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"
#include "processor/Variations.h"

#include "tests/support/EnglishOff.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace tessaran;

namespace
{
using testing_support::EnglishOff;

/** The stand-in generation: run r gives a score with one note of pitch 40 + r, total
    totals[r], report "R<r>", tempo 100 + r, form "F<r>", gain 0.1 x (r + 1) on part 0;
    runs from `failFrom` on fail without changing anything. */
struct FakeDriver
{
    // Read modulo its size, so the list must not be empty and a second generateVariations call on
    // the same driver goes round again: with two totals, runs 2 and 3 take totals[0] and
    // totals[1].
    std::vector<double> totals;
    // The default lies far above the number of runs made in these tests, so a driver fails only
    // when a test sets a lower value.
    int failFrom = 1000;
    // Serves both as the record of the seeds received and as the run counter: its size before the
    // push is the number r of the run. It is not reset between generateVariations calls, so the
    // numbering goes on.
    std::vector<std::int32_t> seeds {};

    // The lambda keeps the address of this driver and a reference to p, so neither may move or be
    // destroyed while the processor can still call it. Installing another driver replaces this
    // one, and the run numbers then start from 0 again.
    void install(TessaranProcessor& p)
    {
        p.variationDriver = [this, &p](int seed) {
            const int r = static_cast<int>(seeds.size());
            seeds.push_back(seed);
            // The seed is already recorded here, so seeds.size() counts attempts, the failed one
            // included. Nothing in p has been touched yet.
            if (r >= failFrom)
                return false;
            p.score = engine::makeEmptyScore();
            engine::Note note;
            note.pitch = 40 + r;
            // Part 3 is the part that pitchOf reads back, so the note and the controller event
            // below must stay on it.
            note.part = 3;
            p.score[3].push_back(note);
            p.ccLanes = engine::makeEmptyLanes();
            p.ccLanes[3].push_back({ 0, 11, 60 + r });
            p.quality = {};
            // With totals { 0.3, 0.7 }, run 3 reads index 3 % 2 = 1 and gets 0.7.
            p.quality.total = totals[static_cast<size_t>(r) % totals.size()];
            p.quality.claridad = 0.5;
            p.report = "R" + std::to_string(r);
            p.generationSettings.tempo = 100 + r;
            p.generationSettings.key = r % 12;
            p.currentForm.name = "F" + std::to_string(r);
            // The number of sections also identifies the run: r + 1 gives run 0 one section, so
            // even the first run differs from an empty form. escalasObra below follows the same
            // pattern, with r as the value of its entries.
            p.currentForm.sections.assign(static_cast<size_t>(r + 1), engine::Seccion {});
            p.timeline.totalBars = 10 + r;
            p.escalasObra.assign(static_cast<size_t>(r + 1), r);
            p.sampler.setPartGain(0, 0.1f * static_cast<float>(r + 1));
            p.sampler.setPartMorph(1, r, 0.5f);
            return true;
        };
    }
};

// Replaces the melody with notes rising from 60, each starting where the one before ends: 0, 480,
// 960 and so on. The count matters: generateVariations accepts the default of four and refuses
// three.
void giveMelody(TessaranProcessor& p, int notes = 4)
{
    p.melody.notes.clear();
    for (int i = 0; i < notes; ++i)
    {
        engine::Note n;
        n.pitch = 60 + i;
        n.start = i * 480;
        n.duration = 480;
        n.part = engine::guidePart;
        p.melody.notes.push_back(n);
    }
}

/** A processor with a four-note melody whose generations come from a stand-in driver. */
struct Rig
{
    explicit Rig(std::vector<double> totals) : driver { std::move(totals) }
    {
        // The checks compare Spanish report text. This has to run after p is constructed, which
        // the constructor body guarantees.
        setUseEnglish(false); // the constructor follows the locale
        giveMelody(p);
        driver.install(p);
    }

    // Members are destroyed in reverse order of declaration, so this one must stay declared before
    // p.
    FakeDriver driver; // outlives the processor that calls it
    TessaranProcessor p;
};

// Looks only at the first note of part 3. A score with fewer than four parts, or with that part
// empty, gives -1, which no run and no previous result can produce.
int pitchOf(const engine::Score& s) { return s.size() > 3 && ! s[3].empty() ? s[3][0].pitch : -1; }

// Pitch 90 stands apart from the driver's runs, which start at 40 and go up by one, so a check can
// tell the earlier result from a generated one.
engine::Score previousResult()
{
    auto s = engine::makeEmptyScore();
    engine::Note n;
    n.pitch = 90;
    n.part = 3;
    s[3].push_back(n);
    return s;
}

// The search resumes one character after each hit, so overlapping matches would count separately.
size_t countOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}
}

//==============================================================================
TEST(Variations, CountIsClampedToTwoToSixAndSeedsStepBy7919)
{
    // The cases cover values below the range, both of its ends, one inside it and one above.
    const struct
    {
        int asked, made;
    } cases[] = { { -3, 2 }, { 1, 2 }, { 2, 2 }, { 4, 4 }, { 6, 6 }, { 9, 6 } };

    for (const auto& c : cases)
    {
        // A new processor and driver for each case keep the seed list to the runs of that case
        // alone.
        TessaranProcessor p;
        setUseEnglish(false);
        giveMelody(p);
        FakeDriver driver { { 0.5 } };
        driver.install(p);
        ASSERT_TRUE(p.generateVariations(c.asked)) << c.asked;
        EXPECT_EQ(p.variationScores.size(), static_cast<size_t>(c.made)) << c.asked;
        EXPECT_EQ(p.variationLanes.size(), p.variationScores.size());
        EXPECT_EQ(p.variationQualities.size(), p.variationScores.size());
        EXPECT_EQ(p.variationReports.size(), p.variationScores.size());
        EXPECT_EQ(p.variationContexts.size(), p.variationScores.size());
        ASSERT_EQ(driver.seeds.size(), static_cast<size_t>(c.made));
        // The subtraction is done in unsigned 32-bit arithmetic, which wraps, so the step still
        // reads as 7919 when a seed passes the largest int. From 2147483647 the next seed would be
        // -2147475730; as signed values their difference would overflow.
        for (size_t i = 1; i < driver.seeds.size(); ++i)
            EXPECT_EQ(static_cast<std::uint32_t>(driver.seeds[i]) - static_cast<std::uint32_t>(driver.seeds[i - 1]), 7919u);
    }
}

TEST(Variations, FirstOfTheHighestTotalsBecomesCurrent)
{
    // In the first case runs 1 and 2 tie at 0.8 and the lower index wins; in the last case both
    // runs tie and index 0 wins. Only in the third case is the best run also the last, so in the
    // others the result must be brought back from an earlier run.
    const struct
    {
        std::vector<double> totals;
        int best;
    } cases[] = {
        { { 0.5, 0.8, 0.8, 0.7 }, 1 },
        { { 0.9, 0.2 }, 0 },
        { { 0.1, 0.2, 0.3 }, 2 },
        { { 0.4, 0.4 }, 0 },
    };
    for (const auto& c : cases)
    {
        TessaranProcessor p;
        setUseEnglish(false);
        giveMelody(p);
        FakeDriver driver { c.totals };
        driver.install(p);
        // The count equals the number of totals, so each run gets its own total, and it lies
        // within 2 to 6, so clamping does not change it.
        ASSERT_TRUE(p.generateVariations(static_cast<int>(c.totals.size())));
        EXPECT_EQ(p.activeVariation, c.best);
        EXPECT_EQ(pitchOf(p.score), 40 + c.best);
        EXPECT_DOUBLE_EQ(p.quality.total, c.totals[static_cast<size_t>(c.best)]);
        EXPECT_EQ(bestVariationIndex(p.variationQualities), c.best);
    }
    // With no qualities there is no best, and -1 is also the value activeVariation has when no
    // variation is current.
    EXPECT_EQ(bestVariationIndex({}), -1);
}

TEST(Variations, QualityIsShownRoundedHalfUp)
{
    const struct
    {
        double total;
        int percent;
    } cases[] = { { 0.8351, 84 }, { 0.8349, 83 }, { 0.712, 71 }, { 0.79, 79 }, { 0.0, 0 }, { 1.0, 100 }, { 0.005, 1 } };
    // 0.8351 is 83.51 percent and shows as 84, 0.8349 is 83.49 and shows as 83, and 0.005 is
    // exactly half a percent and goes up to 1.
    for (const auto& c : cases)
        EXPECT_EQ(variationPercent(c.total), c.percent) << c.total;

    Rig rig { { 0.8349, 0.8351 } };
    auto& p = rig.p;
    ASSERT_TRUE(p.generateVariations(2));
    EXPECT_DOUBLE_EQ(p.variationQuality(0), 0.8349);
    EXPECT_DOUBLE_EQ(p.variationQuality(1), 0.8351);
    // An index just past the end or below zero gives 0.0 instead of reading outside the list.
    EXPECT_DOUBLE_EQ(p.variationQuality(2), 0.0);
    EXPECT_DOUBLE_EQ(p.variationQuality(-1), 0.0);
    EXPECT_NE(p.report.find("variacion 1   calidad 83%\n"), std::string::npos);
    // The list counts from 1, so the best run, index 1, appears as number 2 and carries the
    // asterisk.
    EXPECT_NE(p.report.find("  * variacion 2   calidad 84%\n"), std::string::npos);
}

TEST(Variations, ReportListsEveryVariationOnceInEitherLanguage)
{
    const EnglishOff englishOff;
    Rig rig { { 0.712, 0.834, 0.79 } };
    auto& p = rig.p;
    ASSERT_TRUE(p.generateVariations(3));
    ASSERT_EQ(p.activeVariation, 1);
    EXPECT_EQ(p.report, "R1\n\nVariaciones generadas:\n"
                        "    variacion 1   calidad 71%\n"
                        "  * variacion 2   calidad 83%\n"
                        "    variacion 3   calidad 79%\n");

    // Activated again and again, the report keeps its own text and one list.
    p.activateVariation(0);
    p.activateVariation(1);
    p.activateVariation(1); // already active: nothing
    EXPECT_EQ(p.report, "R1\n\nVariaciones generadas:\n"
                        "    variacion 1   calidad 71%\n"
                        "  * variacion 2   calidad 83%\n"
                        "    variacion 3   calidad 79%\n");
    // The stored reports hold only the run's own text. If the list were stored with them, each
    // return to a variation would add one more list under the old one.
    EXPECT_EQ(p.variationReports[0], "R0");
    EXPECT_EQ(p.variationReports[1], "R1");

    setUseEnglish(true);
    // The list is written anew at activation, so its heading and rows follow the language set at
    // that moment, while the run's own text stays as it was generated.
    p.activateVariation(2);
    EXPECT_EQ(p.report, "R2\n\nGenerated variations:\n"
                        "    variation 1   quality 71%\n"
                        "    variation 2   quality 83%\n"
                        "  * variation 3   quality 79%\n");
    setUseEnglish(false);
    p.activateVariation(0);
    EXPECT_EQ(countOf(p.report, "Variaciones generadas"), 1u);
    EXPECT_EQ(countOf(p.report, "Generated variations"), 0u);
    // Variation 3 was left while its report showed the English list and the language was already
    // Spanish again. Its stored text must still come out without the list, so the list has to be
    // recognised in both languages.
    EXPECT_EQ(p.variationReports[2], "R2");
}

TEST(Variations, StrippingRemovesOnlyTrailingLists)
{
    const std::string list = "\n\nVariaciones generadas:\n    variacion 1   calidad 71%\n  * variacion 2   calidad 83%\n";
    const std::string english = "\n\nGenerated variations:\n  * variation 1   quality 50%\n";
    // Three lists in a row, in two languages, must go, so stripping has to continue until the end
    // of the text is no longer a list.
    EXPECT_EQ(stripVariationLists("Informe" + list + list + english), "Informe");
    EXPECT_EQ(stripVariationLists("Informe"), "Informe");
    EXPECT_EQ(stripVariationLists(list), "");
    // Text after a heading that is no list stays.
    const std::string notAList = "Informe\n\nVariaciones generadas:\notra cosa\n";
    // The heading matches but the line after it is not a variation row, so the heading stays as
    // well.
    EXPECT_EQ(stripVariationLists(notAList), notAList);
}

TEST(Variations, ActivationBringsBackTheSettingsTheVariationWasMadeWith)
{
    Rig rig { { 0.9, 0.1, 0.2 } };
    auto& p = rig.p;
    ASSERT_TRUE(p.generateVariations(3));
    ASSERT_EQ(p.activeVariation, 0);

    // After the loop the last run's settings were in place; the best one's came back.
    EXPECT_EQ(p.generationSettings.tempo, 100);
    EXPECT_EQ(p.currentForm.name, "F0");
    EXPECT_EQ(p.currentForm.sections.size(), 1u);
    EXPECT_EQ(p.timeline.totalBars, 10);
    EXPECT_EQ(p.escalasObra, std::vector<int> { 0 });
    EXPECT_FLOAT_EQ(p.sampler.getPartGain(0), 0.1f);
    EXPECT_EQ(p.sampler.getPartMorphPreset(1), 0);

    p.activateVariation(2);
    EXPECT_EQ(p.generationSettings.tempo, 102);
    EXPECT_EQ(p.generationSettings.key, 2);
    EXPECT_EQ(p.currentForm.name, "F2");
    EXPECT_EQ(p.timeline.totalBars, 12);
    // Run 2 set 0.1 x (2 + 1) = 0.3.
    EXPECT_FLOAT_EQ(p.sampler.getPartGain(0), 0.3f);
    EXPECT_EQ(p.sampler.getPartMorphPreset(1), 2);
    EXPECT_EQ(pitchOf(p.score), 42);
    ASSERT_EQ(p.ccLanes[3].size(), 1u);
    EXPECT_EQ(p.ccLanes[3][0].value, 62);

    // What the user changes while a variation is current stays with it.
    p.sampler.setPartGain(0, 1.5f);
    // The edit goes to the live score, not to variationScores[2], which receives it only when the
    // variation is left.
    p.score[3][0].velocity = 11;
    // Leaving variation 2 must store the live score and gain in its entry before variation 1 is
    // loaded over them; in the opposite order the edits would be lost.
    p.activateVariation(1);
    EXPECT_EQ(p.generationSettings.tempo, 101);
    EXPECT_FLOAT_EQ(p.sampler.getPartGain(0), 0.2f);
    p.activateVariation(2);
    EXPECT_FLOAT_EQ(p.sampler.getPartGain(0), 1.5f);
    EXPECT_EQ(p.score[3][0].velocity, 11);
    EXPECT_EQ(p.generationSettings.tempo, 102);
}

TEST(Variations, ContextOfAReplacedListIsNotApplied)
{
    Rig rig { { 0.9, 0.1 } };
    auto& p = rig.p;
    ASSERT_TRUE(p.generateVariations(2));

    // The score lists replaced as a project load does, the contexts left behind.
    p.variationScores[1] = previousResult();
    // -1 is the state clearVariations leaves too: no variation is current, so the live score
    // belongs to no entry of the list.
    p.activeVariation = -1;
    // No run gives tempo 77, so finding it after the activation shows that the settings were left
    // alone.
    p.generationSettings.tempo = 77;
    // Context 1 still exists and holds tempo 101, but it was recorded for the score of pitch 41
    // that is no longer in the list. A matching index alone must not be enough to apply it.
    p.activateVariation(1);
    EXPECT_EQ(pitchOf(p.score), 90);
    EXPECT_EQ(p.generationSettings.tempo, 77);

    // Variations without any context keep the current settings too.
    p.clearVariations();
    EXPECT_TRUE(p.variationContexts.empty());
    EXPECT_EQ(p.activeVariation, -1);
    // Only the scores are filled in; lanes, qualities, reports and contexts are empty. Activation
    // has to cope with the shorter lists, and the check below expects the qualities to have grown
    // to two.
    p.variationScores = { previousResult(), previousResult() };
    p.activateVariation(0);
    EXPECT_EQ(p.activeVariation, 0);
    EXPECT_EQ(p.generationSettings.tempo, 77);
    EXPECT_EQ(p.variationQualities.size(), 2u);
    EXPECT_EQ(countOf(p.report, "Variaciones generadas"), 1u);
}

TEST(Variations, RefusedWithoutMelodyAndRestoredWhenNoRunSucceeds)
{
    TessaranProcessor p;
    setUseEnglish(false);
    giveMelody(p, 3);
    FakeDriver driver { { 0.5 } };
    driver.install(p);
    p.score = previousResult();
    p.report = "antes";
    // Three notes are too few. The refusal must come before the first run, the undo snapshot and
    // the storing of A, because the checks below find no trace of any of them.
    EXPECT_FALSE(p.generateVariations(4));
    EXPECT_TRUE(driver.seeds.empty());
    EXPECT_TRUE(p.undoSnapshots.empty());
    EXPECT_FALSE(p.abPair.hasA);
    EXPECT_EQ(p.report, "antes");

    // The first run fails: everything but A comes back.
    giveMelody(p);
    // With failFrom at 0 the very first run fails, so its total is never read.
    FakeDriver failing { { 0.5 }, 0 };
    failing.install(p);
    p.generationSettings.tempo = 93;
    p.quality.total = 0.25;
    // An older list of one variation, which the failed call must put back together with the score,
    // report, settings and quality.
    p.variationScores = { previousResult() };
    p.variationLanes = { engine::makeEmptyLanes() };
    p.variationQualities = { engine::ArrangementQuality {} };
    p.variationReports = { "vieja" };
    p.activeVariation = 0;
    EXPECT_FALSE(p.generateVariations(4));
    // The first failure ends the loop: four variations were asked for, but only one seed was
    // handed out.
    EXPECT_EQ(failing.seeds.size(), 1u);
    EXPECT_EQ(pitchOf(p.score), 90);
    EXPECT_EQ(p.report, "antes");
    EXPECT_EQ(p.generationSettings.tempo, 93);
    EXPECT_DOUBLE_EQ(p.quality.total, 0.25);
    ASSERT_EQ(p.variationScores.size(), 1u);
    EXPECT_EQ(p.variationReports[0], "vieja");
    EXPECT_EQ(p.activeVariation, 0);
    EXPECT_TRUE(p.abPair.hasA);
    EXPECT_EQ(pitchOf(p.abPair.a.score), 90);
    // The undo entry stays as well, although the call returned false.
    EXPECT_EQ(p.getUndoLabel(), trString("variaciones"));

    // A later run fails: the ones made so far stay and the best becomes current.
    FakeDriver partly { { 0.2, 0.6, 0.9 }, 2 };
    // Runs 0 and 1 succeed and run 2 fails after its seed is recorded, which gives three seeds but
    // two variations. The total 0.9 is never reached, so 0.6 at index 1 is the best and its tempo
    // is 101.
    partly.install(p);
    EXPECT_TRUE(p.generateVariations(5));
    EXPECT_EQ(partly.seeds.size(), 3u);
    EXPECT_EQ(p.variationScores.size(), 2u);
    EXPECT_EQ(p.activeVariation, 1);
    EXPECT_EQ(p.generationSettings.tempo, 101);
}

TEST(Variations, ABTogglesBetweenThePreviousAndTheNewResult)
{
    Rig rig { { 0.3, 0.7 } };
    auto& p = rig.p;

    // Nothing has been generated yet, so there is no A to switch to and the call reports false.
    EXPECT_FALSE(p.toggleAB());

    // On an empty score no A is kept.
    ASSERT_TRUE(p.generateVariations(2));
    EXPECT_FALSE(p.abPair.hasA);
    EXPECT_FALSE(p.toggleAB());

    p.score = previousResult();
    p.report = "anterior";
    p.clearVariations();
    // The driver goes on counting from the first call, so these are runs 2 and 3. Run 3 takes
    // totals[1] = 0.7 and wins, which is why the new result has pitch 43 and not 41.
    ASSERT_TRUE(p.generateVariations(2));
    ASSERT_TRUE(p.abPair.hasA);
    const auto newReport = p.report;
    const double newQuality = p.quality.total;

    ASSERT_TRUE(p.toggleAB());
    EXPECT_TRUE(p.abPair.showingA);
    EXPECT_EQ(pitchOf(p.score), 90);
    EXPECT_EQ(p.report, "anterior");
    EXPECT_DOUBLE_EQ(p.quality.total, newQuality);

    ASSERT_TRUE(p.toggleAB());
    EXPECT_FALSE(p.abPair.showingA);
    EXPECT_EQ(pitchOf(p.score), 43);
    EXPECT_EQ(p.report, newReport);
    EXPECT_DOUBLE_EQ(p.quality.total, newQuality);
}

TEST(Variations, EachResultOfTheABPairComesBackWithItsOwnSettings)
{
    Rig rig { { 0.3, 0.7 } };
    auto& p = rig.p;

    // The score and settings set here differ from those of runs 0 and 1, which give tempo 100 and
    // 101, 10 and 11 bars, gain 0.1 and 0.2. They have to be captured for A before the first run
    // overwrites them.
    p.score = previousResult();
    p.generationSettings.tempo = 90;
    p.currentForm.name = "Previa";
    p.timeline.totalBars = 77;
    p.sampler.setPartGain(0, 1.5f);
    ASSERT_TRUE(p.generateVariations(2)); // the best is run 1: tempo 101, form "F1"

    ASSERT_TRUE(p.toggleAB());
    EXPECT_EQ(p.generationSettings.tempo, 90);
    EXPECT_EQ(p.currentForm.name, "Previa");
    EXPECT_EQ(p.timeline.totalBars, 77);
    EXPECT_FLOAT_EQ(p.sampler.getPartGain(0), 1.5f);

    ASSERT_TRUE(p.toggleAB());
    EXPECT_EQ(p.generationSettings.tempo, 101);
    EXPECT_EQ(p.currentForm.name, "F1");
    EXPECT_EQ(p.timeline.totalBars, 11);
    EXPECT_FLOAT_EQ(p.sampler.getPartGain(0), 0.2f);
}

TEST(Variations, ActivatingWhileAIsShownNeverStoresAIntoAVariation)
{
    Rig rig { { 0.3, 0.7, 0.5 } };
    auto& p = rig.p;
    p.score = previousResult();
    p.report = "anterior";
    ASSERT_TRUE(p.generateVariations(3));
    ASSERT_EQ(p.activeVariation, 1);

    ASSERT_TRUE(p.toggleAB());
    ASSERT_TRUE(p.abPair.showingA);
    // The live score is A at this point, with pitch 90. Storing it as an edit of the variation
    // that was current before the toggle would turn variation 1 from pitch 41 into 90; the checks
    // on entry 1 guard against that.
    p.activateVariation(2);
    EXPECT_FALSE(p.abPair.showingA);
    EXPECT_EQ(pitchOf(p.score), 42);
    EXPECT_EQ(pitchOf(p.variationScores[1]), 41);
    EXPECT_EQ(p.variationReports[1], "R1");

    p.activateVariation(1);
    EXPECT_EQ(pitchOf(p.score), 41);
    // rfind with position 0 can match only at the very start, so a result of 0 means the report
    // begins with R1, whatever list follows.
    EXPECT_EQ(p.report.rfind("R1", 0), 0u);
    EXPECT_EQ(countOf(p.report, "Variaciones generadas"), 1u);

    // A is still the previous result and can be compared again.
    ASSERT_TRUE(p.toggleAB());
    EXPECT_EQ(pitchOf(p.score), 90);
}

TEST(Variations, AGenerationEndsTheABDisplay)
{
    Rig rig { { 0.3, 0.7 } };
    auto& p = rig.p;
    p.score = previousResult();
    p.report = "anterior";
    ASSERT_TRUE(p.generateVariations(2));
    ASSERT_TRUE(p.toggleAB());
    ASSERT_TRUE(p.abPair.showingA);

    // The result on screen (A) becomes the new A; the new best is current and shown as B.
    ASSERT_TRUE(p.generateVariations(2));
    EXPECT_FALSE(p.abPair.showingA);
    EXPECT_TRUE(p.abPair.hasA);
    // A takes what was live when the call began, pitch 90, and not the earlier best of pitch 41
    // that was hidden behind it.
    EXPECT_EQ(pitchOf(p.abPair.a.score), 90);
    EXPECT_EQ(pitchOf(p.score), 43);
    // While the new result is live it is not held in b as well. A leftover there from the toggle
    // above, pitch 41, could come back in place of 43.
    EXPECT_TRUE(p.abPair.b.score.empty());

    ASSERT_TRUE(p.toggleAB());
    EXPECT_EQ(pitchOf(p.score), 90);
    ASSERT_TRUE(p.toggleAB());
    EXPECT_EQ(pitchOf(p.score), 43);

    // storeResultAsA is the same first step for a plain generation.
    ASSERT_TRUE(p.toggleAB());
    // Called while A is live: A is kept as A and the display ends, without any run being made.
    p.storeResultAsA();
    EXPECT_FALSE(p.abPair.showingA);
    EXPECT_EQ(pitchOf(p.abPair.a.score), 90);
}

TEST(Variations, RealGenerationsKeepTheirOwnTempoAndForm)
{
    // No driver is installed, so the processor's own generation runs here.
    TessaranProcessor p;
    setUseEnglish(false);
    giveMelody(p, 8);
    // Eight notes of 480 make 3840, which is two bars of 1920.
    p.melody.bars = 2;
    ASSERT_TRUE(p.generateVariations(3));
    ASSERT_EQ(p.variationScores.size(), 3u);
    // Real totals are not known beforehand, so the expected index is worked out from the stored
    // qualities.
    EXPECT_EQ(p.activeVariation, bestVariationIndex(p.variationQualities));
    EXPECT_EQ(countOf(p.report, "Variaciones generadas"), 1u);
    EXPECT_EQ(p.getUndoLabel(), trString("variaciones"));

    for (int i = 0; i < 3; ++i)
    {
        p.activateVariation(i);
        const auto& c = p.variationContexts[static_cast<size_t>(i)];
        ASSERT_TRUE(c.recorded);
        EXPECT_EQ(p.generationSettings.tempo, c.tempo);
        EXPECT_EQ(engine::formToText(p.currentForm), engine::formToText(c.form));
        EXPECT_EQ(p.timeline.totalBars, c.timeline.totalBars);
        EXPECT_EQ(p.score, p.variationScores[static_cast<size_t>(i)]);
    }
}

TEST(Variations, RunsComputedSideBySideEqualRunsInARow)
{
    // The same clock, melody and settings: six variations made by the driver's
    // own side-by-side runs and six made one after the other through
    // runGeneration give the same scores, lanes, qualities, reports (with their
    // project weights) and the same current result.
    const auto make = [](TessaranProcessor& p) {
        setUseEnglish(false);
        giveMelody(p, 8);
        p.melody.bars = 2;
        p.melody.root = 2;
        p.generationSettings.style = 0;
        // A constant time keeps the clock from being a source of difference between the two
        // processors.
        p.variationClock = [] { return juce::int64 { 987654321 }; };
    };
    TessaranProcessor sideBySide;
    make(sideBySide);
    ASSERT_TRUE(sideBySide.generateVariations(6));

    TessaranProcessor inARow;
    make(inARow);
    std::vector<std::int32_t> seeds;
    // Installing a driver is what makes this processor take its runs one by one; the other has
    // none and uses its own path.
    inARow.variationDriver = [&inARow, &seeds](int seed) {
        seeds.push_back(seed);
        return inARow.runGeneration(seed);
    };
    ASSERT_TRUE(inARow.generateVariations(6));
    // Six recorded seeds show that the runs really went through this driver.
    ASSERT_EQ(seeds.size(), 6u);
    EXPECT_EQ(seeds[1] - seeds[0], 7919);

    ASSERT_EQ(sideBySide.variationScores.size(), 6u);
    ASSERT_EQ(inARow.variationScores.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(sideBySide.variationScores[i], inARow.variationScores[i]) << i;
        EXPECT_EQ(sideBySide.variationLanes[i], inARow.variationLanes[i]) << i;
        // Compared exactly and not within a tolerance: the order in which runs are computed must
        // not change even the last bit.
        EXPECT_EQ(sideBySide.variationQualities[i].total, inARow.variationQualities[i].total) << i;
        EXPECT_EQ(sideBySide.variationReports[i], inARow.variationReports[i]) << i;
        EXPECT_EQ(sideBySide.variationContexts[i].tempo, inARow.variationContexts[i].tempo) << i;
    }
    EXPECT_EQ(sideBySide.activeVariation, inARow.activeVariation);
    EXPECT_EQ(sideBySide.report, inARow.report);
    EXPECT_EQ(sideBySide.score, inARow.score);
}

TEST(Variations, ProjectWeightCountsEveryVariationOnce)
{
    // The report's weight is the length of the stored project's XML text; the share
    // of each stored variation is measured once and must still match after a
    // variation changes (activation stores the current result back into it).
    TessaranProcessor p;
    setUseEnglish(false);
    giveMelody(p, 8);
    p.melody.bars = 2;
    p.generationSettings.style = 9;
    ASSERT_TRUE(p.generateVariations(3));
    // The reference value: the whole project is written out and its characters counted, with none
    // of the stored measurements used.
    const auto full = [&p] { return static_cast<juce::int64>(p.writeProjectTree().toXmlString().length()); };
    EXPECT_EQ(p.projectTextLength(), full());
    // The step modulo 3 gives another variation than the current one, wrapping from 2 to 0. This
    // matters because activating the current one does nothing.
    p.activateVariation((p.activeVariation + 1) % 3);
    EXPECT_EQ(p.projectTextLength(), full());
    // A stored report changed directly must be measured again. The added text also rules out using
    // the string's size: the first letter takes two bytes in UTF-8, and an ampersand alone becomes
    // five characters in XML.
    p.variationReports[0] += "\xc3\xb1 & <otro>\n";
    EXPECT_EQ(p.projectTextLength(), full());
    // With the lists empty, the shares measured for the old variations must no longer count.
    p.clearVariations();
    EXPECT_EQ(p.projectTextLength(), full());
}
