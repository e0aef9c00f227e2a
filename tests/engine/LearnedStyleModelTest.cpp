/*
 * Checks a model that learns from pairs of neighbouring notes, counting intervals per starting
 * pitch class and transitions between duration classes. Those counts give a weight and capped
 * probabilities, and they can be saved as text, read back, cleared or restored from a snapshot.
 * The on/off switch is kept apart from the counts: turning it off makes the weight and interval
 * probability zero but deletes nothing. Most expectations are exact, as the inputs are small
 * enough to count by hand.
 */
#include "engine/LearnedStyleModel.h"

#include <gtest/gtest.h>

#include <sstream>

using engine::LearnedStyleModel;
using engine::Note;
using engine::NoteList;

namespace
{
Note note(int pitch, int start, int duration = 480)
{
    Note n;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    return n;
}

/** A melody of `pairs` + 1 notes that steps up from C by `interval` each quarter. */
NoteList steps(int pairs, int interval, int firstPitch = 60)
{
    NoteList notes;
    // The inclusive bound gives one note more than pairs. The pitch alternates between two values,
    // so steps(3, 2) is 60, 62, 60, 62 and the melody never drifts, however long it is. Onsets 480
    // apart make each gap a quarter at 480 ticks.
    for (int i = 0; i <= pairs; ++i)
        notes.push_back(note(firstPitch + (i % 2) * interval, i * 480));
    return notes;
}

// Each cell is written with a leading space and three decimals, as toText writes it, so the result
// can be joined straight onto the header or another number.
std::string zeros(int count)
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += " 0.000";
    return s;
}
}

TEST(LearnedStyleModel, OnePairTextFormAndTables)
{
    LearnedStyleModel model;
    // E4 -> F4 (a quarter then a quarter-note gap); the third note lies an octave away and is skipped.
    model.learn({ note(64, 0), note(65, 480), note(77, 960) }, 480);
    EXPECT_EQ(model.noteCount(), 1);
    // After the tag, the switch and the pair count come 12 rows of 15 interval cells, then 5 rows
    // of 5 duration cells, 205 in all. E is pitch class 4 and a step of +1 is cell 8 of its row
    // (-7 is cell 0), so the one lands at 4 x 15 + 8 = 68. Quarter to quarter is class 2 to class
    // 2, cell 2 x 5 + 2 = 12.
    const std::string expected = "A1 1 1" + zeros(68) + " 1.000" + zeros(111) + zeros(12) + " 1.000" + zeros(12);
    EXPECT_EQ(model.toText(), expected);
    EXPECT_EQ(model.tables().pitchClassTotals[4], 1.0);
}

TEST(LearnedStyleModel, WhatEachMelodyTeaches)
{
    struct Case
    {
        const char* what;
        NoteList notes;
        std::int64_t pairs;
    };
    // Fewer than three notes teach nothing. With three, a pair counts when its interval is at most
    // 7 semitones and its onsets differ: in the last row 67 to 60 is exactly -7 and counts, while
    // 60 and 62 share an onset and do not.
    const Case cases[] = {
        { "two notes", { note(60, 0), note(62, 480) }, 0 },
        { "three notes", { note(60, 0), note(62, 480), note(64, 960) }, 2 },
        { "an octave leap", { note(60, 0), note(72, 480), note(84, 960) }, 0 },
        { "one onset", { note(60, 0), note(62, 0), note(64, 0) }, 0 },
        { "a fifth down then same onset", { note(67, 0), note(60, 480), note(62, 480) }, 1 },
    };
    for (const Case& c : cases)
    {
        LearnedStyleModel model;
        model.learn(c.notes, 480);
        EXPECT_EQ(model.noteCount(), c.pairs) << c.what;
        // A counted pair adds one duration transition, so the table's sum must equal the pair
        // count; a skipped pair must leave no trace here either.
        double total = 0;
        for (const auto& row : model.tables().durationTransitions)
            for (double v : row)
                total += v;
        EXPECT_EQ(total, static_cast<double>(c.pairs)) << c.what;
    }
}

TEST(LearnedStyleModel, WeightGrowsWithPairsAndStopsWhenDisabled)
{
    // The weight is pairs / 600, capped at 0.6: 300 pairs give 0.5, 360 reach the cap and 1000
    // stay on it.
    const std::pair<int, double> table[] = { { 0, 0.0 }, { 60, 0.1 }, { 300, 0.5 }, { 360, 0.6 }, { 1000, 0.6 } };
    for (auto [pairs, weight] : table)
    {
        LearnedStyleModel model;
        // steps(0, 2) would still hold one note, so the zero row leaves the model untouched
        // instead.
        if (pairs > 0)
            model.learn(steps(pairs, 2), 480);
        EXPECT_DOUBLE_EQ(model.weight(), weight) << pairs;
        model.setEnabled(false);
        EXPECT_EQ(model.weight(), 0.0);
        EXPECT_EQ(model.noteCount(), pairs);
    }
}

TEST(LearnedStyleModel, IntervalProbabilityNeedsFourPairsAndIsCapped)
{
    LearnedStyleModel model;
    // From C: three pairs (+2, 0, 0), then a fourth.
    model.learn({ note(60, 0), note(62, 480), note(50, 960) }, 480); // 60->62 counted, 62->50 skipped
    model.learn({ note(60, 0), note(60, 480), note(60, 960) }, 480); // two repeats of C
    EXPECT_EQ(model.tables().pitchClassTotals[0], 3.0);
    // 72 shares pitch class 0 with 60, but a row total of 3 is below the minimum of four, so the
    // answer is zero although the +2 cell holds a count.
    EXPECT_EQ(model.intervalProbability(72, 2), 0.0);
    model.learn({ note(48, 0), note(48, 480), note(40, 960) }, 480); // one more repeat of C
    EXPECT_EQ(model.tables().pitchClassTotals[0], 4.0);
    EXPECT_EQ(model.intervalProbability(60, 2), 1.0); // 4 x 1/4
    EXPECT_EQ(model.intervalProbability(60, 0), 1.0); // 4 x 3/4, capped
    EXPECT_EQ(model.intervalProbability(60, 5), 0.0);
    EXPECT_EQ(model.intervalProbability(-12, 2), 1.0); // pitch class of a negative pitch
    model.setEnabled(false);
    EXPECT_EQ(model.intervalProbability(60, 2), 0.0);
}

TEST(LearnedStyleModel, FarIntervalsReadTheOuterCells)
{
    LearnedStyleModel model;
    model.learn({ note(60, 0), note(67, 480), note(60, 960), note(67, 1440), note(60, 1920) }, 480); // +7 twice, -7 twice from G
    model.learn({ note(60, 0), note(53, 480), note(60, 960), note(53, 1440), note(41, 1920) }, 480); // -7 / +7 ...
    // The row of C now holds +7 twice and -7 twice, a total of 4, enough for a probability.
    // Learning skips wider intervals, but a lookup clamps them: 12 reads the +7 cell and -12 the
    // -7 cell.
    const double atSeven = model.intervalProbability(60, 7);
    EXPECT_GT(atSeven, 0.0);
    EXPECT_EQ(model.intervalProbability(60, 12), atSeven);
    EXPECT_EQ(model.intervalProbability(60, -12), model.intervalProbability(60, -7));
}

TEST(LearnedStyleModel, DurationClassesAndProbability)
{
    // Classes depend on the length relative to a quarter, and the upper bound belongs to the
    // class: 120 of 480 is still class 0, 121 is class 1.
    EXPECT_EQ(LearnedStyleModel::durationClass(960, 960), 2);
    EXPECT_EQ(LearnedStyleModel::durationClass(480, 960), 1);
    EXPECT_EQ(LearnedStyleModel::durationClass(120, 480), 0);
    EXPECT_EQ(LearnedStyleModel::durationClass(121, 480), 1);
    EXPECT_EQ(LearnedStyleModel::durationClass(0, 480), 0);
    EXPECT_EQ(LearnedStyleModel::durationClass(961, 480), 4);
    EXPECT_EQ(LearnedStyleModel::durationClass(480, 0), 4); // ppq counts as 1

    LearnedStyleModel model;
    model.learn(steps(3, 2), 480);                                             // three quarter -> quarter transitions
    EXPECT_EQ(model.durationProbability(480, 480, 480), 0.0);                  // row total 3 < 4
    // This brings the quarter row to 4, three quarters and one eighth, which is enough to answer.
    // The eighth-to-eighth pair goes to another row and leaves that total alone.
    model.learn({ note(60, 0, 480), note(62, 240, 240), note(64, 480) }, 480); // quarter -> eighth gap, eighth -> eighth
    EXPECT_DOUBLE_EQ(model.durationProbability(480, 480, 480), 1.0);           // 3 x 3/4 capped
    EXPECT_DOUBLE_EQ(model.durationProbability(480, 240, 480), 0.75);          // 3 x 1/4
    EXPECT_DOUBLE_EQ(model.durationProbability(960, 480, 960), 0.75);          // the same classes at 960 ppq
}

TEST(LearnedStyleModel, TextRoundTripRestoresEverything)
{
    LearnedStyleModel model;
    model.learn(steps(40, 2), 480);
    // At 480 ticks, lengths of 100 and 1500 fall in the shortest and longest classes, so the round
    // trip covers the ends of the duration table too.
    model.learn({ note(61, 0, 100), note(66, 120), note(59, 1000, 1500), note(52, 3000) }, 480);
    model.setEnabled(false);
    const std::string text = model.toText();

    LearnedStyleModel copy;
    // Counts already present must be replaced by the text, not added to.
    copy.learn(steps(5, 1), 480);
    copy.fromText(text);
    const auto a = model.tables(), b = copy.tables();
    EXPECT_EQ(b.enabled, false);
    EXPECT_EQ(b.noteCount, a.noteCount);
    EXPECT_EQ(b.intervalCounts, a.intervalCounts);
    EXPECT_EQ(b.durationTransitions, a.durationTransitions);
    EXPECT_EQ(b.pitchClassTotals, a.pitchClassTotals);
    EXPECT_EQ(copy.toText(), text);

    // Values keep 3 decimals, and the totals are the sums of the rows read.
    std::string fractional = "A1 1 7 2.5 0.125" + zeros(178) + " 1.5" + zeros(24);
    // The pair count is taken from the text as it stands: 7 is kept although the cells add up to
    // only 4.125.
    copy.fromText(fractional);
    EXPECT_EQ(copy.tables().pitchClassTotals[0], 2.625);
    EXPECT_EQ(copy.toText(), "A1 1 7 2.500 0.125" + zeros(178) + " 1.500" + zeros(24));
}

TEST(LearnedStyleModel, HostileText)
{
    const std::string full = "A1 1 3" + zeros(205);
    struct Case
    {
        const char* what;
        std::string text;
        bool unchanged; // else cleared
    };
    // A text whose tag is not exactly A1 is left unread. Once the tag matches, a flaw anywhere
    // clears the counts. The rows with a bad cell still hold 205 entries, so it is the value that
    // is refused and not the number of cells.
    const Case cases[] = {
        { "empty", "", true },
        { "blanks only", "  \t\n ", true },
        { "another tag", "A2 1 3" + zeros(205), true },
        { "tag with suffix", "A1x 1 3" + zeros(205), true },
        { "tag alone", "A1", false },
        { "too few numbers", "A1 1 3" + zeros(204), false },
        { "enabled not a number", "A1 yes 3" + zeros(205), false },
        { "count not an integer", "A1 1 3.5" + zeros(205), false },
        { "a word among the counts", "A1 1 3" + zeros(100) + " abc" + zeros(104), false },
        { "nan", "A1 1 3 nan" + zeros(204), false },
        { "infinity", "A1 1 3" + zeros(204) + " inf", false },
        { "count too large for 64 bits", "A1 1 99999999999999999999" + zeros(205), false },
    };
    for (const Case& c : cases)
    {
        LearnedStyleModel model;
        model.learn(steps(10, 2), 480);
        // Switched off with ten pairs learned, the model can show both outcomes: untouched text
        // begins "A1 0 10", cleared text "A1 0 0". Several bad texts carry a 1 for the switch,
        // which must not be applied.
        model.setEnabled(false);
        const std::string before = model.toText();
        model.fromText(c.text);
        if (c.unchanged)
            EXPECT_EQ(model.toText(), before) << c.what;
        else
        {
            EXPECT_EQ(model.noteCount(), 0) << c.what;
            EXPECT_EQ(model.toText(), "A1 0 0" + zeros(205)) << c.what; // cleared, enabled kept off
        }
    }
}

TEST(LearnedStyleModel, ValuesReadAreBroughtIntoRange)
{
    LearnedStyleModel model;
    // A nonzero switch counts as on, negative numbers become 0 and huge ones maxCount. Reading
    // stops after the 205 cells, so the words behind them do no harm.
    model.fromText("A1 7 -5 -3.0 1e300" + zeros(178) + " -0.5" + zeros(24) + " trailing words are ignored");
    const auto t = model.tables();
    EXPECT_TRUE(t.enabled);
    EXPECT_EQ(t.noteCount, 0);
    EXPECT_EQ(t.intervalCounts[0][0], 0.0);
    EXPECT_EQ(t.intervalCounts[0][1], LearnedStyleModel::maxCount);
    EXPECT_EQ(t.durationTransitions[0][0], 0.0);
    EXPECT_EQ(t.pitchClassTotals[0], LearnedStyleModel::maxCount);
    EXPECT_EQ(model.weight(), 0.0);
    // Interval -6 is cell 1 of the row, the one now at maxCount; the cap must hold there too.
    EXPECT_LE(model.intervalProbability(60, -6), 1.0);

    // This count fits 64 bits and is lowered to maxCount, unlike the 20-digit one above, which
    // clears the model.
    model.fromText("A1 1 123456789012345678" + zeros(205));
    EXPECT_EQ(model.noteCount(), static_cast<std::int64_t>(LearnedStyleModel::maxCount));
}

TEST(LearnedStyleModel, ClearAndForgetKeepTheSwitch)
{
    LearnedStyleModel model;
    model.learn(steps(10, 2), 480);
    model.setEnabled(false);
    model.forget();
    EXPECT_EQ(model.noteCount(), 0);
    EXPECT_FALSE(model.isEnabled());
    EXPECT_EQ(model.toText(), "A1 0 0" + zeros(205));
    model.setEnabled(true);
    model.learn(steps(10, 2), 480);
    model.clear();
    EXPECT_TRUE(model.isEnabled());
    EXPECT_EQ(model.tables().pitchClassTotals[0], 0.0);
}

TEST(LearnedStyleModel, RestoredCountsUndoLaterLearningAndKeepTheSwitch)
{
    LearnedStyleModel model;
    model.learn(steps(10, 2), 480);
    // A plain auto makes this a copy, so the learning that follows cannot alter it.
    const auto earlier = model.tables();
    const std::string earlierText = model.toText();

    // Learning more, then restoring, gives back the earlier counts exactly.
    model.learn(steps(20, 5, 62), 240);
    // Intervals of 5 land in other cells than the steps of 2, so the texts must differ here;
    // otherwise the restore below would prove nothing.
    ASSERT_NE(model.toText(), earlierText);
    model.restoreCounts(earlier);
    EXPECT_EQ(model.toText(), earlierText);
    EXPECT_EQ(model.noteCount(), 10);

    // The switch is the user's, not part of the counts: it stays as it is now.
    LearnedStyleModel off;
    off.setEnabled(false);
    off.restoreCounts(earlier);
    EXPECT_FALSE(off.isEnabled());
    EXPECT_EQ(off.noteCount(), 10);
    off.setEnabled(true);
    EXPECT_EQ(off.toText(), earlierText);

    // Restoring empty counts undoes the first melody learned.
    LearnedStyleModel::Tables empty;
    // Set opposite to the model's own switch, so that the 1 in the expected text shows the
    // snapshot's flag is ignored.
    empty.enabled = false;
    model.restoreCounts(empty);
    EXPECT_TRUE(model.isEnabled());
    EXPECT_EQ(model.toText(), "A1 1 0" + zeros(205));
}

// What is taught to the shared instance stays for the rest of the process, which is why the tests
// above use models of their own.
TEST(LearnedStyleModel, ProcessWideInstanceIsOne) { EXPECT_EQ(&LearnedStyleModel::instance(), &LearnedStyleModel::instance()); }
