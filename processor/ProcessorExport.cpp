// The processor's DAW export services: the percussion map setter, the export
// options of the current project, the DAW track plan and the three MIDI file
// exports. Message thread; each takes the state lock for its whole run (the
// audio thread never takes it) and hands copies to the export functions.
#include "processor/TessaranProcessor.h"

#include "engine/Catalogues.h"
#include "engine/Scales.h"
#include "export/ExportFolder.h"
#include "export/MidiExports.h"
#include "export/PercussionMap.h"
#include "processor/Catalogue.h"
#include "translation/Translation.h"

using namespace daw;
using namespace tessaran;

namespace
{
/** The 36 part names as the tracks show them, translated, as UTF-8. */
std::vector<std::string> translatedPartNames()
{
    // The index in this list is the part number, so the order must stay that of engine::partName.
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(engine::numParts));
    for (int part = 0; part < engine::numParts; ++part)
    {
        const auto spanish = engine::partName(part);
        names.emplace_back(tr(spanish.c_str()));
    }
    return names;
}

// The same translated folder name as in bounceGuideFile, so the guide and the MIDI exports share a
// folder.
juce::File tessaranExportFolder() { return exportFolder(trString("Tessaran")); }

/** What the export timing is built from; the caller holds the state lock. */
ExportTimingSource timingSourceOf(const TessaranProcessor& p)
{
    // The melody gives the resolution, metre and its own mode; tempo and key come from the
    // generation settings, and the sections from the timeline.
    ExportTimingSource source;
    source.melodyPpq = p.melody.ppq;
    source.melodyNumerator = p.melody.timeNum;
    source.melodyDenominator = p.melody.timeDen;
    source.melodyMinor = engine::isMinorScale(p.melody.scale);
    source.tempo = p.generationSettings.tempo;
    source.key = p.generationSettings.key;
    source.piece = p.timeline;
    // One flag per entry of escalasObra, in its order: minor, major, minor becomes 1, 0, 1.
    source.sectionMinor.reserve(p.escalasObra.size());
    for (const int scale : p.escalasObra)
        source.sectionMinor.push_back(engine::isMinorScale(scale) ? 1 : 0);
    return source;
}
}

//==============================================================================
MapaPercusion TessaranProcessor::setMapaPercusion(const MapaPercusion& map)
{
    // Replaces the map and carries the notes already written over to it. The map kept is the one
    // applyMapaPercusion returns, which may differ from the one asked for, so callers should use
    // the returned value.
    const ScopedStateLock lock(stateLock);
    const auto change = applyMapaPercusion(mapaPercusion, map, score, variationScores);
    // The kept A/B results play and export with the same map as the current one.
    remapPercussionNotes(abPair.a.score, mapaPercusion, change.stored);
    // Both A/B remaps need the old map to recognise the notes, so mapaPercusion may only be
    // overwritten after them. Assigned earlier, old and new would be equal and the kept scores
    // would stay on the old notes.
    remapPercussionNotes(abPair.b.score, mapaPercusion, change.stored);
    mapaPercusion = change.stored;
    // Counts only the calls in which the requested map was corrected, not every change of map.
    if (change.corrected)
        ++percussionMapCorrections;
    return mapaPercusion;
}

//==============================================================================
MidiExportOptions TessaranProcessor::snapshotExportOptions(const juce::String& title) const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));

    // timingSourceOf takes no lock of its own and relies on the one held here.
    return pieceExportOptions(timingSourceOf(*this), title.toStdString());
}

// Starts from the plain piece options and adds the bounce plan to them in place. The lock is taken
// again inside a caller's hold, as in planDawTracks, where the outer hold makes both steps read
// one state.
MidiExportOptions TessaranProcessor::makeBounceExportOptions(const juce::String& title) const
{
    auto options = snapshotExportOptions(title);
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    addBouncePlan(options, bounceSettings, generationSettings.fullOrchestra, timeline);
    return options;
}

std::vector<DawTrack> TessaranProcessor::planDawTracks() const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    return buildDawTracks(score, translatedPartNames(), ccLanes, makeBounceExportOptions("bounce"), tr);
}

//==============================================================================
bool TessaranProcessor::exportOrquestaMidi()
{
    const ScopedStateLock lock(stateLock);
    juce::File written;
    if (! ::exportOrquestaMidi(tessaranExportFolder(), score, ccLanes, translatedPartNames(), makeBounceExportOptions("Tessaran"),
                               tr, written))
        return false;
    // Set only after a successful write, so a failed export keeps the path of the previous one.
    lastOrquestaPath = written.getFullPathName();
    return true;
}

// Splits the export in two: folder, names and options are settled now, and the file is written
// when the returned function is called. That function gives the written path, or an empty string
// on failure, and leaves lastOrquestaPath alone.
std::function<juce::String()> TessaranProcessor::prepareOrquestaMidi() const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    auto folder = tessaranExportFolder();
    auto names = translatedPartNames();
    auto options = makeBounceExportOptions("Tessaran");
    return [this, folder, names = std::move(names), options = std::move(options)] {
        juce::File written;
        if (! ::exportOrquestaMidi(folder, score, ccLanes, names, options, tr, written))
            return juce::String();
        return written.getFullPathName();
    };
}

bool TessaranProcessor::exportPartMidi(int part)
{
    const ScopedStateLock lock(stateLock);
    // The range tests must precede the lookup, which would otherwise index outside the score. With
    // an empty score every part is refused, and a part without notes writes no file.
    if (part < 0 || static_cast<size_t>(part) >= score.size() || score[static_cast<size_t>(part)].empty())
        return false;

    juce::File written;
    // The whole score goes in with the part number, and the part's label serves as the title of
    // the options.
    if (! ::exportPartMidi(tessaranExportFolder(), part, score, ccLanes, translatedPartNames(),
                           makeBounceExportOptions(partLabel(part)), tr, written))
        return false;
    lastPistaPath = written.getFullPathName();
    return true;
}

bool TessaranProcessor::exportBaseMelodyMidi()
{
    const ScopedStateLock lock(stateLock);
    // Without a melody there is nothing to write, and the last path stays as it was.
    if (melody.notes.empty())
        return false;

    juce::File written;
    // Uses the same timing source as the piece exports but never goes through addBouncePlan, so
    // the bounce settings play no role here.
    if (! ::exportBaseMelodyMidi(tessaranExportFolder(), melody.notes,
                                 baseMelodyExportOptions(timingSourceOf(*this), tr("Melodia base")), written))
        return false;
    // Shared with exportPartMidi: it holds the path of whichever of the two exports last
    // succeeded.
    lastPistaPath = written.getFullPathName();
    return true;
}
