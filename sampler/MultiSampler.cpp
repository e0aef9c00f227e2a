/*
 * Plays one sample bank through a synthesiser per part and mixes the parts into a stereo block.
 * loadBank builds and checks a new bank before swapping it in, then picks each part's preset
 * through the bank's mapping. renderNextBlock assigns events to parts, renders each part in
 * segments cut at its event positions, and sends the sum through reverb and output gain; without a
 * bank or prepareToPlay it gives silence. Part settings are atomics and the bank is an atomically
 * swapped shared pointer, so a low-priority thread can load the SFZ presets in use meanwhile.
 */
#include "sampler/MultiSampler.h"

#include "translation/Translation.h"
#include "sampler/BankFiles.h"
#include "sampler/DefaultBank.h"
#include "sampler/JsonLimits.h"
#include "sampler/OrchestraVoice.h"
#include "sampler/SF2File.h"
#include "platform/SafeFileRead.h"

#include <algorithm>
#include <cmath>

namespace sandrel
{
namespace
{
constexpr int voicesPerPart = 32;
constexpr float headroomGain = 0.25118864f; // 10^(-12/20)
// sizeRefusal writes this limit into its message as the text "600", so the two have to change
// together.
constexpr double maxBankMiB = 600.0;
constexpr std::int64_t maxMappingFileBytes = 4 * 1024 * 1024;

bool validPart(int part) noexcept { return part >= 0 && part < MultiSampler::numParts; }

constexpr int maxMappingNesting = 64;
constexpr int maxMappingDigits = 9; // the longest run of digits a number of the mapping may have (names and small numbers only)

juce::String sizeRefusal(const juce::File& f, double sizeMiB)
{
    return f.getFileName() + trString(" pesa ") + juce::String((int) sizeMiB) + trString(" MB y el limite son ") + "600"
           + trString(". Un banco mas pequeno, o menos partes sonando a la vez.");
}
}

//==============================================================================
struct MultiSampler::PartSynth
{
    // Channel 0 addresses all channels and false skips the release tails, so the voices stop at
    // once, while the sound they play still exists.
    ~PartSynth() { synth.allNotesOff(0, false); }

    int part = 0;
    PartSynthesiser synth;
    OrchestraSound* sound = nullptr; // owned by synth
};

//==============================================================================
MultiSampler::LectorPresets::LectorPresets(MultiSampler& owner) : juce::Thread("Lector de presets SFZ"), sampler(owner) {}

// The thread reads the sampler's atomics and bank, so it has to end before they do. stopThread
// also wakes it from the wait in run.
MultiSampler::LectorPresets::~LectorPresets() { stopThread(5000); }

// Polls instead of being told about changes: each pass reads the parts' current presets again, so
// a preset chosen since the last pass is picked up in the next one. Banks that are not SFZ are
// left alone.
void MultiSampler::LectorPresets::run()
{
    const std::function<bool()> shouldStop = [this] { return threadShouldExit(); };
    while (! threadShouldExit())
    {
        // This shared pointer keeps the bank alive for the whole pass, even if loadBank replaces
        // it in the meantime.
        if (auto current = sampler.getBank(); current != nullptr && current->isSfz())
        {
            for (int p = 0; p < numParts && ! threadShouldExit(); ++p)
            {
                current->loadPreset(sampler.partPreset[(size_t) p].load(), shouldStop);
                if (const int morph = sampler.partMorphPreset[(size_t) p].load(); morph >= 0 && ! threadShouldExit())
                    current->loadPreset(morph, shouldStop);
            }
        }
        wait(150);
    }
}

//==============================================================================
MultiSampler::MultiSampler(bool noDefault) : MultiSampler(noDefault, true) {}

// startPreloader is false for render copies, which then have no thread of their own.
MultiSampler::MultiSampler(bool noDefault, bool startPreloader) : noDefaultBank(noDefault)
{
    for (int p = 0; p < numParts; ++p)
    {
        partSynths[(size_t) p].store(nullptr);
        partPreset[(size_t) p].store(0);
        partGain[(size_t) p].store(1.0f);
        partMorphPreset[(size_t) p].store(-1);
        partMorphMix[(size_t) p].store(0.0f);
        partArticulation[(size_t) p].store(0);
        voiceParams[(size_t) p] = std::make_unique<VoiceParams>();
        // -1 means that no such controller has arrived yet; renderSegment then uses a factor of 1
        // instead of treating the controller as 0.
        partModWheel[(size_t) p] = -1;
        partExpression[(size_t) p] = -1;
        partTuningOffset[(size_t) p] = 0;
        partSmoothedGain[(size_t) p] = 1.0f;
    }
    for (auto& b : channelBank)
        b.store(0);
    // Room for 4096 events up front, so that filling these lists during rendering does not
    // allocate until a block holds more.
    blockEvents.reserve(4096);
    partEventIndices.reserve(4096);

    reverb.setParameters(juce::Reverb::Parameters());
    reverb.setSampleRate(44100.0);

    if (! noDefaultBank)
    {
        const auto f = findDefaultBank();
        if (f == juce::File() || ! f.exists())
            lastError = trString("No se encontro Sonatina_Symphonic_Orchestra.sf2");
        else if (! loadBank(f))
        {
            const juce::ScopedLock sl(lock);
            // Replaces the more detailed reason loadBank has just recorded with one that names the
            // file.
            lastError = trString("No se pudo leer ") + f.getFileName();
        }
    }

    if (startPreloader)
    {
        // Started last, once the part settings are initialised and the default bank has been
        // tried, because the thread reads both.
        lectorPresets = std::make_unique<LectorPresets>(*this);
        lectorPresets->startThread(juce::Thread::Priority::low);
    }
}

MultiSampler::~MultiSampler()
{
    // The preloader goes first because it uses the members torn down below. Each part's raw
    // pointer is then cleared before its owner frees the synthesiser, and the banks go last, after
    // the sounds that refer to them.
    if (lectorPresets != nullptr)
        lectorPresets->stopThread(5000);
    lectorPresets.reset();
    allNotesOff();
    for (int p = 0; p < numParts; ++p)
    {
        partSynths[(size_t) p].store(nullptr);
        ownedPartSynths[(size_t) p].reset();
    }
    std::atomic_store(&bank, std::shared_ptr<SF2File>());
    retiredBanks.clear();
}

//==============================================================================
void MultiSampler::prepareToPlay(double rate, int blockSize)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    for (int p = 0; p < numParts; ++p)
        if (auto* ps = getPartSynth(p))
            ps->synth.setCurrentPlaybackSampleRate(sampleRate);
    reverb.setSampleRate(sampleRate);
    // Rounds up to a multiple of 4: a block size of 510 gives 512, and 512 stays 512. A negative
    // size becomes 0.
    const int size = std::max(0, (blockSize + 3) / 4 * 4);
    mixBuffer.setSize(2, size);
    partBuffer.setSize(2, size);
    partMidi.ensureSize(4096);
    prepared = blockSize > 0;
}

// After this renderNextBlock writes silence until prepareToPlay sets `prepared` again.
void MultiSampler::releaseResources()
{
    allNotesOff();
    prepared = false;
}

void MultiSampler::allNotesOff()
{
    for (int p = 0; p < numParts; ++p)
        if (auto* ps = getPartSynth(p))
            ps->synth.allNotesOff(0, false);
}

// Fills in only the parts that have no synthesiser yet. The bank must already be stored, since
// each new sound is built with what getBank returns here.
void MultiSampler::createPartSynths()
{
    auto current = getBank();
    for (int p = 0; p < numParts; ++p)
    {
        if (ownedPartSynths[(size_t) p] != nullptr)
            continue;
        auto ps = std::make_unique<PartSynth>();
        ps->part = p;
        // The voices of a part share one VoiceParams object, the one writeNoteOnParams fills
        // before a note starts.
        for (int v = 0; v < voicesPerPart; ++v)
            ps->synth.addVoice(new OrchestraVoice(*voiceParams[(size_t) p], releaseScale));
        ps->sound = new OrchestraSound(current, *voiceParams[(size_t) p], ps->synth);
        ps->synth.addSound(ps->sound);
        ps->synth.setCurrentPlaybackSampleRate(sampleRate);
        // Published only when complete: the release store makes the finished voices and sound
        // visible to a thread that reads the pointer with acquire.
        partSynths[(size_t) p].store(ps.get(), std::memory_order_release);
        ownedPartSynths[(size_t) p] = std::move(ps);
    }
}

//==============================================================================
// Bank and presets

std::shared_ptr<SF2File> MultiSampler::getBank() const { return std::atomic_load(&bank); }

bool MultiSampler::hasBank() const { return getBank() != nullptr; }

juce::File MultiSampler::getBankPath() const
{
    auto current = getBank();
    return current != nullptr ? current->file : juce::File();
}

// The error text appears only while no bank is loaded. After a failed load over a working bank
// this still returns the path, and the reason is found through getLastError.
juce::String MultiSampler::getBankPathOrError() const
{
    const juce::ScopedLock sl(lock);
    auto current = getBank();
    return current != nullptr ? current->file.getFullPathName() : lastError;
}

juce::String MultiSampler::getBankSummary() const
{
    const juce::ScopedLock sl(lock);
    auto current = getBank();
    if (current == nullptr)
        return lastError;
    return current->file.getFileName() + trString(" · ") + juce::String((int) current->presets.size())
           + trString(" instrumentos");
}

juce::String MultiSampler::getLastError() const
{
    const juce::ScopedLock sl(lock);
    return lastError;
}

int MultiSampler::getNumPresets() const
{
    auto current = getBank();
    return current != nullptr ? (int) current->presets.size() : 0;
}

juce::String MultiSampler::getPresetName(int preset) const
{
    const juce::ScopedLock sl(lock);
    auto current = getBank();
    if (current == nullptr || preset < 0 || (size_t) preset >= current->presets.size())
        return {};
    return current->presets[(size_t) preset].name;
}

// Needs an exact match, including case. If several presets share the name the first one wins; an
// empty name or a missing bank gives -1.
int MultiSampler::findPresetByName(const juce::String& name) const
{
    auto current = getBank();
    if (current == nullptr || name.isEmpty())
        return -1;
    for (size_t i = 0; i < current->presets.size(); ++i)
        if (current->presets[i].name == name)
            return (int) i;
    return -1;
}

juce::File MultiSampler::findDefaultBank() { return findDefaultBankFile(); }

// Everything that can refuse the bank comes before the swap, so a failed load leaves the previous
// bank, its mapping and the part presets as they were and only sets lastError.
bool MultiSampler::loadBank(const juce::File& f)
{
    auto fail = [this](const juce::String& text) {
        const juce::ScopedLock sl(lock);
        lastError = text;
        return false;
    };

    const bool isFolder = f.isDirectory();
    if (! isFolder && ! isReadableRegularFile(f))
        return fail("No se pudo leer el archivo.");
    // A folder has no useful size of its own. It counts as 0 here, and its samples are measured
    // after loading.
    const double sizeMiB = isFolder ? 0.0 : (double) f.getSize() / 1048576.0;
    if (sizeMiB > maxBankMiB)
        return fail(sizeRefusal(f, sizeMiB));

    auto newBank = std::make_shared<SF2File>();
    juce::String error;
    if (! newBank->load(f, error))
        return fail(error == sf3RefusalText ? trString(sf3RefusalText) : error);
    // The size of an SFZ file says nothing about the samples it refers to, so the same limit is
    // applied again to the sample bytes.
    if (newBank->isSfz())
        if (const double sampleMiB = (double) newBank->getSfzSampleBytes() / 1048576.0; sampleMiB > maxBankMiB)
            return fail(sizeRefusal(f, sampleMiB));

    // Voices are cut before the exchange so that held notes do not carry over into the new bank.
    allNotesOff();
    // The old bank is parked rather than dropped. Otherwise a render block holding the last
    // reference would free all its samples when that block ends.
    if (auto old = std::atomic_exchange(&bank, newBank); old != nullptr)
        retiredBanks.push_back(std::move(old));
    bankSerial.fetch_add(1, std::memory_order_acq_rel);
    // Checking part 0 is enough, because createPartSynths builds all the parts together. On the
    // first load this has to follow the exchange above, since it reads the stored bank.
    if (ownedPartSynths[0] == nullptr)
        createPartSynths();
    for (int p = 0; p < numParts; ++p)
        if (auto* ps = getPartSynth(p))
            ps->sound->setBank(newBank);
    {
        const juce::ScopedLock sl(lock);
        lastError.clear();
    }

    // Must come before the loop below, which resolves the default instruments through the mapping
    // loaded here.
    loadMapping(f, *newBank);
    const int count = (int) newBank->presets.size();
    // Without a mapping an instrument id passes through as a preset index and may lie past the
    // end: in a bank of 50 presets an id of 60 ends up as 49.
    for (int p = 0; p < numParts; ++p)
        partPreset[(size_t) p].store(juce::jlimit(0, count - 1, resolvePreset(p, defaultInstrumentIds[(size_t) p])));

    preloadPresetsInUse();
    return true;
}

// Starts by forgetting the previous bank's mapping, so each early return leaves the bank unmapped,
// with ids used directly as preset indices. Runs after the bank has been swapped in, and a bad
// mapping does not make loadBank fail.
void MultiSampler::loadMapping(const juce::File& bankFile, const SF2File& loadedBank)
{
    instrumentMap.clear();
    partMap.clear();
    mappingInUse = false;
    generalMidiMapping.store(false);

    // The mapping sits inside a bank folder, or beside a single bank file. When it exists, the
    // General MIDI mapping is not tried, even if the file turns out to be unusable.
    const auto mapFile = (bankFile.isDirectory() ? bankFile : bankFile.getParentDirectory()).getChildFile("mapa.json");
    if (! mapFile.exists())
    {
        // A General MIDI bank without its own mapping plays each instrument on its GM program.
        if (isGeneralMidiBank(loadedBank))
        {
            auto gm = buildGeneralMidiMapping(loadedBank);
            instrumentMap = std::move(gm.instruments);
            partMap = std::move(gm.perPart);
        }
        mappingInUse = ! instrumentMap.empty();
        generalMidiMapping.store(mappingInUse);
        return;
    }
    // Only a regular file of a sane size, as well-formed UTF-8, with no nesting or number
    // the framework's JSON reader cannot take; anything else leaves the bank unmapped.
    const auto bytes = platform::readRegularFile(mapFile.getFullPathName().toStdString(),
                                                 static_cast<std::size_t>(maxMappingFileBytes));
    if (! bytes.has_value())
        return;
    const auto utf8 = platform::validUtf8(bytes->data(), bytes->size());
    const auto text = juce::String::fromUTF8(utf8.data(), static_cast<int>(utf8.size()));
    // Checked before parsing, because the parser itself recurses per level and accumulates digits.
    // One run of 10 digits outside the strings rejects the whole file.
    if (! jsonNestingWithin(text, maxMappingNesting) || ! jsonNumbersWithin(text, maxMappingDigits))
        return;
    const auto json = juce::JSON::parse(text);
    if (json.getDynamicObject() == nullptr)
        return;

    // Gives -1 for a value that is not a string or names no preset of this bank; the loops below
    // skip such an entry and keep the rest.
    auto presetNamed = [&loadedBank](const juce::var& value) {
        if (! value.isString())
            return -1;
        const auto name = value.toString();
        for (size_t i = 0; i < loadedBank.presets.size(); ++i)
            if (loadedBank.presets[i].name == name)
                return (int) i;
        return -1;
    };

    // The framework's isObject() is true for arrays too: only a real object is walked.
    if (const auto instruments = json.getProperty("instrumentos", {}); auto* object = instruments.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (const int p = presetNamed(property.value); p >= 0)
                instrumentMap[property.name.toString().getIntValue()] = p;

    // These keys have the form part:instrument, the same text resolvePreset builds, so "3:40"
    // applies to instrument 40 on part 3 only.
    if (const auto perPart = json.getProperty("porParte", {}); auto* object = perPart.getDynamicObject())
        for (const auto& property : object->getProperties())
            if (const int p = presetNamed(property.value); p >= 0)
                partMap[property.name.toString()] = p;

    mappingInUse = ! instrumentMap.empty();
}

// The most specific entry wins: for part 3 and instrument 40 it tries "3:40", then 40, then falls
// back to preset 0. Without a mapping, or for a negative id, the id comes back unchanged, so the
// caller has to limit it to the bank's range.
int MultiSampler::resolvePreset(int part, int instrumentId) const
{
    if (! mappingInUse || instrumentId < 0)
        return instrumentId;
    if (auto it = partMap.find(juce::String(part) + ":" + juce::String(instrumentId)); it != partMap.end())
        return it->second;
    if (auto it = instrumentMap.find(instrumentId); it != instrumentMap.end())
        return it->second;
    return 0;
}

// Loads on the calling thread and without a stop function, so it returns only after going through
// every part. The preloader does the same work in the background for later changes.
void MultiSampler::preloadPresetsInUse()
{
    releaseRetiredBanks();
    auto current = getBank();
    if (current == nullptr || ! current->isSfz())
        return;
    for (int p = 0; p < numParts; ++p)
    {
        current->loadPreset(partPreset[(size_t) p].load());
        if (const int morph = partMorphPreset[(size_t) p].load(); morph >= 0)
            current->loadPreset(morph);
    }
}

// The copy shares the loaded bank instead of duplicating samples, but has its own synthesisers,
// buffers and reverb, so rendering with it does not disturb the notes playing here. Controller
// values are not taken over: modulation, expression and tuning start at their defaults.
std::unique_ptr<MultiSampler> MultiSampler::createRenderCopy(double rate, int blockSize) const
{
    std::unique_ptr<MultiSampler> copy(new MultiSampler(true, false));
    copy->sampleRate = rate > 0.0 ? rate : 44100.0;
    if (auto current = getBank(); current != nullptr)
    {
        // Stored before createPartSynths, which hands the bank to the new sounds.
        std::atomic_store(&copy->bank, std::move(current));
        copy->createPartSynths();
    }
    for (size_t p = 0; p < (size_t) numParts; ++p)
    {
        copy->partPreset[p].store(partPreset[p].load());
        copy->partGain[p].store(partGain[p].load());
        copy->partMorphPreset[p].store(partMorphPreset[p].load());
        copy->partMorphMix[p].store(partMorphMix[p].load());
        copy->partArticulation[p].store(partArticulation[p].load());
    }
    for (size_t ch = 0; ch < channelBank.size(); ++ch)
        copy->channelBank[ch].store(channelBank[ch].load());
    copy->reverbMix.store(reverbMix.load());
    copy->masterGain.store(masterGain.load());
    copy->releaseScale.store(releaseScale.load());
    copy->generalMidiMapping.store(generalMidiMapping.load());
    // Comes last so that the synthesisers made above also get the sample rate; it allocates the
    // copy's buffers too.
    copy->prepareToPlay(copy->sampleRate, blockSize);
    return copy;
}

// A count of 1 means that only this list holds the bank. It cannot rise again behind the check,
// because `bank` already points elsewhere.
void MultiSampler::releaseRetiredBanks()
{
    // A replaced bank is freed here once nothing else (sounds, voices, render, preloader) holds it.
    retiredBanks.erase(std::remove_if(retiredBanks.begin(), retiredBanks.end(),
                                      [](const std::shared_ptr<SF2File>& b) { return b.use_count() == 1; }),
                       retiredBanks.end());
}

//==============================================================================
// Per-part settings

int MultiSampler::getPartPreset(int part) const { return validPart(part) ? partPreset[(size_t) part].load() : 0; }
int MultiSampler::getPartMorphPreset(int part) const { return validPart(part) ? partMorphPreset[(size_t) part].load() : -1; }
float MultiSampler::getPartMorphMix(int part) const { return validPart(part) ? partMorphMix[(size_t) part].load() : 0.0f; }
int MultiSampler::getPartArticulation(int part) const { return validPart(part) ? partArticulation[(size_t) part].load() : 0; }
float MultiSampler::getPartGain(int part) const { return validPart(part) ? partGain[(size_t) part].load() : 1.0f; }

// Does nothing without a bank, as there is no range to limit the index to. The new value reaches
// the part's sound at the next block.
void MultiSampler::setPartPreset(int part, int preset)
{
    const int count = getNumPresets();
    if (! validPart(part) || count < 1)
        return;
    partPreset[(size_t) part].store(juce::jlimit(0, count - 1, preset));
}

// A mix of 0.001 or less switches morphing off: preset 12 with mix 0.0005 is stored as -1, which
// also spares the preloader a second preset. The mix is stored first and the renderer reads the
// preset first, so a newly seen preset never comes with the older mix.
void MultiSampler::setPartMorph(int part, int morphPreset, float mix)
{
    if (! validPart(part))
        return;
    mix = juce::jlimit(0.0f, 1.0f, mix);
    partMorphMix[(size_t) part].store(mix);
    partMorphPreset[(size_t) part].store(mix <= 0.001f || morphPreset < 0 ? -1 : morphPreset);
}

// 0 is automatic, chosen per note from its length; 1 to 7 are the fixed articulations in the order
// of getArticulationName.
void MultiSampler::setPartArticulation(int part, int articulation)
{
    if (validPart(part))
        partArticulation[(size_t) part].store(juce::jlimit(0, 7, articulation));
}

void MultiSampler::setPartGain(int part, float gain)
{
    if (validPart(part))
        partGain[(size_t) part].store(juce::jlimit(0.0f, 2.0f, gain));
}

juce::String MultiSampler::getArticulationName(int articulation)
{
    static const char* const names[] = { "auto", "normal", "staccato", "legato", "tremolo", "vibrato", "portamento", "marcato" };
    return articulation >= 1 && articulation <= 7 ? names[articulation] : names[0];
}

//==============================================================================
// Rendering

void MultiSampler::handleBankAndProgram(const SF2File& currentBank, const BlockEvent& e)
{
    if (e.size < 2)
        return;
    const int status = e.data[0];
    // System messages, from 0xf0 up, carry no channel and could not select a bank.
    if (status < 0x80 || status >= 0xf0)
        return;
    const int ch = (status & 0x0f) + 1;
    auto& bankOfChannel = channelBank[(size_t) (ch - 1)];
    const int type = status & 0xf0;
    if (type == 0xb0 && e.size >= 3)
    {
        // Controller 0 sets the upper 7 bits of the bank number and controller 32 the lower 7,
        // each keeping the other half. Values 1 and 2 give 1 x 128 + 2 = 130. Nothing changes in
        // the sound until a program change follows.
        const int controller = e.data[1], value = e.data[2] & 0x7f;
        const int old = bankOfChannel.load();
        if (controller == 0)
            bankOfChannel.store(((value << 7) & 0x3fff) | (old & 0x7f));
        else if (controller == 32)
            bankOfChannel.store((old & 0x3f80) | (value & 0x7f));
        return;
    }
    if (type != 0xc0)
        return;
    const int program = e.data[1] & 0x7f;
    const int b = bankOfChannel.load();
    const int count = (int) currentBank.presets.size();
    // Bank b with that program; with bank 0 and no such preset in bank 0, the program in any bank.
    int chosen = -1;
    for (int i = 0; i < count && chosen < 0; ++i)
        if (currentBank.presets[(size_t) i].program == program && currentBank.presets[(size_t) i].bank == b)
            chosen = i;
    for (int i = 0; i < count && chosen < 0 && b == 0; ++i)
        if (currentBank.presets[(size_t) i].program == program)
            chosen = i;
    // Last resort: the program number is taken as a position in the preset list, if the list is
    // long enough.
    if (chosen < 0 && program < count)
        chosen = program;
    if (chosen < 0 || count < 1)
        return;
    // The program change reaches the part the event was routed to.
    partPreset[(size_t) e.part].store(std::min(chosen, count - 1));
}

// noteOnIndex is a position in partEventIndices, not in blockEvents, so the search for the
// note-off sees this part's later events only. The result goes to the part's shared VoiceParams.
void MultiSampler::applyAutoArticulation(int part, size_t noteOnIndex, int numSamples)
{
    auto& vp = *voiceParams[(size_t) part];
    const auto& on = blockEvents[partEventIndices[noteOnIndex]];
    const int noteNumber = on.data[1], channel = on.data[0] & 0x0f;

    int off = -1;
    // The search is skipped when the caller supplied the note's length, and otherwise ends at the
    // first matching note-off.
    for (size_t k = noteOnIndex + 1; k < partEventIndices.size() && off < 0 && on.noteSeconds < 0.0f; ++k)
    {
        const auto& e = blockEvents[partEventIndices[k]];
        if (e.size < 3 || (e.data[0] & 0x0f) != channel || e.data[1] != noteNumber)
            continue;
        const int type = e.data[0] & 0xf0;
        // A note-on with velocity 0 is a note-off in MIDI.
        if (type == 0x80 || (type == 0x90 && e.data[2] == 0))
            off = e.position;
    }

    // The note's own length when the caller knows it (score playback, the render); else its
    // note-off in this block; a note whose end lies beyond the block counts as long.
    float releaseFactor = 1.45f, attackFactor = 0.85f;
    if (on.noteSeconds >= 0.0f || off >= 0)
    {
        // A note-off 2205 samples later at 44100 Hz gives 0.05 s, hence release factor 0.25 and
        // attack factor 1.6. A length of 0.5 s gives 1 and 1, and from 0.7 s on the long-note
        // values above remain. The floor of 5 ms covers a note-off at the same position.
        const double seconds = std::max(
            0.005, on.noteSeconds >= 0.0f ? (double) on.noteSeconds : std::max(0, off - on.position) / std::max(sampleRate, 1.0));
        if (seconds < 0.11)
            releaseFactor = 0.25f, attackFactor = 1.6f;
        else if (seconds < 0.24)
            releaseFactor = 0.55f, attackFactor = 1.2f;
        else if (seconds < 0.7)
            releaseFactor = 1.0f, attackFactor = 1.0f;
    }
    juce::ignoreUnused(numSamples);
    vp.releaseFactor.store(releaseFactor);
    vp.attackFactor.store(attackFactor);
    // Clears what a fixed articulation may have left behind, such as the portamento glide, after a
    // switch back to automatic.
    vp.vibratoDepth.store(0.0f);
    vp.tremoloDepth.store(0.0f);
    vp.glideTime.store(0.0f);
    vp.pitchOffsetCents.store(0.0f);
}

// Has to run before the segment containing the note-on is rendered, as renderNextBlock does.
void MultiSampler::writeNoteOnParams(int part, size_t eventIndex, int numSamples)
{
    auto& vp = *voiceParams[(size_t) part];
    const int a = partArticulation[(size_t) part].load();
    if (a != 0)
    {
        // Neutral values first, so each case below sets only what differs, and articulations
        // without a case of their own play unmodified.
        vp.releaseFactor.store(1.0f);
        vp.vibratoDepth.store(0.0f);
        vp.tremoloDepth.store(0.0f);
        vp.glideTime.store(0.0f);
        vp.attackFactor.store(1.0f);
        vp.pitchOffsetCents.store(0.0f);
        switch (a)
        {
            case articulationStaccato: vp.releaseFactor.store(0.28f); break;
            case articulationLegato: vp.releaseFactor.store(1.7f); break;
            case articulationTremolo:
                vp.tremoloDepth.store(0.35f);
                vp.tremoloRate.store(5.5f);
                break;
            case articulationVibrato:
                vp.vibratoDepth.store(22.0f);
                vp.vibratoRate.store(5.4f);
                break;
            case articulationPortamento: vp.glideTime.store(0.09f); break;
            case articulationMarcato:
                vp.releaseFactor.store(0.55f);
                vp.attackFactor.store(2.4f);
                break;
            default: break;
        }
    }
    else
        applyAutoArticulation(part, eventIndex, numSamples);

    // Added after the articulation, because both branches above reset the pitch offset to 0.
    if (const int tuning = partTuningOffset[(size_t) part]; tuning != 0)
        vp.pitchOffsetCents.store(vp.pitchOffsetCents.load() + (float) tuning);
    vp.vibratoPhase.store(random.nextFloat() < 0.5f ? (float) vp.altVibratoPhase.load() : 0.0f);
    // A random point of the full cycle (2 pi), so successive notes do not all start their tremolo
    // at the same level.
    vp.tremoloPhase.store(random.nextFloat() * 6.2831855f);
}

// Adds samples s to s + len of one part to mixBuffer. The controller gain glides towards its
// target on the way, and its position is kept in partSmoothedGain for the next segment.
void MultiSampler::renderSegment(int p, int s, int len, const juce::MidiBuffer& events, int rampLength)
{
    auto* ps = getPartSynth(p);
    // A part with no voice sounding and nothing to start adds nothing: only its gain moves on.
    const bool silent = events.isEmpty() && ps->synth.getActiveVoiceCount() == 0;
    if (! silent)
    {
        // The synthesiser adds to the buffer, so what an earlier part left there has to go first.
        partBuffer.clear(s, len);
        ps->synth.renderNextBlock(partBuffer, events, s, len);
    }

    // Both curves reach 1 at controller value 110, not 127. Wheel 0 still leaves 0.45, while
    // expression 0 mutes the part; expression 55 gives 0.5 to the power 1.6, about 0.33.
    const int wheel = partModWheel[(size_t) p], expression = partExpression[(size_t) p];
    const float g1 = wheel < 0 ? 1.0f : 0.45f + 0.55f * (float) wheel / 110.0f;
    const float g11 = expression < 0 ? 1.0f : std::pow((float) expression / 110.0f, 1.6f);
    const float target = g1 * g11;
    const float gain = partGain[(size_t) p].load();
    float& current = partSmoothedGain[(size_t) p];

    int b = 0;
    const float d = target - current;
    if (std::abs(d) > 0.0001f)
    {
        // A segment shorter than the ramp covers only its share of the distance. From 1 towards 0
        // with a ramp of 882 samples, a segment of 441 ends at 0.5 and the next one of 441 at
        // 0.25.
        b = std::min(rampLength, len);
        const float next = current + d * (float) b / (float) rampLength;
        for (int c = 0; c < 2 && ! silent; ++c)
        {
            float* __restrict mix = mixBuffer.getWritePointer(c, s);
            const float* __restrict src = partBuffer.getReadPointer(c, s);
            for (int k = 0; k < b; ++k)
                mix[k] += gain * (current + (next - current) * (float) k / (float) b) * src[k];
        }
        // Also done for a silent part, so its gain has moved on by the time the next note starts.
        current = next;
    }
    const float g = gain * current;
    for (int c = 0; c < 2 && ! silent; ++c)
    {
        float* __restrict mix = mixBuffer.getWritePointer(c, s);
        const float* __restrict src = partBuffer.getReadPointer(c, s);
        for (int k = b; k < len; ++k)
            mix[k] += g * src[k];
    }
}

juce::Reverb::Parameters MultiSampler::currentReverbParameters() const noexcept
{
    const float wet = reverbMix.load();
    juce::Reverb::Parameters parameters;
    parameters.roomSize = 0.72f;
    parameters.damping = 0.58f;
    parameters.wetLevel = wet;
    parameters.dryLevel = 1.0f - wet;
    parameters.width = 1.0f;
    parameters.freezeMode = 0.0f;
    return parameters;
}

void MultiSampler::resetReverb() noexcept
{
    // The reverb glides to new parameters over 10 ms of processed audio. Run that glide to
    // its end on silence in the scratch buffer, then clear the tail, so what follows does
    // not depend on how much audio went through the reverb before.
    reverb.setParameters(currentReverbParameters());
    // Before any buffer has been allocated this is 0; the glide is then skipped and only the tail
    // is cleared.
    const int chunk = partBuffer.getNumSamples();
    if (chunk > 0)
    {
        // At 44100 Hz this is 442 samples: one pass with a chunk of 512, two with 256. The buffer
        // is cleared before each pass because the reverb writes its output back into it. As
        // partBuffer and the reverb are shared with renderNextBlock, the two must not overlap.
        const int settle = static_cast<int>(std::ceil(sampleRate * 0.01)) + 1;
        for (int done = 0; done < settle; done += chunk)
        {
            partBuffer.clear();
            reverb.processStereo(partBuffer.getWritePointer(0), partBuffer.getWritePointer(1), chunk);
        }
        partBuffer.clear();
    }
    reverb.reset();
}

int MultiSampler::getActiveVoiceCount() const
{
    int count = 0;
    for (int p = 0; p < numParts; ++p)
        if (auto* ps = getPartSynth(p))
            count += ps->synth.getActiveVoiceCount();
    return count;
}

void MultiSampler::renderNextBlock(juce::AudioBuffer<float>& out, juce::MidiBuffer& midi, const std::vector<int>* partOfEvent,
                                   const std::vector<float>* noteSecondsOfEvent)
{
    // Held until the block ends, so a loadBank in the meantime cannot free the bank being used.
    const auto currentBank = getBank();
    if (! prepared || currentBank == nullptr)
    {
        out.clear();
        return;
    }
    const int n = out.getNumSamples();
    // A block longer than the one prepared for enlarges the buffers here, which allocates; shorter
    // blocks just use the front of them.
    if (mixBuffer.getNumSamples() < n || partBuffer.getNumSamples() < n)
    {
        for (int p = 0; p < numParts; ++p)
            if (auto* ps = getPartSynth(p))
                ps->synth.setCurrentPlaybackSampleRate(sampleRate);
        reverb.setSampleRate(sampleRate);
        mixBuffer.setSize(2, n);
        partBuffer.setSize(2, n);
        prepared = n > 0;
    }
    // The position limits below need at least one sample, as they clamp to n - 1.
    if (n <= 0)
        return;
    mixBuffer.clear();

    // Every event with its part, in buffer order. Positions outside the block are kept inside it.
    blockEvents.clear();
    {
        int k = 0;
        for (const auto meta : midi)
        {
            const int status = meta.numBytes > 0 ? meta.data[0] : 0;
            // A part given by the caller wins; otherwise the channel decides, so status 0x92 goes
            // to part 2. System messages without a given part get -1 and are dropped.
            int part = partOfEvent != nullptr && k < (int) partOfEvent->size() ? (*partOfEvent)[(size_t) k] : -1;
            if (part < 0)
                part = (status >= 0x80 && status < 0xf0) ? (status & 0x0f) : -1;
            float seconds = noteSecondsOfEvent != nullptr && k < (int) noteSecondsOfEvent->size()
                                ? (*noteSecondsOfEvent)[(size_t) k]
                                : -1.0f;
            // Written as a negated range so that NaN fails it too; -1 stands for an unknown
            // length.
            if (! (seconds >= 0.0f && seconds < 1.0e9f))
                seconds = -1.0f;
            // Counts dropped events as well, or the caller's two lists would no longer line up
            // with the events after them.
            ++k;
            if (part < 0 || part >= numParts)
                continue;
            // Keeps a pointer into midi's own storage, so midi must stay untouched until all the
            // parts are rendered.
            blockEvents.push_back({ part, juce::jlimit(0, n - 1, meta.samplePosition), meta.data, meta.numBytes, seconds });
        }
    }

    // Goes through the whole block before any part renders, so a part's preset is settled once per
    // block and not at the position of the program change.
    for (const auto& e : blockEvents)
        handleBankAndProgram(*currentBank, e);

    // The exchange consumes the request, so it acts on one block only. It returns controllers,
    // gains and pitch wheels (8192 is the centre) to their defaults but does not stop any notes.
    if (resetRequested.exchange(false))
    {
        for (int p = 0; p < numParts; ++p)
        {
            partModWheel[(size_t) p] = -1;
            partExpression[(size_t) p] = -1;
            partTuningOffset[(size_t) p] = 0;
            partSmoothedGain[(size_t) p] = 1.0f;
            if (auto* ps = getPartSynth(p))
                for (int ch = 1; ch <= 16; ++ch)
                    ps->synth.handlePitchWheel(ch, 8192);
        }
    }

    const int rampLength = std::max(1, (int) (sampleRate * 0.02));
    for (int p = 0; p < numParts; ++p)
    {
        auto* ps = getPartSynth(p);
        if (ps == nullptr)
            continue;

        partEventIndices.clear();
        for (size_t i = 0; i < blockEvents.size(); ++i)
            if (blockEvents[i].part == p)
                partEventIndices.push_back(i);

        ps->sound->preset.store(partPreset[(size_t) p].load());
        ps->sound->morphPreset.store(partMorphPreset[(size_t) p].load());
        ps->sound->morphMix.store(partMorphMix[(size_t) p].load());

        // pos is the first sample not yet rendered. With events at 100, 300 and 300 in a block of
        // 512, the segments are 0 to 100 without events, 100 to 300 with the first, and 300 to 512
        // with the other two.
        int pos = 0;
        partMidi.clear();
        for (size_t i = 0; i < partEventIndices.size(); ++i)
        {
            const auto& e = blockEvents[partEventIndices[i]];
            const int t = e.position;
            // Only the stretch before the first event can be open here, as each later segment runs
            // up to the next event.
            if (pos < t)
            {
                renderSegment(p, pos, t - pos, emptyMidi, rampLength);
                pos = t;
            }
            // Controllers are taken in before their own segment is rendered, so the gain starts
            // moving at the event's position. Value 74 of controller 85 means a tuning of +10
            // cents for the notes that start afterwards.
            const int type = e.size > 0 ? (e.data[0] & 0xf0) : 0;
            if (type == 0xb0 && e.size >= 3)
            {
                const int value = e.data[2] & 0x7f;
                if (e.data[1] == 11)
                    partExpression[(size_t) p] = value;
                else if (e.data[1] == 1)
                    partModWheel[(size_t) p] = value;
                else if (e.data[1] == 85)
                    partTuningOffset[(size_t) p] = value - 64;
            }
            else if (type == 0x90 && e.size >= 3 && e.data[2] > 0)
                writeNoteOnParams(p, i, n);

            partMidi.addEvent(e.data, e.size, t);
            // Events at one position are collected and rendered together, as a segment between
            // them would have no length.
            if (i + 1 < partEventIndices.size() && blockEvents[partEventIndices[i + 1]].position == t)
                continue;
            const int end = i + 1 < partEventIndices.size() ? blockEvents[partEventIndices[i + 1]].position : n;
            const int length = std::max(1, std::min(end, n) - t);
            renderSegment(p, t, length, partMidi, rampLength);
            partMidi.clear();
            pos = std::min(t + length, n);
        }
        // Reached with samples left only by a part without events in this block; its held notes
        // and gain glide still have to go on.
        if (pos < n)
            renderSegment(p, pos, n - pos, emptyMidi, rampLength);
    }

    reverb.setParameters(currentReverbParameters());
    reverb.processStereo(mixBuffer.getWritePointer(0), mixBuffer.getWritePointer(1), n);

    const float outputGain = headroomGain * masterGain.load();
    mixBuffer.applyGain(0, n, outputGain);

    out.clear();
    // The mix is stereo: a mono output gets the left channel only, and channels past the second
    // stay silent.
    for (int c = 0; c < std::min(2, out.getNumChannels()); ++c)
        out.copyFrom(c, 0, mixBuffer, c, 0, n);
    // Only now may the events go, since blockEvents pointed into this buffer throughout the
    // rendering.
    midi.clear();
}

} // namespace sandrel
