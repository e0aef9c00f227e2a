// The balance corrections: the pure functions over measured values and spectra,
// and the processor's operations over a meter block of the test's own whose
// meter side is played by a forked process (values written as the meter writes
// them, and values no honest meter writes).
#include "balance/BalanceCorrections.h"

#include "balance/CalibrationMidi.h"
#include "balance/EqLoudness.h"
#include "balance/MedidoresBlock.h"
#include "export/MidiExportOptions.h"
#include "processor/TessaranProcessor.h"
#include "tests/balance/MeterSide.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using namespace balance;

using namespace daw;

using balance_test::MeterWords;
using balance_test::TestBlock;

namespace
{
const double notANumber = std::nan("");

std::vector<double> measuredAt(std::initializer_list<std::pair<int, double>> values)
{
    std::vector<double> m(108, notANumber);
    for (const auto& [code, lufs] : values)
        m[static_cast<size_t>(code)] = lufs;
    return m;
}

MeterWords measuredMeter(int code, float lufs, std::vector<float> bands = {})
{
    MeterWords m;
    m.partCode = code;
    m.parteMedida = code;
    m.medido = lufs;
    m.bands = std::move(bands);
    return m;
}

std::vector<double> asDoubles(const std::vector<float>& values) { return { values.begin(), values.end() }; }

/** A spectrum at 44100 Hz: a falling slope, band 30 unmeasured (the meter writes -200 dB). */
std::vector<double> spectrumAt44k(double slope)
{
    auto bands = asDoubles(balance_test::slopedBands(-20.0f, static_cast<float>(slope)));
    bands[30] = -200.0;
    return bands;
}

struct ProcessorOnBlock
{
    TestBlock test;
    TessaranProcessor p;
    explicit ProcessorOnBlock(const char* tag) : test(tag)
    {
        p.medidoresBlockSource = [this] { return test.block; };
    }
};
}

//==============================================================================
TEST(BalanceCorrections, TargetsAndFamilies)
{
    struct Case
    {
        int code;
        double db;
    };
    const Case targets[] = { { 0, -3 },  { 5, 2 },   { 16, 0 },   { 21, -6 }, { 34, -12 }, { 35, -4 },
                             { 36, -6 }, { 41, -1 }, { 72, -12 }, { 77, -7 }, { 108, -3 } };
    for (const auto& c : targets)
        EXPECT_EQ(targetOffsetDb(c.code), c.db) << c.code;

    for (int p : { 11, 15 })
        EXPECT_EQ(eqFamily(p), 0);
    for (int p : { 0, 3, 17, 19, 20 })
        EXPECT_EQ(eqFamily(p), 1);
    for (int p : { 4, 7 })
        EXPECT_EQ(eqFamily(p), 2);
    for (int p : { 8, 9, 10, 16, 21, 23, 24, 35 })
        EXPECT_EQ(eqFamily(p), -1);
}

TEST(BalanceCorrections, GainMedianClampsAndRounding)
{
    struct Case
    {
        const char* what;
        std::vector<double> measured;
        std::vector<std::pair<int, double>> expected;
    };
    const Case cases[] = {
        { "one code is its own median", measuredAt({ { 11, -23.0 } }), { { 11, 0.0 } } },
        { "(-3, +5) -> (-4, +4)", measuredAt({ { 11, 3.0 }, { 12, -5.0 } }), { { 11, -4.0 }, { 12, 4.0 } } },
        { "targets count", measuredAt({ { 0, -23.0 }, { 5, -23.0 }, { 11, -23.0 } }), { { 0, -3.0 }, { 5, 2.0 }, { 11, 0.0 } } },
        { "clamped at +-24",
          measuredAt({ { 11, -20.0 }, { 12, -20.0 }, { 13, -50.0 }, { 14, 10.0 }, { 15, -20.0 } }),
          { { 13, 24.0 }, { 14, -24.0 }, { 11, 0.0 } } },
        { "none measured", measuredAt({}), { { 0, 0.0 }, { 107, 0.0 } } },
        { "non-finite values are not measurements",
          measuredAt({ { 11, -20.0 }, { 12, INFINITY }, { 13, -INFINITY }, { 14, -22.0 } }),
          { { 11, -1.0 }, { 12, 0.0 }, { 13, 0.0 }, { 14, 1.0 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto g = computeGainCorrections(c.measured);
        ASSERT_EQ(g.size(), 108u);
        for (const auto& [code, db] : c.expected)
            EXPECT_NEAR(g[static_cast<size_t>(code)], db, 1e-12) << code;
        for (double v : g)
            EXPECT_TRUE(std::isfinite(v));
    }

    EXPECT_EQ(roundCorrectionDb(7.25), 7.3);
    EXPECT_EQ(roundCorrectionDb(-7.25), -7.3);
    EXPECT_EQ(roundCorrectionDb(0.04), 0.0);
    EXPECT_EQ(medianOf({ 3.0, 1.0, 2.0 }), 2.0);
    EXPECT_EQ(medianOf({ 4.0, 1.0, 2.0, 3.0 }), 2.5);
    EXPECT_EQ(medianOf({}), 0.0);
}

TEST(BalanceCorrections, EnergyMeanGateAndSilence)
{
    std::vector<MedidorReading> readings(5);
    readings[0].parteMedida = 11;
    readings[0].medido = -20.0f;
    readings[1].parteMedida = 11;
    readings[1].medido = -30.0f;
    readings[2].parteMedida = 12;
    readings[2].medido = -75.0f; // below the absolute gate: silence
    readings[3].parteMedida = 13;
    readings[3].medido = -200.0f; // the meter's floor: no measurement at all
    readings[4].parteMedida = 14;
    readings[4].medido = -70.0f;

    const auto m = measuredLoudness(readings);
    EXPECT_NEAR(m[11], -22.6, 0.01); // energies, not -25
    EXPECT_TRUE(std::isnan(m[12]));
    EXPECT_TRUE(std::isnan(m[13]));
    EXPECT_EQ(m[14], -70.0);
    const auto silent = silentTracks(readings);
    EXPECT_TRUE(silent[12]);
    EXPECT_FALSE(silent[11]);
    EXPECT_FALSE(silent[13]);
    EXPECT_FALSE(silent[14]);

    // A silent meter beside a measuring one on the same code: the measurement holds.
    readings[2].parteMedida = 11;
    EXPECT_NEAR(measuredLoudness(readings)[11], -22.6, 0.01);
    EXPECT_FALSE(silentTracks(readings)[11]);
}

TEST(BalanceCorrections, HighPassBelowTheLowestNote)
{
    std::vector<Rango> ranges(36);
    ranges[0] = { 55, 90 };
    ranges[1] = { 90, 28 }; // reversed: the lower bound is 28
    ranges[2] = { 19, 60 };
    ranges[3] = { 127, 127 };
    const auto e = computeEqCorrections({}, defaultMapaPercusion(), ranges);
    ASSERT_EQ(e.size(), 108u);
    EXPECT_NEAR(e[0].pasoAlto, 156.8, 0.05);
    EXPECT_NEAR(e[36].pasoAlto, 156.8, 0.05); // every kind of the part
    EXPECT_NEAR(e[72].pasoAlto, 156.8, 0.05);
    EXPECT_NEAR(e[1].pasoAlto, 33.0, 0.05);
    EXPECT_EQ(e[2].pasoAlto, 20.0);
    EXPECT_EQ(e[3].pasoAlto, 2000.0); // as far as the meter goes
    for (int code : { 16, 24, 35, 52, 60, 107 })
        EXPECT_EQ(e[static_cast<size_t>(code)].pasoAlto, 0.0) << code;
    for (const auto& c : e)
        EXPECT_EQ(c.cuerpoDb + c.brilloDb + c.cuerpoHz + c.brilloHz, 0.0); // no spectra
}

TEST(BalanceCorrections, HarmonicProfileLimits)
{
    const auto flat = asDoubles(balance_test::slopedBands(-20.0f, 0.0f));
    // F0 = 1000 Hz: the fourth harmonic (16000 Hz) is not below 16 kHz.
    auto profile = harmonicProfile(flat, 1000.0);
    EXPECT_TRUE(profile.usable[1] && profile.usable[2] && profile.usable[3]);
    EXPECT_FALSE(profile.usable[4]);
    profile = harmonicProfile(flat, 990.0);
    EXPECT_TRUE(profile.usable[4]);

    // Band interpolation: band k sits at 1000 x 2^((k - 17) / 3) Hz.
    const auto slope = asDoubles(balance_test::slopedBands(0.0f, 1.0f));
    EXPECT_NEAR(bandLevelAt(slope, 1000.0), -17.0, 1e-9);
    EXPECT_NEAR(bandLevelAt(slope, 1000.0 * std::pow(2.0, 0.5 / 3.0)), -17.5, 1e-9);
    EXPECT_NEAR(bandLevelAt(slope, 5.0), 0.0, 1e-9);
    EXPECT_NEAR(bandLevelAt(slope, 30000.0), -30.0, 1e-9);
    profile = harmonicProfile(slope, 500.0);
    EXPECT_NEAR(profile.level[1], -3.0, 1e-9);
    EXPECT_NEAR(profile.level[4], -12.0, 1e-9);

    // Unmeasured bands (above the meter's Nyquist frequency) have no place in a profile.
    auto at44k = spectrumAt44k(1.0);
    profile = harmonicProfile(at44k, 1244.5); // piccolo: 16 x F0 = 19.9 kHz reads band 30
    EXPECT_TRUE(profile.usable[3]);
    EXPECT_FALSE(profile.usable[4]);
    at44k[17] = notANumber;
    EXPECT_FALSE(harmonicProfile(at44k, 1000.0).usable[1]);
}

TEST(BalanceCorrections, BodyAndBrightnessAgainstTheFamily)
{
    const auto map = defaultMapaPercusion();
    std::vector<std::vector<double>> spectra(108);

    // A group of one: no body or brightness.
    spectra[11] = asDoubles(balance_test::slopedBands(-20.0f, 2.0f));
    auto e = computeEqCorrections(spectra, map, {});
    EXPECT_EQ(e[11].cuerpoDb, 0.0);
    EXPECT_EQ(e[11].brilloDb, 0.0);
    EXPECT_EQ(e[11].cuerpoHz, 0.0);
    EXPECT_EQ(e[11].brilloHz, 0.0);

    // Two violins with different slopes: each moves half-way toward the other (medians of two).
    spectra[12] = asDoubles(balance_test::slopedBands(-20.0f, 1.0f));
    e = computeEqCorrections(spectra, map, {});
    // profile[k] = -3k x slope; dev of 11 = -3k x (2 - 1) / 2; body = -(dev1 + dev2) / 2 = +2.25 -> 2.5.
    EXPECT_EQ(e[11].cuerpoDb, 2.5);
    EXPECT_EQ(e[11].brilloDb, 4.0); // 10.5 clamped
    EXPECT_EQ(e[12].cuerpoDb, -2.5);
    EXPECT_EQ(e[12].brilloDb, -4.0);
    const double f0 = 440.0 * std::pow(2.0, (calibrationPitch(11, map, {}) - 69) / 12.0);
    EXPECT_NEAR(e[11].cuerpoHz, std::clamp(3 * f0, 150.0, 3000.0), 1e-9);
    EXPECT_NEAR(e[11].brilloHz, std::clamp(10 * f0, 2000.0, 12000.0), 1e-9);

    // Another kind of the same family is another group.
    spectra[12].clear();
    spectra[11 + 36] = asDoubles(balance_test::slopedBands(-20.0f, 1.0f));
    e = computeEqCorrections(spectra, map, {});
    EXPECT_EQ(e[11].cuerpoDb, 0.0);
    EXPECT_EQ(e[47].cuerpoDb, 0.0);

    // No family (piano, percussion): nothing but the high-pass.
    spectra.assign(108, {});
    spectra[10] = asDoubles(balance_test::slopedBands(-20.0f, 2.0f));
    spectra[9] = asDoubles(balance_test::slopedBands(-20.0f, 1.0f));
    e = computeEqCorrections(spectra, map, {});
    EXPECT_EQ(e[10].cuerpoDb + e[10].brilloDb + e[9].cuerpoDb + e[9].brilloDb, 0.0);
}

TEST(BalanceCorrections, ThePiccoloAt44kGivesTheFlutesNoBrightness)
{
    // Flutes and piccolo with the same tone colour, measured at 44.1 kHz: the piccolo's
    // sixteenth harmonic falls on band 30, which the meter cannot measure there.
    std::vector<std::vector<double>> spectra(108);
    spectra[0] = spectrumAt44k(1.5);
    spectra[19] = spectrumAt44k(1.5);
    const auto e = computeEqCorrections(spectra, defaultMapaPercusion(), {});
    for (int code : { 0, 19 })
    {
        EXPECT_EQ(e[static_cast<size_t>(code)].cuerpoDb, 0.0) << code;
        EXPECT_EQ(e[static_cast<size_t>(code)].brilloDb, 0.0) << code;
        EXPECT_GT(e[static_cast<size_t>(code)].brilloHz, 0.0) << code; // a group of two
    }
}

TEST(BalanceCorrections, Cc7Reach)
{
    EXPECT_NEAR(cc7MaxGainDb(), 4.152, 0.001);
    EXPECT_EQ(dbToCc7(cc7MaxGainDb()), 127);
    EXPECT_FALSE(exceedsCc7(4.1));
    EXPECT_TRUE(exceedsCc7(4.2));
    EXPECT_TRUE(exceedsCc7(24.0));
    EXPECT_FALSE(exceedsCc7(-24.0));
    EXPECT_FALSE(exceedsCc7(notANumber));
}

//==============================================================================
TEST(BalanceReadings, ForkedMeterValuesAreChecked)
{
    ProcessorOnBlock rig("readcheck");
    ASSERT_NE(rig.test.block, nullptr);

    MeterWords good = measuredMeter(11, -20.0f, balance_test::slopedBands(-10.0f, 1.0f));
    MeterWords nanLoudness = measuredMeter(12, std::nanf(""));
    MeterWords infLoudness = measuredMeter(13, INFINITY);
    MeterWords nanBand = measuredMeter(14, -24.0f, balance_test::slopedBands(-10.0f, 1.0f));
    nanBand.bands[5] = std::nanf("");
    MeterWords infBand = measuredMeter(15, -24.0f, balance_test::slopedBands(-10.0f, 1.0f));
    infBand.bands[30] = -INFINITY;
    MeterWords strange = measuredMeter(500, -21.0f);
    strange.detectorState = 9;
    strange.currentLufs = std::nanf("");
    MeterWords negativeState = measuredMeter(-7, -21.0f);
    negativeState.detectorState = -1;
    MeterWords silent = measuredMeter(5, -80.0f);
    balance_test::runMeters(rig.test.name, { good, nanLoudness, infLoudness, nanBand, infBand, strange, negativeState, silent });

    const auto readings = rig.p.listMedidores();
    ASSERT_EQ(readings.size(), 8u);
    EXPECT_EQ(readings[0].bands.size(), 31u);
    EXPECT_EQ(readings[1].medido, -1000.0f);
    EXPECT_EQ(readings[2].medido, -1000.0f);
    EXPECT_TRUE(readings[3].bands.empty());
    EXPECT_TRUE(readings[4].bands.empty());
    EXPECT_EQ(readings[5].detectorState, detectorStateUnknown);
    EXPECT_EQ(readings[5].partCode, -1);
    EXPECT_EQ(readings[5].parteMedida, -1);
    EXPECT_EQ(readings[5].currentLufs, -200.0f);
    EXPECT_EQ(readings[6].detectorState, -1);

    const auto m = rig.p.measuredLoudnessByTrack();
    int measured = 0;
    for (double v : m)
        measured += std::isfinite(v) ? 1 : 0;
    EXPECT_EQ(measured, 3); // codes 11, 14 and 15
    EXPECT_EQ(m[11], -20.0);
    const auto spectra = rig.p.collectBandSpectra();
    EXPECT_EQ(spectra[11].size(), 31u);
    EXPECT_TRUE(spectra[14].empty());
    EXPECT_TRUE(spectra[15].empty());

    EXPECT_EQ(rig.p.computeCorrection(), 3);
    const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
    for (double v : rig.p.bounceSettings.equilibrio)
        EXPECT_TRUE(std::isfinite(v));
    for (const auto& c : rig.p.bounceSettings.eq)
        EXPECT_TRUE(std::isfinite(c.pasoAlto + c.cuerpoHz + c.cuerpoDb + c.brilloHz + c.brilloDb));
    EXPECT_EQ(rig.p.bounceSettings.equilibrio[5], 0.0); // silent: no correction
    EXPECT_EQ(rig.p.bounceSettings.equilibrio[12], 0.0);
}

TEST(BalanceReadings, ComputeCorrectionKeepsWhatWasNotMeasured)
{
    ProcessorOnBlock rig("compute");
    ASSERT_NE(rig.test.block, nullptr);
    {
        const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
        rig.p.bounceSettings.ecualizar = false; // the gains alone (the EQ's share: below)
        rig.p.bounceSettings.equilibrio.assign(108, 1.5);
        EqCorrection held;
        held.cuerpoHz = 400;
        held.cuerpoDb = 2;
        held.brilloHz = 5000;
        held.brilloDb = -1;
        rig.p.bounceSettings.eq.assign(108, held);
    }
    // Nothing measured: nothing changes, no undo step.
    EXPECT_EQ(rig.p.computeCorrection(), 0);
    EXPECT_EQ(rig.p.getUndoLabel(), "");

    balance_test::runMeters(rig.test.name,
                            { measuredMeter(11, -20.0f, balance_test::slopedBands(-10.0f, 1.0f)), measuredMeter(12, -20.0f),
                              measuredMeter(13, -27.25f), measuredMeter(10, -20.0f, balance_test::slopedBands(-10.0f, 1.0f)) });
    EXPECT_EQ(rig.p.computeCorrection(), 4);
    EXPECT_EQ(rig.p.getUndoLabel(), trString("equilibrio"));

    const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
    const auto& s = rig.p.bounceSettings;
    ASSERT_EQ(s.equilibrio.size(), 108u);
    ASSERT_EQ(s.eq.size(), 108u);
    EXPECT_EQ(s.equilibrio[13], 7.3); // 7.25 above the median, to 0.1 dB halves away from zero
    EXPECT_EQ(s.equilibrio[11], 0.0);
    EXPECT_EQ(s.equilibrio[10], -2.0);
    EXPECT_EQ(s.equilibrio[0], 1.5); // unmeasured: kept
    // Violines I alone among the strings with a spectrum: body and brightness 0; high-pass set.
    EXPECT_EQ(s.eq[11].cuerpoHz + s.eq[11].cuerpoDb + s.eq[11].brilloHz + s.eq[11].brilloDb, 0.0);
    EXPECT_NEAR(s.eq[11].pasoAlto, 156.8, 0.05);
    // Piano with a spectrum: no family, so 0; without a spectrum (code 12) the old values stay.
    EXPECT_EQ(s.eq[10].cuerpoDb, 0.0);
    EXPECT_EQ(s.eq[12].cuerpoDb, 2.0);
    EXPECT_EQ(s.eq[12].brilloHz, 5000.0);
    EXPECT_NEAR(s.eq[12].pasoAlto, 156.8, 0.05);
}

TEST(BalanceReadings, WithTheEqOnTheGainMakesUpForWhatTheEqChanges)
{
    // Three woodwinds whose spectra differ get body and brightness corrections; a high-pass cuts
    // into the violins' low-heavy spectrum. With the EQ on, every track lands on its target as
    // it will sound through its own EQ (the level measured plus the EQ's predicted change); with
    // it off, on the level measured. A track without a spectrum keeps its old EQ, and nothing is
    // predicted for it.
    ProcessorOnBlock rig("compute_eq");
    ASSERT_NE(rig.test.block, nullptr);
    {
        const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
        EqCorrection old;
        old.cuerpoHz = 400;
        old.cuerpoDb = 3;
        rig.p.bounceSettings.eq.assign(108, old);
    }
    balance_test::runMeters(rig.test.name, { measuredMeter(0, -20.0f, balance_test::slopedBands(-10.0f, 1.0f)),
                                             measuredMeter(1, -22.0f, balance_test::slopedBands(-10.0f, 3.0f)),
                                             measuredMeter(2, -18.0f, balance_test::slopedBands(-10.0f, 2.0f)),
                                             measuredMeter(11, -21.0f, balance_test::slopedBands(-10.0f, 1.0f)),
                                             measuredMeter(13, -19.0f), measuredMeter(24, -15.0f) });
    const auto measured = measuredLoudness(rig.p.listMedidores());
    const int codes[] = { 0, 1, 2, 11, 13, 24 };

    std::vector<double> withEq, withoutEq;
    for (const bool ecualizar : { true, false })
    {
        SCOPED_TRACE(ecualizar ? "EQ on" : "EQ off");
        {
            const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
            rig.p.bounceSettings.ecualizar = ecualizar;
        }
        ASSERT_EQ(rig.p.computeCorrection(), 6);
        const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
        const auto& s = rig.p.bounceSettings;
        const auto spectra = rig.p.collectBandSpectra();
        std::vector<double> landed;
        for (const int code : codes)
        {
            const auto j = static_cast<std::size_t>(code);
            const double change = ecualizar ? predictedEqLoudnessChangeDb(spectra[j], s.eq[j]) : 0.0;
            landed.push_back(measured[j] + change + s.equilibrio[j] - targetOffsetDb(code));
        }
        for (const double l : landed)
            EXPECT_NEAR(l, landed.front(), 0.051) << "every track on its target, to the 0.1 dB grid";
        EXPECT_NE(s.eq[1].cuerpoDb, 0.0);  // the woodwinds did get body and brightness
        EXPECT_EQ(s.eq[13].cuerpoDb, 3.0); // no spectrum: the old EQ stays, with nothing predicted
        EXPECT_EQ(predictedEqLoudnessChangeDb(spectra[13], s.eq[13]), 0.0);
        (ecualizar ? withEq : withoutEq) = s.equilibrio;
    }
    // The high-pass takes much of the violins' low-heavy spectrum away: the gain makes it up.
    EXPECT_GT(withEq[11] - withEq[24], withoutEq[11] - withoutEq[24] + 1.0);
}

TEST(BalanceReadings, SendAddressesMetersByTheirReportedCode)
{
    ProcessorOnBlock rig("send");
    ASSERT_NE(rig.test.block, nullptr);
    EXPECT_EQ(rig.p.sendCorrectionToMedidores(), 0); // no live meter
    {
        const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
        rig.p.bounceSettings.equilibrio.assign(108, 0.0);
        rig.p.bounceSettings.equilibrio[5] = -3.5;
        rig.p.bounceSettings.equilibrio[11] = 30.0; // out of what the meter takes
        rig.p.bounceSettings.eq.resize(20);         // shorter than 108: the rest counts as zero
        rig.p.bounceSettings.eq[5].pasoAlto = 80.0;
        rig.p.bounceSettings.eq[5].cuerpoDb = 2.5;
        rig.p.bounceSettings.ecualizar = false;
    }
    MeterWords fixed; // a fixed-part meter that never measured
    fixed.partCode = 5;
    MeterWords automatic; // has not measured: reports no code
    MeterWords other;
    other.partCode = 40;
    balance_test::runMeters(rig.test.name, { fixed, automatic, other });

    EXPECT_EQ(rig.p.sendCorrectionToMedidores(), 2);
    const auto& s0 = rig.test.block->slots[0];
    EXPECT_EQ(loadWord(s0.commandSeq), 1u);
    EXPECT_EQ(loadFloat(s0.commandGainDb), -3.5f);
    EXPECT_EQ(loadFloat(s0.pasoAlto), 80.0f);
    EXPECT_EQ(loadFloat(s0.cuerpoDb), 2.5f);
    EXPECT_EQ(loadInt(s0.eqActiva), 0);
    EXPECT_EQ(loadWord(rig.test.block->slots[1].commandSeq), 0u);
    EXPECT_EQ(loadWord(rig.test.block->slots[2].commandSeq), 1u);
    EXPECT_EQ(loadFloat(rig.test.block->slots[2].pasoAlto), 0.0f);
    ASSERT_EQ(rig.p.sentMedidorCommands.size(), 128u);
    EXPECT_EQ(rig.p.sentMedidorCommands[0].partCode, 5);
    EXPECT_EQ(rig.p.sentMedidorCommands[1].partCode, -1);
}

TEST(BalanceReadings, AppliedOnlyWhenTheMeterEchoesTheCommand)
{
    ProcessorOnBlock rig("echo");
    ASSERT_NE(rig.test.block, nullptr);
    {
        const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
        rig.p.bounceSettings.equilibrio.assign(108, 0.0);
        rig.p.bounceSettings.equilibrio[11] = 30.0; // the meter holds 24
        rig.p.bounceSettings.equilibrio[12] = -2.0;
        rig.p.bounceSettings.eq[11].pasoAlto = 156.8;
        rig.p.bounceSettings.eq[11].brilloDb = -8.0; // the meter holds -6
    }
    MeterWords playing = measuredMeter(11, -20.0f);
    MeterWords suspended = measuredMeter(12, -20.0f);
    balance_test::runMeters(rig.test.name, { playing, suspended });

    // The playing meter takes the command as the meter plug-in does: sequence first, then the
    // payload, clamped, then it echoes what it holds. The suspended one never runs a block.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        auto* block = openMedidoresBlock(rig.test.name);
        if (block == nullptr)
            _exit(2);
        auto& s = block->slots[0];
        const auto start = std::chrono::steady_clock::now();
        while (loadWord(s.commandSeq) == 0)
        {
            if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5))
                _exit(3);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        exchangeFloat(s.ganancia, std::clamp(loadFloat(s.commandGainDb), -24.0f, 24.0f));
        exchangeFloat(s.echoPasoAlto, std::clamp(loadFloat(s.pasoAlto), 0.0f, 2000.0f));
        exchangeFloat(s.echoCuerpoDb, std::clamp(loadFloat(s.cuerpoDb), -6.0f, 6.0f));
        exchangeFloat(s.echoBrilloDb, std::clamp(loadFloat(s.brilloDb), -6.0f, 6.0f));
        exchangeInt(s.echoEqActiva, loadInt(s.eqActiva) != 0 ? 1 : 0);
        beatMedidorSlot(*block, 0, balance_test::now32());
        _exit(0);
    }
    EXPECT_EQ(rig.p.sendCorrectionToMedidores(), 2);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);

    const auto readings = rig.p.listMedidores();
    ASSERT_EQ(readings.size(), 2u);
    EXPECT_TRUE(commandApplied(readings[0], rig.p.sentMedidorCommands[0]));
    EXPECT_FALSE(commandApplied(readings[1], rig.p.sentMedidorCommands[1]));
    EXPECT_FALSE(commandApplied(readings[0], SentMedidorCommand {})); // nothing sent
    auto moved = readings[0];
    moved.partCode = 13; // the meter stands for another track now
    EXPECT_FALSE(commandApplied(moved, rig.p.sentMedidorCommands[0]));
    moved = readings[0];
    moved.echoBrilloDb = std::nanf("");
    EXPECT_FALSE(commandApplied(moved, rig.p.sentMedidorCommands[0]));
}

TEST(BalanceReadings, TheRealPerUserBlock)
{
    // Other programs of this user may hold meters in the real block at the same time, so
    // this looks only at the slot its own forked meter claims, and writes nothing to others.
    auto* shared = sharedMedidoresBlock();
    ASSERT_NE(shared, nullptr);
    TessaranProcessor p;
    ASSERT_EQ(p.medidoresBlock(), shared);
    int claimed = -1;
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    balance_test::inChildProcess(medidoresObjectName(), [&](MedidoresBlock& block) {
        std::uint32_t seen = 0;
        const int slot = claimMedidorSlot(block, balance_test::now32(), seen);
        if (slot < 0)
            return 1;
        MeterWords m;
        m.partCode = 107;
        m.parteMedida = 107;
        m.medido = -23.0f;
        balance_test::publishMeter(block.slots[slot], m);
        return write(pipeFds[1], &slot, sizeof slot) == sizeof slot ? 0 : 2;
    });
    ASSERT_EQ(read(pipeFds[0], &claimed, sizeof claimed), static_cast<ssize_t>(sizeof claimed));
    close(pipeFds[0]);
    close(pipeFds[1]);
    ASSERT_GE(claimed, 0);

    bool seen = false;
    for (const auto& r : p.listMedidores())
        if (r.slot == claimed)
        {
            seen = true;
            EXPECT_EQ(r.parteMedida, 107);
            EXPECT_EQ(r.medido, -23.0f);
        }
    EXPECT_TRUE(seen);
    EXPECT_EQ(p.measuredLoudnessByTrack()[107], -23.0);
    // Sending would address every meter of this user, those of other programs included: the
    // sending itself is checked in blocks of the tests' own.
    releaseMedidorSlot(*shared, claimed); // as the meter would on its way out
}
