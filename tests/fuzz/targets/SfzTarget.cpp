// The SFZ reader with one sample: the input is two bytes giving the length of the
// SFZ text (little endian), the text, then the bytes of "s.wav". The text is read
// after a region that plays the sample, so every input reaches the decoder.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "sampler/SF2File.h"

#include <algorithm>

TESSARAN_FUZZ_TARGET(sfz)
{
    fuzzing::setUpOnce();
    if (size < 2)
        return 0;
    const std::size_t textLength = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    const auto* text = data + 2;
    const auto* wav = text + textLength;
    const std::size_t wavLength = size - 2 - textLength;

    const auto folder = fuzzing::workFolder().getChildFile("sfz");
    folder.createDirectory();
    juce::MemoryBlock sfzText;
    sfzText.append("<region> sample=s.wav\n", 22);
    sfzText.append(text, textLength);
    const auto sfzFile = fuzzing::writeInput("sfz/banco.sfz", sfzText.getData(), sfzText.getSize());
    fuzzing::writeInput("sfz/s.wav", wav, wavLength);

    sandrel::SF2File bank;
    juce::String error;
    if (! bank.load(sfzFile, error))
        return 0;

    long long sum = 0;
    for (int p = 0; p < static_cast<int>(bank.presets.size()); ++p)
    {
        bank.loadPreset(p);
        for (const auto& zone : bank.getZones(p))
            if (zone.data != nullptr && zone.length > 0)
                sum += zone.data[0] + zone.data[zone.length - 1];
    }
    return sum == 42424242 ? 0 : 0;
}
