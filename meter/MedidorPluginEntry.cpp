// The meter deliverable's entry: the framework's plug-in client asks it for the processor.
// On its own so that a program holding both processors (the fuzz replay suite) links the
// meter's processor without a second plug-in entry.
#include "meter/MedidorProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MedidorProcessor(); }
