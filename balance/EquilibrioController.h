#pragma once
/*  EquilibrioController: the actions of the balance tab, over the processor.

    The tab (EquilibrioView.h) forwards its buttons and switches here: the two
    switches (the correction as CC7 in exported MIDI; the meters' EQ), each
    written under the state lock after its undo step; computing the correction
    from what the meters measured, sending it to the meters, setting it to
    zero, and the calibration MIDI file to drag. Each returns its outcome and
    the sentence for the tab's status line. The table's rows are built here
    too, from the processor's settings (read under the lock) and the meter
    block's readings, as plain records; the view only turns them into texts
    and colours.

    Owned by the view; the processor outlives both. Message thread only.
*/
#include "processor/ActionOutcome.h"
#include "processor/TessaranProcessor.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One DAW track of the balance table. */
struct EquilibrioRow
{
    int partCode = 0;
    juce::String label;
    juce::String colourText; ///< "cuerpo +x.x, brillo +y.y", or empty
    int meterState = -1;     ///< detector state of its meter, -1 none, -2 unknown
    float currentLevel = -200.0f;
    double measured = 0.0; ///< LUFS, NaN when none
    double target = 0.0;
    double correction = 0.0;
    double highPass = 0.0;
    bool hasMeasurement = false;
    bool silent = false;    ///< its meters measured only silence
    int applied = -1;       ///< its meter holds what was sent: 1, does not: 0, nothing sent: -1
    bool beyondCc7 = false; ///< CC7 cannot carry the correction
};

class EquilibrioController
{
public:
    explicit EquilibrioController(TessaranProcessor& p) : processor(p) {}

    struct Switches
    {
        bool cc7 = false;
        bool eq = false;
    };
    Switches switches() const;
    /** Each after an undo step "equilibrio". */
    void setCc7(bool on);
    void setEq(bool on);

    struct Table
    {
        std::vector<EquilibrioRow> rows; // one per DAW track of the calibration file
        int meters = 0;                  // meters open in the block
    };
    /** The rows as the processor and the meters stand now. */
    Table table() const;

    /** The correction from what the meters measured; the status counts the parts measured
        and names the tracks CC7 cannot carry. Not ok when nothing was measured. */
    ActionOutcome computeCorrection();
    /** Sends the correction to the meters; not ok when no meter knows its part. */
    ActionOutcome sendToMeters();
    /** Every correction and EQ to zero, after an undo step. */
    ActionOutcome zeroCorrection();
    /** Writes the calibration MIDI file and adds its path; the status says why when it cannot. */
    ActionOutcome provideCalibrationFile(juce::StringArray& files);

private:
    TessaranProcessor& processor;
};
