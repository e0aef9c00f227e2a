#include "sampler/SF2File.h"

#include "sampler/BankFiles.h"
#include "sampler/SfzBank.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace sandrel
{
const char* const sf3RefusalText = "Los bancos SF3 comprimidos no se pueden usar";

namespace
{
//==============================================================================
// Little-endian reads from the file image. Every offset is checked by the caller.
std::uint16_t readU16(const std::uint8_t* p) noexcept { return (std::uint16_t)(p[0] | (p[1] << 8)); }
std::uint32_t readU32(const std::uint8_t* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}

struct Chunk
{
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    bool present = false;
};

constexpr int numGenerators = 60;
constexpr int genStartAddrsOffset = 0, genEndAddrsOffset = 1, genStartloopAddrsOffset = 2, genEndloopAddrsOffset = 3,
              genStartAddrsCoarseOffset = 4, genEndAddrsCoarseOffset = 12, genPan = 17, genDelayVolEnv = 33, genAttackVolEnv = 34,
              genHoldVolEnv = 35, genDecayVolEnv = 36, genSustainVolEnv = 37, genReleaseVolEnv = 38, genKeynumToVolEnvHold = 39,
              genKeynumToVolEnvDecay = 40, genInstrument = 41, genKeyRange = 43, genVelRange = 44,
              genStartloopAddrsCoarseOffset = 45, genInitialAttenuation = 48, genEndloopAddrsCoarseOffset = 50,
              genCoarseTune = 51, genFineTune = 52, genSampleID = 53, genSampleModes = 54, genScaleTuning = 56,
              genExclusiveClass = 57, genOverridingRootKey = 58;

/** The generators of one bag: the raw 16-bit amount of each operator below 60 that is present. */
struct GeneratorSet
{
    std::array<std::optional<std::uint16_t>, numGenerators> amount;

    bool has(int g) const noexcept { return amount[(size_t) g].has_value(); }
    int signedValue(int g) const noexcept { return (std::int16_t) *amount[(size_t) g]; }
    int unsignedValue(int g) const noexcept { return *amount[(size_t) g]; }
    int lowByte(int g) const noexcept { return *amount[(size_t) g] & 0xff; }
    int highByte(int g) const noexcept { return (*amount[(size_t) g] >> 8) & 0xff; }
};

struct Range
{
    int lo = 0, hi = 127;
};

Range readRange(const GeneratorSet& set, int g) noexcept
{
    Range r { set.lowByte(g), set.highByte(g) };
    if (r.lo > r.hi)
        std::swap(r.lo, r.hi);
    return r;
}

/** Key or velocity range of a zone, falling back to its global zone, else full. */
Range rangeWithDefault(const GeneratorSet& zone, const GeneratorSet* global, int g) noexcept
{
    if (zone.has(g))
        return readRange(zone, g);
    if (global != nullptr && global->has(g))
        return readRange(*global, g);
    return {};
}

/** Instrument zone generator with the instrument global zone as default. */
struct InstrumentValues
{
    const GeneratorSet& zone;
    const GeneratorSet* global;

    bool has(int g) const noexcept { return zone.has(g) || (global != nullptr && global->has(g)); }
    int value(int g, int fallback) const noexcept
    {
        if (zone.has(g))
            return zone.signedValue(g);
        if (global != nullptr && global->has(g))
            return global->signedValue(g);
        return fallback;
    }
};

/** Preset zone generator with the preset global zone as default. */
int presetValue(const GeneratorSet& zone, const GeneratorSet* global, int g) noexcept
{
    if (zone.has(g))
        return zone.signedValue(g);
    if (global != nullptr && global->has(g))
        return global->signedValue(g);
    return 0;
}

/** The value the voice plays for generator g: the instrument's (zone, else its global zone, else
    `fallback`) plus the preset's (zone, else its global zone, else nothing), clamped to the
    generator's range. Preset generators are offsets to the instrument's. */
int summedValue(const InstrumentValues& inst, const GeneratorSet& pz, const GeneratorSet* pg, int g, int fallback, int lo,
                int hi) noexcept
{
    return juce::jlimit(lo, hi, inst.value(g, fallback) + presetValue(pz, pg, g));
}

/** An envelope time in timecents, instrument plus preset, as seconds (the absent time is
    -12000 timecents, about 1 ms). */
float envelopeSeconds(const InstrumentValues& inst, const GeneratorSet& pz, const GeneratorSet* pg, int g,
                      int maxTimecents) noexcept
{
    return timecentsToSeconds((std::int16_t) summedValue(inst, pz, pg, g, -12000, -12000, maxTimecents));
}

/** True when the four bytes could be a RIFF chunk id (printable ASCII). */
bool looksLikeChunkId(const std::uint8_t* p) noexcept
{
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7e)
            return false;
    return true;
}

/** True when the four bytes are the id of a chunk a SoundFont holds: a list, or one of the
    sub-chunks of its INFO, sdta and pdta lists. */
bool isKnownChunkId(const std::uint8_t* p) noexcept
{
    static const char* const ids[] = { "LIST", "RIFF", "ifil", "isng", "INAM", "irom", "iver", "ICRD",
                                       "IENG", "IPRD", "ICOP", "ICMT", "ISFT", "smpl", "sm24", "phdr",
                                       "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr" };
    for (const char* id : ids)
        if (std::memcmp(p, id, 4) == 0)
            return true;
    return false;
}

/** Where the chunk after one of `size` bytes whose data end at `dataEnd` starts. An odd size
    is followed by a pad byte, but some writers leave it out: the position that holds a known
    chunk id wins (padded first), then one that holds any printable id, else the padded one. */
std::uint64_t nextChunkStart(const std::uint8_t* file, std::uint64_t limit, std::uint64_t dataEnd, std::uint64_t size) noexcept
{
    if ((size & 1) == 0)
        return dataEnd;
    const bool paddedFits = dataEnd + 1 + 8 <= limit;
    const bool unpaddedFits = dataEnd + 8 <= limit;
    if (paddedFits && isKnownChunkId(file + dataEnd + 1))
        return dataEnd + 1;
    if (unpaddedFits && isKnownChunkId(file + dataEnd))
        return dataEnd;
    if (paddedFits && looksLikeChunkId(file + dataEnd + 1))
        return dataEnd + 1;
    if (unpaddedFits && looksLikeChunkId(file + dataEnd))
        return dataEnd;
    return dataEnd + 1;
}

/** Preset names are fixed 20-byte fields; banks in the wild hold UTF-8 or Latin-1 text there. */
juce::String decodeName(const std::uint8_t* p)
{
    size_t n = 0;
    while (n < 20 && p[n] != 0)
        ++n;
    const auto* text = reinterpret_cast<const char*>(p);
    if (juce::CharPointer_UTF8::isValidString(text, (int) n))
        return juce::String::fromUTF8(text, (int) n);
    juce::String result;
    for (size_t i = 0; i < n; ++i)
        result += (juce::juce_wchar) p[i];
    return result;
}

/** The chunks of a bank and, once readTables has checked them, the number of records in each
    table (the header tables count their closing record). */
struct Sf2Tables
{
    Chunk ifil, smpl, phdr, pbag, pgen, inst, ibag, igen, shdr;
    std::uint64_t phdrCount = 0, pbagCount = 0, pgenCount = 0, instCount = 0, ibagCount = 0, igenCount = 0, shdrCount = 0;
};

void takeSubChunk(Sf2Tables& t, const char* listType, const char* id, const std::uint8_t* data, std::uint64_t size)
{
    Chunk c { data, size, true };
    if (std::memcmp(listType, "INFO", 4) == 0)
    {
        if (std::memcmp(id, "ifil", 4) == 0)
            t.ifil = c;
        return;
    }
    if (std::memcmp(listType, "sdta", 4) == 0)
    {
        if (std::memcmp(id, "smpl", 4) == 0)
            t.smpl = c;
        return;
    }
    if (std::memcmp(listType, "pdta", 4) != 0)
        return;
    struct Entry
    {
        const char* name;
        Chunk Sf2Tables::*member;
    };
    static const Entry entries[] = { { "phdr", &Sf2Tables::phdr }, { "pbag", &Sf2Tables::pbag }, { "pgen", &Sf2Tables::pgen },
                                     { "inst", &Sf2Tables::inst }, { "ibag", &Sf2Tables::ibag }, { "igen", &Sf2Tables::igen },
                                     { "shdr", &Sf2Tables::shdr } };
    for (const auto& e : entries)
        if (std::memcmp(id, e.name, 4) == 0)
            t.*(e.member) = c;
}

/** Walks the RIFF chunks of the image (all arithmetic in 64 bits). */
void walkChunks(const std::uint8_t* file, std::uint64_t fileSize, Sf2Tables& t)
{
    if (fileSize <= 19)
        return;
    std::uint64_t pos = 12;
    while (pos + 8 <= fileSize)
    {
        const std::uint8_t* header = file + pos;
        const std::uint64_t size = readU32(header + 4);
        const std::uint64_t dataStart = pos + 8;
        if (dataStart + size > fileSize)
            break;
        if (std::memcmp(header, "LIST", 4) == 0 && size > 3)
        {
            const char* listType = reinterpret_cast<const char*>(file + dataStart);
            if (size - 4 > 7)
            {
                std::uint64_t sub = dataStart + 4;
                const std::uint64_t listEnd = dataStart + size;
                while (sub + 8 <= listEnd)
                {
                    const std::uint64_t subSize = readU32(file + sub + 4);
                    if (sub + 8 + subSize > listEnd)
                        break;
                    takeSubChunk(t, listType, reinterpret_cast<const char*>(file + sub), file + sub + 8, subSize);
                    sub = nextChunkStart(file, listEnd, sub + 8 + subSize, subSize);
                }
            }
        }
        pos = nextChunkStart(file, fileSize, dataStart + size, size);
    }
}

/** Reads the generators of bag index `bag` of a bag table into a set; false when the bag's range is invalid. */
bool readBag(const Chunk& bags, std::uint64_t bagCount, const Chunk& gens, std::uint64_t genCount, std::uint64_t bag,
             GeneratorSet& out)
{
    if (bag + 1 >= bagCount)
        return false;
    const std::uint64_t first = readU16(bags.data + bag * 4);
    const std::uint64_t last = readU16(bags.data + (bag + 1) * 4);
    if (! (first <= last && last <= genCount))
        return false;
    out = {};
    for (std::uint64_t g = first; g < last; ++g)
    {
        const std::uint8_t* rec = gens.data + g * 4;
        const int op = readU16(rec);
        if (op < numGenerators)
            out.amount[(size_t) op] = readU16(rec + 2);
    }
    return true;
}

//==============================================================================
// The readers of loadSf2: the tables, the sample words, the preset and instrument records, then
// the zones a preset plays. Each yields plain records and reports nothing but its result.

/** Finds the tables of the image and checks what every later read relies on: the chunks are
    there, the header tables hold their closing records, the samples are 16-bit words and every
    bag points inside its generator table. nullptr when the tables can be read, else the reason. */
const char* readTables(const std::uint8_t* bytes, std::uint64_t fileSize, Sf2Tables& t)
{
    if (fileSize <= 15 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "sfbk", 4) != 0)
        return "El archivo no es un SoundFont valido (.sf2).";

    walkChunks(bytes, fileSize, t);
    if (! (t.smpl.present && t.phdr.present && t.pbag.present && t.pgen.present && t.inst.present && t.ibag.present
           && t.igen.present && t.shdr.present))
        return "SoundFont incompleto: faltan chunks obligatorios.";

    t.phdrCount = t.phdr.size / 38;
    t.instCount = t.inst.size / 22;
    t.shdrCount = t.shdr.size / 46;
    if (t.phdrCount <= 1 || t.instCount <= 1 || t.shdrCount <= 1)
        return "SoundFont invalido: registros de cabecera corruptos.";

    // Compressed samples (version 3 banks, sample type bit 0x10) are not 16-bit words: refused,
    // never played as noise.
    bool compressed = t.ifil.present && t.ifil.size >= 4 && readU16(t.ifil.data) >= 3;
    for (std::uint64_t s = 0; s + 1 < t.shdrCount && ! compressed; ++s)
        compressed = (readU16(t.shdr.data + s * 46 + 44) & 0x10) != 0;
    if (compressed)
        return sf3RefusalText;

    t.pbagCount = t.pbag.size / 4;
    t.pgenCount = t.pgen.size / 4;
    t.ibagCount = t.ibag.size / 4;
    t.igenCount = t.igen.size / 4;
    for (std::uint64_t i = 0; i < t.pbagCount; ++i)
        if (readU16(t.pbag.data + i * 4) > t.pgenCount)
            return "SoundFont invalido: indices de zona corruptos.";
    for (std::uint64_t i = 0; i < t.ibagCount; ++i)
        if (readU16(t.ibag.data + i * 4) > t.igenCount)
            return "SoundFont invalido: indices de zona corruptos.";
    return nullptr;
}

/** The bank's 16-bit sample words. */
struct SampleWords
{
    const std::int16_t* data = nullptr;
    std::uint64_t count = 0;
};

/** The sample words in the image, or copied into `aligned` when the chunk lies at an odd offset
    (only in damaged files) so that reads stay aligned. */
SampleWords prepareSampleWords(const Chunk& smpl, std::vector<std::int16_t>& aligned)
{
    SampleWords words { reinterpret_cast<const std::int16_t*>(smpl.data), smpl.size / 2 };
    if ((reinterpret_cast<std::uintptr_t>(smpl.data) & 1) != 0)
    {
        aligned.resize((size_t) words.count);
        std::memcpy(aligned.data(), smpl.data, (size_t) words.count * 2);
        words.data = aligned.data();
    }
    return words;
}

/** A range of bag indices [first, last). */
struct BagRange
{
    std::uint64_t first = 0, last = 0;
};

/** The bag range of every instrument but the closing record; an invalid range leaves the
    instrument empty. */
std::vector<BagRange> readInstrumentBags(const Sf2Tables& t)
{
    std::vector<BagRange> instruments((size_t) (t.instCount - 1));
    for (std::uint64_t i = 0; i + 1 < t.instCount; ++i)
    {
        const std::uint64_t first = readU16(t.inst.data + i * 22 + 20);
        const std::uint64_t last = readU16(t.inst.data + (i + 1) * 22 + 20);
        if (first <= last && last <= t.ibagCount)
            instruments[(size_t) i] = { first, last };
    }
    return instruments;
}

/** One preset header with its zones: those that name an instrument, and the global zone (a
    first zone that names none). A bag that cannot be read is left out. */
struct PresetRecord
{
    PresetInfo info;
    std::vector<GeneratorSet> zones;
    std::optional<GeneratorSet> global;
};

/** The preset of header `p`; nothing when its bag range is invalid (the preset is left out). */
std::optional<PresetRecord> readPreset(const Sf2Tables& t, std::uint64_t p)
{
    const std::uint8_t* rec = t.phdr.data + p * 38;
    const std::uint64_t bagFirst = readU16(rec + 24);
    const std::uint64_t bagLast = readU16(rec + 38 + 24);
    if (! (bagFirst <= bagLast && bagLast <= t.pbagCount))
        return std::nullopt;

    PresetRecord preset;
    preset.info.name = decodeName(rec);
    preset.info.program = readU16(rec + 20);
    preset.info.bank = readU16(rec + 22);
    for (std::uint64_t z = bagFirst; z < bagLast; ++z)
    {
        GeneratorSet set;
        if (! readBag(t.pbag, t.pbagCount, t.pgen, t.pgenCount, z, set))
            continue;
        if (set.has(genInstrument))
            preset.zones.push_back(set);
        else if (z == bagFirst)
            preset.global = set;
    }
    return preset;
}

/** The zones of one instrument that name a sample, and its global zone (a first zone that names
    none). A bag that cannot be read is left out. */
struct InstrumentRecord
{
    std::vector<GeneratorSet> zones;
    std::optional<GeneratorSet> global;
};

InstrumentRecord readInstrument(const Sf2Tables& t, const BagRange& range)
{
    InstrumentRecord instrument;
    for (std::uint64_t c = range.first; c < range.last; ++c)
    {
        GeneratorSet set;
        if (! readBag(t.ibag, t.ibagCount, t.igen, t.igenCount, c, set))
            continue;
        if (set.has(genSampleID))
            instrument.zones.push_back(set);
        else if (c == range.first)
            instrument.global = set;
    }
    return instrument;
}

/** One sample header record (the name is not needed). */
struct SampleHeader
{
    std::int64_t start = 0, end = 0, loopStart = 0, loopEnd = 0; // words from the chunk's start
    std::uint32_t rate = 0;
    int pitch = 60;
    int correction = 0; // cents
    int type = 0;
};

SampleHeader readSampleHeader(const Sf2Tables& t, std::uint64_t s)
{
    const std::uint8_t* sh = t.shdr.data + s * 46;
    SampleHeader h;
    h.start = readU32(sh + 20);
    h.end = readU32(sh + 24);
    h.loopStart = readU32(sh + 28);
    h.loopEnd = readU32(sh + 32);
    h.rate = readU32(sh + 36);
    h.pitch = sh[40];
    h.correction = (std::int8_t) sh[41];
    h.type = readU16(sh + 44);
    return h;
}

/** One preset zone with its preset's global zone: the generators that add to an instrument's. */
struct PresetZone
{
    const GeneratorSet& zone;
    const GeneratorSet* global;
};

/** The key and velocity ranges of a zone: the preset's and the instrument's intersect. False
    when they do not meet. */
bool placeRanges(SampleZone& zone, const PresetZone& preset, const InstrumentValues& inst) noexcept
{
    const Range presetKeys = rangeWithDefault(preset.zone, preset.global, genKeyRange);
    const Range presetVels = rangeWithDefault(preset.zone, preset.global, genVelRange);
    const Range instKeys = rangeWithDefault(inst.zone, inst.global, genKeyRange);
    const Range instVels = rangeWithDefault(inst.zone, inst.global, genVelRange);
    return setZoneRanges(zone, std::max(presetKeys.lo, instKeys.lo), std::min(presetKeys.hi, instKeys.hi),
                         std::max(presetVels.lo, instVels.lo), std::min(presetVels.hi, instVels.hi));
}

/** The zone's sample data and loop: the header's addresses moved by the instrument's offsets.
    False when the data would not lie inside the sample words. */
bool placeSampleData(SampleZone& zone, const InstrumentValues& inst, const SampleHeader& header,
                     const SampleWords& words) noexcept
{
    const std::int64_t first = header.start + inst.value(genStartAddrsOffset, 0)
                               + 32768LL * inst.value(genStartAddrsCoarseOffset, 0);
    const std::int64_t last = header.end + inst.value(genEndAddrsOffset, 0) + 32768LL * inst.value(genEndAddrsCoarseOffset, 0);
    if (first >= last || first < 0 || last > (std::int64_t) words.count
        || last - first > std::numeric_limits<std::int32_t>::max())
        return false;
    zone.data = words.data + first;
    zone.length = (std::int32_t)(last - first);

    const std::int64_t ls = std::max<std::int64_t>(0, header.loopStart + inst.value(genStartloopAddrsOffset, 0)
                                                          + 32768LL * inst.value(genStartloopAddrsCoarseOffset, 0) - first);
    const std::int64_t le = std::min<std::int64_t>(zone.length, header.loopEnd + inst.value(genEndloopAddrsOffset, 0)
                                                                    + 32768LL * inst.value(genEndloopAddrsCoarseOffset, 0)
                                                                    - first);
    if (ls < le)
    {
        zone.loopStart = (std::int32_t) ls;
        zone.loopEnd = (std::int32_t) le;
    }
    return true;
}

/** Rate, root key, tuning, level, pan, loop mode, exclusive class and envelope of a zone. Preset
    generators add to the instrument's (the sample addressing, loop mode, exclusive class and
    root key exist at instrument level only). */
void applyGenerators(SampleZone& zone, const PresetZone& preset, const InstrumentValues& inst,
                     const SampleHeader& header) noexcept
{
    const GeneratorSet& pz = preset.zone;
    const GeneratorSet* pg = preset.global;
    zone.sampleRate = header.rate < 100 ? 44100.0 : (double) header.rate;
    const int headerKey = header.pitch == 255 ? 60 : header.pitch; // 255 marks an unpitched sample
    const int root = inst.has(genOverridingRootKey) && inst.value(genOverridingRootKey, -1) >= 0
                         ? inst.value(genOverridingRootKey, 60)
                         : headerKey;
    zone.rootKey = (std::uint8_t) juce::jlimit(0, 127, root);
    zone.pitchCorrection = header.correction;

    zone.coarseTune = summedValue(inst, pz, pg, genCoarseTune, 0, -120, 120);
    zone.fineTune = summedValue(inst, pz, pg, genFineTune, 0, -99, 99);
    zone.attenuation = (float) summedValue(inst, pz, pg, genInitialAttenuation, 0, 0, 1440);
    zone.pan = (float) summedValue(inst, pz, pg, genPan, 0, -500, 500) / 10.0f;
    zone.scaleTuning = (float) summedValue(inst, pz, pg, genScaleTuning, 100, 0, 1200);

    const int modes = inst.value(genSampleModes, 0) & 3;
    zone.loopMode = (std::uint8_t)(modes == 2 ? 0 : modes);
    zone.exclusiveClass = inst.value(genExclusiveClass, 0);

    zone.delay = envelopeSeconds(inst, pz, pg, genDelayVolEnv, 5000);
    zone.attack = envelopeSeconds(inst, pz, pg, genAttackVolEnv, 8000);
    zone.hold = envelopeSeconds(inst, pz, pg, genHoldVolEnv, 5000);
    zone.decay = envelopeSeconds(inst, pz, pg, genDecayVolEnv, 8000);
    zone.release = std::max(0.015f, envelopeSeconds(inst, pz, pg, genReleaseVolEnv, 8000));
    zone.sustain = (float) summedValue(inst, pz, pg, genSustainVolEnv, 0, 0, 1440);
    zone.keynumToHold = (float) summedValue(inst, pz, pg, genKeynumToVolEnvHold, 0, -1200, 1200);
    zone.keynumToDecay = (float) summedValue(inst, pz, pg, genKeynumToVolEnvDecay, 0, -1200, 1200);
}

/** The zone an instrument zone plays under a preset zone; nothing when its sample is missing,
    lies in a sound card's ROM or outside the data, or the ranges do not meet. */
std::optional<SampleZone> makeZone(const Sf2Tables& t, const PresetZone& preset, const InstrumentValues& inst,
                                   const SampleWords& words)
{
    const std::uint64_t s = (std::uint64_t) inst.zone.unsignedValue(genSampleID);
    if (s + 1 >= t.shdrCount)
        return std::nullopt;
    const SampleHeader header = readSampleHeader(t, s);
    if ((header.type & 0x8000) != 0)
        return std::nullopt; // a sample in the ROM of some old sound card: no data here

    SampleZone zone;
    if (! placeRanges(zone, preset, inst) || ! placeSampleData(zone, inst, header, words))
        return std::nullopt;
    applyGenerators(zone, preset, inst, header);
    return zone;
}

/** Every zone a preset plays, in the order of its preset zones and their instruments' zones. */
ZoneList presetZones(const Sf2Tables& t, const PresetRecord& preset, const std::vector<BagRange>& instruments,
                     const SampleWords& words)
{
    const GeneratorSet* pg = preset.global ? &*preset.global : nullptr;
    ZoneList list;
    for (const auto& pz : preset.zones)
    {
        const std::uint64_t instIndex = (std::uint64_t) pz.unsignedValue(genInstrument);
        if (instIndex + 1 >= t.instCount)
            continue;
        const auto& range = instruments[(size_t) instIndex];
        if (range.first >= range.last)
            continue;

        const InstrumentRecord instrument = readInstrument(t, range);
        const GeneratorSet* ig = instrument.global ? &*instrument.global : nullptr;
        for (const auto& iz : instrument.zones)
            if (auto zone = makeZone(t, { pz, pg }, { iz, ig }, words))
                list.push_back(*zone);
    }
    return list;
}
} // namespace

//==============================================================================
float timecentsToSeconds(std::int16_t timecents) noexcept
{
    if (timecents == -32768)
        return 0.0f;
    return (float) std::pow(2.0, timecents / 1200.0);
}

bool setZoneRanges(SampleZone& zone, int loKey, int hiKey, int loVel, int hiVel) noexcept
{
    if (hiKey < loKey || hiVel < loVel)
        return false;
    zone.loKey = (std::uint8_t) loKey;
    zone.hiKey = (std::uint8_t) hiKey;
    zone.loVel = (std::uint8_t) loVel;
    zone.hiVel = (std::uint8_t) hiVel;
    return true;
}

SF2File::SF2File() = default;
SF2File::~SF2File() = default;

bool SF2File::load(const juce::File& f, juce::String& error)
{
    error.clear();
    if (f.isDirectory())
    {
        if (! sfzFolderHasSfzFile(f))
        {
            error = juce::String::fromUTF8("La carpeta no tiene ningún .sfz.");
            return false;
        }
        return loadSfzBank(f, error);
    }
    if (f.getFileExtension().equalsIgnoreCase(".sfz"))
        return loadSfzBank(f, error);
    return loadSf2(f, error);
}

const ZoneList& SF2File::getZones(int preset) const noexcept
{
    static const ZoneList empty;
    if (preset < 0)
        return empty;
    if (sfz != nullptr)
        return sfz->getZones(preset, empty);
    if ((size_t) preset >= zones.size())
        return empty;
    return zones[(size_t) preset];
}

bool SF2File::loadPreset(int preset, const std::function<bool()>& shouldStop)
{
    if (sfz != nullptr)
        return sfz->loadPreset(preset, shouldStop);
    return preset >= 0 && (size_t) preset < zones.size();
}

std::int64_t SF2File::getSfzSampleBytes() const { return sfz != nullptr ? sfz->totalSampleBytes() : 0; }

bool SF2File::loadSf2(const juce::File& f, juce::String& error)
{
    presets.clear();
    zones.clear();
    image.reset();
    alignedSamples.clear();

    if (! isReadableRegularFile(f) || (f.getSize() > 0 && ! f.loadFileAsData(image)))
    {
        image.reset();
        error = "No se pudo leer el archivo.";
        return false;
    }

    Sf2Tables t;
    if (const char* refusal = readTables(static_cast<const std::uint8_t*>(image.getData()), image.getSize(), t))
    {
        error = refusal;
        return false;
    }

    const SampleWords words = prepareSampleWords(t.smpl, alignedSamples);
    const std::vector<BagRange> instruments = readInstrumentBags(t);
    for (std::uint64_t p = 0; p + 1 < t.phdrCount; ++p)
    {
        const std::optional<PresetRecord> preset = readPreset(t, p);
        if (! preset)
            continue;
        presets.push_back(preset->info);
        zones.push_back(presetZones(t, *preset, instruments, words));
    }

    if (presets.empty())
    {
        error = "El SoundFont no contiene presets.";
        return false;
    }
    file = f;
    return true;
}

} // namespace sandrel
