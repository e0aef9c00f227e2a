#pragma once
/*  Variations: what a stored variation needs beside its score, lanes, quality
    and report, and the texts and choices of the variation list.

    VariationContext     the form, timeline, tempo, key, per-section scales,
                         placed imported parts and sounds one variation was
                         generated with; activating the variation brings them
                         back with its score, so that what plays and what is
                         exported belong together
    ResultSlot /         the two results of the A/B comparison
    ResultPair
    variationPercent     a total quality as the whole percentage the list shows
    bestVariationIndex   the first variation with the highest total
    scoreFingerprint     which score a context was recorded with
    variationListText    the "Variaciones generadas" list appended to the report
    stripVariationLists  a report without the lists appended to its end

    The processor keeps one VariationContext per variation in
    TessaranProcessor::variationContexts, index for index with the four
    variation lists; its operations (generateVariations, activateVariation,
    toggleAB ...) are in Variations.cpp, and the A/B pair in
    TessaranProcessor::abPair. Free functions over values; any thread.
    Its functions are in namespace tessaran.
*/
#include "engine/ArrangementQuality.h"
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/MusicRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/** The settings of one generation run that belong to its result. */
struct VariationContext
{
    bool recorded = false;              ///< false: unknown; activation keeps the current settings
    std::uint64_t scoreFingerprint = 0; ///< scoreFingerprint of the score it belongs to
    engine::Form form;
    engine::FormTimeline timeline;
    int tempo = 112;
    int key = 0;
    std::vector<int> escalasObra;
    int placedImportedCount = 0;
    std::vector<int> placedImportedParts;
    std::array<int, engine::numParts> partPreset {};
    std::array<int, engine::numParts> partMorphPreset {};
    std::array<float, engine::numParts> partMorphMix {};
    std::array<float, engine::numParts> partGain {};
};

/** One result of the A/B pair: its score, lanes and report, and the settings it was
    generated with. */
struct ResultSlot
{
    engine::Score score;
    engine::CcLanes lanes;
    std::string report;
    VariationContext context;
};

/** The A/B comparison: the result before the latest generation (A) and, while A is shown,
    the newer one (B), which the processor's score holds otherwise. */
struct ResultPair
{
    ResultSlot a;
    ResultSlot b;
    bool hasA = false;     ///< a generation replaced an earlier result
    bool showingA = false; ///< the score shown is A's, and B waits in `b`
};

namespace tessaran
{
/** A hash of every note of `score`, to tell whether a context belongs to a stored score
    (a list replaced by a project load keeps no stale context alive). */
std::uint64_t scoreFingerprint(const engine::Score& score) noexcept;

/** total x 100 rounded half up (0.8351 -> 84, 0.8349 -> 83); 0 for a non-finite total. */
int variationPercent(double total) noexcept;

/** The index of the first quality with the highest total (a later one wins only when
    strictly higher); -1 for an empty list. Non-finite totals never win. */
int bestVariationIndex(const std::vector<engine::ArrangementQuality>& qualities) noexcept;

/** tr("\n\nVariaciones generadas:\n"), then per variation "  * " (the active one) or four
    blanks, tr("variacion "), its number from 1, tr("   calidad "), its percentage, "%\n". */
std::string variationListText(const std::vector<engine::ArrangementQuality>& qualities, int activeIndex);

/** `report` without the variation lists (in either language) that end it. */
std::string stripVariationLists(const std::string& report);
} // namespace tessaran
