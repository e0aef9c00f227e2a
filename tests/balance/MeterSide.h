#pragma once
/*  Test helpers of the balance tests: a meter block of the test's own name
    (removed before and after), and the meter side played by a forked process
    that maps the block by name, claims one slot per meter and writes its words
    in the order the meter plug-in publishes them (bands, bandsValid, then the
    status words). The child exits without releasing its slots, so they stay
    live for 3000 ms after the heartbeat it wrote.
*/
#include "balance/MedidoresBlock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace balance_test
{
struct TestBlock
{
    std::string name;
    MedidoresBlock* block = nullptr;

    explicit TestBlock(const char* tag) : name("/TessaranMedidoresTest." + std::to_string(getpid()) + "." + tag)
    {
        shm_unlink(name.c_str());
        block = balance::openMedidoresBlock(name);
    }
    ~TestBlock() { shm_unlink(name.c_str()); }
};

/** What one meter publishes. Raw values: the tests also write what no honest meter would. */
struct MeterWords
{
    int partCode = -1;
    int parteMedida = -1;
    int detectorState = 4;
    float medido = -1000.0f;
    float currentLufs = -30.0f;
    float ganancia = 0.0f;
    std::vector<float> bands; ///< 31 values: written, then bandsValid = 1
    int bandsValid = -1;      ///< -1: 1 with bands, 0 without
};

inline std::uint32_t now32() { return static_cast<std::uint32_t>(balance::nowMs()); }

/** Writes one meter's words into a claimed slot, in the meter's order. */
inline void publishMeter(MedidorSlot& s, const MeterWords& m)
{
    for (std::size_t k = 0; k < m.bands.size() && k < static_cast<std::size_t>(medidorBandCount); ++k)
        balance::exchangeFloat(s.bandDb[k], m.bands[k]);
    balance::exchangeInt(s.bandsValid, m.bandsValid >= 0 ? m.bandsValid : (m.bands.size() == 31 ? 1 : 0));
    balance::exchangeInt(s.partCode, m.partCode);
    balance::exchangeInt(s.parteMedida, m.parteMedida);
    balance::exchangeFloat(s.medido, m.medido);
    balance::exchangeFloat(s.currentLufs, m.currentLufs);
    balance::exchangeFloat(s.ganancia, m.ganancia);
    balance::exchangeInt(s.detectorState, m.detectorState);
}

/** Runs `child` in a forked process that has mapped the block `name` itself; waits for it and
    expects exit status 0. */
inline void inChildProcess(const std::string& name, const std::function<int(MedidoresBlock&)>& child)
{
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        auto* own = balance::openMedidoresBlock(name);
        _exit(own == nullptr ? 90 : child(*own));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
}

/** Meters played by a forked process: one slot claimed and published per entry, in order.
    Returns the slots claimed (the child reports them through the block: slot i's word 2). */
inline void runMeters(const std::string& name, const std::vector<MeterWords>& meters)
{
    inChildProcess(name, [&](MedidoresBlock& block) {
        for (const auto& m : meters)
        {
            std::uint32_t seen = 0;
            const int slot = balance::claimMedidorSlot(block, now32(), seen);
            if (slot < 0)
                return 1;
            publishMeter(block.slots[slot], m);
        }
        return 0;
    });
}

/** 31 band levels of a spectrum falling `slopeDbPerBand` from `atBand0`. */
inline std::vector<float> slopedBands(float atBand0, float slopeDbPerBand)
{
    std::vector<float> bands;
    for (int k = 0; k < 31; ++k)
        bands.push_back(atBand0 - slopeDbPerBand * k);
    return bands;
}
}
