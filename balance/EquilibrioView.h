#pragma once
/*  EquilibrioView: the balance tab ("Equilibrio"), the sixth tab of the editor.

    It guides the user through the calibration, gives the calibration MIDI file
    to drag into the DAW, offers the three balance actions (compute the
    correction from what the meters measured, send it to the meters, set it to
    zero) and the two switches (the correction as CC7 in exported MIDI; the
    meters' EQ), and shows one row per DAW track of the calibration file: the
    meter standing for it and its state, what was measured (or that the track
    was silent), the target, the correction, the EQ, and whether the meter has
    applied what was last sent to it.

    A plain component: the editor shell builds it with the processor, owns it
    and shows it as a tab; it knows nothing of the editor. Rebuilt from the
    processor and the meter block every 500 ms while it is showing, and on
    refreshAll (tab shown, undo, project load). Message thread only; the view
    takes no lock: the tab's controller (EquilibrioController.h) builds the rows
    and makes every change, under the processor's state lock.
*/
#include "balance/EquilibrioController.h"
#include "processor/TessaranProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace balance
{
/** "+1.5", "+0.0", "-3.5": one decimal, "+" before 0 or more. */
juce::String signedDbText(double db);

/** The text padded with blanks or cut to exactly `width` characters. */
juce::String padText(const juce::String& text, int width);
} // namespace balance

class EquilibrioView : public juce::Component, public juce::TableListBoxModel, private juce::Timer
{
public:
    /** A text button that drags files into another program: on mouse down it asks its files
        provider and, when that gives at least one path, starts an external drag of them. */
    class BotonArrastrar : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        void mouseDown(const juce::MouseEvent& event) override;

        /** Fills the list with the paths to drag; false (or no path) drags nothing. */
        std::function<bool(juce::StringArray&)> filesProvider;
        /** Starts the drag; empty means the framework's external file drag. */
        std::function<void(const juce::StringArray&)> startDrag;
    };

    /** One DAW track of the table (built by the controller). */
    using EquilibrioRow = ::EquilibrioRow;

    explicit EquilibrioView(TessaranProcessor& processor);
    ~EquilibrioView() override;

    /** Both switches from the processor (no notification), then refresh. */
    void refreshAll();
    /** Rebuilds the rows; nothing changes on screen when they read as before. */
    void refresh();
    /** The zero button's action. */
    void zeroCorrection();

    void resized() override;

    // TableListBoxModel
    int getNumRows() override;
    void paintRowBackground(juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics& g, int row, int column, int width, int height, bool selected) override;

    /** Text and colour of a meter state in the table. */
    static juce::String meterStateText(int state);
    static juce::Colour meterStateColour(int state);

    //==============================================================================
    // Children, in the order they are made visible (public so that tests drive their handlers)
    std::vector<EquilibrioRow> rows;
    /** Every action of the tab: it takes the state lock and writes the model. */
    EquilibrioController controller;
    juce::GroupComponent calibrationGroup;
    juce::GroupComponent metersGroup;
    juce::Label instructions;
    BotonArrastrar dragButton;
    juce::TextButton computeButton;
    juce::TextButton applyButton;
    juce::TextButton zeroButton;
    juce::ToggleButton cc7Toggle;
    juce::ToggleButton eqToggle;
    juce::TableListBox table;
    juce::Label status;
    juce::Label count;
    juce::String rowDigest;

    /** Column ids of the table. */
    enum Column
    {
        columnTrack = 1,
        columnMeter,
        columnMeasured,
        columnTarget,
        columnCorrection,
        columnHighPass,
        columnColour,
        columnApplied
    };

private:
    void timerCallback() override;
    void compute();
    void apply();
    bool provideCalibrationFile(juce::StringArray& files);
    void setStatus(const juce::String& text);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EquilibrioView)
};
