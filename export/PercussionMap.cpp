#include "export/PercussionMap.h"

#include "engine/ArrangerPercussion.h"

#include <cstddef>

// The default map is the arranger's own table: one copy for the engine and the export.
MapaPercusion defaultMapaPercusion() noexcept { return engine::defaultPercussionNoteMap(); }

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

MapaPercusion normaliseMapaPercusion(const MapaPercusion& map) noexcept
{
    return engine::normalisePercussionNoteMap(map);
}

void remapPercussionNotes(engine::Score& score, const MapaPercusion& oldMap, const MapaPercusion& newMap)
{
    for (int r = 0; r < percussionInstrumentCount; ++r)
    {
        const auto part = static_cast<std::size_t>(engine::firstPercussionPart + r);
        if (part >= score.size())
            break;
        for (auto& note : score[part])
            for (int k = 0; k < percussionHitKindCount; ++k)
                if (note.pitch == oldMap[(std::size_t) r][(std::size_t) k])
                {
                    note.pitch = newMap[(std::size_t) r][(std::size_t) k];
                    break;
                }
    }
}

int samplerPercussionNote(const MapaPercusion& map, int part, int pitch) noexcept
{
    const int r = part - engine::firstPercussionPart;
    if (r < 0 || r >= percussionInstrumentCount)
        return pitch;
    const auto sampler = samplerPercussionNotes();
    for (int k = 0; k < percussionHitKindCount; ++k)
        if (map[(std::size_t) r][(std::size_t) k] == pitch)
            return sampler[(std::size_t) r][(std::size_t) k];
    return sampler[(std::size_t) r][0];
}

MapaPercusionChange applyMapaPercusion(const MapaPercusion& current, const MapaPercusion& requested,
                                       engine::Score& score, std::vector<engine::Score>& variations)
{
    MapaPercusionChange change;
    change.corrected = ! isMapaPercusionInRange(requested);
    change.stored = change.corrected ? normaliseMapaPercusion(requested) : requested;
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
