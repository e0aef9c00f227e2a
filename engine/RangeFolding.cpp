/*
 * Shifts notes by whole octaves into their part's range and drops those that fit nowhere.
 * foldScoreIntoRanges picks the parts and their ranges; foldPitchIntoRange does the arithmetic and
 * reports a misfit as -1.
 */
#include "engine/RangeFolding.h"

#include <algorithm>

namespace engine
{
namespace
{
// Whole octaves needed to cover a positive gap of semitones.
long long octavesFor(long long gap) noexcept { return (gap + 11) / 12; }
}

int foldPitchIntoRange(int pitch, int low, int high) noexcept
{
    long long p = pitch;
    if (p < low)
        p += 12 * octavesFor(static_cast<long long>(low) - p);
    // This step can undo the raise when the range is narrower than an octave: 59 in 60..65 goes up
    // to 71, back down to 59, and ends as -1.
    if (p > high)
        p -= 12 * octavesFor(p - static_cast<long long>(high));
    if (p < low)
        return -1;
    return static_cast<int>(p);
}

void foldScoreIntoRanges(Score& score, const std::vector<Rango>& userRanges)
{
    const int parts = static_cast<int>(score.size());
    for (int i = 0; i < parts; ++i)
    {
        if (i >= firstPercussionPart && i < numParts)
            continue;
        // The guide line is the melody itself: folded only into a range the user set for it.
        const bool userSet = i < static_cast<int>(userRanges.size())
                             && (userRanges[static_cast<size_t>(i)].desde >= 0 || userRanges[static_cast<size_t>(i)].hasta >= 0);
        if (i == guidePart && ! userSet)
            continue;

        // The bounds are put in order first because the fold expects low <= high.
        const auto range = orderedRange(effectivePartRange(i, userRanges));
        NoteList folded;
        folded.reserve(score[static_cast<size_t>(i)].size());
        for (const Note& note : score[static_cast<size_t>(i)])
        {
            const int pitch = foldPitchIntoRange(note.pitch, range.first, range.second);
            if (pitch < 0)
                continue;
            Note kept = note;
            kept.pitch = pitch;
            folded.push_back(kept);
        }
        score[static_cast<size_t>(i)] = std::move(folded);
    }
}
}
