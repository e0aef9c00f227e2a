// The arranger's voice leading measured by a judge that knows only the notes
// (VoiceLeadingJudge.h), over melodies the arranger was not written against:
// hymn-tune-like melodies of tests/data/engine and tunes of the folk corpus.
#include "tests/engine/VoiceLeadingJudge.h"
#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>

using namespace voice_judge;
using testing_support::note;

namespace
{
std::vector<Tune> judgedTunes()
{
    auto tunes = readTunes(choralePath(), 0, 3, 40);
    const auto corpus = readTunes(corpusPath(), 3, 97, 20);
    tunes.insert(tunes.end(), corpus.begin(), corpus.end());
    return tunes;
}
}

TEST(ArrangerVoiceLeading, JudgeCountsWhatItSees)
{
    // Four quarter-note slices: S-B octaves moving up (a parallel) while S-A
    // go from a fifth to a unison (none), then the alto over the melody (a
    // crossing), then the alto rests and the tenor sounds a semitone under
    // the melody for one quarter.
    engine::Score score = engine::makeEmptyScore();
    score[16] = { note(16, 72, 0, 480), note(16, 74, 480, 480), note(16, 72, 960, 480), note(16, 71, 1440, 480) };
    score[12] = { note(12, 65, 0, 480), note(12, 74, 480, 960) };
    score[13] = { note(13, 57, 0, 1440), note(13, 70, 1440, 480) };
    score[14] = { note(14, 48, 0, 480), note(14, 50, 480, 1440) };
    const auto f = judgeChorale(score);
    EXPECT_EQ(f.changes, 3);
    EXPECT_EQ(f.pair[2].octaves, 1); // S-B, 72/48 -> 74/50
    EXPECT_EQ(f.pair[0].octaves + f.pair[0].fifths, 0);
    EXPECT_EQ(f.pair[0].crossings, 1);
    EXPECT_EQ(f.octaves(), 1);
    EXPECT_EQ(f.fifths(), 0);
    EXPECT_EQ(f.crossings(), 1);

    const auto c = judgeClashes(score);
    EXPECT_EQ(c.melodyTime, 1920);
    EXPECT_EQ(c.semitoneTime, 480); // the tenor's B flat under the B
    EXPECT_EQ(c.byPart[13], 480);
}

TEST(ArrangerVoiceLeading, ChoraleWithinTheGoalOnUnseenMelodies)
{
    const auto tunes = judgedTunes();
    ASSERT_GE(tunes.size(), 55u);
    ChoraleFigures all;
    for (const auto& tune : tunes)
        all.add(judgeChorale(arrangeLikeTheDriver(melodyOf(tune), 0, 32).score));
    ASSERT_GT(all.changes, 5000);
    std::string pairs;
    for (int i = 0; i < numPairs; ++i)
    {
        const auto& p = all.pair[static_cast<std::size_t>(i)];
        pairs += std::string(" ") + pairName(i) + " " + std::to_string(p.fifths) + "/" + std::to_string(p.octaves) + "/"
                 + std::to_string(p.crossings);
    }
    // Per 100 changes, the melody as the soprano.
    EXPECT_LE(ChoraleFigures::per100(all.fifths(), all.changes), 0.6) << pairs;
    EXPECT_LE(ChoraleFigures::per100(all.octaves(), all.changes), 0.5) << pairs;
    EXPECT_LE(ChoraleFigures::per100(all.crossings(), all.changes), 2.5) << pairs;
}

TEST(ArrangerVoiceLeading, NothingASemitoneFromTheMelodyInAnyStyle)
{
    auto tunes = readTunes(choralePath(), 1, 10, 12);
    const auto corpus = readTunes(corpusPath(), 7, 190, 10);
    tunes.insert(tunes.end(), corpus.begin(), corpus.end());
    for (int style = 0; style < engine::numStyles; ++style)
    {
        ClashFigures all;
        for (const auto& tune : tunes)
            all.add(judgeClashes(arrangeLikeTheDriver(melodyOf(tune), style, 32).score));
        ASSERT_GT(all.melodyTime, 0);
        EXPECT_LE(all.percent(), 0.15) << "style " << style;
    }
}
