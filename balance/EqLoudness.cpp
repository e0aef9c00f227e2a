#include "balance/EqLoudness.h"

#include "balance/BalanceCorrections.h"
#include "balance/MedidoresBlock.h"
#include "meter/dsp/BandBank.h"
#include "meter/dsp/CorrectionEq.h"
#include "meter/dsp/KWeighting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace balance
{
namespace
{
meter::Biquad sectionOf(const meter::KWeighting::Coefficients& c) noexcept
{
    meter::Biquad s;
    s.b0 = c.b0;
    s.b1 = c.b1;
    s.b2 = c.b2;
    s.a1 = c.a1;
    s.a2 = c.a2;
    return s;
}

/** Power gain of one section at `frequency`. */
double powerGain(const meter::Biquad& s, double sampleRate, double frequency) noexcept
{
    return std::pow(10.0, meter::biquadMagnitudeDb(s, sampleRate, frequency) / 10.0);
}

/** The EQ settings a meter holds once it took `eq` with the EQ on (it clamps what it receives). */
meter::EqSettings heldSettings(const EqCorrection& eq) noexcept
{
    const auto c = heldByMeter(medidorCommandFor(eq, 0.0, true));
    meter::EqSettings s;
    s.pasoAlto = c.pasoAlto;
    s.cuerpoHz = c.cuerpoHz;
    s.cuerpoDb = c.cuerpoDb;
    s.brilloHz = c.brilloHz;
    s.brilloDb = c.brilloDb;
    s.eqActiva = true;
    return s;
}

/** The weighting of loudness, and of loudness through an EQ, carried over to the meter's bands.

    A band level is a linear measure of the sound's power spectrum S: band k reads
    P[k] = integral of S(f) |H_k(f)|^2 over f, with H_k the meter's band-pass. Band weights g with
    sum over k of |H_k(f)|^2 g[k] = T(f) at every frequency make sum of P[k] g[k] the integral of
    S(f) T(f), whatever S is (partials or noise). Such weights are fitted by least squares over a
    dense logarithmic grid, once for the K-weighting W alone and once for W times the EQ's power
    response; the ratio of the two weighted sums is the loudness change. A small ridge keeps the
    weights tame where the bands overlap little (the ends of the range). */
class BandWeighting
{
public:
    explicit BandWeighting(double sampleRate) : rate(sampleRate)
    {
        meter::BandBank bank;
        bank.design(rate, 1);
        meter::KWeighting weighting;
        weighting.design(rate, 1);
        const auto pre = sectionOf(weighting.preFilter());
        const auto rlb = sectionOf(weighting.highPass());

        const double low = 12.0, high = std::min(23000.0, 0.48 * rate);
        for (int i = 0; i < gridPoints; ++i)
        {
            const double f = low * std::pow(high / low, i / (gridPoints - 1.0));
            grid[i] = f;
            kWeight[i] = powerGain(pre, rate, f) * powerGain(rlb, rate, f);
            for (int k = 0; k < bands; ++k)
                response[i][k] = powerGain(bank.section(0, k), rate, f);
        }
        // Normal equations with a ridge of 1e-3 of the mean diagonal.
        double trace = 0.0;
        for (int a = 0; a < bands; ++a)
            for (int b = 0; b < bands; ++b)
            {
                double sum = 0.0;
                for (int i = 0; i < gridPoints; ++i)
                    sum += response[i][a] * response[i][b];
                normal[a][b] = sum;
                if (a == b)
                    trace += sum;
            }
        for (int a = 0; a < bands; ++a)
            normal[a][a] += 1.0e-3 * trace / bands;
        factorise();
        plainWeights = weights(nullptr);
    }

    /** Band weights for the K-weighting alone. */
    const std::array<double, medidorBandCount>& plain() const noexcept { return plainWeights; }

    /** Band weights for the K-weighting times `filters`' power response (identity sections: W alone). */
    std::array<double, medidorBandCount> weights(const meter::ChannelEq* filters) const
    {
        std::array<double, medidorBandCount> rhs {};
        for (int i = 0; i < gridPoints; ++i)
        {
            double t = kWeight[i];
            if (filters != nullptr)
                t *= powerGain(filters->highPass, rate, grid[i]) * powerGain(filters->cuerpo, rate, grid[i])
                     * powerGain(filters->brillo, rate, grid[i]);
            for (int k = 0; k < bands; ++k)
                rhs[static_cast<std::size_t>(k)] += response[i][k] * t;
        }
        return solve(rhs);
    }

    double sampleRate() const noexcept { return rate; }

private:
    static constexpr int bands = medidorBandCount;
    static constexpr int gridPoints = 900;

    /** Cholesky factor of the (symmetric, positive definite) normal matrix, in place. */
    void factorise() noexcept
    {
        for (int j = 0; j < bands; ++j)
        {
            double d = normal[j][j];
            for (int k = 0; k < j; ++k)
                d -= normal[j][k] * normal[j][k];
            normal[j][j] = std::sqrt(std::max(d, 1.0e-300));
            for (int i = j + 1; i < bands; ++i)
            {
                double v = normal[i][j];
                for (int k = 0; k < j; ++k)
                    v -= normal[i][k] * normal[j][k];
                normal[i][j] = v / normal[j][j];
            }
        }
    }

    std::array<double, medidorBandCount> solve(std::array<double, medidorBandCount> x) const noexcept
    {
        for (int i = 0; i < bands; ++i)
        {
            for (int k = 0; k < i; ++k)
                x[static_cast<std::size_t>(i)] -= normal[i][k] * x[static_cast<std::size_t>(k)];
            x[static_cast<std::size_t>(i)] /= normal[i][i];
        }
        for (int i = bands - 1; i >= 0; --i)
        {
            for (int k = i + 1; k < bands; ++k)
                x[static_cast<std::size_t>(i)] -= normal[k][i] * x[static_cast<std::size_t>(k)];
            x[static_cast<std::size_t>(i)] /= normal[i][i];
        }
        return x;
    }

    double rate;
    double grid[gridPoints] {};
    double kWeight[gridPoints] {};
    double response[gridPoints][bands] {};
    double normal[bands][bands] {};
    std::array<double, medidorBandCount> plainWeights {};
};

/** The change in dB for `bands` and `eq` with a weighting built for the prediction's rate. */
double predictWith(const BandWeighting& weighting, const std::vector<double>& bands, const EqCorrection& eq)
{
    if (bands.size() != static_cast<std::size_t>(medidorBandCount))
        return 0.0;
    const auto settings = heldSettings(eq);
    if (! meter::eqFilters(settings))
        return 0.0;
    meter::ChannelEq filters;
    meter::designChannelEq(filters, weighting.sampleRate(), settings);

    std::array<double, medidorBandCount> power {};
    bool any = false;
    for (int k = 0; k < medidorBandCount; ++k)
    {
        const double level = bands[static_cast<std::size_t>(k)];
        if (std::isfinite(level) && level > inactiveBandDb)
        {
            power[static_cast<std::size_t>(k)] = std::pow(10.0, level / 10.0);
            any = true;
        }
    }
    if (! any)
        return 0.0;

    const auto& plain = weighting.plain();
    const auto through = weighting.weights(&filters);
    double before = 0.0, after = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k)
    {
        before += power[k] * plain[k];
        after += power[k] * through[k];
    }
    if (! (before > 0.0) || ! (after > 0.0) || ! std::isfinite(before) || ! std::isfinite(after))
        return 0.0;
    return 10.0 * std::log10(after / before);
}
}

double predictedEqLoudnessChangeDb(const std::vector<double>& bands, const EqCorrection& eq, double sampleRate)
{
    if (! (sampleRate >= 100.0) || ! std::isfinite(sampleRate))
        return 0.0;
    const auto weighting = std::make_unique<BandWeighting>(sampleRate);
    return predictWith(*weighting, bands, eq);
}

std::vector<double> predictedEqLoudnessChanges(const std::vector<std::vector<double>>& spectra,
                                               const std::vector<EqCorrection>& eq)
{
    std::vector<double> changes(static_cast<std::size_t>(numPartCodes), 0.0);
    const std::size_t n = std::min({ spectra.size(), eq.size(), changes.size() });
    std::unique_ptr<BandWeighting> weighting;
    for (std::size_t j = 0; j < n; ++j)
        if (spectra[j].size() == static_cast<std::size_t>(medidorBandCount))
        {
            if (weighting == nullptr)
                weighting = std::make_unique<BandWeighting>(eqPredictionSampleRate);
            changes[j] = predictWith(*weighting, spectra[j], eq[j]);
        }
    return changes;
}
} // namespace balance
