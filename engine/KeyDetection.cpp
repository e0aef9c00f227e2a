/*
 * Reduces notes to twelve duration-weighted pitch-class bins and picks the best-fitting candidate
 * against them. Key detection bins from C and tries each tonic by rotating the bins under the
 * major and minor profiles. Scale detection bins from the melody's root instead, so a scale degree
 * is directly a bin index and no rotation is needed.
 */
#include "engine/KeyDetection.h"

#include "engine/Catalogues.h"
#include "engine/Scales.h"

#include <cmath>
#include <cstdint>

namespace engine
{
const std::array<double, 12> majorKeyProfile = { 6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88 };
const std::array<double, 12> minorKeyProfile = { 6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17 };

PitchClassHistogram pitchClassHistogram(const NoteList& notes, int reference)
{
    PitchClassHistogram bins {};
    const std::int64_t ref = pitchClassOf(reference);
    for (const auto& n : notes)
    {
        // The added 12 turns a negative remainder positive: pitch 0 with ref 2 gives -2, then bin
        // 10. The subtraction is 64-bit so that an extreme pitch cannot overflow.
        const int pc = static_cast<int>((((static_cast<std::int64_t>(n.pitch) - ref) % 12) + 12) % 12);
        bins[static_cast<std::size_t>(pc)] += n.duration < 1 ? 1.0 : static_cast<double>(n.duration);
    }
    return bins;
}

double profileCorrelation(const std::array<double, 12>& histogram, const std::array<double, 12>& profile, int tonic) noexcept
{
    const int t = pitchClassOf(tonic);
    // Brings the candidate tonic to index 0, where the profiles have theirs: with t = 7,
    // rotated[0] is bin 7 and rotated[5] is bin 0.
    std::array<double, 12> rotated {};
    for (int k = 0; k < 12; ++k)
        rotated[static_cast<std::size_t>(k)] = histogram[static_cast<std::size_t>((t + k) % 12)];

    double meanH = 0.0, meanP = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        meanH += rotated[static_cast<std::size_t>(k)];
        meanP += profile[static_cast<std::size_t>(k)];
    }
    meanH /= 12.0;
    meanP /= 12.0;

    double ssH = 0.0, ssP = 0.0, cross = 0.0;
    for (int k = 0; k < 12; ++k)
    {
        const double dh = rotated[static_cast<std::size_t>(k)] - meanH;
        const double dp = profile[static_cast<std::size_t>(k)] - meanP;
        ssH += dh * dh;
        ssP += dp * dp;
        cross += dh * dp;
    }
    // A flat histogram, such as that of an empty list, would otherwise divide by zero.
    if (ssH <= 0.0 || ssP <= 0.0)
        return 0.0;
    return cross / std::sqrt(ssH * ssP);
}

int detectKey(const NoteList& notes)
{
    const auto histogram = pitchClassHistogram(notes, 0);
    // Below the lowest possible correlation of -1, so the first candidate is accepted.
    double best = -2.0;
    int result = 0;
    for (int t = 0; t < 12; ++t)
    {
        for (const auto* profile : { &majorKeyProfile, &minorKeyProfile })
        {
            const double r = profileCorrelation(histogram, *profile, t);
            if (r > best)
            {
                best = r;
                result = t;
            }
        }
    }
    return result;
}

int detectScale(const Melody& melody)
{
    if (melody.notes.empty())
        return melody.scale;

    const int root = melody.root < 0 ? 0 : melody.root % 12;
    const auto bins = pitchClassHistogram(melody.notes, root);
    double total = 0.0;
    for (const double b : bins)
        total += b;

    double bestShare = -1.0;
    std::size_t bestCount = 99;
    int result = melody.scale;
    for (int type = 0; type <= 8; ++type)
    {
        const auto degrees = scaleDegrees(type);
        double inScale = 0.0;
        for (const int d : degrees)
            inScale += bins[static_cast<std::size_t>(d)];
        const double share = total > 0.0 ? inScale / total : 0.0;
        // Shares within 1e-9 count as equal, which keeps rounding in the sums from deciding. At
        // equal share and equal size the earlier type stays.
        if (share > bestShare + 1e-9 || (std::fabs(share - bestShare) <= 1e-9 && degrees.size() < bestCount))
        {
            result = type;
            bestShare = share;
            bestCount = degrees.size();
        }
    }
    return result;
}
}
