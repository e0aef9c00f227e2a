/*
 * Measures the loudness of a track's input, hands it to a detector that looks for calibration
 * measurements, and corrects the output with a gain and an EQ. Within a block the order matters:
 * the untouched input is measured, a finished result and a new command are taken, and the samples
 * are changed after that, so a correction cannot colour its own measurement. Settings and results
 * live in atomics, which link the audio thread to the timer, the editor and the state calls.
 * Commands and status travel through one slot of a shared block, claimed in the constructor and
 * given back in the destructor. Saved state is walked byte by byte before the framework parses it.
 */
#include "meter/MedidorProcessor.h"

#include "meter/MedidorEditor.h"
#include "platform/SafeFileRead.h"
#include "translation/Translation.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace balance;

namespace
{
const juce::Identifier stateType { "Medidor" };

constexpr float maxGainDb = 24.0f;
constexpr float maxBandDb = 6.0f;
constexpr float maxPasoAlto = 2000.0f;
constexpr float minEqFrequency = 20.0f;

// Both ends are included, so a gain of exactly 24 dB passes; NaN and the infinities fail.
bool finiteWithin(float value, float lo, float hi) noexcept { return std::isfinite(value) && value >= lo && value <= hi; }

/** 0 (the band is off) or a frequency the designs take as given: 20 Hz .. 0.45 x rate (and `cap`). */
bool acceptableFrequency(float hz, double sampleRate, float cap) noexcept
{
    // Zero has to pass before the range test, which would refuse it for being under 20 Hz.
    if (hz == 0.0f)
        return true;
    // The lower limit wins. With a cap of 2000 Hz, a 48 kHz rate allows 21600 Hz and the cap
    // decides; at 4 kHz the rate allows 1800 Hz and decides instead.
    const double top = std::min(static_cast<double>(cap), 0.45 * sampleRate);
    return std::isfinite(hz) && hz >= minEqFrequency && static_cast<double>(hz) <= top;
}

/** A stored number as a double, or `fallback` when missing or not finite. */
double storedNumber(const juce::ValueTree& state, const char* key, double fallback)
{
    const juce::var& v = state.getProperty(key);
    // Arrays, objects and binary data get the fallback. Text is converted, so text without a
    // number in it gives 0 and not the fallback.
    if (v.isVoid() || ! (v.isDouble() || v.isInt() || v.isInt64() || v.isBool() || v.isString()))
        return fallback;
    const double d = static_cast<double>(v);
    return std::isfinite(d) ? d : fallback;
}

int storedInt(const juce::ValueTree& state, const char* key, int fallback, int lo, int hi)
{
    // The clamp works on the double, because casting a double outside int's range is undefined.
    // With limits -1 and 107, a stored 107.9 gives 107, -5 gives -1 and 1e12 gives 107.
    const double d = storedNumber(state, key, fallback);
    return static_cast<int>(juce::jlimit(static_cast<double>(lo), static_cast<double>(hi), std::trunc(d)));
}

// One kind, plus one for each of the two low bits: flags 0 give 1, flags 1 or 2 give 2, flags 3
// give 3.
int kindCount(int flags) noexcept { return 1 + (flags & 1) + ((flags >> 1) & 1); }

//==============================================================================
/** Walks a blob in the framework's compact value-tree form (ValueTree::writeToStream) the way
    its reader will, before the reader sees it: every count is bounded by the bytes left, every
    text must end inside the blob and be well-formed UTF-8, names are not empty, trees and
    arrays nest at most `maxDepth` deep. The framework's reader trusts counts read from the
    bytes (a property count of two billion in a 12-byte blob keeps it busy for over a minute, a
    child count near the integer limit overflows it) and hands texts to string code that
    misreads ill-formed UTF-8. Bytes after the tree are ignored, as the reader does. */
class ValueTreeBlobCheck
{
public:
    ValueTreeBlobCheck(const void* data, std::size_t size) : bytes(static_cast<const std::uint8_t*>(data)), end(size) {}

    bool isReadable() { return bytes != nullptr && tree(0); }

private:
    // Trees and arrays share this count, an array going on from the depth of the tree that holds
    // it, so a single limit bounds the recursion. A tree at depth 16 is accepted if it has no
    // children.
    static constexpr int maxDepth = 16;
    enum Marker
    {
        // These numbers are part of the stored form and count up from 1 to 8, so the order of the
        // names must stay as it is.
        intMarker = 1,
        trueMarker,
        falseMarker,
        doubleMarker,
        stringMarker,
        int64Marker,
        arrayMarker,
        binaryMarker
    };

    // Cannot wrap below zero: pos moves on after a check that the bytes are there, so it stays at
    // or below end.
    std::size_t left() const noexcept { return end - pos; }

    /** InputStream::readCompressedInt, refusing what that call would misread. */
    bool compressedInt(int& value) noexcept
    {
        if (left() < 1)
            return false;
        // The low seven bits say how many magnitude bytes follow and the top bit is the sign: 01
        // 05 is 5, 81 05 is -5, and a lone 00 is 0.
        const std::uint8_t sizeByte = bytes[pos++];
        const int count = sizeByte & 0x7f;
        if (count > 4 || left() < static_cast<std::size_t>(count))
            return false;
        // The lowest byte comes first: 02 2C 01 has two magnitude bytes, 2C and 01, which make
        // 0x012C, or 300.
        std::uint32_t magnitude = 0;
        for (int i = 0; i < count; ++i)
            magnitude |= static_cast<std::uint32_t>(bytes[pos++]) << (8 * i);
        // Four bytes can set the top bit and give a negative number here. The negation is done in
        // 64 bits because the opposite of the smallest 32-bit integer does not fit in 32.
        const auto number = static_cast<std::int64_t>(static_cast<std::int32_t>(magnitude));
        value = static_cast<int>((sizeByte & 0x80) != 0 ? -number : number);
        // Refuses that one case, a sign bit on -2147483648, whose negation no int can hold. On
        // false, the caller must not use value.
        return (sizeByte & 0x80) == 0 || number != std::numeric_limits<std::int32_t>::min();
    }

    /** A zero-terminated text (InputStream::readString). */
    bool text(bool mayBeEmpty) noexcept
    {
        const auto* start = bytes + pos;
        // The search stops at the end of the blob, so a text without its zero is refused and not
        // read past the end.
        const auto* zero = static_cast<const std::uint8_t*>(std::memchr(start, 0, left()));
        if (zero == nullptr)
            return false;
        const auto length = static_cast<std::size_t>(zero - start);
        if ((length == 0 && ! mayBeEmpty) || ! platform::isValidUtf8(reinterpret_cast<const char*>(start), length))
            return false;
        // Steps over the zero as well, leaving pos on the first byte of the next field.
        pos += length + 1;
        return true;
    }

    /** var::readFromStream. */
    bool value(int depth) noexcept
    {
        int size = 0;
        if (! compressedInt(size))
            return false;
        if (size <= 0)
            return true; // read as nothing at all
        if (left() < 1)
            return false;
        const int marker = bytes[pos++];
        // The stored size counts the marker byte too: an int is stored with size 5, one byte of
        // marker and four of payload.
        const auto payload = static_cast<std::size_t>(size - 1);
        switch (marker)
        {
            case intMarker: return fixed(payload, 4);
            case int64Marker:
            case doubleMarker: return fixed(payload, 8);
            case trueMarker:
            case falseMarker: return payload == 0;
            case stringMarker:
            {
                if (left() < payload)
                    return false;
                const auto* start = reinterpret_cast<const char*>(bytes + pos);
                // The text ends at its first zero or, without one, at the end of the payload. That
                // part alone is checked as UTF-8, but pos moves over the whole payload so that the
                // next field is found.
                const auto* zero = static_cast<const char*>(std::memchr(start, 0, payload));
                const auto length = zero != nullptr ? static_cast<std::size_t>(zero - start) : payload;
                pos += payload;
                return platform::isValidUtf8(start, length);
            }
            case arrayMarker:
            {
                int count = 0;
                // An element takes at least one byte, its size, so a count above the bytes left
                // cannot be honest. The payload size is not used here: the elements themselves
                // decide where the array ends.
                if (depth >= maxDepth || ! compressedInt(count) || count < 0 || static_cast<std::size_t>(count) > left())
                    return false;
                for (int i = 0; i < count; ++i)
                    if (! value(depth + 1))
                        return false;
                return true;
            }
            default: // binary data, or a kind the reader skips
                if (left() < payload)
                    return false;
                pos += payload;
                return true;
        }
    }

    bool fixed(std::size_t payload, std::size_t size) noexcept
    {
        // The size must match exactly; an int that claims three payload bytes is refused even when
        // the bytes are there.
        if (payload != size || left() < size)
            return false;
        pos += size;
        return true;
    }

    /** ValueTree::readFromStream: type, properties (name and value), children. */
    bool tree(int depth) noexcept
    {
        int properties = 0, children = 0;
        // With 12 bytes left, at most four properties are believed. The bound comes before the
        // loop, so a huge count costs nothing.
        if (! text(false) || ! compressedInt(properties) || properties < 0
            || static_cast<std::size_t>(properties) > left() / 3) // a name of one letter, its end, a value
            return false;
        for (int i = 0; i < properties; ++i)
            if (! text(false) || ! value(depth))
                return false;
        // The smallest child takes four bytes: a name of one letter, its zero, and two counts of
        // zero in one byte each.
        if (! compressedInt(children) || children < 0 || static_cast<std::size_t>(children) > left() / 4
            || (children > 0 && depth >= maxDepth))
            return false;
        for (int i = 0; i < children; ++i)
            if (! tree(depth + 1))
                return false;
        return true;
    }

    const std::uint8_t* bytes;
    std::size_t end;
    std::size_t pos = 0;
};
}

juce::AudioProcessor::BusesProperties MedidorProcessor::meterBuses()
{
    return juce::AudioProcessor::BusesProperties()
        .withInput("Entrada", juce::AudioChannelSet::stereo(), true)
        .withOutput("Salida", juce::AudioChannelSet::stereo(), true);
}

MedidorProcessor::MedidorProcessor() : MedidorProcessor(sharedMedidoresBlock()) {}

MedidorProcessor::MedidorProcessor(MedidoresBlock* sharedBlock) : juce::AudioProcessor(meterBuses())
{
    if (sharedBlock != nullptr)
    {
        std::uint32_t seen = 0;
        const int index = claimMedidorSlot(*sharedBlock, static_cast<std::uint32_t>(nowMs()), seen);
        if (index >= 0)
        {
            // Set together, and only after a successful claim, so isConnected() is true just when
            // this instance holds a slot. Neither changes afterwards, which lets other threads
            // read them without atomics.
            block = sharedBlock;
            slotIndex = index;
            lastCommandSeq = seen; // a command already in the slot is not applied
        }
    }
    // Comes last so that the first heartbeat finds block and slotIndex settled.
    startTimer(500);
}

MedidorProcessor::~MedidorProcessor()
{
    // The timer stops before the slot is released; otherwise a late heartbeat could write into a
    // slot that another meter has since claimed.
    stopTimer();
    if (isConnected())
        releaseMedidorSlot(*block, slotIndex);
}

const juce::String MedidorProcessor::getName() const { return "Tessaran Medidor"; }

void MedidorProcessor::prepareToPlay(double newSampleRate, int)
{
    // Tested before anything is stored, so sampleRate keeps its last good value (48000 at first)
    // for the frequency checks in setStateInformation, which run even while unprepared.
    if (! std::isfinite(newSampleRate) || newSampleRate <= 0.0)
    {
        prepared = false; // nothing to design for: audio passes through untouched
        return;
    }
    sampleRate = newSampleRate;
    kWeighting.design(sampleRate, std::max(1, getTotalNumInputChannels()));
    bandBank.design(sampleRate, std::max(1, getTotalNumInputChannels()));
    bandsCleared = false;
    correctionEq.prepare(sampleRate, std::max(2, getTotalNumOutputChannels()));
    // The first argument is 50 ms in samples, 2400 at 48 kHz. The second is the gain already in
    // force, as a factor.
    gainSmoother.prepare(static_cast<int>(std::floor(0.05 * sampleRate)),
                         static_cast<float>(std::pow(10.0, 0.05 * ganancia.load())));
    detector.prepare(sampleRate);
    smoothedMeanSquare = 0.0;
    // The detector's reset is left to the next processBlock, which knows the block flags and the
    // fixed part.
    needsReconfigure = true;
    prepared = true;
}

void MedidorProcessor::releaseResources() {}

int MedidorProcessor::readBlockFlags() const noexcept { return block != nullptr ? static_cast<int>(readBounceFlags(*block)) : 0; }

meter::EqSettings MedidorProcessor::eqSettings() const noexcept
{
    meter::EqSettings s;
    s.pasoAlto = pasoAlto.load();
    s.cuerpoHz = cuerpoHz.load();
    s.cuerpoDb = cuerpoDb.load();
    s.brilloHz = brilloHz.load();
    s.brilloDb = brilloDb.load();
    s.eqActiva = eqActiva.load();
    return s;
}

void MedidorProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    // An empty block leaves here, before the division by n further down.
    if (n <= 0)
        return;
    const int inputs = getTotalNumInputChannels();
    for (int channel = inputs; channel < buffer.getNumChannels(); ++channel)
        buffer.clear(channel, 0, n);

    // A sample that is not finite goes no further than this: it becomes silence, and the
    // analysis starts again from clean states (the loudness recovers with the next good block).
    bool faulty = false;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const float* in = buffer.getReadPointer(c);
        for (int i = 0; i < n; ++i)
            if (! std::isfinite(in[i]))
            {
                buffer.setSample(c, i, 0.0f);
                faulty = true;
            }
    }
    // Comes after the clean-up, so even an unprepared meter passes on finite samples. Nothing is
    // measured, no command is taken and no correction is applied.
    if (! prepared)
        return;
    if (faulty)
    {
        kWeighting.clearState();
        bandBank.clearState();
    }

    // Flags of the last calibration file, and the detector's reset when they or the part changed.
    const int flags = readBlockFlags();
    if (flags != lastBlockFlags)
    {
        lastBlockFlags = flags;
        needsReconfigure = true;
    }
    const bool split = (flags & 1) != 0, capa = (flags & 2) != 0;
    // Reading and lowering the request is one atomic step, so a request raised by another thread
    // during the reset is kept for the next block.
    if (needsReconfigure.exchange(false))
    {
        const int fixed = parteFija.load();
        // A fixed part is turned into a slot under the present flags, which is why a change of
        // flags also calls for a reset; -1 means that no part is fixed. The second argument is 36,
        // 72 or 108.
        detector.reset(fixed < 0 ? -1 : partCodeToSlot(split, capa, fixed), 36 * kindCount(flags));
    }

    // Play head.
    double start = 0.0, tempo = 120.0;
    bool playing = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
        {
            if (const auto ppq = position->getPpqPosition())
                start = std::isfinite(*ppq) ? *ppq : 0.0;
            if (const auto bpm = position->getBpm())
                tempo = (std::isfinite(*bpm) && *bpm > 0.0) ? *bpm : 120.0;
            playing = position->getIsPlaying();
        }
    // At 120 beats per minute and 48 kHz this is 2 / 48000, so a block of 512 samples covers about
    // 0.0213 beats.
    const double beatsPerSample = tempo / 60.0 / std::max(sampleRate, 1.0);

    // Measure the input as it arrives, in spans that end where the detector's hops end.
    const int measured = std::min(inputs, buffer.getNumChannels());
    const float* const* input = buffer.getArrayOfReadPointers();
    double energy = 0.0;
    for (int offset = 0; offset < n;)
    {
        // With 100 samples left in the hop, a block of 512 is cut into a span of 100 and then more
        // from the remaining 412. The loop moves on by length alone, so samplesToHopEnd() has to
        // be at least 1.
        const int length = std::min(n - offset, detector.samplesToHopEnd());
        const double ms = kWeighting.meanSquare(input, measured, offset, length);
        // Weighted by length, so that energy / n is the mean of the whole block: 100 samples at
        // 0.2 and 412 at 0.1 give 61.2 / 512, about 0.12.
        energy += ms * length;
        const double* bands = nullptr;
        if (detector.state() == meter::measuring)
        {
            // The band filters rest while the detector is not measuring, so their memory is stale
            // when a measurement begins. It is cleared once, on the first measuring span.
            if (! bandsCleared)
            {
                bandBank.clearState();
                bandsCleared = true;
            }
            bandBank.process(input, measured, offset, length, bandMeanSquares.data());
            bands = bandMeanSquares.data();
        }
        else
            bandsCleared = false;
        // Both ends are worked out from the block's start and not added up span by span, so
        // rounding errors do not pile up. The bands match the state before this update: a span
        // that starts a measurement is passed without them.
        detector.update(start + offset * beatsPerSample, start + (offset + length) * beatsPerSample, ms, length, playing, bands);
        offset += length;
    }
    const double blockMeanSquare = energy / n;
    // One step per block, whatever its length. From 0 with a steady 0.1 it goes 0.01, 0.019,
    // 0.0271. A mean that is not finite counts as silence, as it would otherwise stay in the
    // average for good.
    smoothedMeanSquare = 0.9 * smoothedMeanSquare + 0.1 * (std::isfinite(blockMeanSquare) ? blockMeanSquare : 0.0);
    if (! std::isfinite(smoothedMeanSquare))
        smoothedMeanSquare = 0.0;
    currentLufs = static_cast<float>(lufsFromMeanSquare(smoothedMeanSquare));

    measuringSlot = detector.measuringSlot();
    // Gets the flags read at the top of the block, the ones the detector was last reset for, so
    // that the slot is turned into the right part code.
    takeResult(flags);
    detectorStatus = static_cast<int>(detector.state());
    // Taken before the correction below, so a new command is heard in this same block.
    takeCommand();

    // Correction: gain, then EQ.
    gainSmoother.setTarget(static_cast<float>(std::pow(10.0f, 0.05f * ganancia.load())));
    // A cleared buffer needs no gain, but a ramp still under way is run through silence too.
    if (gainSmoother.isRamping() || ! buffer.hasBeenCleared())
        gainSmoother.apply(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n);
    const auto settings = eqSettings();
    // The EQ is needed if the settings filter, if it is still filtering from earlier settings, or
    // if the current revision has not been designed yet. Otherwise the samples stay as the gain
    // left them.
    if (meter::eqFilters(settings) || correctionEq.isFiltering() || eqRevision.load() != correctionEq.designedRevision())
        correctionEq.process(buffer.getArrayOfWritePointers(), buffer.getNumChannels(), n, settings, eqRevision.load());

    // Nothing that is not finite leaves the meter.
    if (! buffer.hasBeenCleared())
    {
        // Finite input can still overflow here: 24 dB is a factor of about 15.8, and the EQ adds
        // its own boost. The EQ's memory is cleared as well, because a recursive filter would go
        // on feeding the bad value back.
        bool overflow = false;
        for (int c = 0; c < buffer.getNumChannels(); ++c)
        {
            const float* out = buffer.getReadPointer(c);
            for (int i = 0; i < n; ++i)
                if (! std::isfinite(out[i]))
                {
                    buffer.setSample(c, i, 0.0f);
                    overflow = true;
                }
        }
        if (overflow)
            correctionEq.clearState();
    }

    publishStatus();
}

void MedidorProcessor::takeResult(int flags) noexcept
{
    const double r = detector.result();
    // A result that is not finite counts as none, and one already taken is skipped. lastResultLufs
    // starts as NaN, which equals nothing, so the first finite result gets through.
    if (! std::isfinite(r) || (detector.resultSlot() == lastResultSlot && r == lastResultLufs))
        return;
    // Remembered even when the slot has no part code, so that such a result is not looked at again
    // on the next block.
    lastResultSlot = detector.resultSlot();
    lastResultLufs = r;
    const int code = slotToPartCode((flags & 1) != 0, (flags & 2) != 0, lastResultSlot);
    if (code < 0)
        return;
    if (isConnected())
    {
        // The bands go in before parteMedida and medido change, because the heartbeat may publish
        // those two from another thread at any moment.
        auto& s = block->slots[slotIndex];
        if (detector.bandLevelCount() == meter::BandBank::bandCount)
        {
            for (int k = 0; k < medidorBandCount; ++k)
            {
                const double db = detector.bandLevel(k);
                // A level that is not finite is written as -200 dB, so the slot holds a real
                // number.
                exchangeFloat(s.bandDb[k], std::isfinite(db) ? static_cast<float>(db) : -200.0f);
            }
            exchangeInt(s.bandsValid, 1);
        }
        else
            exchangeInt(s.bandsValid, 0);
    }
    // Kept without a connection too, since the saved state carries them.
    parteMedida = code;
    medido = static_cast<float>(r);
}

bool MedidorProcessor::isAcceptableCommand(const MedidorCommand& c, double rate) noexcept
{
    // One bad field refuses the command. The cap of 1e9 leaves 0.45 x rate as the real limit for
    // the last two frequencies, 21600 Hz at 48 kHz.
    return finiteWithin(c.gainDb, -maxGainDb, maxGainDb) && finiteWithin(c.cuerpoDb, -maxBandDb, maxBandDb)
           && finiteWithin(c.brilloDb, -maxBandDb, maxBandDb) && acceptableFrequency(c.pasoAlto, rate, maxPasoAlto)
           && acceptableFrequency(c.cuerpoHz, rate, 1.0e9f) && acceptableFrequency(c.brilloHz, rate, 1.0e9f);
}

void MedidorProcessor::takeCommand() noexcept
{
    if (! isConnected())
        return;
    auto& s = block->slots[slotIndex];
    // In the other order, a new sequence number could be paired with the payload of the command
    // before it.
    const std::uint32_t seq = loadWord(s.commandSeq); // the sequence first, then the payload (acquire loads)
    if (seq == lastCommandSeq.load())
        return;
    // Stored before the payload is judged, so a refused command counts as taken and is not tried
    // again on each block.
    lastCommandSeq = seq;
    MedidorCommand c;
    c.gainDb = loadFloat(s.commandGainDb);
    c.pasoAlto = loadFloat(s.pasoAlto);
    c.cuerpoHz = loadFloat(s.cuerpoHz);
    c.cuerpoDb = loadFloat(s.cuerpoDb);
    c.brilloHz = loadFloat(s.brilloHz);
    c.brilloDb = loadFloat(s.brilloDb);
    c.eqActiva = loadInt(s.eqActiva) != 0;
    if (! isAcceptableCommand(c, sampleRate))
        return; // refused as a whole: the correction in force stays
    ganancia = c.gainDb;
    pasoAlto = c.pasoAlto;
    cuerpoHz = c.cuerpoHz;
    cuerpoDb = c.cuerpoDb;
    brilloHz = c.brilloHz;
    brilloDb = c.brilloDb;
    eqActiva = c.eqActiva;
    // Raised after the fields are stored; processBlock sees that it differs from the designed
    // revision and runs the EQ with the new settings.
    ++eqRevision;
}

void MedidorProcessor::publishStatus() noexcept
{
    if (! isConnected())
        return;
    auto& s = block->slots[slotIndex];
    const int flags = readBlockFlags();
    // A part fixed by the user comes first, then the part last measured, then the one being
    // measured now. If all are missing, the slot gets whatever slotToPartCode gives for the
    // measuring slot.
    int reported = parteFija.load();
    if (reported < 0)
        reported = parteMedida.load();
    if (reported < 0)
        reported = slotToPartCode((flags & 1) != 0, (flags & 2) != 0, measuringSlot.load());
    exchangeInt(s.partCode, reported);
    exchangeInt(s.parteMedida, parteMedida.load());
    exchangeFloat(s.medido, medido.load());
    exchangeFloat(s.currentLufs, currentLufs.load());
    // From here on the slot gets the correction in force, not the last command's payload, so a
    // refused command leaves these words unchanged.
    exchangeFloat(s.ganancia, ganancia.load());
    exchangeInt(s.detectorState, detectorStatus.load());
    exchangeFloat(s.echoPasoAlto, pasoAlto.load());
    exchangeFloat(s.echoCuerpoDb, cuerpoDb.load());
    exchangeFloat(s.echoBrilloDb, brilloDb.load());
    exchangeInt(s.echoEqActiva, eqActiva.load() ? 1 : 0);
}

void MedidorProcessor::timerCallback() { heartbeat(); }

void MedidorProcessor::heartbeat() noexcept
{
    // The beat comes from here and not from processBlock, so the slot stays live while the host is
    // not running audio.
    if (isConnected())
        beatMedidorSlot(*block, slotIndex, static_cast<std::uint32_t>(nowMs()));
    publishStatus();
}

bool MedidorProcessor::acceptsMidi() const { return false; }
bool MedidorProcessor::producesMidi() const { return false; }
bool MedidorProcessor::isMidiEffect() const { return false; }
double MedidorProcessor::getTailLengthSeconds() const { return 0.0; }

juce::AudioProcessorEditor* MedidorProcessor::createEditor()
{
    applyStoredLanguage("Tessaran");
    return new MedidorEditor(*this);
}

bool MedidorProcessor::hasEditor() const { return true; }
int MedidorProcessor::getNumPrograms() { return 1; }
int MedidorProcessor::getCurrentProgram() { return 0; }
void MedidorProcessor::setCurrentProgram(int) {}
const juce::String MedidorProcessor::getProgramName(int) { return {}; }
void MedidorProcessor::changeProgramName(int, const juce::String&) {}

bool MedidorProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    // Input and output must match, as the correction is applied in place; mono into stereo is
    // refused.
    return input == output && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

void MedidorProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ValueTree state(stateType);
    // These names are the keys setStateInformation looks up. A renamed one would load from
    // existing projects as its default.
    state.setProperty("ganancia", static_cast<double>(ganancia.load()), nullptr);
    state.setProperty("parteFija", parteFija.load(), nullptr);
    state.setProperty("parteMedida", parteMedida.load(), nullptr);
    state.setProperty("medido", static_cast<double>(medido.load()), nullptr);
    state.setProperty("eqActiva", eqActiva.load(), nullptr);
    state.setProperty("pasoAlto", static_cast<double>(pasoAlto.load()), nullptr);
    state.setProperty("cuerpoHz", static_cast<double>(cuerpoHz.load()), nullptr);
    state.setProperty("cuerpoDb", static_cast<double>(cuerpoDb.load()), nullptr);
    state.setProperty("brilloHz", static_cast<double>(brilloHz.load()), nullptr);
    state.setProperty("brilloDb", static_cast<double>(brilloDb.load()), nullptr);
    destData.reset();
    // The false makes the stream start at the beginning of the block and not append to it.
    juce::MemoryOutputStream stream(destData, false);
    state.writeToStream(stream);
}

void MedidorProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // Any bytes may come back from a host: only a blob the framework's reader can read safely
    // and quickly reaches it.
    if (data == nullptr || sizeInBytes <= 0 || ! ValueTreeBlobCheck(data, static_cast<std::size_t>(sizeInBytes)).isReadable())
        return;
    const auto state = juce::ValueTree::readFromData(data, static_cast<size_t>(sizeInBytes));
    // A readable tree of another type leaves the settings as they are.
    if (! state.isValid() || ! state.hasType(stateType))
        return;

    // Every value is checked as a command is: not finite gives the default, ranges are clamped,
    // a frequency the EQ cannot take switches its band off.
    const auto frequency = [this, &state](const char* key, float cap) {
        // Clamped first, then judged. For pasoAlto at 48 kHz, 5000 becomes 2000 and stays, while
        // 10 is under 20 Hz and becomes 0. For brilloHz, 30000 is above 21600 and becomes 0.
        const auto hz = static_cast<float>(juce::jlimit(0.0, static_cast<double>(cap), storedNumber(state, key, 0.0)));
        return acceptableFrequency(hz, sampleRate, cap) ? hz : 0.0f;
    };
    // A stored gain of 30 dB loads as 24, whereas a command with 30 dB is refused whole.
    ganancia = static_cast<float>(juce::jlimit(-24.0, 24.0, storedNumber(state, "ganancia", 0.0)));
    parteFija = storedInt(state, "parteFija", -1, -1, 107);
    parteMedida = storedInt(state, "parteMedida", -1, -1, 107);
    // A missing value loads as -1000, the same number medido holds before the first measurement.
    medido = static_cast<float>(juce::jlimit(-1000.0, 1000.0, storedNumber(state, "medido", -1000.0)));
    eqActiva = storedNumber(state, "eqActiva", 1.0) != 0.0;
    pasoAlto = frequency("pasoAlto", maxPasoAlto);
    cuerpoHz = frequency("cuerpoHz", 1.0e9f);
    cuerpoDb = static_cast<float>(juce::jlimit(-6.0, 6.0, storedNumber(state, "cuerpoDb", 0.0)));
    brilloHz = frequency("brilloHz", 1.0e9f);
    brilloDb = static_cast<float>(juce::jlimit(-6.0, 6.0, storedNumber(state, "brilloDb", 0.0)));
    ++eqRevision;
    // parteFija may have changed. The detector belongs to the audio thread, so its reset is asked
    // for here and done in the next block.
    needsReconfigure = true;
    publishStatus();
}
