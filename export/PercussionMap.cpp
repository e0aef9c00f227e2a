/*
 * Holds the note tables for percussion and moves notes between them by row (instrument) and column
 * (hit kind). A pitch is looked up in its part's row of one map, and the column found selects the
 * note in another table. remapPercussionNotes does this in place when the user's map changes,
 * while samplerPercussionNote does it for one pitch. Both take the first matching column, so the
 * map passed in must be the one the notes were written with.
 */
#include "export/PercussionMap.h"

#include "engine/ArrangerPercussion.h"

#include <cstddef>

namespace daw
{
// The default map is the arranger's own table: one copy for the engine and the export.
MapaPercusion defaultMapaPercusion() noexcept { return engine::defaultPercussionNoteMap(); }

// Rows follow the part order and columns the hit kinds. Notes may repeat within a row, because
// samplerPercussionNote searches only the user's map and reads this table by index.
MapaPercusion samplerPercussionNotes() noexcept
{
    return { { { 36, 37, 36, 36, 37 },
               { 40, 38, 40, 38, 39 },
               { 50, 51, 49, 51, 50 },
               { 50, 51, 49, 51, 50 },
               { 62, 63, 64, 65, 53 },
               { 52, 52, 53, 53, 54 },
               { 45, 45, 45, 44, 41 },
               { 59, 60, 59, 60, 43 },
               { 45, 45, 45, 59, 42 },
               { 45, 45, 45, 45, 41 },
               { 57, 57, 55, 56, 58 },
               { 67, 68, 69, 69, 68 } } };
}

MapaPercusion generalMidiPercussionNotes() noexcept
{
    // Columns: direct, strong, muted, rim, roll. 35/36 bass drums, 37 side stick, 38 snare,
    // 41/45 low toms, 48/50 high toms, 42/44/46 closed, pedal and open hi-hat, 49/57 crash
    // cymbals, 51/53/59 ride (53 its bell), 52 Chinese cymbal (the nearest to a tam-tam),
    // 54 tambourine (a shaken roll), 55 splash, 80/81 muted and open triangle.
    return { { { 36, 36, 35, 36, 35 },
               { 38, 38, 37, 37, 38 },
               { 48, 50, 48, 50, 48 },
               { 45, 41, 45, 41, 45 },
               { 42, 42, 44, 42, 42 },
               { 46, 46, 44, 46, 46 },
               { 49, 57, 49, 55, 49 },
               { 51, 51, 51, 53, 59 },
               { 57, 57, 55, 53, 57 },
               { 49, 57, 55, 49, 49 },
               { 81, 81, 80, 81, 54 },
               { 52, 52, 52, 52, 52 } } };
}

const char* percussionHitKindName(int column) noexcept
{
    static const char* const names[percussionHitKindCount] = { "Golpe directo", "Golpe fuerte", "Golpe muteado",
                                                               "Golpe en el borde", "Redoble" };
    return (column >= 0 && column < percussionHitKindCount) ? names[column] : "";
}

bool isMapaPercusionInRange(const MapaPercusion& map) noexcept
{
    for (const auto& row : map)
        for (int note : row)
            if (note < 0 || note > 127)
                return false;
    return true;
}

MapaPercusion normaliseMapaPercusion(const MapaPercusion& map) noexcept { return engine::normalisePercussionNoteMap(map); }

void remapPercussionNotes(engine::Score& score, const MapaPercusion& oldMap, const MapaPercusion& newMap)
{
    for (int r = 0; r < percussionInstrumentCount; ++r)
    {
        // A score with fewer parts is accepted: the loop ends at the first percussion part it
        // lacks.
        const auto part = static_cast<std::size_t>(engine::firstPercussionPart + r);
        if (part >= score.size())
            break;
        for (auto& note : score[part])
            for (int k = 0; k < percussionHitKindCount; ++k)
                if (note.pitch == oldMap[(std::size_t) r][(std::size_t) k])
                {
                    // Leaving the column loop here keeps a note from being moved twice. With old
                    // row 36, 38 and new row 38, 40, a 36 becomes 38; without the break it would
                    // then match column 1 and end as 40.
                    note.pitch = newMap[(std::size_t) r][(std::size_t) k];
                    break;
                }
    }
}

int samplerPercussionNote(const MapaPercusion& map, int part, int pitch) noexcept
{
    return samplerPercussionNote(map, part, pitch, samplerPercussionNotes());
}

int samplerPercussionNote(const MapaPercusion& map, int part, int pitch, const MapaPercusion& sampler) noexcept
{
    const int r = part - engine::firstPercussionPart;
    if (r < 0 || r >= percussionInstrumentCount)
        return pitch;
    for (int k = 0; k < percussionHitKindCount; ++k)
        if (map[(std::size_t) r][(std::size_t) k] == pitch)
            return sampler[(std::size_t) r][(std::size_t) k];
    // A pitch that is not in the row still sounds, as the instrument's direct hit.
    return sampler[(std::size_t) r][0];
}

MapaPercusionChange applyMapaPercusion(const MapaPercusion& current, const MapaPercusion& requested, engine::Score& score,
                                       std::vector<engine::Score>& variations)
{
    MapaPercusionChange change;
    // Only the range decides. A requested map with repeated notes inside 0..127 is kept as it is,
    // and notes of the repeated columns then count as the earlier column in later lookups.
    change.corrected = ! isMapaPercusionInRange(requested);
    change.stored = change.corrected ? normaliseMapaPercusion(requested) : requested;
    // Notes move to the stored map, not the requested one, so they agree with what is returned.
    // The caller has to keep `change.stored` as its current map, or the next change will search
    // for the wrong pitches.
    remapPercussionNotes(score, current, change.stored);
    for (auto& variation : variations)
        remapPercussionNotes(variation, current, change.stored);
    return change;
}

std::int64_t scoreNoteCount(const engine::Score& score) noexcept
{
    std::int64_t count = 0;
    for (const auto& list : score)
        count += static_cast<std::int64_t>(list.size());
    return count;
}
} // namespace daw
