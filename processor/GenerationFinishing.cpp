/*
 * Finishes the velocities of a generated score and hands a completed run over to the processor.
 * The accent and fade passes change the score in place, finding the sections on a bar grid.
 * finishGeneration holds the state lock throughout: it first takes the outcome into the members,
 * then derives a texture level from the new quality, which picks the sounds and scales the gains.
 * The report and the MIDI file come last because they read that result.
 */
#include "processor/GenerationFinishing.h"

#include "engine/Catalogues.h"
#include "engine/Evaluation.h"
#include "processor/GenerationDriver.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include <algorithm>
#include <array>
#include <future>

using namespace daw;
using namespace tessaran;

namespace tessaran
{
//==============================================================================
// The finishing passes

namespace
{
/** First bar index of every section and of the end, sections at least one bar long. */
std::vector<int> sectionFirstBars(const engine::Form& form)
{
    // Bars of 4, 8 and 0 give 0, 4, 12, 13: one entry more than sections, the last being the end.
    // An empty form gives a single 0.
    std::vector<int> firstBars;
    firstBars.reserve(form.sections.size() + 1);
    int bar = 0;
    firstBars.push_back(bar);
    for (const auto& section : form.sections)
    {
        bar += std::max(1, section.bars);
        firstBars.push_back(bar);
    }
    return firstBars;
}
}

void applySectionAccents(engine::Score& score, const engine::Form& form, const engine::BarGrid& grid)
{
    const auto firstBars = sectionFirstBars(form);
    for (size_t i = 0; i < form.sections.size(); ++i)
    {
        const int s = grid.barStart(firstBars[i]);
        const int lift = i == 0 ? 4 : 8;
        for (auto& part : score)
            for (auto& note : part)
                if (note.start == s)
                    note.velocity = std::min(note.velocity + lift, 127);
    }
}

void applyFinalFade(engine::Score& score, const engine::Form& form, const engine::BarGrid& grid, int ticksPerBar)
{
    // Without sections the end would be the grid's first bar line, and the test below would take
    // in every note that ends after it.
    if (form.sections.empty())
        return;
    const auto firstBars = sectionFirstBars(form);
    const long long e = grid.barStart(firstBars.back());
    // The end of a note decides, not its start. With e = 30720 and 1920 ticks per bar the limit is
    // 28800, so a note of 480 ticks from 28320 is lowered too.
    const long long fadeFrom = e - ticksPerBar;
    for (auto& part : score)
        for (auto& note : part)
            if (static_cast<long long>(note.start) + note.duration >= fadeFrom)
                note.velocity = std::max(note.velocity - 6, 30);
}

int finishingTextureLevel(int textureTarget, const engine::ArrangementQuality& quality) noexcept
{
    // A target of 0 or more overrides the measured result. The limits below match those of the
    // texture word in qualityLine (tutti, balanced, air), so change both together.
    if (textureTarget >= 0)
        return textureTarget;
    if (quality.polifonia >= 0.72)
        return 2;
    if (quality.polifonia > 0.42)
        return 1;
    return 0;
}

AutomaticLayer automaticLayerFor(int part) noexcept
{
    static constexpr AutomaticLayer table[engine::numPitchedParts] = {
        { 26, 0.22 }, { 19, 0.18 }, { 22, 0.16 }, { 25, 0.14 }, { 29, 0.20 }, { 27, 0.18 }, { 31, 0.16 }, { 40, 0.0 },
        { 40, 0.0 },  { 39, 0.12 }, { 12, 0.20 }, { 12, 0.16 }, { 4, 0.12 },  { 6, 0.14 },  { 13, 0.18 }, { 10, 0.20 },
        { 12, 0.10 }, { 26, 0.15 }, { 15, 0.18 }, { 20, 0.12 }, { 23, 0.12 }, { 1, 0.10 },  { 39, 0.14 }, { 0, 0.10 },
    };
    if (part >= 0 && part < engine::numPitchedParts)
        return table[part];
    return {};
}

bool usesChamberStrings(int style) noexcept { return style == 1 || style == 8 || style == 9 || style == 11; }

double textureGainFactor(int level) noexcept
{
    if (level == 2)
        return 0.82;
    if (level == 0)
        return 1.12;
    return 1.0;
}

double brassGainFactor(double claridad) noexcept
{
    // A claridad of 0.7 or more gives 0.3. Below that the gain grows: 0.5 gives m = 0.2 and 0.36,
    // 0 gives m = 0.7 and 0.51.
    const double m = std::max(0.7 - claridad, 0.0);
    return 0.6 * (1.0 - (1.0 - m) * 0.5);
}

double partGainFactor(int part, double brass) noexcept
{
    if (part < 0 || part >= engine::numParts)
        return 1.0;
    if (part <= 3)
        return 0.74;
    if (part <= 6)
        return brass;
    if (part <= 8)
        return 0.62;
    if (part == 9)
        return 0.7;
    if (part <= 12)
        return 0.88;
    if (part <= 14)
        return 0.82;
    if (part == 15)
        return 1.25;
    return 0.72;
}
} // namespace tessaran

//==============================================================================
// The driver's last stages

bool TessaranProcessor::finishGeneration(GenerationOutcome& outcome)
{
    const ScopedStateLock lock(stateLock);
    const GenerationRun& run = outcome.run;

    // A render of the piece being replaced stops.
    generationSerial.fetch_add(1, std::memory_order_acq_rel);

    // The run's settings and result become the processor's.
    generationSettings.tempo = outcome.tempo;
    // Copied, not moved: writeGenerationReport below still reads the form from run.
    currentForm = run.form;
    escalasObra = std::move(outcome.escalasObra);
    generationSettings.key = run.key;
    {
        // The audio thread follows the timeline's tempo during playback.
        const juce::ScopedLock playback(playbackLock);
        // This lock is taken inside the state lock; code taking the two in the opposite order
        // could deadlock with it.
        timeline = std::move(outcome.timeline);
    }
    score = std::move(outcome.score);
    ccLanes = std::move(outcome.lanes);
    quality = outcome.quality;
    placedImportedParts = std::move(outcome.placedImportedParts);
    placedImportedCount = static_cast<int>(placedImportedParts.size());

    // Needs the quality assigned above. Automatic sounds are set before the preload so that it
    // covers the new choice; the gains are applied whether sounds are automatic or not.
    const int level = finishingTextureLevel(generationSettings.textureTarget, quality);
    if (generationSettings.autoInstruments)
        applyAutomaticSounds(level);
    sampler.preloadPresetsInUse();
    applyPartGains(level);

    if (scoreNoteCount(score) == 0)
    {
        writeGenerationReport(run);
        return exportOrquestaMidi();
    }

    // "orquesta.mid" is written on a thread of its own while the report is written
    // here: both only read the result, and the writer takes no lock.
    auto pendingMidi = std::async(std::launch::async | std::launch::deferred, prepareOrquestaMidi());
    writeGenerationReport(run);
    // Waits for the file, or writes it on this thread if the library deferred the task, so the
    // outcome is known before the state lock is released.
    const juce::String written = pendingMidi.get();

    // A score with notes is a finished generation even when its MIDI file cannot be
    // written: the report says so, and the caller (variations included) goes on.
    lastOrquestaPath = written;
    if (written.isEmpty())
    {
        report += "\n";
        report += tr("Error al guardar");
        report += ": orquesta.mid\n";
    }
    return true;
}

void TessaranProcessor::applyAutomaticSounds(int level)
{
    for (int p = 0; p < engine::numParts; ++p)
        setPartPreset(p, sampler.resolvePreset(p, engine::defaultProgramForPart(p, generationSettings.style, level)));

    const bool chamberStrings = usesChamberStrings(generationSettings.style);
    if (chamberStrings)
    {
        setPartPreset(12, sampler.resolvePreset(12, 5));
        setPartPreset(13, sampler.resolvePreset(13, 7));
        setPartPreset(14, sampler.resolvePreset(14, 9));
    }

    for (int p = 0; p < engine::numParts; ++p)
    {
        const AutomaticLayer layer = automaticLayerFor(p);
        setPartMorph(p, sampler.resolvePreset(p, layer.instrumentId), static_cast<float>(layer.mix));
    }

    // Must follow the layer loop, which would otherwise put these layers back. Part 14 keeps its
    // layer, id 13 at 0.18.
    if (chamberStrings)
        for (int p : { 11, 12, 13 })
            setPartMorph(p, -1, 0.0f);
}

void TessaranProcessor::applyPartGains(int level)
{
    // Part 15, for example, gets 1.25 x 1.12 = 1.4 at level 0 and 1.25 x 0.82 = 1.025 at level 2.
    const double c = textureGainFactor(level);
    const double brass = brassGainFactor(quality.claridad);
    for (int p = 0; p < engine::numParts; ++p)
        sampler.setPartGain(p, static_cast<float>(partGainFactor(p, brass) * c));
}
