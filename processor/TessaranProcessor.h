#pragma once
/*  TessaranProcessor: the audio processor of the program and of the instrument
    plug-in. One instance holds the whole state of one open project: settings,
    base melody, generated score, variations, undo history, recipes, player,
    live capture and render job, together with the built-in sample player and
    the sound-bank downloader.

    The framework creates it through createPluginFilter(), prepares it, calls
    processBlock() on the audio thread, asks it for its editor and its state,
    and deletes it at the end.

    Threads and locks
    - Message thread: construction, destruction, createEditor, the project
      operations. A host may call get/setStateInformation on a thread of its own.
    - Audio thread: processBlock and what it calls, nothing else.
    - Render worker: a WAV render runs on its job's own thread with a sample
      player of its own over the loaded bank (processor/RenderJob.h); it
      shares only atomics with the other threads.
    - Generation helpers: the variations compute side by side on short-lived
      threads, and "orquesta.mid" is written on one while the report is
      written. They read copies or results the message thread leaves alone
      until it has waited for them, and take no lock; the message thread keeps
      the state lock meanwhile.
    - stateLock guards the project (settings, melody, score, lanes, variations,
      recipes, undo history, maps, bounce settings). Taken only through
      ScopedStateLock, never by the audio thread; re-entrant per thread.
    - playbackLock guards the player and every replacement of `timeline`.
    - renderLock guards the render job. The render runs on its job's worker
      thread, which takes no lock of the processor.
    - Order: render lock, then state lock, then playback lock; state lock before
      the sample player's own lock. No other nesting.
    - Everything the audio thread shares with the message thread without a lock
      is an atomic; captured notes cross through captureFifo (one writer: the
      audio thread; one reader: the message thread).
*/
#include "engine/ArrangementQuality.h"
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/Melody.h"
#include "engine/MelodyGenerator.h"
#include "engine/MusicRecords.h"
#include "export/BounceGuide.h"
#include "export/BounceSettings.h"
#include "export/DawTrackPlan.h"
#include "export/KeyMapText.h"
#include "export/MidiExportOptions.h"
#include "processor/ProcessorRecords.h"
#include "processor/ProjectSettings.h"
#include "processor/Variations.h"
#include "sampler/DescargaBancos.h"
#include "sampler/MultiSampler.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct RenderJob;
struct MedidoresBlock;
struct MedidorReading;

class TessaranProcessor : public juce::AudioProcessor
{
public:
    TessaranProcessor();
    ~TessaranProcessor() override;

    //==============================================================================
    // Framework answers
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // The framework's channel names (kept for hosts that still ask for them).
    const juce::String getInputChannelName(int channelIndex) const;
    const juce::String getOutputChannelName(int channelIndex) const;

    //==============================================================================
    // Sound set-up used by the generation (message thread)
    void setPartPreset(int part, int preset);
    void setPartMorph(int part, int morphPreset, float mix);
    /** The preset a stored part sound stands for in the loaded bank: the preset of that
        name when the bank has one (banks number their presets differently), else the
        stored index, or, stored without a name, the index resolved for the part; a
        negative index (no preset) stays as it is. */
    int resolveStoredPreset(int part, int preset, const juce::String& presetName) const;

    //==============================================================================
    // Export services (message thread)
    void resetBounceSettings();
    MapaPercusion getMapaPercusion() const;
    /** The notes the sample player is sent for each percussion instrument and hit kind with
        the bank now loaded: a General MIDI bank played through the built-in mapping gets the
        General MIDI drum notes, any other bank the sampler's own table. */
    MapaPercusion samplerPercussionNotesInUse() const;

    //==============================================================================
    // DAW export and offline render
    // MIDI exports and the render start, stop, progress and message run on the
    // message thread; the render itself runs on its job's worker thread.

    /** Stores `map` as the percussion map (normalised, and counted in
        percussionMapCorrections, when a note is outside 0..127) and remaps the
        percussion notes of the score and of every variation; returns the stored map. */
    MapaPercusion setMapaPercusion(const MapaPercusion& map);

    /** Timing and title of a piece export (tempo, metre and key maps of the stored
        timeline); bounce fields at their defaults. Takes the state lock. */
    MidiExportOptions snapshotExportOptions(const juce::String& title) const;
    /** The snapshot plus the bounce plan of bounceSettings. Takes the state lock. */
    MidiExportOptions makeBounceExportOptions(const juce::String& title) const;
    /** The DAW tracks of the current score, as the MIDI file, the Export tab and the
        DAW files list them. */
    std::vector<DawTrack> planDawTracks() const;

    /** "orquesta.mid" of the whole score in the export folder; on success
        lastOrquestaPath names it. False, writing nothing, without notes. */
    bool exportOrquestaMidi();
    /** "orquesta.mid" of the current score and lanes, written when the returned call
        runs (on any thread): the path written, empty when nothing was written. The
        folder, names and options are taken now; the caller keeps `score` and
        `ccLanes` unchanged until the call has returned. */
    std::function<juce::String()> prepareOrquestaMidi() const;
    /** "pista_<part + 1>.mid" of one part; on success lastPistaPath names it. */
    bool exportPartMidi(int part);
    /** "melodia_base.mid" of the base melody; on success lastPistaPath names it. */
    bool exportBaseMelodyMidi();

    //==============================================================================
    // DAW project files, bounce guide and keyswitch map (message thread)
    // Each reads the settings, techniques and percussion map under the state
    // lock and writes its files after releasing it.

    /** The keyswitch text of a part ("name=note " per entry), as the CSV and the guide show it. */
    std::string keyswitchSummary(int part) const;

    /** Writes "orchestra_reaper.lua", "daw_map.csv" and "LEEME.txt" beside `midiFile` from the
        current plan. False, writing nothing, when `midiFile` is not an existing file; false too
        when any of the three could not be written (the others are still attempted). On failure
        `failureMessage`, when given, gets the translated sentence naming the file. */
    bool writeDawProjectFiles(const juce::File& midiFile, juce::String* failureMessage = nullptr);

    /** The bounce guide of the current plan, and its two parts that the Export tab shows. */
    std::string buildBounceGuide(const juce::String& title) const;
    std::string buildBounceGuideHeader(const std::vector<DawTrack>& tracks, const juce::String& title) const;
    std::vector<BounceGuideRow> buildBounceGuideRows(const std::vector<DawTrack>& tracks) const;
    /** Writes the guide into `file`; false, the old file intact, when it cannot be written. */
    bool writeBounceGuide(const juce::File& file, const juce::String& title) const;
    /** "bounce.txt" in the export folder (Documents, else home; see exportFolder). */
    juce::File bounceGuideFile() const;

    /** Writes the keyswitch map (techniques, percussion map, lead, length, ranges) into `file`. */
    bool saveKeyMap(const juce::File& file) const;
    /** Reads a keyswitch map file and applies what it holds as one undo step "cargar mapa de
        teclas"; a missing file, a file over 1 MiB or one with nothing usable changes nothing. */
    KeyMapLoadResult loadKeyMap(const juce::File& file);

    /** Starts rendering the score into `file` (16-bit stereo WAV at the current rate)
        with `tailSeconds` of tail; false when a render runs, there is nothing to
        render or the file cannot be written. The render runs on a worker thread with a
        sample player of its own over the loaded bank, as fast as it can, with or without
        audio blocks; live playback goes on meanwhile. A bank load or a generation while
        it runs stops it (the target untouched) and leaves a message saying so. */
    bool startAudioRender(const juce::File& file, int tailSeconds);
    /** Hands over the ended render's message once (finished, failed, or stopped by a bank
        load or a generation); false when there is none. */
    bool takeRenderMessage(juce::String& text);
    /** Rendered share 0..1 of the running render; 1 once finished until the message
        is taken; else 0. */
    double renderProgress() const;
    /** Stops a running render, in whatever stage it is, and waits for its worker: the
        partial file is removed and the target left as it was; no message follows. False
        when no render runs or it had already ended (its message then stays). Message thread. */
    bool stopAudioRender();
    /** True while a render runs (any thread, no lock). */
    bool isRenderRunning() const noexcept { return renderRunning.load(std::memory_order_acquire); }

    std::atomic<bool> renderRunning { false }; // set by the render start, cleared by its worker or a stop
    /** Counts the generations made; a running render stops when it changes. */
    std::atomic<std::uint32_t> generationSerial { 0 };

    //==============================================================================
    // Balance and meter link
    // Defined by the balance library (balance/ProcessorBalance.cpp); nothing in the
    // processor calls them. Message thread. Project values are read and written under
    // the state lock, which is never held while the meter block is read or written.

    /** Writes "calibracion.mid" into the export folder for the current export options and
        publishes its flags in the meter block. The file is rewritten, and the flags published,
        only when its content changed since the last successful write (the same options give
        the same file: a second drag resets no meter in mid-pass). False, with the file, the
        path and the block as they were, when it cannot be written. */
    bool writeCalibrationMidi();

    /** The project's (bounceSplit, bounceCapa) pair, under the state lock. */
    BounceFlags getBounceFlags() const;
    /** The flags of the calibration file last written; before any, getBounceFlags(). */
    BounceFlags getCalibrationFlags() const;

    /** The meter block of this processor: medidoresBlockSource when set, else the process's
        shared block (null without one). */
    MedidoresBlock* medidoresBlock() const;

    /** Every live meter, in slot order; none without a block. */
    std::vector<MedidorReading> listMedidores() const;
    /** 108 measured loudness values (LUFS, NaN where nothing was measured). */
    std::vector<double> measuredLoudnessByTrack() const;
    /** 108 measured spectra (31 band levels, or empty). */
    std::vector<std::vector<double>> collectBandSpectra() const;

    /** "Calcular la corrección": the gain and EQ corrections of every measured track, after the
        undo step "equilibrio". The number of part codes measured; 0 changes nothing. */
    int computeCorrection();
    /** "Aplicar a los medidores": the correction of each live meter's part code sent to it,
        recorded in sentMedidorCommands. The number of meters addressed; 0 without a block. */
    int sendCorrectionToMedidores();

    /** Display label of a DAW track: the part's label with " (corto)", " (capa)" or, with
        bounceSplit, " (largo)". */
    juce::String trackSlotLabel(int partCode) const;

    /** Where medidoresBlock() looks; empty means sharedMedidoresBlock (tests give their own). */
    std::function<MedidoresBlock*()> medidoresBlockSource;

    juce::File lastCalibrationMidi;                      // the file last written successfully
    std::vector<std::uint8_t> lastCalibrationBytes;      // its content
    int lastCalibrationFlags = -1;                       // its BounceFlags bits; -1 none yet
    std::vector<SentMedidorCommand> sentMedidorCommands; // per block slot: the last command sent

    //==============================================================================
    // Recipes, variations and A/B
    // Message thread. Each operation holds ScopedStateLock while it works.

    /** Fills `recipes` from "recipes.tessrec"; a missing or unreadable file gives none. */
    void loadRecipes();

    /** Writes `recipes` into the file safely; false when it cannot be written or when the
        file there is no recipes file (such a file is never overwritten). */
    bool writeRecipes();

    /** Saves the current set-up under the trimmed name (replacing the first recipe of that
        exact name) into the list as the file holds it now, writes it, calls onRecipesChanged.
        False for an empty name and when the file could not be written. */
    bool saveRecipe(const juce::String& name);

    /** Pushes "cargar receta" and applies the recipe's settings and sounds; false for an
        index out of range. */
    bool applyRecipe(int index);

    /** Renames / deletes the recipe in the list as the file holds it now; false for an index
        out of range, an empty name, or when the file could not be written. */
    bool renameRecipe(int index, const juce::String& name);
    bool deleteRecipe(int index);

    /** The recipe at `index`, null out of range. */
    const Recipe* getRecipe(int index) const;

    /** Generates 2..6 variations (count clamped), keeps them and makes the best current;
        false (nothing changed) for a melody of fewer than 4 notes or when no run succeeded. */
    bool generateVariations(int count);

    /** Makes variation `index` current with the settings it was generated with; an invalid
        or already active index does nothing. */
    void activateVariation(int index);

    /** The total quality of a variation, 0 out of range. */
    double variationQuality(int index) const;

    /** Swaps between the previous result A and the newer one B; false without an A. */
    bool toggleAB();

    /** Before a generation: the current result (when a score exists) becomes A, and the
        A/B display ends (B cleared, abPair.showingA false). */
    void storeResultAsA();

    /** Empties the variation lists and their contexts; activeVariation -1. */
    void clearVariations();

    /** The run of one variation; empty means the driver itself, every run computed
        on a thread of its own and taken over in seed order (tests give their own). */
    std::function<bool(int seed)> variationDriver;

    /** The millisecond clock of the variations' base seed; empty means
        juce::Time::currentTimeMillis (tests give their own). */
    std::function<juce::int64()> variationClock;

    //==============================================================================
    // Project state
    /** The whole project as one "TessaranProject" tree; takes the state lock (any thread). */
    juce::ValueTree writeProjectTree() const;
    /** The same tree, with or without its "Variacion" elements. */
    juce::ValueTree writeProjectTree(bool withVariations) const;
    /** The "Variacion" element of stored variation `index` as the project tree holds
        it; without its notes and lanes when `withNotes` is false. */
    juce::ValueTree writeVariationTree(size_t index, bool withNotes) const;
    /** The length in characters of writeProjectTree's XML text in the framework's
        default text format, the project weight of the generation report. Each stored
        variation's share is measured once and kept by a fingerprint of its content.
        Takes the state lock. */
    juce::int64 projectTextLength() const;
    /** Replaces the project by the tree's content, then validateSettings; clears the
        undo history and the A/B copies. Takes the state lock, and the playback lock
        only while `timeline` is replaced (any thread). */
    void readProjectTree(const juce::ValueTree& tree);
    juce::String projectBankError; // state lock: the stored bank's load failure of the last project read
    /** Brings every setting and stored value into its range; state lock held by the caller or taken. */
    void validateSettings();
    /** Writes the project as XML text into a ".tessproj" file (through a temporary
        file beside it); false, with any old file intact, when it cannot be written. */
    bool saveProjectFile(const juce::File& file);
    /** Reads a project file; false, with nothing changed, for a file that is not a
        well-formed "TessaranProject" document. Message thread. */
    bool loadProjectFile(const juce::File& file);
    /** The same; `result` receives the outcome as the status sentence: "Proyecto cargado",
        followed by the bank's own error when the project's stored bank could not be loaded. */
    bool loadProjectFile(const juce::File& file, juce::String& result);
    /** Why the sound bank stored in the last project read (file or host state) could not be
        loaded; empty when it loaded, was already loaded, or none was stored. */
    juce::String getProjectBankError() const;

    //==============================================================================
    // Undo, form editing and generation
    // Message thread. Every operation here holds ScopedStateLock for its whole
    // run; the generation takes playbackLock only to replace `timeline`.

    /** Records the whole project under `label` (already translated) before an
        edit changes it. With mergeRepeats, a push with the last recorded label
        less than 900 ms after it records nothing and returns false. At most 16
        steps and about 24 MB are kept; the newest always stays. */
    bool pushUndo(const juce::String& label, bool mergeRepeats);

    /** The editor's undo: the same as restoreUndoSnapshot. */
    bool undo();

    /** Restores and removes the newest step (false when there is none); then
        calls onUndoRestored, still under the state lock. */
    bool restoreUndoSnapshot();

    /** The newest step's label; empty without steps. */
    juce::String getUndoLabel() const;

    /** The 32-bit millisecond clock of the undo merge; empty means
        juce::Time::getMillisecondCounter (tests give their own). */
    std::function<juce::uint32()> undoClock;

    /** The edited form becomes a copy of the preset `structure` (0..6) and is
        switched off; no undo step. */
    void resetEditedForm();

    /** With sections: pushes "estructura aplicada" and switches the edited
        form on; without sections nothing. */
    void applyEditedForm();

    /** Pushes "vuelta a la forma predefinida" and switches the edited form off. */
    void revertToPresetForm();

    /** "Generar": needs 4 melody notes; keeps the current result as A, pushes
        "generación", clears the variations and runs the driver with a clock seed. */
    bool generate();

    /** The generation driver. Seed 0 takes the clock. False, changing nothing,
        for a melody of fewer than 4 notes. The same seed, melody and settings
        always give the same result. */
    bool runGeneration(int seed);

    /** Parts that double the guide melody: 11, and 5 in style 9. */
    bool isGuideDoublingPart(int part) const;

    /** A copy of the user part ranges (one per part, -1 = catalogue bound). */
    std::vector<engine::Rango> getRangos() const;

private:
    /** What a generation reads from the project (state lock taken). */
    struct GenerationInputs captureGenerationInputs() const;

    /** Takes over a computed generation: tempo, form, section scales, key,
        timeline (under the playback lock), score, lanes, quality and placed
        imported parts; then sounds, gains, report and "orquesta.mid". Returns
        the driver's result. */
    bool finishGeneration(struct GenerationOutcome& outcome);

    //==============================================================================
    // Generation finishing
    // Message thread, inside the driver, under ScopedStateLock.

    /** Presets and layers of all 36 parts chosen for the style and texture level. */
    void applyAutomaticSounds(int level);
    /** The gain of every part for the texture level and the result's clarity. */
    void applyPartGains(int level);
    /** Rebuilds `report`: header, development plan, quality, imported material,
        analysis and the weight of the stored project; and its copy in the other
        language (`reportOther`). */
    void writeGenerationReport(const struct GenerationRun& run);

public:
    /** When the report was written in the other language and its copy in the current one is
        kept (and still belongs to this very report), shows that copy and keeps the other.
        Called after a project is read and when an editor opens. Message thread. */
    void showReportInCurrentLanguage();

public:
    //==============================================================================
    // Base melody input
    // Message thread. Every operation holds ScopedStateLock for its whole run;
    // one that replaces the melody first pushes an undo step.

    /** Generates a base melody from the settings with the project's style and a
        clock seed (best of 12 candidates); false, melody unchanged, when the
        generator yields no note. Pushes "melodía base" when a melody exists. */
    bool generateBaseMelody(const engine::BaseMelodySettings& settings);

    /** Starts capturing live MIDI input with the next block into a fresh take (ticks per
        quarter `ppq`, `beats` per bar) and drops the unread capture slots; the melody
        stays as it is until the stop brings notes. A restart begins a new take. */
    void startCapture(int ppq, int beats);

    /** Stops capturing and turns the published slots into the take. A take with notes
        replaces the melody (pushing "melodía base" when a melody exists): key and scale
        detected, at least 4 bars; learned when `learn` is on (then
        onLearnedStyleChanged). A take without notes leaves the melody, the undo history
        and the learned style as they were. Returns the notes taken; 0 when no capture
        was running. */
    int stopCapture();

    /** Applies the capture slots firstSlot .. firstSlot + slotCount - 1 (clamped
        to the ring) to the notes of the running take, in order. */
    void capturedToNotes(int firstSlot, int slotCount);

    /** The notes of the running take (read at the stop); message thread. */
    const engine::NoteList& capturedNotes() const noexcept { return captureTake.notes; }

    /** Imports a standard MIDI file: the fullest track, one note per onset,
        becomes the melody on a 120 bpm grid, every other track with notes an
        imported part; the file's time signature at its first bar, when it has
        one, becomes the melody's metre; key, scale and bars detected, learned
        when `learn` is on.
        False, with nothing changed and no undo step, for a file that cannot be
        read or holds no note; otherwise pushes "importar MIDI" first. */
    bool importMidiAsMelody(const juce::File& file);

    /** Bar count after a piano-roll edit (0 for an empty melody). */
    void updateMelodyBars();

    /** Bar start ticks of the last generated piece at the melody's ticks per
        quarter; empty before any generation. */
    std::vector<int> pieceBarStarts() const;

    /** Pushes "olvidar tu estilo", empties the learned style model and calls
        onLearnedStyleChanged. */
    void forgetStyle();

    //==============================================================================
    // Audio block and score player
    /** Whether an audio block ran within the last `withinMs` milliseconds: false before the
        first block and while no device (or host) calls processBlock. Any thread. */
    bool audioBlocksArriving(juce::uint32 withinMs = 1500) const noexcept;

    /** Transport (message thread). startPlayback loads a flat note list (each note's part
        names its part) with the lanes indexed by part, or none, and plays from startTick. */
    void startPlayback(const engine::NoteList& notes, int ppq, int tempo, double startTick, const engine::CcLanes* lanes);
    void stopPlayback();
    void pausePlayback();
    void resumePlayback();
    void seekPlayback(double tick);

    /** Requests an audition note for the next block (message thread). */
    void auditionNote(int note, int velocity, int part);

    /** Step of processBlock that plays the score into blockEvents; audio thread, under playbackLock. */
    void renderPlayerBlock(int numSamples, double rate);

    std::int64_t captureSampleClock = 0; // audio thread: samples since the capture clock restarted
    juce::MidiBuffer renderMidi;         // audio thread: the copy of blockMidi the sampler consumes

    //==============================================================================
    /** Guard of the state lock: re-entrant on one thread through a per-thread
        depth count shared by every processor of the process. */
    class ScopedStateLock
    {
    public:
        explicit ScopedStateLock(juce::CriticalSection& lock) noexcept;
        ~ScopedStateLock() noexcept;

        ScopedStateLock(const ScopedStateLock&) = delete;
        ScopedStateLock& operator=(const ScopedStateLock&) = delete;

        /** The calling thread's depth count (tests and assertions). */
        static int currentDepth() noexcept;

    private:
        juce::CriticalSection* section;
    };

    //==============================================================================
    // Processor core
    sandrel::MultiSampler sampler { false };
    sandrel::DescargaBancos bankDownloader;
    double sampleRate = 44100.0;
    juce::CriticalSection stateLock;
    juce::CriticalSection renderLock;
    juce::CriticalSection playbackLock;
    std::function<void()> onUndoRestored;
    std::function<void()> onLearnedStyleChanged;
    std::function<void()> onRecipesChanged;

    //==============================================================================
    // Settings (processor/ProjectSettings.h); views and controllers take copies
    /** The settings the next generation is made with, under the state lock. */
    GenerationSettings getGenerationSettings() const;
    /** Stores `settings` as given under the state lock, and switches the learned style's
        learning on or off with them; no undo step. */
    void applyGenerationSettings(const GenerationSettings& settings);
    /** The window's stored settings (element "Ventana"), under the state lock. */
    EditorSettings getEditorSettings() const;
    /** Stores `settings` as given under the state lock; no undo step. */
    void applyEditorSettings(const EditorSettings& settings);

    GenerationSettings generationSettings; // state lock
    EditorSettings editorSettings;         // state lock

    //==============================================================================
    // Generation results
    engine::Score score;
    engine::CcLanes ccLanes;
    engine::Form currentForm;
    engine::FormTimeline timeline;
    std::string report;
    ReportCopy reportOther; // the report in the other language
    std::vector<int> escalasObra;
    engine::ArrangementQuality quality;
    int placedImportedCount = 0;
    std::vector<int> placedImportedParts;
    juce::String lastOrquestaPath;

    //==============================================================================
    // Base melody and live input
    engine::Melody melody;
    std::vector<engine::ImportedPart> importedParts;
    std::atomic<bool> captureOn { false };
    std::vector<CapturedNoteEvent> captureSlots;
    juce::AbstractFifo captureFifo { captureFifoSize };
    std::atomic<bool> captureRestart { false };
    std::atomic<int> capturePpq { 480 };
    std::atomic<int> captureSession { 0 }; // numbers each capture; slots of an older one are ignored
    double captureClock = 0.0;
    engine::Melody captureTake; // the running capture's notes, the melody's only at the stop

    static constexpr int captureFifoSize = 8192;

    //==============================================================================
    // Audio block
    std::atomic<int> midiInputTrack { 0 };
    std::atomic<bool> blockSeen { false };
    std::atomic<juce::uint32> lastBlockMillis { 0 }; // the millisecond counter at the last block
    std::vector<PartMidiEvent> blockEvents;
    juce::MidiBuffer blockMidi;
    std::vector<int> blockEventParts;
    std::vector<float> blockEventNoteSeconds; // note length of each event of blockMidi (-1 unknown)
    AuditionState audition;

    static constexpr int reservedBlockEvents = 2048;
    static constexpr int reservedBlockMidiBytes = 32768;

    //==============================================================================
    // Score player (guarded by playbackLock unless atomic)
    ScorePlayerState player;

    //==============================================================================
    // Variations and A/B
    std::vector<engine::Score> variationScores;
    std::vector<engine::CcLanes> variationLanes;
    std::vector<engine::ArrangementQuality> variationQualities;
    std::vector<std::string> variationReports;
    int activeVariation = -1;
    ResultPair abPair;                               // the previous result A and, while A is shown, the newer B
    std::vector<VariationContext> variationContexts; // index for index with the variation lists
    /** Fingerprint and XML length of each stored variation, kept by projectTextLength. */
    mutable std::vector<std::pair<std::uint64_t, juce::int64>> variationTextLengths;

    //==============================================================================
    // Undo history
    std::vector<UndoSnapshot> undoSnapshots;
    std::int64_t undoTotalSize = 0;
    juce::String undoLastLabel;
    juce::uint32 undoLastPushTime = 0;
    /** Counts every change of the history (a recorded step, a restored one, a cleared history),
        so an editor can tell whether the newest step is still the one it recorded. */
    std::uint64_t undoSerial = 0;

    //==============================================================================
    // Recipes
    std::vector<Recipe> recipes;

    //==============================================================================
    // Forms
    engine::Form formEdit;
    bool formEditActive = false;

    //==============================================================================
    // Project state
    juce::ValueTree lastStateTree;

    //==============================================================================
    // Export
    BounceSettings bounceSettings;
    MapaPercusion mapaPercusion;
    int percussionMapCorrections = 0;
    bool percussionMapRejected = false;
    juce::String lastPistaPath;
    std::unique_ptr<RenderJob> renderJob; // renderLock: the running job, or an ended one until its message is taken
    std::atomic<bool> renderFinished { false };

private:
    static BusesProperties orchestraBuses();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TessaranProcessor)
};

/** Builds the editor of `processor`; defined by the editor library. */
juce::AudioProcessorEditor* createTessaranEditor(TessaranProcessor& processor);
