#include "sampler/DescargaBancos.h"

namespace sandrel
{

DescargaBancos::DescargaBancos() : juce::Thread("Descarga del banco de sonido") {}

DescargaBancos::~DescargaBancos()
{
    // run() checks threadShouldExit() between its steps, so the stop is cooperative.
    stopThread(10000);
}

juce::File DescargaBancos::getInstalledFolder() const
{
    const juce::ScopedLock sl(lock);
    return installedFolder;
}

void DescargaBancos::run()
{
    if (threadShouldExit())
        state.store(downloadCancelled);
}

} // namespace sandrel
