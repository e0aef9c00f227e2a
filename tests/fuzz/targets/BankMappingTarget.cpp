// "mapa.json" beside a bank: any bytes as the instrument map of a bank with a few presets.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "sampler/MultiSampler.h"
#include "sampler/SF2File.h"

TESSARAN_FUZZ_TARGET(bank_mapping)
{
    fuzzing::setUpOnce();
    // Kept between inputs, so each map is loaded over whatever the previous one left.
    static auto* sampler = new sandrel::MultiSampler(true);
    static auto* bank = [] {
        auto* b = new sandrel::SF2File();
        for (const char* name : { "Piano", "Strings", "Flute", "Horn" })
            b->presets.push_back({ name, 0, static_cast<int>(b->presets.size()) });
        return b;
    }();

    const auto folder = fuzzing::workFolder().getChildFile("banco");
    // Repeated for each input because the bank_archive target deletes this same folder.
    folder.createDirectory();
    fuzzing::writeInput("banco/mapa.json", data, size);
    sampler->loadMapping(folder.getChildFile("banco.sf2"), *bank);
    for (int part = 0; part < sandrel::MultiSampler::numParts; ++part)
        (void) sampler->resolvePreset(part, part * 3);
    return 0;
}
