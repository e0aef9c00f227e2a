// The processor object: what it answers the framework, its buses, its locks
// and what it reserves for the audio thread.
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include "tests/support/EnglishOff.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <chrono>
#include <thread>

using namespace daw;

namespace
{
using testing_support::EnglishOff;
}

// Several queries use indexes beyond what exists, such as program 5 when there is one program, to
// fix that they give an empty string.
TEST(TessaranProcessor, AnswersTheFramework)
{
    TessaranProcessor p;
    EXPECT_EQ(p.getName(), "Tessaran");
    EXPECT_TRUE(p.acceptsMidi());
    EXPECT_FALSE(p.producesMidi());
    EXPECT_TRUE(p.hasEditor());
    EXPECT_DOUBLE_EQ(p.getTailLengthSeconds(), 30.0);

    EXPECT_EQ(p.getNumPrograms(), 1);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    EXPECT_EQ(p.getProgramName(5), "");
    // Selecting or renaming a program is accepted and has no effect: the index stays 0 and the
    // name stays empty.
    p.setCurrentProgram(3);
    EXPECT_EQ(p.getCurrentProgram(), 0);
    p.changeProgramName(0, "x");
    EXPECT_EQ(p.getProgramName(0), "");

    EXPECT_EQ(p.getOutputChannelName(0), "Orquesta");
    // Only channel 0 carries the name, so channel 1 is unnamed although the bus is stereo.
    for (int channel : { 1, 2, 7 })
        EXPECT_EQ(p.getOutputChannelName(channel), "");
    for (int channel : { 0, 1, 5 })
        EXPECT_EQ(p.getInputChannelName(channel), "");
}

TEST(TessaranProcessor, HasOneStereoOutputBusNamedOrquestaAndNoInput)
{
    TessaranProcessor p;
    EXPECT_EQ(p.getBusCount(true), 0);
    // Stops the test when the bus is missing, because the pointer fetched next is dereferenced
    // without a check.
    ASSERT_EQ(p.getBusCount(false), 1);
    auto* bus = p.getBus(false, 0);
    EXPECT_EQ(bus->getName(), "Orquesta");
    EXPECT_EQ(bus->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE(bus->isEnabledByDefault());
    EXPECT_EQ(p.getTotalNumOutputChannels(), 2);
}

TEST(TessaranProcessor, StartsWithTheDefaultProject)
{
    TessaranProcessor p;
    EXPECT_EQ(p.generationSettings.style, 4);
    EXPECT_EQ(p.generationSettings.structure, 5);
    EXPECT_EQ(p.generationSettings.textureTarget, -1);
    EXPECT_TRUE(p.generationSettings.autoInstruments && p.generationSettings.fullOrchestra && p.generationSettings.useImported
                && p.generationSettings.learn);
    EXPECT_EQ(p.generationSettings.tempo, 112);
    EXPECT_TRUE(p.score.empty());
    EXPECT_TRUE(p.report.empty());
    EXPECT_TRUE(p.melody.notes.empty());
    EXPECT_EQ(p.melody.ppq, 480);
    EXPECT_EQ(p.melody.root, -1);
    EXPECT_EQ(p.timeline.ppq, 480);
    EXPECT_FALSE(p.captureOn.load());
    // The fifo hands out indexes and stores nothing itself, so its total size has to equal the
    // number of slots it indexes.
    EXPECT_EQ(p.captureSlots.size(), 8192u);
    EXPECT_EQ(p.captureFifo.getTotalSize(), 8192);
    EXPECT_EQ(p.captureFifo.getNumReady(), 0);
    EXPECT_EQ(p.audition.pitch.load(), 60);
    EXPECT_EQ(p.audition.velocity.load(), 95);
    EXPECT_FALSE(p.player.playing.load());
    // The player starts at the same tempo as the generation settings, 112.
    EXPECT_EQ(p.player.tempo, 112);
    // With no variations in the list yet, -1 stands for none active.
    EXPECT_EQ(p.activeVariation, -1);
    EXPECT_EQ(p.editorSettings.ancho, 680);
    EXPECT_EQ(p.editorSettings.alto, 800);
    EXPECT_EQ(p.editorSettings.pista, 10);
    EXPECT_DOUBLE_EQ(p.editorSettings.pasosSaltos, 0.7);
    EXPECT_FALSE(p.renderFinished.load());
    EXPECT_EQ(p.renderJob, nullptr);
    EXPECT_EQ(p.bounceSettings.bounceLead, 10);
    EXPECT_EQ(p.bounceSettings.rangos.size(), 36u);
    EXPECT_EQ(p.getMapaPercusion(), defaultMapaPercusion());
}

TEST(TessaranProcessor, PrepareToPlayReservesTheBlockListsWithoutShrinking)
{
    TessaranProcessor p;
    p.prepareToPlay(48000.0, 256);
    EXPECT_DOUBLE_EQ(p.sampleRate, 48000.0);
    EXPECT_GE(p.blockEvents.capacity(), 2048u);
    EXPECT_GE(p.blockEventParts.capacity(), 2048u);

    // Grows one list past the 2048 minimum and puts a marker in the other, so the second prepare
    // shows both that capacity is kept and that contents are not cleared.
    p.blockEvents.reserve(5000);
    p.blockEventParts.push_back(7);
    p.prepareToPlay(44100.0, 1024);
    EXPECT_GE(p.blockEvents.capacity(), 5000u);
    ASSERT_EQ(p.blockEventParts.size(), 1u);
    EXPECT_EQ(p.blockEventParts[0], 7);
    p.releaseResources();
}

TEST(TessaranProcessor, ProcessBlockGivesFiniteStereoAudio)
{
    TessaranProcessor p;
    p.prepareToPlay(44100.0, 512);
    juce::AudioBuffer<float> buffer(2, 512);
    for (int block = 0; block < 10; ++block)
    {
        buffer.clear();
        // A new MIDI buffer for each block keeps the note from being sent twice. It starts at
        // sample 10 of the first block and gets no note-off, so the other nine blocks run with it
        // held.
        juce::MidiBuffer midi;
        if (block == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90), 10);
        p.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(c, i)));
    }
    p.releaseResources();
}

TEST(ScopedStateLock, IsReentrantOnOneThreadAndLeavesOnlyWithTheOuterGuard)
{
    TessaranProcessor p;
    std::atomic<bool> otherGotIn { false };
    // The optional lets the test end the outer guard at a chosen moment instead of at the end of
    // the scope.
    std::optional<TessaranProcessor::ScopedStateLock> outer;
    outer.emplace(p.stateLock);
    EXPECT_EQ(TessaranProcessor::ScopedStateLock::currentDepth(), 1);
    {
        TessaranProcessor::ScopedStateLock inner(p.stateLock);
        EXPECT_EQ(TessaranProcessor::ScopedStateLock::currentDepth(), 2);
    }
    EXPECT_EQ(TessaranProcessor::ScopedStateLock::currentDepth(), 1);

    // Still held after the inner guard ended: another thread waits for the outer one.
    std::thread other([&] {
        // The depth is counted per thread: it reads 0 here while the main thread stands at 1 on
        // the same lock.
        EXPECT_EQ(TessaranProcessor::ScopedStateLock::currentDepth(), 0);
        TessaranProcessor::ScopedStateLock lock(p.stateLock);
        otherGotIn = true;
    });
    // Gives the other thread time to reach the lock, so that the flag being false means it is
    // waiting and not merely late.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_FALSE(otherGotIn.load());
    // The guard has to go before the join. In the opposite order the main thread would wait for a
    // thread that waits for this lock.
    outer.reset();
    other.join();
    EXPECT_TRUE(otherGotIn.load());
    EXPECT_EQ(TessaranProcessor::ScopedStateLock::currentDepth(), 0);
}

TEST(ScopedStateLock, ProcessorOperationsNestUnderAHeldGuard)
{
    TessaranProcessor p;
    TessaranProcessor::ScopedStateLock lock(p.stateLock);
    // Both take the state lock themselves; on the same thread they must not block.
    p.resetBounceSettings();
    EXPECT_EQ(p.getMapaPercusion(), defaultMapaPercusion());
    juce::MemoryBlock state;
    p.getStateInformation(state);
    EXPECT_GT(state.getSize(), 0u);
}

TEST(TessaranProcessor, EditorFillsAndClearsTheCallbacks)
{
    // The processor is declared outside the inner block so that it outlives its editor, which the
    // unique_ptr destroys at the closing brace.
    TessaranProcessor p;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(p.createEditor());
        ASSERT_NE(editor, nullptr);
        EXPECT_TRUE(p.onUndoRestored && p.onLearnedStyleChanged && p.onRecipesChanged);
        EXPECT_GT(editor->getWidth(), 0);
    }
    // Negating the chain of ors requires all three to be empty; one left set could still call into
    // the destroyed editor.
    EXPECT_FALSE(p.onUndoRestored || p.onLearnedStyleChanged || p.onRecipesChanged);
}

TEST(TessaranProcessor, ConstructionAppliesTheStoredLanguage)
{
    EnglishOff restore;
    const auto folder = userApplicationDataFolder().getChildFile("Tessaran");
    // The setting must be on disk before the processor is built, since the constructor is what
    // applies it.
    ASSERT_TRUE(writeLanguageSetting("Tessaran", "en"));
    {
        TessaranProcessor p;
        EXPECT_TRUE(isUsingEnglish());
    }
    // English is still on from the first processor, so the second one has to switch it off
    // actively for its check to pass.
    ASSERT_TRUE(writeLanguageSetting("Tessaran", "es"));
    {
        TessaranProcessor p;
        EXPECT_FALSE(isUsingEnglish());
    }
    // Removes the stored choice so that processors built later do not pick it up.
    folder.getChildFile("idioma.txt").deleteFile();
}
