// The undo history of TessaranProcessor: full snapshots of the project,
// oldest first, bounded by count and by an estimate of their memory.
#include "processor/TessaranProcessor.h"

#include "engine/LearnedStyleModel.h"

#include <algorithm>

namespace
{
constexpr size_t maxUndoSteps = 16;
// 0x1800000 is 25,165,824 bytes, or 24 MiB, and is weighed against the sums of
// estimateSnapshotSize, not against measured memory.
constexpr std::int64_t maxUndoBytes = 0x1800000;
constexpr juce::uint32 mergeWindowMs = 900;

// Decides whether undo reports a change of the learned style. A difference outside these four
// tables does not count as one.
bool sameLearnedCounts(const engine::LearnedStyleModel::Tables& a, const engine::LearnedStyleModel::Tables& b)
{
    return a.noteCount == b.noteCount && a.intervalCounts == b.intervalCounts && a.durationTransitions == b.durationTransitions
           && a.pitchClassTotals == b.pitchClassTotals;
}

// A fixed 1400 bytes plus a flat cost per element: 24 for a note, 16 for a lane entry. 1000 melody
// notes and one lane of 500 entries give 1400 + 24000 + 8000 = 33400. Text such as the report adds
// nothing.
std::int64_t estimateSnapshotSize(const UndoSnapshot& s)
{
    std::int64_t size = 1400;
    for (const auto& part : s.score)
        size += 24 * static_cast<std::int64_t>(part.size());
    for (const auto& lane : s.ccLanes)
        size += 16 * static_cast<std::int64_t>(lane.size());
    size += 24 * static_cast<std::int64_t>(s.melodyNotes.size());
    for (const auto& imported : s.importedParts)
        size += 24 * static_cast<std::int64_t>(imported.notes.size());
    return size;
}
}

// Call it before changing the project, since the snapshot is the state undo returns to. False
// means the push was merged: nothing is stored and the earlier snapshot stays the way back.
bool TessaranProcessor::pushUndo(const juce::String& label, bool mergeRepeats)
{
    const ScopedStateLock lock(stateLock);

    const juce::uint32 now = undoClock ? undoClock() : juce::Time::getMillisecondCounter();
    // A step recorded less than 900 ms ago under the same label absorbs the push.
    if (mergeRepeats && undoLastLabel.isNotEmpty() && label == undoLastLabel && now >= undoLastPushTime
        && now - undoLastPushTime < mergeWindowMs)
        return false;

    // A merged push returns before this point, so the window runs from the last recorded step and
    // is not extended. With one label, pushes at 0, 500 and 1000 ms record, merge and record.
    undoLastLabel = label;
    undoLastPushTime = now;

    UndoSnapshot s;
    s.label = label;
    s.melodyNotes = melody.notes;
    // The order is a contract: restoreUndoSnapshot reads these seven values back by index, 0 for
    // ppq to 6 for timeDen.
    s.melodyInfo = { melody.ppq, melody.beats, melody.bars, melody.scale, melody.root, melody.timeNum, melody.timeDen };
    s.importedParts = importedParts;
    s.editedForm = formEdit;
    s.formEditActive = formEditActive;
    s.generation = generationSettings;
    s.midiInputTrack = midiInputTrack.load();
    s.score = score;
    s.ccLanes = ccLanes;
    s.report = report;
    s.activeVariation = activeVariation;
    for (int p = 0; p < engine::numParts; ++p)
    {
        const auto i = static_cast<size_t>(p);
        s.partPreset[i] = sampler.getPartPreset(p);
        s.partMorphPreset[i] = sampler.getPartMorphPreset(p);
        s.partMorphMix[i] = sampler.getPartMorphMix(p);
        s.partArticulation[i] = sampler.getPartArticulation(p);
        s.partGain[i] = sampler.getPartGain(p);
    }
    s.bounce = bounceSettings;
    s.percussionMap = mapaPercusion;
    s.generatedForm = currentForm;
    s.timeline = timeline;
    s.escalasObra = escalasObra;
    s.quality = quality;
    s.learnedStyle = engine::LearnedStyleModel::instance().tables();
    // Needs the filled containers, so it comes after every copy. The stored figure is what
    // trimming and undo later subtract, which keeps undoTotalSize equal to the sum over the
    // history.
    s.sizeEstimate = estimateSnapshotSize(s);

    undoTotalSize += s.sizeEstimate;
    undoSnapshots.push_back(std::move(s));
    ++undoSerial;

    // Drops the oldest steps first. The 17th snapshot pushes out the first, but the byte limit
    // never removes the last one left, so even an oversized step can be undone.
    while (undoSnapshots.size() > maxUndoSteps || (undoTotalSize > maxUndoBytes && undoSnapshots.size() >= 2))
    {
        undoTotalSize -= undoSnapshots.front().sizeEstimate;
        undoSnapshots.erase(undoSnapshots.begin());
    }
    return true;
}

bool TessaranProcessor::undo() { return restoreUndoSnapshot(); }

bool TessaranProcessor::restoreUndoSnapshot()
{
    if (undoSnapshots.empty())
        return false;

    const ScopedStateLock lock(stateLock);
    // Asked again under the lock, because another thread may have taken the last snapshot during
    // the wait, and back() on an empty container is undefined.
    if (undoSnapshots.empty())
        return false;

    UndoSnapshot s = std::move(undoSnapshots.back());
    undoSnapshots.pop_back();
    ++undoSerial;
    undoTotalSize -= s.sizeEstimate;

    melody.notes = std::move(s.melodyNotes);
    melody.ppq = s.melodyInfo[0];
    melody.beats = s.melodyInfo[1];
    melody.bars = s.melodyInfo[2];
    melody.scale = s.melodyInfo[3];
    melody.root = s.melodyInfo[4];
    melody.timeNum = s.melodyInfo[5];
    melody.timeDen = s.melodyInfo[6];
    importedParts = std::move(s.importedParts);
    formEdit = std::move(s.editedForm);
    formEditActive = s.formEditActive;
    applyGenerationSettings(s.generation); // switches learning as the project reader does
    auto& learnedModel = engine::LearnedStyleModel::instance();
    // Compared before restoreCounts overwrites the model; afterwards the two sides would match and
    // the change would go unreported.
    const bool learnedChanged = ! sameLearnedCounts(learnedModel.tables(), s.learnedStyle);
    learnedModel.restoreCounts(s.learnedStyle);
    midiInputTrack.store(s.midiInputTrack);
    score = std::move(s.score);
    ccLanes = std::move(s.ccLanes);
    report = std::move(s.report);
    bounceSettings = std::move(s.bounce);
    mapaPercusion = s.percussionMap;

    // The score comes back with the record of the generation it belongs to.
    currentForm = std::move(s.generatedForm);
    escalasObra = std::move(s.escalasObra);
    quality = s.quality;
    {
        // Held only for this assignment, inside the state lock, because the audio thread follows
        // the timeline during playback.
        const juce::ScopedLock playback(playbackLock);
        timeline = std::move(s.timeline);
    }

    // The variations themselves are not recorded: an index past today's list means none.
    const size_t variations = std::min(
        { variationScores.size(), variationLanes.size(), variationQualities.size(), variationReports.size() });
    // The shortest of the four lists sets the limit: a recorded index 3 survives with four
    // variations and becomes -1 with three.
    activeVariation = (s.activeVariation >= 0 && static_cast<size_t>(s.activeVariation) < variations) ? s.activeVariation : -1;

    for (int p = 0; p < engine::numParts; ++p)
    {
        const auto i = static_cast<size_t>(p);
        sampler.setPartPreset(p, s.partPreset[i]);
        sampler.setPartMorph(p, s.partMorphPreset[i], s.partMorphMix[i]);
        sampler.setPartArticulation(p, s.partArticulation[i]);
        sampler.setPartGain(p, s.partGain[i]);
    }

    // Both sides of the comparison belong to the state just left. With hasA false, toggleAB
    // refuses until a new result is stored as A.
    abPair.hasA = false;
    abPair.showingA = false;

    // The next edit always records a step of its own.
    undoLastLabel = juce::String();

    // The callbacks come last, so they see the whole restored state, and they run with stateLock
    // still held.
    if (learnedChanged && onLearnedStyleChanged)
        onLearnedStyleChanged();
    if (onUndoRestored)
        onUndoRestored();
    return true;
}

juce::String TessaranProcessor::getUndoLabel() const
{
    return undoSnapshots.empty() ? juce::String() : undoSnapshots.back().label;
}
