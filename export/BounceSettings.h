#pragma once
/*  BounceSettings: the user's DAW-export choices, held by the processor for the
    life of the project (under its state lock), saved with the project, kept in
    every undo point and reset by defaultBounceSettings().

    Rango         a user range of one part {desde, hasta}, -1 = not set (engine::Rango)
    EqCorrection  the EQ correction of one part code (Hz and dB)
    BounceFlags   the (bounceSplit, bounceCapa) pair that decides the DAW tracks
    BounceSettings the export settings block; per-part lists have 36 entries and
                  per-part-code lists (part + 36 x track kind) 108 after a reset
                  or a load, but readers check every index all the same.

    The percussion map (MapaPercusion) is held next to it, not inside it.
    Plain values; any thread.
*/
#include "engine/Catalogues.h"
#include "export/PercussionMap.h"
#include "export/Techniques.h"

#include <cstdint>
#include <vector>

/** Number of part codes: part + 36 x track kind (single/long 0, short 1, layer 2). */
constexpr int numPartCodes = 108;

/** The user range of a part is the catalogue's record. */
using Rango = engine::Rango;

struct EqCorrection
{
    double pasoAlto = 0.0;
    double cuerpoHz = 0.0;
    double cuerpoDb = 0.0;
    double brilloHz = 0.0;
    double brilloDb = 0.0;

    bool operator==(const EqCorrection& o) const noexcept
    {
        return pasoAlto == o.pasoAlto && cuerpoHz == o.cuerpoHz && cuerpoDb == o.cuerpoDb && brilloHz == o.brilloHz
               && brilloDb == o.brilloDb;
    }
    bool operator!=(const EqCorrection& o) const noexcept { return ! (*this == o); }
};

/** The pair of export options that decides which tracks a DAW export holds (bounceSplit, then
    bounceCapa), and so the calibration slot of every track. */
struct BounceFlags
{
    bool bounceSplit = false;
    bool bounceCapa = false;

    /** As the meters read it: bit 0 bounceSplit, bit 1 bounceCapa. */
    std::uint32_t bits() const noexcept { return (bounceSplit ? 1u : 0u) | (bounceCapa ? 2u : 0u); }
    static BounceFlags fromBits(std::uint32_t bits) noexcept { return { (bits & 1u) != 0, (bits & 2u) != 0 }; }

    bool operator==(const BounceFlags& o) const noexcept { return bounceSplit == o.bounceSplit && bounceCapa == o.bounceCapa; }
    bool operator!=(const BounceFlags& o) const noexcept { return ! (*this == o); }
};

struct BounceSettings
{
    bool bounceSplit = false;
    int bounceLead = 10;
    int bounceDur = 20;
    std::vector<int> bounceAllowed;
    std::vector<TechniqueList> bounceTechs;
    std::vector<TramoList> bounceSpans;
    bool bounceOneChannel = false;
    int bounceVibratoCC = 21;
    int bounceBendRange = 2;
    bool bounceCapa = false;
    std::vector<double> equilibrio;
    bool equilibrioCC7 = false;
    std::vector<Rango> rangos;
    std::vector<EqCorrection> eq;
    bool ecualizar = true;
};

/** Ranges the project reader keeps (defaults and limits in one place). */
namespace bounceLimits
{
constexpr int minLead = 1, maxLead = 240;
constexpr int minDur = 1, maxDur = 240;
constexpr int minVibratoCC = 0, maxVibratoCC = 127;
constexpr int minBendRange = 0, maxBendRange = 24;
constexpr double minEquilibrioDb = -24.0, maxEquilibrioDb = 24.0;
constexpr double maxPasoAlto = 2000.0;
constexpr double maxFilterHz = 20000.0;
constexpr double minFilterDb = -6.0, maxFilterDb = 6.0;
constexpr int allowAll = 255;
}

namespace daw
{
/** The defaults of a new project: lead 10, length 20, vibrato CC 21, bend range 2, EQ on,
    36 x 255 allowed masks, 36 copies of defaultTechniques(), 36 empty span lists,
    108 x 0 dB balance, 36 unset ranges and 108 zero EQ corrections. */
BounceSettings defaultBounceSettings();

/** Brings a loaded record into shape: list lengths 36/108 (missing entries take their defaults,
    extra ones dropped), numbers clamped to the ranges above (non-finite ones to 0), spans sorted
    by bar, missing technique lists (past the end) filled with defaultTechniques(). */
void sanitiseBounceSettings(BounceSettings& settings);
} // namespace daw
