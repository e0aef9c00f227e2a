#pragma once
/*  MedidorProcessor: the audio processor of the meter plug-in "Tessaran Medidor",
    a VST3 effect inserted on every instrument track or group bus of the DAW
    template. Input layout equals output layout, mono or stereo; audio passes
    through. Its settings live in the host project as the state "Medidor".

    Threads: processBlock on the audio thread; everything else on the message
    thread (a host may ask for the state from a thread of its own).
*/
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class MedidorProcessor : public juce::AudioProcessor
{
public:
    MedidorProcessor();
    ~MedidorProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    //==============================================================================
    // Settings shared with the editor and the audio thread
    std::atomic<float> ganancia { 0.0f };
    std::atomic<bool> eqActiva { true };
    std::atomic<int> parteFija { -1 };

private:
    static BusesProperties meterBuses();

    double sampleRate = 48000.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MedidorProcessor)
};
