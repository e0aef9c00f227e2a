/*
 * Builds the calibration file in memory: notes, controller lanes and export options, handed
 * together to the MIDI writer. Each part's phrase starts at a tick derived from its track's slot,
 * and the slot depends on the split and layer flags. The score and the layer notes must therefore
 * be built with the same flags and ppq, which buildCalibrationFile ensures. It expects options
 * that have already been through calibrationExportOptions.
 */
#include "balance/CalibrationMidi.h"

#include "balance/MedidoresBlock.h"
#include "engine/Arranger.h"
#include "engine/Catalogues.h"
#include "engine/PerformanceContext.h"
#include "export/MidiFileWriter.h"

#include <algorithm>
#include <cmath>

using namespace daw;

namespace balance
{
namespace
{
constexpr int articulationNormal = 1;
constexpr int articulationStaccato = 2;
constexpr int firstPercussionPart = 24;
constexpr int guidePart = 16;

bool isPercussionPart(int part) noexcept { return part >= firstPercussionPart && part < engine::numParts; }

/** A division of ppq that never gives a note of no length (ppq below 4). */
int atLeastOneTick(int ticks) noexcept { return std::max(1, ticks); }

engine::Note calibrationNote(int part, int pitch, int start, int length, int articulation)
{
    engine::Note n;
    n.pitch = pitch;
    n.start = start;
    n.duration = atLeastOneTick(length);
    n.velocity = calibrationVelocity;
    n.part = part;
    n.articulation = static_cast<std::uint8_t>(articulation);
    return n;
}

// The builders and the tick helpers all go through this, so they agree on 480 when given a zero or
// negative ppq.
int checkedPpq(int ppq) noexcept { return ppq > 0 ? ppq : 480; }
}

bool calibrationPartDecays(int part) noexcept
{
    if (part < 0 || part >= firstPercussionPart)
        return false;
    const int family = engine::partFamily(part);
    return family == engine::familyTimpani || family == engine::familyKeyboards;
}

// At 480 ticks per beat this is 360, which leaves 120 ticks before the next note.
int calibrationRepeatedNoteLength(int ppq) noexcept { return atLeastOneTick((3 * checkedPpq(ppq)) / 4); }

const char* calibrationMidiFileName() noexcept { return "calibracion.mid"; }

int calibrationPitch(int part, const MapaPercusion& map, const std::vector<Rango>& ranges)
{
    if (part >= 0 && part < firstPercussionPart)
    {
        const auto range = engine::orderedRange(engine::effectivePartRange(part, ranges));
        // A range of 55..103 gives 55 + 21.6 = 76.6, so note 77.
        const double pitch = range.first + 0.45 * (range.second - range.first);
        return static_cast<int>(std::lround(pitch));
    }
    if (isPercussionPart(part))
        return map[static_cast<std::size_t>(part - firstPercussionPart)][0];
    return 60;
}

int calibrationTurnTick(int slot, int ppq) noexcept
{
    // Slot 0 starts at tick 2880 at 480 ppq and slot 3 at 11520. The first six beats belong to the
    // sync hit, and a four-beat phrase leaves two beats before the next turn.
    return (calibrationBeatsPerSlot * slot + calibrationBeatsPerSlot) * checkedPpq(ppq);
}

void appendShortRun(engine::NoteList& list, int part, int pitch, int start, int ppq)
{
    ppq = checkedPpq(ppq);
    // Multiplying before halving keeps an odd ppq from drifting: with ppq 5 the notes start at 0,
    // 2, 5, 7 and so on. At 480 the last note ends at tick 1800, within four beats.
    for (int half = 0; half < 8; ++half)
        list.push_back(calibrationNote(part, pitch, start + (half * ppq) / 2, ppq / 4, articulationStaccato));
}

engine::Score buildCalibrationScore(const MapaPercusion& map, BounceFlags flags, int ppq, const std::vector<Rango>& ranges)
{
    ppq = checkedPpq(ppq);
    auto score = engine::makeEmptyScore();
    for (int p = 0; p < engine::numParts; ++p)
    {
        if (p == guidePart)
            continue;
        auto& list = score[static_cast<std::size_t>(p)];
        const int pitch = calibrationPitch(p, map, ranges);
        const int turn = calibrationTurnTick(partCodeToSlot(flags.bounceSplit, flags.bounceCapa, p), ppq);

        // The sync hit, at tick 0 in every part that plays.
        list.push_back(calibrationNote(p, pitch, 0, ppq, articulationNormal));
        if (! isPercussionPart(p))
        {
            // The condition applies to the whole loop, and the else below belongs to this test.
            if (calibrationPartDecays(p))
                for (int beat = 0; beat < 4; ++beat)
                    list.push_back(
                        calibrationNote(p, pitch, turn + beat * ppq, calibrationRepeatedNoteLength(ppq), articulationNormal));
            else
                list.push_back(calibrationNote(p, pitch, turn, 4 * ppq, articulationNormal));
            if (flags.bounceSplit)
            {
                // The short track needs its own sync hit and its own turn. Both go into the part's
                // list, told apart by articulation 2, so the list is not in order of start tick.
                list.push_back(calibrationNote(p, pitch, 0, ppq / 4, articulationStaccato));
                const int shortSlot = partCodeToSlot(flags.bounceSplit, flags.bounceCapa, p + 36);
                appendShortRun(list, p, pitch, calibrationTurnTick(shortSlot, ppq), ppq);
            }
        }
        else
        {
            for (int beat = 0; beat < 4; ++beat)
                list.push_back(calibrationNote(p, pitch, turn + beat * ppq, ppq / 2, articulationNormal));
        }
    }
    return score;
}

std::vector<engine::NoteList> buildCalibrationCapaScore(const MapaPercusion& map, BounceFlags flags, int ppq,
                                                        const std::vector<Rango>& ranges)
{
    ppq = checkedPpq(ppq);
    // The outer vector has one list per part even without layers, so it can be indexed by part in
    // either case.
    std::vector<engine::NoteList> layers(static_cast<std::size_t>(engine::numParts));
    if (! flags.bounceCapa)
        return layers;
    for (int p = 0; p < firstPercussionPart; ++p)
    {
        if (p == guidePart)
            continue;
        auto& list = layers[static_cast<std::size_t>(p)];
        const int pitch = calibrationPitch(p, map, ranges);
        list.push_back(calibrationNote(p, pitch, 0, ppq / 4, articulationStaccato));
        // Layer codes start at 72, so part 4 looks up the slot of code 76.
        const int layerSlot = partCodeToSlot(flags.bounceSplit, flags.bounceCapa, p + 72);
        appendShortRun(list, p, pitch, calibrationTurnTick(layerSlot, ppq), ppq);
    }
    return layers;
}

engine::CcLanes buildCalibrationCcLanes(int /*ppq*/)
{
    auto lanes = engine::makeEmptyLanes();
    for (int p = 0; p < firstPercussionPart; ++p)
    {
        engine::CcEvent modulation;
        modulation.tick = 0;
        modulation.controller = 1;
        modulation.value = 64;
        modulation.part = p;
        // Copied from the modulation event so that tick and part carry over; only controller and
        // value change.
        engine::CcEvent expression = modulation;
        expression.controller = 11;
        expression.value = 100;
        lanes[static_cast<std::size_t>(p)] = { modulation, expression };
    }
    return lanes;
}

MidiExportOptions calibrationExportOptions(MidiExportOptions o)
{
    // Spans, masks and maps describe the piece's own bars and would not fit the calibration notes.
    // The split and layer flags are left alone because buildCalibrationFile reads them to place
    // the turns.
    o.bounce.bounceSpans.clear();
    o.bounce.bounceAllowed.clear();
    o.barStarts.clear();
    o.cc7ByPartCode.clear();
    o.tempoChanges.clear();
    o.timeSignatures.clear();
    o.keyChanges.clear();
    o.keyChangeMinor.clear();
    o.tempo = 120;
    o.keyTonic = 0;
    o.minor = 0;
    o.keepEmptyParts = true;
    o.ppq = checkedPpq(o.ppq);
    return o;
}

std::vector<std::uint8_t> buildCalibrationFile(const MidiExportOptions& options, const MapaPercusion& map,
                                               const std::vector<Rango>& ranges, const std::vector<std::string>& trackNames,
                                               TextTranslator translate)
{
    auto o = options;
    const BounceFlags flags { o.bounce.bounceSplit, o.bounce.bounceCapa };
    // Set on the local copy, so the caller's options keep their own layer notes. This has to
    // happen before the writer is called, as the layer notes reach it only through the options.
    o.capaNotes = buildCalibrationCapaScore(map, flags, o.ppq, ranges);
    const auto score = buildCalibrationScore(map, flags, o.ppq, ranges);
    return buildMidiFileBytes(score, trackNames, buildCalibrationCcLanes(o.ppq), o, translate);
}
} // namespace balance
