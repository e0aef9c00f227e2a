/*
 * Checks the pitch and rhythm networks along their whole path, from input vectors through output
 * probabilities to the steps and bar rhythms sampled from them. The forward passes are compared
 * with those of the Python training tool, started as a child process on the committed weights. The
 * samplers are judged by counts: helpers build a context, draw many times from a generator with a
 * fixed seed and tally the results, so a test sees the same draws on each run. The last test runs
 * the training tool twice and compares the sources it writes.
 */
#include "engine/MelodyNetworks.h"

#include "engine/LearnedStyleModel.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>

using namespace engine;

namespace
{
// Runs a command through the shell and returns all it writes to standard output. The status comes
// from pclose and is 0 only if the command ended with exit code 0; it is -1 if no pipe could be
// opened.
std::string runCommand(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
    {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    // Reads to the end before pclose, since closing a pipe that the command is still filling could
    // end it early.
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

const std::string tool = std::string(TESSARAN_SOURCE_DIR) + "/tools/train_melody_networks.py";
const std::string weightsSource = std::string(TESSARAN_SOURCE_DIR) + "/engine/NetworkWeights.cpp";

/** The probabilities that the training tool's numpy forward pass computes
    from the committed weight source. */
template <size_t n, size_t inputs>
std::array<double, n> referenceForward(const char* kind, const std::array<float, inputs>& x)
{
    std::ostringstream command;
    // Nine significant digits bring a finite float back unchanged, so the tool computes on the
    // same inputs as the C++ pass.
    command.precision(9);
    command << TESSARAN_PYTHON << " " << tool << " --out " << weightsSource << " --forward " << kind;
    for (float v : x)
        command << " " << v;
    int status = 0;
    std::istringstream out(runCommand(command.str(), status));
    EXPECT_EQ(status, 0);
    // Starts at zero, so a number the tool failed to print is compared as 0 and not as an unset
    // value.
    std::array<double, n> p {};
    for (double& v : p)
        out >> v;
    return p;
}

// A file that can't be opened reads as an empty string, so a comparison of two files needs a size
// check as well.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The context holds a pointer to the style, so the model must outlive it. Base pitch and previous
// pitch are both 72, the first degree of the major scale listed here.
PitchSamplerContext samplerContext(const LearnedStyleModel& style, double aleatoriedad = 1.0, double pasosSaltos = 0.7)
{
    PitchSamplerContext c;
    c.walk.degrees = { 0, 2, 4, 5, 7, 9, 11 };
    c.walk.basePitch = 72;
    c.aleatoriedad = aleatoriedad;
    c.pasosSaltos = pasosSaltos;
    c.pitch.previousPitch = 72;
    c.style = &style;
    return c;
}

// Each call seeds a new generator, so contexts drawn with the same seed start from the same random
// stream. Only steps drawn at least once get a key, which makes the size of the map the number of
// distinct steps.
std::map<int, int> drawSteps(const PitchSamplerContext& c, int draws, bool leap, int direction, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::map<int, int> counts;
    for (int i = 0; i < draws; ++i)
        ++counts[sampleNextPitch(c, generator, 0, leap, direction)];
    return counts;
}
}

TEST(MelodyNetworks, RandomUnitFromTwoOutputs)
{
    std::mt19937 generator; // default seed 5489: outputs 3499211612, 581869302
    // The second output supplies the high 32 bits, moved up by 2^21 = 2097152, and the first its
    // top 21 bits (divided by 2^11 = 2048). Over 2^53 this gives about 581869302 / 2^32 = 0.1355,
    // and at most (2^53 - 1) / 2^53, so 1.0 is never reached.
    EXPECT_DOUBLE_EQ(randomUnit(generator), (581869302.0 * 2097152.0 + std::floor(3499211612.0 / 2048.0)) / 9007199254740992.0);
    std::mt19937 again;
    EXPECT_DOUBLE_EQ(randomUnit(again), 0.13547700429678045);
    std::mt19937 more(1);
    for (int i = 0; i < 10000; ++i)
    {
        const double u = randomUnit(more);
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

TEST(MelodyNetworks, NetworkInputs)
{
    PitchContext c;
    c.ppq = 960;
    c.lastInterval = 15;
    c.intervalBefore = -3;
    c.previousPitch = 64;
    c.tonic = 2;
    c.minorLike = true;
    c.position = 1440;
    c.duration = 1920;
    const auto x = pitchNetworkInputs(c);
    // The intervals fit (v + 12) / 24 with a cap at 1: 15 gives 1 and -3 gives 9 / 24 = 0.375.
    // Pitch class (64 - 2) mod 12 = 2 sets index 2 + 2 = 4. At 960 ppq the position is 1.5
    // quarters of four, 0.375, and the duration two of four, 0.5.
    const std::array<float, 19> expected = {
        1.0f, 0.375f, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0.375f, 0, 0.5f, static_cast<float>(16.0 / 48.0)
    };
    EXPECT_EQ(x, expected);

    c.ppq = 480;
    c.previousPitch = 30; // below the tonic, at the low clamp
    c.position = 2400;    // one bar and a quarter: wraps at a 4/4 bar
    c.duration = 5000;
    // 2400 ticks at 480 ppq are five quarters, which wrap to one of four, 0.25. The duration of
    // more than ten quarters is capped at 1.
    const auto y = pitchNetworkInputs(c);
    EXPECT_EQ(y[2 + 4], 1.0f); // (30 - 2) mod 12 = 4
    EXPECT_EQ(y[15], 0.25f);
    EXPECT_EQ(y[16], 1.0f);
    EXPECT_EQ(y[17], 1.0f);
    EXPECT_EQ(y[18], 0.0f);

    const auto r = rhythmNetworkInputs({ 480, 1920 }, 960, 240, 700);
    // The two earlier durations are one-hot classes in groups of five: 240 is class 1 at index 1,
    // 700 is class 3 at index 5 + 3 = 8. The last input is the rest of the bar over four quarters:
    // 960 / 1920 = 0.5 here, and 4800 / 1920 = 2.5 below.
    const std::array<float, 14> rExpected = { 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0.5f, 1, 0, 0.5f };
    EXPECT_EQ(r, rExpected);
    const auto atStart = rhythmNetworkInputs({ 480, 4800 }, 0, 480, 480);
    EXPECT_EQ(atStart[12], 1.0f);
    EXPECT_EQ(atStart[13], 2.5f); // the rest of the bar is not capped
}

TEST(MelodyNetworks, NetworkDurationClasses)
{
    // The upper limits belong to their class: 150 is still class 0 and 151 is class 1. They scale
    // with the resolution, so 240 at 960 ppq counts like 120 at 480. A resolution of zero must
    // still give a class.
    const std::tuple<int, int, int> table[] = { { 150, 480, 0 },  { 151, 480, 1 },  { 300, 480, 1 }, { 600, 480, 2 },
                                                { 1200, 480, 3 }, { 1201, 480, 4 }, { 240, 960, 0 }, { 1200, 960, 2 },
                                                { 1, 0, 2 },      { 0, 480, 0 } };
    for (auto [duration, ppq, cls] : table)
        EXPECT_EQ(networkDurationClass(duration, ppq), cls) << duration << " at " << ppq;
}

TEST(MelodyNetworks, ForwardPassesMatchTheTrainingToolsOwn)
{
    PitchContext a;
    PitchContext b;
    b.lastInterval = 9;
    b.intervalBefore = -2;
    b.previousPitch = 79;
    b.tonic = 7;
    b.minorLike = true;
    b.position = 720;
    b.duration = 240;
    for (const PitchContext& c : { a, b })
    {
        // This reference points to storage that the next run reuses, so it is read out before the
        // loop goes on to the other context.
        const auto& p = runPitchNetwork(c);
        const auto reference = referenceForward<25>("pitch", pitchNetworkInputs(c));
        double sum = 0;
        for (size_t i = 0; i < p.size(); ++i)
        {
            // The tolerance leaves room for rounding differences between the two float
            // computations; the sum of 25 values gets a wider one.
            EXPECT_NEAR(p[i], reference[i], 2e-6) << i;
            EXPECT_GT(p[i], 0.0f);
            sum += p[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-5);
    }
    const RhythmContext r { 480, 1440 };
    for (auto [position, previous, before] : { std::tuple<int, int, int> { 0, 480, 480 }, { 720, 240, 480 } })
    {
        const auto& p = runRhythmNetwork(r, position, previous, before);
        const auto reference = referenceForward<5>("rhythm", rhythmNetworkInputs(r, position, previous, before));
        for (size_t i = 0; i < p.size(); ++i)
            EXPECT_NEAR(p[i], reference[i], 2e-6) << i;
    }
}

TEST(MelodyNetworks, OutputsLiveInOneArrayPerThread)
{
    PitchContext c;
    const auto* first = &runPitchNetwork(c);
    c.lastInterval = 5;
    // The same address for different inputs means that a second run replaces the first result. A
    // caller that needs both must copy the first.
    EXPECT_EQ(first, &runPitchNetwork(c));
}

TEST(MelodyNetworks, LeapRecoveryKeepsOnlyStepsBack)
{
    LearnedStyleModel empty;
    struct Case
    {
        int direction;
        std::vector<int> allowed;
    };
    // Direction 0 permits small steps both ways and the repeat. The test rejects steps outside the
    // list but doesn't demand that each listed step occurs.
    const Case cases[] = { { -1, { -1, -2 } }, { 1, { 1, 2 } }, { 0, { -2, -1, 0, 1, 2 } } };
    for (double randomness : { 0.0, 1.0 })
        for (const Case& c : cases)
            for (auto [step, count] : drawSteps(samplerContext(empty, randomness), 3000, true, c.direction))
                EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), step), c.allowed.end())
                    << "step " << step << " drawn " << count << " times, direction " << c.direction;
}

TEST(MelodyNetworks, StepsAgainstLeapsSetsTheShareOfLeaps)
{
    LearnedStyleModel empty;
    auto leapShare = [&](double pasosSaltos) {
        int leaps = 0;
        const int draws = 6000;
        for (auto [step, count] : drawSteps(samplerContext(empty, 1.0, pasosSaltos), draws, false, 0))
            leaps += std::abs(step) >= 3 ? count : 0;
        return static_cast<double>(leaps) / draws;
    };
    // The three shares lie on one line: 0.35 - 0.30 * 0.7 = 0.14. With 6000 draws the standard
    // deviation at 0.14 is about 0.0045, so the tolerance of 0.03 is far wider than chance.
    const double many = leapShare(0.0), few = leapShare(1.0), usual = leapShare(0.7);
    // Without the factor's clamps the leaps get 35 %, 5 % and 14 % of the weight.
    EXPECT_NEAR(few, 0.05, 0.02);
    EXPECT_NEAR(usual, 0.14, 0.03);
    EXPECT_GT(many, 0.2);
    EXPECT_LE(many, 0.37);
}

TEST(MelodyNetworks, LowRandomnessFavoursTheLikeliestStep)
{
    LearnedStyleModel empty;
    const auto sharp = drawSteps(samplerContext(empty, 0.0), 4000, false, 0);
    const auto loose = drawSteps(samplerContext(empty, 1.0), 4000, false, 0);
    auto largest = [](const std::map<int, int>& m) {
        int best = 0;
        for (auto [step, count] : m)
            best = std::max(best, count);
        return best;
    };
    EXPECT_GT(largest(sharp), largest(loose));
    EXPECT_LT(sharp.size(), loose.size());
    EXPECT_EQ(sharp.count(0) + loose.count(0), 0u); // the repeat keeps a weight of 1e-9 only
}

TEST(MelodyNetworks, LearnedIntervalsAreBlendedIn)
{
    LearnedStyleModel empty, descending;
    // Every pitch class learned to move down a semitone.
    NoteList line;
    // The line falls from 100 to 41 and then starts again, so 393 of its 399 intervals are -1 and
    // six are jumps back up. Sixty semitones pass through every pitch class five times.
    for (int i = 0; i < 400; ++i)
    {
        Note n;
        n.pitch = 100 - i % 60;
        n.start = i * 480;
        n.duration = 480;
        line.push_back(n);
    }
    descending.learn(line, 480);
    ASSERT_DOUBLE_EQ(descending.weight(), 0.6);
    // From C, a step down is B (a semitone) and a step up is D (a whole tone).
    auto downOverUp = [](const std::map<int, int>& m) { return static_cast<double>(m.at(-1)) / m.at(1); };
    const double plain = downOverUp(drawSteps(samplerContext(empty), 4000, false, 0));
    const double learned = downOverUp(drawSteps(samplerContext(descending), 4000, false, 0));
    EXPECT_GT(learned, plain * 1.5);
}

TEST(MelodyNetworks, BarRhythms)
{
    LearnedStyleModel empty;
    struct Case
    {
        const char* what;
        int barLength;
        std::vector<int> values;
        int unit;
        int expectedSum; // -1: any sum up to the bar
    };
    // Values that are not positive or not multiples of the unit must never be drawn, so with unit
    // 480 only 480 remains of the fifth list. In 5/8 no sum of 480 and 960 reaches 1200, hence the
    // open sum; a bar shorter than every value stays empty.
    const Case cases[] = {
        { "3/4 of halves and quarters", 1440, { 960, 480 }, 480, 1440 },
        { "4/4 dense", 1920, { 120, 240, 480, 960 }, 120, 1920 },
        { "bar shorter than every value", 240, { 960, 480 }, 480, 0 },
        { "5/8 of halves and quarters", 1200, { 960, 480 }, 480, -1 },
        { "values off the unit", 1920, { 120, 240, 240, 480 }, 480, 1920 },
        { "zero unit and zero value", 1920, { 0, 480, 960 }, 0, 1920 },
        { "negative values", 1920, { -480, 480 }, 480, 1920 },
    };
    for (const Case& c : cases)
        for (bool cadence : { false, true })
            for (unsigned seed = 1; seed <= 40; ++seed)
            {
                RhythmSamplerContext context;
                context.barLength = c.barLength;
                context.values = c.values;
                context.unit = c.unit;
                context.rhythm = { 480, c.barLength };
                context.style = &empty;
                std::mt19937 generator(seed);
                const auto bar = sampleRhythm(context, generator, cadence);
                const int sum = std::accumulate(bar.begin(), bar.end(), 0);
                if (c.expectedSum >= 0)
                {
                    EXPECT_EQ(sum, c.expectedSum) << c.what;
                }
                EXPECT_LE(sum, c.barLength) << c.what;
                for (int v : bar)
                {
                    EXPECT_GT(v, 0) << c.what;
                    // The lower limit of 1 avoids a division by zero in the case with unit 0,
                    // where any value then passes.
                    EXPECT_EQ(v % std::max(1, c.unit), 0) << c.what;
                    EXPECT_NE(std::find(c.values.begin(), c.values.end(), v), c.values.end()) << c.what;
                }
            }
}

TEST(MelodyNetworks, RepeatedValuesWeighMore)
{
    LearnedStyleModel empty;
    // The share is taken over the number of notes, not over their length, in 300 bars drawn from
    // one seed.
    auto shareOfSixteenths = [&](std::vector<int> values) {
        RhythmSamplerContext context;
        context.values = std::move(values);
        context.unit = 120;
        context.style = &empty;
        std::mt19937 generator(3);
        int sixteenths = 0, total = 0;
        for (int i = 0; i < 300; ++i)
            for (int v : sampleRhythm(context, generator, false))
            {
                sixteenths += v == 120 ? 1 : 0;
                ++total;
            }
        return static_cast<double>(sixteenths) / total;
    };
    EXPECT_GT(shareOfSixteenths({ 120, 120, 240, 480 }), shareOfSixteenths({ 120, 240, 480 }));
}

TEST(MelodyNetworks, TrainingToolIsReproducible)
{
    const std::string folder = testing_support::temporaryHome();
    const std::string first = folder + "/weights-a.cpp", second = folder + "/weights-b.cpp";
    for (const std::string& out : { first, second })
    {
        int status = 0;
        // Error output is merged into the log so that a failed run shows its reason in the
        // assertion message.
        const std::string log = runCommand(
            std::string(TESSARAN_PYTHON) + " " + tool + " --limit 30 --epochs 1 --out " + out + " 2>&1", status);
        ASSERT_EQ(status, 0) << log;
    }
    const std::string a = readFile(first), b = readFile(second);
    // Two missing files would both read as empty and compare equal; the size check rules that out.
    EXPECT_GT(a.size(), 100000u);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("const float pitchW1[1216]"), std::string::npos);
    EXPECT_NE(a.find("const float rhythmb3[5]"), std::string::npos);
    // The committed weights come from the full corpus, not from a quick run.
    EXPECT_NE(readFile(weightsSource), a);
}
