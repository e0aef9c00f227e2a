// The balance tab's controller on a real processor, without a window, its meter
// side played by a forked process in a block of the test's own: each action's
// outcome and sentence, the switches' undo steps, and the table's rows as plain
// records.
#include "balance/EquilibrioController.h"

#include "balance/BalanceCorrections.h"
#include "tests/balance/MeterSide.h"
#include "tests/support/EnglishOff.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

namespace
{
// Members are built in the order written and destroyed in reverse, so the controller goes before
// the processor it was given, and the processor before the block its callback hands out.
struct Rig
{
    balance_test::TestBlock test;
    TessaranProcessor p;
    EquilibrioController controller { p };
    bool noBlock = false;

    explicit Rig(const char* tag) : test(tag)
    {
        // The callback reads noBlock each time it is called, so a test can hide the block after
        // construction. It captures this, so a Rig must stay where it was built.
        p.medidoresBlockSource = [this] { return noBlock ? nullptr : test.block; };
        setUseEnglish(false);
    }
    // Searches by part code, since an index into the rows is not the code. The result points into
    // the table passed in, so whoever keeps the pointer must keep the table, and it is null when
    // the code has no row.
    const EquilibrioRow* row(const EquilibrioController::Table& table, int code) const
    {
        for (const auto& r : table.rows)
            if (r.partCode == code)
                return &r;
        return nullptr;
    }
};

// A meter that reports and has measured the same part, so its state and its measurement land on
// one row.
balance_test::MeterWords meter(int partCode, float medido)
{
    balance_test::MeterWords m;
    m.partCode = partCode;
    m.parteMedida = partCode;
    m.medido = medido;
    m.detectorState = 4;
    return m;
}
}

TEST(EquilibrioController, ActionsSayWhatTheyDidWithAndWithoutMeasurements)
{
    testing_support::EnglishOff spanish;
    Rig rig("controller-actions");
    auto& c = rig.controller;

    // Both actions run before any meter has written to the block, which makes these the empty
    // cases.
    const auto nothing = c.computeCorrection();
    EXPECT_FALSE(nothing.ok);
    EXPECT_EQ(nothing.status, trString("Ningún medidor ha medido nada todavía: reproduce el MIDI de calibración."));
    const auto noMeter = c.sendToMeters();
    EXPECT_FALSE(noMeter.ok);
    EXPECT_EQ(noMeter.status, trString("No hay ningún medidor abierto que sepa su parte."));

    // Code 11 far below the others: a correction CC7 cannot carry, named in the sentence.
    balance_test::runMeters(rig.test.name, { meter(11, -40.0f), meter(12, -20.0f), meter(13, -20.0f), meter(14, -75.0f) });
    c.setCc7(true);
    const auto computed = c.computeCorrection();
    ASSERT_TRUE(computed.ok);
    const auto table = c.table();
    ASSERT_NE(rig.row(table, 11), nullptr);
    // Three parts count as measured, because the -75 of code 14 is taken as silence. The 20 dB for
    // code 11 is the gap from its -40 to the -20 of the other two, well over the 4.1 dB in the
    // sentence.
    EXPECT_EQ(computed.status, trString("Corrección calculada con ") + "3" + trString(" partes medidas.")
                                   + trString(" En CC7 no cabe una subida de más de 4,1 dB: ") + rig.row(table, 11)->label + ".");
    EXPECT_EQ(rig.row(table, 11)->correction, 20.0);
    EXPECT_TRUE(rig.row(table, 11)->beyondCc7);
    EXPECT_FALSE(rig.row(table, 12)->beyondCc7);
    EXPECT_TRUE(rig.row(table, 14)->silent);
    EXPECT_EQ(table.meters, 4);

    const auto sent = c.sendToMeters();
    EXPECT_TRUE(sent.ok);
    // Four here against three above: the silent meter has no usable measurement but still knows
    // its part, so it is sent to.
    EXPECT_EQ(sent.status, trString("Corrección enviada a ") + "4" + trString(" medidores."));
    EXPECT_EQ(rig.row(c.table(), 11)->applied, 0) << "the forked meters never take a command";

    // Taken after the computation, so the difference below counts the step of zeroCorrection()
    // alone.
    const auto depth = rig.p.undoSnapshots.size();
    const auto zero = c.zeroCorrection();
    EXPECT_TRUE(zero.ok);
    EXPECT_EQ(zero.status, trString("Corrección a cero. Pulsa «Aplicar a los medidores» para quitarla también de ellos."));
    EXPECT_EQ(rig.p.undoSnapshots.size(), depth + 1);
    EXPECT_EQ(rig.row(c.table(), 11)->correction, 0.0);
    ASSERT_TRUE(rig.p.undo());
    EXPECT_EQ(rig.row(c.table(), 11)->correction, 20.0);
}

TEST(EquilibrioController, SwitchesEachRecordAStepAndTheFileIsGiven)
{
    testing_support::EnglishOff spanish;
    Rig rig("controller-switches");
    rig.noBlock = true;
    auto& c = rig.controller;
    const auto before = c.switches();
    // Flipping whatever was there, instead of setting fixed values, keeps the test independent of
    // the project's defaults.
    c.setCc7(! before.cc7);
    c.setEq(! before.eq);
    EXPECT_EQ(c.switches().cc7, ! before.cc7);
    EXPECT_EQ(c.switches().eq, ! before.eq);
    EXPECT_EQ(rig.p.undoSnapshots.size(), 2u) << "no merging";
    EXPECT_EQ(rig.p.getUndoLabel(), trString("equilibrio"));
    // Steps come back newest first: the first undo restores the EQ switch, the second the CC7 one.
    ASSERT_TRUE(rig.p.undo());
    ASSERT_TRUE(rig.p.undo());
    EXPECT_EQ(c.switches().cc7, before.cc7);
    EXPECT_EQ(c.switches().eq, before.eq);

    const auto table = c.table();
    EXPECT_EQ(table.rows.size(), 35u);
    EXPECT_EQ(table.meters, 0);
    for (const auto& r : table.rows)
        EXPECT_EQ(r.meterState, -1);

    juce::StringArray files;
    // The block is still hidden, so this also shows that the file is given without one.
    const auto given = c.provideCalibrationFile(files);
    EXPECT_TRUE(given.ok);
    EXPECT_TRUE(given.status.isEmpty());
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(juce::File(files[0]).getFileName(), "calibracion.mid");
    EXPECT_TRUE(juce::File(files[0]).existsAsFile());
}
