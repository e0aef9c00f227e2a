/*
 * Encodes a score as a format 1 Standard MIDI File in memory and then replaces the target file
 * with the bytes. Tracks come either from the DAW plan or one per score list, and both take the
 * same path: notes and controllers become events, which are sorted and written with delta times. A
 * conductor track with the title, tempo, key and metre maps goes first. An empty byte vector means
 * that the piece cannot be encoded, and the file is then left untouched.
 */
#include "export/MidiFileWriter.h"

#include "platform/SafeFileWrite.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace daw
{
namespace
{
using Bytes = std::vector<std::uint8_t>;

void appendBigEndian16(Bytes& b, int value)
{
    b.push_back(static_cast<std::uint8_t>((value >> 8) & 0xff));
    b.push_back(static_cast<std::uint8_t>(value & 0xff));
}

void appendBigEndian32(Bytes& b, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(static_cast<std::uint8_t>((value >> shift) & 0xff));
}

/** Appends a variable-length quantity; false (nothing appended) for a value beyond the
    format's four bytes. */
bool appendVarLength(Bytes& b, std::uint32_t value)
{
    if (value > maxMidiFileTick)
        return false;
    std::uint8_t groups[4];
    int count = 0;
    do
    {
        // Groups are collected lowest first and written highest first, each but the last with the
        // top bit set. For 480 the groups are 0x60 and 0x03, written as 0x83 0x60. The do loop
        // makes zero still give one byte.
        groups[count++] = static_cast<std::uint8_t>(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (count > 0)
    {
        --count;
        b.push_back(static_cast<std::uint8_t>(groups[count] | (count > 0 ? 0x80 : 0x00)));
    }
    return true;
}

bool appendTrackName(Bytes& b, const std::string& name)
{
    // The name is written at delta 0 before encodeEvents runs, which counts its own deltas from
    // tick 0, so this must stay the first thing in the track.
    b.push_back(0x00);
    b.push_back(0xff);
    b.push_back(0x03);
    if (name.size() > maxMidiFileTick || ! appendVarLength(b, static_cast<std::uint32_t>(name.size())))
        return false;
    b.insert(b.end(), name.begin(), name.end());
    return true;
}

int clampTick(long long tick) noexcept { return static_cast<int>(std::clamp<long long>(tick, INT_MIN, INT_MAX)); }

struct QueuedMeta
{
    int tick = 0;
    Bytes bytes;
};

// Collects the events of the conductor track as ready-made bytes without delta times. The queue is
// grouped by type, not by tick; encodeEvents sorts it stably, so at one tick the order stays
// tempo, key, metre.
std::vector<QueuedMeta> conductorMeta(const MidiExportOptions& o)
{
    std::vector<QueuedMeta> queue;
    auto byTick = [](const auto& a, const auto& b) { return a.tick < b.tick; };

    auto tempos = o.tempoChanges;
    if (tempos.empty())
        tempos.push_back({ 0, o.tempo > 0 ? o.tempo : 112 });
    std::stable_sort(tempos.begin(), tempos.end(), byTick);
    for (const auto& t : tempos)
    {
        // The file stores microseconds per quarter note in three bytes: 112 bpm gives 535714,
        // written as 08 2C A2. The clamp also rules out a division by zero and keeps the result
        // within 24 bits, since 20 bpm gives 3000000.
        const auto us = static_cast<std::uint32_t>(60000000 / std::clamp(t.bpm, 20, 300));
        queue.push_back({ std::max(t.tick, 0),
                          { 0xff, 0x51, 0x03, static_cast<std::uint8_t>((us >> 16) & 0xff),
                            static_cast<std::uint8_t>((us >> 8) & 0xff), static_cast<std::uint8_t>(us & 0xff) } });
    }

    struct KeyEntry
    {
        int tick;
        int sharps;
        int minor;
    };
    std::vector<KeyEntry> keys;
    // The overall key goes in first, so the file has a key signature at tick 0 even without key
    // changes. The stable sort keeps it ahead of a change at tick 0; if the two are equal the
    // change is dropped below, otherwise both are written and the later one holds.
    keys.push_back({ 0, keySignatureSharps(o.keyTonic, o.minor != 0), o.minor != 0 ? 1 : 0 });
    // Without exactly one mode per key change, every change takes the overall mode.
    const bool ownModes = o.keyChangeMinor.size() == o.keyChanges.size();
    for (std::size_t i = 0; i < o.keyChanges.size(); ++i)
    {
        const int minor = (ownModes ? o.keyChangeMinor[i] : o.minor) != 0 ? 1 : 0;
        keys.push_back({ std::max(o.keyChanges[i].tick, 0), keySignatureSharps(o.keyChanges[i].tonic, minor != 0), minor });
    }
    std::stable_sort(keys.begin(), keys.end(), byTick);
    bool haveLast = false;
    int lastSharps = 0, lastMinor = 0;
    for (const auto& k : keys)
    {
        // Only a repeat of the signature written just before is skipped, so a return to an earlier
        // key is written again. Relative keys share their sharps but differ in mode: C major
        // followed by A minor gives two events.
        if (haveLast && k.sharps == lastSharps && k.minor == lastMinor)
            continue;
        const int sharps = std::clamp(k.sharps, -7, 7);
        // Flats are negative and stored as a signed byte, so three flats become 0xFD.
        queue.push_back({ k.tick,
                          { 0xff, 0x59, 0x02, static_cast<std::uint8_t>(static_cast<std::int8_t>(sharps)),
                            static_cast<std::uint8_t>(k.minor) } });
        haveLast = true;
        lastSharps = k.sharps;
        lastMinor = k.minor;
    }

    auto metres = o.timeSignatures;
    if (metres.empty())
        metres.push_back({ 0, 4, 4 });
    std::stable_sort(metres.begin(), metres.end(), byTick);
    for (const auto& m : metres)
    {
        int dd = 0;
        // The format stores the denominator as a power of two, so 8 gives 3 and 4 gives 2. A value
        // that is not a power of two is rounded down to one: 6 also gives 2.
        for (int d = m.denominator; d > 1; d /= 2)
            ++dd;
        queue.push_back({ std::max(m.tick, 0),
                          { 0xff, 0x58, 0x04, static_cast<std::uint8_t>(std::clamp(m.numerator, 1, 255)),
                            static_cast<std::uint8_t>(std::clamp(dd, 0, 7)), 0x18, 0x08 } });
    }
    return queue;
}

struct TrackData
{
    engine::NoteList notes;
    std::string name;
    std::vector<engine::CcEvent> controllers;
    int channel = 0;
};

/** False when an event lies beyond the file's last possible tick (its delta would not fit). */
bool encodeEvents(Bytes& b, std::vector<MidiFileEvent>& events, int channel, const MidiExportOptions& o)
{
    // At equal ticks the numeric order of the kinds decides what comes first, so renumbering them
    // changes the files. Events of the same kind and tick keep the order in which they were
    // queued.
    std::stable_sort(events.begin(), events.end(), [](const MidiFileEvent& a, const MidiFileEvent& c) {
        return a.tick != c.tick ? a.tick < c.tick : a.kind < c.kind;
    });

    const auto n = static_cast<std::uint8_t>(channel & 15);
    long long position = 0;
    for (const auto& e : events)
    {
        // The events are sorted and position starts at 0, so this only moves negative ticks: an
        // event at -5 is written at tick 0 and later deltas count from there.
        const long long at = std::max<long long>(e.tick, position);
        if (at > maxMidiFileTick || ! appendVarLength(b, static_cast<std::uint32_t>(at - position)))
            return false;
        position = at;
        switch (e.kind)
        {
            case midiEventMeta:
                if (e.meta != nullptr)
                    b.insert(b.end(), e.meta->begin(), e.meta->end());
                break;
            case midiEventController:
                if (e.controller.controller == engine::pitchBendController)
                {
                    // Lane values are centred on 64, and each step away from it is one cent, so 64
                    // gives the middle position 8192.
                    const int bend = pitchBendValue(e.controller.value - 64, o.bounce.bounceBendRange);
                    b.push_back(static_cast<std::uint8_t>(0xe0 + n));
                    // The 14-bit bend is sent low seven bits first: 10240 becomes 0x00 0x50.
                    b.push_back(static_cast<std::uint8_t>(bend & 0x7f));
                    b.push_back(static_cast<std::uint8_t>((bend >> 7) & 0x7f));
                }
                else
                {
                    b.push_back(static_cast<std::uint8_t>(0xb0 + n));
                    b.push_back(static_cast<std::uint8_t>(std::clamp(e.controller.controller, 0, 127)));
                    b.push_back(static_cast<std::uint8_t>(std::clamp(e.controller.value, 0, 127)));
                }
                break;
            case midiEventNoteOn:
                b.push_back(static_cast<std::uint8_t>(0x90 + n));
                b.push_back(static_cast<std::uint8_t>(std::clamp(e.note.pitch, 0, 127)));
                // The lower limit is 1 because MIDI reads a note-on with velocity 0 as a note-off.
                b.push_back(static_cast<std::uint8_t>(std::clamp(e.note.velocity, 1, 127)));
                break;
            default:
                b.push_back(static_cast<std::uint8_t>(0x80 + n));
                b.push_back(static_cast<std::uint8_t>(std::clamp(e.note.pitch, 0, 127)));
                b.push_back(0x00);
                break;
        }
    }
    // Closes the track with the end-of-track event that the format demands, at the tick of the
    // last event.
    b.push_back(0x00);
    b.push_back(0xff);
    b.push_back(0x2f);
    b.push_back(0x00);
    return true;
}

void appendChunk(Bytes& file, const Bytes& track)
{
    file.insert(file.end(), { 'M', 'T', 'r', 'k' });
    // The chunk length precedes the data, which is why each track is encoded into its own buffer
    // first.
    appendBigEndian32(file, static_cast<std::uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
}
}

int noteOffTick(const engine::Note& note) noexcept
{
    // A note shorter than one tick still lasts one: its note-off never comes first.
    return clampTick(static_cast<long long>(note.start) + std::max(note.duration, 1));
}

int keySignatureSharps(int tonic, bool minor) noexcept
{
    static const int majorSharps[12] = { 0, 7, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5 };
    // The double modulo brings negative tonics into 0..11 as well: -1 becomes 11.
    int pc = ((tonic % 12) + 12) % 12;
    // A minor key has the signature of the major key three semitones higher: A minor, 9 + 3 = 12,
    // wraps to 0 and has no sharps, and D minor, 2 + 3 = 5, has one flat.
    if (minor)
        pc = (pc + 3) % 12;
    return majorSharps[pc];
}

int pitchBendValue(double cents, double range) noexcept
{
    // Scales the cents so that the full range covers 8192 steps on either side of the centre. With
    // a range of 2 semitones, 50 cents give 50 / 200 x 8192 + 8192 = 10240. The floor of 0.01
    // keeps a zero or negative range from dividing by zero or turning the bend round.
    const double value = cents / (std::max(range, 0.01) * 100.0) * 8192.0 + 8192.0;
    if (std::isnan(value))
        return 8192;
    const double rounded = std::round(std::clamp(value, -1.0e9, 1.0e9)); // halves away from zero
    // A full upward bend computes to 16384, one more than 14 bits hold, so it is cut to 16383.
    return static_cast<int>(std::clamp(rounded, 0.0, 16383.0));
}

std::vector<std::uint8_t> buildMidiFileBytes(const engine::Score& score, const std::vector<std::string>& trackNames,
                                             const engine::CcLanes& ccLanes, const MidiExportOptions& o, TextTranslator translate)
{
    std::vector<TrackData> tracks;
    if (hasBouncePlan(o))
    {
        for (auto& t : buildDawTracks(score, trackNames, ccLanes, o, translate))
            tracks.push_back({ std::move(t.notes), std::move(t.name), std::move(t.controllers), t.channel });
    }
    else
    {
        const auto channels = assignMidiChannels(score);
        for (std::size_t i = 0; i < score.size(); ++i)
        {
            TrackData t;
            t.notes = score[i];
            t.name = i < trackNames.size() ? trackNames[i] : "Track " + std::to_string(i);
            if (i < ccLanes.size())
                t.controllers = ccLanes[i];
            // A list beyond the end of the channel table shares the last channel, and without a
            // table each list uses channel 0.
            t.channel = channels.empty() ? 0 : (i < channels.size() ? channels[i] : channels.back());
            tracks.push_back(std::move(t));
        }
    }

    Bytes file;
    file.insert(file.end(), { 'M', 'T', 'h', 'd' });
    appendBigEndian32(file, 6);
    appendBigEndian16(file, 1);
    // The count includes the conductor track, which is not in the list.
    appendBigEndian16(file, static_cast<int>(tracks.size() + 1));
    appendBigEndian16(file, o.ppq > 0 ? o.ppq : 480);

    {
        const auto queue = conductorMeta(o);
        std::vector<MidiFileEvent> events;
        events.reserve(queue.size());
        for (const auto& q : queue)
        {
            MidiFileEvent e;
            e.tick = std::max(q.tick, 0);
            e.kind = midiEventMeta;
            // The event only points at the bytes in the queue, so the queue must outlive
            // encodeEvents and must not change in the meantime.
            e.meta = &q.bytes;
            events.push_back(e);
        }
        Bytes track;
        if (! appendTrackName(track, o.title) || ! encodeEvents(track, events, 0, o))
            return {};
        appendChunk(file, track);
    }

    std::vector<MidiFileEvent> events;
    Bytes track;
    for (const auto& t : tracks)
    {
        events.clear();
        events.reserve(t.notes.size() * 2 + t.controllers.size());
        for (const auto& note : t.notes)
        {
            MidiFileEvent on;
            // The raw start may be negative. Note-on and note-off are both moved only in
            // encodeEvents, after sorting, so a note that lies wholly before tick 0 keeps its on
            // before its off.
            on.tick = note.start;
            on.kind = midiEventNoteOn;
            on.note = note;
            events.push_back(on);
            MidiFileEvent off = on;
            off.kind = midiEventNoteOff;
            off.tick = noteOffTick(note);
            events.push_back(off);
        }
        for (auto cc : t.controllers)
        {
            // Controller 21 in the lanes is replaced by the vibrato controller number from the
            // settings; a number outside 1..127 drops these events. This also applies in plain
            // mode, as does the bend test below. The loop works on a copy, so the track's own list
            // keeps 21.
            if (cc.controller == 21)
            {
                if (o.bounce.bounceVibratoCC < 1 || o.bounce.bounceVibratoCC > 127)
                    continue;
                cc.controller = o.bounce.bounceVibratoCC;
            }
            else if (cc.controller == engine::pitchBendController && o.bounce.bounceBendRange <= 0)
                continue;
            MidiFileEvent e;
            e.tick = cc.tick;
            e.kind = midiEventController;
            e.controller = cc;
            events.push_back(e);
        }
        track.clear();
        // One track that cannot be encoded gives up the whole file, so no partial result reaches
        // writeMidiFile.
        if (! appendTrackName(track, t.name) || ! encodeEvents(track, events, t.channel, o))
            return {};
        appendChunk(file, track);
    }
    return file;
}

bool replaceFileWithBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // A relative path is resolved against the working directory, while getChildFile takes an
    // absolute one as it is.
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(path.c_str()));
    return platform::replaceFileContents(target.getFullPathName().toStdString(), bytes.data(), bytes.size());
}

bool writeMidiFile(const std::string& path, const engine::Score& score, const std::vector<std::string>& trackNames,
                   const engine::CcLanes& ccLanes, const MidiExportOptions& options, TextTranslator translate)
{
    // A piece the format cannot hold is refused: nothing is written, the old file stays.
    const auto bytes = buildMidiFileBytes(score, trackNames, ccLanes, options, translate);
    return ! bytes.empty() && replaceFileWithBytes(path, bytes);
}
} // namespace daw
