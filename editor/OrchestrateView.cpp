/*
 * Builds the Orchestrate tab's controls, wires them to an OrchestrateController and lays them out
 * in two columns. An action goes from a control's callback to the controller, which writes the
 * processor; the view then reads the processor back into its lists, roll and report and shows the
 * outcome's sentence on the status line. Two timers run beside this: a 100 ms one for the playhead
 * and the bank download, and a 120 ms one for the WAV render. Data shared with other threads is
 * read through atomics or under the processor's state lock. Controls are set without notification
 * when they only reflect state, since a notification would run their callback and write the
 * processor again.
 */
#include "editor/OrchestrateView.h"

#include "editor/BaseMelodyBinding.h"
#include "editor/TessLookAndFeel.h"
#include "engine/Form.h"
#include "export/ExportFolder.h"
#include "processor/Catalogue.h"
#include "sampler/DefaultBank.h"
#include "translation/Translation.h"

using namespace daw;

namespace
{
using Lock = TessaranProcessor::ScopedStateLock;

// A cancelled dialog still runs its callback, and JUCE then hands it an empty File. The view
// passes that on as it is and leaves the decision to the controller.
constexpr int openFlags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
// Save dialogs warn before replacing a file, as the key map's does.
constexpr int saveFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                          | juce::FileBrowserComponent::warnAboutOverwriting;

// Starting folder of the save dialogs and of the one that loads a project. The melody import and
// the bank dialog start at the user's home folder instead.
juce::File tessaranFolder() { return exportFolder(trString("Tessaran")); }

// Used while the controls are being built, so the starting value is set without notification. The
// 0.01 step makes the mix sliders move in hundredths, whatever their range.
void setUpSlider(juce::Slider& slider, double low, double high, double value)
{
    slider.setSliderStyle(juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 46, 18);
    slider.setRange(low, high, 0.01);
    slider.setValue(value, juce::dontSendNotification);
}

/** Content area of a group: 10 px in from the sides, 24 below the top, 8 above the bottom. */
juce::Rectangle<int> inside(juce::Rectangle<int> group)
{
    // The 24 px at the top keep the rows clear of the group's title. A group 298 high leaves 298 -
    // 24 - 8 = 266 for its rows. The limits here and below keep a group smaller than its margins
    // at size zero instead of a negative one.
    group.removeFromTop(juce::jmin(24, group.getHeight()));
    group.removeFromBottom(juce::jmin(8, group.getHeight()));
    return group.reduced(juce::jmin(10, group.getWidth() / 2), 0);
}

// Cuts the next row off the top of `area` and also drops the gap below it, so successive calls
// walk down a group. When the height runs out, the remaining rows come back with zero height
// instead of spilling over the group's edge.
juce::Rectangle<int> row(juce::Rectangle<int>& area, int height, int gapAfter = 4)
{
    auto r = area.removeFromTop(juce::jmin(height, area.getHeight()));
    area.removeFromTop(juce::jmin(gapAfter, area.getHeight()));
    return r;
}

/** A label and its control side by side: the label `labelWidth` wide, then a gap. */
void labelled(juce::Rectangle<int> r, juce::Component& label, juce::Component& control, int labelWidth)
{
    // `r` is a copy that shrinks as pieces are cut off it, so the control gets what the label and
    // the 4 px gap leave. In a row 280 wide with a label of 108, the control is 168 wide.
    label.setBounds(r.removeFromLeft(juce::jmin(labelWidth, r.getWidth())));
    r.removeFromLeft(juce::jmin(4, r.getWidth()));
    control.setBounds(r);
}

// The left column, top to bottom: Sonido, a gap, Melodía base, a gap, the generate row, a
// gap, the variations row, a gap, Llevar al DAW. A narrow column stacks more rows.
constexpr int leftGroupGap = 6;
// The rows of layoutBaseGroup plus the group's margins: 24 + (28 + 5) + (24 + 4) + 24 + 8 = 117. A
// new row there needs this number raised, or the last rows shrink to nothing.
constexpr int baseGroupHeight = 117;
constexpr int generateRowHeight = 30;
constexpr int generateRowGap = 5;
constexpr int variationRowHeight = 26;
constexpr int variationRowGap = 8;
// These heights match the rows of layoutSoundGroup exactly. Wide: 24 + 8 of margins, 18 + 30 + 28
// + 28 + 28 + 26 for the paired rows and 4 x 28 - 4 for the labelled ones make 298. Narrow: 32 + 2
// x 30 + 5 x 28 + 2 x 26 + 108 make 392. Changing a row there means changing the number here.
constexpr int soundGroupHeight(bool narrow) { return narrow ? 392 : 298; }
// From layoutDawGroup: 32 of margins plus 28 + 4 + 10 + 4 + 28 make 106. The narrow form has one
// more 28 px row and a 4 px gap, hence 138.
constexpr int dawGroupHeight(bool narrow) { return narrow ? 138 : 106; }
constexpr int leftColumnHeight(bool narrow)
{
    // Comes to 602 for the wide form and 728 for the narrow one. layoutLeftColumn compares this
    // with the visible height to decide whether the column scrolls.
    return soundGroupHeight(narrow) + leftGroupGap + baseGroupHeight + leftGroupGap + generateRowHeight + generateRowGap
           + variationRowHeight + variationRowGap + dawGroupHeight(narrow);
}
// Stops the build when one of the heights or gaps changes without the sum here being changed too,
// as a reminder that the rows inside that group have to fit its new height.
static_assert(leftColumnHeight(false) == 298 + 6 + 117 + 6 + 30 + 5 + 26 + 8 + 106);

// The right column: the report above the roll group, whose lists share one row from this width.
constexpr int reportGroupHeight = 132;
// Compared with the content width inside the roll group, which is 20 px less than the group's own,
// so the wide layout starts at a group width of 500.
constexpr int wideRollWidth = 480;

/** Splits a row into two halves with a gap. */
std::pair<juce::Rectangle<int>, juce::Rectangle<int>> halves(juce::Rectangle<int> r, int gap)
{
    // Half the gap comes off each side, with the odd pixel taken from the right half. For a width
    // of 200 and a gap of 5 the left half is 100 - 2 = 98 and the right one 100 - 3 = 97, and 98 +
    // 5 + 97 gives 200 again.
    const int half = r.getWidth() / 2;
    auto left = r.removeFromLeft(half);
    left.setWidth(juce::jmax(0, left.getWidth() - gap / 2));
    r.removeFromLeft(juce::jmin(gap - gap / 2, r.getWidth()));
    return { left, r };
}
} // namespace

//==============================================================================
TessaranEditor::OrchestrateView::OrchestrateView(TessaranProcessor& p) : processor(p), controller(p)
{
    setName("OrchestrateView");
    // The controls are filled before their callbacks are connected, and both are done before the
    // first updateDownloadPanel, which lays out the whole view.
    buildControls();
    connectActions();

    // The render has a watcher of its own, separate from this view's 100 ms timer. Both tick on
    // the message thread, so they can touch components directly.
    renderWatcher = std::make_unique<RenderWatcher>([this] { renderWatcherTick(); });
    renderWatcher->startTimer(120);

    // Both start disabled and stay so until updateHistoryButtons asks the controller whether there
    // is something to go back to.
    undoButton.setEnabled(false);
    abButton.setEnabled(false);

    // Taken before the first updateDownloadPanel, which acts on a change of state. A download that
    // had already finished when the editor opened is therefore not taken for a new one, and its
    // bank is not loaded again.
    lastDownloadState = processor.bankDownloader.state.load();
    if (! processor.sampler.hasBank())
        setStatus(trString("No hay sonidos: pulsa \"Descargar sonidos\""));
    else
        setStatusWhenNotEmpty(controller.loadedWorkText()); // what a restart brought back

    // The download button is still hidden at this point, so this call shows it and runs resized()
    // for the first time.
    updateDownloadPanel();
    // The status line's height depends on how many lines its text takes, and both columns stand
    // above it, so a change in the number of lines moves the whole layout.
    statusLine.onLinesChanged = [this] { resized(); };
    startTimer(100);
}

// The processor outlives the view, and its onLearnedStyleChanged holds a lambda with a pointer to
// this view, so it has to be emptied here. Both timers stop first so that no tick runs while the
// members are being destroyed.
TessaranEditor::OrchestrateView::~OrchestrateView()
{
    stopTimer();
    renderWatcher->stopTimer();
    processor.onLearnedStyleChanged = nullptr;
}

void TessaranEditor::OrchestrateView::buildControls()
{
    // One reading of the stored settings, shared by the group builders, so that the sound group
    // and the roll group start from the same part and settings.
    StoredSettings stored;
    stored.generation = processor.getGenerationSettings();
    stored.part = controller.selectedPart();
    stored.midiInput = processor.midiInputTrack.load();

    undoButton.setButtonText(trString("Deshacer"));
    saveProjectButton.setButtonText(trString("Guardar proyecto"));
    loadProjectButton.setButtonText(trString("Cargar proyecto"));
    statusLine.setText(trString("Importa o captura al menos 4 compases de una sola voz"), juce::dontSendNotification);

    soundGroup.setText(trString("Sonido"));
    baseGroup.setText(trString("Melodía base"));
    dawGroup.setText(trString("Llevar al DAW"));
    reportGroup.setText(trString("Informe armónico"));
    rollGroup.setText("Pianoroll");

    buildSoundGroup(stored);
    buildBaseGroup();
    buildGenerateRows();
    buildDawGroup();
    buildReport();
    buildRollGroup(stored);

    // JUCE puts later children in front of earlier ones. The three groups lead the list so that
    // their frames lie behind the controls; a group added after them would lie over them. These
    // controls are children of leftColumn, so their bounds are relative to it and they scroll with
    // it.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &soundGroup,
                                                                        &baseGroup,
                                                                        &dawGroup,
                                                                        &styleLabel,
                                                                        &structureLabel,
                                                                        &styleList,
                                                                        &structureList,
                                                                        &fullOrchestraToggle,
                                                                        &textureList,
                                                                        &autoInstrumentsToggle,
                                                                        &learnToggle,
                                                                        &useImportedToggle,
                                                                        &learnedStyleLabel,
                                                                        &forgetStyleButton,
                                                                        &articulationLabel,
                                                                        &articulationList,
                                                                        &reverbLabel,
                                                                        &reverbSlider,
                                                                        &volumeLabel,
                                                                        &volumeSlider,
                                                                        &releaseLabel,
                                                                        &releaseSlider,
                                                                        &importButton,
                                                                        &captureButton,
                                                                        &midiInputLabel,
                                                                        &midiInputList,
                                                                        &editBaseToggle,
                                                                        &generateButton,
                                                                        &playOrchestraButton,
                                                                        &variationList,
                                                                        &variationsButton,
                                                                        &dragAllButton,
                                                                        &renderBar,
                                                                        &stemsButton,
                                                                        &reaperButton,
                                                                        &wavButton })
        leftColumn.addAndMakeVisible(c);
    // The right column belongs to the view itself and does not scroll. Again the groups come
    // first, to lie behind their contents.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &reportGroup, &rollGroup, &statusLine, &reportBox, &partLabelText, &timbreLabel, &noteLengthLabel, &partList,
             &timbreList, &noteLengthList, &bankLabel, &bankButton, &mixLabel, &mixSlider, &layerList, &roll })
        addAndMakeVisible(c);
    // The false tells the viewport not to delete leftColumn, which stays with the view. Only the
    // vertical scroll bar is allowed; layoutLeftColumn subtracts its thickness from the column's
    // width so that nothing has to scroll sideways.
    leftViewport.setViewedComponent(&leftColumn, false);
    leftViewport.setScrollBarsShown(true, false);
    leftViewport.setScrollBarThickness(8);
    addAndMakeVisible(leftViewport);
    // Added hidden. updateDownloadPanel takes a hidden download button as the sign of its first
    // run and then shows it and lays out the view.
    addChildComponent(downloadButton);
    addChildComponent(downloadBar);

    // Comes last because it selects the current part's instrument and layer, which needs the part
    // selected and the lists' placeholder texts in place.
    updateBankControls();
}

void TessaranEditor::OrchestrateView::buildSoundGroup(const StoredSettings& stored)
{
    // Lists are filled and set without notification: opening the editor changes nothing.
    styleLabel.setText(trString("Estilo"), juce::dontSendNotification);
    structureLabel.setText(trString("Estructura"), juce::dontSendNotification);
    // Item ids are the index plus one here and in the other lists, because a JUCE combo box uses
    // id 0 for "nothing selected". Style 0 has id 1 and style 22 has id 23.
    for (int i = 0; i < OrchestrateController::numStyles; ++i)
        styleList.addItem(OrchestrateController::styleName(i), i + 1);
    // The position in formPresets is the structure number that the settings store, so the items
    // have to keep that order.
    const auto forms = engine::formPresets();
    for (size_t i = 0; i < forms.size(); ++i)
        structureList.addItem(trString(forms[i].name.c_str()), (int) i + 1);
    textureList.addItem(trString("Textura: auto"), 1);
    textureList.addItem(trString("Textura: air"), 2);
    textureList.addItem(trString("Textura: balanced"), 3);
    textureList.addItem(trString("Textura: tutti"), 4);
    styleList.setSelectedId(stored.generation.style + 1, juce::dontSendNotification);
    structureList.setSelectedId(stored.generation.structure + 1, juce::dontSendNotification);
    // The stored target is -1 for auto, which gives id 1; 0, 1 and 2 give ids 2 to 4, air,
    // balanced and tutti.
    textureList.setSelectedId(stored.generation.textureTarget + 2, juce::dontSendNotification);

    fullOrchestraToggle.setButtonText(trString("Orquesta completa"));
    autoInstrumentsToggle.setButtonText(trString("Instrumentos auto"));
    learnToggle.setButtonText(trString("Aprender mi estilo"));
    useImportedToggle.setButtonText(trString("Reusar mi multipista"));
    fullOrchestraToggle.setToggleState(stored.generation.fullOrchestra, juce::dontSendNotification);
    autoInstrumentsToggle.setToggleState(stored.generation.autoInstruments, juce::dontSendNotification);
    learnToggle.setToggleState(stored.generation.learn, juce::dontSendNotification);
    useImportedToggle.setToggleState(stored.generation.useImported, juce::dontSendNotification);
    forgetStyleButton.setButtonText(trString("Olvidar estilo"));
    updateLearnedStyleLabel();

    articulationLabel.setText(trString("Articulación"), juce::dontSendNotification);
    for (int a = 0; a < 8; ++a)
        articulationList.addItem(sandrel::MultiSampler::getArticulationName(a), a + 1);
    // The articulation belongs to a part and lives in the sampler, not in the generation settings,
    // so it is read for the selected part and has to be read again when the part changes.
    articulationList.setSelectedId(processor.sampler.getPartArticulation(stored.part) + 1, juce::dontSendNotification);

    reverbLabel.setText(trString("Reverberación"), juce::dontSendNotification);
    volumeLabel.setText(trString("Volumen general"), juce::dontSendNotification);
    releaseLabel.setText("Release", juce::dontSendNotification);
    // Fixed starting positions. The sampler's own reverb, volume and release values reach these
    // sliders in syncFromProcessor.
    setUpSlider(reverbSlider, 0.0, 1.0, 0.16);
    setUpSlider(volumeSlider, 0.0, 2.0, 1.0);
    setUpSlider(releaseSlider, 0.2, 2.0, 1.0);
}

void TessaranEditor::OrchestrateView::buildBaseGroup()
{
    importButton.setButtonText(trString("Importar .mid"));
    captureButton.setButtonText(trString("Capturar"));
    midiInputLabel.setText(trString("Entrada MIDI"), juce::dontSendNotification);
    editBaseToggle.setButtonText(trString("Editar base"));
}

void TessaranEditor::OrchestrateView::buildGenerateRows()
{
    generateButton.setButtonText(trString("Generar"));
    TessLookAndFeel::markPrimary(generateButton);
    playOrchestraButton.setButtonText(trString("Tocar la orquesta"));
    // Shown while there is nothing to choose from. fillVariationList enables the list when the
    // controller says that it may be used.
    variationList.setTextWhenNothingSelected(trString("Una sola versión"));
    variationList.setTextWhenNoChoicesAvailable(trString("Una sola versión"));
    variationList.setEnabled(false);
    variationsButton.setButtonText(trString("Crear variaciones"));
    variationsButton.setTooltip(trString("Genera cuatro versiones y activa la mejor. Las demás quedan en la lista."));
}

void TessaranEditor::OrchestrateView::buildDawGroup()
{
    dragAllButton.setButtonText(trString("Arrastrar todo al DAW"));
    dragAllButton.setTooltip(
        trString("Arrastra la obra entera al DAW: una pista por parte, con los cambios de tempo, compases y armaduras.\n"
                 "En Cubase, para que entren los cambios de tempo, desmarca en Preferencias > MIDI > Archivo MIDI "
                 "«Ignorar eventos de la pista de tempo al fusionar»."));
    // The bar shows renderProgress as a percentage. The render tick only has to store the new
    // value, since a JUCE progress bar polls its variable by itself.
    renderBar.setPercentageDisplay(true);
    stemsButton.setButtonText(trString("Stems MIDI…"));
    reaperButton.setButtonText(trString("Reaper…"));
    wavButton.setButtonText(trString("Audio WAV…"));
}

void TessaranEditor::OrchestrateView::buildReport()
{
    reportBox.setMultiLine(true, true);
    reportBox.setReadOnly(true);
    reportBox.setText(trString("Pulsa Generar para ver tonalidad y acordes por sección"), false);
}

void TessaranEditor::OrchestrateView::buildRollGroup(const StoredSettings& stored)
{
    partLabelText.setText(trString("Pista"), juce::dontSendNotification);
    timbreLabel.setText(trString("Instrumento"), juce::dontSendNotification);
    noteLengthLabel.setText(trString("Duración nota"), juce::dontSendNotification);
    bankLabel.setText(trString("Banco de sonido"), juce::dontSendNotification);
    mixLabel.setText(trString("Mezclar con"), juce::dontSendNotification);
    for (int i = 0; i < engine::numParts; ++i)
    {
        // Both lists have the same texts and the same ids, part + 1. Only partList's texts change
        // later, when markTracksWithNotes marks the parts that have notes.
        partList.addItem(OrchestrateController::partItemText(i), i + 1);
        midiInputList.addItem(OrchestrateController::partItemText(i), i + 1);
    }
    partList.setSelectedId(stored.part + 1, juce::dontSendNotification);
    // Limited to the existing parts so that a stored number outside them still selects an item: -1
    // becomes 0 and selects id 1.
    midiInputList.setSelectedId(juce::jlimit(0, engine::numParts - 1, stored.midiInput) + 1, juce::dontSendNotification);

    timbreList.setTextWhenNothingSelected(trString("Sin SoundFont"));
    layerList.setTextWhenNothingSelected(trString("Ningún timbre"));
    // Here the id is the value itself, the length in ticks at 480 per quarter: 120 is a sixteenth
    // and 1920 is four quarters. The handler in connectActions passes the id straight to the roll,
    // so a new item's id has to be its length.
    noteLengthList.addItem("1/16", 120);
    noteLengthList.addItem("1/8", 240);
    noteLengthList.addItem(trString("1/4 negra"), 480);
    noteLengthList.addItem("1/2", 960);
    noteLengthList.addItem(trString("1 compás"), 1920);
    noteLengthList.setSelectedId(480, juce::dontSendNotification);
    // The list was set to 480 without notification, so the roll has to be given the same length by
    // hand.
    roll.defaultLength = 480;

    bankButton.setButtonText(trString("Banco…"));
    downloadButton.setButtonText(trString("Descargar sonidos"));
    downloadButton.setTooltip(OrchestrateController::downloadTooltip());
    // The bar's text comes from updateDownloadPanel, which shows the downloader's sentence in
    // place of a percentage.
    downloadBar.setPercentageDisplay(false);
    downloadBar.setColour(juce::ProgressBar::foregroundColourId, juce::Colour(tesscolours::progressFill));
    downloadBar.setColour(juce::ProgressBar::backgroundColourId, juce::Colour(tesscolours::progressTrack));
    setUpSlider(mixSlider, 0.0, 1.0, 0.0);

    roll.setTooltip(trString("Rueda: octavas · Ctrl + rueda: zoom · Mayús + rueda: desplazar · Flechas: mover la nota"));
}

// Callbacks that return an outcome go through show(), so their sentence reaches the status line;
// plain setters have nothing to report. The lambdas capture `this` and sit in members of the view,
// except for the one given to the processor, which the destructor removes.
void TessaranEditor::OrchestrateView::connectActions()
{
    styleList.onChange = [this] {
        const int structure = controller.setStyle(styleList.getSelectedId());
        // setStyle has already stored the style's default structure. Notifying here would run
        // structureList.onChange and record a second setting step for the same choice.
        structureList.setSelectedId(structure + 1, juce::dontSendNotification);
    };
    structureList.onChange = [this] { controller.setStructure(structureList.getSelectedId()); };
    textureList.onChange = [this] { controller.setTexture(textureList.getSelectedId()); };
    fullOrchestraToggle.onClick = [this] { show(controller.setFullOrchestra(fullOrchestraToggle.getToggleState())); };
    autoInstrumentsToggle.onClick = [this] { controller.setAutoInstruments(autoInstrumentsToggle.getToggleState()); };
    learnToggle.onClick = [this] {
        controller.setLearn(learnToggle.getToggleState());
        updateLearnedStyleLabel();
    };
    useImportedToggle.onClick = [this] { controller.setUseImported(useImportedToggle.getToggleState()); };
    forgetStyleButton.onClick = [this] {
        show(controller.forgetStyle());
        updateLearnedStyleLabel();
    };
    // The processor calls this when the learned style changes by some way other than this tab's
    // own buttons, which refresh the label themselves.
    processor.onLearnedStyleChanged = [this] { updateLearnedStyleLabel(); };
    midiInputList.onChange = [this] { controller.setMidiInputTrack(midiInputList.getSelectedId()); };
    articulationList.onChange = [this] { show(controller.setArticulation(articulationList.getSelectedId())); };
    timbreList.onChange = [this] { show(controller.setTimbre(timbreList.getSelectedId())); };
    // setMorph takes the layer and the mix together, so either control has to send both values.
    mixSlider.onValueChange = [this] { controller.setMorph(layerList.getSelectedId(), mixSlider.getValue()); };
    // Runs the slider's handler so that both controls share one path. mixSlider.onValueChange must
    // stay assigned, because calling an empty std::function throws.
    layerList.onChange = [this] { mixSlider.onValueChange(); };

    partList.onChange = [this] {
        // The controller gets the new part first: refreshRoll, showPartSettings and the
        // articulation lookup ask it for the selected part and do not look at the list.
        controller.selectPart(partList.getSelectedId() - 1);
        refreshRoll();
        showPartSettings();
        articulationList.setSelectedId(processor.sampler.getPartArticulation(controller.selectedPart()) + 1,
                                       juce::dontSendNotification);
    };
    reverbSlider.onValueChange = [this] { controller.setReverb(reverbSlider.getValue()); };
    volumeSlider.onValueChange = [this] { controller.setVolume(volumeSlider.getValue()); };
    releaseSlider.onValueChange = [this] { controller.setRelease(releaseSlider.getValue()); };
    // With nothing selected the id is 0; the minimum of 120 keeps new notes from having no length.
    noteLengthList.onChange = [this] { roll.defaultLength = juce::jmax(noteLengthList.getSelectedId(), 120); };
    editBaseToggle.onClick = [this] {
        // Switching the roll to or from the base ends the current run of edits, so the next edit
        // of the base gets an undo step of its own instead of joining the one from before the
        // switch.
        controller.baseEditRun().end();
        refreshRoll();
        setStatus(isEditingBase() ? trString("Editando base: clic añade, arrastrar lleva la base al DAW como archivo, "
                                             "flechas mueven la nota, clic-der borra")
                                  : trString("Viendo pista generada"));
    };

    // The button calls whatever generateAction holds at the time of the click, and generate() is
    // its first value. Assigning another function redirects the button without touching its
    // onClick.
    generateAction = [this] { generate(); };
    generateButton.onClick = [this] {
        if (generateAction)
            generateAction();
    };
    playOrchestraButton.onClick = [this] { playOrchestra(); };
    variationsButton.onClick = [this] { createVariations(); };
    variationList.onChange = [this] { activateVariation(); };
    abButton.onClick = [this] { toggleAB(); };
    undoButton.onClick = [this] { undo(); };

    importButton.onClick = [this] {
        launch(DialogRequest { trString("Importar melodía monofónica"),
                               juce::File::getSpecialLocation(juce::File::userHomeDirectory), "*.mid;*.midi", openFlags },
               [this](const juce::FileChooser& c) { importMelodyFile(c.getResult()); });
    };
    captureButton.onClick = [this] { toggleCapture(); };

    // The roll calls this right before it changes a note, the last moment at which the old melody
    // can still be recorded. Edits made while a generated part is shown record no base step.
    roll.onBeforeEdit = [this] {
        if (isEditingBase())
            controller.baseEditRun().beforeEdit();
    };
    roll.onNotesChanged = [this] { baseNotesEdited(); };
    roll.dragFilesProvider = [this](juce::StringArray& files) { return provideRollDragFiles(files); };
    roll.onPlay = [this] { playFromRoll(); };
    roll.onPause = [this] { processor.pausePlayback(); };
    roll.onStop = [this] { processor.stopPlayback(); };
    // Pause, stop and seek go straight to the processor, as they have no sentence to show. Playing
    // goes through playFromRoll, which may have to say that there is no audio output.
    roll.onSeek = [this](int tick) { processor.seekPlayback(tick); };
    roll.onAudition = [this](int pitch) { controller.audition(isEditingBase(), pitch); };

    dragAllButton.pathsProvider = [this](juce::StringArray& files) { return provideWholeWorkDragFiles(files); };
    stemsButton.onClick = [this] {
        launch(DialogRequest { trString("Guardar stems"), tessaranFolder().getChildFile("stems.mid"), "*.mid", saveFlags },
               [this](const juce::FileChooser& c) { exportStems(c.getResult()); });
    };
    reaperButton.onClick = [this] { exportReaperProject(); };
    wavButton.onClick = [this] {
        launch(DialogRequest { trString("Audio WAV…"), tessaranFolder().getChildFile("orquesta.wav"), "*.wav", saveFlags },
               [this](const juce::FileChooser& c) { renderAudio(c.getResult()); });
    };

    saveProjectButton.onClick = [this] {
        launch(DialogRequest { trString("Guardar proyecto"), tessaranFolder().getChildFile("proyecto.tessproj"), "*.tessproj",
                               saveFlags },
               [this](const juce::FileChooser& c) { saveProjectFile(c.getResult()); });
    };
    loadProjectButton.onClick = [this] {
        launch(DialogRequest { trString("Cargar proyecto"), tessaranFolder(), "*.tessproj", openFlags },
               [this](const juce::FileChooser& c) { loadProjectFile(c.getResult()); });
    };

    bankButton.onClick = [this] {
        launch(DialogRequest { trString("Elige un banco de sonido (.sf2 o .sfz)"),
                               juce::File::getSpecialLocation(juce::File::userHomeDirectory), "*.sf2;*.sfz", openFlags },
               [this](const juce::FileChooser& c) { loadBank(c.getResult()); });
    };
    downloadButton.onClick = [this] { downloadButtonClicked(); };
}

//==============================================================================
void TessaranEditor::OrchestrateView::launch(const DialogRequest& request, fileChooserKeeper::Callback callback)
{
    // When launchDialog is set it receives the request and the callback in place of a real file
    // dialog, and it decides when the callback runs. The callback has been moved away by then, so
    // the function has to return.
    if (launchDialog)
    {
        launchDialog(request, std::move(callback));
        return;
    }
    // The dialog is asynchronous and the chooser has to live until it closes, so its ownership
    // passes to launchFileChooser and it does not end with this function.
    auto chooser = std::make_unique<juce::FileChooser>(request.title, request.initial, request.patterns, true, false, this);
    TessaranEditor::launchFileChooser(std::move(chooser), request.flags, std::move(callback), this);
}

void TessaranEditor::OrchestrateView::setStatus(const juce::String& text)
{
    statusLine.setText(text, juce::dontSendNotification);
}

// An empty status means that the action has nothing to say; the line then keeps its last sentence.
void TessaranEditor::OrchestrateView::show(const ActionOutcome& outcome) { setStatusWhenNotEmpty(outcome.status); }

void TessaranEditor::OrchestrateView::setStatusWhenNotEmpty(const juce::String& text)
{
    if (text.isNotEmpty())
        setStatus(text);
}

/** The roll and the report after the shown result changed. */
void TessaranEditor::OrchestrateView::showResult()
{
    // This and refreshRoll take the state lock themselves for a short time, so the lock below
    // covers just the reading of the report, a UTF-8 string that a generation replaces.
    markTracksWithNotes();
    refreshRoll();
    const Lock lock(processor.stateLock);
    reportBox.setText(juce::String::fromUTF8(processor.report.c_str()), false);
}

// Moves the selection to a part that has something to show after a generation. It updates the
// lists but not the roll, so its callers run showResult() afterwards. With part 5 chosen and empty
// and part 12 holding the most notes, part 12 is stored and the list goes to id 13.
void TessaranEditor::OrchestrateView::showPartWithNotes()
{
    const int chosen = controller.selectedPart();
    int shown = chosen;
    {
        // The lock is held just while the score is examined; the selection and the controls change
        // after it has been released.
        const Lock lock(processor.stateLock);
        shown = OrchestrateController::partToShow(processor.score, chosen);
    }
    if (shown == chosen)
        return;
    controller.selectPart(shown);
    partList.setSelectedId(shown + 1, juce::dontSendNotification);
    showPartSettings();
    articulationList.setSelectedId(processor.sampler.getPartArticulation(shown) + 1, juce::dontSendNotification);
}

void TessaranEditor::OrchestrateView::markTracksWithNotes()
{
    // The notes are checked under the lock into this list, and the item texts change after it is
    // released, which keeps the lock short. Parts beyond the end of the score, as before a first
    // generation, count as empty.
    std::vector<bool> hasNotes((size_t) engine::numParts, false);
    {
        const Lock lock(processor.stateLock);
        for (size_t part = 0; part < hasNotes.size() && part < processor.score.size(); ++part)
            hasNotes[part] = ! processor.score[part].empty();
    }
    for (int part = 0; part < engine::numParts; ++part)
        partList.changeItemText(part + 1, OrchestrateController::trackItemText(part, hasNotes[(size_t) part]));
    // The box shows the chosen item's new text (it compares its text with the item's).
    partList.setSelectedId(controller.selectedPart() + 1, juce::dontSendNotification);
}

//==============================================================================
void TessaranEditor::OrchestrateView::syncFromProcessor()
{
    const auto settings = processor.getGenerationSettings();
    const int midiInput = processor.midiInputTrack.load();
    const int part = controller.selectedPart();
    styleList.setSelectedId(settings.style + 1, juce::dontSendNotification);
    structureList.setSelectedId(settings.structure + 1, juce::dontSendNotification);
    textureList.setSelectedId(settings.textureTarget + 2, juce::dontSendNotification);
    autoInstrumentsToggle.setToggleState(settings.autoInstruments, juce::dontSendNotification);
    learnToggle.setToggleState(settings.learn, juce::dontSendNotification);
    useImportedToggle.setToggleState(settings.useImported, juce::dontSendNotification);
    fullOrchestraToggle.setToggleState(settings.fullOrchestra, juce::dontSendNotification);
    // Ids are read from the processor's current values, with the same offsets as when the lists
    // were built: 1 for the plain ones and 2 for the texture, whose auto is -1.
    midiInputList.setSelectedId(midiInput + 1, juce::dontSendNotification);
    partList.setSelectedId(part + 1, juce::dontSendNotification);
    articulationList.setSelectedId(processor.sampler.getPartArticulation(part) + 1, juce::dontSendNotification);

    reverbSlider.setValue(processor.sampler.reverbMix.load(), juce::dontSendNotification);
    volumeSlider.setValue(processor.sampler.masterGain.load(), juce::dontSendNotification);
    releaseSlider.setValue(processor.sampler.releaseScale.load(), juce::dontSendNotification);

    showPartSettings();
    // The melody may have been replaced, so the next edit in the roll must record a new undo step.
    controller.baseEditRun().end();
    showResult();
    fillVariationList();
    updateHistoryButtons();
}

// Rebuilds the list from the controller. Clearing and selecting do not notify, because onChange
// would activate a variation. A selectedId of 0 leaves nothing selected and shows the placeholder.
void TessaranEditor::OrchestrateView::fillVariationList()
{
    const auto list = controller.variationList();
    variationList.clear(juce::dontSendNotification);
    for (int i = 0; i < list.texts.size(); ++i)
        variationList.addItem(list.texts[i], i + 1);
    variationList.setSelectedId(list.selectedId, juce::dontSendNotification);
    variationList.setEnabled(list.enabled);
}

// Asks the controller for the current state on each call, so it can run after a failed action as
// well as after a successful one.
void TessaranEditor::OrchestrateView::updateHistoryButtons()
{
    undoButton.setEnabled(controller.canUndo());
    abButton.setEnabled(controller.hasPreviousGeneration());
    abButton.setButtonText(controller.abButtonText());
}

// Shows either the base melody or the selected generated part. It takes the state lock itself and
// can be called again whenever the part, the score or the "Editar base" toggle has changed.
void TessaranEditor::OrchestrateView::refreshRoll()
{
    const int part = controller.selectedPart();
    if (isEditingBase())
    {
        bindRollToBaseMelody(roll, processor);
        return;
    }

    {
        const Lock lock(processor.stateLock);
        // The score can have fewer parts than the list, for example none before a generation. The
        // roll then gets no notes but still the melody's resolution and beats, so its grid stays
        // right.
        if (part < (int) processor.score.size())
            roll.setNotes(processor.score[(size_t) part], processor.melody.ppq, processor.melody.beats);
        else
            roll.setNotes({}, processor.melody.ppq, processor.melody.beats);
    }
    // Called after the lock's scope has ended, and after setNotes, which gives the roll the grid
    // that these bar starts go with.
    roll.setBarStarts(processor.pieceBarStarts());
}

// Shows the selected part's instrument, layer and mix. The lists must already hold the bank's
// presets, as an id without an item selects nothing.
void TessaranEditor::OrchestrateView::showPartSettings()
{
    auto& sampler = processor.sampler;
    const int part = controller.selectedPart();
    timbreList.setSelectedId(sampler.getPartPreset(part) + 1, juce::dontSendNotification);
    timbreList.setEnabled(sampler.getNumPresets() > 0);
    // Id 1 is "Ningún timbre" and presets start at 2, so a stored -1 gives 1 and preset 0 gives 2.
    // setMorph reads the ids the same way.
    layerList.setSelectedId(sampler.getPartMorphPreset(part) + 2, juce::dontSendNotification);
    mixSlider.setValue(sampler.getPartMorphMix(part), juce::dontSendNotification);
}

// Fills the layer list alone; the instrument list is filled by updateBankControls. Clearing loses
// the selection, so showPartSettings has to follow.
void TessaranEditor::OrchestrateView::fillTimbreLists()
{
    auto& sampler = processor.sampler;
    layerList.clear(juce::dontSendNotification);
    layerList.addItem(trString("Ningún timbre"), 1);
    for (int i = 0; i < sampler.getNumPresets(); ++i)
        layerList.addItem(sampler.getPresetName(i), i + 2);
}

// Needed after each successful bank load: list ids are preset numbers of the loaded bank, so old
// items would name the wrong sounds. Both lists are filled before showPartSettings selects in
// them.
void TessaranEditor::OrchestrateView::updateBankControls()
{
    auto& sampler = processor.sampler;
    timbreList.clear(juce::dontSendNotification);
    for (int i = 0; i < sampler.getNumPresets(); ++i)
        timbreList.addItem(sampler.getPresetName(i), i + 1);
    fillTimbreLists();
    showPartSettings();
    bankButton.setButtonText(controller.bankButtonText());
    bankButton.setTooltip(sampler.getBankPathOrError());
}

void TessaranEditor::OrchestrateView::updateLearnedStyleLabel()
{
    learnedStyleLabel.setText(OrchestrateController::learnedStyleText(), juce::dontSendNotification);
}

// Runs on each 100 ms tick and right after a click on the button. It shows the download as it
// stands and, when the state has changed since the last call, carries out what the new state asks
// for, such as loading the bank that has just been installed.
void TessaranEditor::OrchestrateView::updateDownloadPanel()
{
    auto& downloader = processor.bankDownloader;
    const bool busy = downloader.isBusy();
    const auto installed = sandrel::findInstalledBankFolder();
    const bool isInstalled = installed != juce::File() && installed.isDirectory();

    downloadButton.setButtonText(busy          ? trString("Cancelar descarga")
                                 : isInstalled ? trString("Volver a descargar sonidos")
                                               : trString("Descargar sonidos"));
    // True on the first call, when the button is still hidden, and when a download starts or ends.
    // Otherwise the ticks leave the layout alone.
    if (! downloadButton.isVisible() || busy != downloadBar.isVisible())
    {
        downloadButton.setVisible(true);
        downloadBar.setVisible(busy);
        // The bank button and the download bar share one place in layoutRollGroup, so one is
        // hidden while the other shows.
        bankButton.setVisible(! busy);
        resized();
    }

    const int state = downloader.state.load();
    if (busy)
    {
        // A value outside 0 to 1 makes a JUCE progress bar show activity without an amount, which
        // suits the two states that have no fraction to show here.
        downloadProgress = state == sandrel::downloadCatalogue || state == sandrel::downloadVerifying
                               ? -1.0
                               : downloader.progress.load();
        // The progress shows on the download bar; the status line keeps the last action's sentence.
        downloadBar.setTextToDisplay(controller.downloadStatusText());
    }

    if (state != lastDownloadState)
    {
        // Stored before acting, so that a change is handled once; without it each tick would load
        // the installed bank again.
        lastDownloadState = state;
        if (state == sandrel::downloadInstalled)
        {
            const auto folder = downloader.getInstalledFolder();
            const auto text = controller.downloadStatusText();
            if (folder != juce::File())
            {
                const auto outcome = controller.loadBank(folder);
                // The lists are refilled before the status is set. If the load fails they stay as
                // they are, since the previous bank is still in use, and the line gives the reason
                // after the download's own sentence.
                if (outcome.ok)
                    updateBankControls();
                setStatus(outcome.ok ? text + "  " + trString("Banco: ") + processor.sampler.getBankSummary()
                                     : text + "  " + outcome.status);
            }
            else
            {
                setStatus(text);
            }
        }
        else if (state == sandrel::downloadFailed || state == sandrel::downloadCancelled)
        {
            setStatus(controller.downloadStatusText());
        }
    }
}

//==============================================================================
void TessaranEditor::OrchestrateView::timerCallback()
{
    updateDownloadPanel();
    // Paused counts as playing here, so the play button stays lit and the playhead keeps its place
    // during a pause. When the player is neither playing nor paused, the roll is given -1 instead
    // of a position.
    const bool playing = processor.player.playing.load() || processor.player.paused.load();
    roll.getPlayButton().setToggleState(playing, juce::dontSendNotification);
    roll.setPlayhead(playing ? (int) processor.player.position.load() : -1);
    roll.repaint();
}

void TessaranEditor::OrchestrateView::renderWatcherTick()
{
    // The bar's visibility is the view's memory of a render in progress. Once the bar has been
    // hidden below, later ticks report false and the same ending is not announced again.
    const auto step = controller.renderWatch().tick(renderBar.isVisible());
    if (step.running)
    {
        renderProgress = step.progress;
        return;
    }
    if (step.ended)
    {
        renderBar.setVisible(false);
        // Undoes the disabling in renderAudio, whether the render finished, failed or was stopped.
        wavButton.setEnabled(true);
        if (step.status.isNotEmpty())
            setStatus(step.status);
    }
}

//==============================================================================
void TessaranEditor::OrchestrateView::generate()
{
    const auto outcome = controller.generate();
    show(outcome);
    if (outcome.ok)
    {
        // The roll leaves the base so that showResult draws the generated part. Without
        // notification the toggle's handler does not run, and its sentence does not replace the
        // outcome's.
        editBaseToggle.setToggleState(false, juce::dontSendNotification);
        // Has to come before showResult, which draws the part selected at that moment.
        showPartWithNotes();
        showResult();
        fillVariationList();
    }
    updateHistoryButtons();
    abButton.setButtonText("A/B: A");
}

void TessaranEditor::OrchestrateView::createVariations()
{
    const auto outcome = controller.createVariations();
    // Filled before the outcome is checked, so the list agrees with the controller after a failure
    // too.
    fillVariationList();
    show(outcome);
    if (outcome.ok)
    {
        editBaseToggle.setToggleState(false, juce::dontSendNotification);
        showPartWithNotes();
        showResult();
    }
    updateHistoryButtons();
}

// Runs when the user picks from the list. An id that belongs to no variation, such as 0 for an
// empty selection, ends it without a message.
void TessaranEditor::OrchestrateView::activateVariation()
{
    const auto outcome = controller.activateVariation(variationList.getSelectedId());
    if (! outcome.ok)
        return;
    showResult();
    show(outcome);
    updateHistoryButtons();
}

void TessaranEditor::OrchestrateView::toggleAB()
{
    const auto outcome = controller.toggleAB();
    if (! outcome.ok)
        return;
    // Read after the swap, because the text names the version that the next click will show.
    abButton.setButtonText(controller.abButtonText());
    show(outcome);
    showResult();
}

void TessaranEditor::OrchestrateView::undo()
{
    const auto outcome = controller.undo();
    if (! outcome.ok)
        return;
    // The processor's onUndoRestored has refreshed every tab already.
    show(outcome);
    // Redraws this tab from the restored state. The history buttons follow, as the step just used
    // may have been the last one.
    showResult();
    updateHistoryButtons();
}

void TessaranEditor::OrchestrateView::importMelodyFile(const juce::File& file)
{
    const auto outcome = controller.importMelodyFile(file);
    show(outcome);
    if (! outcome.ok)
        return;
    // The roll changes here only if it is showing the base; a generated part stays on view after
    // an import. onBaseMelodyChanged comes last, when this tab already agrees with the new melody.
    refreshRoll();
    updateHistoryButtons();
    if (onBaseMelodyChanged)
        onBaseMelodyChanged();
}

void TessaranEditor::OrchestrateView::toggleCapture()
{
    // Read before the controller flips the state, since it decides which half of this function
    // runs.
    const bool wasCapturing = controller.isCapturing();
    const auto outcome = controller.toggleCapture();
    if (! wasCapturing)
    {
        captureButton.setButtonText(trString("Stop (4+ compases)"));
        // While notes are being captured the roll cannot be switched to or from the base; stopping
        // enables the toggle again.
        editBaseToggle.setEnabled(false);
        show(outcome); // no input open, or no audio running
        updateHistoryButtons();
        return;
    }
    captureButton.setButtonText(trString("Capturar"));
    editBaseToggle.setEnabled(true);
    // The outcome is not tested here: a capture that took no note leaves the melody unchanged, so
    // the refreshes below show the same melody again and the sentence explains why.
    show(outcome);
    refreshRoll();
    updateHistoryButtons();
    if (onBaseMelodyChanged)
        onBaseMelodyChanged();
}

void TessaranEditor::OrchestrateView::baseNotesEdited()
{
    // The roll reports changes whichever notes it shows; only those of the base concern the
    // melody.
    if (! isEditingBase())
        return;
    // The controller brings the melody's bars up to date first, and showBaseMelodyBars then draws
    // them. The roll already holds the edited notes, so it is not bound again.
    show(controller.baseNotesEdited());
    showBaseMelodyBars(roll, processor);
    updateHistoryButtons();
    repaint();
    if (onBaseMelodyChanged)
        onBaseMelodyChanged();
}

void TessaranEditor::OrchestrateView::playOrchestra() { show(controller.playOrchestra(roll.getCursor())); }

void TessaranEditor::OrchestrateView::playFromRoll()
{
    controller.playFromRoll(isEditingBase(), roll.getCursor());
    // Empty while audio runs, so an ordinary playback leaves the status line as it was.
    setStatusWhenNotEmpty(OrchestrateController::noAudioOutputText(processor));
}

bool TessaranEditor::OrchestrateView::provideWholeWorkDragFiles(juce::StringArray& files)
{
    // The drag asks for its files when it begins. The controller fills `files`, and the returned
    // value says whether there is something to drag.
    const auto outcome = controller.provideWholeWorkDragFiles(files);
    show(outcome);
    return outcome.ok;
}

bool TessaranEditor::OrchestrateView::provideRollDragFiles(juce::StringArray& files)
{
    const auto outcome = controller.provideRollDragFiles(isEditingBase(), files);
    show(outcome);
    return outcome.ok;
}

void TessaranEditor::OrchestrateView::exportStems(const juce::File& chosen) { show(controller.exportStems(chosen)); }

void TessaranEditor::OrchestrateView::exportReaperProject() { show(controller.exportReaperProject()); }

void TessaranEditor::OrchestrateView::renderAudio(const juce::File& file)
{
    const auto outcome = controller.renderAudio(file);
    show(outcome);
    if (! outcome.ok)
        return;
    // Disabled until renderWatcherTick sees the render end, so this button cannot start a second
    // one meanwhile. The watcher ticks on the message thread as well and cannot run between these
    // lines.
    wavButton.setEnabled(false);
    // Set before the bar appears, so it does not open with the previous render's progress.
    renderProgress = 0.0;
    renderBar.setVisible(true);
}

void TessaranEditor::OrchestrateView::saveProjectFile(const juce::File& chosen) { show(controller.saveProjectFile(chosen)); }

void TessaranEditor::OrchestrateView::loadProjectFile(const juce::File& file)
{
    const auto outcome = controller.loadProjectFile(file);
    // The tab is redrawn first, then the status is set, and onProjectLoaded runs last, so whoever
    // listens finds this tab already showing the loaded project.
    if (outcome.ok)
        showResult();
    show(outcome);
    if (outcome.ok && onProjectLoaded)
        onProjectLoaded();
}

void TessaranEditor::OrchestrateView::loadBank(const juce::File& chosen)
{
    const auto outcome = controller.loadBank(chosen);
    // On failure the previous bank is still loaded and the lists still match it, so they are left
    // alone.
    if (outcome.ok)
        updateBankControls();
    show(outcome);
}

void TessaranEditor::OrchestrateView::downloadButtonClicked()
{
    auto& downloader = processor.bankDownloader;
    if (downloader.isBusy())
        downloader.cancel();
    else
        downloader.start();
    // Updates the button and the bar at once instead of at the next tick.
    updateDownloadPanel();
}

//==============================================================================
void TessaranEditor::OrchestrateView::resized()
{
    auto area = getLocalBounds().reduced(10);
    // The status line takes the tab's whole width at its bottom, as many lines high as its
    // text needs; both columns stand above it.
    statusLine.setBounds(area.removeFromBottom(juce::jmin(statusLine.preferredHeight(area.getWidth()), area.getHeight())));
    area.removeFromBottom(juce::jmin(4, area.getHeight()));
    const int available = juce::jmax(0, area.getWidth());
    // The left column takes 46% of the inner width, kept between 240 and 300. A tab 640 wide has
    // 620 inside, so the column gets 285, and after the 8 px gap the right one gets 327. At 500
    // the share would be 220 and the minimum of 240 applies.
    const int leftWidth = juce::jmin(available, juce::jlimit(240, 300, ((getWidth() - 20) * 46) / 100));
    auto leftArea = area.removeFromLeft(leftWidth);
    area.removeFromLeft(juce::jmin(8, area.getWidth()));

    layoutLeftColumn(leftArea);
    layoutRightColumn(area);
}

void TessaranEditor::OrchestrateView::layoutLeftColumn(juce::Rectangle<int> leftArea)
{
    // The left column scrolls when the tab is shorter than its groups. In a narrow column the
    // pairs that share a row at the default width take a row each, so no text is cut.
    leftViewport.setBounds(leftArea);
    // The 20 px are the side margins that inside() takes from a group, so the comparison is with
    // the width the rows really have.
    const auto isNarrow = [](int columnWidth) { return columnWidth - 20 < narrowColumn; };
    const auto columnHeightFor = [&isNarrow](int columnWidth) { return leftColumnHeight(isNarrow(columnWidth)); };
    // The height depends on the width and the width on the scroll bar. Showing the bar takes 8 + 2
    // px, which can turn the column narrow and raise its height from 602 to 728, so the question
    // is asked again at the reduced width before the final size is set.
    bool scrolls = leftArea.getHeight() < columnHeightFor(leftArea.getWidth());
    int columnWidth = juce::jmax(0, leftArea.getWidth() - (scrolls ? leftViewport.getScrollBarThickness() + 2 : 0));
    scrolls = leftArea.getHeight() < columnHeightFor(columnWidth);
    columnWidth = juce::jmax(0, leftArea.getWidth() - (scrolls ? leftViewport.getScrollBarThickness() + 2 : 0));
    const int columnHeight = columnHeightFor(columnWidth);
    // At least as high as the viewport, so a tall tab leaves empty space below the last group and
    // shows no scroll bar.
    leftColumn.setSize(columnWidth, juce::jmax(leftArea.getHeight(), columnHeight));
    auto left = leftColumn.getLocalBounds();
    const bool narrow = isNarrow(columnWidth);

    layoutSoundGroup(left.removeFromTop(juce::jmin(soundGroupHeight(narrow), left.getHeight())), narrow);
    left.removeFromTop(juce::jmin(leftGroupGap, left.getHeight()));
    layoutBaseGroup(left.removeFromTop(juce::jmin(baseGroupHeight, left.getHeight())), narrow);
    left.removeFromTop(juce::jmin(leftGroupGap, left.getHeight()));
    // Takes `left` by reference and cuts both of its rows and the gap between them off it, so what
    // follows starts right below the variations.
    layoutGenerateRows(left);
    left.removeFromTop(juce::jmin(variationRowGap, left.getHeight()));
    layoutDawGroup(left.removeFromTop(juce::jmin(dawGroupHeight(narrow), left.getHeight())), narrow);
}

void TessaranEditor::OrchestrateView::layoutSoundGroup(juce::Rectangle<int> group, bool narrow)
{
    soundGroup.setBounds(group);
    auto c = inside(group);
    if (narrow)
    {
        labelled(row(c, 26), styleLabel, styleList, 74);
        labelled(row(c, 26), structureLabel, structureList, 74);
        fullOrchestraToggle.setBounds(row(c, 24));
        textureList.setBounds(row(c, 24));
        autoInstrumentsToggle.setBounds(row(c, 24));
        learnToggle.setBounds(row(c, 24));
        useImportedToggle.setBounds(row(c, 24));
        learnedStyleLabel.setBounds(row(c, 22));
        auto forget = row(c, 22);
        // In the narrow form the button has a row of its own, at the right edge; in the wide one
        // it shares the row with the learned style text.
        forgetStyleButton.setBounds(forget.removeFromRight(juce::jmin(118, forget.getWidth())));
    }
    else
    {
        auto [l1, l2] = halves(row(c, 14), 8);
        styleLabel.setBounds(l1);
        structureLabel.setBounds(l2);
        auto [s1, s2] = halves(row(c, 26), 8);
        styleList.setBounds(s1);
        structureList.setBounds(s2);
        auto [o1, o2] = halves(row(c, 24), 6);
        fullOrchestraToggle.setBounds(o1);
        textureList.setBounds(o2);
        autoInstrumentsToggle.setBounds(row(c, 24));
        auto [a1, a2] = halves(row(c, 24), 5);
        learnToggle.setBounds(a1);
        useImportedToggle.setBounds(a2);
        auto learned = row(c, 22);
        // The button takes its place from the right first, so a long learned style text is
        // shortened and never pushes it out.
        forgetStyleButton.setBounds(learned.removeFromRight(juce::jmin(118, learned.getWidth())));
        learned.removeFromRight(juce::jmin(6, learned.getWidth()));
        learnedStyleLabel.setBounds(learned);
    }
    // These four rows are the same in both forms and follow whatever the branch above has used.
    // Their labels are 108 wide, so the controls line up.
    const std::pair<juce::Label*, juce::Component*> rows[] = { { &articulationLabel, &articulationList },
                                                               { &reverbLabel, &reverbSlider },
                                                               { &volumeLabel, &volumeSlider },
                                                               { &releaseLabel, &releaseSlider } };
    for (const auto& [label, control] : rows)
        labelled(row(c, 24), *label, *control, 108);
}

void TessaranEditor::OrchestrateView::layoutBaseGroup(juce::Rectangle<int> group, bool narrow)
{
    baseGroup.setBounds(group);
    auto c = inside(group);
    auto r = row(c, 28, 5);
    // row() takes height alone, so c still has the full content width here. At 280 the import
    // button gets 134, and after the 5 px gap the capture button gets 141.
    importButton.setBounds(r.removeFromLeft((int) (c.getWidth() * 0.48)));
    r.removeFromLeft(juce::jmin(5, r.getWidth()));
    captureButton.setBounds(r);
    labelled(row(c, 24), midiInputLabel, midiInputList, narrow ? 90 : 108);
    editBaseToggle.setBounds(row(c, 24));
}

void TessaranEditor::OrchestrateView::layoutGenerateRows(juce::Rectangle<int>& left)
{
    {
        auto r = left.removeFromTop(juce::jmin(generateRowHeight, left.getHeight()));
        // Two equal buttons with 4 px between them: a column 300 wide gives 148 each. These rows
        // stand outside the groups and use the column's full width.
        const int w = juce::jmax(0, (left.getWidth() - 4) / 2);
        generateButton.setBounds(r.removeFromLeft(w));
        r.removeFromLeft(juce::jmin(4, r.getWidth()));
        playOrchestraButton.setBounds(r.removeFromLeft(w));
    }
    left.removeFromTop(juce::jmin(generateRowGap, left.getHeight()));
    auto r = left.removeFromTop(juce::jmin(variationRowHeight, left.getHeight()));
    variationsButton.setBounds(r.removeFromRight(juce::jmin(132, r.getWidth())));
    r.removeFromRight(juce::jmin(5, r.getWidth()));
    variationList.setBounds(r);
}

void TessaranEditor::OrchestrateView::layoutDawGroup(juce::Rectangle<int> group, bool narrow)
{
    // Llevar al DAW: three buttons on a row, or two and the WAV render below them.
    dawGroup.setBounds(group);
    auto c = inside(group);
    dragAllButton.setBounds(row(c, 28));
    // The bar's 10 px row is kept even while the bar is hidden, so the buttons below do not move
    // when a render starts.
    renderBar.setBounds(row(c, 10));
    auto r = row(c, 28, 4);
    if (narrow)
    {
        auto [b1, b2] = halves(r, 4);
        stemsButton.setBounds(b1);
        reaperButton.setBounds(b2);
        wavButton.setBounds(row(c, 28, 0));
        return;
    }
    // The 28 px are the group's two 10 px margins and two gaps of 4. A group 300 wide gives (300 -
    // 28) / 3 = 90 for each button, 278 in total with the gaps, which fits the 280 inside.
    const int w = juce::jmax(0, (group.getWidth() - 28) / 3);
    stemsButton.setBounds(r.removeFromLeft(juce::jmin(w, r.getWidth())));
    r.removeFromLeft(juce::jmin(4, r.getWidth()));
    reaperButton.setBounds(r.removeFromLeft(juce::jmin(w, r.getWidth())));
    r.removeFromLeft(juce::jmin(4, r.getWidth()));
    wavButton.setBounds(r.removeFromLeft(juce::jmin(w, r.getWidth())));
}

void TessaranEditor::OrchestrateView::layoutRightColumn(juce::Rectangle<int> right)
{
    // The report, then the roll group.
    const auto group = right.removeFromTop(juce::jmin(reportGroupHeight, right.getHeight()));
    reportGroup.setBounds(group);
    reportBox.setBounds(inside(group));
    right.removeFromTop(juce::jmin(6, right.getHeight()));
    layoutRollGroup(right);
}

void TessaranEditor::OrchestrateView::layoutRollGroup(juce::Rectangle<int> group)
{
    rollGroup.setBounds(group);
    auto c = inside(group);
    // Wide: track, instrument and note length side by side, the mix on one row. Narrower: the
    // instrument and the mix slider take rows of their own, so names and values stay whole.
    const bool wideRoll = c.getWidth() >= wideRollWidth;
    {
        // The labels and the lists are two rows cut alike, so each label stands above its list.
        auto labels = row(c, 14);
        auto lists = row(c, 26, 5);
        if (wideRoll)
        {
            const int third = c.getWidth() / 3;
            partLabelText.setBounds(labels.removeFromLeft(third));
            labels.removeFromLeft(juce::jmin(4, labels.getWidth()));
            timbreLabel.setBounds(labels.removeFromLeft(juce::jmin(third, labels.getWidth())));
            noteLengthLabel.setBounds(labels);
            partList.setBounds(lists.removeFromLeft(third));
            lists.removeFromLeft(juce::jmin(4, lists.getWidth()));
            timbreList.setBounds(lists.removeFromLeft(juce::jmin(third, lists.getWidth())));
            lists.removeFromLeft(juce::jmin(4, lists.getWidth()));
            noteLengthList.setBounds(lists);
        }
        else
        {
            auto [l1, l2] = halves(labels, 4);
            partLabelText.setBounds(l1);
            noteLengthLabel.setBounds(l2);
            auto [c1, c2] = halves(lists, 4);
            partList.setBounds(c1);
            noteLengthList.setBounds(c2);
            // The instrument label moves from above its list to beside it, so this form needs one
            // more row here, and another below for the mix slider. The roll gives up that height.
            labelled(row(c, 24), timbreLabel, timbreList, 108);
        }
    }
    {
        auto r = row(c, 24);
        bankLabel.setBounds(r.removeFromLeft(juce::jmin(108, r.getWidth())));
        r.removeFromLeft(juce::jmin(4, r.getWidth()));
        bankButton.setBounds(r);
        // The same place as the bank button, at most 10 px high and centred in the row.
        // updateDownloadPanel shows one of the two at a time.
        downloadBar.setBounds(r.withSizeKeepingCentre(r.getWidth(), juce::jmin(10, r.getHeight())));
    }
    // The row is taken only while the button is visible, so a change of its visibility has to be
    // followed by resized(), as updateDownloadPanel does.
    if (downloadButton.isVisible())
    {
        auto r = row(c, 24);
        // Label width plus gap, 108 + 4, so the button lines up with the controls that have a
        // label on their left.
        r.removeFromLeft(juce::jmin(112, r.getWidth()));
        downloadButton.setBounds(r);
    }
    {
        auto r = row(c, 24);
        mixLabel.setBounds(r.removeFromLeft(juce::jmin(108, r.getWidth())));
        r.removeFromLeft(juce::jmin(4, r.getWidth()));
        if (wideRoll)
        {
            r.removeFromLeft(juce::jmin(6, r.getWidth()));
            // The layer list takes its 110 px from the right before the slider gets the rest, so a
            // narrow row shortens the slider first.
            layerList.setBounds(r.removeFromRight(juce::jmin(110, r.getWidth())));
            mixSlider.setBounds(r);
        }
        else
        {
            layerList.setBounds(r);
            auto s = row(c, 24);
            s.removeFromLeft(juce::jmin(112, s.getWidth()));
            mixSlider.setBounds(s);
        }
    }
    // The roll takes whatever height remains, so a row added above makes it smaller, down to
    // nothing in a very low tab.
    roll.setBounds(c);
}
