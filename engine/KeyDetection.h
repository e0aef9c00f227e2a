#pragma once
/*  Tonic and scale detection of a melody.

    detectKey    tonic 0..11 by correlation with the Krumhansl-Kessler major and
                 minor key profiles (ties: lowest tonic, major first); the mode
                 is not returned
    detectScale  ScaleType 0..8 whose degrees hold the largest share of the
                 melody's duration-weighted pitch classes relative to its root
                 (fewer degrees win a tie)

    Note weights are durations in ticks, at least 1. Pure functions over
    records; safe from any thread.
*/
#include "engine/Melody.h"
#include "engine/MusicRecords.h"

#include <array>

namespace engine
{
using PitchClassHistogram = std::array<double, 12>;

/** The published Krumhansl-Kessler probe-tone profiles, tonic first. */
extern const std::array<double, 12> majorKeyProfile;
extern const std::array<double, 12> minorKeyProfile;

/** Duration-weighted histogram of ((pitch - reference) mod 12), weights at least 1. */
PitchClassHistogram pitchClassHistogram(const NoteList& notes, int reference = 0);

/** Pearson correlation of histogram[(tonic + k) mod 12] with profile[k],
    k = 0..11; 0 when either side has no variance. */
double profileCorrelation(const std::array<double, 12>& histogram, const std::array<double, 12>& profile, int tonic) noexcept;

/** The tonic 0..11 of the notes (0 for an empty list). Reads pitch and duration. */
int detectKey(const NoteList& notes);

/** The scale type 0..8 of the melody relative to its root (C when the root
    is unset); the melody's own scale when it has no notes. */
int detectScale(const Melody& melody);
}
