/*
 * Checks how key and scale are found from notes. Notes are summed by duration into a twelve-class
 * histogram, profileCorrelation compares that with a major or minor profile turned to a tonic, and
 * detectKey returns a tonic as a pitch class. detectScale works from a melody's root and pitches
 * instead. The tests go in that order, from histogram to key to scale.
 */
#include "engine/KeyDetection.h"

#include "engine/Catalogues.h"

#include <gtest/gtest.h>

using namespace engine;

namespace
{
// Starts are 480 ticks apart whatever the durations, so a 2400-tick note overlaps the following
// ones; only pitch and duration differ between cases.
NoteList notesOf(std::initializer_list<std::pair<int, int>> pitchAndDuration)
{
    NoteList notes;
    int start = 0;
    for (const auto& [pitch, duration] : pitchAndDuration)
    {
        Note n;
        n.pitch = pitch;
        n.start = start;
        n.duration = duration;
        notes.push_back(n);
        start += 480;
    }
    return notes;
}

Melody melodyOf(int root, std::initializer_list<int> pitches, int scale = 0)
{
    Melody m;
    m.root = root;
    m.scale = scale;
    for (const int p : pitches)
    {
        Note n;
        n.pitch = p;
        n.duration = 480;
        m.notes.push_back(n);
    }
    return m;
}
}

TEST(KeyDetection, ProfilesArePublishedValues)
{
    EXPECT_DOUBLE_EQ(majorKeyProfile[0], 6.35);
    EXPECT_DOUBLE_EQ(majorKeyProfile[7], 5.19);
    EXPECT_DOUBLE_EQ(majorKeyProfile[11], 2.88);
    EXPECT_DOUBLE_EQ(minorKeyProfile[0], 6.33);
    EXPECT_DOUBLE_EQ(minorKeyProfile[3], 5.38);
    EXPECT_DOUBLE_EQ(minorKeyProfile[11], 3.17);
}

TEST(KeyDetection, CorrelationMatchesReference)
{
    // Reference values from numpy.corrcoef on the rotated histogram.
    const auto notes = notesOf({ { 60, 480 }, { 62, 480 }, { 64, 480 }, { 65, 480 }, { 67, 480 }, { 69, 2400 }, { 71, 480 } });
    const auto h = pitchClassHistogram(notes);
    EXPECT_NEAR(profileCorrelation(h, majorKeyProfile, 0), 0.31793619947148744, 1e-12);
    EXPECT_NEAR(profileCorrelation(h, minorKeyProfile, 0), -0.18859124638613853, 1e-12);
    EXPECT_NEAR(profileCorrelation(h, majorKeyProfile, 9), 0.660232932890692, 1e-12);
    EXPECT_NEAR(profileCorrelation(h, minorKeyProfile, 9), 0.8388462127955291, 1e-12);
    EXPECT_NEAR(profileCorrelation(h, minorKeyProfile, 21), 0.8388462127955291, 1e-12);

    const PitchClassHistogram flat { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 };
    // Equal values have no spread, which would make the correlation 0 / 0; the result is 0
    // whichever side is flat.
    EXPECT_DOUBLE_EQ(profileCorrelation(flat, majorKeyProfile, 0), 0.0);
    EXPECT_DOUBLE_EQ(profileCorrelation(h, flat, 0), 0.0);
    // A histogram shaped like the profile correlates perfectly.
    EXPECT_NEAR(profileCorrelation(majorKeyProfile, majorKeyProfile, 0), 1.0, 1e-12);
}

TEST(KeyDetection, DetectKey)
{
    EXPECT_EQ(detectKey({}), 0);
    const auto cMajor = notesOf({ { 60, 480 }, { 62, 480 }, { 64, 480 }, { 65, 480 }, { 67, 480 }, { 69, 480 }, { 71, 480 } });
    EXPECT_EQ(detectKey(cMajor), 0);
    // The same seven pitches as above, but the A weighs five times as much and moves the tonic
    // from 0 to 9.
    const auto aHeavy = notesOf({ { 60, 480 }, { 62, 480 }, { 64, 480 }, { 65, 480 }, { 67, 480 }, { 69, 2400 }, { 71, 480 } });
    EXPECT_EQ(detectKey(aHeavy), 9);

    // Every transposition of a G major melody (negative pitches included) is found.
    for (int shift = -72; shift <= 60; shift += 7)
    {
        NoteList moved = cMajor;
        for (auto& n : moved)
            n.pitch += shift;
        // The unshifted notes give key 0, so the expected key is the shift's own pitch class.
        // Steps of 7 share no factor with 12, so the 19 shifts reach all twelve classes, with
        // pitches from -12 up.
        EXPECT_EQ(detectKey(moved), pitchClassOf(shift)) << shift;
    }

    // Duration 0 or below weighs like 1.
    EXPECT_EQ(pitchClassHistogram(notesOf({ { 61, 0 }, { 61, -40 }, { 62, 1 } }))[1], 2.0);
    EXPECT_EQ(detectKey(notesOf({ { 60, 0 }, { 64, 0 }, { 67, 0 } })), detectKey(notesOf({ { 60, 1 }, { 64, 1 }, { 67, 1 } })));
}

TEST(KeyDetection, DetectScale)
{
    EXPECT_EQ(detectScale(melodyOf(0, { 60, 62, 64, 67, 69 })), 3);
    EXPECT_EQ(detectScale(melodyOf(0, { 60, 67, 72, 55 })), 3);
    EXPECT_EQ(detectScale(melodyOf(0, { 60, 62, 64, 65, 67, 69, 71 })), 0);
    // These are the same seven classes as in the line before; only the root differs, which turns 0
    // into 1. The next cases do the same for roots 2 and 4.
    EXPECT_EQ(detectScale(melodyOf(9, { 69, 71, 72, 74, 76, 77, 79 })), 1);
    EXPECT_EQ(detectScale(melodyOf(2, { 62, 64, 65, 67, 69, 71, 72 })), 5);  // D dorian
    EXPECT_EQ(detectScale(melodyOf(4, { 64, 65, 67, 69, 71, 72, 74 })), 8);  // E phrygian
    EXPECT_EQ(detectScale(melodyOf(14, { 62, 64, 65, 67, 69, 71, 72 })), 5); // root taken mod 12
    // Root unset: relative to C.
    EXPECT_EQ(detectScale(melodyOf(-1, { 60, 62, 64, 67, 69 })), 3);
    EXPECT_EQ(detectScale(melodyOf(-1, { 69, 71, 72, 74, 76, 77, 79 })), 0);

    // Never 9..12, whatever the notes.
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b)
        {
            // The stored scale 12 must not come back while there are notes to judge.
            const int s = detectScale(melodyOf(0, { 60 + a, 60 + b, 61, 66 }, 12));
            EXPECT_GE(s, 0);
            EXPECT_LE(s, 8);
        }

    // An empty melody keeps its stored value, even out of range.
    EXPECT_EQ(detectScale(melodyOf(0, {}, 11)), 11);
    EXPECT_EQ(detectScale(melodyOf(0, {}, 57)), 57);
}
