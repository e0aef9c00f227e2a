/*
 * Implements the access rules of a shared memory block through which meters and the main side
 * exchange words without a lock. A meter claims a slot, beats its heartbeat and releases it; the
 * main side scans for slots with a young heartbeat, reads them through range checks and sends
 * commands back. Order of writes stands in for locking: payload words go first and the word that
 * announces them goes last. The file also converts between part codes and the slots of a
 * calibration file, and between mean square and loudness.
 */
#include "balance/MedidoresBlock.h"

#include "platform/NamedSharedMemory.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace balance
{
//==============================================================================
std::uint32_t loadWord(const std::uint32_t& word) noexcept { return __atomic_load_n(&word, __ATOMIC_ACQUIRE); }

std::uint32_t exchangeWord(std::uint32_t& word, std::uint32_t value) noexcept
{
    return __atomic_exchange_n(&word, value, __ATOMIC_SEQ_CST);
}

bool compareExchangeWord(std::uint32_t& word, std::uint32_t expected, std::uint32_t desired) noexcept
{
    // The builtin writes the value it found into `expected` on failure; that is a by-value copy,
    // so the caller learns only success or failure. The `false` asks for the strong form, which
    // does not fail spuriously, so one try per slot is enough when claiming.
    return __atomic_compare_exchange_n(&word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

std::uint32_t incrementWord(std::uint32_t& word) noexcept { return __atomic_add_fetch(&word, 1u, __ATOMIC_SEQ_CST); }

std::int32_t loadInt(const std::uint32_t& word) noexcept { return static_cast<std::int32_t>(loadWord(word)); }

void exchangeInt(std::uint32_t& word, std::int32_t value) noexcept { exchangeWord(word, static_cast<std::uint32_t>(value)); }

float loadFloat(const std::uint32_t& word) noexcept
{
    // The word is loaded atomically once and its bits are copied with memcpy, because reading it
    // through a float pointer would break the aliasing rules.
    const std::uint32_t bits = loadWord(word);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void exchangeFloat(std::uint32_t& word, float value) noexcept
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    exchangeWord(word, bits);
}

//==============================================================================
const char* medidoresBlockName() noexcept { return "TessaranMedidores3"; }

std::string medidoresObjectName() { return platform::NamedSharedMemory::sessionObjectName(medidoresBlockName()); }

MedidoresBlock* openMedidoresBlock(const std::string& objectName)
{
    // Deliberately never destroyed: the mapping lives as long as the process.
    auto* memory = new platform::NamedSharedMemory(objectName, sizeof(MedidoresBlock),
                                                   platform::NamedSharedMemory::ExactObjectName {});
    if (! memory->isValid())
    {
        delete memory;
        return nullptr;
    }
    auto* block = static_cast<MedidoresBlock*>(memory->getData());
    // A new block holds zero here, so of several processes opening it at once one sets the magic
    // and the others find it already set. A block with another nonzero value is left unchanged and
    // refused by the next test.
    compareExchangeWord(block->magic, 0u, medidoresMagic);
    if (loadWord(block->magic) != medidoresMagic)
    {
        delete memory;
        return nullptr;
    }
    return block;
}

MedidoresBlock* sharedMedidoresBlock()
{
    static platform::OnceValue once; // one-time, thread-safe
    return static_cast<MedidoresBlock*>(once.get([]() -> void* { return openMedidoresBlock(medidoresObjectName()); }));
}

std::int64_t nowMs() noexcept
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int32_t heartbeatAge(std::uint32_t now32, std::uint32_t heartbeat) noexcept
{
    // Unsigned subtraction wraps, so the age survives the 32-bit clock rolling over: now32 = 5 and
    // heartbeat = 0xFFFFFFFB give 10. A heartbeat ahead of now32 gives a negative age.
    return static_cast<std::int32_t>(now32 - heartbeat);
}

//==============================================================================
std::vector<int> activeTrackKinds(bool bounceSplit, bool bounceCapa)
{
    std::vector<int> kinds { 0 };
    if (bounceSplit)
        kinds.push_back(1);
    if (bounceCapa)
        kinds.push_back(2);
    return kinds;
}

namespace
{
/** activeTrackKinds without allocating (the meter converts on its audio thread). */
struct TrackKinds
{
    int kind[3] = { 0, 0, 0 };
    // Kind 0 is present in any case, so the count starts at 1 and doubles as the next free index.
    int count = 1;
    TrackKinds(bool bounceSplit, bool bounceCapa) noexcept
    {
        if (bounceSplit)
            kind[count++] = 1;
        if (bounceCapa)
            kind[count++] = 2;
    }
};
}

// The kind's position among those present, not the kind itself, picks the block of 36 slots. Code
// 77 is kind 2, part 5: with the layer alone it becomes slot 41, with split and layer slot 77, and
// without the layer -1.
int partCodeToSlot(bool bounceSplit, bool bounceCapa, int code) noexcept
{
    if (code < 0 || code > 107)
        return -1;
    const int kind = code / 36, part = code % 36;
    // Kinds 1 and 2 have only parts 0 to 23, so codes 60 to 71 and 96 to 107 are refused.
    if (kind > 0 && part >= 24)
        return -1;
    const TrackKinds kinds(bounceSplit, bounceCapa);
    for (int i = 0; i < kinds.count; ++i)
        if (kinds.kind[i] == kind)
            return part + 36 * i;
    return -1;
}

int slotToPartCode(bool bounceSplit, bool bounceCapa, int slot) noexcept
{
    const TrackKinds kinds(bounceSplit, bounceCapa);
    // This test must precede the lookup below, since it keeps slot / 36 within the kinds present.
    if (slot < 0 || slot >= 36 * kinds.count)
        return -1;
    const int kind = kinds.kind[slot / 36], part = slot % 36;
    if (kind > 0 && part >= 24)
        return -1;
    return part + 36 * kind;
}

double lufsFromMeanSquare(double meanSquare) noexcept
{
    // std::max would return a NaN first argument unchanged, so NaN is turned into 0 first and ends
    // at the floor, -200.691.
    const double ms = std::isnan(meanSquare) ? 0.0 : meanSquare;
    return 10.0 * std::log10(std::max(ms, 1e-20)) - 0.691;
}

double meanSquareFromLufs(double lufs) noexcept { return std::pow(10.0, (lufs + 0.691) / 10.0); }

//==============================================================================
namespace
{
bool validSlotIndex(int index) noexcept { return index >= 0 && index < medidorSlotCount; }

float checkedFloat(float value, float lo, float hi, float fallback) noexcept
{
    // Infinities also take the fallback instead of being clamped to a limit.
    return std::isfinite(value) ? std::clamp(value, lo, hi) : fallback;
}

int checkedPartCode(std::int32_t code) noexcept { return (code >= 0 && code <= 107) ? code : -1; }

float finiteOrZero(float value) noexcept { return std::isfinite(value) ? value : 0.0f; }
}

bool isMedidorSlotLive(const MedidorSlot& slot, std::uint32_t now32) noexcept
{
    if (loadWord(slot.inUse) == 0)
        return false;
    // The age is signed: a heartbeat from the future is not live, but for the few
    // milliseconds a meter may write while the main side scans after reading its clock.
    const auto age = heartbeatAge(now32, loadWord(slot.heartbeatMs));
    // Ages from -100 to 2999 ms count as live; 3000 does not.
    return age < static_cast<std::int32_t>(medidorLiveMs) && age >= -static_cast<std::int32_t>(medidorScanSkewMs);
}

MedidorSlotView readMedidorSlot(const MedidoresBlock& block, int index, std::uint32_t now32) noexcept
{
    MedidorSlotView view;
    // An invalid index returns the defaults, with live false and index 0, so index alone does not
    // show the failure.
    if (! validSlotIndex(index))
        return view;
    const auto& s = block.slots[index];
    view.index = index;
    view.live = isMedidorSlotLive(s, now32);
    view.partCode = checkedPartCode(loadInt(s.partCode));
    view.parteMedida = checkedPartCode(loadInt(s.parteMedida));
    const auto state = loadInt(s.detectorState);
    view.detectorState = (state >= 0 && state <= 5) ? state : 0;
    const float medido = loadFloat(s.medido);
    // An out-of-range measurement becomes -1000, meaning none, because a clamped one would pass
    // for a real result. The current loudness below is clamped instead.
    view.medido = (std::isfinite(medido) && medido >= -200.0f && medido <= 30.0f) ? medido : -1000.0f;
    view.currentLufs = checkedFloat(loadFloat(s.currentLufs), -200.0f, 30.0f, -200.0f);
    view.ganancia = checkedFloat(loadFloat(s.ganancia), -60.0f, 60.0f, 0.0f);

    // The bands belong to the measurement only when bandsValid was published after them.
    view.bandsValid = loadInt(s.bandsValid) == 1;
    for (int k = 0; k < medidorBandCount; ++k)
    {
        const float db = loadFloat(s.bandDb[k]);
        // One non-finite band invalidates the whole set, though its entry still gets a finite
        // -200.
        if (! std::isfinite(db))
            view.bandsValid = false;
        view.bandDb[(std::size_t) k] = checkedFloat(db, -200.0f, 50.0f, -200.0f);
    }
    if (view.bandsValid && loadInt(s.bandsValid) != 1) // withdrawn while reading
        view.bandsValid = false;
    return view;
}

std::vector<MedidorSlotView> scanLiveMedidorSlots(const MedidoresBlock& block, std::uint32_t now32)
{
    std::vector<MedidorSlotView> live;
    for (int i = 0; i < medidorSlotCount; ++i)
        if (isMedidorSlotLive(block.slots[i], now32))
            live.push_back(readMedidorSlot(block, i, now32));
    return live;
}

void sendMedidorCommand(MedidoresBlock& block, int index, const MedidorCommand& c) noexcept
{
    if (! validSlotIndex(index))
        return;
    auto& s = block.slots[index];
    exchangeFloat(s.pasoAlto, finiteOrZero(c.pasoAlto));
    exchangeFloat(s.cuerpoHz, finiteOrZero(c.cuerpoHz));
    exchangeFloat(s.cuerpoDb, finiteOrZero(c.cuerpoDb));
    exchangeFloat(s.brilloHz, finiteOrZero(c.brilloHz));
    exchangeFloat(s.brilloDb, finiteOrZero(c.brilloDb));
    exchangeInt(s.eqActiva, c.eqActiva ? 1 : 0);
    exchangeFloat(s.commandGainDb, finiteOrZero(c.gainDb));
    // The sequence goes up last, so a meter that loads the new number with acquire also sees the
    // payload written before it.
    incrementWord(s.commandSeq);
}

void publishBounceFlags(MedidoresBlock& block, bool bounceSplit, bool bounceCapa) noexcept
{
    exchangeWord(block.bounceFlags, (bounceSplit ? 1u : 0u) | (bounceCapa ? 2u : 0u));
}

// The mask drops bits other than the two flags.
std::uint32_t readBounceFlags(const MedidoresBlock& block) noexcept { return loadWord(block.bounceFlags) & 3u; }

//==============================================================================
namespace
{
void resetClaimedSlot(MedidorSlot& s, std::uint32_t& seenCommandSeq) noexcept
{
    exchangeInt(s.partCode, -1);
    exchangeInt(s.parteMedida, -1);
    exchangeFloat(s.medido, -1000.0f);
    exchangeFloat(s.currentLufs, -200.0f);
    exchangeFloat(s.ganancia, 0.0f);
    exchangeInt(s.detectorState, 0);
    exchangeInt(s.bandsValid, 0);
    // The sequence keeps counting across holders. Taking its present value as already seen keeps
    // the new meter from treating a command sent to the previous holder as new.
    seenCommandSeq = loadWord(s.commandSeq);
}
}

int claimMedidorSlot(MedidoresBlock& block, std::uint32_t now32, std::uint32_t& seenCommandSeq) noexcept
{
    for (int i = 0; i < medidorSlotCount; ++i)
    {
        auto& s = block.slots[i];
        if (compareExchangeWord(s.inUse, 0u, 1u))
        {
            // The heartbeat comes before the reset because a held slot with an old heartbeat
            // qualifies for takeover in the second pass.
            exchangeWord(s.heartbeatMs, now32);
            resetClaimedSlot(s, seenCommandSeq);
            return i;
        }
    }
    for (int i = 0; i < medidorSlotCount; ++i)
    {
        auto& s = block.slots[i];
        const std::uint32_t seen = loadWord(s.heartbeatMs);
        // Swapping the heartbeat itself decides the takeover: if the old holder beats, or another
        // claimant wins, after `seen` was read, the word differs and the search moves on. An age
        // of exactly 30000 ms is not enough, and inUse simply stays 1.
        if (heartbeatAge(now32, seen) > static_cast<std::int32_t>(medidorStaleMs)
            && compareExchangeWord(s.heartbeatMs, seen, now32))
        {
            resetClaimedSlot(s, seenCommandSeq);
            return i;
        }
    }
    return -1;
}

void beatMedidorSlot(MedidoresBlock& block, int index, std::uint32_t now32) noexcept
{
    // The -1 of a failed claim can be passed here and is ignored.
    if (validSlotIndex(index))
        exchangeWord(block.slots[index].heartbeatMs, now32);
}

void releaseMedidorSlot(MedidoresBlock& block, int index) noexcept
{
    if (! validSlotIndex(index))
        return;
    auto& s = block.slots[index];
    exchangeInt(s.partCode, -1);
    exchangeInt(s.parteMedida, -1);
    exchangeInt(s.bandsValid, 0);
    // This must come last: once inUse is 0 another meter may claim the slot, and later resets
    // would overwrite its values.
    exchangeInt(s.inUse, 0);
}
} // namespace balance
