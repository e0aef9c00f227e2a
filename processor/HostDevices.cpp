/*
 * Holds one process-wide probe in a function-local static; each query calls it afresh and marks
 * its answer as known.
 */
#include "processor/HostDevices.h"

namespace
{
hostDevices::Probe& probeHolder()
{
    static hostDevices::Probe probe;
    return probe;
}
}

void hostDevices::setProbe(Probe probe) { probeHolder() = std::move(probe); }

hostDevices::State hostDevices::current()
{
    const auto& probe = probeHolder();
    if (! probe)
        return {};
    auto state = probe();
    state.known = true;
    return state;
}
