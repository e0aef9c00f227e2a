#pragma once
/*  MedidorProcessor: the audio processor of the meter plug-in "Tessaran Medidor",
    a VST3 effect inserted on every instrument track or group bus of the DAW
    template, one instance per track. Input layout equals output layout, mono or
    stereo.

    Each block it measures the K-weighted loudness of its input, feeds the
    calibration detector with the host's play-head position, keeps the last
    finished measurement, reports into its slot of the shared MedidoresBlock,
    takes the correction commands the main program writes there and applies the
    correction gain and EQ to its output. The measurement always sees the input
    before this meter's own gain and EQ. Its settings and its last measurement
    live in the host project as the state "Medidor".

    Threads: processBlock on the audio thread; the 500 ms heartbeat timer, the
    editor and createEditor on the message thread; the state calls on whichever
    thread the host uses. No lock anywhere: every value shared between threads
    is a 32-bit atomic, every slot word is written by atomic exchange.

    Without a block (or with every slot held) the meter still measures and
    applies the correction from its state; it reports nothing and takes no
    commands. Samples, commands and states that are not finite never reach the
    audio, the block or the saved state.
*/
#include "balance/MedidoresBlock.h"
#include "meter/dsp/BandBank.h"
#include "meter/dsp/CalibrationDetector.h"
#include "meter/dsp/CorrectionEq.h"
#include "meter/dsp/KWeighting.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

class MedidorProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    /** Claims a slot in the process's shared block (sharedMedidoresBlock). */
    MedidorProcessor();
    /** Claims a slot in `block` (null: no connection). */
    explicit MedidorProcessor(MedidoresBlock* block);
    ~MedidorProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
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
    /** Writes the status words into the slot held (nothing without one). Any thread. */
    void publishStatus() noexcept;

    /** What the 500 ms timer does: the heartbeat (now into the slot held), then publishStatus. A program
        that drives the meter without a message loop calls it itself to keep the slot live. */
    void heartbeat() noexcept;

    /** The block and slot index held; null and -1 without connection. */
    MedidoresBlock* getBlock() const noexcept { return block; }
    int getSlotIndex() const noexcept { return slotIndex; }
    bool isConnected() const noexcept { return block != nullptr && slotIndex >= 0; }

    /** The command sequence number last taken. */
    std::uint32_t getLastCommandSeq() const noexcept { return lastCommandSeq.load(); }

    /** The two bounceFlags bits of the block (0 without block). */
    int readBlockFlags() const noexcept;

    /** Whether a command payload is acceptable at `sampleRate` (see the command intake). */
    static bool isAcceptableCommand(const MedidorCommand& command, double sampleRate) noexcept;

    /** The analysers and the detector, for inspection (audio thread owns them). */
    const meter::CalibrationDetector& getDetector() const noexcept { return detector; }
    const meter::CorrectionEq& getCorrectionEq() const noexcept { return correctionEq; }
    const meter::GainSmoother& getGainSmoother() const noexcept { return gainSmoother; }
    const meter::KWeighting& getKWeighting() const noexcept { return kWeighting; }
    const meter::BandBank& getBandBank() const noexcept { return bandBank; }
    double getPreparedSampleRate() const noexcept { return sampleRate; }
    bool isPrepared() const noexcept { return prepared; }

    //==============================================================================
    // Values shared with the editor, the timer and the state calls
    std::atomic<float> pasoAlto { 0.0f };
    std::atomic<float> cuerpoHz { 0.0f };
    std::atomic<float> cuerpoDb { 0.0f };
    std::atomic<float> brilloHz { 0.0f };
    std::atomic<float> brilloDb { 0.0f };
    std::atomic<bool> eqActiva { true };
    std::atomic<int> eqRevision { 1 };
    std::atomic<float> ganancia { 0.0f };
    std::atomic<float> currentLufs { -200.0f };
    std::atomic<float> medido { -1000.0f };
    std::atomic<int> parteFija { -1 };
    std::atomic<int> parteMedida { -1 };
    std::atomic<int> detectorStatus { 0 };
    std::atomic<bool> needsReconfigure { true };

private:
    static BusesProperties meterBuses();
    void timerCallback() override;
    void takeCommand() noexcept;
    void takeResult(int flags) noexcept;
    meter::EqSettings eqSettings() const noexcept;

    MedidoresBlock* block = nullptr;
    int slotIndex = -1;
    std::atomic<std::uint32_t> lastCommandSeq { 0 };
    int lastBlockFlags = 0;
    std::atomic<int> measuringSlot { -1 }; // the detector's, for publishStatus on any thread
    int lastResultSlot = -1;
    double lastResultLufs = std::numeric_limits<double>::quiet_NaN();

    double sampleRate = 48000.0;
    bool prepared = false;
    double smoothedMeanSquare = 0.0;
    meter::KWeighting kWeighting;
    meter::BandBank bandBank;
    std::array<double, meter::BandBank::bandCount> bandMeanSquares {};
    bool bandsCleared = false;
    meter::CorrectionEq correctionEq;
    meter::CalibrationDetector detector;
    meter::GainSmoother gainSmoother;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MedidorProcessor)
};
