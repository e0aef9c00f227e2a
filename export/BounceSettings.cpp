/*
 * Supplies the export settings of a new project and brings a loaded record into the same shape.
 * Both functions size lists from the same constants, so index p means the same part whichever way
 * the record arose.
 */
#include "export/BounceSettings.h"

#include "engine/MusicRecords.h"

#include <algorithm>
#include <cmath>

namespace daw
{
BounceSettings defaultBounceSettings()
{
    BounceSettings settings;
    settings.bounceAllowed.assign(engine::numParts, bounceLimits::allowAll);
    settings.bounceTechs.assign(engine::numParts, defaultTechniques());
    settings.bounceSpans.assign(engine::numParts, TramoList {});
    settings.equilibrio.assign(numPartCodes, 0.0);
    settings.rangos.assign(engine::numParts, Rango {});
    settings.eq.assign(numPartCodes, EqCorrection {});
    return settings;
}

namespace
{
// Non-finite values are caught first because std::clamp would return a NaN unchanged. An infinity
// also becomes 0 moved into [lo, hi], not the nearer limit.
double clampFinite(double value, double lo, double hi) noexcept
{
    if (! std::isfinite(value))
        return std::clamp(0.0, lo, hi);
    return std::clamp(value, lo, hi);
}
}

void sanitiseBounceSettings(BounceSettings& s)
{
    using namespace bounceLimits;
    s.bounceLead = std::clamp(s.bounceLead, minLead, maxLead);
    s.bounceDur = std::clamp(s.bounceDur, minDur, maxDur);
    s.bounceVibratoCC = std::clamp(s.bounceVibratoCC, minVibratoCC, maxVibratoCC);
    s.bounceBendRange = std::clamp(s.bounceBendRange, minBendRange, maxBendRange);

    // resize works at the end only: a list of 10 keeps those entries and gains 26 defaults.
    s.bounceAllowed.resize(engine::numParts, allowAll);
    s.bounceTechs.resize(engine::numParts, defaultTechniques());
    s.bounceSpans.resize(engine::numParts);
    // The track plan stops at the first span that starts after a note's bar, so the order matters.
    // Spans of the same bar keep their stored order, and the last of them wins there.
    for (auto& spans : s.bounceSpans)
        std::stable_sort(spans.begin(), spans.end(), [](const Tramo& a, const Tramo& b) { return a.fromBar < b.fromBar; });

    s.equilibrio.resize(numPartCodes, 0.0);
    for (auto& db : s.equilibrio)
        db = clampFinite(db, minEquilibrioDb, maxEquilibrioDb);

    s.rangos.resize(engine::numParts, Rango {});
    for (auto& r : s.rangos)
    {
        r.desde = std::clamp(r.desde, -1, 127);
        r.hasta = std::clamp(r.hasta, -1, 127);
    }

    s.eq.resize(numPartCodes, EqCorrection {});
    for (auto& e : s.eq)
    {
        e.pasoAlto = clampFinite(e.pasoAlto, 0.0, maxPasoAlto);
        e.cuerpoHz = clampFinite(e.cuerpoHz, 0.0, maxFilterHz);
        e.brilloHz = clampFinite(e.brilloHz, 0.0, maxFilterHz);
        e.cuerpoDb = clampFinite(e.cuerpoDb, minFilterDb, maxFilterDb);
        e.brilloDb = clampFinite(e.brilloDb, minFilterDb, maxFilterDb);
    }
}
} // namespace daw
