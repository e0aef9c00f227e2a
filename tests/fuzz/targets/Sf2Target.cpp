// The SF2 reader: any bytes as an SF2 file, every zone of every preset looked at.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "sampler/SF2File.h"

#include <cstdlib>

TESSARAN_FUZZ_TARGET(sf2)
{
    fuzzing::setUpOnce();
    sandrel::SF2File bank;
    juce::String error;
    if (! bank.loadSf2(fuzzing::writeInput("banco.sf2", data, size), error))
        return 0;

    // Every zone must lie inside the bank's sample data: read its first, loop and last frames.
    long long sum = 0;
    for (int p = 0; p < static_cast<int>(bank.presets.size()); ++p)
    {
        bank.loadPreset(p);
        for (const auto& zone : bank.getZones(p))
        {
            if (zone.data == nullptr || zone.length <= 0)
                continue;
            sum += zone.data[0] + zone.data[zone.length - 1];
            if (zone.loopEnd > zone.loopStart && zone.loopEnd <= zone.length)
                sum += zone.data[zone.loopStart] + zone.data[zone.loopEnd - 1];
        }
    }
    return sum == 42424242 ? 0 : 0;
}
