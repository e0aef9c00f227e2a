#pragma once
/*  TessaranEditor: the window of the program and of the instrument plug-in.

    Created by TessaranProcessor::createEditor and owned by the standalone
    window or the host, which delete it before the processor. It keeps a
    reference to the processor, reads its state directly and calls its
    operations; it fills the processor's three callbacks on construction and
    clears them in its destructor. Message thread only.
*/
#include "processor/TessaranProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class TessaranEditor : public juce::AudioProcessorEditor
{
public:
    explicit TessaranEditor(TessaranProcessor& processor);
    ~TessaranEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    /** The sentence that reports the outcome of the last action. */
    juce::String getStatusText() const { return status.getText(); }

private:
    void setStatus(const juce::String& text);

    TessaranProcessor& processor;
    juce::Label title;
    juce::Label status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessaranEditor)
};
