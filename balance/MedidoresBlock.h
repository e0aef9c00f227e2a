#pragma once
/*  MedidoresBlock: the one block of shared memory in which the main program (or
    instrument plug-in) and every meter plug-in of the same user meet.

    Layout (26632 bytes, every field one 32-bit little-endian word, integers in
    two's complement, floats as their IEEE-754 bit pattern): an 8-byte header
    (magic 'MED3', bounceFlags) and 128 MedidorSlot records of 208 bytes. Each
    meter holds one slot and publishes its status and measurements there; the
    main side reads live slots and writes correction commands into them.

    Every word is read and written only through the atomic helpers below
    (exchange, compare-exchange, locked increment with full ordering; loads with
    acquire), from any thread of either process; no lock spans processes. Values
    read from the block come from another program: readMedidorSlot checks each
    for range and finiteness before anyone uses it.

    The block code is a library of its own (tessaran_medidores_block), linked by
    the processor, balance and the meter deliverable: it depends only on the
    standard library and platform/. Its functions are in namespace balance.
*/
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

//==============================================================================
// Layout

constexpr std::uint32_t medidoresMagic = 0x4D454433u; // "MED3"
constexpr int medidorSlotCount = 128;
constexpr int medidorBandCount = 31;
constexpr std::uint32_t medidorLiveMs = 3000;
constexpr std::uint32_t medidorScanSkewMs = 100; // a heartbeat at most this far ahead was written during the scan
constexpr std::uint32_t medidorStaleMs = 30000;

/** One meter's slot; every member is one raw 32-bit word (the comment gives its type). */
struct MedidorSlot
{
    std::uint32_t inUse;                    // int32, 1 while a meter holds the slot
    std::uint32_t heartbeatMs;              // uint32, low 32 bits of the meter's last heartbeat
    std::uint32_t partCode;                 // int32, -1 none
    std::uint32_t parteMedida;              // int32, -1 none
    std::uint32_t detectorState;            // int32, 0..5
    std::uint32_t medido;                   // float LUFS, -1000 none
    std::uint32_t currentLufs;              // float LUFS
    std::uint32_t ganancia;                 // float dB
    std::uint32_t commandSeq;               // uint32, written by the main side (locked increment)
    std::uint32_t commandGainDb;            // float dB, main side
    std::uint32_t bandDb[medidorBandCount]; // float dB each
    std::uint32_t bandsValid;               // int32 0/1
    std::uint32_t pasoAlto;                 // float Hz, main side
    std::uint32_t cuerpoHz;                 // float Hz, main side
    std::uint32_t cuerpoDb;                 // float dB, main side
    std::uint32_t brilloHz;                 // float Hz, main side
    std::uint32_t brilloDb;                 // float dB, main side
    std::uint32_t eqActiva;                 // int32 0/1, main side
    std::uint32_t echoPasoAlto;             // float, meter
    std::uint32_t echoCuerpoDb;             // float, meter
    std::uint32_t echoBrilloDb;             // float, meter
    std::uint32_t echoEqActiva;             // int32, meter
};

struct MedidoresBlock
{
    std::uint32_t magic;
    std::uint32_t bounceFlags; // bit 0 bounceSplit, bit 1 bounceCapa of the last calibration file
    MedidorSlot slots[medidorSlotCount];
};

static_assert(sizeof(MedidorSlot) == 208, "slot layout");
static_assert(sizeof(MedidoresBlock) == 26632, "block layout");
static_assert(offsetof(MedidoresBlock, slots) == 8, "header layout");
static_assert(offsetof(MedidorSlot, commandSeq) == 32 && offsetof(MedidorSlot, commandGainDb) == 36, "slot words 8-9");
static_assert(offsetof(MedidorSlot, bandDb) == 40 && offsetof(MedidorSlot, bandsValid) == 164, "slot words 10-41");
static_assert(offsetof(MedidorSlot, pasoAlto) == 168 && offsetof(MedidorSlot, eqActiva) == 188, "slot words 42-47");
static_assert(offsetof(MedidorSlot, echoPasoAlto) == 192 && offsetof(MedidorSlot, echoEqActiva) == 204, "slot words 48-51");

namespace balance
{
//==============================================================================
// Atomic word access (full ordering for writes, acquire for loads)

std::uint32_t loadWord(const std::uint32_t& word) noexcept;
std::uint32_t exchangeWord(std::uint32_t& word, std::uint32_t value) noexcept;
bool compareExchangeWord(std::uint32_t& word, std::uint32_t expected, std::uint32_t desired) noexcept;
std::uint32_t incrementWord(std::uint32_t& word) noexcept;

std::int32_t loadInt(const std::uint32_t& word) noexcept;
void exchangeInt(std::uint32_t& word, std::int32_t value) noexcept;
float loadFloat(const std::uint32_t& word) noexcept;
void exchangeFloat(std::uint32_t& word, float value) noexcept;

//==============================================================================
// Opening

/** "TessaranMedidores3". */
const char* medidoresBlockName() noexcept;

/** The per-user system object of the block: "/TessaranMedidores3." followed by the user id
    (Windows: "Local\\TessaranMedidores3", private to the logon session). */
std::string medidoresObjectName();

/** Opens or creates the block `objectName` (mode 0600, refused when it exists with another size,
    owner or permissions), sets the magic in a new block and returns it; null when the mapping
    fails or the block holds another magic. The mapping is never closed. */
MedidoresBlock* openMedidoresBlock(const std::string& objectName);

/** The block of this process: openMedidoresBlock(medidoresObjectName()) once, on the first call
    from any thread; every later call returns the same result, null included. */
MedidoresBlock* sharedMedidoresBlock();

/** Wall-clock milliseconds since 1 January 1970. Stored in the block truncated to 32 bits. */
std::int64_t nowMs() noexcept;

/** Signed 32-bit age of a heartbeat at `now32` (a heartbeat written after `now32` was read is young). */
std::int32_t heartbeatAge(std::uint32_t now32, std::uint32_t heartbeat) noexcept;

//==============================================================================
// Shared numbering

/** Track kinds present for a (bounceSplit, bounceCapa) pair: 0, then 1 with split, then 2 with layer. */
std::vector<int> activeTrackKinds(bool bounceSplit, bool bounceCapa);

/** Calibration slot of a part code (part + 36 x kind), or -1. */
int partCodeToSlot(bool bounceSplit, bool bounceCapa, int partCode) noexcept;

/** Part code of a calibration slot, or -1. */
int slotToPartCode(bool bounceSplit, bool bounceCapa, int slot) noexcept;

/** Loudness of a K-weighted mean square, ungated: 10 log10(max(ms, 1e-20)) - 0.691. */
double lufsFromMeanSquare(double meanSquare) noexcept;

/** Mean square of a loudness value: 10^((L + 0.691) / 10). */
double meanSquareFromLufs(double lufs) noexcept;
} // namespace balance

//==============================================================================
// Main side

/** What a main-side reader takes from one slot, every value checked for range and finiteness. */
struct MedidorSlotView
{
    int index = 0;
    bool live = false;
    int partCode = -1;
    int parteMedida = -1;
    int detectorState = 0;
    float medido = -1000.0f;
    float currentLufs = -200.0f;
    float ganancia = 0.0f;
    bool bandsValid = false;
    std::array<float, medidorBandCount> bandDb {};
};

namespace balance
{
/** Held (inUse) with a heartbeat younger than 3000 ms at `now32`; a heartbeat from the future
    counts only within medidorScanSkewMs (written while the scan ran). */
bool isMedidorSlotLive(const MedidorSlot& slot, std::uint32_t now32) noexcept;

/** The checked contents of slot `index` (0..127); `live` as isMedidorSlotLive. */
MedidorSlotView readMedidorSlot(const MedidoresBlock& block, int index, std::uint32_t now32) noexcept;

/** Every live slot, in slot order, read once against one `now32`. */
std::vector<MedidorSlotView> scanLiveMedidorSlots(const MedidoresBlock& block, std::uint32_t now32);
} // namespace balance

/** A correction command for one meter. */
struct MedidorCommand
{
    float gainDb = 0.0f;
    float pasoAlto = 0.0f;
    float cuerpoHz = 0.0f;
    float cuerpoDb = 0.0f;
    float brilloHz = 0.0f;
    float brilloDb = 0.0f;
    bool eqActiva = true;
};

namespace balance
{
/** Writes the payload by exchange (non-finite values as 0), then increments commandSeq. */
void sendMedidorCommand(MedidoresBlock& block, int index, const MedidorCommand& command) noexcept;

/** Publishes the (bounceSplit, bounceCapa) pair of the last calibration file in header word 1. */
void publishBounceFlags(MedidoresBlock& block, bool bounceSplit, bool bounceCapa) noexcept;

/** Bits 0 and 1 of header word 1. */
std::uint32_t readBounceFlags(const MedidoresBlock& block) noexcept;

//==============================================================================
// Meter side

/** Claims the first free slot (compare-exchange inUse 0 -> 1), else takes over the first slot whose
    heartbeat is more than 30000 ms old; resets its status words. The slot index, or -1 when every
    slot is held and fresh. `seenCommandSeq` receives the slot's command sequence at claim. */
int claimMedidorSlot(MedidoresBlock& block, std::uint32_t now32, std::uint32_t& seenCommandSeq) noexcept;

/** Writes the heartbeat of a held slot. */
void beatMedidorSlot(MedidoresBlock& block, int index, std::uint32_t now32) noexcept;

/** Releases a slot: partCode -1, parteMedida -1, bandsValid 0, then inUse 0. */
void releaseMedidorSlot(MedidoresBlock& block, int index) noexcept;
} // namespace balance
