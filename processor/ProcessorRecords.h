#pragma once
/*  Small records the processor keeps beside the engine's musical records:
    the capture ring slot, the block event on its way to the sample player,
    the last command sent to a meter, an undo snapshot, a recipe and a stored
    variation.

    All are plain values; the processor owns every list of them.
*/
#include "balance/MedidoresBlock.h"
#include "engine/ArrangementQuality.h"
#include "engine/Form.h"
#include "engine/LearnedStyleModel.h"
#include "engine/FormTimeline.h"
#include "engine/Melody.h"
#include "engine/MusicRecords.h"
#include "export/BounceSettings.h"
#include "processor/ProjectSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstdint>
#include <vector>

/** One slot of the live-capture ring: a note-on or note-off at a capture tick (120 bpm grid). */
struct CapturedNoteEvent
{
    int tick = 0;
    int note = 0;
    int velocity = 0;
    bool noteOn = false;
    int session = 0; ///< the capture it was recorded for (TessaranProcessor::captureSession)
};

/** One MIDI event of an audio block, with the part that plays it and its arrival order. */
struct PartMidiEvent
{
    juce::MidiMessage message;
    int sampleOffset = 0;
    int part = 0;
    int order = 0;
    float noteSeconds = -1.0f; ///< length of the note a note-on starts, when known; -1 otherwise
};

/** The last correction command written into one meter slot (the balance tab's "Aplicar"):
    the part code it was meant for (-1: nothing sent) and the command as written (a value
    that is not finite as 0). */
struct SentMedidorCommand
{
    int partCode = -1;
    MedidorCommand command;
};

/** One recorded project state of the undo history. */
struct UndoSnapshot
{
    juce::String label;
    engine::NoteList melodyNotes;
    std::array<int, 7> melodyInfo { 480, 4, 0, 0, -1, 4, 4 };
    std::vector<engine::ImportedPart> importedParts; // replaced with the melody by an import
    engine::Form editedForm;
    bool formEditActive = false;
    GenerationSettings generation;
    int midiInputTrack = 0;
    engine::Score score;
    engine::CcLanes ccLanes;
    std::string report;
    int activeVariation = -1;
    std::array<int, engine::numParts> partPreset {};
    std::array<int, engine::numParts> partMorphPreset {};
    std::array<int, engine::numParts> partArticulation {};
    std::array<float, engine::numParts> partGain {};
    std::array<float, engine::numParts> partMorphMix {};
    BounceSettings bounce;
    MapaPercusion percussionMap {};
    // The record of the generation the score belongs to, restored with it.
    engine::Form generatedForm;
    engine::FormTimeline timeline;
    std::vector<int> escalasObra;
    engine::ArrangementQuality quality;
    // The process-wide learned style as it was: an import or a capture teaches it,
    // and undoing that step forgets what it taught.
    engine::LearnedStyleModel::Tables learnedStyle;
    std::int64_t sizeEstimate = 0;
};

/** A named set-up of a piece, kept apart from any project for later pieces. */
struct Recipe
{
    juce::String name;
    int style = 0;
    int structure = 0;
    int texture = -1;
    bool full = true;
    bool autoInstr = true;
    engine::Form form;
    std::array<int, engine::numParts> presetIds {};
    std::array<int, engine::numParts> morphIds {};
    std::array<int, engine::numParts> articulations {};
    std::array<juce::String, engine::numParts> presetNames;
    std::array<juce::String, engine::numParts> morphNames;
    std::array<float, engine::numParts> gains {};
    std::array<float, engine::numParts> morphMixes {};
    float master = 1.0f;
    float reverb = 0.16f;
    float artic = 1.0f;
    int fixedCount = 0;

    /** The one-line summary of the recipes tab: style, preset form, sections, texture,
        ensemble, instrument choice and fixed instruments, translated (Recipes.cpp). */
    juce::String summaryLine() const;
};
