/*
 * Carries the balance tab's actions out on the processor and builds the rows its table shows. The
 * bounce settings are touched under the processor's state lock in each method here that uses them
 * directly. The setters and zeroCorrection() push an undo step before they write, while table()
 * copies the settings out and works on the copies once the lock is released. computeCorrection()
 * builds a fresh table after the processor has computed, so the tracks it names are judged by the
 * new values. The actions answer with a success flag and a translated sentence.
 */
#include "balance/EquilibrioController.h"

#include "balance/BalanceCorrections.h"
#include "balance/EquilibrioView.h"
#include "balance/MedidoresBlock.h"
#include "processor/Catalogue.h"
#include "translation/Translation.h"

#include <algorithm>
#include <cmath>

using namespace balance;

namespace
{
using Lock = TessaranProcessor::ScopedStateLock;

juce::String t(const char* spanish) { return trString(spanish); }
}

EquilibrioController::Switches EquilibrioController::switches() const
{
    const Lock lock(processor.stateLock);
    return { processor.bounceSettings.equilibrioCC7, processor.bounceSettings.ecualizar };
}

void EquilibrioController::setCc7(bool on)
{
    const Lock lock(processor.stateLock);
    // The undo step comes before the write and under the same lock, so no other holder of the lock
    // can change the settings between the two.
    processor.pushUndo(t("equilibrio"), false);
    processor.bounceSettings.equilibrioCC7 = on;
}

void EquilibrioController::setEq(bool on)
{
    const Lock lock(processor.stateLock);
    processor.pushUndo(t("equilibrio"), false);
    processor.bounceSettings.ecualizar = on;
}

EquilibrioController::Table EquilibrioController::table() const
{
    // Loudness, silence and meter state are all taken from this one set of readings, so a row does
    // not mix two moments of the meters.
    const auto readings = processor.listMedidores();
    const auto measured = measuredLoudness(readings);
    const auto silent = silentTracks(readings);
    const auto flags = processor.getCalibrationFlags();

    std::vector<double> equilibrio;
    std::vector<EqCorrection> eq;
    bool cc7 = false;
    {
        // Copying under the lock keeps it short: the searches and text building below run without
        // it.
        const Lock lock(processor.stateLock);
        equilibrio = processor.bounceSettings.equilibrio;
        eq = processor.bounceSettings.eq;
        cc7 = processor.bounceSettings.equilibrioCC7;
    }
    // Saved settings may hold fewer entries; padding with 0 dB and a default EQ keeps the indexing
    // by part code in range.
    equilibrio.resize(static_cast<std::size_t>(numPartCodes), 0.0);
    eq.resize(static_cast<std::size_t>(numPartCodes));

    Table table;
    table.meters = static_cast<int>(readings.size());
    // Each active track kind brings 36 slots, so two kinds give 72 candidates.
    const int slots = 36 * static_cast<int>(activeTrackKinds(flags.bounceSplit, flags.bounceCapa).size());
    for (int s = 0; s < slots; ++s)
    {
        const int code = slotToPartCode(flags.bounceSplit, flags.bounceCapa, s);
        // Slots without a part and position 16 of each block of 36 (codes 16, 52, 88) get no row,
        // so a row's index is not its part code.
        if (code < 0 || code % 36 == 16)
            continue;
        const auto j = static_cast<std::size_t>(code);
        EquilibrioRow r;
        r.partCode = code;
        r.label = trackSlotLabelFor(code, flags.bounceSplit);
        const auto& e = eq[j];
        if (e.cuerpoDb != 0.0 || e.brilloDb != 0.0)
            r.colourText = t("cuerpo ") + signedDbText(e.cuerpoDb) + t(", brillo ") + signedDbText(e.brilloDb);
        // When several meters report the same part, the first supplies the state, level and
        // applied flag.
        const auto meter = std::find_if(readings.begin(), readings.end(),
                                        [code](const MedidorReading& m) { return m.partCode == code; });
        if (meter != readings.end())
        {
            r.meterState = meter->detectorState;
            r.currentLevel = meter->currentLufs;
            const auto slot = static_cast<std::size_t>(meter->slot);
            // A negative slot turns into a huge index and fails the size test. A command with a
            // negative part code counts as nothing sent, and applied stays at -1.
            if (slot < processor.sentMedidorCommands.size() && processor.sentMedidorCommands[slot].partCode >= 0)
                r.applied = commandApplied(*meter, processor.sentMedidorCommands[slot]) ? 1 : 0;
        }
        r.measured = measured[j];
        r.hasMeasurement = std::isfinite(r.measured);
        r.silent = ! r.hasMeasurement && silent[j];
        r.target = targetOffsetDb(code);
        r.correction = equilibrio[j];
        r.highPass = e.pasoAlto;
        // The mark depends on the CC7 switch, unlike the warning in computeCorrection(), which
        // names the tracks even with the switch off.
        r.beyondCc7 = cc7 && exceedsCc7(r.correction);
        table.rows.push_back(std::move(r));
    }
    return table;
}

ActionOutcome EquilibrioController::computeCorrection()
{
    const int n = processor.computeCorrection();
    if (n < 1)
        return { false, t("Ningún medidor ha medido nada todavía: reproduce el MIDI de calibración.") };
    auto text = t("Corrección calculada con ") + juce::String(n) + t(" partes medidas.");
    juce::StringArray beyond;
    for (const auto& r : table().rows)
        if (exceedsCc7(r.correction))
            beyond.add(r.label);
    if (! beyond.isEmpty())
        text << t(" En CC7 no cabe una subida de más de 4,1 dB: ") << beyond.joinIntoString(", ") << ".";
    return { true, text };
}

ActionOutcome EquilibrioController::sendToMeters()
{
    const int n = processor.sendCorrectionToMedidores();
    if (n < 1)
        return { false, t("No hay ningún medidor abierto que sepa su parte.") };
    return { true, t("Corrección enviada a ") + juce::String(n) + t(" medidores.") };
}

ActionOutcome EquilibrioController::zeroCorrection()
{
    {
        const Lock lock(processor.stateLock);
        processor.pushUndo(t("equilibrio"), false);
        auto& s = processor.bounceSettings;
        // The vectors keep their length and the two switches keep their state; the meters are not
        // told until sendToMeters() runs.
        std::fill(s.equilibrio.begin(), s.equilibrio.end(), 0.0);
        std::fill(s.eq.begin(), s.eq.end(), EqCorrection {});
    }
    return { true, t("Corrección a cero. Pulsa «Aplicar a los medidores» para quitarla también de ellos.") };
}

ActionOutcome EquilibrioController::provideCalibrationFile(juce::StringArray& files)
{
    // The path is added only when the write succeeded and the file is on disk, so a failure leaves
    // the caller's list as it was.
    if (processor.writeCalibrationMidi() && processor.lastCalibrationMidi.existsAsFile())
    {
        files.add(processor.lastCalibrationMidi.getFullPathName());
        return { true, {} };
    }
    return { false, t("No se ha podido escribir el MIDI de calibración") };
}
