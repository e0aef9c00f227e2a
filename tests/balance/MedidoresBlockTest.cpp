/*
 * Exercises the shared memory block in which meters publish loudness readings slot by slot and
 * through which they receive commands. A slot goes through one cycle: a claim marks it in use and
 * stamps a heartbeat, the meter's words are written, and a reader accepts them only while the
 * heartbeat is fresh, replacing values it can't use. Tests of naming, permissions and sharing
 * between processes open a real named object, while the others work on a zeroed local block. Times
 * are passed in as plain millisecond numbers, so ageing and counter wrap are tested without
 * waiting.
 */
#include "balance/MedidoresBlock.h"
#include "platform/NamedSharedMemory.h"
#include "tests/support/Environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace balance;

namespace
{
/** A block name of this test only, removed before and after. */
struct TestBlockName
{
    std::string name;
    // The process id in the name keeps test runs going on at the same time apart, and the tag
    // separates the blocks within one run.
    explicit TestBlockName(const char* tag)
        : name(platform::NamedSharedMemory::sessionObjectName("TessaranMedidoresTest."
                                                              + std::to_string(testing_support::processId()) + "." + tag))
    {
        // A run that died before its destructor may have left an object under a reused process id;
        // opening that one would break the checks for a new, zeroed block.
        platform::NamedSharedMemory::unlinkObject(name);
    }
    // Unlinking removes only the name. Mappings that are already open stay usable until they are
    // unmapped or the process ends.
    ~TestBlockName() { platform::NamedSharedMemory::unlinkObject(name); }
};
}

TEST(MedidoresBlock, LayoutOffsetsAndName)
{
    // 26632 = 8 + 128 * 208: an 8-byte header followed by 128 slots of 208 bytes. Processes share
    // these raw bytes, so a moved field would be misread by a process built with the old layout.
    EXPECT_EQ(sizeof(MedidoresBlock), 26632u);
    EXPECT_EQ(offsetof(MedidoresBlock, slots) + 208 * 5, 8u + 208u * 5u);
    EXPECT_EQ(offsetof(MedidorSlot, heartbeatMs), 4u);
    EXPECT_EQ(offsetof(MedidorSlot, ganancia), 28u);
    EXPECT_STREQ(medidoresBlockName(), "TessaranMedidores3");
#if defined(_WIN32)
    EXPECT_EQ(medidoresObjectName(), "Local\\TessaranMedidores3");
#else
    // The user id in the name gives each user a separate block.
    EXPECT_EQ(medidoresObjectName(), "/TessaranMedidores3." + std::to_string(getuid()));
#endif
}

TEST(MedidoresBlock, NewBlockIsZeroWithMagicAndReopens)
{
    TestBlockName n("open");
    auto* block = openMedidoresBlock(n.name);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(loadWord(block->magic), medidoresMagic);
    EXPECT_EQ(block->bounceFlags, 0u);
    EXPECT_EQ(block->slots[127].echoEqActiva, 0u);

    struct stat info
    {
    };
    // A separate read-only descriptor lets the test see the object's real mode and size, not just
    // the mapping.
    const int fd = shm_open(n.name.c_str(), O_RDONLY, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fstat(fd, &info), 0);
    close(fd);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 26632);

    // The first flag is bit 0 and the second bit 1, so (true, false) reads back as 1 and (true,
    // true) as 3.
    publishBounceFlags(*block, true, false);
    auto* again = openMedidoresBlock(n.name); // a second mapping sees the same memory
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(readBounceFlags(*again), 1u);
    publishBounceFlags(*again, true, true);
    EXPECT_EQ(readBounceFlags(*block), 3u);
}

TEST(MedidoresBlock, RefusesForeignMagicSizeAndPermissions)
{
    {
        TestBlockName n("magic");
        auto* block = openMedidoresBlock(n.name);
        ASSERT_NE(block, nullptr);
        // Overwrites the magic through the first mapping, so the next open finds an existing block
        // of the right size with a foreign magic.
        exchangeWord(block->magic, 0x12345678u);
        EXPECT_EQ(openMedidoresBlock(n.name), nullptr);
    }
    {
        TestBlockName n("size");
        const int fd = shm_open(n.name.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 4096), 0);
        close(fd);
        EXPECT_EQ(openMedidoresBlock(n.name), nullptr);
    }
    {
        TestBlockName n("mode");
        const int fd = shm_open(n.name.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // The mode given to shm_open is reduced by the umask, so fchmod is needed to really get
        // 0666.
        ASSERT_EQ(fchmod(fd, 0666), 0);
        close(fd);
        EXPECT_EQ(openMedidoresBlock(n.name), nullptr);
    }
}

TEST(MedidoresBlock, TrackKindsAndSlots)
{
    // Kind 0 is present in all three cases; split adds kind 1 and capa adds kind 2.
    EXPECT_EQ(activeTrackKinds(false, false), (std::vector<int> { 0 }));
    EXPECT_EQ(activeTrackKinds(true, true), (std::vector<int> { 0, 1, 2 }));
    EXPECT_EQ(activeTrackKinds(false, true), (std::vector<int> { 0, 2 }));

    struct Case
    {
        bool split, capa;
        int code, slot;
    };
    // Codes are spaced 36 per kind, while slots are packed over the active kinds. With only capa
    // on, kind 2 moves down into the second group, so code 72 becomes slot 36 and code 36 has no
    // slot. Kind 1 ends at code 59, which is why 60 gives -1.
    const Case codeToSlot[] = { { true, true, 36, 36 },  { true, true, 72, 72 },   { true, true, 60, -1 },
                                { true, true, 108, -1 }, { true, true, -1, -1 },   { false, true, 72, 36 },
                                { false, true, 36, -1 }, { false, false, 35, 35 }, { true, false, 59, 59 } };
    for (const auto& c : codeToSlot)
        EXPECT_EQ(partCodeToSlot(c.split, c.capa, c.code), c.slot) << c.code;

    struct SlotCase
    {
        bool split, capa;
        int slot, code;
    };
    // The inverse mapping: with only capa on, slot 36 gives code 72 again. Slots in the unused
    // tail of a group, such as 60 or 100, give -1.
    const SlotCase slotToCode[] = { { false, false, 36, -1 }, { true, false, 59, 59 }, { true, false, 60, -1 },
                                    { false, true, 36, 72 },  { true, true, 95, 95 },  { true, true, 100, -1 },
                                    { true, true, -1, -1 } };
    for (const auto& c : slotToCode)
        EXPECT_EQ(slotToPartCode(c.split, c.capa, c.slot), c.code) << c.slot;

    // Every valid slot maps back to itself.
    for (int flags = 0; flags < 4; ++flags)
        for (int slot = 0; slot < 108; ++slot)
        {
            // Bit 0 of flags is split and bit 1 is capa, so the four rounds cover each
            // combination. Slots without a code return -1 and are skipped.
            const int code = slotToPartCode(flags & 1, flags & 2, slot);
            if (code >= 0)
            {
                EXPECT_EQ(partCodeToSlot(flags & 1, flags & 2, code), slot);
            }
        }
}

TEST(MedidoresBlock, Loudness)
{
    EXPECT_NEAR(lufsFromMeanSquare(0.0), -200.691, 1e-9);
    // Unclamped, 1e-30 would give -300.691. The expected -200.691 shows that the mean square is
    // held at a floor of 1e-20, which also keeps zero away from the logarithm.
    EXPECT_NEAR(lufsFromMeanSquare(1e-30), -200.691, 1e-9);
    EXPECT_NEAR(lufsFromMeanSquare(1.0), -0.691, 1e-12);
    EXPECT_NEAR(meanSquareFromLufs(lufsFromMeanSquare(0.25)), 0.25, 1e-12);
}

TEST(MedidoresBlock, LiveSlotAgeIsSigned)
{
    MedidoresBlock block {};
    auto& s = block.slots[3];
    exchangeWord(s.inUse, 1);
    struct Case
    {
        std::uint32_t now, heartbeat;
        bool live;
    };
    // The age is now minus heartbeat taken as a signed 32-bit difference, and a slot is live from
    // -100 up to 2999 ms. In the wrap case 0x100 - 0xFFFFFF00 is 0x200, an age of 512 ms.
    const Case cases[] = {
        { 10000, 7000, false },             // exactly 3000 ms old
        { 10000, 7001, true },              // 2999 ms
        { 0x00000100u, 0xFFFFFF00u, true }, // written just before the wrap, read just after
        { 10000, 10005, true },             // written during the scan
        { 10000, 10100, true },             // the most a scan may lag behind
        { 10000, 10101, false },            // from the future: not live
        { 10000, 12999, false },
        { 10000, 30000, false }, // far in the future: not believed
        { 100000, 10000, false },
    };
    for (const auto& c : cases)
    {
        exchangeWord(s.heartbeatMs, c.heartbeat);
        EXPECT_EQ(isMedidorSlotLive(s, c.now), c.live) << c.now << " " << c.heartbeat;
    }
    // With inUse cleared, even a heartbeat of age 0 doesn't make the slot live.
    exchangeWord(s.inUse, 0);
    exchangeWord(s.heartbeatMs, 10000);
    EXPECT_FALSE(isMedidorSlotLive(s, 10000));
}

TEST(MedidoresBlock, ReadChecksEveryValue)
{
    MedidoresBlock block {};
    std::uint32_t seen = 0;
    ASSERT_EQ(claimMedidorSlot(block, 5000, seen), 0);
    auto& s = block.slots[0];
    exchangeInt(s.partCode, 500);
    exchangeInt(s.parteMedida, 40);
    exchangeInt(s.detectorState, 9);
    exchangeFloat(s.medido, std::nanf(""));
    exchangeFloat(s.currentLufs, -1.0e30f);
    exchangeFloat(s.ganancia, INFINITY);
    for (int k = 0; k < medidorBandCount; ++k)
        exchangeFloat(s.bandDb[k], -30.0f + k);
    exchangeInt(s.bandsValid, 1);

    // The heartbeat is 100 ms old, so the slot is live and each bad word is replaced on its own:
    // the out-of-range part code becomes -1, the NaN reading -1000, while the valid 40 passes
    // unchanged.
    auto view = readMedidorSlot(block, 0, 5100);
    EXPECT_TRUE(view.live);
    EXPECT_EQ(view.partCode, -1);
    EXPECT_EQ(view.parteMedida, 40);
    EXPECT_EQ(view.detectorState, 0);
    EXPECT_EQ(view.medido, -1000.0f);
    EXPECT_EQ(view.currentLufs, -200.0f);
    EXPECT_EQ(view.ganancia, 0.0f);
    EXPECT_TRUE(view.bandsValid);
    EXPECT_EQ(view.bandDb[30], 0.0f);

    // One NaN band makes the whole set invalid in the view, although the shared bandsValid word is
    // still 1.
    exchangeFloat(s.bandDb[7], std::nanf(""));
    EXPECT_FALSE(readMedidorSlot(block, 0, 5100).bandsValid);
    EXPECT_EQ(readMedidorSlot(block, 0, 5100).bandDb[7], -200.0f);
}

TEST(MedidoresBlock, CommandPayloadThenSequence)
{
    MedidoresBlock block {};
    MedidorCommand c;
    c.gainDb = -3.5f;
    c.pasoAlto = 80.0f;
    c.cuerpoHz = 250.0f;
    c.cuerpoDb = std::nanf("");
    c.brilloDb = 2.0f;
    c.eqActiva = false;
    sendMedidorCommand(block, 7, c);
    sendMedidorCommand(block, 7, c);
    // Index 200 lies beyond the 128 slots.
    sendMedidorCommand(block, 200, c); // ignored
    const auto& s = block.slots[7];
    // Two identical sends still count as two commands, because the sequence advances per send and
    // not per change.
    EXPECT_EQ(loadWord(s.commandSeq), 2u);
    EXPECT_EQ(loadFloat(s.commandGainDb), -3.5f);
    EXPECT_EQ(loadFloat(s.pasoAlto), 80.0f);
    // The NaN sent for this gain arrives as 0.
    EXPECT_EQ(loadFloat(s.cuerpoDb), 0.0f);
    EXPECT_EQ(loadInt(s.eqActiva), 0);
}

TEST(MedidoresBlock, TwoProcessesClaimDistinctSlotsAndRelease)
{
    TestBlockName n("fork");
    auto* block = openMedidoresBlock(n.name);
    ASSERT_NE(block, nullptr);
    const std::uint32_t now = 1000000;

    constexpr int perProcess = 40;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        auto* own = openMedidoresBlock(n.name); // the child maps the block by name itself
        int claimed = 0;
        std::uint32_t seen = 0;
        for (int i = 0; i < perProcess && own != nullptr; ++i)
        {
            const int slot = claimMedidorSlot(*own, now, seen);
            if (slot >= 0)
            {
                exchangeInt(own->slots[slot].partCode, 1000 + slot); // mark as the child's
                ++claimed;
            }
        }
        // _exit skips destructors and the test framework's shutdown, so the child doesn't unlink
        // the block's name while the parent is still using it.
        _exit(claimed == perProcess ? 0 : 1);
    }
    std::uint32_t seen = 0;
    std::vector<int> mine;
    for (int i = 0; i < perProcess; ++i)
        mine.push_back(claimMedidorSlot(*block, now, seen));
    int status = 0;
    // The child must have finished before the slots are counted, or its claims could still be
    // under way.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    int held = 0;
    for (int i = 0; i < medidorSlotCount; ++i)
        held += loadWord(block->slots[i].inUse) != 0 ? 1 : 0;
    // Both processes together take 80 of the 128 slots, so no claim has to take over an old one. A
    // doubly claimed slot would leave fewer than 80 in use.
    EXPECT_EQ(held, 2 * perProcess); // no slot was claimed twice
    for (int slot : mine)
    {
        ASSERT_GE(slot, 0);
        EXPECT_NE(loadInt(block->slots[slot].partCode), 1000 + slot) << "slot taken by both processes";
    }
    EXPECT_EQ(scanLiveMedidorSlots(*block, now + 100).size(), static_cast<std::size_t>(2 * perProcess));

    releaseMedidorSlot(*block, mine[0]);
    EXPECT_EQ(loadWord(block->slots[mine[0]].inUse), 0u);
    EXPECT_EQ(loadInt(block->slots[mine[0]].partCode), -1);
    EXPECT_EQ(scanLiveMedidorSlots(*block, now + 100).size(), static_cast<std::size_t>(2 * perProcess - 1));
}

TEST(MedidoresBlock, FullBlockTakesOverOnlyStaleSlots)
{
    MedidoresBlock block {};
    std::uint32_t seen = 0;
    for (int i = 0; i < medidorSlotCount; ++i)
        ASSERT_EQ(claimMedidorSlot(block, 1000, seen), i);
    for (int i = 0; i < medidorSlotCount; ++i)
        beatMedidorSlot(block, i, 20000);
    // Takeover waits far longer than the 3000 ms after which a slot stops being live, so a slot
    // can be dead to readers and still not be free to claim.
    EXPECT_EQ(claimMedidorSlot(block, 50000, seen), -1); // 30000 ms old is not stale yet
    // At 50000 this makes slot 9 31000 ms old, the only one past the limit.
    beatMedidorSlot(block, 9, 19000);
    exchangeWord(block.slots[9].commandSeq, 17);
    EXPECT_EQ(claimMedidorSlot(block, 50000, seen), 9);
    // The claim hands back the command sequence found in the slot, so the new owner knows which
    // commands came before it.
    EXPECT_EQ(seen, 17u);
    EXPECT_EQ(loadWord(block.slots[9].heartbeatMs), 50000u);
    // Takeover also clears the previous owner's reading.
    EXPECT_EQ(loadFloat(block.slots[9].medido), -1000.0f);
}
