/*
 * Checks the SFZ side of the sample player from text to playable zones: tokenizing, note names,
 * opcode conversion, preprocessing, folder scans and sample loading. The tests write small .sfz
 * and WAV files into scratch folders and compare the parsed regions, presets and zones with tables
 * of expected values. The earlier tests call the parsing functions directly, while the later ones
 * mostly go through SF2File, where load() must come before loadPreset(), and getZones() is filled
 * by the latter. Inputs that could exhaust memory or hang the reader run in a forked child with
 * its own limits, so a failure there becomes a false result instead of ending the whole test
 * program.
 */
#include "sampler/SfzBank.h"

#include "tests/sampler/SamplerTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

using namespace sandrel;
using namespace sampler_test;

namespace
{
// Creates the parent folder first, so nested names such as inc/part.sfz need no setup. Existing
// text is replaced, which lets table-driven tests reuse one t.sfz, and the file is returned so
// that the call can be nested in loadSfz().
juce::File writeText(const juce::File& f, const juce::String& text)
{
    f.getParentDirectory().createDirectory();
    f.replaceWithText(text);
    return f;
}

// Gives every frame its own index as its value, so a decoded value tells which source frame it
// came from: frame 1000 holds 1000. The wrap at 30000 keeps values inside the 16-bit range.
std::vector<std::int16_t> countingFrames(int frames)
{
    std::vector<std::int16_t> v((size_t) frames);
    for (int i = 0; i < frames; ++i)
        v[(size_t) i] = (std::int16_t)(i % 30000);
    return v;
}

/** Runs `work` in a child process limited to 1 GiB more memory than now and 30 s; true when it
    ended normally and `work` returned true. */
bool finishesWithinLimits(const std::function<bool()>& work)
{
    // The limits set below cannot be raised again by an ordinary process, so they are applied to a
    // copy of this one. The child inherits the captured variables of `work`, but only its exit
    // status comes back; an EXPECT inside `work` would not reach the parent.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // The first number in statm is the total virtual size in pages, the same quantity that
        // RLIMIT_AS restricts. If it can't be read, 0 remains and the limit is 1 GiB in total.
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // The limit is relative because the test program has already mapped memory. With 50000
        // pages of 4096 bytes it is 204800000 + 1073741824 = 1278541824 bytes.
        const rlim_t bytes = (rlim_t) pages * (rlim_t) sysconf(_SC_PAGESIZE) + (rlim_t) 1024 * 1024 * 1024;
        rlimit limit { bytes, bytes };
        setrlimit(RLIMIT_AS, &limit);
        // SIGALRM ends the process by default, so a reader that hangs is seen by the parent as
        // killed by a signal.
        alarm(30);
        // _exit skips the exit handlers and stdio buffers inherited from the parent, which would
        // otherwise run or be written twice.
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code has a meaning only after a normal end, so a crash or the alarm gives false
    // before the code is looked at.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

/** Loads a one-file SFZ bank and its first preset. */
std::shared_ptr<SF2File> loadSfz(const juce::File& f)
{
    // The checks use EXPECT because ASSERT can't be used in a function that returns a value. A
    // failed load therefore still returns the bank, and callers check the number of zones before
    // indexing them.
    auto bank = std::make_shared<SF2File>();
    juce::String error;
    EXPECT_TRUE(bank->load(f, error)) << error;
    EXPECT_TRUE(bank->loadPreset(0));
    return bank;
}
}

//==============================================================================
TEST(SfzBank, TokenizerMergesHeadersInOrder)
{
    struct Case
    {
        const char* name;
        const char* text;
        // Expected opcodes after merging, one map per region in file order. Maps make the
        // comparison independent of the order of opcodes within a region.
        std::vector<std::map<std::string, std::string>> regions;
    };
    const std::vector<Case> cases = {
        { "value keeps inner spaces",
          "<region> sample=piano C4.wav lokey=c4",
          { { { "sample", "piano C4.wav" }, { "lokey", "c4" } } } },
        { "group and global defaults, region overrides",
          "<global> volume=-3 <group> lokey=10 hikey=20\n<region> sample=a.wav hikey=30\n<region> sample=b.wav",
          { { { "volume", "-3" }, { "lokey", "10" }, { "hikey", "30" }, { "sample", "a.wav" } },
            { { "volume", "-3" }, { "lokey", "10" }, { "hikey", "20" }, { "sample", "b.wav" } } } },
        { "a new group clears the old one",
          "<group> tune=5 <region> sample=a.wav <group> <region> sample=b.wav",
          { { { "tune", "5" }, { "sample", "a.wav" } }, { { "sample", "b.wav" } } } },
        { "a new global clears master and group",
          "<master> tune=1 <group> pan=3 <global> <region> sample=a.wav",
          { { { "sample", "a.wav" } } } },
        { "control opcodes reach every region",
          "<control> default_path=s/ <region> sample=a.wav",
          { { { "default_path", "s/" }, { "sample", "a.wav" } } } },
        { "unknown header ignores its opcodes",
          "<curve> v000=0 <region> sample=a.wav <effect> bus=fx1",
          { { { "sample", "a.wav" } } } },
        { "names are lower-cased, values kept", "<Region> SAMPLE=Loud.WAV", { { { "sample", "Loud.WAV" } } } },
        { "header without closing bracket ends the line",
          "<region sample=a.wav\n<region> sample=b.wav",
          { { { "sample", "b.wav" } } } },
        { "no region, no result", "<group> sample=a.wav", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto regions = tokenizeSfz(c.text);
        // The size is asserted before the loop because the expected regions are indexed with the
        // same counter.
        ASSERT_EQ(regions.size(), c.regions.size());
        for (size_t i = 0; i < regions.size(); ++i)
        {
            std::map<std::string, std::string> got;
            for (const auto& o : regions[i].opcodes)
                got[o.first.toStdString()] = o.second.toStdString();
            EXPECT_EQ(got, c.regions[i]);
        }
    }
    // Both offsets fold into one shift in semitones: 1 * 12 - 2 = 10.
    EXPECT_EQ(tokenizeSfz("<control> octave_offset=1 note_offset=-2 <region> sample=a.wav")[0].noteShift, 10);
}

TEST(SfzBank, NoteNames)
{
    // Octave -1 starts at note 0, so c4 is (4 + 1) * 12 = 60, f#3 is 4 * 12 + 6 = 54 and eb2 is 3
    // * 12 + 3 = 39. Surrounding spaces are ignored, and -1 stands for text that is no note as
    // well as for a literal -1.
    const std::vector<std::pair<const char*, int>> cases = { { "c4", 60 },  { "C4", 60 },  { "c-1", 0 }, { "a4", 69 },
                                                             { "f#3", 54 }, { "eb2", 39 }, { "60", 60 }, { " 61 ", 61 },
                                                             { "-1", -1 },  { "h4", -1 },  { "c", -1 },  { "", -1 },
                                                             { "cx4", -1 } };
    for (const auto& [text, note] : cases)
        EXPECT_EQ(parseSfzNote(text), note) << text;
}

TEST(SfzBank, RegionOpcodesBecomeZoneValues)
{
    const juce::File base("/banks/x");
    // Runs one region through the tokenizer and regionToZone(). The emptiness test comes first so
    // that tokens[0] is not read when nothing was tokenized; the returned region is then
    // default-constructed and the flag false.
    auto region = [&base](const char* text, int shift = 0) {
        const auto tokens = tokenizeSfz(text);
        SfzRegion r;
        const bool playable = ! tokens.empty() && regionToZone(tokens[0].opcodes, base, shift, r);
        return std::make_pair(playable, r);
    };
    EXPECT_FALSE(region("<region> sample=a.wav trigger=release").first);
    EXPECT_FALSE(region("<region> sample=a.wav trigger=Release_Key").first);
    EXPECT_FALSE(region("<region> sample=a.wav seq_position=2").first);
    EXPECT_FALSE(region("<region> sample=a.wav lorand=0.5").first);
    EXPECT_FALSE(region("<region> sample=*sine").first);
    EXPECT_FALSE(region("<region> lokey=60").first);
    EXPECT_FALSE(region("<region> sample=a.wav lokey=70 hikey=60").first);
    EXPECT_FALSE(region("<region> sample=a.wav lokey=zz").first); // not read as the full keyboard
    EXPECT_FALSE(region("<region> sample=a.wav hikey=-1").first);

    // default_path is put before the sample name, backslashes become slashes and the result
    // resolves against the base: /banks/x/../s/sub/a.wav is /banks/s/sub/a.wav. The shift of 12
    // moves the low key 60 to 72, c5 (72) to 84 and the key centre 62 to 74.
    auto [ok, r] = region("<region> sample=sub\\a.wav default_path=../s/ lokey=60 hikey=c5 pitch_keycenter=62", 12);
    ASSERT_TRUE(ok);
    EXPECT_EQ(r.path, "/banks/s/sub/a.wav");
    EXPECT_EQ(r.zone.loKey, 72);
    EXPECT_EQ(r.zone.hiKey, 84);
    EXPECT_EQ(r.zone.rootKey, 74);
    EXPECT_EQ(region("<region> sample=a.wav", 12).second.zone.loKey, 0); // an absent lokey is not shifted

    // Attenuation and sustain are in tenths of a decibel below full level. Half amplitude is 20 *
    // log10(2) = 6.0206 dB, hence 60.206, and silence is held at the finite value 1440. Pan is
    // halved from -100..100 to -50..50 after clamping, so 300 gives 50.
    struct Level
    {
        const char* text;
        float attenuation, sustain, pan;
    };
    for (const auto& c : std::vector<Level> { { "amplitude=50", 60.206f, 0.0f, 0.0f },
                                              { "volume=-6", 60.0f, 0.0f, 0.0f },
                                              { "amplitude=0", 1440.0f, 0.0f, 0.0f },
                                              { "ampeg_sustain=0", 0.0f, 1440.0f, 0.0f },
                                              { "ampeg_sustain=50", 0.0f, 60.206f, 0.0f },
                                              { "ampeg_sustain=-1", 0.0f, 1440.0f, 0.0f },
                                              { "pan=-100", 0.0f, 0.0f, -50.0f },
                                              { "pan=300", 0.0f, 0.0f, 50.0f } })
    {
        SCOPED_TRACE(c.text);
        const auto z = region((juce::String("<region> sample=a.wav ") + c.text).toRawUTF8()).second.zone;
        EXPECT_NEAR(z.attenuation, c.attenuation, 0.01f);
        EXPECT_NEAR(z.sustain, c.sustain, 0.01f);
        EXPECT_FLOAT_EQ(z.pan, c.pan);
    }
    // A release of 0.0001 s is raised to the 0.015 s minimum and a negative decay becomes 0, while
    // an attack in range passes unchanged.
    const auto env = region("<region> sample=a.wav ampeg_attack=0.2 ampeg_release=0.0001 ampeg_decay=-1").second.zone;
    EXPECT_FLOAT_EQ(env.attack, 0.2f);
    EXPECT_FLOAT_EQ(env.release, 0.015f);
    EXPECT_FLOAT_EQ(env.decay, 0.0f);
}

TEST(SfzBank, PreprocessorDefinesIncludesAndCycles)
{
    const auto folder = scratchFolder("pre");
    // $V is a prefix of $VOL, so the longer name has to win: volume=$VOL must give -3 and not 0.5
    // followed by OL. The region also starts on the line where a block comment closes.
    writeText(folder.getChildFile("main.sfz"),
              "#define $V 0.5\n#define $VOL -3\n/* a\nblock */ <region> sample=a.wav "
              "volume=$VOL // comment\n#include \"inc/part.sfz\"\n<region> sample=c.wav tune=$V");
    // One include leads back to the file being read and the other names a file that doesn't exist.
    // Both add nothing, which leaves a.wav, b.wav and c.wav.
    writeText(folder.getChildFile("inc/part.sfz"), "<region> sample=b.wav\n#include \"../main.sfz\"\n#include \"missing.sfz\"");

    // The map is passed by reference and collects the defines, so each independent run gets a
    // fresh one. The last argument is the include depth to start from.
    std::map<juce::String, juce::String> defines;
    const auto text = preprocessSfz(folder.getChildFile("main.sfz"), defines, 0);
    const auto regions = tokenizeSfz(text);
    ASSERT_EQ(regions.size(), 3u); // the include back to main.sfz is refused
    EXPECT_EQ(regions[0].opcodes.at("volume"), "-3");
    EXPECT_EQ(regions[1].opcodes.at("sample"), "b.wav");
    EXPECT_EQ(regions[2].opcodes.at("tune"), "0.5");

    // Sample paths of included regions resolve against the .sfz file that includes them.
    const auto parsed = parseSfzFile(folder.getChildFile("main.sfz"));
    ASSERT_EQ(parsed.size(), 3u);
    EXPECT_EQ(juce::File(parsed[1].path), folder.getChildFile("b.wav"));

    // A chain deeper than 8 includes stops there.
    for (int i = 0; i < 12; ++i)
        writeText(folder.getChildFile("d" + juce::String(i) + ".sfz"),
                  "<region> sample=x" + juce::String(i) + ".wav\n#include \"d" + juce::String(i + 1) + ".sfz\"");
    // The starting file d0 plus 8 nested includes, d1 to d8, give one region each, hence 9.
    EXPECT_EQ(parseSfzFile(folder.getChildFile("d0.sfz")).size(), 9u);

    // A define that would blow the text up is capped.
    juce::String bomb = "#define $A aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\n";
    // Each line uses the define 16 times, which makes 320000 uses in one file, and bombs.sfz
    // includes that file three times. The limit has to hold for the joined text, not only for a
    // single file.
    for (int i = 0; i < 20000; ++i)
        bomb += "$A$A$A$A$A$A$A$A$A$A$A$A$A$A$A$A\n";
    writeText(folder.getChildFile("bomb.sfz"), bomb);
    for (int i = 0; i < 4; ++i)
        writeText(folder.getChildFile("bombs.sfz"), "#include \"bomb.sfz\"\n#include \"bomb.sfz\"\n#include \"bomb.sfz\"\n");
    std::map<juce::String, juce::String> d2;
    EXPECT_LE(preprocessSfz(folder.getChildFile("bombs.sfz"), d2, 0).length(), SfzLimits::maxPreprocessedChars);

    // Hostile texts are cut down while they are read, not after: the reader stays within a memory
    // and time limit far below what the uncut text would take.
    struct Bomb
    {
        const char* name;
        juce::String text;
        // The result may be cut at a length the test doesn't fix, so only its beginning is
        // compared.
        const char* startsWith;
    };
    // The first text would expand to 40000 * 100000 = 4 billion characters, far beyond the memory
    // limit. The second is only 1.6 million characters long, but copying the remaining text once
    // per comment would move about 400000 * 800000 characters, which is what the time limit
    // catches.
    const std::vector<Bomb> bombs = {
        { "one line of defines",
          "#define $B " + juce::String::repeatedString("b", 100000)
              + "\n<region> sample=a.wav x=" + juce::String::repeatedString("$B", 40000) + "\n",
          "<region> sample=a.wav x=bbb" },
        { "many block comments", "<region> sample=a.wav " + juce::String::repeatedString("/**/", 400000) + "x=1\n",
          "<region> sample=a.wav x=1" },
    };
    for (const auto& b : bombs)
    {
        SCOPED_TRACE(b.name);
        writeText(folder.getChildFile("hostile.sfz"), b.text);
        EXPECT_TRUE(finishesWithinLimits([&] {
            std::map<juce::String, juce::String> d3;
            return preprocessSfz(folder.getChildFile("hostile.sfz"), d3, 0).startsWith(b.startsWith);
        }));
    }
}

TEST(SfzBank, FolderScanOrderNamesAndLinks)
{
    const auto folder = scratchFolder("scan");
    // The regions name the WAV by its full path, so the same text works from the top folder, the
    // subfolder and the folders made later in this test.
    const auto wav = writeWav(folder.getChildFile("s.wav"), countingFrames(100));
    const juce::String region = "<region> sample=" + wav.getFullPathName();
    writeText(folder.getChildFile("c.sfz"), region);
    writeText(folder.getChildFile("B.SFZ"), region);
    writeText(folder.getChildFile("a/x.sfz"), region);
    // Its single region is triggered on release and so not playable, which keeps this file out of
    // the preset list.
    writeText(folder.getChildFile("empty.sfz"), "<region> trigger=release sample=a.wav");
    const auto outside = scratchFolder("outside");
    writeText(outside.getChildFile("linked.sfz"), region);
    // A linked folder and a linked file both point at a playable .sfz outside the scanned folder.
    // Neither may appear among the presets, so the scan stays inside the folder and can't be led
    // into a loop by links.
    ASSERT_EQ(symlink(outside.getFullPathName().toRawUTF8(), folder.getChildFile("link").getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ(symlink(outside.getChildFile("linked.sfz").getFullPathName().toRawUTF8(),
                      folder.getChildFile("l.sfz").getFullPathName().toRawUTF8()),
              0);
    // Opening a FIFO for reading normally blocks until a writer appears, so a scan that tried to
    // read this entry would hang the test.
    ASSERT_EQ(mkfifo(folder.getChildFile("pipe.sfz").getFullPathName().toRawUTF8(), 0600), 0);

    SF2File bank;
    juce::String error;
    ASSERT_TRUE(bank.load(folder, error)) << error;
    ASSERT_EQ(bank.presets.size(), 3u);
    // Names are paths relative to the folder without their extension, sorted regardless of case. A
    // plain byte order would put B before a/x.
    EXPECT_EQ(bank.presets[0].name, "a/x");
    EXPECT_EQ(bank.presets[1].name, "B");
    EXPECT_EQ(bank.presets[2].name, "c");
    EXPECT_EQ(bank.presets[2].program, 2);
    EXPECT_TRUE(bank.getZones(0).empty()); // nothing decoded before the preset is loaded
    EXPECT_TRUE(bank.loadPreset(0));
    EXPECT_EQ(bank.getZones(0).size(), 1u);
    EXPECT_FALSE(bank.loadPreset(3));

    // 129 files: the 129th preset is bank 1, program 0.
    const auto many = scratchFolder("many");
    // The zero-padded numbers make name order equal to creation order, so index 128 is p128.
    // Presets fill 128 programs per bank: 128 / 128 = 1, remainder 0.
    for (int i = 0; i < 129; ++i)
        writeText(many.getChildFile(juce::String::formatted("p%03d.sfz", i)), region);
    SF2File big;
    ASSERT_TRUE(big.load(many, error));
    EXPECT_EQ(big.presets[128].bank, 1);
    EXPECT_EQ(big.presets[128].program, 0);

    // A folder without .sfz files and one whose files hold nothing playable give different
    // messages, both compared word for word because load() hands them to the caller as its error
    // text.
    EXPECT_FALSE(bank.load(scratchFolder("none"), error));
    EXPECT_EQ(error, "La carpeta no tiene ningún .sfz.");
    const auto onlyUnplayable = scratchFolder("unplayable");
    writeText(onlyUnplayable.getChildFile("u.sfz"), "<region> sample=*sine");
    EXPECT_FALSE(bank.load(onlyUnplayable, error));
    EXPECT_EQ(error, "El banco SFZ no tiene ninguna región que se pueda tocar.");
}

TEST(SfzBank, SampleLoadingLoopsAndLimits)
{
    const auto folder = scratchFolder("load");
    // The WAV stores the last frame of the loop, 899, while a zone stores the first frame after
    // it, so the cases below expect 900.
    WavOptions looped;
    looped.loopStart = 100;
    looped.loopEnd = 899; // inclusive
    writeWav(folder.getChildFile("loop.wav"), countingFrames(2000), looped);
    // Two unequal channels show how stereo is reduced to one: (10000 - 2000) / 2 = 4000. Taking
    // only one channel would give 10000 or -2000.
    std::vector<std::int16_t> stereo;
    for (int i = 0; i < 100; ++i)
    {
        stereo.push_back(10000);
        stereo.push_back(-2000);
    }
    WavOptions two;
    two.channels = 2;
    two.rate = 22050;
    writeWav(folder.getChildFile("stereo.wav"), stereo, two);
    WavOptions lying;
    lying.claimedFrames = 1000000000; // the header claims far more than the file holds
    writeWav(folder.getChildFile("lying.wav"), countingFrames(1500), lying);
    ASSERT_EQ(mkfifo(folder.getChildFile("fifo.wav").getFullPathName().toRawUTF8(), 0600), 0);

    // The expected values are relative to the first frame kept. A loopMode of 0 means no loop, 1 a
    // continuous loop and 3 a loop held only while the note is sustained.
    struct Case
    {
        const char* region;
        int length, loopStart, loopEnd, loopMode;
        bool oneShot;
    };
    // With offset=50 the length is 2000 - 50 = 1950 and the loop moves from 100..900 to 50..850. A
    // loop_end opcode is inclusive too, so 19 becomes 20. A loop end of 2500 lies past the 2000
    // frames and drops the loop altogether.
    const std::vector<Case> cases = {
        { "sample=loop.wav", 2000, 100, 900, 1, false }, // the file's loop, loop_end inclusive
        { "sample=loop.wav loop_mode=no_loop", 2000, 0, 0, 0, false },
        { "sample=loop.wav loop_mode=loop_sustain loop_start=10 loop_end=19", 2000, 10, 20, 3, false },
        { "sample=loop.wav loopmode=loop_continuous offset=50", 1950, 50, 850, 1, false },
        { "sample=loop.wav offset=1000 end=500", 1, 0, 0, 0, false }, // the single frame 1000
        { "sample=loop.wav loop_mode=loop_continuous loop_start=1990 loop_end=2500", 2000, 0, 0, 0, false },
        { "sample=loop.wav loop_mode=one_shot", 2000, 0, 0, 0, true },
        { "sample=lying.wav", 1500, 0, 0, 0, false }, // capped to what the file holds
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.region);
        const auto bank = loadSfz(writeText(folder.getChildFile("t.sfz"), juce::String("<region> ") + c.region));
        ASSERT_EQ(bank->getZones(0).size(), 1u);
        const auto& z = bank->getZones(0)[0];
        EXPECT_EQ(z.length, c.length);
        EXPECT_EQ(z.loopStart, c.loopStart);
        EXPECT_EQ(z.loopEnd, c.loopEnd);
        EXPECT_EQ(z.loopMode, c.loopMode);
        EXPECT_EQ(z.oneShot, c.oneShot);
    }
    {
        const auto bank = loadSfz(writeText(folder.getChildFile("t.sfz"), "<region> sample=loop.wav offset=1000 end=500"));
        // The value equals the source frame number, which proves that the one remaining frame is
        // frame 1000, not frame 500 or 0.
        EXPECT_EQ(bank->getZones(0)[0].data[0], 1000);
    }
    {
        const auto bank = loadSfz(writeText(folder.getChildFile("t.sfz"), "<region> sample=stereo.wav"));
        const auto& z = bank->getZones(0)[0];
        EXPECT_DOUBLE_EQ(z.sampleRate, 22050.0);
        // A tolerance of one step leaves room for rounding when the average is converted back.
        EXPECT_NEAR(z.data[0], 4000, 1); // both channels averaged
    }
    // Unreadable samples (a FIFO, a missing file) leave their regions silent; the preset still loads.
    const auto bank = loadSfz(writeText(folder.getChildFile("t.sfz"),
                                        "<region> sample=fifo.wav\n<region> sample=missing.wav\n<region> sample=loop.wav"));
    // Of the three regions only loop.wav yields a zone; the others are left out rather than kept
    // as empty zones.
    EXPECT_EQ(bank->getZones(0).size(), 1u);
}

TEST(SfzBank, HostileNumbersAreClampedBeforeConversion)
{
    // Values far outside every integer type: each once made a conversion or an octave
    // computation undefined. Now they are brought into range first.
    EXPECT_EQ(parseSfzNote("c429496729"), 1000000) << "a huge octave stays a huge, out-of-range note";
    EXPECT_EQ(parseSfzNote("c-429496729"), -1000000);
    EXPECT_EQ(parseSfzNote("99999999999999999999"), 1000000);

    const auto folder = scratchFolder("hostile-numbers");
    writeWav(folder.getChildFile("s.wav"), countingFrames(100));
    struct Case
    {
        const char* control;
        const char* region;
        int loKey, hiKey, loVel, hiVel;
    };
    // Values are clamped to 0..127 after the shift: lovel=12555600000 becomes 127 and meets the
    // default hivel of 127. In the offset case the octave part outweighs the negative note offset,
    // so keys 10 and 20 both end at 127.
    const std::vector<Case> cases = {
        { "", "lovel=12555600000", 0, 127, 127, 127 },
        { "", "lovel=-12555600000 hivel=12555600000", 0, 127, 0, 127 },
        { "", "key=c429496729", 127, 127, 0, 127 },
        { "", "lokey=0 hikey=c429496729", 0, 127, 0, 127 },
        { "octave_offset=999999999999 note_offset=-99999999999", "lokey=10 hikey=20", 127, 127, 0, 127 },
        { "", "transpose=1e300 tune=-1e300 pan=1e300 volume=-1e300 pitch_keytrack=1e300 ampeg_release=1e300", 0, 127, 0, 127 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.region);
        const auto sfz = writeText(folder.getChildFile("t.sfz"),
                                   juce::String("<control> ") + c.control + "\n<region> sample=s.wav " + c.region);
        // Parsing alone is enough here, since the key, velocity and level values are set without
        // decoding the sample.
        const auto regions = parseSfzFile(sfz);
        ASSERT_EQ(regions.size(), 1u);
        const auto& z = regions[0].zone;
        EXPECT_EQ(z.loKey, c.loKey);
        EXPECT_EQ(z.hiKey, c.hiKey);
        EXPECT_EQ(z.loVel, c.loVel);
        EXPECT_EQ(z.hiVel, c.hiVel);
        // 1e300 doesn't fit in a float, so an unclamped conversion would leave an infinity in the
        // zone.
        EXPECT_TRUE(std::isfinite(z.attenuation) && std::isfinite(z.pan) && std::isfinite(z.release));
    }
}

TEST(SfzBank, ASampleHeaderClaimingGigabytesIsNotBelieved)
{
    // 96 bytes of WAV whose chunks claim 2.5 GB: the sample is refused (or read as what the
    // file holds) without the decoder ever asking for the memory, here capped at 1 GiB more.
    const auto folder = scratchFolder("claims");
    // Builds a WAV with an extra chunk between the format and the data. The sizes add up to 12 +
    // 24 + 36 + 24 = 96 bytes, and the RIFF size field holds 96 - 8 = 88. Only the extra chunk's
    // size is false: it really carries 14 shorts, 28 bytes.
    auto wav = [](const char* chunkId, std::uint32_t claimed) {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out(b, false);
        out.write("RIFF", 4);
        out.writeInt(88);
        out.write("WAVE", 4);
        out.write("fmt ", 4);
        out.writeInt(16);
        out.writeShort(1); // PCM
        out.writeShort(1); // mono
        out.writeInt(44100);
        out.writeInt(88200);
        out.writeShort(2);
        out.writeShort(16);
        out.write(chunkId, 4);
        out.writeInt((int) claimed);
        for (int i = 0; i < 14; ++i)
            out.writeShort((short) (i * 100));
        out.write("data", 4);
        out.writeInt(16);
        for (int i = 0; i < 8; ++i)
            out.writeShort((short) (i * 1000));
        // The stream may have grown the block beyond what was written; flushing trims it, so
        // getSize() gives the true length.
        out.flush();
        return b;
    };
    // Larger than 2147483647, so it also covers readers that hold chunk sizes in a signed 32-bit
    // integer, where it turns negative.
    const std::uint32_t claim = 2500000000u;
    for (const char* chunk : { "smpl", "LIST", "bext", "cue ", "acid", "data" })
    {
        SCOPED_TRACE(chunk);
        const auto bytes = wav(chunk, claim);
        ASSERT_EQ(bytes.getSize(), 96u);
        ASSERT_TRUE(folder.getChildFile("claim.wav").replaceWithData(bytes.getData(), bytes.getSize()));
        const auto sfz = writeText(folder.getChildFile("t.sfz"), "<region> sample=claim.wav");
        EXPECT_TRUE(finishesWithinLimits([&] {
            SF2File bank;
            juce::String error;
            if (! bank.load(sfz, error))
                return false;
            bank.loadPreset(0);
            for (const auto& z : bank.getZones(0))
                if (z.length > 48)
                    return false; // never more frames than the file holds
            return true;
        }));
    }
}
