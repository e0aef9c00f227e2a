#pragma once
/*  Small records the processor keeps beside the engine's musical records:
    the capture ring slot, the block event on its way to the sample player,
    the audition note, the score player's state, the report's copy in the
    other language, the last command sent to a meter, an undo snapshot and a
    recipe.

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
#include <atomic>
#include <cstdint>
#include <string>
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

/** The audition note: requested by the message thread, played by the audio thread. */
struct AuditionState
{
    std::atomic<bool> trigger { false }; ///< a note is asked for the next block
    std::atomic<int> pitch { 60 };
    std::atomic<int> velocity { 95 };
    std::atomic<int> part { 0 };
    std::atomic<bool> sounding { false }; ///< audio thread: the asked note sounds
    int soundingPitch = 60;               ///< audio thread: its pitch
    int soundingPart = 0;                 ///< audio thread: its part
    int samplesLeft = 0;                  ///< audio thread: samples until its note-off
};

/** The score player: its transport, the notes and lanes it plays, and the requests the
    message thread leaves for the next block. Guarded by the processor's playbackLock
    unless atomic. */
struct ScorePlayerState
{
    std::atomic<bool> playing { false };
    std::atomic<bool> paused { false };
    std::atomic<double> position { 0.0 }; ///< the playhead in ticks
    engine::NoteList notes;               ///< each note's part names its part
    engine::CcLane events;                ///< the lanes' events, each naming its part
    int ppq = 480;
    int tempo = 112;
    std::uint64_t partMask = 0;             ///< bit p set when part p has notes
    std::uint64_t pendingNotesOffParts = 0; ///< parts the next all-notes-off reaches
    bool allNotesOffRequest = false;
    bool chaseRequest = false;
    std::atomic<bool> silenceRequest { false };
};

/** The generation report in the other language: its text, whether that is English, and
    the fingerprint of the report it translates (a report changed since has no copy). */
struct ReportCopy
{
    std::string text;
    bool isEnglish = false;
    std::uint64_t of = 0;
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
