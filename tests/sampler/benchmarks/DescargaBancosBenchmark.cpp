// Download and installation of a 200 MB bank archive from the loopback HTTP server,
// against `curl -o`, `sha256sum` and `unzip` of the same archive in the same run.
// Counters: MB/s of our download, hash and unpacking and of each reference tool, and
// the ratio of our three steps' time to the three tools' time together (target <= 1.5).
// The archive (50 files, half random, half zeros, deflated) is made by Python's zipfile.
#include "sampler/DefaultBank.h"
#include "sampler/DescargaBancos.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

namespace
{
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

juce::File scripts() { return juce::File(TESSARAN_TEST_DATA).getChildFile("sampler/descarga"); }

// Runs a command to its end and stores its wall time, process start included. No output stream is
// requested, so a talkative tool can't stall on a full pipe. The wait ends after 600000 ms, ten
// minutes, and a timeout or a nonzero exit code gives false.
bool runTool(const juce::StringArray& command, double& elapsed)
{
    juce::ChildProcess p;
    const auto t0 = Clock::now();
    if (! p.start(command, 0))
        return false;
    const bool finished = p.waitForProcessToFinish(600000);
    elapsed = seconds(t0, Clock::now());
    return finished && p.getExitCode() == 0;
}

void downloadAndInstall200MB(benchmark::State& state)
{
    const auto work = juce::File(juce::String(testing_support::temporaryHome())).getChildFile("bench");
    work.deleteRecursively();
    work.createDirectory();
    // The archive lies in the folder handed to the server, so the same file is served, hashed and
    // compared.
    const auto archive = work.getChildFile("banco.zip");
    double unused = 0;
    if (! runTool({ TESSARAN_PYTHON, scripts().getChildFile("archivos.py").getFullPathName(), "bench", archive.getFullPathName(),
                    juce::String(200LL * 1000 * 1000) },
                  unused))
    {
        state.SkipWithError("could not write the archive");
        return;
    }

    juce::ChildProcess server;
    server.start(
        juce::StringArray { TESSARAN_PYTHON, scripts().getChildFile("servidor.py").getFullPathName(), work.getFullPathName() },
        juce::ChildProcess::wantStdOut);
    // The first line the server prints is its port. Reading byte by byte stops at the newline,
    // whereas reading all output would wait for the server to end.
    juce::String line;
    char c = 0;
    while (! line.endsWithChar('\n') && server.readProcessOutput(&c, 1) == 1)
        line += juce::String::charToString(c);
    const auto url = "http://127.0.0.1:" + line.trim() + "/files/banco.zip";

    juce::ChildProcess sum;
    sum.start(juce::StringArray { "sha256sum", archive.getFullPathName() });
    // sha256sum prints the hash, spaces and the file name, so the text before the first space is
    // the hash.
    const auto sha = sum.readAllProcessOutput().upToFirstOccurrenceOf(" ", false, false);
    // Decimal megabytes: 200000000 bytes count as 200.
    const double mb = (double) archive.getSize() / 1.0e6;
    // The catalogue names the archive with its real hash and size. It must be in place before the
    // download starts, because the environment variable set below points to it.
    work.getChildFile("catalogo.json")
        .replaceWithText("{\"bancos\": [{\"url\": \"" + url + "\", \"carpeta\": \"Banco Prueba\", \"sha256\": \"" + sha
                         + "\", \"bytes\": " + juce::String(archive.getSize()) + "}]}");
    ::setenv("KESTRIX_CATALOGO", ("http://127.0.0.1:" + line.trim() + "/files/catalogo.json").toRawUTF8(), 1);

    for (auto _ : state)
    {
        // The reference tools.
        const auto copy = work.getChildFile("copia.zip");
        const auto unzipped = work.getChildFile("unzip");
        double curlTime = 0, shaTime = 0, unzipTime = 0;
        // The order matters: sha256sum and unzip read the copy curl has written, and the first
        // failure skips the rest.
        const bool toolsOk = runTool({ "curl", "-s", "-o", copy.getFullPathName(), url }, curlTime)
                             && runTool({ "sha256sum", copy.getFullPathName() }, shaTime)
                             && runTool({ "unzip", "-q", "-o", copy.getFullPathName(), "-d", unzipped.getFullPathName() },
                                        unzipTime);
        copy.deleteFile();
        unzipped.deleteRecursively();
        if (! toolsOk)
        {
            state.SkipWithError("curl, sha256sum or unzip failed");
            break;
        }

        // Ours, timed per state.
        sandrel::getBankBaseFolder().deleteRecursively();
        sandrel::DescargaBancos d;
        // Holds the time at which each state was first seen, indexed by the state's number.
        Clock::time_point entered[8] {};
        d.start();
        int last = d.state.load();
        entered[last] = Clock::now();
        // Waits for the thread to finish as well as for the busy flag to clear. Polling every
        // millisecond sets the precision of the step times.
        while (d.isBusy() || d.isThreadRunning())
        {
            const int s = d.state.load();
            if (s != last)
            {
                entered[s] = Clock::now();
                last = s;
            }
            juce::Thread::sleep(1);
        }
        // The loop can end before it has seen the last state change, so the final state is stamped
        // here.
        entered[d.state.load()] = Clock::now();
        if (d.state.load() != sandrel::downloadInstalled)
        {
            state.SkipWithError(("download failed with code " + juce::String(d.errorCode.load())).toRawUTF8());
            break;
        }
        // A step lasts from its own state to the next: 2 to 3 is the download, 3 to 4 the hash and
        // 4 to 5 the unpacking.
        const double download = seconds(entered[2], entered[3]);
        const double hash = seconds(entered[3], entered[4]);
        const double unpack = seconds(entered[4], entered[5]);
        // Only these three steps count as the benchmark's time; the reference tools and the folder
        // clean-up stay out of it.
        state.SetIterationTime(download + hash + unpack);
        state.counters["download_MBps"] = mb / download;
        state.counters["hash_MBps"] = mb / hash;
        state.counters["unpack_MBps"] = mb / unpack;
        state.counters["curl_MBps"] = mb / curlTime;
        state.counters["sha256sum_MBps"] = mb / shaTime;
        state.counters["unzip_MBps"] = mb / unzipTime;
        // If ours take 3 s and the tools 2 s together, the ratio is 1.5, just on target.
        state.counters["ratio_to_tools"] = (download + hash + unpack) / (curlTime + shaTime + unzipTime);
    }
    server.kill();
    sandrel::getBankBaseFolder().deleteRecursively();
    work.deleteRecursively();
    ::unsetenv("KESTRIX_CATALOGO");
}
// UseManualTime makes the library report the time set in the loop instead of its own clock, and a
// single iteration limits the run to one full download.
BENCHMARK(downloadAndInstall200MB)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    // Must come before the benchmarks run, since they delete the bank base folder.
    testing_support::installTemporaryHome(); // never the user's real bank folder
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
