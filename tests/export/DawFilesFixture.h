#pragma once
/*  The plans, settings and helpers shared by the DAW-file and bounce-guide
    tests: the empty plan and the mixed plan of
    tests/data/export/daw_files/make_golden.py (the same tracks, techniques
    and map), golden-file reading and running programs of the system
    (luac5.4, lua5.4, Debian's python3). */
#include "export/BounceSettings.h"
#include "export/DawProjectFiles.h"
#include "export/DawTrackPlan.h"

#include <juce_core/juce_core.h>

#include <array>
#include <string>
#include <vector>

namespace daw_fixture
{
inline engine::Note countedNote(int pitch, int velocity, int articulation)
{
    engine::Note n;
    n.pitch = pitch;
    n.velocity = velocity;
    n.duration = 120;
    n.articulation = static_cast<std::uint8_t>(articulation);
    return n;
}

inline DawTrack track(const std::string& name, int part, bool corto, bool capa, int channel,
                      std::vector<std::array<int, 3>> notes, std::vector<std::string> warnings = {})
{
    DawTrack t;
    t.name = name;
    t.part = part;
    t.corto = corto;
    t.capa = capa;
    t.channel = channel;
    int start = 0;
    for (const auto& n : notes)
    {
        auto note = countedNote(n[0], n[1], n[2]);
        note.part = part;
        note.start = start;
        start += 240;
        t.notes.push_back(note);
    }
    t.warnings = std::move(warnings);
    return t;
}

/** Keyswitch-only flutes, split violins with their layer, an organ named with quotes and a comma,
    the bass drum. */
inline std::vector<DawTrack> mixedPlan()
{
    return { track("Flautas 1+2", 0, false, false, 1, { { 12, 100, 0 }, { 12, 100, 0 } }, { "aviso a", "aviso a", "aviso b" }),
             track("Violines I (largo)", 11, false, false, 0, { { 12, 100, 0 }, { 67, 100, 3 }, { 79, 101, 3 } }),
             track("Violines I (corto)", 11, true, false, 0, { { 15, 100, 0 }, { 60, 40, 2 }, { 72, 110, 7 } }),
             track("Violines I (capa)", 11, true, true, 0, { { 15, 100, 0 }, { 64, 80, 2 } }),
             track("\xC3\x93rgano \"solo\", 2", 22, false, false, 2, { { 48, 64, 1 } }),
             track("Percusi\xC3\xB3n: Bass Drum", 24, false, false, 9, { { 36, 90, 1 }, { 36, 120, 1 } }) };
}

/** Default techniques; part 0 Legato C-1; part 11 Legato C-1, Long C#-1, Staccato D#-1; part 22 Pizzicato G8. */
inline std::vector<TechniqueList> mixedTechniques()
{
    std::vector<TechniqueList> techniques(36, daw::defaultTechniques());
    techniques[0][0].note = 12;
    techniques[11][0].note = 12;
    techniques[11][1].note = 13;
    techniques[11][3].note = 15;
    techniques[22][2].note = 127;
    return techniques;
}

inline std::vector<std::string> mixedSummaries()
{
    return daw::keyswitchSummaries(mixedTechniques(), daw::defaultMapaPercusion());
}

inline BounceSettings guideSettings(bool split, int vibratoCC, int bendRange, bool capa)
{
    auto s = daw::defaultBounceSettings();
    s.bounceSplit = split;
    s.bounceVibratoCC = vibratoCC;
    s.bounceBendRange = bendRange;
    s.bounceCapa = capa;
    return s;
}

inline juce::File goldenFile(const char* name)
{
    return juce::File(TESSARAN_TEST_DATA).getChildFile("export/daw_files").getChildFile(name);
}

inline std::string fileBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

/** The golden file's bytes. */
inline std::string golden(const char* name) { return fileBytes(goldenFile(name)); }

/** Runs a program; its standard output, and its exit code in `exitCode`. */
inline std::string run(const juce::StringArray& command, int& exitCode)
{
    juce::ChildProcess process;
    exitCode = -1;
    if (! process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return {};
    const auto out = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    exitCode = static_cast<int>(process.getExitCode());
    return out.toStdString();
}
}
