#pragma once
/*  The calibration MIDI file "calibracion.mid": one track per DAW track of the
    piece, every track first playing one sync hit with all the others at tick 0
    and then, alone in its own calibration slot, a short phrase 6 x (slot + 1)
    beats later: one note held for 4 beats, or a note on each of the 4 beats for
    percussion and for the pitched parts whose sound dies away. A meter on the
    track tells its part from the beats between the sync hit and the phrase.
    Every note is played at velocity 80 ("mf").

    calibrationPitch      the note a part plays in the file; also the pitch whose
                          harmonics the balance correction compares
    buildCalibration*     the score, the layer notes and the controller lanes
    buildCalibrationFile  the whole file as bytes, from the export options the
                          processor hands over

    The processor's TessaranProcessor::writeCalibrationMidi (ProcessorBalance.cpp)
    writes the file into the export folder and publishes its flags to the meters.

    Pure functions over values; any thread.
*/
#include "engine/MusicRecords.h"
#include "export/BounceSettings.h"
#include "export/DawTrackPlan.h"
#include "export/MidiExportOptions.h"
#include "export/PercussionMap.h"

#include <cstdint>
#include <string>
#include <vector>

/** Velocity of every note of the file. */
constexpr int calibrationVelocity = 80;

/** Beats from one calibration slot's start to the next. */
constexpr int calibrationBeatsPerSlot = 6;

namespace balance
{
/** True for the pitched parts whose notes die away (the timpani, and the harp, piano and celesta
    of the keyboard family): their own turn repeats the note on every beat, so that the measuring
    window hears their attacks as a listener does, not one note's fading tail. */
bool calibrationPartDecays(int part) noexcept;

/** Length of each repeated note of a decaying part's turn: three quarters of a beat (at least one
    tick), so that a note ends before the next one starts. */
int calibrationRepeatedNoteLength(int ppq) noexcept;

/** File name in the export folder. */
const char* calibrationMidiFileName() noexcept;

/** The note part `part` plays: for pitched parts 0..23 the note at 45 % of its effective range
    (lround, halves away from zero; a reversed user range counts as its ordered pair), for the
    percussion parts 24..35 the map's "Golpe directo" note of the instrument, else 60. */
int calibrationPitch(int part, const MapaPercusion& map, const std::vector<Rango>& ranges);

/** Tick at which calibration slot `slot` starts: (6 x slot + 6) beats of `ppq` ticks. */
int calibrationTurnTick(int slot, int ppq) noexcept;

/** Eight short notes (articulation 2, velocity 80, ppq / 4 long but at least one tick), one every
    half beat from `start`, appended to `list` for `part`. */
void appendShortRun(engine::NoteList& list, int part, int pitch, int start, int ppq);

/** 36 lists: each part's single (or long) track material and, with bounceSplit, the short track's;
    the guide melody (16) has none, percussion only the single track. A decaying pitched part plays
    its turn as four notes on the beats (calibrationRepeatedNoteLength long), the others one note
    of 4 beats. */
engine::Score buildCalibrationScore(const MapaPercusion& map, BounceFlags flags, int ppq, const std::vector<Rango>& ranges);

/** 36 lists of layer-track material, filled only with bounceCapa and only for pitched parts
    other than 16. */
std::vector<engine::NoteList> buildCalibrationCapaScore(const MapaPercusion& map, BounceFlags flags, int ppq,
                                                        const std::vector<Rango>& ranges);

/** Controller lanes of the file: parts 0..23 get CC1 = 64 then CC11 = 100 at tick 0; percussion none.
    The argument is not used (the lanes start at tick 0 at every ppq). */
engine::CcLanes buildCalibrationCcLanes(int ppq);

/** The export options of the project turned into those of the calibration file: no spans, masks,
    bar starts, CC7, tempo, metre or key maps; 120 bpm in C major; every part kept. The techniques,
    keyswitch timing, channel policy, controllers, split, layer and ppq stay. */
MidiExportOptions calibrationExportOptions(MidiExportOptions projectOptions);

/** The whole calibration file as bytes: `options` as calibrationExportOptions gives them, the layer
    notes put into them, the 36 track names, the writer's translator. */
std::vector<std::uint8_t> buildCalibrationFile(const MidiExportOptions& options, const MapaPercusion& map,
                                               const std::vector<Rango>& ranges, const std::vector<std::string>& trackNames,
                                               TextTranslator translate);
} // namespace balance
