// The meter takes no lock: the audio thread plays blocks while other threads
// do what the editor, the 500 ms timer, the host's state calls and the main
// program do. Built also under the thread sanitizer (tessaran_meter_tsan).
#include "tests/meter/MeterTestSupport.h"

#include "meter/MedidorProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace balance;

using namespace meter_test;

TEST(MeterConcurrency, AudioEditorTimerStateAndMainSideTogether)
{
    TestBlock shared("threads");
    ASSERT_NE(shared.block, nullptr);
    MedidorProcessor p(shared.block);
    ManualPlayHead head;
    head.bpm = 480.0;
    p.setPlayHead(&head);
    p.prepareToPlay(48000.0, 256);
    const int index = p.getSlotIndex();
    std::atomic<bool> stop { false };

    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        long sample = 0;
        while (! stop.load())
        {
            head.ppq = std::fmod(sample / 48000.0 * 8.0, 40.0); // loops over a short calibration pass
            for (int i = 0; i < 256; ++i, ++sample)
            {
                const double beat = std::fmod(sample / 48000.0 * 8.0, 40.0);
                const bool loud = beat < 0.5 || (beat >= 12.0 && beat < 16.0);
                const auto v = loud ? static_cast<float>(0.3 * std::sin(0.06 * sample)) : 0.0f;
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            p.processBlock(buffer, midi);
        }
    });
    std::thread mainSide([&] {
        MedidorCommand c;
        for (int k = 0; ! stop.load(); ++k)
        {
            c.gainDb = static_cast<float>(k % 13) - 6.0f;
            c.pasoAlto = (k % 2) ? 80.0f : 0.0f;
            c.cuerpoHz = 600.0f;
            c.cuerpoDb = (k % 3) - 1.0f;
            c.eqActiva = (k % 5) != 0;
            sendMedidorCommand(*shared.block, index, c);
            publishBounceFlags(*shared.block, (k % 7) == 0, false);
            readMedidorSlot(*shared.block, index, static_cast<std::uint32_t>(nowMs()));
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });

    // This thread: the editor's writes and reads, the timer's heartbeat, the host's state calls.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    for (int k = 0; std::chrono::steady_clock::now() < until; ++k)
    {
        p.parteFija = (k % 4 == 0) ? -1 : 40;
        p.needsReconfigure = true;
        p.eqActiva = (k % 3) != 0;
        p.ganancia = static_cast<float>(k % 10);
        p.heartbeat();
        juce::MemoryBlock state;
        p.getStateInformation(state);
        p.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_TRUE(std::isfinite(p.currentLufs.load()));
        EXPECT_TRUE(std::isfinite(p.medido.load()));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    audio.join();
    mainSide.join();
    p.setPlayHead(nullptr);
    EXPECT_TRUE(isMedidorSlotLive(shared.block->slots[index], static_cast<std::uint32_t>(nowMs())));
}
