// Loads the built VST3 bundles with the framework's own VST3 host, as a DAW
// would, and checks what they answer.
#include "balance/MedidoresBlock.h"
#include "tests/support/Environment.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <cstdlib>
#include <string>

using namespace balance;

namespace
{
/** Set for the child process that plays the main side: the meter's slot index. */
const char* mainSideVariable = "TESSARAN_HOST_TEST_MAIN_SIDE";

struct LoadedPlugin
{
    std::unique_ptr<juce::PluginDescription> description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
};

LoadedPlugin loadBundle(const char* path)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile(types, juce::String::fromUTF8(path));
    LoadedPlugin loaded;
    if (types.size() != 1)
        return loaded;

    loaded.description = std::make_unique<juce::PluginDescription>(*types[0]);
    juce::String error;
    loaded.instance = format.createInstanceFromDescription(*loaded.description, 44100.0, 512, error);
    return loaded;
}

/** Runs one second of audio (44100 Hz, 512-sample blocks) and returns the peak of the output. */
float processOneSecond(juce::AudioPluginInstance& plugin, int channels, bool withNote)
{
    plugin.prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(channels, 512);
    float peak = 0.0f;
    for (int done = 0; done < 44100; done += 512)
    {
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(c, i, 0.25f * std::sin(0.05f * static_cast<float>(done + i)));
        juce::MidiBuffer midi;
        if (withNote && done == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        if (withNote && done == 22016)
            midi.addEvent(juce::MidiMessage::noteOff(1, 60), 0);
        plugin.processBlock(buffer, midi);
        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < 512; ++i)
                EXPECT_TRUE(std::isfinite(buffer.getSample(c, i)));
            peak = std::max(peak, buffer.getMagnitude(c, 0, 512));
        }
    }
    plugin.releaseResources();
    return peak;
}

void expectStateRoundTrip(juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock first;
    plugin.getStateInformation(first);
    ASSERT_GT(first.getSize(), 0u);
    plugin.setStateInformation(first.getData(), static_cast<int>(first.getSize()));
    juce::MemoryBlock second;
    plugin.getStateInformation(second);
    EXPECT_EQ(first, second);
}
}

TEST(PluginHost, InstrumentAnswersAsATessaranInstrument)
{
    auto loaded = loadBundle(TESSARAN_PLUGIN_VST3);
    ASSERT_NE(loaded.description, nullptr) << "no plug-in in " << TESSARAN_PLUGIN_VST3;
    const auto& d = *loaded.description;
    EXPECT_EQ(d.name, "Tessaran");
    EXPECT_EQ(d.manufacturerName, "Kestrix");
    EXPECT_EQ(d.version, "1.0.0");
    EXPECT_TRUE(d.isInstrument);
    EXPECT_EQ(d.category, "Instrument|Instrument Tools");
    EXPECT_EQ(d.numInputChannels, 0);
    EXPECT_EQ(d.numOutputChannels, 2);

    ASSERT_NE(loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    EXPECT_TRUE(plugin.acceptsMidi());
    EXPECT_FALSE(plugin.producesMidi());
    EXPECT_EQ(plugin.getBusCount(true), 0);
    ASSERT_EQ(plugin.getBusCount(false), 1);
    EXPECT_EQ(plugin.getBus(false, 0)->getName(), "Orquesta");
    EXPECT_EQ(plugin.getBus(false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    // One program only: the VST3 wrapper publishes a program list only for more than one.
    EXPECT_LE(plugin.getNumPrograms(), 1);
    EXPECT_EQ(plugin.getCurrentProgram(), 0);
    EXPECT_NEAR(plugin.getTailLengthSeconds(), 30.0, 0.01);
    EXPECT_TRUE(plugin.hasEditor());

    processOneSecond(plugin, 2, true);
    expectStateRoundTrip(plugin);
}

TEST(PluginHost, MeterAcceptsEqualMonoOrStereoLayoutsOnly)
{
    auto loaded = loadBundle(TESSARAN_METER_VST3);
    ASSERT_NE(loaded.description, nullptr) << "no plug-in in " << TESSARAN_METER_VST3;
    const auto& d = *loaded.description;
    EXPECT_EQ(d.name, "Tessaran Medidor");
    EXPECT_EQ(d.manufacturerName, "Kestrix");
    EXPECT_EQ(d.version, "1.0.0");
    EXPECT_FALSE(d.isInstrument);
    EXPECT_EQ(d.category, "Fx|Fx Analyzer");

    ASSERT_NE(loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    EXPECT_FALSE(plugin.acceptsMidi());
    EXPECT_FALSE(plugin.producesMidi());
    EXPECT_LE(plugin.getNumPrograms(), 1);
    EXPECT_EQ(plugin.getCurrentProgram(), 0);
    EXPECT_NEAR(plugin.getTailLengthSeconds(), 0.0, 1e-9);

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] = {
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::mono(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        layout.outputBuses.add(c.out);
        EXPECT_EQ(plugin.checkBusesLayoutSupported(layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    // Audio passes through unchanged in level while no correction is set.
    const float peak = processOneSecond(plugin, 2, false);
    EXPECT_NEAR(peak, 0.25f, 0.01f);
    expectStateRoundTrip(plugin);
}

namespace
{
std::set<int> heldSlots(const MedidoresBlock& block)
{
    std::set<int> held;
    for (int i = 0; i < medidorSlotCount; ++i)
        if (loadWord(block.slots[i].inUse) != 0)
            held.insert(i);
    return held;
}

/** Plays blocks of a 997 Hz sine of `amplitude` on both channels; returns the peak of the last block. */
float playSine(juce::AudioPluginInstance& plugin, int blocks, float amplitude, long& phase)
{
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 512; ++i, ++phase)
            for (int c = 0; c < 2; ++c)
                buffer.setSample(c, i,
                                 amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 997.0 * phase / 44100.0)));
        plugin.processBlock(buffer, midi);
    }
    return buffer.getMagnitude(0, 0, 512);
}
}

/** The main side of the test below, run as a process of its own: it opens the block by
    name, finds the meter live in the slot it is given and sends it -6 dB. */
TEST(PluginHostMainSide, SendsTheMeterACommand)
{
    const char* given = std::getenv(mainSideVariable);
    if (given == nullptr)
        GTEST_SKIP() << "run by PluginHost.MeterReportsInTheSharedBlockAndTakesACommandFromAnotherProcess";
    MedidoresBlock* block = sharedMedidoresBlock();
    ASSERT_NE(block, nullptr);
    const int index = std::atoi(given);
    ASSERT_TRUE(index >= 0 && index < 128);
    const auto now = static_cast<std::uint32_t>(nowMs());
    const auto& s = block->slots[index];
    ASSERT_TRUE(isMedidorSlotLive(s, now));
    ASSERT_EQ(loadInt(s.partCode), -1);
    ASSERT_GT(loadFloat(s.currentLufs), -7.0f);
    ASSERT_LT(loadFloat(s.currentLufs), -5.0f);
    MedidorCommand command;
    command.gainDb = -6.0206f;
    command.eqActiva = true;
    sendMedidorCommand(*block, index, command);
}

TEST(PluginHost, MeterReportsInTheSharedBlockAndTakesACommandFromAnotherProcess)
{
    MedidoresBlock* block = sharedMedidoresBlock(); // the real block of this user, as the main program opens it
    ASSERT_NE(block, nullptr);
    const auto before = heldSlots(*block);

    auto loaded = loadBundle(TESSARAN_METER_VST3);
    ASSERT_NE(loaded.instance, nullptr);
    auto& plugin = *loaded.instance;
    int index = -1;
    for (int i : heldSlots(*block))
        if (before.count(i) == 0)
            index = i;
    ASSERT_GE(index, 0) << "the meter claimed no slot";
    auto& slot = block->slots[index];

    plugin.prepareToPlay(44100.0, 512);
    long phase = 0;
    EXPECT_NEAR(playSine(plugin, 60, 0.5f, phase), 0.5f, 0.01f);
    EXPECT_NEAR(loadFloat(slot.currentLufs), -6.02f, 0.1f); // the meter's loudness, published

    // The main side, in another process: finds the live meter and sends it -6 dB.
    testing_support::setEnvironment(mainSideVariable, std::to_string(index).c_str());
    const int code = testing_support::runChildProcess(
        testing_support::currentProgramPath(), { "--gtest_filter=PluginHostMainSide.SendsTheMeterACommand", "--gtest_brief=1" });
    testing_support::unsetEnvironment(mainSideVariable);
    EXPECT_EQ(code, 0) << "the main side did not find the meter live in its slot";

    // The meter takes the command at its next block and ramps to half the level.
    EXPECT_NEAR(playSine(plugin, 20, 0.5f, phase), 0.25f, 0.005f);
    EXPECT_NEAR(loadFloat(slot.ganancia), -6.0206f, 1e-4f);
    EXPECT_NEAR(loadFloat(slot.currentLufs), -6.02f, 0.1f); // the measurement still hears the input
    plugin.releaseResources();

    loaded.instance.reset(); // the host deletes the plug-in: its slot is free again
    EXPECT_EQ(loadWord(slot.inUse), 0u);
    EXPECT_EQ(loadInt(slot.partCode), -1);
}
