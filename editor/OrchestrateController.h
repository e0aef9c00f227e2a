#pragma once
/*  OrchestrateController: the actions of the Orchestrate tab, over the processor.

    Every control of the tab (OrchestrateView.h) calls one of these; each writes
    the processor and its sample player and returns its outcome: whether it
    succeeded and the one sentence the tab's status line shows (empty: the
    status line is left as it is). Settings are written under the state lock,
    right after their undo step. The view fills and syncs its controls; the
    controller never touches a component, so every action and its sentence is
    checked without a window.

    Also here: the texts the tab shows (style list, learned style, variations,
    download states), the base-edit run (BaseEditRun) both tabs with a base
    roll use, and the render watch behind the tab's RenderWatcher.

    Owned by the view; the processor outlives both. Message thread only.
*/
#include "processor/ActionOutcome.h"
#include "processor/TessaranProcessor.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>

//==============================================================================
/** One run of edits of the base melody in a roll, recorded as one undo step "melodía base".

    The roll calls beforeEdit right before it changes the melody, so the step holds the
    melody as it was before the first edit of the run. A run lasts while the newest undo
    step is still the one it recorded: any other step (a generation, a setting, an undo,
    a loaded project) ends it, and the next edit records a new step. */
class BaseEditRun
{
public:
    explicit BaseEditRun(TessaranProcessor& p) : processor(p) {}

    /** Records the step unless this run's step is still the newest one. */
    void beforeEdit();
    /** The next edit starts a new run. */
    void end() noexcept { active = false; }
    /** Whether this run's step is still the newest undo step. */
    bool isRunning() const;

private:
    TessaranProcessor& processor;
    bool active = false;
    std::uint64_t serial = 0;
};

//==============================================================================
/** The base melody's bar starts for a roll whose grid (ticks per quarter x beats per
    bar) is not the melody's bar: metres like 7/8 or 5/8, whose bar is no whole number
    of quarters. Empty when the regular grid is the bar. Covers the notes and 4 bars,
    and 8 bars more for notes added beyond them. */
std::vector<int> baseMelodyBarStarts(const engine::Melody& melody);

//==============================================================================
/** The watch over a running WAV render, ticked by the tab's RenderWatcher every 120 ms.

    It reads the render only through the processor's atomic and locked accessors. The
    render runs on a thread of its own and needs no audio block, so the watch only shows
    its progress and, once it has ended (finished, failed, or stopped by a bank load or a
    generation), the processor's sentence for it. */
class RenderWatch
{
public:
    explicit RenderWatch(TessaranProcessor& p);

    /** A render into `file` has just been started. */
    void started(const juce::File& file);

    struct Step
    {
        bool running = false; // the render runs: show `progress`
        double progress = 0.0;
        bool ended = false;  // it ended (finished, failed or stopped) since the last tick
        juce::String status; // the sentence for the status line when it ended
    };
    /** One tick; `barShown` is whether the view still shows the render bar. */
    Step tick(bool barShown);

    const juce::String& renderedPath() const noexcept { return path; }

private:
    TessaranProcessor& processor;
    juce::String path;
};

//==============================================================================
class OrchestrateController
{
public:
    explicit OrchestrateController(TessaranProcessor& p);

    TessaranProcessor& getProcessor() noexcept { return processor; }

    //==============================================================================
    // Texts and lists
    static constexpr int numStyles = 23;
    /** The style list's item text of style 0..22. */
    static juce::String styleName(int style);
    /** The structure choosing a style selects; 0 outside 0..22. */
    static int defaultStructureForStyle(int style) noexcept;
    /** "<part + 1> <label>" of the part and MIDI-input lists. */
    static juce::String partItemText(int part);
    /** The track list's item: partItemText, followed by a mark when the part has notes. */
    static juce::String trackItemText(int part, bool hasNotes);
    /** The part to show after a generation: the chosen one when it has notes in `score`, else
        the part with the most notes (the first of equals); the chosen one when none has any. */
    static int partToShow(const engine::Score& score, int chosen);
    /** "<n> notas aprendidas · peso <w>%" of the learned style model. */
    static juce::String learnedStyleText();
    /** "Variación <i + 1>  (<q>%)". */
    static juce::String variationText(int index, double quality);
    /** The host name of the built-in catalogue address. */
    static juce::String catalogueHost();
    /** The sentence for a download state (DownloadState), its error (DownloadError) and its counts. */
    static juce::String downloadStatusText(int state, int error, std::int64_t bytesDownloaded, std::int64_t bytesTotal,
                                           double progress);
    /** The sentence for the processor's downloader as it stands now. */
    juce::String downloadStatusText() const;
    /** The tooltip of the download button. */
    static juce::String downloadTooltip();

    struct VariationList
    {
        juce::StringArray texts; // item i has id i + 1
        int selectedId = 0;      // 0: none
        bool enabled = false;
    };
    VariationList variationList() const;

    //==============================================================================
    // Settings (each pushes its undo step with repeats merged, then writes under the state lock)
    /** Style list id 1..23; also selects the style's default structure, returned. */
    int setStyle(int id);
    void setStructure(int id);
    void setTexture(int id);
    ActionOutcome setFullOrchestra(bool on);
    void setAutoInstruments(bool on);
    void setLearn(bool on);
    void setUseImported(bool on);
    void setMidiInputTrack(int id);
    ActionOutcome setArticulation(int id);
    ActionOutcome setTimbre(int id);
    /** Layer-timbre list id (1 none, preset + 2) and mix. */
    void setMorph(int layerId, double mix);

    // Mix values of the sample player: no undo step.
    void setReverb(double value);
    void setVolume(double value);
    void setRelease(double value);

    /** The selected part 0..35, stored as the processor's `pista`. */
    int selectedPart() const;
    void selectPart(int part);

    ActionOutcome forgetStyle();

    //==============================================================================
    // Generation, variations, A/B, undo
    ActionOutcome generate();
    ActionOutcome createVariations();
    /** Variation list id; ok only for an existing variation. */
    ActionOutcome activateVariation(int id);
    /** ok when there was a previous generation to swap with. */
    ActionOutcome toggleAB();
    /** The version the next click shows: "A/B: B" while the previous generation (A) is
        shown, else "A/B: A"; plain "A/B" without a previous generation. */
    juce::String abButtonText() const;
    ActionOutcome undo();
    bool canUndo() const;
    bool hasPreviousGeneration() const;

    //==============================================================================
    // Base melody input
    ActionOutcome importMelodyFile(const juce::File& file);
    bool isCapturing() const noexcept { return processor.captureOn.load(); }
    /** Starts or stops the capture; ok when it stopped and the notes were taken. Starting
        says when no MIDI input is open or no audio runs (nothing can arrive); a stop that
        took no note leaves the melody and says why. */
    ActionOutcome toggleCapture();
    /** The base-edit run of this tab's roll. */
    BaseEditRun& baseEditRun() noexcept { return editRun; }
    /** After an edit of the base melody in the roll: bars and the base summary. */
    ActionOutcome baseNotesEdited();
    /** "Base: <n> notas, <bars> compases". */
    juce::String baseSummary() const;
    /** What the project held when the editor opened (a restart), for the status line: the
        base melody and whether a generated piece is there; empty when neither is. */
    juce::String loadedWorkText() const;

    //==============================================================================
    // Devices: the standalone program's own (its Options menu), or the host's
    /** Whether audio runs: the standalone's output device; in a host, the audio blocks that arrive. */
    static bool audioOutputRunning(const TessaranProcessor& processor);
    /** Whether a MIDI input is open: the standalone's settings; in a host, assumed. */
    static bool midiInputOpen(const TessaranProcessor& processor);
    /** Empty while audio runs; otherwise that nothing sounds and where to choose an output. */
    static juce::String noAudioOutputText(const TessaranProcessor& processor);
    /** True in the standalone program (it chooses its devices itself), false in a host. */
    static bool ownsItsDevices(const TessaranProcessor& processor);
    /** Where the standalone program's devices are chosen: its Options menu's settings item. */
    static juce::String deviceSettingsPlace();

    //==============================================================================
    // Playback
    /** Plays the whole score; says so when no audio output runs. */
    ActionOutcome playOrchestra(int cursorTick);
    void playFromRoll(bool editingBase, int cursorTick);
    void audition(bool editingBase, int pitch);

    //==============================================================================
    // Exports and drags to the DAW (paths providers fill `files` and return ok)
    ActionOutcome provideWholeWorkDragFiles(juce::StringArray& files);
    ActionOutcome provideRollDragFiles(bool editingBase, juce::StringArray& files);
    /** Copies the whole piece's MIDI file to `chosen` (extension ".mid"); nothing for an empty file. */
    ActionOutcome exportStems(const juce::File& chosen);
    ActionOutcome exportReaperProject();
    /** Starts the WAV render into `file` with a 3 s tail. */
    ActionOutcome renderAudio(const juce::File& file);
    RenderWatch& renderWatch() noexcept { return watch; }

    //==============================================================================
    // Projects and the sound bank
    /** The file a save writes: ".tessproj" appended to a name without extension. */
    static juce::File projectFileFor(const juce::File& chosen);
    /** Nothing for an empty file (a cancelled dialog). */
    ActionOutcome saveProjectFile(const juce::File& chosen);
    /** Only an existing file is read; nothing for a cancelled dialog. */
    ActionOutcome loadProjectFile(const juce::File& file);
    /** The bank a chosen file stands for: the folder of an ".sfz" file, else the file. */
    static juce::File bankFileFor(const juce::File& chosen);
    /** Loads a chosen bank; nothing for an empty file. The previous bank stays on failure. */
    ActionOutcome loadBank(const juce::File& chosen);
    /** The bank button's text: the bank's file name, or "Banco…". */
    juce::String bankButtonText() const;

private:
    void pushSettingStep(const char* label);
    juce::File lastOrquestaFile();

    TessaranProcessor& processor;
    BaseEditRun editRun;
    RenderWatch watch;
};
