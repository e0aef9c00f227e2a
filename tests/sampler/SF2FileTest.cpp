/*
 * Checks the SoundFont loader by what it leaves behind: the presets, the zones from getZones and
 * the error text. The banks are assembled in memory with Sf2Builder, damaged byte by byte from
 * such an image, or read from the system's installed sound fonts. Zone sample pointers are
 * compared with the bounds of bank.image, so zones are examined while their SF2File is still
 * alive. Two tests need no file at all and call the conversion and range helpers directly.
 */
#include "sampler/SF2File.h"

#include "tests/sampler/SamplerTestSupport.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sys/stat.h>

using namespace sandrel;
using namespace sampler_test;

namespace
{
// An independent reader of the preset headers, written against the SoundFont 2 layout.
const juce::String presetListScript = juce::String(sf2ChunkReaderPython) + R"PY(
assert data[0:4] == b'RIFF' and data[8:12] == b'sfbk'
count = len(phdr) // 38
for i in range(count - 1):
    r = phdr[i*38:(i+1)*38]
    name = r[:20].split(b'\0')[0].decode('latin-1')
    program, bank = struct.unpack('<HH', r[20:24])
    print('%d|%d|%s' % (bank, program, name))
)PY";

// Each call gets a new numbered folder from scratchFolder, so tests that use the same file name do
// not overwrite each other's bank.
juce::File writeBank(const Sf2Builder& b, const juce::String& name = "bank.sf2")
{
    return b.write(scratchFolder("sf2").getChildFile(name));
}

// Sample i holds i * 7, so a value tells which frame it came from: frame 10 must read 70, which
// the generator test uses to check where a zone's data begins. Values stay distinct up to frame
// 4681 (4681 * 7 = 32767); beyond that the 16-bit cast no longer holds them.
std::vector<std::int16_t> ramp(int frames)
{
    std::vector<std::int16_t> v((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = (std::int16_t)(i * 7);
    return v;
}

/** Every loaded record of a bank as text, one line per preset and per zone, sample data as
    frame offsets into the image and every float with all its digits, hashed with SHA-256. */
juce::String loadedRecordsDigest(const SF2File& bank)
{
    // Addresses differ from run to run and would change the digest, so sample pointers are reduced
    // to a distance from this base. The distance counts 16-bit units from the start of image.
    const auto* image = static_cast<const std::int16_t*>(bank.image.getData());
    juce::MemoryOutputStream text;
    for (size_t p = 0; p < bank.presets.size(); ++p)
    {
        const auto& info = bank.presets[p];
        text << "preset " << info.bank << " " << info.program << " " << info.name << "\n";
        // Zones are written in the order getZones returns them, so a mere reordering changes the
        // digest as well.
        for (const auto& z : bank.getZones((int) p))
        {
            char line[512];
            // This format is part of the hashed input: another field, order or precision makes the
            // stored digests useless. Seventeen significant digits tell any two doubles apart and
            // nine any two floats, so even a change in the last bit of a value shows.
            std::snprintf(line, sizeof(line),
                          "%d %d %d %d %lld %d %d %d %.17g %d %d %d %d %.9g %d %.9g %.9g %d %.9g %.9g %.9g %.9g %.9g "
                          "%.9g %.9g %.9g %d\n",
                          z.loKey, z.hiKey, z.loVel, z.hiVel, (long long) (z.data - image), z.length, z.loopStart, z.loopEnd,
                          z.sampleRate, z.rootKey, z.pitchCorrection, z.coarseTune, z.fineTune, (double) z.scaleTuning,
                          z.loopMode, (double) z.attenuation, (double) z.pan, z.exclusiveClass, (double) z.delay,
                          (double) z.attack, (double) z.hold, (double) z.decay, (double) z.release, (double) z.sustain,
                          (double) z.keynumToHold, (double) z.keynumToDecay, z.oneShot ? 1 : 0);
            text << line;
        }
    }
    return juce::SHA256(text.getData(), text.getDataSize()).toHexString();
}
}

//==============================================================================
TEST(SF2File, RealBanksLoadTheSameRecordsAsTheReaderAlwaysHas)
{
    // The digests of every preset and zone the reader yielded for Debian 12's banks (fluid-soundfont-gm
    // 3.1-5.3, timgm6mb-soundfont 1.3-5): any change to what the reader makes of a bank shows here.
    struct Case
    {
        const char* path;
        const char* fileSha256;
        const char* recordsSha256;
    };
    const Case cases[] = {
        { "/usr/share/sounds/sf2/TimGM6mb.sf2", "c5378b62028c920cb11e4803327983fee2f2cdff5dc89c708e39da417e51c854",
          "a439aee4916ee6eef03f46bde110ae2fecefac78cbb30ff1fb0e002aeecdfd26" },
        { "/usr/share/sounds/sf2/FluidR3_GM.sf2", "74594e8f4250680adf590507a306655a299935343583256f3b722c48a1bc1cb0",
          "b21200f13f338c94c8d39f5faa8540b50822c89293f9bda1cbc707436b1ac0dd" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        const juce::File f(c.path);
        juce::FileInputStream in(f);
        // The banks must be installed: a missing file fails the test here, it does not skip it.
        ASSERT_TRUE(in.openedOk());
        const auto fileSha = juce::SHA256(in).toHexString();
        // The records digest holds for one exact file, so the file's own hash is compared first.
        // GTEST_SKIP leaves the whole test body, not just this round of the loop.
        if (fileSha != c.fileSha256)
            GTEST_SKIP() << "another release of the bank: its expected digest is unknown";
        SF2File bank;
        juce::String error;
        ASSERT_TRUE(bank.loadSf2(f, error)) << error;
        EXPECT_EQ(loadedRecordsDigest(bank), c.recordsSha256);
    }
}

TEST(SF2File, RealBanksListEveryPresetAsAnIndependentReaderDoes)
{
    for (const char* path : { "/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2" })
    {
        SCOPED_TRACE(path);
        SF2File bank;
        juce::String error;
        ASSERT_TRUE(bank.load(juce::File(path), error)) << error;
        EXPECT_TRUE(error.isEmpty());
        EXPECT_FALSE(bank.isSfz());

        juce::StringArray expected;
        // The script prints one bank|program|name line per preset and leaves out the closing phdr
        // record. Without trimEnd the last newline would add an empty entry, and the counts below
        // would differ by one.
        expected.addLines(runPython(presetListScript, { path }).trimEnd());
        // Stops a failed script before the lists are compared: runPython returns an empty string
        // when the process cannot start, and a Python error message has only a few lines.
        ASSERT_GT(expected.size(), 100);
        ASSERT_EQ((int) bank.presets.size(), expected.size());
        // Entries are compared by position, so the loader has to keep the presets in the order of
        // the file's phdr records.
        for (int i = 0; i < expected.size(); ++i)
        {
            const auto& p = bank.presets[(size_t) i];
            EXPECT_EQ(juce::String(p.bank) + "|" + juce::String(p.program) + "|" + p.name, expected[i]);
        }

        // Every zone points inside the file's sample data and its loop inside the zone.
        const auto* begin = static_cast<const char*>(bank.image.getData());
        // One past the last byte, which is why a zone ending exactly here passes the check below.
        const auto* end = begin + bank.image.getSize();
        size_t zonesWithData = 0;
        for (size_t p = 0; p < bank.presets.size(); ++p)
            for (const auto& z : bank.getZones((int) p))
            {
                ASSERT_GE((const char*) z.data, begin);
                ASSERT_LE((const char*) (z.data + z.length), end);
                ASSERT_LE(z.loopEnd, z.length);
                ASSERT_LE(z.loKey, z.hiKey);
                ++zonesWithData;
            }
        // If getZones returned nothing, the loop above would pass without checking anything.
        // Asking for more zones than presets proves that it ran.
        EXPECT_GT(zonesWithData, bank.presets.size());
    }
}

TEST(SF2File, CorruptFilesGiveTheirErrorTexts)
{
    // The damaged cases are cut or edited from this loadable image, so what makes the loader
    // refuse them is the change described by the case name.
    const auto good = singleZoneBank(sine(440, 44100, 2000), 69).build();
    // Works on a copy, so an edit made for one case cannot leak into the next.
    auto withBytes = [&](std::function<void(juce::MemoryBlock&)> change) {
        juce::MemoryBlock m(good);
        change(m);
        return m;
    };
    // Searches the raw bytes instead of walking the chunks and returns the offset of the id
    // itself; the size field lies at +4 and the payload at +8. The callers add the result to a
    // pointer without testing for -1, so the id has to be present in the image.
    auto findChunk = [](const juce::MemoryBlock& m, const char* id) {
        const auto* d = static_cast<const char*>(m.getData());
        for (size_t i = 0; i + 4 <= m.getSize(); ++i)
            if (std::memcmp(d + i, id, 4) == 0)
                return (int) i;
        return -1;
    };

    juce::MemoryBlock wav;
    {
        const auto f = writeWav(scratchFolder("wav").getChildFile("a.wav"), sine(440, 44100, 100));
        f.loadFileAsData(wav);
    }

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* error;
    };
    std::vector<Case> cases = {
        { "empty", {}, "El archivo no es un SoundFont valido (.sf2)." },
        { "fifteen bytes", juce::MemoryBlock(good.getData(), 15), "El archivo no es un SoundFont valido (.sf2)." },
        { "wave file", wav, "El archivo no es un SoundFont valido (.sf2)." },
        { "truncated inside the preset data", juce::MemoryBlock(good.getData(), good.getSize() - 60),
          "SoundFont incompleto: faltan chunks obligatorios." },
        { "shdr renamed",
          withBytes([&](juce::MemoryBlock& m) { std::memcpy((char*) m.getData() + findChunk(m, "shdr"), "xhdr", 4); }),
          "SoundFont incompleto: faltan chunks obligatorios." },
        { "smpl renamed",
          withBytes([&](juce::MemoryBlock& m) { std::memcpy((char*) m.getData() + findChunk(m, "smpl"), "smpX", 4); }),
          "SoundFont incompleto: faltan chunks obligatorios." },
        { "phdr holding one record", withBytes([&](juce::MemoryBlock& m) {
              // The 76 bytes of phdr are two 38-byte records, the single preset and the closing
              // one. Afterwards phdr holds 38 bytes, the junk header takes 8 and its payload 30;
              // 38 + 8 + 30 = 76, so the chunk after them stays where it was.
              const int at = findChunk(m, "phdr");
              auto* size = (unsigned char*) m.getData() + at + 4;
              // 76 bytes -> 37: a single whole record. Keep the pdta walk intact by leaving the rest as padding
              // inside a chunk of another id that follows.
              size[0] = 38;
              size[1] = 0;
              size[2] = 0;
              size[3] = 0;
              std::memcpy((char*) m.getData() + at + 8 + 38, "junk", 4);
              auto* junkSize = (unsigned char*) m.getData() + at + 8 + 38 + 4;
              junkSize[0] = 76 - 38 - 8;
              junkSize[1] = 0;
              junkSize[2] = 0;
              junkSize[3] = 0;
          }),
          "SoundFont invalido: registros de cabecera corruptos." },
        { "pbag generator index past pgen", withBytes([&](juce::MemoryBlock& m) {
              // The 8 skips the chunk's id and size, so this is the generator index of the first
              // bag record. The two bytes make it 0x7fff, or 32767, while the preset has a single
              // generator.
              auto* rec = (unsigned char*) m.getData() + findChunk(m, "pbag") + 8;
              rec[0] = 0xff;
              rec[1] = 0x7f;
          }),
          "SoundFont invalido: indices de zona corruptos." },
        { "ibag generator index past igen", withBytes([&](juce::MemoryBlock& m) {
              // The extra 4 skips the first bag record, so the edit hits the closing one, which
              // marks where the instrument's only zone ends. Its generator index becomes 64.
              auto* rec = (unsigned char*) m.getData() + findChunk(m, "ibag") + 8 + 4;
              rec[0] = 0x40;
              rec[1] = 0x00;
          }),
          "SoundFont invalido: indices de zona corruptos." },
        { "preset bag range past pbag", withBytes([&](juce::MemoryBlock& m) {
              // Byte 24 follows the 20-byte name and the two 16-bit numbers, and holds the first
              // bag index. The preset then runs from bag 9 to bag 1, the index in the closing
              // record. The expected text is the one for a bank without presets, not the one for
              // corrupt indices.
              auto* rec = (unsigned char*) m.getData() + findChunk(m, "phdr") + 8;
              rec[24] = 9;
              rec[25] = 0; // first preset starts past the end of its range
          }),
          "El SoundFont no contiene presets." },
        { "chunk size wrapping past the file", withBytes([&](juce::MemoryBlock& m) {
              // The size becomes 0xfffffffe. Adding the 8-byte chunk header in 32 bits would wrap
              // round to 6, so a bounds check done in that width would accept the chunk.
              auto* size = (unsigned char*) m.getData() + findChunk(m, "smpl") + 4;
              size[0] = 0xfe;
              size[1] = 0xff;
              size[2] = 0xff;
              size[3] = 0xff;
          }),
          "SoundFont incompleto: faltan chunks obligatorios." },
    };

    const auto folder = scratchFolder("corrupt");
    for (auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto f = folder.getChildFile(juce::String(c.name).replaceCharacter(' ', '_') + ".sf2");
        if (c.bytes.isEmpty())
            f.create(); // replaceWithData would delete the file
        else
            f.replaceWithData(c.bytes.getData(), c.bytes.getSize());
        SF2File bank;
        juce::String error;
        EXPECT_FALSE(bank.load(f, error));
        EXPECT_EQ(error, juce::String(c.error));
    }

    // A path that cannot be read has its own text, distinct from those for files that were read
    // but hold no usable bank.
    SF2File bank;
    juce::String error;
    EXPECT_FALSE(bank.load(folder.getChildFile("missing.sf2"), error));
    EXPECT_EQ(error, "No se pudo leer el archivo.");

    // Mode 0600 lets the test's own user open the pipe, so the refusal has to come from its not
    // being a regular file, not from its permissions.
    const auto fifo = folder.getChildFile("pipe.sf2");
    ASSERT_EQ(mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE(bank.load(fifo, error)); // returns at once instead of waiting for a writer
    EXPECT_EQ(error, "No se pudo leer el archivo.");
}

TEST(SF2File, ZoneGeneratorsFollowTheSoundFontRules)
{
    Sf2Builder b;
    Sf2Sample mono;
    mono.data = ramp(1000);
    mono.pitch = 255; // unpitched
    mono.loopStart = 100;
    mono.loopEnd = 5000; // beyond the sample: cut to the zone
    // Both halves share the data and loop points of mono; only pitch, type and link set them
    // apart.
    Sf2Sample left = mono, right = mono;
    left.pitch = right.pitch = 64;
    // Type 4 marks a left sample and 2 a right one. Each link holds the index of the partner in
    // b.samples: left is sample 1 and names 2, right is sample 2 and names 1.
    left.type = 4;
    right.type = 2;
    left.link = 2;
    right.link = 1;
    b.samples = { mono, left, right };

    // The generator numbers used here: 17 pan, 38 release, 43 key range, 44 velocity range, 48
    // attenuation, 54 loop mode, 57 exclusive class. 53 picks the sample and 41 the instrument; a
    // first zone that lacks them acts as the global zone.
    b.instruments.push_back({ "all",
                              {
                                  // global zone: defaults for every zone below
                                  Sf2Zone { { gen(38, -12000), gen(17, 100), gen(54, 1), gen(57, 3), range(43, 0, 100) } },
                                  // reversed key range 72..60; release from the global zone
                                  Sf2Zone { { range(43, 72, 60), gen(53, 0) } },
                                  // its own pan overrides the global one; key range from the global zone
                                  Sf2Zone { { gen(17, 250), gen(48, 60), gen(53, 0) } },
                                  // the two halves of a stereo pair, spread hard left and right
                                  Sf2Zone { { range(43, 80, 90), gen(17, -500), gen(53, 1) } },
                                  Sf2Zone { { range(43, 80, 90), gen(17, 500), gen(53, 2) } },
                              } });
    // Neither zone names a sample through generator 53, so the preset using this instrument stays
    // in the list but has no zones.
    b.instruments.push_back({ "nosample", { Sf2Zone { { gen(17, 0) } }, Sf2Zone { { gen(48, 10) } } } });
    // The bytes c3 a1 are one accented letter in UTF-8. The lone ed in the next preset's name is
    // not valid UTF-8 and must be read as Latin-1, so the two names cover both encodings.
    b.presets.push_back({ "Cuerdas \xc3\xa1", 3, 1, { Sf2Zone { { range(43, 62, 127), range(44, 10, 100), gen(41, 0) } } } });
    b.presets.push_back({ std::string("Viol\xedn"), 0, 2, { Sf2Zone { { gen(41, 1) } } } }); // Latin-1 name
    const auto f = writeBank(b);

    SF2File bank;
    juce::String error;
    ASSERT_TRUE(bank.load(f, error)) << error;
    ASSERT_EQ(bank.presets.size(), 2u);
    EXPECT_EQ(bank.presets[0].name, juce::String::fromUTF8("Cuerdas \xc3\xa1"));
    EXPECT_EQ(bank.presets[0].program, 3);
    EXPECT_EQ(bank.presets[0].bank, 1);
    EXPECT_EQ(bank.presets[1].name, juce::String::fromUTF8("Viol\xc3\xadn"));
    EXPECT_TRUE(bank.getZones(1).empty()); // listed, plays nothing

    const auto& zones = bank.getZones(0);
    // Five instrument zones give four: the global one only lends its values to the others. The
    // result keeps the order of the instrument's zones.
    ASSERT_EQ(zones.size(), 4u);

    // Reversed range read as 60..72, then intersected with the preset's 62..127.
    EXPECT_EQ(zones[0].loKey, 62);
    EXPECT_EQ(zones[0].hiKey, 72);
    // The instrument sets no velocity range, so the preset's 10..100 comes through unchanged.
    EXPECT_EQ(zones[0].loVel, 10);
    EXPECT_EQ(zones[0].hiVel, 100);
    EXPECT_EQ(zones[0].rootKey, 60); // pitch 255 means unpitched
    // The global zone's -12000 timecents are about 0.001 s; a release that short is raised to
    // 0.015 s.
    EXPECT_FLOAT_EQ(zones[0].release, 0.015f);
    EXPECT_EQ(zones[0].loopMode, 1);
    EXPECT_EQ(zones[0].exclusiveClass, 3);
    EXPECT_FLOAT_EQ(zones[0].pan, 10.0f); // the global zone's pan
    EXPECT_EQ(zones[0].loopStart, 100);
    EXPECT_EQ(zones[0].loopEnd, 1000); // cut to the zone's length
    EXPECT_EQ(zones[0].length, 1000);
    EXPECT_EQ(zones[0].data[10], 70);

    // The global zone's 0..100 met with the preset's 62..127 leaves 62..100.
    EXPECT_EQ(zones[1].loKey, 62);
    EXPECT_EQ(zones[1].hiKey, 100);
    // Pan generators count in tenths, so 250 becomes 25 on a scale from -50 to 50. Attenuation
    // keeps the generator's own number.
    EXPECT_FLOAT_EQ(zones[1].pan, 25.0f);
    EXPECT_FLOAT_EQ(zones[1].attenuation, 60.0f);

    // The two channels of a stereo pair keep their spread: both sound, one on each side.
    EXPECT_FLOAT_EQ(zones[2].pan, -50.0f);
    EXPECT_FLOAT_EQ(zones[3].pan, 50.0f);
    EXPECT_EQ(zones[2].rootKey, 64);
}

TEST(SF2File, TimecentsConvertToSeconds)
{
    // The lowest 16-bit value is a special case meaning no time at all. The plain formula would
    // give about 6e-9 s instead of zero.
    EXPECT_FLOAT_EQ(timecentsToSeconds(-32768), 0.0f);
    EXPECT_FLOAT_EQ(timecentsToSeconds(0), 1.0f);
    EXPECT_FLOAT_EQ(timecentsToSeconds(1200), 2.0f);
    // Seconds are 2 to the power of timecents / 1200, so -12000 gives 2^-10, a little under a
    // millisecond.
    EXPECT_NEAR(timecentsToSeconds(-12000), 0.0009766f, 1e-7f);
}

TEST(SF2File, ZoneRangesAreSetOnlyWhenBothMeet)
{
    struct Case
    {
        int loKey, hiKey, loVel, hiVel;
        bool set;
    };
    // Both ends of a range belong to it, so equal ends hold one value and a low end above the high
    // end means an empty range.
    const Case cases[] = {
        { 40, 80, 10, 100, true },  // both ranges non-empty
        { 60, 60, 64, 64, true },   // one key, one velocity
        { 0, 127, 0, 127, true },   // the whole of both
        { 61, 60, 0, 127, false },  // the keys do not meet
        { 0, 127, 100, 99, false }, // the velocities do not meet
        { 90, 10, 127, 0, false },  // neither meets
    };
    for (const auto& c : cases)
    {
        SampleZone zone;
        // Four different starting values, none of them shared, so a write to the wrong field shows
        // as clearly as one that should not have happened.
        zone.loKey = 1, zone.hiKey = 2, zone.loVel = 3, zone.hiVel = 4;
        EXPECT_EQ(setZoneRanges(zone, c.loKey, c.hiKey, c.loVel, c.hiVel), c.set) << c.loKey << "-" << c.hiKey;
        // A refused call has to leave all four fields as they were, even when only one of the two
        // ranges is empty; a zone must not end up half changed.
        const int expected[] = { c.set ? c.loKey : 1, c.set ? c.hiKey : 2, c.set ? c.loVel : 3, c.set ? c.hiVel : 4 };
        const int got[] = { zone.loKey, zone.hiKey, zone.loVel, zone.hiVel };
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], expected[i]) << "case " << c.loKey << "-" << c.hiKey << " field " << i;
    }
}

TEST(SF2File, RandomMutationsNeverReadOutsideTheFile)
{
    // The image carries a pan, a key range, loop points and a second preset with a global zone, so
    // that random edits also reach the code that merges ranges, sums generators and trims loops.
    Sf2Builder b = singleZoneBank(sine(440, 44100, 3000), 69, { gen(17, 120), range(43, 40, 90) }, 100, 2000);
    b.presets.push_back({ "two", 0, 1, { Sf2Zone { { gen(48, 10) } }, Sf2Zone { { gen(41, 0), range(44, 0, 64) } } } });
    const auto original = b.build();
    const auto f = scratchFolder("fuzz").getChildFile("m.sf2");

    // The fixed seed gives the same sequence of mutants on every run, so a failure can be
    // repeated.
    std::mt19937 rng(1234);
    int loaded = 0;
    for (int iteration = 0; iteration < 3000; ++iteration)
    {
        juce::MemoryBlock m(original);
        auto* d = static_cast<unsigned char*>(m.getData());
        const int edits = 1 + (int) (rng() % 8);
        for (int e = 0; e < edits; ++e)
        {
            // The size is read again for each edit because an earlier one may have shortened the
            // block. It cannot be zero, since truncation keeps at least one byte, so the remainder
            // is always defined.
            const size_t at = rng() % m.getSize();
            switch (rng() % 4)
            {
                case 0: d[at] = (unsigned char) rng(); break;
                case 1: d[at] ^= (unsigned char) (1u << (rng() % 8)); break;
                case 2: d[at] = (rng() & 1) ? 0xff : 0x00; break;
                default:
                    m.setSize(std::max<size_t>(1, at), false);
                    // Resizing may move the block, so the pointer has to be fetched again before
                    // the next edit writes through it.
                    d = static_cast<unsigned char*>(m.getData());
                    break;
            }
        }
        f.replaceWithData(m.getData(), m.getSize());
        SF2File bank;
        juce::String error;
        // Refusing a mutant is a valid outcome, and which text it gets is left open, but some
        // reason has to be given.
        if (! bank.load(f, error))
        {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        ++loaded;
        const auto* begin = static_cast<const char*>(bank.image.getData());
        const auto* end = begin + bank.image.getSize();
        for (size_t p = 0; p < bank.presets.size(); ++p)
            for (const auto& z : bank.getZones((int) p))
            {
                // The same bounds as for the real banks. They must hold for whatever the loader
                // accepts, since the offsets in a mutant may be arbitrary.
                ASSERT_GE((const char*) z.data, begin);
                ASSERT_LE((const char*) (z.data + z.length), end);
                ASSERT_GE(z.loopStart, 0);
                ASSERT_LE(z.loopEnd, z.length);
                // Touches each frame the zone claims, from the first to the last; the sum itself
                // is not checked.
                long sum = 0;
                for (int i = 0; i < z.length; ++i)
                    sum += z.data[i];
                (void) sum;
            }
    }
    EXPECT_GT(loaded, 100); // many mutants still load, so the zone walk is exercised
}

TEST(SF2File, PresetGeneratorsAddToTheInstruments)
{
    // Instrument values in its zone or global zone; the preset's zone, else its global zone, adds.
    Sf2Builder b;
    Sf2Sample s;
    s.data = ramp(1000);
    b.samples = { s };
    // Further generators used here: 36 decay, 37 sustain, 39 and 40 the key scaling of hold and
    // decay, 51 coarse and 52 fine tuning.
    b.instruments.push_back({ "inst",
                              {
                                  Sf2Zone { { gen(38, -1200), gen(36, 0), gen(39, 50) } }, // global: release 0.5 s
                                  Sf2Zone { { gen(48, 100), gen(17, -200), gen(51, 2), gen(37, 300), gen(40, 25), gen(53, 0) } },
                              } });
    // The values are spread over the levels so that the pairings differ: release lies in both
    // global zones, pan in both inner zones, attenuation in the instrument's inner and the
    // preset's global zone, decay the other way round.
    b.presets.push_back({ "sum",
                          0,
                          0,
                          {
                              Sf2Zone { { gen(38, 1200), gen(48, 60) } }, // preset global zone
                              Sf2Zone { { gen(17, 100), gen(51, -1), gen(52, 30), gen(36, -1200), gen(39, 50), gen(41, 0) } },
                          } });
    b.presets.push_back({ "clamped", 0, 1, { Sf2Zone { { gen(48, 2000), gen(17, -900), gen(38, 9999), gen(41, 0) } } } });
    const auto f = writeBank(b, "sum.sf2");

    SF2File bank;
    juce::String error;
    ASSERT_TRUE(bank.load(f, error)) << error;
    ASSERT_EQ(bank.getZones(0).size(), 1u);
    const auto& z = bank.getZones(0)[0];
    EXPECT_FLOAT_EQ(z.release, 1.0f);       // -1200 + 1200 timecents
    EXPECT_FLOAT_EQ(z.attenuation, 160.0f); // 100 + 60 cB
    EXPECT_FLOAT_EQ(z.pan, -10.0f);         // (-200 + 100) / 10
    EXPECT_EQ(z.coarseTune, 1);             // 2 - 1
    // A generator set on one side alone passes through: 30 comes from the preset, while the
    // sustain of 300 and keynumToDecay of 25 come from the instrument.
    EXPECT_EQ(z.fineTune, 30);
    EXPECT_FLOAT_EQ(z.sustain, 300.0f);
    EXPECT_NEAR(z.decay, 0.5f, 1e-6f);       // 0 - 1200 timecents
    EXPECT_FLOAT_EQ(z.keynumToHold, 100.0f); // 50 + 50
    EXPECT_FLOAT_EQ(z.keynumToDecay, 25.0f);

    const auto& c = bank.getZones(1)[0]; // sums beyond a generator's range are held to it
    // The raw sums are 100 + 2000 = 2100 for attenuation, held to 1440; -200 - 900 = -1100 for
    // pan, held to -500 or -50 after scaling; and -1200 + 9999 = 8799 timecents for release, held
    // to 8000, about 101.6 s.
    EXPECT_FLOAT_EQ(c.attenuation, 1440.0f);
    EXPECT_FLOAT_EQ(c.pan, -50.0f);
    EXPECT_NEAR(c.release, std::pow(2.0f, 8000.0f / 1200.0f), 0.01f);
}

TEST(SF2File, CompressedBanksAreRefusedWhateverTheirName)
{
    struct Case
    {
        const char* name;
        std::uint16_t version, sampleType;
    };
    // Either sign is enough alone: major version 3 with an ordinary sample, or version 2 with a
    // sample whose type has the 0x10 bit added to the mono type 1.
    for (const auto& c : { Case { "version 3", 3, 1 }, Case { "compressed sample", 2, 0x11 } })
    {
        SCOPED_TRACE(c.name);
        auto b = singleZoneBank(ramp(100), 60);
        b.versionMajor = c.version;
        b.samples[0].type = c.sampleType;
        const auto f = writeBank(b, "compressed.sf2");
        SF2File bank;
        juce::String error;
        EXPECT_FALSE(bank.load(f, error));
        EXPECT_EQ(error, juce::String(sf3RefusalText));
        // A refused bank must not leave a partly filled preset list behind.
        EXPECT_TRUE(bank.presets.empty());
    }

    // Debian's "default-GM.sf3" is an alternative that may name an SF2 bank: what counts is the
    // content, not the extension.
    const juce::File alternative("/usr/share/sounds/sf3/default-GM.sf3");
    if (alternative.existsAsFile())
    {
        SF2File bank;
        juce::String error;
        const bool loaded = bank.load(alternative, error);
        // The path may be a chain of links, so canonical follows it to the real file and the
        // extension is taken from there. canonical throws when the target is missing, which the
        // existsAsFile check above rules out.
        const bool isSf2 = juce::File(
                               juce::String(std::filesystem::canonical(alternative.getFullPathName().toStdString()).string()))
                               .getFileExtension()
                               .equalsIgnoreCase(".sf2");
        EXPECT_EQ(loaded, isSf2) << error;
        if (! loaded)
        {
            EXPECT_EQ(error, juce::String(sf3RefusalText));
        }
    }
}

TEST(SF2File, OddChunksReadWithOrWithoutTheirPadByte)
{
    const auto image = singleZoneBank(ramp(100), 60).build();
    const auto* bytes = static_cast<const std::uint8_t*>(image.getData());
    // Stores the low byte first, as RIFF sizes require, whatever the byte order of the host.
    auto u32 = [](std::uint8_t* p, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            p[i] = (std::uint8_t)(v >> (8 * i));
    };
    const struct
    {
        const char* name;
        bool padded, printableSizeAfter;
    } cases[] = {
        { "padded", true, false },
        { "unpadded", false, false },
        // The next chunk's size begins with a printable byte ("LIST" 126 = "LIST~\0\0\0"), so the
        // padded position also holds four printable bytes ("IST~"): only the known id tells.
        { "unpadded before a printable size", false, true },
        { "padded before a printable size", true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A top-level chunk of 3 bytes right after the form type, then the rest of the file.
        juce::MemoryOutputStream out;
        // These 12 bytes are the RIFF id, the size and the form type, so the odd chunk becomes the
        // first one the loader meets.
        out.write(bytes, 12);
        out.write("junk", 4);
        // writeInt stores the low byte first. The size counts the payload alone, so it is 3 with
        // or without a pad byte.
        out.writeInt(3);
        out.write("abc", 3);
        if (c.padded)
            out.writeByte(0);
        if (c.printableSizeAfter)
        {
            out.write("LIST", 4);
            // The list type and the inner chunk's id and size take 12 bytes, and 12 + 114 = 126.
            // The size is even, so no second pad question arises inside or after this list.
            out.writeInt(126);
            out.write("zzzz", 4);
            out.write("fill", 4);
            out.writeInt(114);
            out.writeRepeatedByte('x', 114);
        }
        out.write(bytes + 12, image.getSize() - 12);
        auto data = out.getMemoryBlock();
        // The copied header still holds the size of the shorter image. The field counts all that
        // follows it, which is the whole file less the 8 bytes of the id and the size itself.
        u32(static_cast<std::uint8_t*>(data.getData()) + 4, (std::uint32_t) data.getSize() - 8);
        const auto f = scratchFolder("sf2").getChildFile(juce::String(c.name).replaceCharacter(' ', '_') + ".sf2");
        f.replaceWithData(data.getData(), data.getSize());

        SF2File bank;
        juce::String error;
        // The bank's own lists come after the odd chunk, so loading succeeds only if the reader
        // picks up the next chunk at the right byte in both layouts.
        ASSERT_TRUE(bank.load(f, error)) << error;
        ASSERT_EQ(bank.presets.size(), 1u);
        EXPECT_EQ(bank.getZones(0).size(), 1u);
    }
}

TEST(SF2File, DebianSf3BanksAreRefusedAsCompressedBanks)
{
    // Both leave out the pad byte after their odd-sized sample list, and the size of the list
    // that follows begins with a printable byte.
    int tried = 0;
    for (const char* path : { "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3", "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3" })
    {
        SCOPED_TRACE(path);
        const juce::File f(path);
        // A bank that is not installed is passed over; the test counts as skipped only when
        // neither is present.
        if (! f.existsAsFile())
            continue;
        ++tried;
        SF2File bank;
        juce::String error;
        EXPECT_FALSE(bank.load(f, error));
        EXPECT_EQ(error, juce::String(sf3RefusalText));
        EXPECT_TRUE(bank.presets.empty());
    }
    if (tried == 0)
        GTEST_SKIP() << "the Debian SF3 banks are not installed (scripts/setup.sh)";
}
