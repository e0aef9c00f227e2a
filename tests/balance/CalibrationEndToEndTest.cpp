// The calibration pass end to end: the processor writes "calibracion.mid"; each
// of its tracks, read back from the file, is played through our own sample
// player into a meter processor of its own, moved by a play head at 120 bpm as
// a DAW would play the file; the main side computes the correction from what
// the meters report, sends it, and each meter then applies that gain. The
// meters sit in a block of the test's own.
#include "balance/BalanceCorrections.h"
#include "balance/EquilibrioView.h"
#include "balance/MedidoresBlock.h"
#include "export/PercussionMap.h"
#include "meter/MedidorProcessor.h"
#include "processor/TessaranProcessor.h"
#include "sampler/MultiSampler.h"
#include "tests/balance/MeterSide.h"
#include "tests/support/EnglishOff.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

using balance_test::TestBlock;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr double bpm = 120.0;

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

/** Plays `track` from beat 0 to `toBeat` through the sample player into `meter`, block by
    block as a DAW plays the file. Where no note can sound (from 3 beats after the last note
    off to the next note on) the player is not asked and the meter gets silence. */
void play(sandrel::MultiSampler& sampler, MedidorProcessor& meter, PassPlayHead& head, const CalibrationTrack& track,
          const MapaPercusion& map, double toBeat)
{
    const double beatsPerSample = bpm / 60.0 / sampleRate;
    const double blockBeats = blockSize * beatsPerSample;
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer events, none;
    std::vector<int> parts;
    double soundsUntil = -1.0;
    std::size_t next = 0;
    for (int b = 0;; ++b)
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
    }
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

    CalibrationPass(const char* tag, BounceFlags wanted) : test(tag)
    {
        setUseEnglish(false);
        p.medidoresBlockSource = [this] { return test.block; };
        const TessaranProcessor::ScopedStateLock lock(p.stateLock);
        p.bounceSettings.bounceSplit = wanted.bounceSplit;
        p.bounceSettings.bounceCapa = wanted.bounceCapa;
        p.bounceSettings.ecualizar = false; // the gain alone, so that the output tells it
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

        sandrel::MultiSampler sampler(true);
        ASSERT_TRUE(sampler.loadBank(fluidBank)) << sampler.getLastError();
        sampler.reverbMix = 0.0f;
        sampler.prepareToPlay(sampleRate, blockSize);
        const auto map = p.getMapaPercusion();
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
                play(sampler, *meter, *head, track, map, 6.0 * (slot + 1) + 5.0);
            sampler.allNotesOff();
            meters.push_back(std::move(meter));
            heads.push_back(std::move(head));
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1); // the meters' heartbeats
        }
        for (auto& m : meters)
            m->publishStatus();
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
                        tone.setSample(ch, s, 0.25f * static_cast<float>(std::sin(
                                                  2.0 * juce::MathConstants<double>::pi * 1000.0 * (b * blockSize + s)
                                                  / sampleRate)));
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
