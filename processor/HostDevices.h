#pragma once
/*  hostDevices: what the program knows of the audio output and MIDI inputs it
    plays through.

    The standalone program owns its devices and installs a probe at start-up
    (deliverables/StandaloneDevices.cpp) that reads its own audio and MIDI
    settings; inside a host the host owns them and nothing is known, and the
    views judge by the audio blocks that arrive. Tests install a probe of their
    own. Message thread only.
*/
#include <functional>

namespace hostDevices
{
struct State
{
    bool known = false;          ///< false: no probe (a host, or a test without one)
    bool audioOutputOpen = true; ///< an audio output device is open and running
    bool midiInputOpen = true;   ///< at least one MIDI input is enabled
};

using Probe = std::function<State()>;

/** Replaces the process-wide probe; an empty one means nothing is known. */
void setProbe(Probe probe);

/** The probe's answer; a State with `known` false when there is no probe. */
State current();
}
