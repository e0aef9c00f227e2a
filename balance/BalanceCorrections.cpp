/*
 * Turns what the meters report into one gain and one EQ correction per part code, and carries
 * those corrections back to the meters. readMedidores copies the live slots into plain readings,
 * which measuredLoudness, silentTracks and bandSpectra fold into arrays indexed by part code.
 * computeGainCorrections and computeEqCorrections work on those arrays alone, without touching the
 * block. sendCorrections then writes a command to each live meter whose code has a gain and notes
 * it in the caller's list, and commandApplied compares a later reading with that note. Nothing is
 * kept here between calls: the state is the block and that list.
 */
#include "balance/BalanceCorrections.h"

#include "balance/CalibrationMidi.h"
#include "balance/MedidoresBlock.h"
#include "engine/Catalogues.h"
#include "processor/Catalogue.h"
#include "translation/Translation.h"

#include <algorithm>
#include <cmath>

using namespace tessaran;

namespace
{
constexpr std::size_t codeCount = static_cast<std::size_t>(numPartCodes);

bool validCode(int code) noexcept { return code >= 0 && code < numPartCodes; }

// Equal temperament with note 69 at 440 Hz: note 57 is one octave lower and gives 220 Hz.
double noteFrequency(double note) noexcept { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

bool isMeasurement(float medido) noexcept { return std::isfinite(medido) && medido >= silenceGateLufs; }

// The lower bound is strict and excludes the -1000 that means no measurement, as well as -200
// itself. A meter that has not measured is therefore not reported as silent.
bool isSilence(float medido) noexcept { return std::isfinite(medido) && medido > -200.0f && medido < silenceGateLufs; }

/** Position of frequency f on the band scale (band k at 1000 x 2^((k - 17) / 3) Hz). */
double bandPosition(double frequency) noexcept { return 3.0 * std::log2(frequency / 1000.0) + 17.0; }

// k must be a valid index into bands, as nothing is checked here.
bool bandActive(const std::vector<double>& bands, int k) noexcept
{
    return std::isfinite(bands[static_cast<std::size_t>(k)]) && bands[static_cast<std::size_t>(k)] > inactiveBandDb;
}

/** Whether the bands bandLevelAt reads for f were measured. */
bool levelMeasuredAt(const std::vector<double>& bands, double frequency) noexcept
{
    const double e = bandPosition(frequency);
    // Tested before the cast below, since converting a NaN or infinite value to int is undefined.
    if (! std::isfinite(e))
        return false;
    const int i = static_cast<int>(std::floor(e));
    if (i < 0)
        return bandActive(bands, 0);
    if (i >= medidorBandCount - 1)
        return bandActive(bands, medidorBandCount - 1);
    // On an exact band centre the upper band has weight 0 in bandLevelAt, so only band i has to be
    // measured. 1000 Hz sits at 17.0 and needs band 17; 1100 Hz sits near 17.41 and needs bands 17
    // and 18.
    return bandActive(bands, i) && (e - i == 0.0 || bandActive(bands, i + 1));
}

bool allFinite(const std::vector<double>& values) noexcept
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// std::round takes halves away from zero, so 1.3 becomes 1.5 and -0.25 becomes -0.5.
double roundToHalf(double value) noexcept { return std::round(2.0 * value) / 2.0; }

// The tolerance grows with the expected value: about 0.001 near 0 and 0.003 at 2000. An unreadable
// echo arrives as NaN and matches nothing.
bool near(float value, float expected) noexcept
{
    return std::isfinite(value) && std::fabs(value - expected) <= 1.0e-3f + 1.0e-6f * std::fabs(expected);
}
}

namespace balance
{
//==============================================================================
std::vector<MedidorReading> readMedidores(const MedidoresBlock* block, std::uint32_t now32)
{
    std::vector<MedidorReading> readings;
    if (block == nullptr)
        return readings;
    for (int i = 0; i < medidorSlotCount; ++i)
    {
        const auto& s = block->slots[i];
        if (! isMedidorSlotLive(s, now32))
            continue;
        const auto view = readMedidorSlot(*block, i, now32);
        MedidorReading r;
        r.slot = i;
        r.partCode = view.partCode;
        r.parteMedida = view.parteMedida;
        // Loaded once into a local, so the value that is range-checked is the value that is stored
        // even if the meter writes meanwhile.
        const int state = loadInt(s.detectorState);
        r.detectorState = (state >= -1 && state <= 5) ? state : detectorStateUnknown;
        r.currentLufs = view.currentLufs;
        r.medido = view.medido;
        // Without valid bands the vector stays empty, and bandSpectra skips the reading by its
        // size.
        if (view.bandsValid)
            r.bands.assign(view.bandDb.begin(), view.bandDb.end());
        r.ganancia = view.ganancia;
        r.echoPasoAlto = loadFloat(s.echoPasoAlto);
        r.echoCuerpoDb = loadFloat(s.echoCuerpoDb);
        r.echoBrilloDb = loadFloat(s.echoBrilloDb);
        r.echoEqActiva = loadInt(s.echoEqActiva);
        readings.push_back(std::move(r));
    }
    return readings;
}

std::vector<double> measuredLoudness(const std::vector<MedidorReading>& readings)
{
    // Several meters on one code are averaged as energy, not as decibels: -20 and -23 LUFS give
    // about -21.25, not -21.5.
    std::vector<double> sums(codeCount, 0.0), single(codeCount, 0.0);
    std::vector<int> counts(codeCount, 0);
    for (const auto& r : readings)
        if (validCode(r.parteMedida) && isMeasurement(r.medido))
        {
            const auto j = static_cast<std::size_t>(r.parteMedida);
            sums[j] += meanSquareFromLufs(r.medido);
            single[j] = r.medido;
            ++counts[j];
        }
    // NaN marks a code without a measurement. Later steps test for it with isfinite, so a 0 here
    // would be taken for a very loud track.
    std::vector<double> result(codeCount, std::nan(""));
    for (std::size_t j = 0; j < codeCount; ++j)
        if (counts[j] == 1)
            result[j] = single[j]; // one meter: its own value, not a round trip through energy
        else if (counts[j] > 1)
            result[j] = lufsFromMeanSquare(sums[j] / counts[j]);
    return result;
}

std::vector<bool> silentTracks(const std::vector<MedidorReading>& readings)
{
    // A single real measurement outweighs any number of silent readings for the same code, so the
    // loudness result has to be known first.
    const auto measured = measuredLoudness(readings);
    std::vector<bool> silent(codeCount, false);
    for (const auto& r : readings)
        if (validCode(r.parteMedida) && isSilence(r.medido) && ! std::isfinite(measured[static_cast<std::size_t>(r.parteMedida)]))
            silent[static_cast<std::size_t>(r.parteMedida)] = true;
    return silent;
}

std::vector<std::vector<double>> bandSpectra(const std::vector<MedidorReading>& readings)
{
    std::vector<std::vector<double>> spectra(codeCount);
    // Spectra are not averaged. A reading with a missing or non-finite band does not claim the
    // code, so a later complete one can still fill it.
    for (const auto& r : readings)
        if (validCode(r.parteMedida) && r.bands.size() == static_cast<std::size_t>(medidorBandCount) && allFinite(r.bands)
            && spectra[static_cast<std::size_t>(r.parteMedida)].empty())
            spectra[static_cast<std::size_t>(r.parteMedida)] = r.bands;
    return spectra;
}

//==============================================================================
double targetOffsetDb(int partCode) noexcept
{
    static constexpr double partTargets[engine::numParts] = {
        -3, -3, -3, -3, 1,  2,  2, 0,  0,  -4, -2, 0,  0,  0,  0,  0,  0,   -3,
        -3, -2, -3, -6, -2, -1, 0, -1, -2, -2, -8, -6, -4, -8, -4, -4, -12, -4,
    };
    // Must come before the table lookup, because the remainder of a negative code can be negative
    // and would index outside the table.
    if (partCode < 0)
        return 0.0;
    // Code 40 is part 4 as a short track: 1 - 3 = -2 dB. Code 76 is the same part as a layer: 1 -
    // 9 = -8 dB.
    const int kind = partCode / 36;
    const double value = partTargets[partCode % 36];
    if (kind == 1)
        return value - 3.0;
    if (kind == 2)
        return value - 9.0;
    return value;
}

int eqFamily(int part) noexcept
{
    if (part >= 11 && part <= 15)
        return 0;
    if ((part >= 0 && part <= 3) || (part >= 17 && part <= 20))
        return 1;
    if (part >= 4 && part <= 7)
        return 2;
    return -1;
}

// Taken by value because sorting reorders it. The values must not contain NaN, which has no place
// in a sort order; the callers here filter for that.
double medianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

double roundCorrectionDb(double db) noexcept { return std::round(10.0 * db) / 10.0; }

std::vector<double> computeGainCorrections(const std::vector<double>& measured)
{
    const std::size_t n = std::min(measured.size(), codeCount);
    std::vector<double> differences;
    for (std::size_t j = 0; j < n; ++j)
        if (std::isfinite(measured[j]))
            differences.push_back(targetOffsetDb(static_cast<int>(j)) - measured[j]);
    // Removing the median leaves only the balance between tracks, so a change of overall level
    // cancels out. Codes 0, 4 and 8 measured at -20, -20 and -24 differ from their targets by 17,
    // 21 and 24; the median is 21 and the gains are -4, 0 and +3 dB.
    const double centre = medianOf(differences);

    std::vector<double> gains(codeCount, 0.0);
    for (std::size_t j = 0; j < n; ++j)
        if (std::isfinite(measured[j]))
            gains[j] = std::clamp(targetOffsetDb(static_cast<int>(j)) - measured[j] - centre, bounceLimits::minEquilibrioDb,
                                  bounceLimits::maxEquilibrioDb);
    return gains;
}

double bandLevelAt(const std::vector<double>& bands, double frequency)
{
    if (bands.size() != static_cast<std::size_t>(medidorBandCount))
        return 0.0;
    const double e = bandPosition(frequency);
    // Kept as a double so that a non-finite position can still be rejected before it becomes an
    // index.
    const double i = std::floor(e);
    if (! std::isfinite(e) || i < 0)
        return bands.front();
    if (i >= medidorBandCount - 1)
        return bands.back();
    const auto k = static_cast<std::size_t>(i);
    // Linear in dB along the band scale: position 17.25 takes three quarters of band 17 and one
    // quarter of band 18. Both ends were handled above, so k + 1 exists.
    const double t = e - i;
    return (1.0 - t) * bands[k] + t * bands[k + 1];
}

HarmonicProfile harmonicProfile(const std::vector<double>& bands, double f0)
{
    HarmonicProfile profile;
    // Written as a negated comparison so that a NaN f0 is rejected too. The profile returned then
    // has no usable harmonic.
    if (bands.size() != static_cast<std::size_t>(medidorBandCount) || ! allFinite(bands) || ! (f0 > 0.0))
        return profile;
    const double fundamental = bandLevelAt(bands, f0);
    const bool fundamentalMeasured = levelMeasuredAt(bands, f0);
    for (int k = 1; k <= 4; ++k)
    {
        const double harmonic = std::ldexp(f0, k);
        // The level is filled in even when the harmonic is unusable, so a reader must test
        // usable[k] first. With f0 at 1100 Hz, the harmonic for k = 4 falls at 17600 Hz and is
        // left out.
        profile.level[k] = bandLevelAt(bands, harmonic) - fundamental;
        profile.usable[k] = harmonic < eqHarmonicLimitHz && fundamentalMeasured && levelMeasuredAt(bands, harmonic);
    }
    return profile;
}

std::vector<EqCorrection> computeEqCorrections(const std::vector<std::vector<double>>& spectra, const MapaPercusion& map,
                                               const std::vector<Rango>& ranges)
{
    std::vector<EqCorrection> result(codeCount);

    // High-pass below the lowest playable note, for every track of a pitched part.
    for (int j = 0; j < numPartCodes; ++j)
    {
        const int p = j % 36;
        if (p > 23 || p == 16)
            continue;
        const auto range = engine::orderedRange(engine::effectivePartRange(p, ranges));
        // A lowest note of 40 is about 82.4 Hz and gives a high-pass near 65.9 Hz, leaving some
        // room under the fundamental.
        result[static_cast<std::size_t>(j)].pasoAlto = std::clamp(0.8 * noteFrequency(range.first), 20.0,
                                                                  bounceLimits::maxPasoAlto);
    }

    // Harmonic profile: the level of harmonics 2, 4, 8 and 16 against the fundamental the
    // calibration file played. A harmonic at 16 kHz or above, or on a band the meter did not
    // measure, has no place in the profile.
    struct Profile
    {
        bool profiled = false;
        double f0 = 0.0;
        HarmonicProfile harmonics;
    };
    std::vector<Profile> profiles(codeCount);
    const std::size_t profiledCount = std::min(codeCount, spectra.size());
    for (std::size_t j = 0; j < profiledCount; ++j)
    {
        const auto& bands = spectra[j];
        const int p = static_cast<int>(j % 36);
        if (bands.size() != static_cast<std::size_t>(medidorBandCount) || ! allFinite(bands) || eqFamily(p) < 0)
            continue;
        auto& profile = profiles[j];
        profile.profiled = true;
        // The fundamental is worked out again rather than measured, so map and ranges must be the
        // ones the calibration file was built with.
        profile.f0 = noteFrequency(calibrationPitch(p, map, ranges));
        profile.harmonics = harmonicProfile(bands, profile.f0);
    }

    // Body and brightness toward the family's median profile (same family, same track kind).
    for (std::size_t j = 0; j < codeCount; ++j)
    {
        if (! profiles[j].profiled)
            continue;
        const int family = eqFamily(static_cast<int>(j % 36));
        const std::size_t kind = j / 36;
        std::vector<std::size_t> group;
        // The group includes j itself, and short or layer tracks are compared only with their own
        // kind.
        for (std::size_t i = 0; i < codeCount; ++i)
            if (profiles[i].profiled && i / 36 == kind && eqFamily(static_cast<int>(i % 36)) == family)
                group.push_back(i);

        double dev[5] {};
        for (int k = 1; k <= 4; ++k)
        {
            // An unusable harmonic keeps a deviation of 0 but still counts in the two-term
            // averages below, which halves the correction drawn from its partner.
            if (! profiles[j].harmonics.usable[k])
                continue;
            std::vector<double> values;
            for (const auto i : group)
                if (profiles[i].harmonics.usable[k])
                    values.push_back(profiles[i].harmonics.level[k]);
            dev[k] = profiles[j].harmonics.level[k] - medianOf(values);
        }

        auto& e = result[j];
        // A track alone in its group has nothing to be compared with, so it gets no body or
        // brightness correction; its high-pass stays.
        if (group.size() < 2)
        {
            e.cuerpoHz = e.cuerpoDb = e.brilloHz = e.brilloDb = 0.0;
            continue;
        }
        // The sign is reversed so that an excess over the family is cut. Deviations of 3.0 and 1.6
        // dB average 2.3, which becomes a cut of 2.5 dB.
        e.cuerpoDb = roundToHalf(std::clamp(-(dev[1] + dev[2]) / 2.0, -4.0, 4.0));
        e.brilloDb = roundToHalf(std::clamp(-(dev[3] + dev[4]) / 2.0, -4.0, 4.0));
        // The centre frequencies follow the fundamental: 440 Hz gives 1320 Hz for body and 4400 Hz
        // for brightness.
        e.cuerpoHz = std::clamp(3.0 * profiles[j].f0, 150.0, 3000.0);
        e.brilloHz = std::clamp(10.0 * profiles[j].f0, 2000.0, 12000.0);
    }
    return result;
}

double cc7MaxGainDb() noexcept { return 40.0 * std::log10(1.27); }

// The small margin keeps rounding noise at the limit itself from counting as an excess.
bool exceedsCc7(double db) noexcept { return std::isfinite(db) && db > cc7MaxGainDb() + 1.0e-9; }

//==============================================================================
MedidorCommand medidorCommandFor(const EqCorrection& eq, double gainDb, bool eqActiva) noexcept
{
    MedidorCommand c;
    c.pasoAlto = static_cast<float>(eq.pasoAlto);
    c.cuerpoHz = static_cast<float>(eq.cuerpoHz);
    c.cuerpoDb = static_cast<float>(eq.cuerpoDb);
    c.brilloHz = static_cast<float>(eq.brilloHz);
    c.brilloDb = static_cast<float>(eq.brilloDb);
    c.eqActiva = eqActiva;
    c.gainDb = static_cast<float>(gainDb);
    return c;
}

MedidorCommand heldByMeter(MedidorCommand c) noexcept
{
    // Applied before each clamp because std::clamp passes NaN through. An infinite value also
    // becomes 0, not the nearest limit.
    auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    c.gainDb = std::clamp(finite(c.gainDb), -24.0f, 24.0f);
    c.pasoAlto = std::clamp(finite(c.pasoAlto), 0.0f, 2000.0f);
    c.cuerpoHz = finite(c.cuerpoHz);
    c.cuerpoDb = std::clamp(finite(c.cuerpoDb), -6.0f, 6.0f);
    c.brilloHz = finite(c.brilloHz);
    c.brilloDb = std::clamp(finite(c.brilloDb), -6.0f, 6.0f);
    return c;
}

int sendCorrections(MedidoresBlock* block, std::uint32_t now32, const std::vector<double>& equilibrio,
                    const std::vector<EqCorrection>& eqIn, bool ecualizar, std::vector<SentMedidorCommand>& sent)
{
    // Resized before the null check, so the caller gets one record per slot either way. Slots that
    // are not written below keep their earlier record.
    sent.resize(static_cast<std::size_t>(medidorSlotCount));
    if (block == nullptr)
        return 0;
    // Padded with default entries, so a short or empty EQ list still lets the gains go out.
    auto eq = eqIn;
    eq.resize(codeCount);
    int count = 0;
    for (int i = 0; i < medidorSlotCount; ++i)
    {
        if (! isMedidorSlotLive(block->slots[i], now32))
            continue;
        const int code = readMedidorSlot(*block, i, now32).partCode;
        if (code < 0 || static_cast<std::size_t>(code) >= equilibrio.size())
            continue;
        const auto c = medidorCommandFor(eq[static_cast<std::size_t>(code)], equilibrio[static_cast<std::size_t>(code)],
                                         ecualizar);
        sendMedidorCommand(*block, i, c);

        auto& record = sent[static_cast<std::size_t>(i)];
        record.partCode = code;
        // Stored without the meter's limits; commandApplied puts it through heldByMeter before
        // comparing.
        record.command = c;
        for (float* v : { &record.command.gainDb, &record.command.pasoAlto, &record.command.cuerpoHz, &record.command.cuerpoDb,
                          &record.command.brilloHz, &record.command.brilloDb })
            *v = std::isfinite(*v) ? *v : 0.0f;
        ++count;
    }
    return count;
}

bool commandApplied(const MedidorReading& reading, const SentMedidorCommand& sent) noexcept
{
    // A negative code in the record means there is nothing to confirm. A meter that has since
    // moved to another code no longer counts as holding the command.
    if (sent.partCode < 0 || reading.partCode != sent.partCode)
        return false;
    // Compared after the limits, or a gain sent as +30 dB would never match the 24 dB the meter
    // holds. The two centre frequencies have no echo in the reading and are not compared.
    const auto held = heldByMeter(sent.command);
    return near(reading.ganancia, held.gainDb) && near(reading.echoPasoAlto, held.pasoAlto)
           && near(reading.echoCuerpoDb, held.cuerpoDb) && near(reading.echoBrilloDb, held.brilloDb)
           && (reading.echoEqActiva != 0) == held.eqActiva;
}

//==============================================================================
juce::String trackSlotLabelFor(int partCode, bool bounceSplit)
{
    // Adding 36 brings the remainder of a negative code back into 0..35, so -1 gives 35.
    const int p = ((partCode % 36) + 36) % 36;
    const int kind = partCode < 0 ? 0 : partCode / 36;
    if (kind == 1)
        return partLabel(p) + trString(" (corto)");
    if (kind == 2)
        return partLabel(p) + trString(" (capa)");
    if (bounceSplit && p <= 23)
        return partLabel(p) + trString(" (largo)");
    return partLabel(p);
}
} // namespace balance
