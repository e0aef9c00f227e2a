#pragma once
/*  The pure steps of filling the base melody: live capture events to notes,
    the tracks of an imported MIDI file to a melody and imported parts, the
    one-note-per-onset line that the learned style model is fed with, the bar
    counts of each input path, and storing a generated melody.

    The processor owns the capture ring, reads the MIDI file with the
    framework and converts its times to seconds; these functions take the
    plain results. Import and capture place notes on a fixed grid of 120 beats
    per minute (two quarter notes per second).

    Thread contract: pure functions; any thread.
*/
#include "engine/Melody.h"
#include "engine/MelodyGenerator.h"

#include <string>
#include <vector>

namespace engine
{
//==============================================================================
// Live capture

/** One captured event into the note list: a note-on appends a note of 480
    ticks (velocity as given, part 0); a note-off sets the latest note of the
    same pitch to end at `tick`, at least 60 ticks long, and is ignored when no
    note has that pitch. */
void applyCapturedEvent(NoteList& notes, int tick, int note, int velocity, bool noteOn);

/** Bars of a captured melody: the last note end over the ticks per bar,
    rounded up (the end itself when a bar is under 2 ticks), at least 4. */
int capturedMelodyBars(const Melody& melody) noexcept;

//==============================================================================
// MIDI import

/** A note-on of a MIDI track, its time already converted to seconds through
    the file's tempo map. */
struct MidiNoteOn
{
    double seconds = 0.0;
    int note = 60;
    int velocity = 100;
};

/** One track of a MIDI file: the text of its first track-name event (empty
    when none) and its note-on events in file order. */
struct MidiTrackNotes
{
    std::string name;
    std::vector<MidiNoteOn> noteOns;
};

struct MidiImport
{
    NoteList melody;                 ///< one note per onset (the highest), sorted by start
    std::vector<ImportedPart> parts; ///< every other track with notes, in file order
};

/** The last tick an imported note may end at: the last tick a standard MIDI file can
    hold (a delta time has at most four bytes of seven bits), so every imported melody
    can be written out again as "melodia_base.mid". */
constexpr int maxImportedTick = 0x0FFFFFFF;

/** The tick of an imported event: truncation of ppq x seconds x 2, bounded to
    0 .. (maxImportedTick - ppq) so that a note's end (start + one quarter) still fits
    a MIDI file; a time that is not a finite number gives 0. */
int importTickFromSeconds(double seconds, int ppq) noexcept;

/** The melody and imported parts of a file's tracks at the given ticks per
    quarter. Note-ons with velocity 0 are not notes; every note lasts one
    quarter. The melody track is the track with the most notes (the earlier
    on a tie). Returns false, leaving `result` untouched, when no track holds
    a note. */
bool melodyFromMidiTracks(const std::vector<MidiTrackNotes>& tracks, int ppq, MidiImport& result);

/** The time signature a MIDI file gives its first bar, when it has one. */
struct MidiTimeSignature
{
    bool present = false;
    int numerator = 4;
    int denominator = 4;
};

/** Stores an imported file's metre in the melody, when the file has one:
    numerator 1..32, denominator 8 or 2 kept and anything else 4 (the metres
    a piece is built in), beats = numerator x 4 / denominator (at least 1).
    Without one the melody keeps its metre. Call before importedMelodyBars. */
void applyImportedMetre(Melody& melody, const MidiTimeSignature& signature) noexcept;

/** Bars of an imported melody: the last note end over the ticks per bar,
    rounded down, at least 4. */
int importedMelodyBars(const Melody& melody) noexcept;

//==============================================================================
// Editing, learning, generation

/** Bars after an edit in the piano roll: 0 for an empty melody, else the last
    note end over the ticks per bar rounded up (the end itself when a bar is
    under 2 ticks). */
int editedMelodyBars(const Melody& melody) noexcept;

/** The largest start + duration of the notes (0 when there are none). */
long long melodyEndTick(const NoteList& notes) noexcept;

/** One note per onset: walking in order, a note with a new start is appended;
    one with the start of the last kept note replaces it when it is higher. */
NoteList learningLine(const NoteList& notes);

/** Stores a generated melody in the record: notes, root and scale from the
    settings, the metre folded (numerator 1..32, denominator 8, 2 or 4), beats
    and bars. ppq stays. */
void applyGeneratedMelody(Melody& melody, const NoteList& notes, const BaseMelodySettings& settings);
}
