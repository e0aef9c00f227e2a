#pragma once
/*  MedidorEditor: the window of the meter plug-in. Owned by the host, deleted
    before its processor; message thread only. */
#include "meter/MedidorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MedidorEditor : public juce::AudioProcessorEditor
{
public:
    explicit MedidorEditor(MedidorProcessor& processor);
    void paint(juce::Graphics& g) override;

private:
    MedidorProcessor& meter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MedidorEditor)
};
