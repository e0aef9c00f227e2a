/*
 * Runs a small Python script in a child process to parse a MIDI file and turns its JSON output
 * into a juce::var. The script adds up each track's delta times, so events carry absolute ticks.
 * eventsOfType then filters one track of that result.
 */
#include "tests/export/MidoReader.h"

namespace test_support
{
namespace
{
const char* const script = R"PY(
import json, sys, mido
f = mido.MidiFile(sys.argv[1])
out = {"type": f.type, "ticks": f.ticks_per_beat, "tracks": []}
for track in f.tracks:
    t = 0
    events = []
    name = None
    for m in track:
        t += m.time
        d = m.dict()
        d.pop("time", None)
        d["t"] = t
        if d["type"] == "track_name" and name is None:
            name = m.name
        events.append(d)
    out["tracks"].append({"name": name, "events": events})
print(json.dumps(out))
)PY";
}

juce::var readWithMido(const juce::File& file, juce::String* error)
{
    const auto scriptFile = juce::File::createTempFile(".py");
    scriptFile.replaceWithText(script);
    juce::ChildProcess process;
    juce::StringArray args { TESSARAN_PYTHON, scriptFile.getFullPathName(), file.getFullPathName() };
    juce::var result;
    // If Python cannot be started, the result stays void and the error text is left untouched.
    if (process.start(args, juce::ChildProcess::wantStdOut))
    {
        // Read before waiting: a child blocked on a full pipe would never finish.
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish(60000);
        if (process.getExitCode() == 0)
            result = juce::JSON::parse(output);
        else if (error != nullptr)
            *error = output;
    }
    scriptFile.deleteFile();
    return result;
}

juce::Array<juce::var> eventsOfType(const juce::var& track, const juce::String& type)
{
    juce::Array<juce::var> found;
    // A track without an event array gives an empty list.
    if (const auto* events = track["events"].getArray())
        for (const auto& e : *events)
            if (e["type"].toString() == type)
                found.add(e);
    return found;
}
}
