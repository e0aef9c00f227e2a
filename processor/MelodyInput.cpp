// The base melody's input paths: generation from the editor's settings, live
// capture drained from the capture ring, import from a standard MIDI file and
// the bar count after a piano-roll edit; the bar lines of the last piece and
// forgetting the learned style. Message thread; every operation holds the
// state lock for its whole run. The pure steps live in engine/BaseMelodyInput.
#include "processor/TessaranProcessor.h"

#include "engine/BaseMelodyInput.h"
#include "engine/Catalogues.h"
#include "engine/KeyDetection.h"
#include "engine/LearnedStyleModel.h"
#include "engine/MelodyGenerator.h"
#include "translation/Translation.h"
#include "sampler/BankFiles.h"

#include <algorithm>

namespace
{
constexpr int generatedCandidates = 12;

/** The clock seed of a base-melody generation: milliseconds, truncated to 32 bits. */
int clockSeed() noexcept { return static_cast<int>(static_cast<juce::uint32>(juce::Time::currentTimeMillis())); }

/** Drops every published slot that has not been read (reader side of the ring). */
void discardReadySlots(juce::AbstractFifo& fifo)
{
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToRead(fifo.getNumReady(), start1, size1, start2, size2);
    fifo.finishedRead(size1 + size2);
}

/** The tracks of a read MIDI file (times already in seconds) as plain note-on lists. */
std::vector<engine::MidiTrackNotes> midiTrackNotes(const juce::MidiFile& file)
{
    std::vector<engine::MidiTrackNotes> tracks;
    tracks.reserve(static_cast<size_t>(file.getNumTracks()));
    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto* sequence = file.getTrack(t);
        engine::MidiTrackNotes track;
        bool named = false;
        if (sequence != nullptr)
        {
            for (const auto* holder : *sequence)
            {
                const auto& message = holder->message;
                if (! named && message.isTrackNameEvent())
                {
                    track.name = message.getTextFromTextMetaEvent().toStdString();
                    named = true;
                }
                else if (message.isNoteOn(true))
                {
                    track.noteOns.push_back(
                        { message.getTimeStamp(), message.getNoteNumber(), static_cast<int>(message.getVelocity()) });
                }
            }
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

/** The time signature in force at the file's first bar: the last time-signature
    event at tick 0 of the first track that has one there. */
engine::MidiTimeSignature firstBarTimeSignature(const juce::MidiFile& file)
{
    engine::MidiTimeSignature signature;
    for (int t = 0; t < file.getNumTracks() && ! signature.present; ++t)
    {
        const auto* sequence = file.getTrack(t);
        if (sequence == nullptr)
            continue;
        for (const auto* holder : *sequence)
        {
            const auto& message = holder->message;
            if (message.getTimeStamp() > 0.0)
                break;
            if (! message.isTimeSignatureMetaEvent())
                continue;
            // Read here rather than through the framework, which shifts by the file's power
            // of two whatever its size (undefined past 30): a power beyond 7 is no metre.
            if (message.getMetaEventLength() < 2)
                continue;
            const auto* data = message.getMetaEventData();
            const int power = data[1];
            signature = { true, static_cast<int>(data[0]), power <= 7 ? 1 << power : 0 };
        }
    }
    return signature;
}
}

//==============================================================================
bool TessaranProcessor::generateBaseMelody(const engine::BaseMelodySettings& settings)
{
    const ScopedStateLock lock(stateLock);

    if (! melody.notes.empty())
        pushUndo(trString("melodía base"), false);

    engine::BaseMelodySettings used = settings;
    used.style = generationSettings.style;

    const auto notes = engine::generateMelody(used, clockSeed(), melody.ppq, generatedCandidates);
    if (notes.empty())
        return false;

    engine::applyGeneratedMelody(melody, notes, used);
    return true;
}

//==============================================================================
void TessaranProcessor::startCapture(int ppq, int beats)
{
    const ScopedStateLock lock(stateLock);

    // A restart while capturing: stop the writer first, so that nothing of the
    // old clock is published after the unread slots are discarded.
    captureOn.store(false);

    // The melody stays until the stop: a take that brings no note changes nothing.
    const int capturedPpq = ppq < 1 ? engine::defaultPpq : std::min(ppq, engine::maxPpq);
    captureTake = engine::Melody();
    captureTake.ppq = capturedPpq;
    captureTake.beats = beats;

    discardReadySlots(captureFifo);

    capturePpq.store(capturedPpq);
    // The restart flag is raised before the new number is published: a block that sees the
    // new number also sees the restart, so no slot of this capture carries the old clock.
    // A block that already ran past these steps stamps its slots with the old number.
    captureRestart.store(true);
    captureSession.fetch_add(1);
    captureOn.store(true);
}

int TessaranProcessor::stopCapture()
{
    const ScopedStateLock lock(stateLock);

    // Stop pressed without a running capture reads nothing: the slots still
    // waiting belong to no capture and the melody has been learned already.
    if (! captureOn.exchange(false))
        return 0;

    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    captureFifo.prepareToRead(captureFifo.getNumReady(), start1, size1, start2, size2);
    capturedToNotes(start1, size1);
    capturedToNotes(start2, size2);
    captureFifo.finishedRead(size1 + size2);

    engine::Melody take = std::move(captureTake);
    captureTake = engine::Melody();
    if (take.notes.empty())
        return 0;

    if (! melody.notes.empty())
        pushUndo(trString("melodía base"), false);

    melody = std::move(take);
    melody.root = engine::detectKey(melody.notes);
    melody.scale = engine::detectScale(melody);
    melody.bars = engine::capturedMelodyBars(melody);

    if (generationSettings.learn)
    {
        engine::LearnedStyleModel::instance().learn(engine::learningLine(melody.notes), melody.ppq);
        if (onLearnedStyleChanged)
            onLearnedStyleChanged();
    }
    return static_cast<int>(melody.notes.size());
}

void TessaranProcessor::capturedToNotes(int firstSlot, int slotCount)
{
    const ScopedStateLock lock(stateLock);

    const int size = static_cast<int>(captureSlots.size());
    const int first = juce::jlimit(0, size, firstSlot);
    const int last = first + juce::jlimit(0, size - first, slotCount);
    const int session = captureSession.load();
    for (int i = first; i < last; ++i)
    {
        const auto& slot = captureSlots[static_cast<size_t>(i)];
        if (slot.session != session)
            continue; // recorded for an earlier capture, on its clock
        engine::applyCapturedEvent(captureTake.notes, slot.tick, slot.note, slot.velocity, slot.noteOn);
    }
}

//==============================================================================
bool TessaranProcessor::importMidiAsMelody(const juce::File& file)
{
    const ScopedStateLock lock(stateLock);

    // Only a regular file is read: a FIFO or a device node could block or never end.
    if (! sandrel::isReadableRegularFile(file))
        return false;

    juce::FileInputStream stream(file);
    if (! stream.openedOk())
        return false;

    juce::MidiFile midiFile;
    if (! midiFile.readFrom(stream, false))
        return false;
    const engine::MidiTimeSignature signature = firstBarTimeSignature(midiFile);
    midiFile.convertTimestampTicksToSeconds();

    // A file without notes changes nothing, the undo history included: the
    // melody is replaced (and the step pushed) only once the import holds notes.
    engine::MidiImport imported;
    if (! engine::melodyFromMidiTracks(midiTrackNotes(midiFile), engine::defaultPpq, imported))
        return false;

    pushUndo(trString("importar MIDI"), false);

    melody.notes = std::move(imported.melody);
    melody.ppq = engine::defaultPpq;
    melody.beats = 4;
    melody.scale = 0;
    melody.root = -1;
    engine::applyImportedMetre(melody, signature);
    importedParts = std::move(imported.parts);

    melody.root = engine::detectKey(melody.notes);
    melody.scale = engine::detectScale(melody);
    melody.bars = engine::importedMelodyBars(melody);

    if (generationSettings.learn)
    {
        engine::LearnedStyleModel::instance().learn(engine::learningLine(melody.notes), melody.ppq);
        if (onLearnedStyleChanged)
            onLearnedStyleChanged();
    }
    return true;
}

//==============================================================================
void TessaranProcessor::updateMelodyBars()
{
    const ScopedStateLock lock(stateLock);
    melody.bars = engine::editedMelodyBars(melody);
}

std::vector<int> TessaranProcessor::pieceBarStarts() const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));

    if (timeline.entries.empty())
        return {};

    engine::Form form;
    form.name = "compases";
    for (const auto& entry : timeline.entries)
    {
        engine::Seccion section;
        section.name = "s";
        section.bars = entry.bars;
        section.meterNum = entry.numerator;
        section.meterDen = entry.denominator;
        form.sections.push_back(section);
    }
    return engine::buildBarGrid(form, melody.ppq, melody.beats, 4).starts;
}

void TessaranProcessor::forgetStyle()
{
    const ScopedStateLock lock(stateLock);

    pushUndo(trString("olvidar tu estilo"), false);
    engine::LearnedStyleModel::instance().forget();
    if (onLearnedStyleChanged)
        onLearnedStyleChanged();
}
