// Our sample player against Debian's fluidsynth on the same music, in the same run:
//  (a) a generated 36-part score of 160 bars (320 s) through the offline WAV render as the
//      user starts it (startAudioRender until the file is written), once with a host thread
//      paced like a standalone program's audio device (512 samples at 48 kHz) and once with
//      no audio block arriving at all, and
//  (b) a dense 16-channel MIDI file of 125 s through the player (MultiSampler, 512-sample
//      blocks, every event from the file),
// each with FluidR3_GM and TimGM6mb. fluidsynth renders the same MIDI files (the score of (a)
// written as MIDI with the parts' programs) with `fluidsynth -ni -q -R 0 -C 0 -r <rate> -F`.
//
// (a) is timed in wall time, as the user waits for it: our render from its start to its end,
// fluidsynth's run less its start-up (the bank load, measured on a one-note file), the better
// of two runs each, alternately. Counters: the render's wall time against the piece's length
// (target at most 0.1) and against fluidsynth's (target at least 1 = as fast), the worst
// paced audio block during the render (target below 2 ms), and whether both renders wrote
// the same bytes. (b) is timed by CPU time (ours: the rendering thread's; fluidsynth: the
// child's user + system time). Also: our peak voice count and the load average.
#include "engine/Catalogues.h"
#include "export/PercussionMap.h"
#include "processor/TessaranProcessor.h"
#include "sampler/MultiSampler.h"
#include "sampler/SF2File.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace daw;

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr int ppq = 480;
constexpr int bpm = 120;

const char* const bankPaths[] = { "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2" };

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
}

double loadAverage()
{
    double load[1] = { 0.0 };
    return getloadavg(load, 1) == 1 ? load[0] : -1.0;
}

double wallSeconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

/** CPU seconds (user + system) of one fluidsynth render; negative when it could not run.
    `wall`, when given, receives its wall time. */
double runFluidsynth(const juce::File& bank, const juce::File& midi, const juce::File& wav, double sampleRate = rate,
                     double* wall = nullptr)
{
    const double started = wallSeconds();
    const pid_t pid = fork();
    if (pid < 0)
        return -1.0;
    if (pid == 0)
    {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        const auto b = bank.getFullPathName().toStdString(), m = midi.getFullPathName().toStdString(),
                   w = wav.getFullPathName().toStdString();
        const auto r = std::to_string(static_cast<int>(sampleRate));
        execlp("fluidsynth", "fluidsynth", "-ni", "-q", "-R", "0", "-C", "0", "-r", r.c_str(), "-F", w.c_str(), b.c_str(),
               m.c_str(), (char*) nullptr);
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || ! WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1.0;
    if (wall != nullptr)
        *wall = wallSeconds() - started;
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_utime.tv_usec * 1e-6 + (double) usage.ru_stime.tv_sec
           + (double) usage.ru_stime.tv_usec * 1e-6;
}

juce::File workFolder()
{
    static const juce::File folder = [] {
        auto f = juce::File(juce::String(testing_support::installTemporaryHome())).getChildFile("render-speed");
        f.createDirectory();
        return f;
    }();
    return folder;
}

void writeMidiFile(const juce::MidiMessageSequence& events, const juce::File& file)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote(ppq);
    juce::MidiMessageSequence track;
    track.addEvent(juce::MidiMessage::tempoMetaEvent(60000000 / bpm), 0);
    track.addSequence(events, 0);
    track.updateMatchedPairs();
    midi.addTrack(track);
    file.deleteFile();
    juce::FileOutputStream out(file);
    midi.writeTo(out, 1);
}

//==============================================================================
// (a) The generated 36-part score: a four-chord progression, each pitched part in its own range
// and rhythm (whole notes to staccato eighths), the twelve percussion parts on their map notes.
engine::Score generatedScore(int bars)
{
    auto score = engine::makeEmptyScore();
    juce::Random random(1919);
    const int roots[] = { 48, 53, 55, 50, 57, 52, 53, 55 };
    const int bar = 4 * ppq;
    for (int b = 0; b < bars; ++b)
    {
        const int root = roots[b % 8];
        const int chord[] = { 0, 4, 7, 11, 14 };
        for (int part = 0; part < 24; ++part)
        {
            const auto& info = engine::partTable[part];
            const int lengths[] = { bar, bar / 2, ppq, ppq / 2 };
            const int len = lengths[part % 4];
            for (int t = 0; t < bar; t += len)
            {
                const int tone = root + chord[random.nextInt(5)];
                int pitch = tone;
                while (pitch < info.low)
                    pitch += 12;
                while (pitch > info.high)
                    pitch -= 12;
                if (pitch < info.low)
                    continue;
                engine::Note n;
                n.part = part;
                n.pitch = pitch;
                n.start = b * bar + t;
                n.duration = part % 4 == 3 ? len / 2 : len - 10;
                n.velocity = 60 + random.nextInt(50);
                score[(size_t) part].push_back(n);
            }
        }
        const auto map = defaultMapaPercusion();
        for (int r = 0; r < 12; ++r)
        {
            const int every = r == 4 ? ppq / 2 : (r < 2 ? ppq : bar);
            for (int t = (r == 1 ? ppq : 0); t < bar; t += (r == 1 ? 2 * ppq : every))
            {
                engine::Note n;
                n.part = 24 + r;
                n.pitch = map[(size_t) r][(size_t) random.nextInt(2)];
                n.start = b * bar + t;
                n.duration = r >= 6 ? bar / 2 : ppq / 4;
                n.velocity = 70 + random.nextInt(40);
                score[(size_t) n.part].push_back(n);
            }
        }
    }
    return score;
}

/** The score as a MIDI file for fluidsynth: pitched parts over the 15 melodic channels with the
    General MIDI program of the preset the part plays here, percussion on channel 10 with the
    notes the player sends. */
void writeScoreMidi(const engine::Score& score, TessaranProcessor& p, const juce::File& file)
{
    juce::MidiMessageSequence seq;
    const auto bank = p.sampler.getBank();
    std::array<bool, 16> programmed {};
    const auto map = p.getMapaPercusion();
    const auto drums = p.samplerPercussionNotesInUse();
    for (int part = 0; part < engine::numParts; ++part)
    {
        int channel = 10;
        if (part < 24)
        {
            const int c = part % 15;
            channel = (c >= 9 ? c + 1 : c) + 1;
            if (! programmed[(size_t) channel - 1])
            {
                const int preset = p.sampler.getPartPreset(part);
                const int program = bank != nullptr && preset < (int) bank->presets.size()
                                        ? bank->presets[(size_t) preset].program
                                        : 0;
                seq.addEvent(juce::MidiMessage::programChange(channel, program), 0);
                programmed[(size_t) channel - 1] = true;
            }
        }
        for (const auto& n : score[(size_t) part])
        {
            const int pitch = samplerPercussionNote(map, part, n.pitch, drums);
            seq.addEvent(juce::MidiMessage::noteOn(channel, pitch, (juce::uint8) n.velocity), n.start);
            seq.addEvent(juce::MidiMessage::noteOff(channel, pitch), n.start + std::max(1, n.duration));
        }
    }
    seq.sort();
    writeMidiFile(seq, file);
}

//==============================================================================
// (b) The dense 16-channel file: every channel plays chords of two or three notes, 1/8 to 1/2
// beat apart and 0.1 to 2 s long, channel 10 a drum pattern; programs set at the start.
void writeDenseMidi(const juce::File& file, int beats)
{
    juce::MidiMessageSequence seq;
    juce::Random random(2323);
    const int programs[16] = { 0, 48, 40, 42, 56, 60, 73, 71, 24, 0, 33, 19, 52, 61, 46, 11 };
    for (int ch = 1; ch <= 16; ++ch)
    {
        seq.addEvent(juce::MidiMessage::controllerEvent(ch, 0, 0), 0);
        seq.addEvent(juce::MidiMessage::programChange(ch, programs[ch - 1]), 0);
    }
    const int end = beats * ppq;
    for (int ch = 1; ch <= 16; ++ch)
    {
        const int base = 36 + (ch * 5) % 36;
        for (int t = 0; t < end;)
        {
            if (ch == 10)
            {
                const int drum[] = { 36, 42, 38, 42, 36, 46, 38, 49 };
                const int d = drum[(t / (ppq / 2)) % 8];
                seq.addEvent(juce::MidiMessage::noteOn(10, d, (juce::uint8)(80 + random.nextInt(40))), t);
                seq.addEvent(juce::MidiMessage::noteOff(10, d), t + ppq / 4);
                t += ppq / 2;
                continue;
            }
            const int notes = 2 + random.nextInt(2);
            const int length = (int) (ppq * (0.2 + random.nextFloat() * 3.8));
            for (int k = 0; k < notes; ++k)
            {
                const int pitch = base + random.nextInt(24);
                seq.addEvent(juce::MidiMessage::noteOn(ch, pitch, (juce::uint8)(50 + random.nextInt(70))), t);
                seq.addEvent(juce::MidiMessage::noteOff(ch, pitch), std::min(end, t + length));
            }
            const int gaps[] = { ppq / 4, ppq / 2, ppq };
            t += gaps[random.nextInt(3)];
        }
    }
    seq.sort();
    writeMidiFile(seq, file);
}

/** One short note: fluidsynth's start-up (bank load) time. */
void writeOneNoteMidi(const juce::File& file)
{
    juce::MidiMessageSequence seq;
    seq.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
    seq.addEvent(juce::MidiMessage::noteOff(1, 60), ppq / 8);
    writeMidiFile(seq, file);
}

struct Side
{
    double cpu = 1e30;
    int peakVoices = 0;
    double voiceBlocks = 0.0, blocks = 0.0; // for the mean voice count

    void countVoices(int voices)
    {
        peakVoices = std::max(peakVoices, voices);
        voiceBlocks += voices;
        blocks += 1.0;
    }
};

/** fluidsynth's best CPU time for the file, less its start-up. */
double fluidNet(const juce::File& bank, const juce::File& midi, double startup, Side& side)
{
    const double t = runFluidsynth(bank, midi, workFolder().getChildFile("fluid.wav"));
    if (t >= 0.0)
        side.cpu = std::min(side.cpu, std::max(1e-6, t - startup));
    return t;
}

double fluidStartup(const juce::File& bank)
{
    const auto one = workFolder().getChildFile("one.mid");
    writeOneNoteMidi(one);
    double best = 1e30;
    for (int i = 0; i < 2; ++i)
        if (const double t = runFluidsynth(bank, one, workFolder().getChildFile("one.wav")); t >= 0.0)
            best = std::min(best, t);
    return best < 1e29 ? best : 0.0;
}

void report(benchmark::State& state, double audioSeconds, const Side& ours, const Side& fluid, double startup)
{
    const double oursSpeed = audioSeconds / ours.cpu, fluidSpeed = audioSeconds / fluid.cpu;
    state.counters["ours_audio_s_per_cpu_s"] = oursSpeed;
    state.counters["fluid_audio_s_per_cpu_s"] = fluidSpeed;
    state.counters["ratio"] = oursSpeed / fluidSpeed;
    state.counters["peak_voices"] = ours.peakVoices;
    state.counters["mean_voices"] = ours.blocks > 0.0 ? ours.voiceBlocks / ours.blocks : 0.0;
    state.counters["fluid_startup_s"] = startup;
    state.counters["load_avg"] = loadAverage();
    state.counters["audio_s"] = audioSeconds;
}

//==============================================================================
constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 512;

/** Calls processBlock at a device's pace (512 samples at 48 kHz) and keeps the longest call. */
class PacedHost
{
public:
    explicit PacedHost(TessaranProcessor& p) : processor(p), thread([this] { run(); }) {}
    ~PacedHost()
    {
        quit = true;
        thread.join();
    }
    double worstMilliseconds() const { return worstNanos.load() / 1.0e6; }

private:
    void run()
    {
        using clock = std::chrono::steady_clock;
        juce::AudioBuffer<float> audio(2, deviceBlock);
        juce::MidiBuffer midi;
        const auto period = std::chrono::nanoseconds(static_cast<long long>(1.0e9 * deviceBlock / deviceRate));
        auto next = clock::now();
        while (! quit)
        {
            midi.clear();
            const auto start = clock::now();
            processor.processBlock(audio, midi);
            const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - start).count();
            worstNanos.store(std::max(worstNanos.load(), static_cast<long long>(took)));
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    TessaranProcessor& processor;
    std::atomic<bool> quit { false };
    std::atomic<long long> worstNanos { 0 };
    std::thread thread;
};

/** Wall seconds of one render of the processor's score into `wav`; negative when it did not
    start or did not finish within ten minutes. */
double timedRender(TessaranProcessor& p, const juce::File& wav)
{
    const double started = wallSeconds();
    if (! p.startAudioRender(wav, 3))
        return -1.0;
    while (p.isRenderRunning() && wallSeconds() - started < 600.0)
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    const double took = wallSeconds() - started;
    juce::String message;
    if (! p.takeRenderMessage(message) || ! message.endsWith(wav.getFullPathName()))
        return -1.0;
    return took;
}

void renderJobAgainstFluidsynth(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bankFile(bankPaths[state.range(0)]);
    state.SetLabel(bankFile.getFileName().toStdString());
    for (auto _ : state)
    {
        TessaranProcessor p;
        if (! p.sampler.loadBank(bankFile))
        {
            state.SkipWithError("bank missing");
            return;
        }
        p.prepareToPlay(deviceRate, deviceBlock);
        const int bars = 160; // 320 s at 120 bpm
        p.score = generatedScore(bars);
        p.ccLanes = engine::makeEmptyLanes();
        p.melody.ppq = ppq;
        p.generationSettings.tempo = bpm;
        p.timeline = {};
        const double pieceSeconds = bars * 2.0 + 3.0;

        const auto midi = workFolder().getChildFile("score.mid");
        writeScoreMidi(p.score, p, midi);
        double startup = 1e30;
        {
            const auto one = workFolder().getChildFile("one.mid");
            writeOneNoteMidi(one);
            for (int i = 0; i < 2; ++i)
            {
                double wall = 0.0;
                if (runFluidsynth(bankFile, one, workFolder().getChildFile("one.wav"), deviceRate, &wall) >= 0.0)
                    startup = std::min(startup, wall);
            }
            if (startup > 1e29)
                startup = 0.0;
        }

        double fluid = 1e30, paced = 1e30, unpaced = 1e30, worstBlock = 0.0;
        const auto pacedFile = workFolder().getChildFile("paced.wav"), unpacedFile = workFolder().getChildFile("unpaced.wav");
        for (int round = 0; round < 2; ++round)
        {
            double wall = 0.0;
            if (runFluidsynth(bankFile, midi, workFolder().getChildFile("fluid.wav"), deviceRate, &wall) < 0.0)
            {
                state.SkipWithError("fluidsynth did not run");
                return;
            }
            fluid = std::min(fluid, std::max(1e-6, wall - startup));

            double took = 0.0;
            {
                // A standalone-like host: the device's blocks keep arriving.
                PacedHost host(p);
                took = timedRender(p, pacedFile);
                worstBlock = std::max(worstBlock, host.worstMilliseconds());
            }
            if (took < 0.0)
            {
                state.SkipWithError("the paced render did not finish");
                return;
            }
            paced = std::min(paced, took);

            took = timedRender(p, unpacedFile); // no audio block at all
            if (took < 0.0)
            {
                state.SkipWithError("the render without audio blocks did not finish");
                return;
            }
            unpaced = std::min(unpaced, took);
        }

        juce::MemoryBlock a, b;
        pacedFile.loadFileAsData(a);
        unpacedFile.loadFileAsData(b);
        state.counters["piece_s"] = pieceSeconds;
        state.counters["paced_render_s"] = paced;
        state.counters["unpaced_render_s"] = unpaced;
        state.counters["fluid_wall_s"] = fluid;
        state.counters["fluid_startup_s"] = startup;
        state.counters["paced_share_of_piece"] = paced / pieceSeconds;     // at most 0.1
        state.counters["unpaced_share_of_piece"] = unpaced / pieceSeconds; // at most 0.1
        state.counters["paced_speed_vs_fluid"] = fluid / paced;            // at least 1
        state.counters["unpaced_speed_vs_fluid"] = fluid / unpaced;        // at least 1
        state.counters["worst_block_ms"] = worstBlock;                     // below 2
        state.counters["same_bytes"] = a.getSize() > 44 && a == b ? 1.0 : 0.0;
        state.counters["load_avg"] = loadAverage();
    }
}
BENCHMARK(renderJobAgainstFluidsynth)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void playerMidiAgainstFluidsynth(benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bankFile(bankPaths[state.range(0)]);
    state.SetLabel(bankFile.getFileName().toStdString());
    for (auto _ : state)
    {
        const auto midiFile = workFolder().getChildFile("dense.mid");
        const int beats = 250; // 125 s at 120 bpm
        writeDenseMidi(midiFile, beats);

        // The file as the player gets it: every event at its sample, channel k on part k - 1.
        juce::MidiFile midi;
        {
            juce::FileInputStream in(midiFile);
            midi.readFrom(in);
        }
        midi.convertTimestampTicksToSeconds();
        juce::MidiMessageSequence all;
        for (int t = 0; t < midi.getNumTracks(); ++t)
            all.addSequence(*midi.getTrack(t), 0.0);
        all.sort();
        const double audioSeconds = beats * 0.5 + 2.0;
        const auto totalSamples = (std::int64_t)(audioSeconds * rate);

        sandrel::MultiSampler sampler(true);
        if (! sampler.loadBank(bankFile))
        {
            state.SkipWithError("bank missing");
            return;
        }
        const double startup = fluidStartup(bankFile);
        Side ours, fluid;
        for (int round = 0; round < 2; ++round)
        {
            if (fluidNet(bankFile, midiFile, startup, fluid) < 0.0)
            {
                state.SkipWithError("fluidsynth did not run");
                return;
            }
            sampler.allNotesOff();
            sampler.prepareToPlay(rate, block);
            sampler.resetRequested.store(true);
            juce::AudioBuffer<float> out(2, block);
            juce::MidiBuffer events;
            std::vector<int> parts;
            int next = 0;
            const double from = threadCpuSeconds();
            for (std::int64_t done = 0; done < totalSamples; done += block)
            {
                events.clear();
                parts.clear();
                for (; next < all.getNumEvents(); ++next)
                {
                    const auto& m = all.getEventPointer(next)->message;
                    const auto at = (std::int64_t)(m.getTimeStamp() * rate);
                    if (at >= done + block)
                        break;
                    if (m.getChannel() < 1)
                        continue;
                    auto msg = m;
                    // The drum channel asks for the bank's kit, bank 128.
                    if (m.getChannel() == 10 && m.isController() && m.getControllerNumber() == 0)
                        msg = juce::MidiMessage::controllerEvent(10, 0, 1);
                    events.addEvent(msg, (int) std::max<std::int64_t>(0, at - done));
                    parts.push_back(m.getChannel() - 1);
                }
                sampler.renderNextBlock(out, events, &parts);
                ours.countVoices(sampler.getActiveVoiceCount());
            }
            ours.cpu = std::min(ours.cpu, threadCpuSeconds() - from);
        }
        report(state, audioSeconds, ours, fluid, startup);
    }
}
BENCHMARK(playerMidiAgainstFluidsynth)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);
}

BENCHMARK_MAIN();
