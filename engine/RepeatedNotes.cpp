/*
 * Finds repeats through a sorted list of indices rather than by sorting the notes, so the note
 * list keeps its own order and is compacted in one pass.
 */
#include "engine/RepeatedNotes.h"

#include <algorithm>
#include <cstddef>
#include <tuple>

namespace engine
{
int removeRepeatedNotes(NoteList& notes)
{
    const std::size_t n = notes.size();
    if (n < 2)
        return 0;

    // Indices ordered by start, pitch and list position: a repeat follows the
    // first note of its pitch and start directly.
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = i;
    // The index as last key makes the order total, so the earliest note in the list leads its
    // group and is the one kept.
    std::sort(order.begin(), order.end(), [&notes](std::size_t a, std::size_t b) {
        return std::tie(notes[a].start, notes[a].pitch, a) < std::tie(notes[b].start, notes[b].pitch, b);
    });

    std::vector<char> repeated(n, 0);
    int removed = 0;
    for (std::size_t k = 1; k < n; ++k)
    {
        const Note& previous = notes[order[k - 1]];
        const Note& current = notes[order[k]];
        if (previous.start == current.start && previous.pitch == current.pitch)
        {
            repeated[order[k]] = 1;
            ++removed;
        }
    }
    if (removed == 0)
        return 0;

    // kept never runs ahead of i, so no note is overwritten before it has been read.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (! repeated[i])
            notes[kept++] = notes[i];
    notes.resize(kept);
    return removed;
}

int removeRepeatedNotes(Score& score)
{
    int removed = 0;
    for (auto& part : score)
        removed += removeRepeatedNotes(part);
    return removed;
}
}
