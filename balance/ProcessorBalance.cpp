// The processor's balance and meter link operations: the calibration file, the
// meters' readings, the corrections and sending them. Declared in
// TessaranProcessor.h and defined here, above the processor, so that the
// processor library itself knows nothing of the meter block. Message thread.
#include "processor/TessaranProcessor.h"

#include "balance/BalanceCorrections.h"
#include "balance/CalibrationMidi.h"
#include "balance/EqLoudness.h"
#include "balance/MedidoresBlock.h"
#include "engine/Catalogues.h"
#include "export/ExportFolder.h"
#include "export/MidiFileWriter.h"
#include "translation/Translation.h"

#include <cmath>
#include <cstring>

using namespace balance;

using namespace daw;

namespace
{
std::vector<std::string> calibrationTrackNames()
{
    std::vector<std::string> names;
    for (int part = 0; part < engine::numParts; ++part)
        names.emplace_back(tr(engine::partName(part).c_str()));
    return names;
}

/** Whether `file` holds exactly `bytes`. */
bool fileHolds(const juce::File& file, const std::vector<std::uint8_t>& bytes)
{
    if (! file.existsAsFile() || file.getSize() != static_cast<juce::int64>(bytes.size()))
        return false;
    juce::MemoryBlock content;
    return file.loadFileAsData(content) && content.getSize() == bytes.size()
           && (bytes.empty() || std::memcmp(content.getData(), bytes.data(), bytes.size()) == 0);
}

std::uint32_t now32() noexcept { return static_cast<std::uint32_t>(nowMs()); }
}

//==============================================================================
bool TessaranProcessor::writeCalibrationMidi()
{
    const auto options = calibrationExportOptions(makeBounceExportOptions("Calibracion"));
    const BounceFlags flags { options.bounce.bounceSplit, options.bounce.bounceCapa };
    const auto map = getMapaPercusion();
    const auto ranges = getRangos();
    const auto bytes = buildCalibrationFile(options, map, ranges, calibrationTrackNames(), tr);
    const auto file = exportFolder(trString("Tessaran")).getChildFile(calibrationMidiFileName());

    // The same content as last time: the file stays, and so do the meters' flags.
    const bool changed = bytes != lastCalibrationBytes || lastCalibrationFlags < 0;
    if (! changed && file == lastCalibrationMidi && fileHolds(file, bytes))
        return true;

    if (! replaceFileWithBytes(file.getFullPathName().toStdString(), bytes))
        return false;

    lastCalibrationMidi = file;
    lastCalibrationBytes = bytes;
    lastCalibrationFlags = static_cast<int>(flags.bits());
    if (changed)
        if (auto* block = medidoresBlock())
            publishBounceFlags(*block, flags.bounceSplit, flags.bounceCapa);
    return true;
}

BounceFlags TessaranProcessor::getBounceFlags() const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    return { bounceSettings.bounceSplit, bounceSettings.bounceCapa };
}

BounceFlags TessaranProcessor::getCalibrationFlags() const
{
    if (lastCalibrationFlags >= 0)
        return BounceFlags::fromBits(static_cast<std::uint32_t>(lastCalibrationFlags));
    return getBounceFlags();
}

MedidoresBlock* TessaranProcessor::medidoresBlock() const
{
    return medidoresBlockSource ? medidoresBlockSource() : sharedMedidoresBlock();
}

//==============================================================================
std::vector<MedidorReading> TessaranProcessor::listMedidores() const { return readMedidores(medidoresBlock(), now32()); }

std::vector<double> TessaranProcessor::measuredLoudnessByTrack() const { return measuredLoudness(listMedidores()); }

std::vector<std::vector<double>> TessaranProcessor::collectBandSpectra() const { return bandSpectra(listMedidores()); }

int TessaranProcessor::computeCorrection()
{
    // One reading of the block serves the loudness and the spectra alike.
    const auto readings = listMedidores();
    const auto measured = measuredLoudness(readings);
    int n = 0;
    for (const double m : measured)
        n += std::isfinite(m) ? 1 : 0;
    if (n == 0)
        return 0;

    const auto spectra = bandSpectra(readings);
    const auto ranges = getRangos();
    const auto map = getMapaPercusion();
    const auto computed = computeEqCorrections(spectra, map, ranges);

    // The EQ every track will have: the new high-pass everywhere, the new body and brightness
    // where a spectrum was measured, the old ones elsewhere.
    auto takeComputed = [&](std::vector<EqCorrection>& eq) {
        eq.resize(static_cast<std::size_t>(numPartCodes));
        for (std::size_t j = 0; j < eq.size(); ++j)
        {
            auto& target = eq[j];
            target.pasoAlto = computed[j].pasoAlto;
            if (! spectra[j].empty())
            {
                target.cuerpoHz = computed[j].cuerpoHz;
                target.cuerpoDb = computed[j].cuerpoDb;
                target.brilloHz = computed[j].brilloHz;
                target.brilloDb = computed[j].brilloDb;
            }
        }
    };
    std::vector<EqCorrection> eq;
    bool ecualizar = true;
    {
        const ScopedStateLock lock(stateLock);
        eq = bounceSettings.eq;
        ecualizar = bounceSettings.ecualizar;
    }
    takeComputed(eq);

    // With the EQ on, each track is balanced on the loudness it will have through its own EQ, so
    // that the gain makes up for what the EQ takes away or adds.
    auto balanced = measured;
    if (ecualizar)
    {
        const auto changes = predictedEqLoudnessChanges(spectra, eq);
        for (std::size_t j = 0; j < balanced.size(); ++j)
            if (std::isfinite(balanced[j]))
                balanced[j] += changes[j];
    }
    const auto gains = computeGainCorrections(balanced);

    const ScopedStateLock lock(stateLock);
    pushUndo(trString("equilibrio"), false);
    auto& settings = bounceSettings;
    settings.equilibrio.resize(static_cast<std::size_t>(numPartCodes), 0.0);
    for (std::size_t j = 0; j < settings.equilibrio.size(); ++j)
        if (std::isfinite(measured[j]))
            settings.equilibrio[j] = roundCorrectionDb(gains[j]);
    takeComputed(settings.eq);
    return n;
}

int TessaranProcessor::sendCorrectionToMedidores()
{
    auto* block = medidoresBlock();
    if (block == nullptr)
        return 0;
    std::vector<double> equilibrio;
    std::vector<EqCorrection> eq;
    bool ecualizar = true;
    {
        const ScopedStateLock lock(stateLock);
        equilibrio = bounceSettings.equilibrio;
        eq = bounceSettings.eq;
        ecualizar = bounceSettings.ecualizar;
    }
    return sendCorrections(block, now32(), equilibrio, eq, ecualizar, sentMedidorCommands);
}

juce::String TessaranProcessor::trackSlotLabel(int partCode) const
{
    return trackSlotLabelFor(partCode, getBounceFlags().bounceSplit);
}
