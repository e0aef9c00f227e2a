// The calibration pass end to end: the processor writes "calibracion.mid"; each
// of its tracks, read back from the file, is played through our own sample
// player into a meter processor of its own, moved by a play head at 120 bpm as
// a DAW would play the file; the main side computes the correction from what
// the meters report, sends it, and each meter then applies that gain and EQ.
// Played once more, what the corrected meters put out is measured by
// libebur128, with the EQ on and off. The meters sit in a block of the test's
// own.
#include "balance/BalanceCorrections.h"
#include "balance/CalibrationMidi.h"
#include "balance/EquilibrioView.h"
#include "balance/MedidoresBlock.h"
#include "export/PercussionMap.h"
#include "meter/MedidorProcessor.h"
#include "processor/TessaranProcessor.h"
#include "sampler/MultiSampler.h"
#include "tests/balance/MeterSide.h"
#include "tests/support/EnglishOff.h"
#include "translation/Translation.h"

#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

using namespace balance;

using namespace daw;

using balance_test::TestBlock;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;
constexpr double samplesPerBeat = sampleRate * 60.0 / bpm;
/** Beats of a replayed track's output kept before its own entry. */
constexpr double turnLead = 1.0;

const juce::File fluidBank("/usr/share/sounds/sf2/FluidR3_GM.sf2");

/** A play head moved by the test, playing at 120 bpm. */
struct PassPlayHead : juce::AudioPlayHead
{
    double beat = 0.0;
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setPpqPosition(beat);
        info.setBpm(bpm);
        info.setIsPlaying(true);
        return info;
    }
};

struct TrackEvent
{
    double beat;
    juce::MidiMessage message;
};

/** One DAW track of the file: its part and its note events in beats. */
struct CalibrationTrack
{
    int part = 0;
    int kind = 0;
    std::vector<TrackEvent> events;
};

/** The tracks of the calibration file as a DAW reads them; parts in the order of the track plan. */
std::vector<CalibrationTrack> readTracks(const juce::File& file, BounceFlags flags)
{
    juce::MidiFile midi;
    juce::FileInputStream in(file);
    std::vector<CalibrationTrack> tracks;
    if (! in.openedOk() || ! midi.readFrom(in))
        return tracks;
    const double ppq = midi.getTimeFormat();
    std::vector<std::pair<int, int>> plan; // part, kind
    for (int p = 0; p < 36; ++p)
    {
        plan.push_back({ p, 0 });
        if (flags.bounceSplit && p < 24)
            plan.push_back({ p, 1 });
        if (flags.bounceCapa && p < 24)
            plan.push_back({ p, 2 });
    }
    for (int t = 1; t < midi.getNumTracks() && static_cast<std::size_t>(t - 1) < plan.size(); ++t)
    {
        CalibrationTrack track;
        track.part = plan[static_cast<std::size_t>(t - 1)].first;
        track.kind = plan[static_cast<std::size_t>(t - 1)].second;
        const auto* sequence = midi.getTrack(t);
        for (const auto* e : *sequence)
            if (e->message.isNoteOnOrOff())
                track.events.push_back({ e->message.getTimeStamp() / ppq, e->message });
        tracks.push_back(std::move(track));
    }
    return tracks;
}

/** Plays `track` from `fromBeat` to `toBeat` through the sample player into `meter`, block by
    block as a DAW plays the file (blocks on the grid that starts at beat 0). Where no note can
    sound (from 3 beats after the last note off to the next note on) the player is not asked and
    the meter gets silence. The meter's output from `recordFrom` on goes into `output` when given;
    the beat at which its first block starts is returned. */
double play(sandrel::MultiSampler& sampler, MedidorProcessor& meter, PassPlayHead& head, const CalibrationTrack& track,
            const MapaPercusion& map, double fromBeat, double toBeat, juce::AudioBuffer<float>* output = nullptr,
            double recordFrom = 0.0)
{
    const double beatsPerSample = bpm / 60.0 / sampleRate;
    const double blockBeats = blockSize * beatsPerSample;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer events, none;
    std::vector<int> parts;
    double soundsUntil = -1.0;
    const int firstBlock = static_cast<int>(std::floor(fromBeat / blockBeats));
    std::size_t next = 0;
    while (next < track.events.size() && track.events[next].beat < firstBlock * blockBeats)
        ++next;
    int written = 0;
    const int firstRecorded = std::max(firstBlock, static_cast<int>(std::floor(recordFrom / blockBeats)));
    if (output != nullptr)
        output->setSize(2, static_cast<int>((toBeat - firstRecorded * blockBeats) / beatsPerSample) + blockSize);
    for (int b = firstBlock;; ++b)
    {
        const double beat = b * blockBeats;
        if (beat >= toBeat)
            break;
        const double end = beat + blockBeats;
        events.clear();
        parts.clear();
        for (; next < track.events.size() && track.events[next].beat < end; ++next)
        {
            const auto& e = track.events[next];
            auto m = e.message;
            m.setChannel(std::min(track.part + 1, 16));
            if (track.part >= 24)
                m.setNoteNumber(samplerPercussionNote(map, track.part, m.getNoteNumber()));
            events.addEvent(m, std::clamp(static_cast<int>((e.beat - beat) / beatsPerSample), 0, blockSize - 1));
            parts.push_back(track.part);
            soundsUntil = std::max(soundsUntil, e.beat + 3.0);
        }
        buffer.clear();
        if (beat < soundsUntil)
            sampler.renderNextBlock(buffer, events, &parts);
        head.beat = beat;
        meter.processBlock(buffer, none);
        if (output != nullptr && b >= firstRecorded && written + blockSize <= output->getNumSamples())
        {
            for (int ch = 0; ch < 2; ++ch)
                output->copyFrom(ch, written, buffer, ch, 0, blockSize);
            written += blockSize;
        }
    }
    if (output != nullptr)
        output->setSize(2, written, true);
    return firstRecorded * blockBeats;
}

/** What libebur128 hears of one replayed turn. */
struct TurnLevels
{
    double window = std::nan("");  ///< ungated loudness of the measuring window, 1.5 to 3.5 beats after the entry
    double loudest = std::nan(""); ///< the highest momentary loudness (400 ms) from the entry to 5 beats after it
};

/** libebur128 over a meter's output that starts at beat `startBeat`, for a turn that its meter heard
    enter at `entry`. */
TurnLevels measureTurn(const juce::AudioBuffer<float>& output, double startBeat, double entry)
{
    TurnLevels levels;
    const int n = output.getNumSamples();
    if (n == 0)
        return levels;
    std::vector<float> interleaved(static_cast<std::size_t>(2 * n));
    for (int s = 0; s < n; ++s)
        for (int ch = 0; ch < 2; ++ch)
            interleaved[static_cast<std::size_t>(2 * s + ch)] = output.getSample(ch, s);
    auto sampleAt = [&](double beat) {
        return std::clamp(static_cast<int>(std::lround((beat - startBeat) * samplesPerBeat)), 0, n);
    };
    const int windowEnd = sampleAt(entry + 3.5);
    const int from = sampleAt(entry), to = sampleAt(entry + 5.0);

    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(sampleRate), EBUR128_MODE_M | EBUR128_MODE_S);
    constexpr int step = 240; // 5 ms
    for (int s = 0; s < n;)
    {
        const int count = std::min({ step, n - s, s < windowEnd ? windowEnd - s : step });
        ebur128_add_frames_float(st, interleaved.data() + 2 * s, static_cast<std::size_t>(count));
        s += count;
        if (s == windowEnd)
            ebur128_loudness_window(st, static_cast<unsigned long>(std::lround(2.0 * 60000.0 / bpm)), &levels.window);
        double momentary = -HUGE_VAL;
        if (s > from && s <= to && ebur128_loudness_momentary(st, &momentary) == EBUR128_SUCCESS)
            levels.loudest = std::isfinite(levels.loudest) ? std::max(levels.loudest, momentary) : momentary;
    }
    ebur128_destroy(&st);
    return levels;
}

/** One calibration pass: the file written for `flags`, the tracks of `parts` (all when empty)
    played through the sample player into one meter each. */
struct CalibrationPass
{
    TestBlock test;
    TessaranProcessor p;
    BounceFlags flags;
    std::vector<CalibrationTrack> tracks;
    std::vector<std::unique_ptr<MedidorProcessor>> meters;
    std::vector<std::unique_ptr<PassPlayHead>> heads;
    std::unique_ptr<sandrel::MultiSampler> sampler;
    std::vector<double> onsets; ///< the beat at which each meter heard its own turn enter
    MapaPercusion map;

    CalibrationPass(const char* tag, BounceFlags wanted, bool ecualizar = false) : test(tag)
    {
        setUseEnglish(false);
        p.medidoresBlockSource = [this] { return test.block; };
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        p.bounceSettings.bounceSplit = wanted.bounceSplit;
        p.bounceSettings.bounceCapa = wanted.bounceCapa;
        p.bounceSettings.ecualizar = ecualizar; // off: the gain alone, so that the output tells it
    }

    int codeOf(const CalibrationTrack& t) const { return t.part + 36 * t.kind; }

    void run(const std::vector<int>& parts)
    {
        ASSERT_NE(test.block, nullptr);
        ASSERT_TRUE(p.writeCalibrationMidi());
        flags = p.getCalibrationFlags();
        auto all = readTracks(p.lastCalibrationMidi, flags);
        ASSERT_FALSE(all.empty());
        for (auto& t : all)
            if (parts.empty() || std::find(parts.begin(), parts.end(), t.part) != parts.end())
                tracks.push_back(std::move(t));

        sampler = std::make_unique<sandrel::MultiSampler>(true);
        ASSERT_TRUE(sampler->loadBank(fluidBank)) << sampler->getLastError();
        sampler->reverbMix = 0.0f;
        sampler->prepareToPlay(sampleRate, blockSize);
        map = p.getMapaPercusion();
        for (const auto& track : tracks)
        {
            auto meter = std::make_unique<MedidorProcessor>(test.block);
            ASSERT_TRUE(meter->isConnected());
            auto head = std::make_unique<PassPlayHead>();
            meter->setPlayHead(head.get());
            meter->prepareToPlay(sampleRate, blockSize);
            const int slot = partCodeToSlot(flags.bounceSplit, flags.bounceCapa, codeOf(track));
            // From the sync hit to the end of the track's own turn (the guide track has none).
            if (! track.events.empty())
                play(*sampler, *meter, *head, track, map, 0.0, 6.0 * (slot + 1) + 5.0);
            sampler->allNotesOff();
            onsets.push_back(meter->getDetector().onsetBeat());
            meters.push_back(std::move(meter));
            heads.push_back(std::move(head));
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1); // the meters' heartbeats
        }
        for (auto& m : meters)
            m->publishStatus();
    }

    /** Beat of the entry of track `i`'s own turn. */
    double entryBeat(std::size_t i) const
    {
        return 6.0 * (partCodeToSlot(flags.bounceSplit, flags.bounceCapa, codeOf(tracks[i])) + 1);
    }

    /** Each track's own turn played again into its meter, which now applies what it was sent (it
        takes the command and ramps its gain in the first of the beats played before the entry);
        libebur128 on the meter's output from `turnLead` beats before the entry to 5 beats after. */
    std::vector<TurnLevels> replayTurns()
    {
        std::vector<juce::AudioBuffer<float>> outputs(tracks.size());
        std::vector<double> starts(tracks.size(), 0.0);
        for (std::size_t i = 0; i < tracks.size(); ++i)
        {
            if (tracks[i].events.empty())
                continue;
            const double entry = entryBeat(i);
            starts[i] = play(*sampler, *meters[i], *heads[i], tracks[i], map, entry - 2.0 * turnLead, entry + 5.0, &outputs[i],
                             entry - turnLead);
            sampler->allNotesOff();
            meters[i]->heartbeat();
        }
        for (auto& m : meters)
            m->heartbeat();
        std::vector<TurnLevels> levels(tracks.size());
        for (std::size_t i = 0; i < tracks.size(); ++i)
            levels[i] = measureTurn(outputs[i], starts[i], onsets[i]);
        return levels;
    }

    /** A few blocks of a 1 kHz tone through each meter (past its 50 ms gain ramp); the level
        change of each meter's output in dB, NaN for a meter without notes. */
    std::vector<double> outputGainsDb()
    {
        std::vector<double> gains;
        juce::AudioBuffer<float> tone(2, blockSize);
        juce::MidiBuffer none;
        for (std::size_t i = 0; i < meters.size(); ++i)
        {
            for (int b = 0; b < 12; ++b)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int s = 0; s < blockSize; ++s)
                        tone.setSample(ch, s,
                                       0.25f
                                           * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0
                                                                         * (b * blockSize + s) / sampleRate)));
                heads[i]->beat = 1000.0 + b;
                meters[i]->processBlock(tone, none);
            }
            gains.push_back(20.0 * std::log10(tone.getRMSLevel(0, 0, blockSize) / (0.25 / std::sqrt(2.0))));
        }
        return gains;
    }

    std::vector<double> equilibrio()
    {
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        return p.bounceSettings.equilibrio;
    }

    ~CalibrationPass()
    {
        if (p.lastCalibrationMidi.existsAsFile())
            p.lastCalibrationMidi.deleteFile();
    }
};
}

TEST(CalibrationEndToEnd, EveryTrackMeasuredAndItsGainApplied)
{
    ASSERT_TRUE(fluidBank.existsAsFile());
    testing_support::EnglishOff spanish;
    CalibrationPass pass("e2e", {});
    pass.run({});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(pass.tracks.size(), 36u);

    // Every track with notes was recognised by its timing and measured.
    const auto measured = pass.p.measuredLoudnessByTrack();
    for (std::size_t i = 0; i < pass.tracks.size(); ++i)
    {
        const int code = pass.codeOf(pass.tracks[i]);
        if (code == 16)
        {
            EXPECT_EQ(pass.meters[i]->parteMedida.load(), -1);
            continue;
        }
        EXPECT_EQ(pass.meters[i]->parteMedida.load(), code);
        EXPECT_TRUE(std::isfinite(measured[static_cast<std::size_t>(code)])) << code;
    }

    EXPECT_EQ(pass.p.computeCorrection(), 35);
    EXPECT_EQ(pass.p.sendCorrectionToMedidores(), 35);

    // Each meter took its command and its output carries the computed gain.
    const auto equilibrio = pass.equilibrio();
    const auto gains = pass.outputGainsDb();
    for (std::size_t i = 0; i < pass.tracks.size(); ++i)
    {
        const int code = pass.codeOf(pass.tracks[i]);
        if (code == 16)
            continue;
        const double expected = equilibrio[static_cast<std::size_t>(code)];
        EXPECT_NEAR(pass.meters[i]->ganancia.load(), expected, 1e-4) << code;
        EXPECT_NEAR(gains[i], expected, 0.05) << code;
    }

    // The corrections bring every track to its target against the others: measured level plus
    // correction less target is the same for every track not clamped at 24 dB.
    std::vector<double> offsets;
    for (int part = 0; part < 36; ++part)
    {
        const auto j = static_cast<std::size_t>(part);
        if (part != 16 && std::fabs(equilibrio[j]) < 23.95)
            offsets.push_back(measured[j] + equilibrio[j] - targetOffsetDb(part));
    }
    ASSERT_GE(offsets.size(), 20u);
    const auto [lo, hi] = std::minmax_element(offsets.begin(), offsets.end());
    EXPECT_LT(*hi - *lo, 0.11) << "0.1 dB steps";

    // The balance tab shows every meter as holding its correction.
    EquilibrioView view(pass.p);
    int applied = 0;
    for (const auto& r : view.rows)
        applied += r.applied == 1 ? 1 : 0;
    EXPECT_EQ(applied, 35);
}

TEST(CalibrationEndToEnd, ShortAndLayerTracksFindTheirOwnTurns)
{
    ASSERT_TRUE(fluidBank.existsAsFile());
    testing_support::EnglishOff spanish;
    CalibrationPass pass("e2esplit", { true, true });
    pass.run({ 0, 11, 24 });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(pass.tracks.size(), 7u); // flutes and violins: long, short, layer; bass drum: one

    std::set<int> codes;
    for (std::size_t i = 0; i < pass.tracks.size(); ++i)
    {
        const int code = pass.codeOf(pass.tracks[i]);
        EXPECT_EQ(pass.meters[i]->parteMedida.load(), code);
        codes.insert(code);
    }
    EXPECT_EQ(codes, (std::set<int> { 0, 36, 72, 11, 47, 83, 24 }));
    EXPECT_EQ(pass.p.computeCorrection(), 7);
    EXPECT_EQ(pass.p.sendCorrectionToMedidores(), 7);
    const auto equilibrio = pass.equilibrio();
    const auto gains = pass.outputGainsDb();
    for (std::size_t i = 0; i < pass.tracks.size(); ++i)
        EXPECT_NEAR(gains[i], equilibrio[static_cast<std::size_t>(pass.codeOf(pass.tracks[i]))], 0.05);

    EquilibrioView view(pass.p);
    EXPECT_EQ(view.rows.size(), 81u);
    int applied = 0;
    for (const auto& r : view.rows)
        applied += r.applied == 1 ? 1 : 0;
    EXPECT_EQ(applied, 7);
}

namespace
{
/** The goal of the balance, measured as an independent check would: with the EQ on and then off,
    the correction computed and sent from the balance tab, every track's turn played again into
    its corrected meter, and the meter's output measured by libebur128. A track lands when its
    loudness on the measuring window less its target is the same as the others' (their median)
    within 0.5 LU; the loudest moment (momentary loudness) of a decaying part's turn must also lie
    within 2 LU of its target. A track beyond the gain's limits is named in the status instead. */
void expectTracksLandOnTheirTargets(CalibrationPass& pass, int decayingTracks)
{
    int withNotes = 0;
    for (const auto& t : pass.tracks)
        withNotes += t.events.empty() ? 0 : 1;

    for (const bool ecualizar : { true, false })
    {
        SCOPED_TRACE(ecualizar ? "EQ on" : "EQ off");
        {
            const TessaranProcessor::ScopedStateLock lock(pass.p.stateLock);
            pass.p.bounceSettings.ecualizar = ecualizar;
        }
        EquilibrioView view(pass.p);
        view.computeButton.onClick();
        const auto status = view.status.getText();
        EXPECT_TRUE(status.startsWith(trString("Corrección calculada con ") + juce::String(withNotes))) << status;
        view.applyButton.onClick();
        EXPECT_EQ(view.status.getText(), trString("Corrección enviada a ") + juce::String(withNotes) + trString(" medidores."));

        const auto equilibrio = pass.equilibrio();
        const auto levels = pass.replayTurns();
        auto withinLimits = [&](int code) { return std::fabs(equilibrio[static_cast<std::size_t>(code)]) < 23.95; };
        std::vector<double> offsets;
        for (std::size_t i = 0; i < pass.tracks.size(); ++i)
        {
            const int code = pass.codeOf(pass.tracks[i]);
            if (! pass.tracks[i].events.empty() && withinLimits(code))
                offsets.push_back(levels[i].window - targetOffsetDb(code));
        }
        ASSERT_GE(static_cast<int>(offsets.size()), withNotes - 2);
        const double reference = medianOf(offsets);

        int decaying = 0;
        for (std::size_t i = 0; i < pass.tracks.size(); ++i)
        {
            if (pass.tracks[i].events.empty())
                continue;
            const int code = pass.codeOf(pass.tracks[i]);
            const auto label = trackSlotLabelFor(code, pass.flags.bounceSplit);
            if (! withinLimits(code))
            {
                // Beyond the gain's limits: the status names it (a raise that CC7 cannot carry).
                if (equilibrio[static_cast<std::size_t>(code)] > 0.0)
                {
                    EXPECT_TRUE(status.contains(label)) << status;
                }
                continue;
            }
            const double target = targetOffsetDb(code) + reference;
            EXPECT_NEAR(levels[i].window, target, 0.5)
                << label << ": gain " << equilibrio[static_cast<std::size_t>(code)] << " dB";
            if (calibrationPartDecays(code % 36))
            {
                ++decaying;
                EXPECT_NEAR(levels[i].loudest, target, 2.0) << label << ", its loudest moment";
            }
        }
        EXPECT_EQ(decaying, decayingTracks);
    }
}
}

TEST(CalibrationEndToEnd, CorrectedTracksLandOnTheirTargetsWithTheEqOnAndOff)
{
    ASSERT_TRUE(fluidBank.existsAsFile());
    testing_support::EnglishOff spanish;
    CalibrationPass pass("e2egoal", {}, true);
    pass.run({});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(pass.tracks.size(), 36u);
    expectTracksLandOnTheirTargets(pass, 4); // timpani, harp, piano, celesta
}

TEST(CalibrationEndToEnd, LongShortAndLayerTracksLandOnTheirTargets)
{
    // Two woodwinds and two string sections make families in every track kind; the harp and
    // the piano decay in all three; the bass drum has its single track.
    ASSERT_TRUE(fluidBank.existsAsFile());
    testing_support::EnglishOff spanish;
    CalibrationPass pass("e2egoalsplit", { true, true }, true);
    pass.run({ 0, 1, 9, 10, 11, 13, 24 });
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(pass.tracks.size(), 19u);
    expectTracksLandOnTheirTargets(pass, 6);
}
