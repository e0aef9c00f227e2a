// The standalone program's device probe: whether its own audio device runs and
// whether any of its MIDI inputs is enabled, read from the framework's
// standalone holder. Compiled into the standalone program only; it installs
// itself when the program starts.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "processor/HostDevices.h"

namespace
{
hostDevices::State standaloneDevices()
{
    hostDevices::State state;
    auto* holder = juce::StandalonePluginHolder::getInstance();
    if (holder == nullptr)
        return state;
    auto& devices = holder->deviceManager;
    auto* audio = devices.getCurrentAudioDevice();
    state.audioOutputOpen = audio != nullptr && audio->isPlaying();
    state.midiInputOpen = false;
    for (const auto& input : juce::MidiInput::getAvailableDevices())
        if (devices.isMidiInputDeviceEnabled(input.identifier))
            state.midiInputOpen = true;
    return state;
}

const bool installed = [] {
    hostDevices::setProbe(standaloneDevices);
    return true;
}();
}
