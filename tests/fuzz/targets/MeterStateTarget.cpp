// The meter's saved state and its command intake: two bytes giving the length of a state
// blob (little endian), the blob as a host hands it back, then commands of 32 bytes each as
// the main program would leave them in the meter's slot: the block's bounce flags, then the
// payload words gain, high-pass, body frequency and gain, brilliance frequency and gain, EQ
// switch. Each command is followed by an audio block; nothing that is not finite may leave
// the meter or reach its saved state.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTarget.h"
#include "meter/MedidorProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
std::uint32_t word(const std::uint8_t* p)
{
    std::uint32_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

void requireFinite(float v)
{
    if (! std::isfinite(v))
        __builtin_trap();
}
} // namespace

TESSARAN_FUZZ_TARGET(meter_state)
{
    fuzzing::setUpOnce();
    static auto* block = new MedidoresBlock {}; // private to this process, never the user's
    if (size < 2)
        return 0;
    const std::size_t blobLength = std::min<std::size_t>(size - 2, data[0] | (data[1] << 8));
    const auto* commands = data + 2 + blobLength;
    const std::size_t commandCount = std::min<std::size_t>((size - 2 - blobLength) / 32, 64);

    MedidorProcessor meter(block);
    meter.prepareToPlay(48000.0, 64);
    meter.setStateInformation(data + 2, static_cast<int>(blobLength));

    juce::AudioBuffer<float> audio(2, 64);
    juce::MidiBuffer midi;
    auto& slot = block->slots[std::max(meter.getSlotIndex(), 0)];
    for (std::size_t k = 0; k < commandCount; ++k)
    {
        const auto* c = commands + 32 * k;
        block->bounceFlags = word(c);
        slot.commandGainDb = word(c + 4);
        slot.pasoAlto = word(c + 8);
        slot.cuerpoHz = word(c + 12);
        slot.cuerpoDb = word(c + 16);
        slot.brilloHz = word(c + 20);
        slot.brilloDb = word(c + 24);
        slot.eqActiva = word(c + 28);
        ++slot.commandSeq;
        for (int i = 0; i < 64; ++i)
            for (int ch = 0; ch < 2; ++ch)
                audio.setSample(ch, i, 0.25f * std::sin(0.3f * (float) (i + 64 * (int) k)));
        meter.processBlock(audio, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                requireFinite(audio.getSample(ch, i));
    }

    juce::MemoryBlock saved;
    meter.getStateInformation(saved);
    const auto tree = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
    for (int i = 0; i < tree.getNumProperties(); ++i)
        requireFinite(static_cast<float>(static_cast<double>(tree.getProperty(tree.getPropertyName(i)))));
    meter.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    return 0;
}
