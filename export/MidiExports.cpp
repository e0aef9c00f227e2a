/*
 * Writes three kinds of MIDI file into a folder: the whole score, one part alone and the base
 * melody. Each export first refuses empty input, then shapes the score, lanes and options it needs
 * and hands them to one shared helper. That helper calls writeMidiFile and reports the target file
 * only on success.
 */
#include "export/MidiExports.h"

#include "export/MidiFileWriter.h"
#include "export/PercussionMap.h"

namespace daw
{
juce::String orquestaMidiFileName() { return "orquesta.mid"; }
juce::String partMidiFileName(int part) { return "pista_" + juce::String(part + 1) + ".mid"; }
juce::String baseMelodyMidiFileName() { return "melodia_base.mid"; }

namespace
{
bool writeInto(const juce::File& file, const engine::Score& score, const std::vector<std::string>& names,
               const engine::CcLanes& lanes, const MidiExportOptions& options, TextTranslator translate, juce::File& written)
{
    if (! writeMidiFile(file.getFullPathName().toStdString(), score, names, lanes, options, translate))
        return false;
    // Reached only after a successful write, so on failure the caller keeps its earlier value.
    written = file;
    return true;
}
}

bool exportOrquestaMidi(const juce::File& folder, const engine::Score& score, const engine::CcLanes& lanes,
                        const std::vector<std::string>& partNames, const MidiExportOptions& options, TextTranslator translate,
                        juce::File& written)
{
    if (score.empty() || scoreNoteCount(score) == 0)
        return false;
    return writeInto(folder.getChildFile(orquestaMidiFileName()), score, partNames, lanes, options, translate, written);
}

bool exportPartMidi(const juce::File& folder, int part, const engine::Score& score, const engine::CcLanes& lanes,
                    const std::vector<std::string>& partNames, MidiExportOptions options, TextTranslator translate,
                    juce::File& written)
{
    if (part < 0 || static_cast<std::size_t>(part) >= score.size() || score[(std::size_t) part].empty())
        return false;

    const auto p = static_cast<std::size_t>(part);
    // The score keeps its full size with the other lists empty, because names, lanes and channels
    // are looked up by index; a one-list score would give part 5 the name of part 0.
    engine::Score one(score.size());
    one[p] = score[p];
    engine::CcLanes oneLanes(score.size());
    if (p < lanes.size())
        oneLanes[p] = lanes[p];

    options.keepEmptyParts = false;
    return writeInto(folder.getChildFile(partMidiFileName(part)), one, partNames, oneLanes, options, translate, written);
}

bool exportBaseMelodyMidi(const juce::File& folder, const engine::NoteList& melodyNotes, MidiExportOptions options,
                          juce::File& written)
{
    if (melodyNotes.empty())
        return false;

    engine::Score score(1);
    score[0] = melodyNotes;
    for (auto& n : score[0])
        n.part = 0;

    // Plain mode: one track per list.
    options.bounce.bounceSplit = false;
    // These four settings together with bounceSplit are what hasBouncePlan tests, so all five must
    // be off. One left set would send the melody through buildDawTracks, with the null translator
    // passed below.
    options.bounce.bounceCapa = false;
    options.bounce.bounceTechs.clear();
    options.bounce.bounceAllowed.clear();
    options.cc7ByPartCode.clear();
    return writeInto(folder.getChildFile(baseMelodyMidiFileName()), score, { "Base" }, {}, options, nullptr, written);
}
} // namespace daw
