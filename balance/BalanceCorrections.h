#pragma once
/*  The balance corrections: what the meters measured in the calibration pass
    turned into a gain correction per DAW track (every track brought to its
    target level relative to the others) and a gentle EQ correction (a
    high-pass below the instrument's lowest note and, where a spectrum was
    measured, a body and a brightness correction toward the harmonic profile
    of its family), and the commands that carry them to the meters.

    MedidorReading   one live meter as read from its slot, every value checked
    SentMedidorCommand (processor/ProcessorRecords.h) what was last sent to a slot

    Tracks are numbered by part code (part + 36 x track kind, 0..107). A meter's
    values come from another program: a non-finite or out-of-range value never
    reaches a median, the project or the meters; a loudness below the absolute
    gate of -70 LUFS is silence, not a measurement.

    The processor's operations over these (listMedidores, computeCorrection,
    sendCorrectionToMedidores, ...) are in ProcessorBalance.cpp. Pure functions
    apart from the block reads and writes named so; message thread for those.
*/
#include "export/BounceSettings.h"
#include "export/PercussionMap.h"
#include "processor/ProcessorRecords.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

struct MedidoresBlock;

/** A detector state a meter reported outside -1..5. */
constexpr int detectorStateUnknown = -2;

/** Loudness below this (the absolute gate of loudness measurement) is silence. */
constexpr double silenceGateLufs = -70.0;

/** Band levels at or below this are bands the meter did not measure (it writes -200 dB for
    a band above its Nyquist frequency). */
constexpr double inactiveBandDb = -150.0;

/** Harmonics at or above this are left out of the EQ profile. */
constexpr double eqHarmonicLimitHz = 16000.0;

/** One live meter as read from its slot. */
struct MedidorReading
{
    int slot = -1;               ///< block slot 0..127
    int partCode = -1;           ///< word 2: the code the meter stands for, -1 none
    int parteMedida = -1;        ///< word 3: code of its last measurement, -1 none
    int detectorState = 0;       ///< word 4: -1..5, or detectorStateUnknown
    float currentLufs = -200.0f; ///< word 6
    float medido = -1000.0f;     ///< word 5: -1000 none
    std::vector<double> bands;   ///< words 10..40 when bandsValid and every band finite, else empty
    float ganancia = 0.0f;       ///< word 7: the gain the meter applies
    float echoPasoAlto = 0.0f;   ///< words 48..51: the EQ the meter holds (NaN when unreadable)
    float echoCuerpoDb = 0.0f;
    float echoBrilloDb = 0.0f;
    int echoEqActiva = 0;
};

namespace balance
{
//==============================================================================
// Reading the meters

/** Every live slot of `block` (none for null) in slot order, against one `now32`. */
std::vector<MedidorReading> readMedidores(const MedidoresBlock* block, std::uint32_t now32);

/** 108 loudness values (LUFS, NaN where nothing was measured): the energy mean of the readings
    whose parteMedida is 0..107 and whose medido is a finite value of -70 LUFS or more. */
std::vector<double> measuredLoudness(const std::vector<MedidorReading>& readings);

/** 108 flags: true where meters reported a measurement but every one lay below -70 LUFS. */
std::vector<bool> silentTracks(const std::vector<MedidorReading>& readings);

/** 108 spectra (31 band levels, or empty): the first reading in slot order with 31 bands wins. */
std::vector<std::vector<double>> bandSpectra(const std::vector<MedidorReading>& readings);

//==============================================================================
// Corrections

/** Target level of a track relative to the others, in dB: the part's value, 3 dB less for a
    short track, 9 dB less for a layer track. */
double targetOffsetDb(int partCode) noexcept;

/** EQ family of a part: 0 strings (11..15), 1 woodwinds (0..3, 17..20), 2 brass (4..7), -1 none. */
int eqFamily(int part) noexcept;

/** Median of the values (mean of the two middle ones for an even count); 0 for none. */
double medianOf(std::vector<double> values);

/** 108 gain corrections in dB: target minus measured, less their median, within -24..24, for
    every finite measured value; 0 elsewhere. */
std::vector<double> computeGainCorrections(const std::vector<double>& measured);

/** A gain correction as the project keeps it: to 0.1 dB, halves away from zero. */
double roundCorrectionDb(double db) noexcept;

/** 108 EQ corrections: the high-pass of every pitched code (0.8 x the lowest playable note,
    at least 20 Hz, at most 2000 Hz); body and brightness of the profiled family members. */
std::vector<EqCorrection> computeEqCorrections(const std::vector<std::vector<double>>& spectra, const MapaPercusion& map,
                                               const std::vector<Rango>& ranges);

/** Level of a 31-band spectrum at frequency f, interpolated between the two nearest bands. */
double bandLevelAt(const std::vector<double>& bands, double frequency);
} // namespace balance

/** The harmonic profile of one spectrum over its fundamental f0: level[k] = level at 2^k x f0
    less the level at f0 (k = 1..4); usable[k] when the harmonic lies below 16 kHz and every band
    read for it and for f0 was measured. Entry 0 is unused. */
struct HarmonicProfile
{
    double level[5] {};
    bool usable[5] {};
};
namespace balance
{
HarmonicProfile harmonicProfile(const std::vector<double>& bands, double f0);

/** Highest gain a CC7 value can carry: 40 log10(127 / 100), about +4.15 dB. */
double cc7MaxGainDb() noexcept;

/** True when CC7 cannot carry `db`: it lies above cc7MaxGainDb (on the 0.1 dB grid, +4.2 dB and up). */
bool exceedsCc7(double db) noexcept;

//==============================================================================
// Sending

/** The command carrying `eq`, the gain `gainDb` and the EQ switch `eqActiva`, as sent. */
MedidorCommand medidorCommandFor(const EqCorrection& eq, double gainDb, bool eqActiva) noexcept;

/** The command a meter holds once it took `sent` (the meter clamps what it receives). */
MedidorCommand heldByMeter(MedidorCommand sent) noexcept;

/** Writes the correction of each live meter's reported code (payload first, then the sequence)
    into `block`; `sent` (resized to 128) records, per slot, what was written. The number of
    meters addressed; 0 for a null block. */
int sendCorrections(MedidoresBlock* block, std::uint32_t now32, const std::vector<double>& equilibrio,
                    const std::vector<EqCorrection>& eq, bool ecualizar, std::vector<SentMedidorCommand>& sent);

/** True when the meter of `reading` holds what was last sent to its slot for its code. */
bool commandApplied(const MedidorReading& reading, const SentMedidorCommand& sent) noexcept;

//==============================================================================
// Labels

/** Display label of a DAW track of part code `partCode` for the given bounceSplit: the part's
    label, with tr(" (corto)") for a short track, tr(" (capa)") for a layer track and, with
    bounceSplit, tr(" (largo)") for the long track of a pitched part. */
juce::String trackSlotLabelFor(int partCode, bool bounceSplit);
} // namespace balance
