/*
 * Turns captured key events, MIDI tracks and generated notes into melody data with a metre and a
 * length in bars. Captured and imported notes get their ticks and durations here, while generated
 * ones arrive finished. Bar counts divide the result of melodyEndTick by melodyTicksPerBar, so
 * notes and metre must be in place before counting. The counting functions differ in rounding and
 * in their minimum, which makes them not interchangeable.
 */
#include "engine/BaseMelodyInput.h"

#include "engine/Catalogues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine
{
namespace
{
int clampBars(long long bars) noexcept { return static_cast<int>(std::clamp<long long>(bars, 0, maxMelodyBars)); }

// Rounds up for a of 0 or more and b above 0, which the callers ensure: 1921 over 1920 gives 2,
// and 1920 gives 1.
long long ceilDiv(long long a, long long b) noexcept { return (a + b - 1) / b; }
}

void applyCapturedEvent(NoteList& notes, int tick, int note, int velocity, bool noteOn)
{
    if (noteOn)
    {
        Note n;
        n.pitch = note;
        n.start = tick;
        n.duration = 480;
        n.velocity = velocity;
        n.part = 0;
        n.articulation = 0;
        notes.push_back(n);
        return;
    }
    // Newest first, so a note-off sets the length of the latest note of that pitch. Without a
    // matching pitch nothing changes.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
        if (it->pitch == note)
        {
            // Widened so the subtraction cannot overflow. A start of 980 released at 1000 is
            // raised from 20 to 60 ticks.
            const long long length = static_cast<long long>(tick) - it->start;
            it->duration = static_cast<int>(std::clamp<long long>(length, 60, std::numeric_limits<int>::max()));
            return;
        }
}

long long melodyEndTick(const NoteList& notes) noexcept
{
    long long end = 0;
    for (const Note& n : notes)
        end = std::max(end, static_cast<long long>(n.start) + n.duration);
    return end;
}

int capturedMelodyBars(const Melody& melody) noexcept
{
    const long long end = melodyEndTick(melody.notes);
    const int perBar = melodyTicksPerBar(melody);
    // Rounds up before the minimum applies: with 1920 ticks per bar, an end at 9601 gives 6 bars
    // and one at 3000 gives 4 instead of 2.
    const long long bars = perBar < 2 ? end : ceilDiv(std::max(0LL, end), perBar);
    return clampBars(std::max(4LL, bars));
}

int importedMelodyBars(const Melody& melody) noexcept
{
    const long long end = melodyEndTick(melody.notes);
    const int perBar = std::max(1, melodyTicksPerBar(melody));
    // Rounds down, so a partial last bar is not counted: 9601 over 1920 gives 5.
    return clampBars(std::max(4LL, end / perBar));
}

int editedMelodyBars(const Melody& melody) noexcept
{
    const long long end = melodyEndTick(melody.notes);
    // An empty melody has 0 bars, and the four-bar minimum does not apply here.
    if (end <= 0)
        return 0;
    const int perBar = melodyTicksPerBar(melody);
    return clampBars(perBar < 2 ? end : ceilDiv(end, perBar));
}

// Keeps the highest note at each start. Only the last kept note is compared, so notes sharing a
// start must be adjacent: 60, 67 and 64 at tick 0 leave 67.
NoteList learningLine(const NoteList& notes)
{
    NoteList line;
    for (const Note& n : notes)
    {
        if (line.empty() || line.back().start != n.start)
            line.push_back(n);
        else if (n.pitch > line.back().pitch)
            line.back() = n;
    }
    return line;
}

int importTickFromSeconds(double seconds, int ppq) noexcept
{
    const int q = std::clamp(ppq, 1, maxPpq);
    if (! std::isfinite(seconds) || seconds <= 0.0)
        return 0;
    // Counts two quarters per second, or 120 beats per minute: 1.25 seconds at 480 gives 1200.
    const double ticks = std::trunc(static_cast<double>(q) * (seconds * 2.0));
    // Leaves room for the one-quarter length that imported notes get, so their end stays within
    // maxImportedTick. The comparison happens in double because converting an oversized value to
    // int is undefined.
    const double limit = static_cast<double>(maxImportedTick - q);
    return ticks >= limit ? static_cast<int>(limit) : static_cast<int>(ticks);
}

bool melodyFromMidiTracks(const std::vector<MidiTrackNotes>& tracks, int ppq, MidiImport& result)
{
    const int q = std::clamp(ppq, 1, maxPpq);
    std::vector<ImportedPart> kept;
    for (const MidiTrackNotes& track : tracks)
    {
        ImportedPart part;
        part.name = track.name;
        part.drum = true;
        for (const MidiNoteOn& on : track.noteOns)
        {
            // By MIDI convention a note-on with velocity 0 is a note-off.
            if (on.velocity <= 0)
                continue;
            Note n;
            n.pitch = std::clamp(on.note, 0, 127);
            n.start = importTickFromSeconds(on.seconds, q);
            n.duration = q;
            n.velocity = std::clamp(on.velocity, 1, 127);
            n.part = 0;
            n.articulation = 0;
            part.notes.push_back(n);
        }
        if (! part.notes.empty())
            kept.push_back(std::move(part));
    }
    if (kept.empty())
        return false;

    size_t melodyTrack = 0;
    // The strict comparison lets the earlier track win a tie: counts of 5, 9 and 9 pick the
    // second.
    for (size_t i = 1; i < kept.size(); ++i)
        if (kept[i].notes.size() > kept[melodyTrack].notes.size())
            melodyTrack = i;

    const auto byStart = [](const Note& a, const Note& b) { return a.start < b.start; };
    MidiImport out;
    out.melody = learningLine(kept[melodyTrack].notes);
    std::stable_sort(out.melody.begin(), out.melody.end(), byStart);
    for (size_t i = 0; i < kept.size(); ++i)
    {
        if (i == melodyTrack)
            continue;
        std::stable_sort(kept[i].notes.begin(), kept[i].notes.end(), byStart);
        out.parts.push_back(std::move(kept[i]));
    }
    result = std::move(out);
    return true;
}

void applyImportedMetre(Melody& melody, const MidiTimeSignature& signature) noexcept
{
    if (! signature.present)
        return;
    melody.timeNum = std::clamp(signature.numerator, 1, maxMetreValue);
    melody.timeDen = signature.denominator == 8 || signature.denominator == 2 ? signature.denominator : 4;
    // Bar length in whole quarters: 6/8 gives 3, 7/8 also gives 3, and 1/8 is raised from 0 to 1.
    melody.beats = std::max(1, melody.timeNum * 4 / melody.timeDen);
}

void applyGeneratedMelody(Melody& melody, const NoteList& notes, const BaseMelodySettings& settings)
{
    melody.notes = notes;
    melody.root = settings.tonica;
    melody.scale = settings.escala;
    melody.timeNum = std::clamp(settings.timeNum, 1, maxMetreValue);
    melody.timeDen = settings.timeDen == 8 || settings.timeDen == 2 ? settings.timeDen : 4;
    melody.beats = std::max(1, melody.timeNum * 4 / melody.timeDen);
    const long long end = melodyEndTick(notes);
    // Counted after the metre is stored, because melodyTicksPerBar is handed the melody itself.
    melody.bars = end <= 0 ? 0 : clampBars(ceilDiv(end, std::max(1, melodyTicksPerBar(melody))));
}
}
