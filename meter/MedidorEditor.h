#pragma once
/*  MedidorEditor: the window of one meter plug-in instance, 440 x 280, refreshed
    8 times a second. It shows what the meter hears (text and BarraNivel), the
    calibration status or the last measurement, the correction EQ in force and
    whether the meter reached the main program; the user fixes the part and
    track the meter measures, sets the correction gain and switches the EQ.

    Owned by the host, deleted before its processor; message thread only. It
    reads the processor's values directly and writes only parteFija,
    needsReconfigure, ganancia and eqActiva.
*/
#include "meter/BarraNivel.h"
#include "meter/MedidorProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

/** Display name of a part code: the part's name, with " (corto)", " (capa)", or " (largo)" when the
    block says the piece is split into long and short tracks (pitched parts only). */
juce::String medidorPartLabel(int partCode, std::uint32_t bounceFlags);

class MedidorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit MedidorEditor(MedidorProcessor& processor);
    ~MedidorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** Stores the part and track chosen as parteFija and asks for the detector's reset. */
    void partOrTrackChanged();

    /** The 8 Hz refresh (public so that tests can drive it). */
    void timerCallback() override;

    // Components, in the order they are added.
    juce::Label title;
    juce::ComboBox partChoice, trackChoice;
    juce::Label loudness;
    BarraNivel bar;
    juce::Label status;
    juce::Label gainCaption;
    juce::Slider gain;
    juce::Label connection;
    juce::ToggleButton eqSwitch;
    juce::Label eqDescription;

private:
    MedidorProcessor& medidor;
    juce::TooltipWindow tooltips { this, 700 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MedidorEditor)
};
