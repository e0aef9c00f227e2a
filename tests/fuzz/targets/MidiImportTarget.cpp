// MIDI import: any bytes as a MIDI file imported as the base melody. Whatever is
// imported must export again as a valid file ("melodia_base.mid").
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "export/MidiFileWriter.h"
#include "processor/TessaranProcessor.h"

#include <cstdlib>

using namespace daw;

TESSARAN_FUZZ_TARGET(midi_import)
{
    auto& processor = fuzzing::sharedProcessor();
    if (! processor.importMidiAsMelody(fuzzing::writeInput("entrada.mid", data, size)))
        return 0;

    engine::Score score(1);
    score[0] = processor.melody.notes;
    const auto bytes = buildMidiFileBytes(score, { "Base" }, {}, MidiExportOptions {});
    if (bytes.empty())
        std::abort(); // an imported melody must always be exportable

    juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
    juce::MidiFile readBack;
    if (! readBack.readFrom(in, false))
        std::abort();
    return 0;
}
