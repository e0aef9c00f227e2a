#pragma once
/*  The loudness change a track's correction EQ makes, predicted from the
    31-band spectrum its meter measured in the calibration pass, so that the
    gain correction can make up for it: with the EQ on, a track then lands on
    its target as it does with the EQ off.

    The prediction runs the meter's own designs (meter/dsp): the K-weighting
    of loudness measurement, the band analyser that measured the spectrum, and
    the EQ the meter will build from the correction (after the meter's own
    limits). Each band's power gets a weight such that the weighted bands add
    up to the K-weighted power of the sound, once as it is and once through
    the EQ, whether the sound is made of partials or of noise; the change is
    the ratio of the two sums.

    Pure functions over values; any thread.
*/
#include "export/BounceSettings.h"

#include <vector>

/** Sample rate the predictions are designed at (the meters' own rate is not known here; below
    the highest band the responses differ little between the common rates). */
constexpr double eqPredictionSampleRate = 48000.0;

namespace balance
{
/** Loudness change in LU that `eq` makes to a sound whose meter measured `bands` (31 band levels
    in dB; a band at -150 dB or below, or not finite, was not measured and is left out). 0 when the
    spectrum has not exactly 31 values, no band was measured, the EQ filters nothing, or the rate
    is below 100 Hz. */
double predictedEqLoudnessChangeDb(const std::vector<double>& bands, const EqCorrection& eq,
                                   double sampleRate = eqPredictionSampleRate);

/** 108 predicted changes: entry j for spectra[j] and eq[j] (0 where either is missing). */
std::vector<double> predictedEqLoudnessChanges(const std::vector<std::vector<double>>& spectra,
                                               const std::vector<EqCorrection>& eq);
} // namespace balance
