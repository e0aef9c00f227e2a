#pragma once
/*  The offline render job held by the processor while a WAV render runs:
    the schedule and the output file of the render (export/AudioRender.h)
    plus the lists one step fills on its way to the sample player.

    Owned by TessaranProcessor::renderJob; made by startAudioRender on the
    message thread, stepped by advanceAudioRender on the audio thread, both
    under the render lock. The lists are reserved when the job is made, so a
    step does not allocate in the normal case.
*/
#include "export/AudioRender.h"
#include "processor/ProcessorRecords.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

struct RenderJob
{
    RenderSchedule schedule;
    std::unique_ptr<RenderOutput> output;     ///< the WAV file; completing it finishes the file
    juce::MidiBuffer midi;                    ///< messages of the current step
    std::vector<int> eventParts;              ///< part of each message of `midi`, index for index
    std::vector<float> eventNoteSeconds;      ///< note length of each message of `midi` (-1 unknown)
    std::vector<PartMidiEvent> events;        ///< the current step's messages before sorting
    std::vector<RenderEvent> queued;          ///< the current step's messages as the schedule hands them out
    juce::AudioBuffer<float> buffer { 2, renderChunkSamples };
    bool samplerReset = false;                ///< the first step has reset the sample player
};
