/*  The balance side's message-thread work: building the calibration file for
    each flag pair, the EQ correction over 108 measured spectra and the loudness
    change those corrections make (the gain's share of "Calcular"), reading a full
    meter block, and the balance tab's 500 ms refresh with every slot live and
    81 rows (unchanged data, so the digest stops it, and changed data). */
#include "balance/BalanceCorrections.h"
#include "balance/CalibrationMidi.h"
#include "balance/EqLoudness.h"
#include "balance/EquilibrioView.h"
#include "balance/MedidoresBlock.h"
#include "engine/Catalogues.h"
#include "processor/TessaranProcessor.h"
#include "tests/support/TempHome.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <memory>

using namespace balance;

using namespace daw;

namespace
{
/** A block of this process only, with all 128 slots held by measured meters. */
MedidoresBlock& fullBlock()
{
    // One block lives for the whole process, zeroed before use, so readFullBlock and tabRefresh
    // measure the same contents, and references to it stay valid after this function returns.
    static MedidoresBlock block {};
    // A static initialiser runs on the first call only. The slots are thus claimed once, however
    // often the benchmark functions ask for the block.
    static const bool filled = [] {
        const auto now = static_cast<std::uint32_t>(nowMs());
        for (int i = 0; i < medidorSlotCount; ++i)
        {
            std::uint32_t seen = 0;
            const int slot = claimMedidorSlot(block, now, seen);
            auto& s = block.slots[slot];
            // Levels fall 0.5 dB per band and shift by up to 0.6 dB between slots, so neighbouring
            // meters differ: slot pass i = 3, band k = 2 gives -20 - 1 - 0.3 = -21.3.
            for (int k = 0; k < medidorBandCount; ++k)
                exchangeFloat(s.bandDb[k], -20.0f - 0.5f * k - 0.1f * (i % 7));
            exchangeInt(s.bandsValid, 1);
            // With 128 slots and 108 codes, passes 108 to 127 repeat codes 0 to 19. Those parts
            // have two meters each, so readers also meet duplicates.
            exchangeInt(s.partCode, i % 108);
            exchangeInt(s.parteMedida, i % 108);
            exchangeFloat(s.medido, -30.0f + static_cast<float>(i % 11));
            exchangeInt(s.detectorState, 4);
        }
        return true;
    }();
    (void) filled;
    // Keep the heartbeats fresh for the whole run.
    const auto now = static_cast<std::uint32_t>(nowMs());
    // This is outside the static initialiser on purpose: the beats of the first fill grow old
    // while other benchmarks run, so each call renews them with the current time.
    for (int i = 0; i < medidorSlotCount; ++i)
        beatMedidorSlot(block, i, now);
    return block;
}

void calibrationFile(benchmark::State& state)
{
    MidiExportOptions options;
    // The argument is a bit mask: bit 0 is the split flag, bit 1 the capa flag. Argument 0 sets
    // neither and 3 sets both.
    options.bounce.bounceSplit = (state.range(0) & 1) != 0;
    options.bounce.bounceCapa = (state.range(0) & 2) != 0;
    options.bounce.bounceTechs.assign(36, defaultTechniques());
    // Derived last, because it takes the flags and the 36 technique sets filled in above as its
    // input.
    options = calibrationExportOptions(options);
    std::vector<std::string> names;
    for (int p = 0; p < 36; ++p)
        names.push_back(engine::partName(p));
    const auto map = defaultMapaPercusion();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildCalibrationFile(options, map, {}, names, nullptr));
}
BENCHMARK(calibrationFile)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond);

void eqCorrections(benchmark::State& state)
{
    // The slope depends on j % 13, so the 108 spectra have 13 distinct shapes. Spectrum 1 at band
    // 10 is -20 - 7 - 0.5 = -27.5.
    std::vector<std::vector<double>> spectra(108);
    for (std::size_t j = 0; j < spectra.size(); ++j)
        for (int k = 0; k < 31; ++k)
            spectra[j].push_back(-20.0 - 0.7 * k - 0.05 * static_cast<double>(j % 13) * k);
    const auto map = defaultMapaPercusion();
    for (auto _ : state)
        benchmark::DoNotOptimize(computeEqCorrections(spectra, map, {}));
}
BENCHMARK(eqCorrections)->Unit(benchmark::kMicrosecond);

void eqLoudnessChanges(benchmark::State& state)
{
    std::vector<std::vector<double>> spectra(108);
    for (std::size_t j = 0; j < spectra.size(); ++j)
        for (int k = 0; k < 31; ++k)
            spectra[j].push_back(-20.0 - 0.7 * k - 0.05 * static_cast<double>(j % 13) * k);
    // Computed before the loop, so the timing covers only the loudness prediction and not the
    // corrections it starts from.
    const auto eq = computeEqCorrections(spectra, defaultMapaPercusion(), {});
    for (auto _ : state)
        benchmark::DoNotOptimize(predictedEqLoudnessChanges(spectra, eq));
}
BENCHMARK(eqLoudnessChanges)->Unit(benchmark::kMillisecond);

void readFullBlock(benchmark::State& state)
{
    auto& block = fullBlock();
    for (auto _ : state)
    {
        // Each pass takes a new time, as the meters' age is judged against it, and both summaries
        // below share this one reading.
        const auto readings = readMedidores(&block, static_cast<std::uint32_t>(nowMs()));
        benchmark::DoNotOptimize(measuredLoudness(readings));
        benchmark::DoNotOptimize(bandSpectra(readings));
    }
}
BENCHMARK(readFullBlock)->Unit(benchmark::kMicrosecond);

void tabRefresh(benchmark::State& state)
{
    // Declared first so that it is destroyed last: the processor and the view need JUCE's message
    // thread set-up for as long as they exist.
    juce::ScopedJuceInitialiser_GUI gui;
    auto& block = fullBlock();
    TessaranProcessor processor;
    processor.medidoresBlockSource = [&] { return &block; };
    {
        // The inner scope releases the lock before the view is built.
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        processor.bounceSettings.bounceSplit = true;
        processor.bounceSettings.bounceCapa = true;
    }
    auto view = std::make_unique<EquilibrioView>(processor);
    view->setSize(680, 720);
    const bool changing = state.range(0) != 0;
    int step = 0;
    for (auto _ : state)
    {
        if (changing)
        {
            const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
            // Each pass alters one of the 108 entries by 0.1 and wraps around, pass 108 returning
            // to entry 0, so no refresh sees the data of the one before. The lock ends with this
            // branch, ahead of refresh(), but its small cost is part of the timing.
            processor.bounceSettings.equilibrio[static_cast<std::size_t>(step++ % 108)] += 0.1;
        }
        view->refresh();
    }
    // The view refers to the processor, so it goes while the processor and the JUCE set-up are
    // still there.
    view.reset();
}
BENCHMARK(tabRefresh)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    testing_support::installTemporaryHome(); // the processor reads its recipes and language file
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
