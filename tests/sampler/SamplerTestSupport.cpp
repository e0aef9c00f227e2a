/*
 * Supplies what the sampler tests feed in and measure with: SoundFont and WAV files assembled byte
 * by byte, scratch folders, signal measures and a runner for Python scripts. Bytes is the common
 * writer, and chunk and list wrap finished blocks, so files grow from the innermost chunk outwards
 * because a size precedes its data. singleZoneBank fills an Sf2Builder with the smallest playable
 * bank, which tests then alter before build or write. The one variable kept between calls is the
 * counter in scratchFolder.
 */
#include "tests/sampler/SamplerTestSupport.h"

#include "tests/support/TempHome.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace sampler_test
{
namespace
{
// JUCE's writeShort and writeInt store the low byte first, as RIFF needs. Arguments wider than the
// field lose their upper bits.
struct Bytes
{
    juce::MemoryOutputStream out;

    void u8(int v) { out.writeByte((char) v); }
    void u16(int v) { out.writeShort((short) v); }
    void u32(std::uint32_t v) { out.writeInt((int) v); }
    // Writes exactly size bytes: a longer name is cut with no closing zero, a shorter one filled
    // with zeros. The closing records rely on that fill.
    void name(const std::string& s, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            u8(i < s.size() ? (unsigned char) s[i] : 0);
    }
    // Takes four characters without looking for an end, so shorter ids need their spaces, as in
    // "fmt ".
    void id(const char* s) { out.write(s, 4); }
};

// The pad byte is not counted in the size: a payload of 3 bytes records 3 but occupies 12 with
// header and pad.
void chunk(Bytes& b, const char* id, const juce::MemoryBlock& data)
{
    b.id(id);
    b.u32((std::uint32_t) data.getSize());
    b.out.write(data.getData(), data.getSize());
    if (data.getSize() & 1)
        b.u8(0);
}

// Returns only the payload of a LIST, its type and sub-chunks; the caller adds the header through
// chunk.
juce::MemoryBlock list(const char* type, const std::vector<std::pair<const char*, juce::MemoryBlock>>& subs)
{
    Bytes b;
    b.id(type);
    for (const auto& s : subs)
        chunk(b, s.first, s.second);
    return b.out.getMemoryBlock();
}
}

// The low end goes in the low byte: 60..72 becomes 0x483c. Reversed ends are stored as given,
// which the tests use on purpose.
Sf2Gen range(std::uint16_t op, int lo, int hi) { return { op, (std::uint16_t)((lo & 0xff) | ((hi & 0xff) << 8)) }; }
// Passing through a signed 16-bit value keeps negatives in two's complement: -500 is stored as
// 0xfe0c.
Sf2Gen gen(std::uint16_t op, int amount) { return { op, (std::uint16_t)(std::int16_t) amount }; }

juce::MemoryBlock Sf2Builder::build() const
{
    Bytes smpl, shdr;
    std::uint32_t offset = 0;
    for (const auto& s : samples)
    {
        for (auto v : s.data)
            smpl.u16(v);
        // The format asks for at least 46 zero frames after each sample. The offset below advances
        // by the same amount, so after a first sample of 1000 frames the second starts at 1046.
        for (int i = 0; i < 46; ++i)
            smpl.u16(0);
        shdr.name(s.name, 20);
        shdr.u32(offset);
        shdr.u32(offset + (std::uint32_t) s.data.size());
        // Sf2Sample gives loop points relative to its own data, whereas the file wants them
        // counted from the start of smpl.
        shdr.u32(offset + s.loopStart);
        shdr.u32(offset + s.loopEnd);
        shdr.u32(s.rate);
        shdr.u8(s.pitch);
        shdr.u8((std::uint8_t) s.correction);
        shdr.u16(s.link);
        shdr.u16(s.type);
        offset += (std::uint32_t) s.data.size() + 46;
    }
    shdr.name("EOS", 46);

    // Presets and instruments share one layout: a header names its first bag and a bag its first
    // generator. No record says where it ends; the next one's start does, so both tables need a
    // closing record.
    auto writeLevel = [](const auto& items, int recordNameSize, bool isPreset, Bytes& hdr, Bytes& bag, Bytes& mod, Bytes& gens) {
        // These run on across all items. Two presets with one and two zones get first bags 0 and
        // 1, and the closing header gets 3.
        int bagIndex = 0, genIndex = 0;
        for (const auto& item : items)
        {
            hdr.name(item.name, (size_t) recordNameSize);
            // Instruments have no such fields, and a plain if would still have to compile for
            // them.
            if constexpr (std::is_same_v<std::decay_t<decltype(item)>, Sf2Preset>)
            {
                hdr.u16(item.program);
                hdr.u16(item.bank);
            }
            hdr.u16(bagIndex);
            if (isPreset)
            {
                hdr.u32(0);
                hdr.u32(0);
                hdr.u32(0);
            }
            for (const auto& z : item.zones)
            {
                bag.u16(genIndex);
                bag.u16(0);
                for (const auto& g : z.gens)
                {
                    gens.u16(g.op);
                    gens.u16(g.amount);
                    ++genIndex;
                }
                ++bagIndex;
            }
        }
        hdr.name(isPreset ? "EOP" : "EOI", (size_t) recordNameSize);
        if (isPreset)
        {
            hdr.u16(0);
            hdr.u16(0);
        }
        hdr.u16(bagIndex);
        if (isPreset)
        {
            hdr.u32(0);
            hdr.u32(0);
            hdr.u32(0);
        }
        bag.u16(genIndex);
        bag.u16(0);
        // No modulators are written, so the table holds just its closing record of ten zero bytes.
        for (int i = 0; i < 10; ++i)
            mod.u8(0);
        gens.u32(0);
    };

    Bytes phdr, pbag, pmod, pgen, inst, ibag, imod, igen;
    writeLevel(presets, 20, true, phdr, pbag, pmod, pgen);
    writeLevel(instruments, 20, false, inst, ibag, imod, igen);

    Bytes ifil;
    ifil.u16(versionMajor);
    ifil.u16(1);

    Bytes body;
    body.id("sfbk");
    chunk(body, "LIST", list("INFO", { { "ifil", ifil.out.getMemoryBlock() } }));
    chunk(body, "LIST", list("sdta", { { "smpl", smpl.out.getMemoryBlock() } }));
    chunk(body, "LIST",
          list("pdta", { { "phdr", phdr.out.getMemoryBlock() },
                         { "pbag", pbag.out.getMemoryBlock() },
                         { "pmod", pmod.out.getMemoryBlock() },
                         { "pgen", pgen.out.getMemoryBlock() },
                         { "inst", inst.out.getMemoryBlock() },
                         { "ibag", ibag.out.getMemoryBlock() },
                         { "imod", imod.out.getMemoryBlock() },
                         { "igen", igen.out.getMemoryBlock() },
                         { "shdr", shdr.out.getMemoryBlock() } }));
    Bytes riff;
    chunk(riff, "RIFF", body.out.getMemoryBlock());
    return riff.out.getMemoryBlock();
}

juce::File Sf2Builder::write(const juce::File& f) const
{
    f.getParentDirectory().createDirectory();
    // build runs twice and gives the same bytes each time; both temporary blocks live until the
    // call returns.
    f.replaceWithData(build().getData(), build().getSize());
    return f;
}

Sf2Builder singleZoneBank(const std::vector<std::int16_t>& data, std::uint8_t rootKey, std::vector<Sf2Gen> instGens,
                          std::uint32_t loopStart, std::uint32_t loopEnd)
{
    Sf2Builder b;
    Sf2Sample s;
    s.data = data;
    s.pitch = rootKey;
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    b.samples.push_back(s);
    // The sample generator has to be the last in its zone, so it is added after the caller's own.
    instGens.push_back(gen(53, 0));
    b.instruments.push_back({ "inst", { Sf2Zone { instGens } } });
    b.presets.push_back({ "Sine", 0, 0, { Sf2Zone { { gen(41, 0) } } } });
    return b;
}

// amplitude is a fraction of full scale and must stay within 1, or the result no longer fits 16
// bits.
std::vector<std::int16_t> sine(double hz, double rate, int frames, double amplitude)
{
    std::vector<std::int16_t> v((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = (std::int16_t) std::lround(amplitude * 32767.0
                                                   * std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / rate));
    return v;
}

juce::File writeWav(const juce::File& f, const std::vector<std::int16_t>& interleaved, const WavOptions& o)
{
    const std::int64_t frames = (std::int64_t) interleaved.size() / o.channels;
    // claimedFrames lets the header announce another length than the data has; a negative value
    // means the true one.
    const std::int64_t claimed = o.claimedFrames >= 0 ? o.claimedFrames : frames;
    Bytes fmt;
    fmt.u16(1);
    fmt.u16(o.channels);
    fmt.u32((std::uint32_t) o.rate);
    fmt.u32((std::uint32_t) o.rate * 2 * (std::uint32_t) o.channels);
    fmt.u16(2 * o.channels);
    fmt.u16(16);

    Bytes body;
    body.id("WAVE");
    chunk(body, "fmt ", fmt.out.getMemoryBlock());
    if (o.loopStart >= 0)
    {
        Bytes smpl;
        // Seven fields precede the loop count. The third is the sample period in nanoseconds,
        // 22675 at 44100 Hz, and the fourth the root key.
        for (int i = 0; i < 7; ++i)
            smpl.u32(i == 2 ? (std::uint32_t)(1e9 / o.rate) : (i == 3 ? 60 : 0));
        smpl.u32(1); // loops
        smpl.u32(0);
        smpl.u32(0); // cue id
        smpl.u32(0); // type: forward
        smpl.u32((std::uint32_t) o.loopStart);
        smpl.u32((std::uint32_t) o.loopEnd);
        smpl.u32(0);
        smpl.u32(0);
        chunk(body, "smpl", smpl.out.getMemoryBlock());
    }
    // Written by hand because chunk would record the true size. The product is formed in 64 bits
    // and capped to what the 32-bit field can hold.
    body.id("data");
    body.u32((std::uint32_t) std::min<std::int64_t>(claimed * 2 * o.channels, 0xffffffffLL));
    for (auto v : interleaved)
        body.u16(v);

    Bytes riff;
    riff.id("RIFF");
    riff.u32((std::uint32_t) body.out.getDataSize());
    riff.out.write(body.out.getData(), body.out.getDataSize());
    f.getParentDirectory().createDirectory();
    f.replaceWithData(riff.out.getData(), riff.out.getDataSize());
    return f;
}

juce::File scratchFolder(const juce::String& name)
{
    static int counter = 0;
    auto f = juce::File(juce::String(testing_support::temporaryHome()))
                 .getChildFile("scratch")
                 .getChildFile(name + "_" + juce::String(++counter));
    // Numbers start again in each process, so a folder left by an earlier run may have this name
    // and is emptied first.
    f.deleteRecursively();
    f.createDirectory();
    return f;
}

// Compares the signal with itself at growing shifts and takes the first good match as the period.
// Returns 0 when the input is too short or no shift matches well, as with silence.
double estimatePitch(const float* x, int n, double rate, double minHz)
{
    const int minLag = (int) (rate / 2000.0), maxLag = (int) (rate / minHz);
    if (n < maxLag * 2 + 2)
        return 0.0;
    // Each lag sums the same number of differences. The furthest read is i + lag = n - 1, even for
    // the extra lag that interpolation needs.
    const int window = n - maxLag - 1;
    std::vector<double> d((size_t) maxLag + 2, 0.0);
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        double s = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const double diff = (double) x[i] - x[i + lag];
            s += diff * diff;
        }
        d[(size_t) lag] = s;
    }
    // Cumulative mean normalised difference; first dip under the threshold.
    std::vector<double> cmnd(d.size(), 1.0);
    double running = 0.0;
    for (int lag = 1; lag <= maxLag + 1; ++lag)
    {
        running += d[(size_t) lag];
        // Dividing by the mean of the differences so far keeps short lags, where a signal always
        // resembles itself, from passing as a period.
        cmnd[(size_t) lag] = running > 0 ? d[(size_t) lag] * lag / running : 1.0;
    }
    int best = -1;
    for (int lag = std::max(2, minLag); lag <= maxLag; ++lag)
        if (cmnd[(size_t) lag] < 0.15)
        {
            // Goes on to the bottom of this dip. Taking the first dip, not the deepest of all,
            // avoids multiples of the period, which would read an octave or more too low.
            while (lag + 1 <= maxLag && cmnd[(size_t) lag + 1] < cmnd[(size_t) lag])
                ++lag;
            best = lag;
            break;
        }
    if (best < 0)
        return 0.0;
    // Parabolic interpolation around the dip.
    const double a = cmnd[(size_t) best - 1], b = cmnd[(size_t) best], c = cmnd[(size_t) best + 1];
    const double denom = a - 2 * b + c;
    // Moves towards the lower neighbour: 0.3, 0.1, 0.2 gives 0.5 * 0.1 / 0.3, or 0.17 of a sample
    // later. A flat curve gives no shift.
    const double shift = std::abs(denom) > 1e-12 ? 0.5 * (a - c) / denom : 0.0;
    return rate / (best + shift);
}

double rms(const float* x, int n)
{
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += (double) x[i] * x[i];
    return n > 0 ? std::sqrt(s / n) : 0.0;
}

float peak(const float* x, int n)
{
    float p = 0;
    for (int i = 0; i < n; ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}

// Adds absolute values, not squares, over all channels, so opposite signs cannot cancel out.
double energy(const juce::AudioBuffer<float>& b)
{
    double s = 0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            s += std::abs(b.getSample(c, i));
    return s;
}

// Meant to have more script appended, which can then use data, chunks and phdr. Sub-chunks of all
// lists share one dictionary, so a repeated id keeps its last payload.
const char* const sf2ChunkReaderPython = R"PY(
import struct, sys
data = open(sys.argv[1], 'rb').read()
pos, chunks = 12, {}
while pos + 8 <= len(data):
    cid, size = data[pos:pos+4], struct.unpack('<I', data[pos+4:pos+8])[0]
    if cid == b'LIST':
        sub, end = pos + 12, pos + 8 + size
        while sub + 8 <= end:
            sid, ssize = data[sub:sub+4], struct.unpack('<I', data[sub+4:sub+8])[0]
            chunks[sid] = data[sub+8:sub+8+ssize]
            sub += 8 + ssize + (ssize & 1)
    pos += 8 + size + (size & 1)
phdr = chunks[b'phdr']
)PY";

juce::String runPython(const juce::String& script, const juce::StringArray& args)
{
    const auto file = scratchFolder("py").getChildFile("script.py");
    file.replaceWithText(script);
    juce::StringArray command { TESSARAN_PYTHON, file.getFullPathName() };
    command.addArray(args);
    juce::ChildProcess process;
    if (! process.start(command))
        return {};
    // The output is drained before the wait, since a child that fills its pipe would otherwise
    // block until the timeout. The exit code is not passed on, so callers judge by the text.
    auto output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    return output;
}

} // namespace sampler_test
