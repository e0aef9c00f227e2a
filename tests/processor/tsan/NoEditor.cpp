// The thread-sanitizer program links the processor without the editor library;
// this stands in for the editor factory there (the program never opens an editor).
#include "processor/TessaranProcessor.h"

juce::AudioProcessorEditor* createTessaranEditor(TessaranProcessor&) { return nullptr; }
