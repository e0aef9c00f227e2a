#include "meter/MedidorProcessor.h"

#include "meter/MedidorEditor.h"
#include "translation/Translation.h"

namespace
{
const juce::Identifier stateType { "Medidor" };

}

juce::AudioProcessor::BusesProperties MedidorProcessor::meterBuses()
{
    return juce::AudioProcessor::BusesProperties()
        .withInput("Entrada", juce::AudioChannelSet::stereo(), true)
        .withOutput("Salida", juce::AudioChannelSet::stereo(), true);
}

MedidorProcessor::MedidorProcessor() : juce::AudioProcessor(meterBuses()) {}
MedidorProcessor::~MedidorProcessor() = default;

const juce::String MedidorProcessor::getName() const { return "Tessaran Medidor"; }

void MedidorProcessor::prepareToPlay(double newSampleRate, int) { sampleRate = newSampleRate; }
void MedidorProcessor::releaseResources() {}

void MedidorProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    for (int channel = getTotalNumInputChannels(); channel < buffer.getNumChannels(); ++channel)
        buffer.clear(channel, 0, buffer.getNumSamples());
}

bool MedidorProcessor::acceptsMidi() const { return false; }
bool MedidorProcessor::producesMidi() const { return false; }
bool MedidorProcessor::isMidiEffect() const { return false; }
double MedidorProcessor::getTailLengthSeconds() const { return 0.0; }

juce::AudioProcessorEditor* MedidorProcessor::createEditor()
{
    applyStoredLanguage("Tessaran");
    return new MedidorEditor(*this);
}

bool MedidorProcessor::hasEditor() const { return true; }
int MedidorProcessor::getNumPrograms() { return 1; }
int MedidorProcessor::getCurrentProgram() { return 0; }
void MedidorProcessor::setCurrentProgram(int) {}
const juce::String MedidorProcessor::getProgramName(int) { return {}; }
void MedidorProcessor::changeProgramName(int, const juce::String&) {}

bool MedidorProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    return input == output && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

void MedidorProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ValueTree state(stateType);
    state.setProperty("ganancia", static_cast<double>(ganancia.load()), nullptr);
    state.setProperty("eqActiva", eqActiva.load(), nullptr);
    state.setProperty("parteFija", parteFija.load(), nullptr);
    juce::MemoryOutputStream stream(destData, false);
    state.writeToStream(stream);
}

void MedidorProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    const auto state = juce::ValueTree::readFromData(data, static_cast<size_t>(sizeInBytes));
    if (! state.hasType(stateType))
        return;

    const double gain = state.getProperty("ganancia", 0.0);
    ganancia = std::isfinite(gain) ? static_cast<float>(juce::jlimit(-24.0, 24.0, gain)) : 0.0f;
    eqActiva = static_cast<bool>(state.getProperty("eqActiva", true));
    parteFija = juce::jlimit(-1, 107, static_cast<int>(state.getProperty("parteFija", -1)));
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new MedidorProcessor(); }
