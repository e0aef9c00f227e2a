#include "processor/Variations.h"

#include "processor/GenerationDriver.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include <cmath>
#include <cstring>
#include <future>

using namespace tessaran;

namespace
{
constexpr const char* listHeading = "\n\nVariaciones generadas:\n";
constexpr int minVariations = 2;
constexpr int maxVariations = 6;
constexpr std::uint32_t seedStep = 7919;

/** The English text of a table key, or none. */
const char* englishOf(const char* spanish)
{
    const auto* table = translationTable();
    for (std::size_t i = 0; i < translationTableSize(); ++i)
        if (std::strcmp(table[i].spanish, spanish) == 0)
            return table[i].english;
    return nullptr;
}

/** True when `tail` is nothing but variation lines ("  * " or four blanks ... "%\n"). */
bool isVariationLines(const std::string& tail)
{
    std::size_t at = 0;
    while (at < tail.size())
    {
        const auto end = tail.find('\n', at);
        if (end == std::string::npos)
            return false;
        const auto line = tail.substr(at, end - at);
        const bool prefixed = line.rfind("  * ", 0) == 0 || line.rfind("    ", 0) == 0;
        if (! prefixed || line.size() < 5 || line.back() != '%')
            return false;
        at = end + 1;
    }
    return true;
}

/** The current settings, recorded for `result`, the score they belong to. */
VariationContext captureContext(const TessaranProcessor& p, const engine::Score& result)
{
    VariationContext c;
    c.recorded = true;
    c.scoreFingerprint = scoreFingerprint(result);
    c.form = p.currentForm;
    c.timeline = p.timeline;
    c.tempo = p.generationSettings.tempo;
    c.key = p.generationSettings.key;
    c.escalasObra = p.escalasObra;
    c.placedImportedCount = p.placedImportedCount;
    c.placedImportedParts = p.placedImportedParts;
    for (int part = 0; part < engine::numParts; ++part)
    {
        const auto i = static_cast<size_t>(part);
        c.partPreset[i] = p.sampler.getPartPreset(part);
        c.partMorphPreset[i] = p.sampler.getPartMorphPreset(part);
        c.partMorphMix[i] = p.sampler.getPartMorphMix(part);
        c.partGain[i] = p.sampler.getPartGain(part);
    }
    return c;
}

void applyContext(TessaranProcessor& p, const VariationContext& c)
{
    if (! c.recorded)
        return;

    p.currentForm = c.form;
    {
        // The audio thread follows the timeline's tempo during playback.
        const juce::ScopedLock playback(p.playbackLock);
        p.timeline = c.timeline;
    }
    p.generationSettings.tempo = c.tempo;
    p.generationSettings.key = c.key;
    p.escalasObra = c.escalasObra;
    p.placedImportedCount = c.placedImportedCount;
    p.placedImportedParts = c.placedImportedParts;
    for (int part = 0; part < engine::numParts; ++part)
    {
        const auto i = static_cast<size_t>(part);
        p.setPartPreset(part, c.partPreset[i]);
        p.setPartMorph(part, c.partMorphPreset[i], c.partMorphMix[i]);
        p.sampler.setPartGain(part, c.partGain[i]);
    }
    p.sampler.preloadPresetsInUse();
}

/** The result shown now, with the settings it was generated with: one side of the A/B pair. */
ResultSlot currentResult(const TessaranProcessor& p) { return { p.score, p.ccLanes, p.report, captureContext(p, p.score) }; }

/** Shows one side of the A/B pair: its score, lanes and report, on its own settings. */
void showResult(TessaranProcessor& p, const ResultSlot& slot)
{
    p.score = slot.score;
    p.ccLanes = slot.lanes;
    p.report = slot.report;
    applyContext(p, slot.context);
}

/** Everything a failed variation set puts back. */
struct VariationBackup
{
    engine::Score score;
    engine::CcLanes lanes;
    engine::ArrangementQuality quality;
    std::string report;
    VariationContext context;
    std::vector<engine::Score> scores;
    std::vector<engine::CcLanes> lanesList;
    std::vector<engine::ArrangementQuality> qualities;
    std::vector<std::string> reports;
    std::vector<VariationContext> contexts;
    int activeVariation = -1;
};
}

namespace tessaran
{
//==============================================================================
std::uint64_t scoreFingerprint(const engine::Score& score) noexcept
{
    // FNV-1a over the part count and every field of every note.
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](std::int64_t value) {
        for (int byte = 0; byte < 8; ++byte)
        {
            hash ^= static_cast<std::uint64_t>(value >> (byte * 8)) & 0xffu;
            hash *= 1099511628211ull;
        }
    };
    mix(static_cast<std::int64_t>(score.size()));
    for (const auto& part : score)
    {
        mix(static_cast<std::int64_t>(part.size()));
        for (const auto& note : part)
        {
            mix(note.pitch);
            mix(note.start);
            mix(note.duration);
            mix(note.velocity);
            mix(note.part);
            mix(note.articulation);
        }
    }
    return hash;
}

int variationPercent(double total) noexcept
{
    if (! std::isfinite(total))
        return 0;
    return static_cast<int>(std::floor(juce::jlimit(-1.0e6, 1.0e6, total) * 100.0 + 0.5));
}

int bestVariationIndex(const std::vector<engine::ArrangementQuality>& qualities) noexcept
{
    int best = qualities.empty() ? -1 : 0;
    bool found = false;
    double bestTotal = 0.0;
    for (size_t i = 0; i < qualities.size(); ++i)
    {
        const double total = qualities[i].total;
        if (std::isfinite(total) && (! found || total > bestTotal))
        {
            best = static_cast<int>(i);
            bestTotal = total;
            found = true;
        }
    }
    return best;
}

std::string variationListText(const std::vector<engine::ArrangementQuality>& qualities, int activeIndex)
{
    std::string text = tr(listHeading);
    for (size_t i = 0; i < qualities.size(); ++i)
    {
        text += static_cast<int>(i) == activeIndex ? "  * " : "    ";
        text += tr("variacion ");
        text += std::to_string(i + 1);
        text += tr("   calidad ");
        text += std::to_string(variationPercent(qualities[i].total));
        text += "%\n";
    }
    return text;
}

std::string stripVariationLists(const std::string& report)
{
    const char* english = englishOf(listHeading);
    std::string result = report;
    for (;;)
    {
        std::size_t cut = std::string::npos;
        std::size_t headingLength = 0;
        for (const char* heading : { listHeading, english })
        {
            if (heading == nullptr)
                continue;
            const auto at = result.rfind(heading);
            if (at != std::string::npos && (cut == std::string::npos || at > cut))
            {
                cut = at;
                headingLength = std::strlen(heading);
            }
        }
        if (cut == std::string::npos || ! isVariationLines(result.substr(cut + headingLength)))
            return result;
        result.erase(cut);
    }
}
} // namespace tessaran

//==============================================================================
void TessaranProcessor::storeResultAsA()
{
    const ScopedStateLock lock(stateLock);
    if (! score.empty())
    {
        abPair.a = currentResult(*this);
        abPair.hasA = true;
    }

    // The new result replaces what is shown: the comparison starts again from it.
    abPair.showingA = false;
    abPair.b = {};
}

void TessaranProcessor::clearVariations()
{
    const ScopedStateLock lock(stateLock);
    variationScores.clear();
    variationLanes.clear();
    variationQualities.clear();
    variationReports.clear();
    variationContexts.clear();
    activeVariation = -1;
}

bool TessaranProcessor::generateVariations(int count)
{
    const ScopedStateLock lock(stateLock);
    if (melody.notes.size() < 4)
        return false;

    const int n = juce::jlimit(minVariations, maxVariations, count);
    pushUndo(trString("variaciones"), false);
    storeResultAsA();

    VariationBackup backup;
    backup.score = score;
    backup.lanes = ccLanes;
    backup.quality = quality;
    backup.report = report;
    backup.context = captureContext(*this, score);
    backup.scores = std::move(variationScores);
    backup.lanesList = std::move(variationLanes);
    backup.qualities = std::move(variationQualities);
    backup.reports = std::move(variationReports);
    backup.contexts = std::move(variationContexts);
    backup.activeVariation = activeVariation;

    clearVariations();
    score.clear();
    ccLanes.clear();
    report.clear();
    quality = {};

    const auto base = static_cast<std::uint32_t>(variationClock ? variationClock() : juce::Time::currentTimeMillis());
    const auto seedOf = [base](int i) { return static_cast<std::int32_t>(base + static_cast<std::uint32_t>(i) * seedStep); };
    const auto keep = [this] {
        variationScores.push_back(score);
        variationLanes.push_back(ccLanes);
        variationQualities.push_back(quality);
        variationReports.push_back(report);
        variationContexts.push_back(captureContext(*this, score));
    };

    if (variationDriver)
    {
        for (int i = 0; i < n; ++i)
        {
            if (! variationDriver(seedOf(i)))
                break;
            keep();
        }
    }
    else
    {
        // The runs are independent of each other: each computes on its own thread
        // from one copy of the inputs and touches nothing of the processor, so no
        // lock is taken there. The results are taken over here, on this thread
        // under the state lock, one by one in seed order, exactly as in a row of
        // runGeneration calls (the report's project weight counts the variations
        // kept before it). Leaving the scope waits for any run still computing.
        const GenerationInputs inputs = captureGenerationInputs();
        std::vector<std::future<GenerationOutcome>> runs;
        runs.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            runs.push_back(std::async(std::launch::async | std::launch::deferred,
                                      [&inputs, seed = generationSeed(seedOf(i))] { return computeGeneration(inputs, seed); }));
        for (auto& run : runs)
        {
            GenerationOutcome outcome = run.get();
            if (! finishGeneration(outcome))
                break;
            keep();
        }
    }

    if (variationScores.empty())
    {
        score = std::move(backup.score);
        ccLanes = std::move(backup.lanes);
        quality = backup.quality;
        report = std::move(backup.report);
        applyContext(*this, backup.context);
        variationScores = std::move(backup.scores);
        variationLanes = std::move(backup.lanesList);
        variationQualities = std::move(backup.qualities);
        variationReports = std::move(backup.reports);
        variationContexts = std::move(backup.contexts);
        activeVariation = backup.activeVariation;
        return false;
    }

    activateVariation(bestVariationIndex(variationQualities));
    return true;
}

void TessaranProcessor::activateVariation(int index)
{
    const ScopedStateLock lock(stateLock);
    const int count = static_cast<int>(variationScores.size());
    if (index < 0 || index >= count || index == activeVariation)
        return;

    // Lists read from a project may be shorter than the score list.
    const auto size = static_cast<size_t>(count);
    if (variationLanes.size() < size)
        variationLanes.resize(size, engine::makeEmptyLanes());
    if (variationQualities.size() < size)
        variationQualities.resize(size);
    if (variationReports.size() < size)
        variationReports.resize(size);
    const auto at = static_cast<size_t>(index);

    // 1. The active variation takes back the current result; while A is shown the
    //    variation's own result waits in B, and A belongs to no variation.
    if (activeVariation >= 0 && activeVariation < count)
    {
        const auto old = static_cast<size_t>(activeVariation);

        variationScores[old] = abPair.showingA ? abPair.b.score : score;
        variationLanes[old] = abPair.showingA ? abPair.b.lanes : ccLanes;
        variationReports[old] = stripVariationLists(abPair.showingA ? abPair.b.report : report);
        variationQualities[old] = quality;
        if (variationContexts.size() < old + 1)
            variationContexts.resize(old + 1);
        variationContexts[old] = captureContext(*this, variationScores[old]);
    }

    if (abPair.showingA)
    {
        abPair.showingA = false;
        abPair.b.score.clear();
        abPair.b.lanes.clear();
        abPair.b.report.clear();
    }

    // 2. The chosen variation becomes current, with the settings it was generated with.
    score = variationScores[at];
    ccLanes = variationLanes[at];
    quality = variationQualities[at];
    if (at < variationContexts.size() && variationContexts[at].scoreFingerprint == scoreFingerprint(score))
        applyContext(*this, variationContexts[at]);
    activeVariation = index;

    // 3. Its own report and one list of all variations.
    report = stripVariationLists(variationReports[at]) + variationListText(variationQualities, index);
}

double TessaranProcessor::variationQuality(int index) const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    if (index < 0 || index >= static_cast<int>(variationScores.size()) || index >= static_cast<int>(variationQualities.size()))
        return 0.0;
    return variationQualities[static_cast<size_t>(index)].total;
}

bool TessaranProcessor::toggleAB()
{
    const ScopedStateLock lock(stateLock);
    if (! abPair.hasA)
        return false;

    // Each result plays and exports on the form, timeline, tempo and sounds it was
    // generated with, as a variation does.
    if (abPair.showingA)
    {
        showResult(*this, abPair.b);
        abPair.showingA = false;
    }
    else
    {
        abPair.b = currentResult(*this);
        showResult(*this, abPair.a);
        abPair.showingA = true;
    }
    return true;
}
