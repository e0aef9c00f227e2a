// The undo history: merge timing on an injected clock, the count and size
// limits, and the restore of every recorded field.
#include "processor/TessaranProcessor.h"

#include "engine/LearnedStyleModel.h"

#include <gtest/gtest.h>

#include <functional>

#include <memory>

using namespace daw;

namespace
{
// Millisecond time that moves only when a test assigns it, which makes merge windows exact and
// free of real waiting. The test and the processor's clock function share one instance, so a
// change to now is seen by the next push.
struct ManualClock
{
    juce::uint32 now = 0;
};

std::unique_ptr<TessaranProcessor> processorWithClock(std::shared_ptr<ManualClock> clock)
{
    auto p = std::make_unique<TessaranProcessor>();
    // The lambda holds its own shared_ptr copy, so the clock lives as long as the processor can
    // ask for the time.
    p->undoClock = [clock] { return clock->now; };
    return p;
}

engine::Score scoreOfNotes(int count)
{
    engine::Score s = engine::makeEmptyScore();
    // All the notes go into part 0 with default values, since the size tests depend only on how
    // many there are. The count must not be negative: the cast would turn it into a huge size.
    s[0].resize(static_cast<size_t>(count));
    return s;
}

int stepCount(TessaranProcessor& p) { return static_cast<int>(p.undoSnapshots.size()); }
}

// Each case pushes once at the first time and then at the later ones, always with the same label
// and merging on, so time alone decides. The window runs from the last recorded push and merged
// pushes do not extend it: 6000 is only 400 ms after the merge at 5600 but 1000 ms after the step
// at 5000, so it records. The limit is 900 ms. After a counter wrap a new step is recorded even
// though 0xFFFFFF00 to 0x10 is just 272 ms.
TEST(UndoHistory, MergeTimingOnTheMillisecondCounter)
{
    struct Case
    {
        const char* what;
        juce::uint32 first;
        std::vector<juce::uint32> later;
        std::vector<bool> recorded;
    };
    const Case cases[] = {
        { "same millisecond", 5000, { 5000 }, { false } },
        { "300 and 600 ms after", 5000, { 5300, 5600 }, { false, false } },
        { "1000 ms after the recorded push", 5000, { 5300, 5600, 6000 }, { false, false, true } },
        { "899 merges, 900 records", 5000, { 5899, 5900 }, { false, true } },
        { "counter wrapped", 0xFFFFFF00u, { 0x10u }, { true } },
    };
    for (const auto& c : cases)
    {
        // A new clock and processor per case, so no earlier label or time can affect the merging.
        auto clock = std::make_shared<ManualClock>();
        auto p = processorWithClock(clock);
        clock->now = c.first;
        EXPECT_TRUE(p->pushUndo("compases", true)) << c.what;
        for (size_t i = 0; i < c.later.size(); ++i)
        {
            clock->now = c.later[i];
            EXPECT_EQ(p->pushUndo("compases", true), c.recorded[i]) << c.what << " step " << i;
        }
        // The first push is always a step, and each later push that returned true adds one; merged
        // pushes leave the count alone.
        int expected = 1;
        for (bool r : c.recorded)
            expected += r ? 1 : 0;
        EXPECT_EQ(stepCount(*p), expected) << c.what;
    }
}

TEST(UndoHistory, OnlyTheSameLabelWithMergingMerges)
{
    auto clock = std::make_shared<ManualClock>();
    auto p = processorWithClock(clock);
    clock->now = 100;
    EXPECT_TRUE(p->pushUndo("compases", false));
    clock->now = 101;
    // Same label and only 1 ms later, yet recorded, because this push does not ask for merging.
    EXPECT_TRUE(p->pushUndo("compases", false));
    EXPECT_TRUE(p->pushUndo("tempo", true));
    EXPECT_FALSE(p->pushUndo("tempo", true));
    // The comparison is with the latest label only. The last step is "tempo", so the older
    // "compases" steps do not absorb this push, which makes the fourth step.
    EXPECT_TRUE(p->pushUndo("compases", true));
    EXPECT_EQ(stepCount(*p), 4);
    EXPECT_EQ(p->getUndoLabel(), "compases");
}

TEST(UndoHistory, ARestoreForgetsTheMergeLabel)
{
    auto clock = std::make_shared<ManualClock>();
    auto p = processorWithClock(clock);
    clock->now = 1000;
    p->pushUndo("compases", true);
    ASSERT_TRUE(p->undo());
    // Only 100 ms after the first push, which would merge if the undo had not dropped the label.
    // The count is 1 because the undo had already taken the first step away.
    clock->now = 1100;
    EXPECT_TRUE(p->pushUndo("compases", true));
    EXPECT_EQ(stepCount(*p), 1);
}

TEST(UndoHistory, TheSerialCountsEveryChangeOfTheHistory)
{
    auto clock = std::make_shared<ManualClock>();
    auto p = processorWithClock(clock);
    clock->now = 1000;
    auto serial = p->undoSerial;
    // Twenty pushes exceed the sixteen steps kept, so the last ones replace old steps without
    // changing the count. The serial shows such a change where the size of the history does not.
    const auto fullHistory = [&] {
        for (int i = 0; i < 20; ++i)
            p->pushUndo("paso " + juce::String(i), false);
    };
    struct Case
    {
        const char* what;
        std::function<void()> act;
        bool changes;
    };
    // The cases share one processor and depend on their order: the merge needs the step before it,
    // the restore uses up that single step, and the next undo then finds nothing.
    const Case cases[] = {
        { "a step", [&] { p->pushUndo("notas", true); }, true },
        { "a merged push",
          [&] {
              clock->now += 100;
              p->pushUndo("notas", true);
          },
          false },
        { "a restore", [&] { p->undo(); }, true },
        { "nothing to restore", [&] { p->undo(); }, false },
        { "a full history", fullHistory, true },
        { "a read project", [&] { p->readProjectTree(p->writeProjectTree()); }, true },
    };
    for (const auto& c : cases)
    {
        c.act();
        // Compares for difference only, so one action may move the serial by any amount.
        EXPECT_EQ(p->undoSerial != serial, c.changes) << c.what;
        serial = p->undoSerial;
    }
}

TEST(UndoHistory, KeepsSixteenSteps)
{
    TessaranProcessor p;
    // The tempo is set before each push, so step i holds 60 + i. The seventeenth push, i = 16,
    // drops "paso 0", leaving tempos 61 to 76.
    for (int i = 0; i < 17; ++i)
    {
        p.generationSettings.tempo = 60 + i;
        p.pushUndo("paso " + juce::String(i), false);
    }
    ASSERT_EQ(stepCount(p), 16);
    EXPECT_EQ(p.undoSnapshots.front().label, "paso 1");
    EXPECT_EQ(p.getUndoLabel(), "paso 16");
    // The running total is kept apart from the steps, so it has to follow the removal of the
    // oldest one as well as each addition.
    std::int64_t sum = 0;
    for (const auto& s : p.undoSnapshots)
        sum += s.sizeEstimate;
    EXPECT_EQ(p.undoTotalSize, sum);

    // Steps come back newest first, from 76 down to 61; one more undo then fails and the total is
    // back at 0.
    for (int i = 16; i >= 1; --i)
    {
        ASSERT_TRUE(p.undo());
        EXPECT_EQ(p.generationSettings.tempo, 60 + i);
    }
    EXPECT_FALSE(p.undo());
    EXPECT_EQ(p.getUndoLabel(), "");
    EXPECT_EQ(p.undoTotalSize, 0);
}

TEST(UndoHistory, SizeLimit)
{
    // 1400 + 24 x 100000 notes = 2401400 bytes a step: ten fit under 0x1800000.
    TessaranProcessor p;
    p.score = scoreOfNotes(100000);
    // The label repeats, but merging is off, so all twelve pushes make steps. An eleventh step
    // would bring the total to 26415400, above the limit of 25165824, so the oldest goes each
    // time.
    for (int i = 0; i < 12; ++i)
        p.pushUndo("paso", false);
    EXPECT_EQ(stepCount(p), 10);
    EXPECT_EQ(p.undoSnapshots.back().sizeEstimate, 1400 + 24 * 100000);
    EXPECT_EQ(p.undoTotalSize, 10 * (1400 + 24 * 100000));

    // One step above the limit on its own removes every older one and stays.
    p.score = scoreOfNotes(0x1800000 / 24 + 1);
    p.pushUndo("enorme", false);
    EXPECT_EQ(stepCount(p), 1);
    EXPECT_EQ(p.getUndoLabel(), "enorme");
    EXPECT_GT(p.undoTotalSize, 0x1800000);
}

TEST(UndoHistory, SizeEstimateCountsScoreLanesAndMelody)
{
    TessaranProcessor p;
    p.score = scoreOfNotes(3);
    p.score[20].resize(2);
    p.ccLanes = engine::makeEmptyLanes();
    p.ccLanes[4].resize(5);
    p.melody.notes.resize(7);
    p.pushUndo("x", false);
    // Notes count 24 each over all parts, here 3 + 2, lane events 16 each and melody notes 24
    // each: 1400 + 120 + 80 + 168 = 1768.
    EXPECT_EQ(p.undoSnapshots.back().sizeEstimate, 1400 + 24 * 5 + 16 * 5 + 24 * 7);
}

// Gives the fields distinctive values, records them, overwrites the state and restores it. A field
// newly added to the snapshot needs a line in each of these stages to be covered.
TEST(UndoHistory, RestoreBringsBackEveryRecordedField)
{
    TessaranProcessor p;
    p.melody.notes = { engine::Note { 60, 0, 480, 90, 16, 0 }, engine::Note { 62, 480, 480, 90, 16, 0 } };
    p.melody.ppq = 960;
    p.melody.beats = 3;
    p.melody.bars = 2;
    p.melody.scale = 2;
    p.melody.root = 9;
    p.melody.timeNum = 3;
    p.melody.timeDen = 4;
    p.formEdit = engine::formPresets()[2];
    p.formEditActive = true;
    p.generationSettings.style = 9;
    p.generationSettings.structure = 3;
    p.generationSettings.tempo = 118;
    p.generationSettings.key = 7;
    p.generationSettings.textureTarget = 2;
    p.generationSettings.autoInstruments = false;
    p.generationSettings.useImported = false;
    p.generationSettings.learn = false;
    p.generationSettings.fullOrchestra = false;
    p.midiInputTrack = 5;
    p.score = engine::makeEmptyScore();
    p.score[3].push_back(engine::Note { 50, 0, 240, 80, 3, 2 });
    p.ccLanes = engine::makeEmptyLanes();
    p.ccLanes[3].push_back(engine::CcEvent { 0, 1, 64, 3 });
    p.report = "informe";
    p.variationScores.resize(2);
    p.variationLanes.resize(2);
    p.variationQualities.resize(2);
    p.variationReports.resize(2);
    p.activeVariation = 1;
    // The values vary with the part number, so a restore that mixed up parts or used one value for
    // all would show.
    for (int part = 0; part < engine::numParts; ++part)
    {
        p.sampler.setPartPreset(part, part % 3);
        p.sampler.setPartMorph(part, part + 1, 0.25f);
        p.sampler.setPartArticulation(part, part % 8);
        p.sampler.setPartGain(part, 0.5f + 0.01f * (float) part);
    }
    p.bounceSettings.bounceLead = 33;
    p.bounceSettings.rangos[4] = { 40, 70 };
    p.mapaPercusion[2][1] = 99;
    p.currentForm = engine::formPresets()[1];
    p.timeline = engine::buildFormTimeline(p.currentForm, 118, 3, 4, 960, 7, true);
    p.escalasObra = { 2, 0, 2 };
    p.quality.total = 0.61;
    p.quality.polifonia = 0.4;

    ASSERT_TRUE(p.pushUndo("generación", false));
    // A copy, not a reference: the restore removes the step from the list, and the later
    // comparisons still need its contents.
    const UndoSnapshot recorded = p.undoSnapshots.back();
    // Read back from the sampler, so the later check compares with what it really held.
    std::array<int, engine::numParts> presets {};
    for (int part = 0; part < engine::numParts; ++part)
        presets[(size_t) part] = p.sampler.getPartPreset(part);

    // Change everything.
    p.melody = engine::Melody {};
    p.formEdit = engine::Form {};
    p.formEditActive = false;
    p.generationSettings.style = 0;
    p.generationSettings.structure = 0;
    p.generationSettings.tempo = 70;
    p.generationSettings.key = 1;
    p.generationSettings.textureTarget = -1;
    p.generationSettings.autoInstruments = p.generationSettings.useImported = p.generationSettings.learn =
        p.generationSettings.fullOrchestra = true;
    p.midiInputTrack = 0;
    p.score = engine::makeEmptyScore();
    p.ccLanes.clear();
    p.report = "otro";
    p.activeVariation = 0;
    for (int part = 0; part < engine::numParts; ++part)
    {
        p.sampler.setPartMorph(part, -1, 0.0f);
        p.sampler.setPartArticulation(part, 0);
        p.sampler.setPartGain(part, 1.0f);
    }
    p.bounceSettings = defaultBounceSettings();
    p.mapaPercusion = defaultMapaPercusion();
    p.currentForm = engine::Form {};
    p.timeline = engine::FormTimeline {};
    p.escalasObra.clear();
    p.quality = engine::ArrangementQuality {};
    p.abPair.hasA = p.abPair.showingA = true;

    int calls = 0;
    // The callback runs inside the restore, with the state lock held once and the fields already
    // back, so a listener reads the restored state. Code called from here on another thread would
    // wait for that lock.
    p.onUndoRestored = [&calls, &p] {
        ++calls;
        EXPECT_EQ(TessaranProcessor::ScopedStateLock::currentDepth(), 1);
        EXPECT_EQ(p.generationSettings.tempo, 118);
    };
    ASSERT_TRUE(p.restoreUndoSnapshot());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(TessaranProcessor::ScopedStateLock::currentDepth(), 0);

    EXPECT_EQ(p.melody.notes, recorded.melodyNotes);
    EXPECT_EQ(p.melody.ppq, 960);
    EXPECT_EQ(p.melody.beats, 3);
    EXPECT_EQ(p.melody.bars, 2);
    EXPECT_EQ(p.melody.scale, 2);
    EXPECT_EQ(p.melody.root, 9);
    EXPECT_EQ(p.melody.timeNum, 3);
    EXPECT_EQ(p.melody.timeDen, 4);
    // Forms are compared through their text form, which also gives readable output when they
    // differ.
    EXPECT_EQ(engine::formToText(p.formEdit), engine::formToText(engine::formPresets()[2]));
    EXPECT_TRUE(p.formEditActive);
    EXPECT_EQ(p.generationSettings.style, 9);
    EXPECT_EQ(p.generationSettings.structure, 3);
    EXPECT_EQ(p.generationSettings.tempo, 118);
    EXPECT_EQ(p.generationSettings.key, 7);
    EXPECT_EQ(p.generationSettings.textureTarget, 2);
    EXPECT_FALSE(p.generationSettings.autoInstruments || p.generationSettings.useImported || p.generationSettings.learn
                 || p.generationSettings.fullOrchestra);
    EXPECT_EQ(p.midiInputTrack.load(), 5);
    EXPECT_EQ(p.score, recorded.score);
    EXPECT_EQ(p.ccLanes, recorded.ccLanes);
    EXPECT_EQ(p.report, "informe");
    // Index 1 is accepted because the variation lists still have two entries.
    EXPECT_EQ(p.activeVariation, 1);
    EXPECT_EQ(p.variationScores.size(), 2u);
    for (int part = 0; part < engine::numParts; ++part)
    {
        EXPECT_EQ(p.sampler.getPartPreset(part), presets[(size_t) part]);
        EXPECT_EQ(p.sampler.getPartMorphPreset(part), part + 1);
        EXPECT_FLOAT_EQ(p.sampler.getPartMorphMix(part), 0.25f);
        EXPECT_EQ(p.sampler.getPartArticulation(part), part % 8);
        EXPECT_FLOAT_EQ(p.sampler.getPartGain(part), 0.5f + 0.01f * (float) part);
    }
    EXPECT_EQ(p.bounceSettings.bounceLead, 33);
    EXPECT_EQ(p.bounceSettings.rangos, recorded.bounce.rangos);
    EXPECT_EQ(p.bounceSettings.rangos[4], (Rango { 40, 70 }));
    EXPECT_EQ(p.mapaPercusion[2][1], 99);
    EXPECT_EQ(engine::formToText(p.currentForm), engine::formToText(engine::formPresets()[1]));
    EXPECT_EQ(p.timeline.entries.size(), recorded.timeline.entries.size());
    EXPECT_DOUBLE_EQ(p.timeline.totalSeconds, recorded.timeline.totalSeconds);
    EXPECT_EQ(p.escalasObra, (std::vector<int> { 2, 0, 2 }));
    EXPECT_DOUBLE_EQ(p.quality.total, 0.61);
    EXPECT_DOUBLE_EQ(p.quality.polifonia, 0.4);
    // Both flags were set after the push, so a restore has to end any A/B comparison in progress.
    EXPECT_FALSE(p.abPair.hasA);
    EXPECT_FALSE(p.abPair.showingA);
    // The only step was used up, so its size has left the total.
    EXPECT_EQ(p.undoTotalSize, 0);
}

TEST(UndoHistory, RestoredLearningSwitchReachesTheLearnedStyleModel)
{
    // The model is one shared instance outside the processor, so restoring the project's switch
    // alone would leave the two disagreeing.
    auto& model = engine::LearnedStyleModel::instance();
    TessaranProcessor p;
    p.generationSettings.learn = false;
    model.setEnabled(false);
    p.pushUndo("aprender", false);

    p.generationSettings.learn = true;
    model.setEnabled(true);
    ASSERT_TRUE(p.undo());
    EXPECT_FALSE(p.generationSettings.learn);
    EXPECT_FALSE(model.isEnabled()); // as a project load leaves it

    // Switches the shared model back on, because it outlives this processor and later tests would
    // find it disabled.
    model.setEnabled(true);
}

TEST(UndoHistory, ActiveVariationNeverPointsPastTheList)
{
    TessaranProcessor p;
    p.variationScores.resize(3);
    p.variationLanes.resize(3);
    p.variationQualities.resize(3);
    p.variationReports.resize(3);
    p.activeVariation = 2;
    p.pushUndo("variaciones", false);
    // Undo does not bring the variation lists back. The recorded index 2 would point past the
    // single entry left, so the restore falls back to -1, none active.
    p.variationScores.resize(1);
    p.variationLanes.resize(1);
    p.variationQualities.resize(1);
    p.variationReports.resize(1);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.activeVariation, -1);
}

TEST(UndoHistory, EmptyHistoryCallsNoCallback)
{
    TessaranProcessor p;
    int calls = 0;
    p.onUndoRestored = [&calls] { ++calls; };
    // Both ways of undoing report false on an empty history and return without telling the
    // listener, since no state changed.
    EXPECT_FALSE(p.undo());
    EXPECT_FALSE(p.restoreUndoSnapshot());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(p.getUndoLabel(), "");
}
