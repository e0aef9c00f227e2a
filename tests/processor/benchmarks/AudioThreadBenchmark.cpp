// The audio thread's worst block while the message thread works: a thread paced like a
// real audio device (512 samples at 48 kHz, one block every 10.67 ms) calls processBlock
// of a processor that plays its score through a General MIDI bank, while the benchmark's
// own thread runs an offline render (on the render's own worker thread, the benchmark's
// thread waiting for it), a generation or a bank load. Reported per run: the
// longest processBlock call in wall time (target below 2 ms; the device's budget is
// 10.67 ms) and in the audio thread's own CPU time, the 99th percentile, and the number
// of blocks measured. The bank load reads FluidR3_GM (148 MB). Runs in a temporary HOME: nothing of the user's is touched.
#include "processor/TessaranProcessor.h"
#include "engine/Form.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

juce::AudioProcessorEditor* createTessaranEditor(TessaranProcessor&) { return nullptr; }

namespace
{
const juce::File timBank("/usr/share/sounds/sf2/TimGM6mb.sf2");
const juce::File fluidBank("/usr/share/sounds/sf2/FluidR3_GM.sf2");
constexpr double deviceRate = 48000.0;
constexpr int deviceBlock = 512;

/** Calls processBlock at the device's pace on a thread of its own and keeps the longest call. */
class PacedAudioThread
{
public:
    explicit PacedAudioThread(TessaranProcessor& p) : processor(p)
    {
        thread = std::thread([this] { run(); });
    }
    ~PacedAudioThread()
    {
        stop = true;
        if (thread.joinable())
            thread.join();
    }
    double worstMilliseconds() const { return worstNanos.load() / 1.0e6; }
    /** The longest block in this thread's own CPU time: without the time the machine gave
        to other programs meanwhile (a shared machine preempts), with the work done. */
    double worstCpuMilliseconds() const { return worstCpuNanos.load() / 1.0e6; }
    /** The 99th percentile of the block times (call after stopping). */
    double percentileMilliseconds(double fraction)
    {
        stop = true;
        if (thread.joinable())
            thread.join();
        if (times.empty())
            return 0.0;
        std::sort(times.begin(), times.end());
        return times[std::min(times.size() - 1, static_cast<size_t>(fraction * times.size()))] / 1.0e6;
    }
    long worstBlockIndex() const { return worstIndex; }
    long blocks() const { return blockCount.load(); }

private:
    void run()
    {
        using clock = std::chrono::steady_clock;
        juce::AudioBuffer<float> audio(2, deviceBlock);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        const auto period = std::chrono::nanoseconds(static_cast<long long>(1.0e9 * deviceBlock / deviceRate));
        auto next = clock::now();
        while (! stop)
        {
            midi.clear();
            const auto start = clock::now();
            const auto cpuStart = threadCpuNanos();
            processor.processBlock(audio, midi);
            const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(clock::now() - start).count();
            worstCpuNanos.store(std::max(worstCpuNanos.load(), threadCpuNanos() - cpuStart));
            if (took > worstNanos.load())
            {
                worstNanos.store(took);
                worstIndex = blockCount.load();
            }
            if (times.size() < times.capacity())
                times.push_back(took);
            ++blockCount;
            next += period;
            std::this_thread::sleep_until(next);
        }
    }

    TessaranProcessor& processor;
    std::thread thread;
    std::atomic<bool> stop { false };
    std::atomic<long long> worstNanos { 0 };
    std::atomic<long long> worstCpuNanos { 0 };

    static long long threadCpuNanos() noexcept
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    }
    std::atomic<long> blockCount { 0 };
    long worstIndex = 0;
    std::vector<long long> times = [] {
        std::vector<long long> v;
        v.reserve(1 << 20);
        return v;
    }();
};

struct Setup
{
    juce::ScopedJuceInitialiser_GUI juce;
    TessaranProcessor p;
    bool generated = false;

    Setup()
    {
        p.sampler.loadBank(timBank);
        p.prepareToPlay(deviceRate, deviceBlock);
        // Two bars of a C major line, one note per beat.
        const int pitches[] = { 60, 62, 64, 65, 67, 65, 64, 62 };
        p.melody.notes.clear();
        for (int i = 0; i < 8; ++i)
            p.melody.notes.push_back({ pitches[i], i * 480, 480, 96, 0, 0 });
        p.melody.ppq = 480;
        p.updateMelodyBars();
        // A short form, so that a render lasts about twenty seconds of device time.
        p.formEdit = engine::formFromText("A|4|0|0.6|-1|2|0|4|4|0;B|4|0|0.9|-1|3|0|4|4|0");
        p.formEditActive = true;
        generated = p.runGeneration(1234);
    }

    void playScore()
    {
        engine::NoteList all;
        for (const auto& part : p.score)
            all.insert(all.end(), part.begin(), part.end());
        p.startPlayback(all, p.melody.ppq, p.generationSettings.tempo, 0.0, &p.ccLanes);
    }
};

void report(benchmark::State& state, PacedAudioThread& audio)
{
    state.counters["worst_block_ms"] = audio.worstMilliseconds();
    state.counters["worst_block_cpu_ms"] = audio.worstCpuMilliseconds();
    state.counters["worst_at_block"] = static_cast<double>(audio.worstBlockIndex());
    state.counters["blocks"] = static_cast<double>(audio.blocks());
    state.counters["p99_block_ms"] = audio.percentileMilliseconds(0.99);
}

void duringRender(benchmark::State& state)
{
    Setup s;
    if (! s.p.sampler.hasBank() || ! s.generated)
        return state.SkipWithError("TimGM6mb.sf2 is missing or the piece was not generated");
    // The style's whole preset form, and the score playing live meanwhile: the render no
    // longer silences the live output.
    s.p.formEditActive = false;
    if (! s.p.runGeneration(1234))
        return state.SkipWithError("the piece was not generated");
    s.playScore();
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("tessaran-bench.wav");
    PacedAudioThread audio(s.p);
    for (auto _ : state)
    {
        if (! s.p.startAudioRender(file, 1))
            return state.SkipWithError("the render did not start");
        while (s.p.isRenderRunning())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        juce::String message;
        s.p.takeRenderMessage(message);
    }
    report(state, audio);
    file.deleteFile();
}
BENCHMARK(duringRender)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void duringGeneration(benchmark::State& state)
{
    Setup s;
    s.playScore();
    s.p.formEditActive = false; // the style's whole preset form: a generation of the usual size
    PacedAudioThread audio(s.p);
    int seed = 1;
    for (auto _ : state)
        if (! s.p.runGeneration(++seed))
            return state.SkipWithError("the generation failed");
    report(state, audio);
}
BENCHMARK(duringGeneration)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

void duringBankLoad(benchmark::State& state)
{
    Setup s;
    if (! s.p.sampler.hasBank())
        return state.SkipWithError("TimGM6mb.sf2 is missing");
    s.playScore();
    PacedAudioThread audio(s.p);
    for (auto _ : state)
        if (! s.p.sampler.loadBank(fluidBank))
            return state.SkipWithError("the bank did not load");
    report(state, audio);
}
BENCHMARK(duringBankLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    testing_support::installTemporaryHome();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
