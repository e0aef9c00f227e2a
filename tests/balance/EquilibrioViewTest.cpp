// The balance tab built against a real processor, its meter side played by a
// forked process in a block of the test's own: the rows for each flag pair, the
// meter and measurement matching, the digest, the actions through their
// handlers, the drag button, the cells as painted, and the view painted into an
// image (and, under a virtual display, shown on screen) as test artefacts.
#include "balance/EquilibrioView.h"

#include "balance/BalanceCorrections.h"
#include "balance/MedidoresBlock.h"
#include "editor/TessaranEditor.h"
#include "export/ExportFolder.h"
#include "tests/balance/MeterSide.h"
#include "tests/support/EnglishOff.h"
#include "tests/support/ImageArtefacts.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <set>

using namespace balance;

using balance_test::MeterWords;
using balance_test::TestBlock;

namespace
{
void writePng(const juce::Image& image, const juce::String& name)
{
    testing_support::writeArtefactPng(image, juce::File(TESSARAN_ARTEFACTS), name);
}

int distinctColours(const juce::Image& image) { return testing_support::distinctColours(image, 2); }

/** The view's children lie inside it; the two groups do not overlap each other, the controls
    do not overlap each other, and each control lies inside the group that frames it. */
void expectSaneLayout(const EquilibrioView& v)
{
    const auto local = v.getLocalBounds();
    std::vector<const juce::Component*> controls { &v.instructions, &v.dragButton, &v.computeButton, &v.applyButton,
                                                   &v.zeroButton,   &v.cc7Toggle,  &v.eqToggle,      &v.table,
                                                   &v.status,       &v.count };
    for (auto* c : controls)
    {
        // getBounds() is relative to the parent, so these comparisons hold only while the controls
        // and both groups are direct children of the view. A control moved inside a group
        // component would need its bounds converted first.
        EXPECT_TRUE(local.contains(c->getBounds())) << c->getName() << " " << c->getBounds().toString();
        // An empty rectangle intersects nothing, so a control squeezed to no size would pass the
        // overlap check below. This line catches it.
        EXPECT_FALSE(c->getBounds().isEmpty()) << c->getName();
        for (auto* other : controls)
            if (other != c)
            {
                EXPECT_FALSE(c->getBounds().intersects(other->getBounds())) << c->getName() << " / " << other->getName();
            }
    }
    EXPECT_FALSE(v.calibrationGroup.getBounds().intersects(v.metersGroup.getBounds()));
    // The casts give both pointers one type, without which the braced list could not be deduced.
    for (auto* c : { static_cast<const juce::Component*>(&v.instructions), static_cast<const juce::Component*>(&v.dragButton) })
        EXPECT_TRUE(v.calibrationGroup.getBounds().contains(c->getBounds())) << c->getName();
    for (auto* c : { static_cast<const juce::Component*>(&v.table), static_cast<const juce::Component*>(&v.count) })
        EXPECT_TRUE(v.metersGroup.getBounds().contains(c->getBounds())) << c->getName();
}

/** A processor looking at a block of the test's own, and its balance tab. */
struct Rig
{
    TestBlock test;
    TessaranProcessor p;
    // Null until open() is called. Declared after the processor, so it is destroyed before it.
    std::unique_ptr<EquilibrioView> view;
    bool noBlock = false;

    explicit Rig(const char* tag) : test(tag)
    {
        // noBlock is looked up at each call, so setting it before open() is enough to give the
        // view no block.
        p.medidoresBlockSource = [this] { return noBlock ? nullptr : test.block; };
        setUseEnglish(false);
    }
    // Each call replaces the view, so references and row pointers from an earlier open() are dead
    // afterwards. The flags, meters and corrections a test wants to see at once have to be in
    // place before it.
    EquilibrioView& open()
    {
        view = std::make_unique<EquilibrioView>(p);
        view->setSize(700, 720);
        return *view;
    }
    // Reads the rows the view holds now, so open() must have come first. The pointer goes into
    // that list: look the row up again after a refresh. Null means the code has no row.
    const EquilibrioView::EquilibrioRow* row(int code) const
    {
        for (const auto& r : view->rows)
            if (r.partCode == code)
                return &r;
        return nullptr;
    }
    // Changes the project's options only, under the processor's lock, and tells the view nothing.
    // Callers open a view or press the drag button afterwards to see the effect.
    void setFlags(bool split, bool capa)
    {
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        p.bounceSettings.bounceSplit = split;
        p.bounceSettings.bounceCapa = capa;
    }
};

// The two codes are separate so that a meter can report one part while its measurement belongs to
// another. A parteMedida of -1 goes with a medido of -1000 in these tests, for a meter that has
// measured nothing.
MeterWords meter(int partCode, int parteMedida, float medido, int state = 4)
{
    MeterWords m;
    m.partCode = partCode;
    m.parteMedida = parteMedida;
    m.medido = medido;
    m.detectorState = state;
    return m;
}

/** The pixel colour at the middle of a cell painted alone into an image. */
juce::Image paintedCell(EquilibrioView& v, int row, int column, int width, int height = 22)
{
    // The image starts fully transparent, so alpha 0 later means that the cell painted nothing
    // there. Calling paintCell() directly lets a test choose widths the table's layout would not
    // give.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    v.paintCell(g, row, column, width, height, false);
    return image;
}
}

//==============================================================================
TEST(EquilibrioView, RowsForEveryFlagPair)
{
    testing_support::EnglishOff spanish;
    Rig rig("rows");
    struct Case
    {
        bool split, capa;
        std::size_t rows;
        int firstShortCode, firstLayerCode;
    };
    // There are 35 single tracks, and each option adds 23 rows: split from code 36, capa from code
    // 72. With both on that is 35 + 23 + 23 = 81. A first code of -1 means the group is absent.
    const Case cases[] = { { false, false, 35, -1, -1 },
                           { true, false, 35 + 23, 36, -1 },
                           { false, true, 35 + 23, -1, 72 },
                           { true, true, 81, 36, 72 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.split << c.capa);
        rig.setFlags(c.split, c.capa);
        rig.p.lastCalibrationFlags = -1; // no file yet: the project's options
        auto& v = rig.open();
        ASSERT_EQ(v.rows.size(), c.rows);
        EXPECT_EQ(v.getNumRows(), static_cast<int>(c.rows));
        EXPECT_EQ(v.rows.front().partCode, 0);
        // Codes run in three groups 36 apart, and the same place is empty in each: 16, 16 + 36 =
        // 52 and 16 + 72 = 88. That is why codes 0 to 35 give 35 rows and not 36.
        EXPECT_EQ(rig.row(16), nullptr);
        EXPECT_EQ(rig.row(52), nullptr);
        EXPECT_EQ(rig.row(88), nullptr);
        // The short group has rows only for its first 24 places, 36 to 59, less the empty 52: 23
        // rows.
        for (int code = 60; code < 72; ++code)
            EXPECT_EQ(rig.row(code), nullptr);
        // From code 17 on, a row's index is one less than its code, because 16 has no row: index
        // 34 holds code 35.
        EXPECT_EQ(v.rows[35 - 1].partCode, 35); // the single tracks first
        if (c.firstShortCode >= 0)
        {
            EXPECT_EQ(v.rows[35].partCode, c.firstShortCode);
            EXPECT_EQ(v.rows[35].label, trString("Flautas 1+2") + " (corto)");
            // The single track is marked as the long one only when a short one stands beside it.
            // Without the split its label has no suffix.
            EXPECT_EQ(v.rows[0].label, trString("Flautas 1+2") + " (largo)");
            EXPECT_EQ(v.rows[35].target, -6.0);
        }
        else
        {
            EXPECT_EQ(v.rows[0].label, trString("Flautas 1+2"));
        }
        if (c.firstLayerCode >= 0)
        {
            // Layer rows come last even when short ones are present too, and end at 95, the 24th
            // place of their group.
            EXPECT_EQ(v.rows.back().partCode, 72 + 23);
            EXPECT_EQ(rig.row(72)->label, trString("Flautas 1+2") + " (capa)");
        }
        for (const auto& r : v.rows)
        {
            // No meter process has run in this test, so the rows must exist without any meter to
            // fill them.
            EXPECT_EQ(r.meterState, -1);
            EXPECT_FALSE(r.hasMeasurement);
        }
        EXPECT_EQ(v.count.getText(), "0" + trString(" medidores abiertos."));
    }

    // Once a file was written, the rows follow the file's flags, not later option changes.
    rig.setFlags(true, true);
    ASSERT_TRUE(rig.p.writeCalibrationMidi());
    // Both options are off again, which would give 35 rows. The 81 below can only come from the
    // flags kept when the file was written.
    rig.setFlags(false, false);
    EXPECT_EQ(rig.open().rows.size(), 81u);
    ASSERT_TRUE(rig.p.lastCalibrationMidi.deleteFile());
}

TEST(EquilibrioView, MetersByReportedCodeAndMeasurementsByMeasuredCode)
{
    testing_support::EnglishOff spanish;
    Rig rig("match");
    // This meter now reports part 11, but its stored measurement was made on part 12, so it must
    // fill two different rows.
    MeterWords measuring = meter(11, 12, -20.0f, 3);
    measuring.currentLufs = -25.0f;
    // 9 is a state the view has no name for, and must come out as unknown instead of as a missing
    // meter.
    MeterWords strange = meter(13, -1, -1000.0f, 9);
    MeterWords silent = meter(14, 14, -80.0f);
    MeterWords quiet = meter(15, -1, -1000.0f, 0);
    quiet.currentLufs = -120.0f;
    // The meters write before the view is opened, so its first reading of the block already finds
    // them.
    balance_test::runMeters(rig.test.name, { measuring, strange, silent, quiet });
    auto& v = rig.open();

    const auto* row11 = rig.row(11);
    const auto* row12 = rig.row(12);
    // The rows are dereferenced right below, so a missing one has to end the test here.
    ASSERT_TRUE(row11 && row12);
    EXPECT_EQ(row11->meterState, 3);
    EXPECT_EQ(row11->currentLevel, -25.0f);
    // The live side goes by the reported code: row 11 gets the state and the current level but no
    // measurement. Row 12 gets the -20 and, with no meter reporting that code, a state of -1.
    EXPECT_FALSE(row11->hasMeasurement);
    EXPECT_EQ(row12->meterState, -1);
    EXPECT_TRUE(row12->hasMeasurement);
    EXPECT_EQ(row12->measured, -20.0);
    EXPECT_EQ(rig.row(13)->meterState, detectorStateUnknown);
    EXPECT_TRUE(rig.row(14)->silent);
    // A result of -80 is marked as silence and is not offered as a measurement, so no correction
    // can be drawn from it.
    EXPECT_FALSE(rig.row(14)->hasMeasurement);
    EXPECT_EQ(v.count.getText(), "4" + trString(" medidores abiertos."));

    EXPECT_TRUE(v.rowDigest.contains(trString("midiendo") + " -25.0"));
    EXPECT_TRUE(v.rowDigest.contains(trString("desconocido")));
    EXPECT_TRUE(v.rowDigest.contains(trString("silencio")));
    EXPECT_TRUE(v.rowDigest.contains("-20.0 LUFS"));
    EXPECT_FALSE(v.rowDigest.contains("-120.0")); // levels at -90 and below are not shown
    EXPECT_EQ(EquilibrioView::meterStateText(detectorStateUnknown), trString("desconocido"));
    EXPECT_EQ(EquilibrioView::meterStateText(2), trString("sincronizado"));
}

TEST(EquilibrioView, IdenticalRefreshesTouchNothing)
{
    Rig rig("digest");
    auto& v = rig.open();
    const auto digest = v.rowDigest;
    // A text the view would never write itself. If it survives refresh(), the labels were not set
    // again; once the data changes, its disappearance shows that they were.
    v.count.setText("sentinel", juce::dontSendNotification);
    v.refresh();
    EXPECT_EQ(v.rowDigest, digest);
    EXPECT_EQ(v.count.getText(), "sentinel");

    {
        // The inner scope gives the lock back before refresh() runs.
        const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
        rig.p.bounceSettings.equilibrio[3] = 2.0;
    }
    v.refresh();
    EXPECT_NE(v.rowDigest, digest);
    EXPECT_NE(v.count.getText(), "sentinel");
    EXPECT_EQ(rig.row(3)->correction, 2.0);
}

TEST(EquilibrioView, ComputeApplyAndZeroThroughTheirHandlers)
{
    testing_support::EnglishOff spanish;
    Rig rig("actions");
    auto& v = rig.open();

    // The handlers are called directly, so each action has finished when the call returns and no
    // message loop is needed.
    v.computeButton.onClick();
    EXPECT_EQ(v.status.getText(), trString("Ningún medidor ha medido nada todavía: reproduce el MIDI de calibración."));
    v.applyButton.onClick();
    EXPECT_EQ(v.status.getText(), trString("No hay ningún medidor abierto que sepa su parte."));

    // Code 11 measured far below the others: a correction CC7 cannot carry.
    balance_test::runMeters(rig.test.name,
                            { meter(11, 11, -40.0f), meter(12, 12, -20.0f), meter(13, 13, -20.0f), meter(14, 14, -75.0f) });
    {
        // Written straight into the settings and not through the toggle, so it adds no undo step
        // of its own.
        const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
        rig.p.bounceSettings.equilibrioCC7 = true;
    }
    v.computeButton.onClick();
    // The start and the CC7 part are checked apart, which leaves room for other text in the
    // sentence.
    EXPECT_TRUE(v.status.getText().startsWith(trString("Corrección calculada con ") + "3" + trString(" partes medidas.")))
        << v.status.getText();
    EXPECT_TRUE(v.status.getText().contains(trString(" En CC7 no cabe una subida de más de 4,1 dB: ") + rig.row(11)->label + "."))
        << v.status.getText();
    // Code 11 measured 20 dB under codes 12 and 13 and is raised by just that much. CC7 has room
    // for 4.1 dB, so only this row is flagged.
    EXPECT_EQ(rig.row(11)->correction, 20.0);
    EXPECT_TRUE(rig.row(11)->beyondCc7);
    EXPECT_FALSE(rig.row(12)->beyondCc7);
    EXPECT_EQ(rig.row(14)->correction, 0.0); // silent: none
    EXPECT_EQ(rig.p.getUndoLabel(), trString("equilibrio"));

    v.applyButton.onClick();
    EXPECT_EQ(v.status.getText(), trString("Corrección enviada a ") + "4" + trString(" medidores."));
    // The applied column is read back from the meters, so the view has to look again after
    // sending. 0 is a meter that has not taken the correction, and -1 a row with no meter.
    v.refresh();
    EXPECT_EQ(rig.row(11)->applied, 0); // the forked meters never take a command
    EXPECT_EQ(rig.row(0)->applied, -1);
    EXPECT_TRUE(v.rowDigest.contains(trString("no")));

    const auto undoDepth = rig.p.undoSnapshots.size();
    v.zeroCorrection();
    EXPECT_EQ(v.status.getText(), trString("Corrección a cero. Pulsa «Aplicar a los medidores» para quitarla también de ellos."));
    EXPECT_EQ(rig.p.undoSnapshots.size(), undoDepth + 1);
    {
        const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
        // One entry per code in the three groups of 36, including codes that have no row, so a
        // part code is used directly as the index.
        EXPECT_EQ(rig.p.bounceSettings.equilibrio.size(), 108u);
        EXPECT_EQ(rig.p.bounceSettings.eq.size(), 108u);
        for (double db : rig.p.bounceSettings.equilibrio)
            EXPECT_EQ(db, 0.0);
        // Zeroing must clear the EQ along with the level, or the meters would go on being sent
        // filters after a reset.
        for (const auto& e : rig.p.bounceSettings.eq)
            EXPECT_EQ(e, EqCorrection {});
    }
    EXPECT_EQ(rig.row(11)->correction, 0.0);
    EXPECT_EQ(rig.row(11)->highPass, 0.0);
    ASSERT_TRUE(rig.p.undo());
    // The undo is made on the processor, not through the view, so the view must be refreshed
    // before its rows are read.
    v.refreshAll();
    EXPECT_EQ(rig.row(11)->correction, 20.0);
}

TEST(EquilibrioView, SwitchesMirrorTheProjectAndPushUndo)
{
    Rig rig("toggles");
    {
        const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
        // Set before the view exists, and each to a different value, so the toggles must have
        // taken their state from the project and cannot have been swapped.
        rig.p.bounceSettings.equilibrioCC7 = true;
        rig.p.bounceSettings.ecualizar = false;
    }
    auto& v = rig.open();
    EXPECT_TRUE(v.cc7Toggle.getToggleState());
    EXPECT_FALSE(v.eqToggle.getToggleState());

    // A real click changes the state and then calls onClick; the two steps are done by hand here.
    // Without dontSendNotification the handler would run twice and the count of undo steps below
    // could be off.
    v.cc7Toggle.setToggleState(false, juce::dontSendNotification);
    v.cc7Toggle.onClick();
    v.eqToggle.setToggleState(true, juce::dontSendNotification);
    v.eqToggle.onClick();
    {
        const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
        EXPECT_FALSE(rig.p.bounceSettings.equilibrioCC7);
        EXPECT_TRUE(rig.p.bounceSettings.ecualizar);
    }
    EXPECT_EQ(rig.p.getUndoLabel(), trString("equilibrio"));
    EXPECT_EQ(rig.p.undoSnapshots.size(), 2u); // no merging
    ASSERT_TRUE(rig.p.undo());
    ASSERT_TRUE(rig.p.undo());
    // The toggles still show the clicked state after the undos and follow the project only once
    // refreshed.
    v.refreshAll();
    EXPECT_TRUE(v.cc7Toggle.getToggleState());
    EXPECT_FALSE(v.eqToggle.getToggleState());
}

TEST(EquilibrioView, DragWritesTheFileOrSaysWhyNot)
{
    testing_support::EnglishOff spanish;
    Rig rig("drag");
    auto& v = rig.open();
    juce::StringArray dragged;
    int drags = 0;
    // Takes the place of the system drag, which a test without a window cannot carry out, and
    // records what would have been dragged and how often.
    v.dragButton.startDrag = [&](const juce::StringArray& files) {
        dragged = files;
        ++drags;
    };
    // The button's mouseDown() is called directly, so the event needs only plausible values, and
    // the same one serves for both presses.
    const juce::MouseEvent press(juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &v.dragButton, &v.dragButton, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 1,
                                 false);
    v.dragButton.mouseDown(press);
    ASSERT_EQ(drags, 1);
    ASSERT_EQ(dragged.size(), 1);
    const juce::File file(dragged[0]);
    EXPECT_TRUE(file.existsAsFile());
    EXPECT_EQ(file.getFileName(), "calibracion.mid");
    // Neither option has been turned on, so the flags published in the block with the file are 0.
    EXPECT_EQ(readBounceFlags(*rig.test.block), 0u);
    EXPECT_TRUE(v.status.getText().isEmpty());

    // The export folder cannot take the file: no drag, the reason in the status line.
    ASSERT_TRUE(file.deleteFile());
    // Creating a child makes a folder at the very path the file needs, so the next write is bound
    // to fail whatever the user's permissions.
    ASSERT_TRUE(file.getChildFile("x").create().wasOk());
    rig.setFlags(true, false); // new options: a new file is due
    v.dragButton.mouseDown(press);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(v.status.getText(), trString("No se ha podido escribir el MIDI de calibración"));
    // Split is on by now, yet the block still holds 0: flags of a file that was never written must
    // not reach the meters.
    EXPECT_EQ(readBounceFlags(*rig.test.block), 0u);
    // Removes the folder as well, or later tests that write the calibration file would meet the
    // same obstacle.
    ASSERT_TRUE(file.deleteRecursively());
}

TEST(EquilibrioView, WithoutABlockEveryTrackHasNoMeter)
{
    testing_support::EnglishOff spanish;
    Rig rig("noblock");
    // Set before open(), so the view never sees the block, not even on its first refresh.
    rig.noBlock = true;
    auto& v = rig.open();
    EXPECT_EQ(v.rows.size(), 35u);
    for (const auto& r : v.rows)
        EXPECT_EQ(r.meterState, -1);
    EXPECT_EQ(v.count.getText(), "0" + trString(" medidores abiertos."));
    // Having no block is answered with the same sentence as having a block without meters.
    v.applyButton.onClick();
    EXPECT_EQ(v.status.getText(), trString("No hay ningún medidor abierto que sepa su parte."));
}

TEST(EquilibrioView, TextsAndCells)
{
    // One decimal and always a sign: zero takes a plus, 0.04 rounds to +0.0 and 12.26 to +12.3.
    EXPECT_EQ(signedDbText(0.0), "+0.0");
    EXPECT_EQ(signedDbText(-3.5), "-3.5");
    EXPECT_EQ(signedDbText(0.04), "+0.0");
    EXPECT_EQ(signedDbText(12.26), "+12.3");
    // The result has exactly the width asked for: shorter text is filled with spaces, longer text
    // is cut, and width 0 gives an empty string.
    EXPECT_EQ(padText("abc", 5), "abc  ");
    EXPECT_EQ(padText("abcdef", 3), "abc");
    EXPECT_EQ(padText("abc", 0), "");

    Rig rig("cells");
    {
        const TessaranProcessor::ScopedStateLock lock(rig.p.stateLock);
        // One case per row: 0.04 prints as zero, -20 fills the left half, +6 stops part of the way
        // to the right, and 0.05 is just enough to count as a correction. Below code 16 the row
        // index equals the code.
        rig.p.bounceSettings.equilibrio[0] = 0.04;
        rig.p.bounceSettings.equilibrio[1] = -20.0;
        rig.p.bounceSettings.equilibrio[2] = 6.0;
        rig.p.bounceSettings.equilibrio[3] = 0.05;
    }
    auto& v = rig.open();
    const juce::Colour dim(0xff8c8f99), blue(0xff6f95c9), track(0xff0d0f14), gold(0xffd9b13b);

    // Column 5 of 150 px: x0 = 62, bar 82 px, centre 103. -20 dB fills blue from the left end.
    auto cell = paintedCell(v, 1, EquilibrioView::columnCorrection, 150);
    // The left half runs from 62 to 103, so 64 and 100 near its two ends must both be blue, while
    // 120, right of the centre, keeps the empty track colour.
    EXPECT_EQ(cell.getPixelAt(64, 11), blue);
    EXPECT_EQ(cell.getPixelAt(100, 11), blue);
    EXPECT_EQ(cell.getPixelAt(120, 11), track);
    // The centre line stands 2 px above the bar.
    EXPECT_GT(std::max(cell.getPixelAt(102, 5).getAlpha(), cell.getPixelAt(103, 5).getAlpha()), 0);
    EXPECT_EQ(cell.getPixelAt(90, 5).getAlpha(), 0);
    cell = paintedCell(v, 2, EquilibrioView::columnCorrection, 150); // +6 dB: gold to the right, half-way
    // Half of the 41 px right of the centre is about 20, so the gold ends near 123: 122 is still
    // inside it and 140 is bare track.
    EXPECT_EQ(cell.getPixelAt(106, 11), gold);
    EXPECT_EQ(cell.getPixelAt(122, 11), gold);
    EXPECT_EQ(cell.getPixelAt(140, 11), track);

    // 30 px or less: text only; 31 px: a bar of 10 px.
    auto barPixels = [](const juce::Image& image) {
        int n = 0;
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt(x, 10) == juce::Colour(0xff0d0f14) || image.getPixelAt(x, 10) == juce::Colour(0xff6f95c9) ? 1
                                                                                                                            : 0;
        return n;
    };
    EXPECT_EQ(barPixels(paintedCell(v, 1, EquilibrioView::columnCorrection, 30)), 0);
    // The blended pixels at the rounded ends match neither colour exactly, so fewer than 10 are
    // asked for.
    EXPECT_GE(barPixels(paintedCell(v, 1, EquilibrioView::columnCorrection, 31)), 7); // 10 px, round ends

    // +0.04 dB prints +0.0 dB dim; 0.05 in the text colour.
    auto textColours = [](const juce::Image& image) {
        std::set<juce::uint32> c;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < 40; ++x)
                if (image.getPixelAt(x, y).getAlpha() == 255)
                    c.insert(image.getPixelAt(x, y).getARGB());
        return c;
    };
    EXPECT_TRUE(textColours(paintedCell(v, 0, EquilibrioView::columnCorrection, 30)).count(dim.getARGB()) > 0);
    const auto label = v.getLookAndFeel().findColour(juce::Label::textColourId);
    EXPECT_TRUE(textColours(paintedCell(v, 3, EquilibrioView::columnCorrection, 30)).count(label.getARGB()) > 0);

    // Rows outside the list draw nothing.
    const auto outside = paintedCell(v, 500, EquilibrioView::columnTrack, 100);
    // A single colour means the image is still as clear as it was made. Row 500 is far past the 35
    // rows, and paintCell() must cope with such an index.
    EXPECT_EQ(distinctColours(outside), 1);
}

TEST(EquilibrioView, PaintedAsAnArtefact)
{
    testing_support::EnglishOff spanish;
    Rig rig("paint");
    balance_test::runMeters(rig.test.name,
                            { meter(11, 11, -22.0f), meter(12, 12, -18.0f, 3), meter(4, -1, -1000, 5), meter(0, 0, -30.0f) });
    // Computed before the view opens, so the pictures show corrections and not only measurements.
    rig.p.computeCorrection();
    // Each size gets a fresh view, so the second layout cannot lean on anything left from the
    // first.
    for (const auto size : { juce::Point<int> { 700, 720 }, juce::Point<int> { 520, 560 } })
    {
        auto& v = rig.open();
        v.setSize(size.x, size.y);
        expectSaneLayout(v);
        // The five steps stay whole: the text, wrapped at the label's width, fits its height.
        {
            juce::AttributedString text(v.instructions.getText());
            text.setFont(v.instructions.getFont());
            juce::TextLayout layout;
            const auto area = v.instructions.getBorderSize().subtractedFrom(v.instructions.getLocalBounds());
            // Laid out 2 px narrower than the label's text area, so a line that only just fits is
            // counted as wrapped and the height errs on the large side.
            layout.createLayout(text, static_cast<float>(area.getWidth() - 2));
            EXPECT_LE(layout.getHeight(), static_cast<float>(area.getHeight())) << size.x;
            // Without a lower limit on the font, the text could pass the height check by shrinking
            // until nobody can read it.
            EXPECT_GE(v.instructions.getFont().getHeight(), 9.0f);
        }
        juce::Component stage;
        stage.setSize(size.x, size.y);
        juce::Image image(juce::Image::ARGB, size.x, size.y, true);
        {
            juce::Graphics g(image);
            // A dark ground goes under the snapshot, so any part the view leaves transparent looks
            // as it would on a dark editor.
            g.fillAll(juce::Colour(0xff14161c));
            g.drawImageAt(v.createComponentSnapshot(v.getLocalBounds()), 0, 0);
        }
        writePng(image, "equilibrio-" + juce::String(size.x) + "x" + juce::String(size.y) + ".png");
        EXPECT_GT(distinctColours(image), 40);
        // The table shows its rows: the header's gold text and some row text.
        const auto tableArea = v.table.getBounds();
        // Checked on its own because the buttons and texts around it could reach the count for the
        // whole image while the table stayed blank.
        EXPECT_GT(distinctColours(image.getClippedImage(tableArea)), 10);
    }
}

namespace
{
/** Every visible child lies inside its parent, recursively (a list's rows may scroll). */
void expectChildrenInside(const juce::Component& parent, const juce::String& path)
{
    // A JUCE Viewport keeps the component it shows inside a holder child, and scrolling moves that
    // component past the edges. Both levels are therefore exempt from the bounds check, but the
    // recursion goes on and checks what lies below them.
    const bool scrolls = dynamic_cast<const juce::Viewport*>(&parent) != nullptr
                         || dynamic_cast<const juce::Viewport*>(parent.getParentComponent()) != nullptr;
    for (auto* child : parent.getChildren())
    {
        // Skipping a hidden or empty child skips everything under it too.
        if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;
        if (! scrolls)
        {
            EXPECT_TRUE(parent.getLocalBounds().contains(child->getBounds()))
                << path << "/" << child->getName() << " " << child->getBounds().toString();
        }
        expectChildrenInside(*child, path + "/" + child->getName());
    }
}

/** The editor of `p` on its balance tab. */
std::unique_ptr<TessaranEditor> editorOnBalanceTab(TessaranProcessor& p)
{
    // The editor refers to the processor, so the caller must let it go first. The tests do so by
    // declaring it after their Rig.
    auto editor = std::make_unique<TessaranEditor>(p);
    editor->setSize(680, 800);
    editor->getTabs().setCurrentTabIndex(5);
    return editor;
}
}

TEST(EquilibrioView, InTheEditorWithItsLookAndFeel)
{
    testing_support::EnglishOff spanish;
    Rig rig("editor");
    balance_test::runMeters(rig.test.name, { meter(11, 11, -22.0f), meter(12, 12, -18.0f, 3), meter(5, 5, -28.0f),
                                             meter(20, -1, -1000.0f, 1), meter(9, 9, -80.0f) });
    rig.p.computeCorrection();
    auto editor = editorOnBalanceTab(rig.p);
    // Runs the message loop for longer than the view's 500 ms timer, so its periodic refresh
    // happens at least once inside the real editor.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(600);
    auto& v = editor->getEquilibrioView();
    v.refreshAll();
    EXPECT_TRUE(v.isVisible());
    EXPECT_FALSE(v.getBounds().isEmpty());
    // Here the tab decides the view's size, so the layout is tested at dimensions the test did not
    // pick for the view.
    expectSaneLayout(v);
    expectChildrenInside(v, "EquilibrioView");

    const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
    writePng(image, "equilibrio-in-editor.png");
    EXPECT_GT(distinctColours(image), 60);
    // The compute button carries the look and feel's primary mark: dark text on gold.
    EXPECT_TRUE(static_cast<bool>(v.computeButton.getProperties()["principal"]));
    EXPECT_EQ(v.computeButton.findColour(juce::TextButton::textColourOffId), juce::Colour(0xff1b1608));
    EXPECT_EQ(v.computeButton.findColour(juce::TextButton::textColourOnId), juce::Colour(0xff1b1608));
}

//==============================================================================
namespace
{
// Xlib's default handler ends the process on a protocol error. This one ignores the error and lets
// the test go on.
int ignoreXError(void*, void*) { return 0; }

void installQuietXErrorHandler()
{
    // The library is looked up while running, so the tests need not link against X11. If it or the
    // function is missing, nothing is installed. The handler applies to the whole process.
    if (auto* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* set = reinterpret_cast<void* (*) (int (*)(void*, void*))>(dlsym(x11, "XSetErrorHandler")))
            set(&ignoreXError);
}
}

TEST(EquilibrioViewOnScreen, ShownInAWindowUnderAVirtualDisplay)
{
    // A display alone is not enough: the second variable must be set too, so a run on an ordinary
    // desktop neither opens the window nor photographs the screen.
    if (std::getenv("DISPLAY") == nullptr || std::getenv("TESSARAN_ON_SCREEN") == nullptr)
        GTEST_SKIP() << "runs under its own virtual display (view_under_xvfb.sh)";
    installQuietXErrorHandler();
    testing_support::EnglishOff spanish;
    Rig rig("screen");
    balance_test::runMeters(rig.test.name,
                            { meter(11, 11, -22.0f), meter(12, 12, -18.0f, 3), meter(5, 5, -28.0f), meter(20, -1, -1000.0f, 1) });
    rig.p.computeCorrection();

    // The real editor on its balance tab, in a window of the virtual display.
    auto editor = editorOnBalanceTab(rig.p);
    auto& v = editor->getEquilibrioView();
    juce::DocumentWindow window("Tessaran", juce::Colour(0xff14161c), 0);
    window.setUsingNativeTitleBar(false);
    window.setTitleBarHeight(0);
    // The window does not own the editor, which stays with the unique_ptr. The true makes the
    // window take the editor's size.
    window.setContentNonOwned(editor.get(), true);
    // The window sits at the screen's origin without a title bar, which keeps the whole editor
    // within the picture if the display is large enough.
    window.setTopLeftPosition(0, 0);
    window.setVisible(true);
    window.toFront(false);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(1200); // the tab watcher and the 500 ms timer
    EXPECT_TRUE(v.isShowing());
    EXPECT_EQ(v.rows.size(), 35u);
    expectSaneLayout(v);

    const juce::File folder(TESSARAN_ARTEFACTS);
    folder.createDirectory();
    const auto png = folder.getChildFile("equilibrio-screen.png");
    // An older picture is removed first, so the file found below must come from this run.
    png.deleteFile();
    juce::ChildProcess shot;
    // xwd dumps the whole root window to its output and convert turns that into a PNG. Both tools
    // must be installed.
    ASSERT_TRUE(shot.start(
        juce::StringArray { "/bin/sh", "-c", "xwd -root -silent | /usr/bin/convert xwd:- png:'" + png.getFullPathName() + "'" }));
    shot.waitForProcessToFinish(30000);
    ASSERT_TRUE(png.existsAsFile());
    const auto image = juce::ImageFileFormat::loadFrom(png);
    ASSERT_TRUE(image.isValid());
    // The picture covers the root window from its origin, so the view's screen position serves
    // directly as picture coordinates. The table's bounds are relative to the view, so they are
    // applied to this cut-out and not to the full picture.
    const auto shown = image.getClippedImage(v.getScreenBounds());
    EXPECT_GT(distinctColours(shown), 40);
    EXPECT_GT(distinctColours(shown.getClippedImage(v.table.getBounds())), 10);
    // Detaches the editor while both it and the window are still alive.
    window.clearContentComponent();
}

TEST(EquilibrioView, EveryTextInEnglish)
{
    testing_support::EnglishOff spanish;
    Rig rig("english");
    // Rig's constructor turns English off, so this has to come after it, and before open(), where
    // the view builds its texts.
    setUseEnglish(true);
    auto& v = rig.open();
    EXPECT_TRUE(v.instructions.getText().startsWith("1. Put \"Tessaran Medidor\"")) << v.instructions.getText();
    EXPECT_EQ(v.calibrationGroup.getText(), "How to calibrate");
    EXPECT_EQ(v.metersGroup.getText(), "What the meters measure");
    EXPECT_EQ(v.dragButton.getButtonText(), "Drag the calibration MIDI");
    EXPECT_EQ(v.computeButton.getButtonText(), "Compute the correction");
    EXPECT_EQ(v.zeroButton.getButtonText(), "Zero the correction");
    EXPECT_EQ(v.cc7Toggle.getButtonText(), "Write the correction as CC7 in the exported MIDI");
    EXPECT_TRUE(v.eqToggle.getButtonText().startsWith("Equalize"));
    EXPECT_TRUE(v.dragButton.getTooltip().startsWith("One track per part"));
    EXPECT_TRUE(v.cc7Toggle.getTooltip().startsWith("The dragged MIDI"));
    EXPECT_TRUE(v.eqToggle.getTooltip().startsWith("Along with"));
    auto& header = v.table.getHeader();
    const juce::StringArray titles { "Track", "Meter", "Measured", "Target", "Correction", "High-pass", "Color", "Applied" };
    // The count comes first so that the loop neither misses an extra column nor asks for one that
    // is not there. Column ids start at 1 and the titles at 0, hence the id - 1.
    ASSERT_EQ(header.getNumColumns(false), titles.size());
    for (int id = 1; id <= titles.size(); ++id)
        EXPECT_EQ(header.getColumnName(id), titles[id - 1]) << id;
    EXPECT_EQ(v.count.getText(), "0 meters open.");
    EXPECT_EQ(v.rows[0].label, "Flutes 1+2");
    EXPECT_EQ(EquilibrioView::meterStateText(5), "hears music");
    EXPECT_EQ(EquilibrioView::meterStateText(-2), "unknown");
    v.computeButton.onClick();
    EXPECT_EQ(v.status.getText(), "No meter has measured anything yet: play the calibration MIDI.");
    EXPECT_TRUE(v.computeButton.getProperties()["principal"]);
}
