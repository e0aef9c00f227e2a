/*
 * Sets up the plug-in's processor, answers the host's questions about buses, programs and tail,
 * and keeps its settings behind a lock. Construction fills in defaults, the stored language and
 * the recipes, and ties finished bank downloads to the sampler; prepareToPlay then sizes the block
 * buffers before audio runs. Settings are copied in and out under the state lock, so callers work
 * on their own copy, while part presets and morphs go straight to the sampler.
 */
#include "processor/TessaranProcessor.h"

#include "engine/LearnedStyleModel.h"
#include "export/AudioRender.h"
#include "processor/RenderJob.h"
#include "translation/Translation.h"

using namespace daw;

namespace
{
// The calling thread's depth in the state lock, shared by every processor of the process.
thread_local int stateLockDepth = 0;

}

//==============================================================================
TessaranProcessor::ScopedStateLock::ScopedStateLock(juce::CriticalSection& lock) noexcept : section(&lock)
{
    // The count lets a method that holds the lock call another that takes it: going from 0 to 1
    // enters the section, from 1 to 2 only counts, and the destructor leaves it when the count is
    // back at 0.
    if (stateLockDepth++ == 0)
        section->enter();
}

TessaranProcessor::ScopedStateLock::~ScopedStateLock() noexcept
{
    if (--stateLockDepth == 0)
        section->exit();
}

int TessaranProcessor::ScopedStateLock::currentDepth() noexcept { return stateLockDepth; }

//==============================================================================
juce::AudioProcessor::BusesProperties TessaranProcessor::orchestraBuses()
{
    return juce::AudioProcessor::BusesProperties().withOutput("Orquesta", juce::AudioChannelSet::stereo(), true);
}

TessaranProcessor::TessaranProcessor()
    : juce::AudioProcessor(orchestraBuses()), captureSlots(static_cast<size_t>(captureFifoSize))
{
    score.clear();
    ccLanes.clear();
    timeline.ppq = engine::defaultPpq;
    mapaPercusion = defaultMapaPercusion();

    applyStoredLanguage("Tessaran");
    resetBounceSettings();
    loadRecipes();

    // An installed download replaces the bank folder: a player reading from it loads the new
    // version at once instead of finding other files under the paths it kept.
    bankDownloader.onInstalled = [this](const juce::File& folder) {
        const auto current = sampler.getBankPath();
        // A bank outside the installed folder is left alone. If the new version no longer has the
        // subfolder that was loaded, the installed folder itself is loaded instead.
        if (current == folder || current.isAChildOf(folder))
            sampler.loadBank(current.exists() ? current : folder);
    };
}

TessaranProcessor::~TessaranProcessor()
{
    {
        // A render still running is stopped: the target file stays as it was.
        const juce::ScopedLock render(renderLock);
        // Destroying the job waits for its worker to end. This has to happen in the destructor's
        // body, because the processor's members are destroyed right after it.
        renderJob.reset();
    }
}

//==============================================================================
const juce::String TessaranProcessor::getName() const { return "Tessaran"; }

void TessaranProcessor::prepareToPlay(double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    // Scratch room for at least 512 samples, whatever the host's block.
    sampler.prepareToPlay(newSampleRate, juce::jmax(maximumExpectedSamplesPerBlock, renderChunkSamples));

    // Room is made here so that blocks within these sizes need not grow the lists while audio
    // runs; a repeated call with enough room leaves them as they are.
    if (blockEvents.capacity() < static_cast<size_t>(reservedBlockEvents))
        blockEvents.reserve(static_cast<size_t>(reservedBlockEvents));
    if (blockEventParts.capacity() < static_cast<size_t>(reservedBlockEvents))
        blockEventParts.reserve(static_cast<size_t>(reservedBlockEvents));
    if (blockEventNoteSeconds.capacity() < static_cast<size_t>(reservedBlockEvents))
        blockEventNoteSeconds.reserve(static_cast<size_t>(reservedBlockEvents));
    blockMidi.ensureSize(static_cast<size_t>(reservedBlockMidiBytes));
    renderMidi.ensureSize(static_cast<size_t>(reservedBlockMidiBytes));
}

void TessaranProcessor::releaseResources() { sampler.releaseResources(); }

double TessaranProcessor::getTailLengthSeconds() const { return 30.0; }
bool TessaranProcessor::acceptsMidi() const { return true; }
bool TessaranProcessor::producesMidi() const { return false; }
juce::AudioProcessorEditor* TessaranProcessor::createEditor() { return createTessaranEditor(*this); }
bool TessaranProcessor::hasEditor() const { return true; }
int TessaranProcessor::getNumPrograms() { return 1; }
int TessaranProcessor::getCurrentProgram() { return 0; }
void TessaranProcessor::setCurrentProgram(int) {}
const juce::String TessaranProcessor::getProgramName(int) { return {}; }
void TessaranProcessor::changeProgramName(int, const juce::String&) {}

bool TessaranProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // Matches orchestraBuses(): no input and exactly one stereo output. A mono or surround layout
    // is refused.
    return layouts.inputBuses.isEmpty() && layouts.outputBuses.size() == 1
           && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

const juce::String TessaranProcessor::getInputChannelName(int) const { return {}; }

const juce::String TessaranProcessor::getOutputChannelName(int channelIndex) const
{
    return channelIndex == 0 ? juce::String("Orquesta") : juce::String();
}

//==============================================================================
void TessaranProcessor::setPartPreset(int part, int preset) { sampler.setPartPreset(part, preset); }

void TessaranProcessor::setPartMorph(int part, int morphPreset, float mix) { sampler.setPartMorph(part, morphPreset, mix); }

int TessaranProcessor::resolveStoredPreset(int part, int preset, const juce::String& presetName) const
{
    if (preset < 0)
        return preset;
    // The name wins over the index, so a preset that moved within the bank is still found: stored
    // as 12, now at 15, it gives 15. A name that is not found keeps 12, and only an index without
    // a name goes through resolvePreset().
    if (const int byName = sampler.findPresetByName(presetName); byName >= 0)
        return byName;
    return presetName.isEmpty() ? sampler.resolvePreset(part, preset) : preset;
}

//==============================================================================
GenerationSettings TessaranProcessor::getGenerationSettings() const
{
    // The copy is made before the lock is released, so the caller never gets half-changed
    // settings. The cast is needed because this method is const and taking the lock changes it.
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    return generationSettings;
}

void TessaranProcessor::applyGenerationSettings(const GenerationSettings& settings)
{
    const ScopedStateLock lock(stateLock);
    generationSettings = settings;
    // Switched under the same lock as the settings, so the two change together. The model is one
    // shared instance, so the switch reaches beyond this processor.
    engine::LearnedStyleModel::instance().setEnabled(settings.learn);
}

EditorSettings TessaranProcessor::getEditorSettings() const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    return editorSettings;
}

void TessaranProcessor::applyEditorSettings(const EditorSettings& settings)
{
    const ScopedStateLock lock(stateLock);
    editorSettings = settings;
}

//==============================================================================
void TessaranProcessor::resetBounceSettings()
{
    const ScopedStateLock lock(stateLock);
    bounceSettings = defaultBounceSettings();
}

MapaPercusion TessaranProcessor::samplerPercussionNotesInUse() const
{
    // Asked afresh at each call, because the answer follows the sampler's current mapping.
    // startPlayback translates its notes with it once, so notes already loaded keep their pitches
    // until the next start.
    return sampler.usesGeneralMidiMapping() ? generalMidiPercussionNotes() : samplerPercussionNotes();
}

MapaPercusion TessaranProcessor::getMapaPercusion() const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    return mapaPercusion;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new TessaranProcessor(); }
