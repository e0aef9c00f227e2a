/*
 * Flattens rising pitch-bend runs that begin on a note onset. It sorts the onsets and the indices
 * of the bend events, grows a run from each bend that lies on an onset, and records the outcome in
 * a copy of the lane and a drop mask, so the input can still be read unchanged while runs are
 * being measured.
 */
#include "engine/LaneThinning.h"

#include <algorithm>

namespace engine
{
CcLane thinBendEvents(const CcLane& lane, const NoteList& notes, int ppq)
{
    std::vector<int> onsets;
    onsets.reserve(notes.size());
    for (const auto& n : notes)
        onsets.push_back(n.start);
    std::sort(onsets.begin(), onsets.end());
    onsets.erase(std::unique(onsets.begin(), onsets.end()), onsets.end());

    // Indices rather than events, so sorting by tick leaves the lane's own order intact for the
    // output.
    std::vector<std::size_t> bends;
    for (std::size_t k = 0; k < lane.size(); ++k)
        if (lane[k].controller == pitchBendController)
            bends.push_back(k);
    std::stable_sort(bends.begin(), bends.end(), [&lane](std::size_t a, std::size_t b) { return lane[a].tick < lane[b].tick; });
    if (bends.size() < 2)
        return lane;

    const int q = ppq < 1 ? defaultPpq : ppq;
    // Wide enough that t0 + half cannot overflow. With ppq 480 it is 240, so an onset at 960
    // reaches up to and including tick 1200.
    const long long half = std::max(1, q / 2);

    CcLane copy = lane;
    std::vector<char> dropped(lane.size(), 0);
    std::size_t j = 0;
    while (j < bends.size())
    {
        const CcEvent& first = lane[bends[j]];
        const int t0 = first.tick;
        if (! std::binary_search(onsets.begin(), onsets.end(), t0))
        {
            ++j;
            continue;
        }
        const auto after = std::upper_bound(onsets.begin(), onsets.end(), t0);
        const bool hasNextOnset = after != onsets.end();
        const int nextOnset = hasNextOnset ? *after : 0;

        std::size_t end = j + 1; // one past the run's last member
        while (end < bends.size())
        {
            const CcEvent& e = lane[bends[end]];
            const CcEvent& previous = lane[bends[end - 1]];
            const bool joins = e.tick > t0 && static_cast<long long>(e.tick) <= t0 + half && e.value >= previous.value
                               && (! hasNextOnset || e.tick < nextOnset);
            if (! joins)
                break;
            ++end;
        }

        const int lastValue = lane[bends[end - 1]].value;
        // A run that stays level is kept as it is. Values 10, 20, 30 leave one event of 30 on the
        // onset.
        if (end - j >= 2 && lastValue > first.value)
        {
            copy[bends[j]].value = lastValue;
            for (std::size_t k = j + 1; k < end; ++k)
                dropped[bends[k]] = 1;
            j = end;
        }
        else
        {
            // Advances by one only, since a later bend on the same tick may still start a run.
            ++j;
        }
    }

    CcLane result;
    result.reserve(copy.size());
    for (std::size_t k = 0; k < copy.size(); ++k)
        if (! dropped[k])
            result.push_back(copy[k]);
    return result;
}
}
