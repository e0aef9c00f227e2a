/*
 * Checks thinBendEvents, which folds a rising run of pitch-bend points that begins on a note onset
 * into one point on that onset carrying the run's last value. A table of cases runs at 480 ticks
 * per quarter, and two further tests cover a lane out of tick order and the fallback tick
 * resolution. Whole lanes are compared, so the order of the surviving events is checked along with
 * their values.
 */
#include "engine/LaneThinning.h"

#include <gtest/gtest.h>

using namespace engine;

namespace
{
CcEvent bend(int tick, int value) { return { tick, pitchBendController, value, 3 }; }
CcEvent cc(int tick, int controller, int value) { return { tick, controller, value, 3 }; }
// The default length suits one held note; the two-onset case passes 40 so that the first note ends
// at 1000, before the second starts at 1014.
Note noteAt(int start, int duration = 480) { return { 60, start, duration, 100, 3, 0 }; }

struct ThinCase
{
    const char* name;
    CcLane lane;
    NoteList notes;
    CcLane expected;
};
}

TEST(LaneThinning, CollapsesRisingRunsOnOnsetsOnly)
{
    // At 480 a run reaches 240 ticks past its onset. From 960 that is 1200, so 55, 58, 61 become
    // 61 at 960 while the point at 1400 stays. A lower value ends the run at once: after 55, 52
    // the later 61 is not reached.
    const std::vector<ThinCase> cases = {
        { "scoop collapses onto the onset",
          { bend(960, 55), bend(1000, 58), bend(1014, 61), bend(1400, 61) },
          { noteAt(960) },
          { bend(960, 61), bend(1400, 61) } },
        { "falling bend is left alone",
          { bend(960, 55), bend(1000, 52), bend(1014, 61), bend(1400, 61) },
          { noteAt(960) },
          { bend(960, 55), bend(1000, 52), bend(1014, 61), bend(1400, 61) } },
        { "run stops before the next onset",
          { bend(960, 55), bend(1000, 58), bend(1014, 61), bend(1300, 63) },
          { noteAt(960, 40), noteAt(1014) },
          { bend(960, 58), bend(1014, 61), bend(1300, 63) } },
        { "a point off the onsets starts no run",
          { bend(900, 55), bend(1000, 58), bend(1014, 61) },
          { noteAt(960) },
          { bend(900, 55), bend(1000, 58), bend(1014, 61) } },
        { "a single bend point comes back as it is",
          { bend(960, 55), cc(960, 11, 90) },
          { noteAt(960) },
          { bend(960, 55), cc(960, 11, 90) } },
        { "a second point on the onset's tick joins no run",
          { bend(960, 55), bend(960, 60), bend(1400, 70) },
          { noteAt(960) },
          { bend(960, 55), bend(960, 60), bend(1400, 70) } },
        { "points more than half a beat later stay",
          { bend(960, 55), bend(1201, 60) },
          { noteAt(960) },
          { bend(960, 55), bend(1201, 60) } },
        { "other controllers keep place and order inside a run",
          { cc(0, 1, 40), bend(960, 55), cc(980, 11, 90), bend(1000, 58), cc(990, 21, 30), bend(1014, 61) },
          { noteAt(960) },
          { cc(0, 1, 40), bend(960, 61), cc(980, 11, 90), cc(990, 21, 30) } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(thinBendEvents(c.lane, c.notes, 480), c.expected) << c.name;
}

TEST(LaneThinning, FindsBendsInTickOrderAndKeepsInputOrder)
{
    // The lane lists controllers one after another (the stored order); the
    // bend points are out of lane order relative to the CC points but in
    // tick order among themselves once sorted.
    const CcLane lane = { bend(1014, 61), cc(0, 11, 80), bend(960, 55), bend(1000, 58) };
    // The merged point keeps the lane slot of the onset's own point, so it follows the controller
    // at tick 0, and the absorbed point listed first disappears.
    const CcLane expected = { cc(0, 11, 80), bend(960, 61) };
    EXPECT_EQ(thinBendEvents(lane, { noteAt(960) }, 480), expected);
}

TEST(LaneThinning, PpqBelowOneCountsAs480)
{
    // The second point lies exactly 240 ticks after the onset, so the half-beat limit is
    // inclusive; the table's 1201 is one tick too far.
    const CcLane lane = { bend(960, 55), bend(1200, 58) };
    EXPECT_EQ(thinBendEvents(lane, { noteAt(960) }, 0), (CcLane { bend(960, 58) }));
    EXPECT_EQ(thinBendEvents(lane, { noteAt(960) }, 96), lane); // half a beat is 48 ticks
}
