// The meter processor with a shared block of its own: slot claim and release,
// status words, command intake (with the values that must be refused), the
// state "Medidor", non-finite audio, and a whole calibration pass played
// through processBlock.
#include "tests/meter/MeterTestSupport.h"

#include "meter/MedidorProcessor.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <chrono>

#include <functional>

using namespace balance;

using namespace meter_test;

namespace
{
/** A meter on a block of its own, its play head and a running sample clock. */
struct Rig
{
    // Declared before the meter so that it outlives it; the meter's destructor releases its slot
    // in this block.
    TestBlock shared;
    std::unique_ptr<MedidorProcessor> meter;
    ManualPlayHead head;
    double rate;
    // Runs on across calls of play(), so several calls form one continuous performance. Blocks
    // passed to the meter directly do not advance it.
    long sample = 0;

    explicit Rig(const char* tag, double sampleRate = 48000.0, bool connected = true) : shared(tag), rate(sampleRate)
    {
        meter = std::make_unique<MedidorProcessor>(connected ? shared.block : nullptr);
        meter->setPlayHead(&head);
        meter->prepareToPlay(rate, 512);
    }
    // The head is declared after the meter and so is destroyed first; detaching it here keeps the
    // meter from holding a dangling pointer while it is torn down.
    ~Rig() { meter->setPlayHead(nullptr); }

    // Valid only for a connected rig: without a block the slot index is -1.
    MedidorSlot& slot() { return shared.block->slots[meter->getSlotIndex()]; }

    /** Plays `seconds` in blocks of `block`, each sample from `signal(seconds since start)`; the play
        head follows the clock at its tempo. Returns the last block. */
    juce::AudioBuffer<float> play(double seconds, const std::function<float(double)>& signal, int block = 512)
    {
        juce::AudioBuffer<float> buffer(2, block);
        // Only whole blocks are played, so the clock can pass the requested end. At 48 kHz, 0.02 s
        // is 960 samples, which takes two blocks of 512 and leaves the clock at 1024.
        const long end = sample + static_cast<long>(seconds * rate);
        while (sample < end)
        {
            // The position belongs to the first sample of the block. At 480 bpm, sample 48000 is
            // one second in and gives beat 8.
            head.ppq = sample / rate * head.bpm / 60.0;
            for (int i = 0; i < block; ++i)
            {
                const float v = signal((sample + i) / rate);
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            juce::MidiBuffer midi;
            meter->processBlock(buffer, midi);
            sample += block;
        }
        // processBlock works in place, so this is the meter's output and not the signal that went
        // in.
        return buffer;
    }
};

// Writes the words of a command without any check, so that values the meter must refuse can reach
// it. The sequence word comes last: the meter takes a changed sequence as a new command, so
// everything else has to be in place by then.
void sendRaw(MedidorSlot& s, float gain, float hp, float bodyHz, float bodyDb, float brightHz, float brightDb, int eq)
{
    exchangeFloat(s.pasoAlto, hp);
    exchangeFloat(s.cuerpoHz, bodyHz);
    exchangeFloat(s.cuerpoDb, bodyDb);
    exchangeFloat(s.brilloHz, brightHz);
    exchangeFloat(s.brilloDb, brightDb);
    exchangeInt(s.eqActiva, eq);
    exchangeFloat(s.commandGainDb, gain);
    incrementWord(s.commandSeq);
}

// One block is enough for the meter to look at its command words and flags. The transport stays
// where the play head was left.
void processSilence(MedidorProcessor& p, int samples = 512)
{
    juce::AudioBuffer<float> b(2, samples);
    b.clear();
    juce::MidiBuffer midi;
    p.processBlock(b, midi);
}

const float notANumber = std::numeric_limits<float>::quiet_NaN();
const float infinity = std::numeric_limits<float>::infinity();
}

TEST(MedidorProcessor, ClaimsInitialisesAndReleasesItsSlot)
{
    TestBlock shared("claim");
    ASSERT_NE(shared.block, nullptr);
    auto& s0 = shared.block->slots[0];
    // The constructor adopts the sequence number it finds as already seen, so a command meant for
    // an earlier holder of the slot is not replayed.
    exchangeWord(s0.commandSeq, 5);
    exchangeFloat(s0.commandGainDb, 12.0f); // a command already waiting is not applied
    // A leftover of an earlier holder, which claiming the slot must replace with -1000, the value
    // for no measurement.
    exchangeFloat(s0.medido, 3.0f);
    {
        // The inner scope ends the lives of both meters, so the release can be read from the block
        // afterwards.
        MedidorProcessor p(shared.block);
        ASSERT_TRUE(p.isConnected());
        EXPECT_EQ(p.getSlotIndex(), 0);
        EXPECT_EQ(p.getLastCommandSeq(), 5u);
        EXPECT_EQ(loadWord(s0.inUse), 1u);
        EXPECT_EQ(loadInt(s0.partCode), -1);
        EXPECT_EQ(loadInt(s0.parteMedida), -1);
        EXPECT_EQ(loadFloat(s0.medido), -1000.0f);
        EXPECT_EQ(loadFloat(s0.currentLufs), -200.0f);
        EXPECT_EQ(loadFloat(s0.ganancia), 0.0f);
        EXPECT_EQ(loadInt(s0.detectorState), 0);
        EXPECT_EQ(loadInt(s0.bandsValid), 0);
        EXPECT_LT(std::abs(heartbeatAge(static_cast<std::uint32_t>(nowMs()), loadWord(s0.heartbeatMs))), 5000);

        // Slot 0 is still held, so the next meter takes the next free one.
        MedidorProcessor second(shared.block);
        EXPECT_EQ(second.getSlotIndex(), 1);

        p.prepareToPlay(48000.0, 512);
        processSilence(p);
        EXPECT_EQ(p.ganancia.load(), 0.0f);

        // The heartbeat moves with the 500 ms timer.
        exchangeWord(s0.heartbeatMs, 1);
        // 700 ms is longer than one timer period, so at least one tick falls inside the wait.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(700);
        EXPECT_NE(loadWord(s0.heartbeatMs), 1u);
        exchangeWord(s0.heartbeatMs, 2); // and by hand, for programs without a message loop
        p.heartbeat();
        EXPECT_LT(std::abs(heartbeatAge(static_cast<std::uint32_t>(nowMs()), loadWord(s0.heartbeatMs))), 1000);

        // A block of no samples changes and publishes nothing.
        exchangeFloat(s0.currentLufs, 42.0f);
        processSilence(p, 0);
        EXPECT_EQ(loadFloat(s0.currentLufs), 42.0f);
    }
    // Releasing also withdraws the part code and the band flag, so a reader of the slot does not
    // take them for those of a live meter.
    EXPECT_EQ(loadWord(s0.inUse), 0u);
    EXPECT_EQ(loadInt(s0.partCode), -1);
    EXPECT_EQ(loadInt(s0.bandsValid), 0);

    // Without a block: no slot, nothing reported, still a working meter.
    MedidorProcessor alone(nullptr);
    EXPECT_FALSE(alone.isConnected());
    EXPECT_EQ(alone.getSlotIndex(), -1);
    alone.prepareToPlay(44100.0, 256);
    processSilence(alone, 256);
    // With no slot to write to, this has to return without touching shared memory.
    alone.publishStatus();
}

TEST(MedidorProcessor, CommandsAreTakenOrRefusedWhole)
{
    struct Case
    {
        const char* what;
        float gain, hp, bodyHz, bodyDb, brightHz, brightDb;
        int eq;
        bool taken;
    };
    // The accepted ranges are a gain within 24 dB either way, band gains within 6 dB, a high-pass
    // of 0 or 20 to 2000 Hz, and band frequencies of 0 or 20 Hz up to 0.45 of the sample rate. At
    // the rig's 48 kHz that top is 21600 Hz, which is taken, while 21700 is refused. A frequency
    // of 0 passes even with a band gain set.
    const Case cases[] = {
        { "a correction", -6.0f, 80.0f, 500.0f, 2.0f, 8000.0f, -1.5f, 1, true },
        { "limits", 24.0f, 2000.0f, 20.0f, -6.0f, 21600.0f, 6.0f, 1, true },
        { "lower limits", -24.0f, 20.0f, 0.0f, 6.0f, 0.0f, -6.0f, 0, true },
        { "band without frequency", 1.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 1, true },
        { "gain NaN", notANumber, 80.0f, 500.0f, 2.0f, 8000.0f, -1.5f, 1, false },
        { "gain infinite", infinity, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1, false },
        { "gain 30 dB", 30.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1, false },
        { "cuerpo +9 dB", 0.0f, 0.0f, 500.0f, 9.0f, 0.0f, 0.0f, 1, false },
        { "brillo -inf dB", 0.0f, 0.0f, 0.0f, 0.0f, 8000.0f, -infinity, 1, false },
        { "high-pass -50 Hz", 0.0f, -50.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1, false },
        { "high-pass 10 Hz", 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1, false },
        { "high-pass 2500 Hz", 0.0f, 2500.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1, false },
        { "high-pass NaN", 0.0f, notANumber, 0.0f, 0.0f, 0.0f, 0.0f, 1, false },
        { "cuerpo at 5 Hz", 0.0f, 0.0f, 5.0f, 2.0f, 0.0f, 0.0f, 1, false },
        { "cuerpo NaN Hz", 0.0f, 0.0f, notANumber, 0.0f, 0.0f, 0.0f, 1, false },
        { "brillo above 0.45 fs", 0.0f, 0.0f, 0.0f, 0.0f, 21700.0f, 2.0f, 1, false },
        { "brillo infinite Hz", 0.0f, 0.0f, 0.0f, 0.0f, infinity, 2.0f, 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new rig for each case, so no sequence number or setting carries over from the one
        // before.
        Rig rig("command");
        auto& p = *rig.meter;
        // Starting values that differ from those in the refused commands, so a partly applied
        // command would show.
        p.ganancia = 3.0f;
        p.pasoAlto = 40.0f;
        p.eqActiva = true;
        const int revision = p.eqRevision.load();
        sendRaw(rig.slot(), c.gain, c.hp, c.bodyHz, c.bodyDb, c.brightHz, c.brightDb, c.eq);
        processSilence(p);
        EXPECT_EQ(p.getLastCommandSeq(), loadWord(rig.slot().commandSeq)); // seen either way
        // The revision moves once for a command that is taken and not at all for one that is
        // refused.
        EXPECT_EQ(p.eqRevision.load(), c.taken ? revision + 1 : revision);
        if (c.taken)
        {
            // Exact comparison is right here: accepted values are stored as sent, neither clamped
            // nor rounded.
            EXPECT_EQ(p.ganancia.load(), c.gain);
            EXPECT_EQ(p.pasoAlto.load(), c.hp);
            EXPECT_EQ(p.cuerpoHz.load(), c.bodyHz);
            EXPECT_EQ(p.cuerpoDb.load(), c.bodyDb);
            EXPECT_EQ(p.brilloHz.load(), c.brightHz);
            EXPECT_EQ(p.brilloDb.load(), c.brightDb);
            EXPECT_EQ(p.eqActiva.load(), c.eq != 0);
        }
        else
        {
            // One bad word rejects the other words as well. The case with cuerpo at +9 dB carries
            // a valid gain of 0, yet the gain has to stay at 3.
            EXPECT_EQ(p.ganancia.load(), 3.0f);
            EXPECT_EQ(p.pasoAlto.load(), 40.0f);
            EXPECT_EQ(p.cuerpoDb.load(), 0.0f);
            EXPECT_TRUE(p.eqActiva.load());
        }
        // The echo words show what the meter holds; nothing in the slot is not finite.
        EXPECT_EQ(loadFloat(rig.slot().ganancia), p.ganancia.load());
        EXPECT_EQ(loadFloat(rig.slot().echoPasoAlto), p.pasoAlto.load());
        EXPECT_EQ(loadInt(rig.slot().echoEqActiva), p.eqActiva.load() ? 1 : 0);
        // Reads the slot as plain 32-bit words, so the indices depend on the layout of MedidorSlot
        // and must follow if a field moves.
        const auto* words = reinterpret_cast<const std::uint32_t*>(&rig.slot());
        for (int w : { 5, 6, 7, 48, 49, 50 }) // the meter's float words
            EXPECT_TRUE(std::isfinite(loadFloat(words[w]))) << "word " << w;
    }

    // Any change of the sequence is a new command, a step back included.
    Rig rig("sequence");
    exchangeWord(rig.slot().commandSeq, 5);
    processSilence(*rig.meter);
    exchangeFloat(rig.slot().commandGainDb, -2.0f);
    // Written after the gain, as in sendRaw. The meter tests for a different number and not for a
    // larger one, so 4 after 5 counts as new.
    exchangeWord(rig.slot().commandSeq, 4);
    processSilence(*rig.meter);
    EXPECT_EQ(rig.meter->ganancia.load(), -2.0f);
    EXPECT_EQ(rig.meter->getLastCommandSeq(), 4u);
}

TEST(MedidorProcessor, GainRampsToTheCommandAndTheMeasurementSeesTheInput)
{
    Rig rig("gain");
    // -6.0206 dB is a factor of 0.5, so the sine of 0.5 should come out at 0.25.
    sendRaw(rig.slot(), -6.0206f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1);
    const auto tone = [](double t) { return static_cast<float>(0.5 * std::sin(2.0 * pi * 997.0 * t)); };
    // Two blocks, about 21 ms, are too short for the gain to arrive; a jump straight to the target
    // would fail the next check.
    rig.play(0.02, tone);
    EXPECT_TRUE(rig.meter->getGainSmoother().isRamping());
    const auto last = rig.play(1.0, tone);
    // 512 samples hold more than ten periods of 997 Hz, so the block's largest sample is close to
    // the true peak.
    EXPECT_NEAR(last.getMagnitude(0, 0, 512), 0.25f, 0.002f);
    EXPECT_NEAR(last.getMagnitude(1, 0, 512), 0.25f, 0.002f);
    // The loudness is the input's: a stereo 997 Hz sine of 0.5 is -6.02 LUFS whatever the gain.
    EXPECT_NEAR(rig.meter->currentLufs.load(), -6.02f, 0.05f);
    // A measurement taken after the gain would read about -12.04 here, 6.02 dB lower.
    EXPECT_NEAR(loadFloat(rig.slot().currentLufs), -6.02f, 0.05f);
}

TEST(MedidorProcessor, NonFiniteSamplesNeverLeaveTheMeter)
{
    Rig rig("notANumber");
    rig.meter->ganancia = 6.0f;
    rig.meter->pasoAlto = 100.0f;
    // Direct writes to the settings bypass the command path that raises the revision, so the test
    // raises it itself.
    ++rig.meter->eqRevision;
    const auto tone = [](double t) { return static_cast<float>(0.5 * std::sin(2.0 * pi * 997.0 * t)); };
    rig.play(0.5, tone);

    juce::AudioBuffer<float> bad(2, 512);
    for (int i = 0; i < 512; ++i)
    {
        bad.setSample(0, i, tone(i / 48000.0));
        bad.setSample(1, i, tone(i / 48000.0));
    }
    // The bad samples fall at different places in the two channels, so each channel has to be
    // handled by itself.
    bad.setSample(0, 100, notANumber);
    bad.setSample(1, 200, infinity);
    bad.setSample(1, 300, -infinity);
    juce::MidiBuffer midi;
    rig.meter->processBlock(bad, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(bad.getSample(c, i))) << c << " " << i;
    EXPECT_TRUE(std::isfinite(rig.meter->currentLufs.load()));
    EXPECT_TRUE(std::isfinite(loadFloat(rig.slot().currentLufs)));
    EXPECT_NEAR(rig.meter->currentLufs.load(), -6.02f, 0.5f); // the shown level does not drop out

    // The next good blocks measure as before, and the output is the tone with its correction.
    const auto last = rig.play(1.0, tone);
    // A NaN that entered a recursive filter would feed back into every later sample, so a correct
    // level here shows that the filter states were kept free of it.
    EXPECT_NEAR(rig.meter->currentLufs.load(), -6.02f, 0.05f);
    // 6 dB is a factor of 10^(6/20) = 10^0.3, about 1.995, so the peak is near 0.998. The 100 Hz
    // high-pass hardly touches a tone at 997 Hz.
    EXPECT_NEAR(last.getMagnitude(0, 0, 512), 0.5f * std::pow(10.0f, 0.3f), 0.02f);

    // Samples so large that the correction would overflow are silenced rather than passed on.
    juce::AudioBuffer<float> huge(2, 64);
    // The largest float is about 3.4e38, so 3.0e38 is a finite input, but nearly doubling it with
    // the 6 dB gain overflows to infinity.
    for (int i = 0; i < 64; ++i)
        for (int c = 0; c < 2; ++c)
            huge.setSample(c, i, (i % 2 ? 1.0f : -1.0f) * 3.0e38f);
    rig.meter->processBlock(huge, midi);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 64; ++i)
            ASSERT_TRUE(std::isfinite(huge.getSample(c, i)));
}

TEST(MedidorProcessor, NoSampleRatePreparesNothingAndPassesAudioThrough)
{
    // NaN fails every ordered comparison, so a plain test for a rate of zero or less would let it
    // through.
    for (double rate : { 0.0, -48000.0, static_cast<double>(notANumber) })
    {
        MedidorProcessor p(nullptr);
        // A gain that would change every non-zero sample, so the exact comparison below notices if
        // it is applied without preparation.
        p.ganancia = 6.0f;
        p.prepareToPlay(rate, 512);
        EXPECT_FALSE(p.isPrepared());
        auto signal = noise(0.5, 2, 512, 4);
        const auto copy = signal;
        juce::MidiBuffer midi;
        p.processBlock(signal, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ(signal.getSample(c, i), copy.getSample(c, i));
        EXPECT_EQ(p.currentLufs.load(), -200.0f);
    }
}

TEST(MedidorProcessor, StateRoundTripAndCheckedRestore)
{
    MedidorProcessor p(nullptr);
    p.ganancia = -3.5f;
    p.parteFija = 40;
    p.parteMedida = 77;
    p.medido = -18.25f;
    p.eqActiva = false;
    p.pasoAlto = 60.0f;
    p.cuerpoHz = 450.0f;
    p.cuerpoDb = 1.5f;
    p.brilloHz = 9000.0f;
    p.brilloDb = -2.0f;
    juce::MemoryBlock saved;
    p.getStateInformation(saved);

    MedidorProcessor q(nullptr);
    const int revision = q.eqRevision.load();
    q.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MemoryBlock again;
    q.getStateInformation(again);
    // Writing, reading and writing again gives the same bytes, which pins the order and types of
    // the properties as well as their values.
    EXPECT_EQ(saved, again);
    EXPECT_EQ(q.eqRevision.load(), revision + 1);
    // The restored fixed part may differ from the current one, so the detector has to be set up
    // again.
    EXPECT_TRUE(q.needsReconfigure.load());
    EXPECT_EQ(q.parteMedida.load(), 77);
    EXPECT_EQ(q.medido.load(), -18.25f);
    const auto tree = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
    EXPECT_EQ(tree.getType().toString(), "Medidor");
    // These names are the saved format. Renaming one would make older states load as if the key
    // were missing, which leaves the default.
    const char* keys[] = { "ganancia", "parteFija", "parteMedida", "medido",   "eqActiva",
                           "pasoAlto", "cuerpoHz",  "cuerpoDb",    "brilloHz", "brilloDb" };
    ASSERT_EQ(tree.getNumProperties(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(tree.getPropertyName(i).toString(), keys[i]);

    struct Case
    {
        const char* key;
        juce::var stored;
        const char* member;
        double expected;
    };
    // Unlike a command, a stored state is repaired value by value. Finite gains and part codes are
    // clamped, with 107 = 3 x 36 - 1 as the last code, and a missing key or non-finite number
    // gives the default. A high-pass above the range becomes 2000, but one below 20 turns off, as
    // does a band frequency of 30000.
    const Case cases[] = {
        { "parteFija", 200, "parteFija", 107 },
        { "parteFija", -9, "parteFija", -1 },
        { "parteMedida", 1.0e12, "parteMedida", 107 },
        { "ganancia", {}, "ganancia", 0.0 },
        { "ganancia", 40.0, "ganancia", 24.0 },
        { "ganancia", static_cast<double>(notANumber), "ganancia", 0.0 },
        { "medido", static_cast<double>(infinity), "medido", -1000.0 },
        { "cuerpoDb", 9.0, "cuerpoDb", 6.0 },
        { "brilloDb", -static_cast<double>(infinity), "brilloDb", 0.0 },
        { "pasoAlto", 5000.0, "pasoAlto", 2000.0 },
        { "pasoAlto", -5.0, "pasoAlto", 0.0 },
        { "pasoAlto", 10.0, "pasoAlto", 0.0 },
        { "cuerpoHz", static_cast<double>(notANumber), "cuerpoHz", 0.0 },
        { "brilloHz", 30000.0, "brilloHz", 0.0 },
        { "brilloHz", 12000.0, "brilloHz", 12000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " = " + c.stored.toString().toStdString());
        // A ValueTree is a handle to shared data, so editing it without a copy would carry this
        // change into the later cases.
        auto edited = tree.createCopy();
        // An empty value in the table stands for a key that is absent from the state.
        if (c.stored.isVoid())
            edited.removeProperty(c.key, nullptr);
        else
            edited.setProperty(c.key, c.stored, nullptr);
        juce::MemoryOutputStream out;
        edited.writeToStream(out);
        MedidorProcessor r(nullptr);
        r.setStateInformation(out.getData(), static_cast<int>(out.getDataSize()));
        const std::string m = c.member;
        // A member not named in this chain falls through to brilloHz, so a case for a new one
        // needs its own branch.
        const double value = m == "parteFija"     ? r.parteFija.load()
                             : m == "parteMedida" ? r.parteMedida.load()
                             : m == "ganancia"    ? r.ganancia.load()
                             : m == "medido"      ? r.medido.load()
                             : m == "cuerpoDb"    ? r.cuerpoDb.load()
                             : m == "brilloDb"    ? r.brilloDb.load()
                             : m == "pasoAlto"    ? r.pasoAlto.load()
                             : m == "cuerpoHz"    ? r.cuerpoHz.load()
                                                  : r.brilloHz.load();
        EXPECT_EQ(value, c.expected);
        // The repaired value is what gets saved again, so a bad number does not survive into the
        // next state.
        juce::MemoryBlock written;
        r.getStateInformation(written);
        const auto back = juce::ValueTree::readFromData(written.getData(), written.getSize());
        for (int i = 0; i < back.getNumProperties(); ++i)
            EXPECT_TRUE(std::isfinite(static_cast<double>(back.getProperty(back.getPropertyName(i)))));
    }

    // Not a tree, or another tree: nothing changes.
    MedidorProcessor s(nullptr);
    s.ganancia = 2.0f;
    const char garbage[] = "not a value tree at all";
    s.setStateInformation(garbage, sizeof garbage);
    juce::MemoryOutputStream other;
    // Its key and value would be acceptable in a Medidor tree, so only the tree's type can be the
    // reason to ignore it.
    juce::ValueTree("Otro").setProperty("ganancia", 9.0, nullptr).writeToStream(other);
    s.setStateInformation(other.getData(), static_cast<int>(other.getDataSize()));
    // A null pointer with a non-zero size: the pointer has to be checked before any byte is read.
    s.setStateInformation(nullptr, 10);
    EXPECT_EQ(s.ganancia.load(), 2.0f);
}

TEST(MedidorProcessor, HostileStatesReturnAtOnceAndChangeNothing)
{
    // The framework's reader trusts the counts and texts of a blob; these once kept it busy for
    // over a minute, overflowed its child count, or would lead its string code astray.
    auto bytes = [](std::initializer_list<int> list) {
        // Takes the first byte of each int, which is the low one on a little-endian machine.
        juce::MemoryBlock b;
        for (int v : list)
            b.append(&v, 1);
        return b;
    };
    // Pads with zero bytes up to the given size; a block already that long is returned as it is.
    auto withTail = [](juce::MemoryBlock b, size_t total) {
        while (b.getSize() < total)
            b.append("\0", 1);
        return b;
    };
    // Writes the stream by hand, since building such a deep value in memory first would be costly.
    // A reader that calls itself once per level would need 200000 nested calls for it.
    auto nestedArrays = [](int depth) {
        juce::MemoryOutputStream out;
        out.write("Medidor", 8);
        out.writeCompressedInt(1);
        out.write("ganancia", 9);
        for (int i = 0; i < depth; ++i)
        {
            out.writeCompressedInt(8); // the size of a value, then the array marker and one element
            out.writeByte(7);
            out.writeCompressedInt(1);
        }
        out.writeCompressedInt(0);
        out.writeCompressedInt(0);
        return out.getMemoryBlock();
    };
    // The cases are malformed in different places, so a check that covers only the counts, only
    // the texts or only the nesting fails on some of them.
    const struct
    {
        const char* name;
        juce::MemoryBlock blob;
    } cases[] = {
        // "Medido", then a property count of 1.9 billion: 12 bytes.
        { "property count beyond the blob", bytes({ 'M', 'e', 'd', 'i', 'd', 'o', 0, 0x04, 0x00, 0xb3, 0x3f, 0x71 }) },
        // No properties, then a child count next to the integer limit: 100 bytes.
        { "child count at the integer limit",
          withTail(bytes({ 'M', 'e', 'd', 'i', 'd', 'o', 'r', 0, 0x00, 0x04, 0xf0, 0xff, 0xff, 0x7f }), 100) },
        { "negative property count", bytes({ 'M', 'e', 'd', 'i', 'd', 'o', 'r', 0, 0x84, 0x01, 0x00, 0x00, 0x00 }) },
        { "count of five bytes", bytes({ 'M', 'e', 'd', 'i', 'd', 'o', 'r', 0, 0x05, 1, 0, 0, 0, 0 }) },
        { "type without its end", bytes({ 'M', 'e', 'd', 'i', 'd', 'o', 'r' }) },
        { "type of a lone continuation byte", bytes({ 'M', 0xaf, 0, 0, 0 }) },
        { "property name of a cut sequence", bytes({ 'M', 'e', 'd', 'i', 'd', 'o', 'r', 0, 1, 1, 'g', 0xe2, 0x82, 0, 1, 0, 0 }) },
        { "empty property name", bytes({ 'M', 'e', 'd', 'i', 'd', 'o', 'r', 0, 1, 1, 0, 0, 0 }) },
        { "text value of an ill-formed byte",
          bytes({ 'M', 'e', 'd', 'i', 'd', 'o', 'r', 0, 1, 1, 'g', 0, 1, 4, 5, 'a', 0xff, 0, 0 }) },
        { "double value cut short", bytes({ 'M', 'e', 'd', 'i', 'd', 'o', 'r', 0, 1, 1, 'g', 0, 1, 9, 4, 0, 0, 0 }) },
        { "text value longer than the blob",
          bytes({ 'M', 'e', 'd', 'i', 'd', 'o', 'r', 0, 1, 1, 'g', 0, 2, 0x10, 0x27, 5, 'a', 0 }) },
        { "arrays nested 200000 deep", nestedArrays(200000) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        MedidorProcessor p(nullptr);
        // Settings away from their defaults, so both an applied state and a reset to defaults
        // would show.
        p.ganancia = 2.0f;
        p.parteFija = 5;
        const int revision = p.eqRevision.load();
        // The steady clock is not moved by changes of the system time, and only the restore itself
        // is timed.
        const auto t0 = std::chrono::steady_clock::now();
        p.setStateInformation(c.blob.getData(), static_cast<int>(c.blob.getSize()));
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - t0;
        EXPECT_LT(took.count(), 20.0); // a hang guard; the check itself takes microseconds
        EXPECT_EQ(p.ganancia.load(), 2.0f);
        EXPECT_EQ(p.parteFija.load(), 5);
        // An unchanged revision means the blob was turned away before the restore took effect.
        EXPECT_EQ(p.eqRevision.load(), revision);
    }

    // A state the meter wrote, with bytes after it, still loads; so does one with arrays, binary
    // data and texts among its properties (skipped as unknown keys).
    MedidorProcessor source(nullptr);
    source.ganancia = -6.0f;
    juce::MemoryBlock saved;
    source.getStateInformation(saved);
    auto tree = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
    // An array inside an array: modest nesting is legitimate and must not be refused along with
    // the extreme depth above.
    juce::Array<juce::var> list { 1, "dos", juce::var(juce::Array<juce::var> { 3.5 }) };
    tree.setProperty("lista", list, nullptr);
    tree.setProperty("datos", juce::var(juce::MemoryBlock("abc", 3)), nullptr);
    // Contains a well-formed two-byte character, so the check on texts may reject only broken
    // sequences and not everything outside ASCII.
    tree.setProperty("nombre", juce::String::fromUTF8("Medidor de la cuerda \xc3\xa1"), nullptr);
    tree.appendChild(juce::ValueTree("Hijo").setProperty("x", 1, nullptr), nullptr);
    juce::MemoryOutputStream richer;
    tree.writeToStream(richer);
    // Copied on purpose, since bytes are appended to it; the elements of the braced list are
    // const.
    for (auto blob : { saved, richer.getMemoryBlock() })
    {
        blob.append("basura", 6);
        MedidorProcessor q(nullptr);
        q.setStateInformation(blob.getData(), static_cast<int>(blob.getSize()));
        EXPECT_EQ(q.ganancia.load(), -6.0f);
    }
}

namespace
{
/** What one track hears of a calibration pass: the sync hit at beat 0, its own 4-beat note at
    6 x (slot + 1), a 1 kHz sine of 0.25 on both channels. */
std::function<float(double)> calibrationTrack(int slot, double bpm)
{
    // Captures by value because the returned function outlives the arguments. Slot 2 enters at
    // beat 18 and sounds until just before beat 22; outside its note and the first half beat the
    // track is silent.
    return [slot, bpm](double t) {
        const double beat = t * bpm / 60.0, entry = 6.0 * (slot + 1);
        const bool sounding = beat < 0.5 || (beat >= entry && beat < entry + 4.0);
        return sounding ? static_cast<float>(0.25 * std::sin(2.0 * pi * 1000.0 * t)) : 0.0f;
    };
}

// The integrated loudness libebur128 gives for three seconds of the calibration tone. The tone is
// steady, so gating removes nothing and the length does not matter, and the result can be compared
// with a note of only half a second.
double referenceLoudness(double rate)
{
    const auto tone = sine(rate, 1000.0, 0.25, 2, static_cast<int>(rate * 3));
    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I);
    std::vector<float> interleaved;
    for (int i = 0; i < tone.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            interleaved.push_back(tone.getSample(c, i));
    // The count is in frames, one sample per channel, and not in the interleaved samples of the
    // vector, of which there are twice as many.
    ebur128_add_frames_float(st, interleaved.data(), static_cast<size_t>(tone.getNumSamples()));
    double lufs = 0.0;
    ebur128_loudness_global(st, &lufs);
    ebur128_destroy(&st);
    return lufs;
}
}

TEST(MedidorProcessor, ACalibrationPassIsRecognisedMeasuredAndReported)
{
    // Split tracks on: 72 calibration slots; slot 40 is the short track of part 4 (code 40).
    float firstMeasurement = std::numeric_limits<float>::quiet_NaN();
    // A block of 4096 lasts about 85 ms, or 0.68 beats at this tempo, so the note's edges can fall
    // inside a block. The result must not depend on where they do.
    for (int block : { 64, 4096 })
    {
        SCOPED_TRACE(block);
        Rig rig("calibration", 48000.0);
        // Published before the first block is played, so the detector counts the 72 slots from the
        // start of the pass.
        publishBounceFlags(*rig.shared.block, true, false);
        // A fast tempo keeps the test short: slot 40 enters at beat 246, which is 30.75 s at 480
        // bpm and would be 123 s at 120.
        rig.head.bpm = 480.0;
        auto& p = *rig.meter;
        p.ganancia = 12.0f; // the correction must not reach the measurement
        // A high-pass above the 1 kHz tone would lower the reading clearly if the measurement were
        // taken after the correction.
        p.pasoAlto = 1500.0f;
        ++p.eqRevision;
        const int slot = 40;
        const auto track = calibrationTrack(slot, rig.head.bpm);
        const double entrySeconds = 6.0 * (slot + 1) * 60.0 / rig.head.bpm;
        // Stops 0.2 s into a note of 0.5 s. Even with the overrun of the large block it is still
        // sounding, so the detector must be in the measuring state.
        rig.play(entrySeconds + 0.2, track, block);
        EXPECT_EQ(p.detectorStatus.load(), 3);
        EXPECT_EQ(loadInt(rig.slot().detectorState), 3);
        EXPECT_EQ(loadInt(rig.slot().partCode), 40); // the slot it measures, as a part code
        // The length of the note plus half a second, which runs past its end so that the
        // measurement can be completed.
        rig.play(4.0 * 60.0 / rig.head.bpm + 0.5, track, block);
        EXPECT_EQ(p.detectorStatus.load(), 4);
        EXPECT_EQ(p.parteMedida.load(), 40);
        EXPECT_NEAR(p.medido.load(), referenceLoudness(48000.0), 0.05);
        // NaN marks the first round, which stores its result; the second round is then compared
        // with it.
        if (std::isnan(firstMeasurement))
            firstMeasurement = p.medido.load();
        EXPECT_NEAR(p.medido.load(), firstMeasurement, 1e-4f); // the same measurement for any host block
        EXPECT_EQ(loadInt(rig.slot().parteMedida), 40);
        EXPECT_EQ(loadFloat(rig.slot().medido), p.medido.load());
        EXPECT_EQ(loadInt(rig.slot().partCode), 40);
        // The band levels mean something only with this flag set, so the test stops here if it is
        // not.
        ASSERT_EQ(loadInt(rig.slot().bandsValid), 1);
        // Both channels in band 17 (1 kHz) at 0 dB: 10 log10(2 x 0.25^2 / 2).
        EXPECT_NEAR(loadFloat(rig.slot().bandDb[17]), 10.0 * std::log10(0.0625), 0.05);
        EXPECT_LT(loadFloat(rig.slot().bandDb[16]), loadFloat(rig.slot().bandDb[17]) - 6.0f);

        // The same measurement is written once.
        exchangeInt(rig.slot().bandsValid, 0);
        // The flag was cleared by hand, so a meter that published its finished measurement again
        // would set it back to 1.
        rig.play(
            1.0, [](double) { return 0.0f; }, block);
        EXPECT_EQ(loadInt(rig.slot().bandsValid), 0);

        // A new calibration file with other track kinds resets the detector at the next block.
        rig.head.ppq = 0.0;
        publishBounceFlags(*rig.shared.block, true, true);
        processSilence(p);
        EXPECT_EQ(p.getDetector().state(), meter::waitingSync);
        // Three kinds of track for each of the 36 parts.
        EXPECT_EQ(p.getDetector().slotCount(), 108);

        // A fixed code of a kind that is not active: any part is accepted, the fixed code reported.
        publishBounceFlags(*rig.shared.block, false, false);
        p.parteFija = 40;
        // Writing parteFija directly skips the editor's handler, which would have raised this
        // flag.
        p.needsReconfigure = true;
        processSilence(p);
        EXPECT_EQ(p.getDetector().expectedSlot(), -1);
        EXPECT_EQ(loadInt(rig.slot().partCode), 40);
    }
}

TEST(MedidorProcessor, WithoutConnectionItStillMeasuresAndKeepsTheResult)
{
    // Connected is false here, so the meter has no slot and results are read from its own members.
    Rig rig("offline", 44100.0, false);
    rig.head.bpm = 480.0;
    const int slot = 2;
    // The note starts at beat 18, or 2.25 s, and lasts 0.5 s, so one second more covers it to the
    // end.
    rig.play(6.0 * (slot + 1) * 60.0 / rig.head.bpm + 1.0, calibrationTrack(slot, rig.head.bpm));
    EXPECT_FALSE(rig.meter->isConnected());
    EXPECT_EQ(rig.meter->parteMedida.load(), 2);
    EXPECT_NEAR(rig.meter->medido.load(), referenceLoudness(44100.0), 0.05);
    juce::MemoryBlock saved;
    rig.meter->getStateInformation(saved);
    const auto tree = juce::ValueTree::readFromData(saved.getData(), saved.getSize());
    // With no shared block the saved state is what carries the result into the next session.
    EXPECT_EQ(static_cast<int>(tree.getProperty("parteMedida")), 2);

    // Without a play head (or a position) the detector sees a stopped transport.
    Rig still("still", 48000.0, false);
    still.head.hasPosition = false;
    // The audio does contain the sync hit, so remaining in waitingSync shows that sound alone does
    // not start the detector.
    still.play(2.0, calibrationTrack(0, 120.0));
    EXPECT_EQ(still.meter->getDetector().state(), meter::waitingSync);
}
