/*
 * Turns the editor's choices into calls on the processor and hands back a result flag with a
 * translated message to show. Menu ids count from 1 and are turned into zero-based indexes or
 * special values here. Actions that replace state end the current run of base melody edits, so the
 * next note edit gets an undo step of its own. Shared processor state is read under stateLock, and
 * playback works from copies made inside that lock and started after it is released. Device checks
 * explain why nothing is heard or captured, and a render is started here and then followed by
 * polling.
 */
#include "editor/OrchestrateController.h"

#include "editor/BaseMelodyBinding.h"
#include "editor/SettingsEdit.h"
#include "engine/LearnedStyleModel.h"
#include "engine/Melody.h"
#include "export/ExportFolder.h"
#include "processor/Catalogue.h"
#include "processor/HostDevices.h"
#include "sampler/DefaultBank.h"
#include "translation/Translation.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace tessaran;

namespace
{
using Lock = TessaranProcessor::ScopedStateLock;

// Indexed by the zero-based style, in the same order as styleTexts: style 7, "8 Minimalista",
// starts with structure 6. If numStyles grows without a new entry here, the array still compiles
// and the missing entry is 0.
constexpr std::array<int, OrchestrateController::numStyles> defaultStructures { 0, 2, 1, 3, 5, 4, 2, 6, 5, 0, 0, 2,
                                                                                2, 1, 0, 5, 5, 2, 0, 2, 5, 5, 5 };

// These texts are also the translation keys, so changing one breaks the lookup of its translation.
// The number in front is the zero-based index plus one. An entry left out would be a null pointer,
// not an empty text.
constexpr std::array<const char*, OrchestrateController::numStyles> styleTexts { "1 Coral Bach",
                                                                                 "2 Clasico Vienes",
                                                                                 "3 Romantico Tardio",
                                                                                 "4 Impresionista",
                                                                                 "5 Cine Moderno",
                                                                                 "6 Fuga Barroca",
                                                                                 "7 Neoclasico",
                                                                                 "8 Minimalista",
                                                                                 "9 Epico Trailer",
                                                                                 "10 Marcha",
                                                                                 "11 Nocturno",
                                                                                 "12 Scherzo",
                                                                                 "13 Camara",
                                                                                 "14 Cuarteto cuerdas",
                                                                                 "15 Solo",
                                                                                 "16 Banda rock",
                                                                                 "17 Banda pop",
                                                                                 "18 Banda jazz",
                                                                                 "19 Blues",
                                                                                 "20 Folk",
                                                                                 "21 Funk",
                                                                                 "22 Musica latina",
                                                                                 "23 Banda de marcha" };

// Passed to startAudioRender with the target file, in seconds.
constexpr int renderTailSeconds = 3;
constexpr int auditionVelocity = 95;
constexpr int variationCount = 4;
constexpr int capturePpq = 480;
// Capture starts with these fixed values, 480 ticks per quarter and 4 beats, whatever the current
// melody uses.
constexpr int captureBeats = 4;

// Shared by generate() and createVariations(), which show it whenever the processor reports
// failure. The minimum of 4 is only text here and has to agree with the check the processor makes.
juce::String missingNotesText() { return trString("Faltan notas (mínimo 4)"); }
} // namespace

//==============================================================================
void BaseEditRun::beforeEdit()
{
    // A run is a series of note edits that share one undo step. While it lasts, further edits push
    // nothing, so a single undo goes back to the list as it was before the first of them.
    if (isRunning())
        return;
    processor.pushUndo(trString("melodía base"), true);
    const Lock lock(processor.stateLock);
    // Read after the push, so it identifies this run's own step. Read earlier, it would belong to
    // the step before.
    serial = processor.undoSerial;
    active = true;
}

// The run is over once end() was called, the undo list is empty, or the serial has moved on. With
// serial 7 stored, an undoSerial of 8 gives false, and the next beforeEdit() pushes a fresh step.
bool BaseEditRun::isRunning() const
{
    if (! active)
        return false;
    const Lock lock(processor.stateLock);
    return processor.undoSerial == serial && ! processor.undoSnapshots.empty();
}

// Lists the start tick of each bar for melodies whose bar is not simply ppq times beats, and
// returns an empty list when it is. With ppq 480, 4 beats and a bar of 1440 ticks, 1920 differs
// from 1440, so the list is built: 0, 1440, 2880 and so on.
std::vector<int> baseMelodyBarStarts(const engine::Melody& melody)
{
    const int perBar = engine::melodyTicksPerBar(melody);
    // A ppq below 1 counts as the engine's default, so the comparison below never works with a
    // zero or negative resolution.
    const int ppq = melody.ppq < 1 ? engine::defaultPpq : melody.ppq;
    if (perBar == ppq * juce::jmax(1, melody.beats))
        return {};

    // The range covers at least four bars, or up to the end of the last sounding note, plus eight
    // spare bars. An empty melody with bars of 1440 ticks ends at 5760 + 11520 = 17280, which
    // gives 13 starts. The sums are 64-bit, so a late start plus a long duration can't overflow.
    std::int64_t end = 4LL * perBar;
    for (const auto& n : melody.notes)
        end = std::max<std::int64_t>(end, (std::int64_t) n.start + n.duration);
    end += 8LL * perBar;
    std::vector<int> starts;
    // The step is at least 1, or a bar length of zero would loop forever. The counter is 64-bit
    // and stops at the int limit, so the cast below keeps its value.
    for (std::int64_t t = 0; t <= end && t <= std::numeric_limits<int>::max(); t += std::max(1, perBar))
        starts.push_back((int) t);
    return starts;
}

//==============================================================================
RenderWatch::RenderWatch(TessaranProcessor& p) : processor(p) {}

// Keeps the path only for the final message; tick() learns about progress and the end from the
// processor.
void RenderWatch::started(const juce::File& file) { path = file.getFullPathName(); }

// Polled by the owner. While a render runs it reports progress, whether or not the bar is showing.
// The first call after the end with the bar still shown reports ended, and once the owner hides
// the bar later calls return an empty step.
RenderWatch::Step RenderWatch::tick(bool barShown)
{
    Step step;
    if (processor.isRenderRunning())
    {
        step.running = true;
        step.progress = processor.renderProgress();
        return step;
    }

    if (! barShown)
        return step;
    step.ended = true;
    juce::String message;
    // A message from the processor takes precedence. An empty one means there is nothing special
    // to report, so the saved path is shown instead. When there is no message to take, status
    // stays empty.
    if (processor.takeRenderMessage(message))
        step.status = message.isNotEmpty() ? message : trString("Audio exportado: ") + path;
    return step;
}

//==============================================================================
OrchestrateController::OrchestrateController(TessaranProcessor& p) : processor(p), editRun(p), watch(p) {}

// Takes the zero-based style and returns an empty text outside 0 to numStyles - 1.
juce::String OrchestrateController::styleName(int style)
{
    if (style < 0 || style >= numStyles)
        return {};
    // "19 Blues", "20 Folk" and "21 Funk" read the same in every language.
    if (style >= 18 && style <= 20)
        return juce::String::fromUTF8(styleTexts[(size_t) style]);
    return trString(styleTexts[(size_t) style]);
}

// Any style out of range gets structure 0, so callers may pass an unchecked index.
int OrchestrateController::defaultStructureForStyle(int style) noexcept
{
    return style >= 0 && style < numStyles ? defaultStructures[(size_t) style] : 0;
}

juce::String OrchestrateController::partItemText(int part) { return juce::String(part + 1) + " " + partLabel(part); }

juce::String OrchestrateController::trackItemText(int part, bool hasNotes)
{
    return partItemText(part) + (hasNotes ? juce::String::fromUTF8("  \xe2\x97\x8f") : juce::String()); // U+25CF
}

// Keeps the chosen part if it has notes, otherwise picks the part with the most notes. With sizes
// 0, 5, 9, 9 and part 0 chosen, the answer is 2: the comparison is strict, so the lowest index
// wins a tie. If every part is empty, chosen comes back unchanged, even when it is out of range.
int OrchestrateController::partToShow(const engine::Score& score, int chosen)
{
    if (chosen >= 0 && chosen < (int) score.size() && ! score[(size_t) chosen].empty())
        return chosen;
    int best = chosen;
    size_t most = 0;
    for (size_t part = 0; part < score.size() && part < (size_t) engine::numParts; ++part)
        if (score[part].size() > most)
        {
            most = score[part].size();
            best = (int) part;
        }
    return best;
}

juce::String OrchestrateController::learnedStyleText()
{
    const auto& model = engine::LearnedStyleModel::instance();
    // Adding 0.5 before the cast rounds to the nearest percent: 0.376 gives 38.1 and shows as 38%.
    return juce::String((juce::int64) model.noteCount()) + trString(" notas aprendidas · peso ")
           + juce::String((int) (model.weight() * 100.0 + 0.5)) + "%";
}

// The index counts from zero and quality is a fraction: index 1 with 0.876 reads "Variación 2
// (88%)".
juce::String OrchestrateController::variationText(int index, double quality)
{
    return trString("Variación ") + juce::String(index + 1) + "  (" + juce::String((int) (quality * 100.0 + 0.5)) + "%)";
}

// Gives the host name alone for use in messages, or the whole address when no domain can be read
// from it.
juce::String OrchestrateController::catalogueHost()
{
    const auto address = sandrel::bankCatalogueAddress();
    const auto host = juce::URL(address).getDomain();
    return host.isNotEmpty() ? host : address;
}

// Builds the text from plain values, without touching the downloader. The error code matters only
// in the failed state, and a state without a case gives an empty text.
juce::String OrchestrateController::downloadStatusText(int state, int error, std::int64_t bytesDownloaded,
                                                       std::int64_t bytesTotal, double progress)
{
    const auto host = catalogueHost();
    switch (state)
    {
        case sandrel::downloadCatalogue: return trString("Buscando los sonidos en ") + host + trString("...");
        case sandrel::downloadDownloading:
            // Whole megabytes of 1048576 bytes, rounded down: 5767168 bytes, or 5.5 MB, shows as
            // 5.
            return trString("Descargando sonidos:") + " " + juce::String(bytesDownloaded / 1048576) + " / "
                   + juce::String(bytesTotal / 1048576) + " MB";
        case sandrel::downloadVerifying: return trString("Comprobando la descarga...");
        case sandrel::downloadInstalling:
            // The cast truncates, so 0.999 shows as 99 and 100 appears only once progress reaches
            // 1.
            return trString("Instalando los sonidos:") + " " + juce::String((int) (progress * 100.0)) + " %";
        case sandrel::downloadInstalled: return trString("Sonidos instalados.");
        case sandrel::downloadCancelled: return trString("Descarga cancelada.");
        case sandrel::downloadFailed:
            switch (error)
            {
                case sandrel::downloadErrorUnreachable:
                    return trString("No se puede conectar con ") + host + trString(". Comprueba la conexión a internet.");
                case sandrel::downloadErrorDiskSpace:
                    return trString("No hay espacio en el disco: hacen falta unos 1,2 GB libres.");
                case sandrel::downloadErrorSize: return trString("La descarga se cortó. Vuelve a pulsar \"Descargar sonidos\".");
                // A wrong hash and a failed unpacking get the same text, because the remedy for
                // the user is the same: download again.
                case sandrel::downloadErrorHash:
                case sandrel::downloadErrorUnpack:
                    return trString("Lo descargado llegó dañado. Vuelve a pulsar \"Descargar sonidos\".");
                case sandrel::downloadErrorReplace:
                    return trString("No se pudieron instalar los sonidos en la carpeta de Gravello.");
                default: return trString("La lista de sonidos de ") + host + trString(" no se entiende. Prueba más tarde.");
            }
        default: return {};
    }
}

juce::String OrchestrateController::downloadStatusText() const
{
    const auto& d = processor.bankDownloader;
    // The values are loaded one after another, not as one snapshot, so a text may combine a state
    // with byte counts from a moment later.
    return downloadStatusText(d.state.load(), d.errorCode.load(), d.bytesDownloaded.load(), d.bytesTotal.load(),
                              d.progress.load());
}

juce::String OrchestrateController::downloadTooltip()
{
    return trString("Descarga el banco de sonido de Kestrix desde ") + catalogueHost() + trString(" (unos 510 MB, una sola vez)");
}

// Collects what a variation menu needs: one text per variation, the selected id and whether a
// choice makes sense.
OrchestrateController::VariationList OrchestrateController::variationList() const
{
    VariationList list;
    int count = 0;
    int active = -1;
    {
        // Count and active index are read under one lock so that they belong together. The lock is
        // released before variationQuality() is called for each entry.
        const Lock lock(processor.stateLock);
        count = (int) processor.variationScores.size();
        active = processor.activeVariation;
    }
    for (int i = 0; i < count; ++i)
        list.texts.add(variationText(i, processor.variationQuality(i)));
    // Ids are the index plus one, because a JUCE combo box uses id 0 for no selection. An active
    // index outside the list therefore selects nothing.
    list.selectedId = active >= 0 && active < count ? active + 1 : 0;
    // With fewer than two variations there is nothing to switch between.
    list.enabled = count >= 2;
    return list;
}

//==============================================================================
void OrchestrateController::pushSettingStep(const char* label)
{
    processor.pushUndo(trString(label), true);
    editRun.end();
}

// Choosing a style also sets that style's default structure, both in one edit and under one undo
// step. The structure index is returned so that the caller can update its own display. Id 8 stores
// style 7 and structure 6.
int OrchestrateController::setStyle(int id)
{
    pushSettingStep("género");
    const int style = juce::jlimit(0, numStyles - 1, id - 1);
    const int structure = defaultStructureForStyle(id - 1);
    editGenerationSettings(processor, [&](GenerationSettings& settings) {
        settings.style = style;
        settings.structure = structure;
    });
    return structure;
}

void OrchestrateController::setStructure(int id)
{
    pushSettingStep("estructura");
    // The upper limit follows the preset table, so a new form needs no change here.
    const int structure = juce::jlimit(0, (int) engine::formPresets().size() - 1, id - 1);
    editGenerationSettings(processor, [&](GenerationSettings& settings) { settings.structure = structure; });
}

void OrchestrateController::setTexture(int id)
{
    pushSettingStep("textura");
    // Id 1 maps to -1, and ids 2 to 4 map to 0 to 2; anything else is clamped into that range.
    const int texture = juce::jlimit(-1, 2, id - 2);
    editGenerationSettings(processor, [&](GenerationSettings& settings) { settings.textureTarget = texture; });
}

ActionOutcome OrchestrateController::setFullOrchestra(bool on)
{
    pushSettingStep("plantilla");
    editGenerationSettings(processor, [&](GenerationSettings& settings) { settings.fullOrchestra = on; });
    return { true, on ? trString("Orquesta completa: el MIDI lleva las ") + "36" + trString(" partes, también las vacías")
                      : trString("Plantilla apropiada al género: solo las partes con notas") };
}

void OrchestrateController::setAutoInstruments(bool on)
{
    pushSettingStep("instrumentos automáticos");
    editGenerationSettings(processor, [&](GenerationSettings& settings) { settings.autoInstruments = on; });
}

void OrchestrateController::setLearn(bool on)
{
    pushSettingStep("aprender tu estilo");
    // Storing the switch turns the learned style's learning on or off with it.
    editGenerationSettings(processor, [&](GenerationSettings& settings) { settings.learn = on; });
}

void OrchestrateController::setUseImported(bool on)
{
    pushSettingStep("usar material propio");
    editGenerationSettings(processor, [&](GenerationSettings& settings) { settings.useImported = on; });
}

// The input track is stored on the processor itself and not in the generation settings, so this
// takes the lock directly instead of using editGenerationSettings().
void OrchestrateController::setMidiInputTrack(int id)
{
    pushSettingStep("entrada MIDI");
    const Lock lock(processor.stateLock);
    processor.midiInputTrack.store(juce::jlimit(0, engine::numParts - 1, id - 1));
}

ActionOutcome OrchestrateController::setArticulation(int id)
{
    // The part is read before the undo step is pushed, and the same value then serves both the
    // sampler call and the message.
    const int part = selectedPart();
    pushSettingStep("articulación");
    {
        const Lock lock(processor.stateLock);
        processor.sampler.setPartArticulation(part, id - 1);
    }
    return { true, partLabel(part) + trString(": articulación ") + sandrel::MultiSampler::getArticulationName(id - 1) };
}

ActionOutcome OrchestrateController::setTimbre(int id)
{
    const int part = selectedPart();
    pushSettingStep("instrumento");
    juce::String name;
    {
        const Lock lock(processor.stateLock);
        processor.sampler.setPartPreset(part, id - 1);
        // The name is looked up from the preset the sampler now reports for the part, so the
        // message shows what is in force, not merely what was asked for.
        name = processor.sampler.getPresetName(processor.sampler.getPartPreset(part));
    }
    return { true, trString("Pista ") + juce::String(part + 1) + ": " + name };
}

void OrchestrateController::setMorph(int layerId, double mix)
{
    const int part = selectedPart();
    pushSettingStep("morph");
    const Lock lock(processor.stateLock);
    // Layer ids are shifted by two: id 1 passes -1 and id 2 passes layer 0.
    processor.sampler.setPartMorph(part, layerId - 2, (float) mix);
}

// Reverb, volume and release go straight to the sampler, clamped, with no undo step and without
// taking stateLock. Moving these controls therefore leaves the base edit run open.
void OrchestrateController::setReverb(double value) { processor.sampler.reverbMix.store((float) juce::jlimit(0.0, 1.0, value)); }

void OrchestrateController::setVolume(double value) { processor.sampler.masterGain.store((float) juce::jlimit(0.0, 2.0, value)); }

void OrchestrateController::setRelease(double value)
{
    // The lower limit is 0.2, so the release scale can never reach zero.
    processor.sampler.releaseScale.store((float) juce::jlimit(0.2, 2.0, value));
}

// The stored track is clamped on every read, so callers can use the result as a part index below
// numParts. It may still lie beyond the end of a shorter score, which playFromRoll() checks.
int OrchestrateController::selectedPart() const
{
    return juce::jlimit(0, engine::numParts - 1, processor.getEditorSettings().pista);
}

// Selecting a part is an editor setting, so it pushes no undo step and leaves the edit run open.
void OrchestrateController::selectPart(int part)
{
    const int chosen = juce::jlimit(0, engine::numParts - 1, part);
    editEditorSettings(processor, [&](EditorSettings& settings) { settings.pista = chosen; });
}

ActionOutcome OrchestrateController::forgetStyle()
{
    processor.forgetStyle();
    editRun.end();
    return { true, trString("Estilo aprendido borrado") };
}

//==============================================================================
ActionOutcome OrchestrateController::generate()
{
    const bool ok = processor.generate();
    // The run ends whether or not the generation succeeded; the next note edit then simply starts
    // a new step.
    editRun.end();
    return { ok, ok ? trString("Obra generada: el informe, arriba a la derecha") : missingNotesText() };
}

ActionOutcome OrchestrateController::createVariations()
{
    const bool ok = processor.generateVariations(variationCount);
    editRun.end();
    int count = 0;
    {
        const Lock lock(processor.stateLock);
        // The count is read back so that the message states how many variations are stored, which
        // is not assumed to be variationCount.
        count = (int) processor.variationScores.size();
    }
    return { ok, ok ? juce::String(count) + trString(" variaciones generadas; activa la mejor") : missingNotesText() };
}

ActionOutcome OrchestrateController::activateVariation(int id)
{
    const int index = id - 1;
    {
        const Lock lock(processor.stateLock);
        // The list may have changed since the menu was filled, so the id is checked against its
        // present size. An id that no longer fits gives an empty outcome and changes nothing.
        if (index < 0 || index >= (int) processor.variationScores.size())
            return {};
    }
    processor.activateVariation(index);
    editRun.end();
    return { true, trString("Variación ") + juce::String(id) + trString(" activa") };
}

ActionOutcome OrchestrateController::toggleAB()
{
    if (! processor.toggleAB())
        return {};
    editRun.end();
    bool showingA = false;
    {
        const Lock lock(processor.stateLock);
        // Read after the switch, so the message names the generation now showing.
        showingA = processor.abPair.showingA;
    }
    return { true, showingA ? trString("Mostrando generación A (anterior)") : trString("Mostrando generación B (actual)") };
}

// The text names the generation other than the one showing: while A is showing it reads "A/B: B".
// Without an earlier generation it is just "A/B".
juce::String OrchestrateController::abButtonText() const
{
    const Lock lock(processor.stateLock);
    if (! processor.abPair.hasA)
        return "A/B";
    return processor.abPair.showingA ? "A/B: B" : "A/B: A";
}

ActionOutcome OrchestrateController::undo()
{
    // The label is fetched before undo() runs, so it names the step being undone and not the one
    // below it. Steps without a label get a general text.
    const auto label = processor.getUndoLabel();
    if (! processor.undo())
        return {};
    editRun.end();
    return { true, trString("Deshecho: ") + (label.isNotEmpty() ? label : trString("cambio anterior")) };
}

bool OrchestrateController::canUndo() const
{
    const Lock lock(processor.stateLock);
    return ! processor.undoSnapshots.empty();
}

bool OrchestrateController::hasPreviousGeneration() const
{
    const Lock lock(processor.stateLock);
    return processor.abPair.hasA;
}

//==============================================================================
juce::String OrchestrateController::baseSummary() const { return baseMelodySummary(processor); }

// Tells the user what is loaded and which button comes next. A melody counts as soon as it has one
// note, a piece as soon as one part has one. With neither, the text is empty.
juce::String OrchestrateController::loadedWorkText() const
{
    bool hasMelody = false, hasPiece = false;
    {
        const Lock lock(processor.stateLock);
        hasMelody = ! processor.melody.notes.empty();
        for (const auto& part : processor.score)
            hasPiece = hasPiece || ! part.empty();
    }
    if (hasMelody && hasPiece)
        return baseSummary() + trString(" · obra generada cargada: pulsa «Tocar la orquesta» o «Generar»");
    if (hasMelody)
        return baseSummary() + trString(" · pulsa «Generar» para orquestarla");
    if (hasPiece)
        return trString("Obra generada cargada: pulsa «Tocar la orquesta» o «Generar»");
    return {};
}

ActionOutcome OrchestrateController::importMelodyFile(const juce::File& file)
{
    if (! file.existsAsFile() || ! processor.importMidiAsMelody(file))
        return { false, trString("Import fallido") };
    // Only a successful import ends the run; after a failure the current run of edits continues.
    editRun.end();
    const Lock lock(processor.stateLock);
    return { true, trString("Importadas ") + juce::String((int) processor.melody.notes.size()) + trString(" notas") };
}

// One button starts and ends a capture. Starting always returns a false flag, even when all is
// well and the message is empty; true comes back only when stopping has yielded notes.
ActionOutcome OrchestrateController::toggleCapture()
{
    // The device state is read before the capture starts or stops, and the same values choose the
    // message in both branches.
    const bool standalone = ownsItsDevices(processor);
    const bool midi = midiInputOpen(processor);
    const bool audio = audioOutputRunning(processor);
    if (! isCapturing())
    {
        // The capture starts even when a device is missing. The warning is only a message, so an
        // input opened afterwards can still be recorded.
        processor.startCapture(capturePpq, captureBeats);
        editRun.end();
        // Nothing can arrive without an open input and running audio: said at once.
        const auto tail = deviceSettingsPlace() + trString(", arriba a la izquierda de la ventana.");
        if (! midi && ! audio)
            return { false, trString("Capturando, pero no hay ninguna entrada MIDI abierta ni salida de audio en "
                                     "marcha: elige las dos en ")
                                + tail };
        if (! midi)
            return { false, trString("Capturando, pero no hay ninguna entrada MIDI abierta: elige una en ") + tail };
        // In the standalone program the user can choose an output, so the text says where. Under a
        // host the audio engine is the host's, and no menu is named.
        if (! audio)
            return { false, standalone ? trString("Capturando, pero no hay ninguna salida de audio en marcha y sin "
                                                  "ella no llega el MIDI: elige una en ")
                                             + tail
                                       : trString("Capturando, pero el host no está procesando audio y sin él no "
                                                  "llega el MIDI.") };
        return { false, {} };
    }
    const int taken = processor.stopCapture();
    editRun.end();
    // When nothing was captured, the message names the likeliest cause: both devices missing, then
    // MIDI, then audio, and finally simply no notes played.
    if (taken == 0)
    {
        if (! midi && ! audio)
            return { false, trString("Nada capturado: no hay ninguna entrada MIDI abierta ni salida de audio en "
                                     "marcha. La base sigue como estaba.") };
        if (! midi)
            return { false, trString("Nada capturado: no hay ninguna entrada MIDI abierta. La base sigue como "
                                     "estaba.") };
        if (! audio)
            return { false, trString("Nada capturado: sin salida de audio en marcha no llega el MIDI. La base sigue "
                                     "como estaba.") };
        return { false, trString("Nada capturado: no llegó ninguna nota. La base sigue como estaba.") };
    }
    const Lock lock(processor.stateLock);
    return { true, trString("Capturadas ") + juce::String((int) processor.melody.notes.size()) + trString(" notas") };
}

ActionOutcome OrchestrateController::baseNotesEdited() { return baseMelodyEdited(processor, editRun); }

//==============================================================================
bool OrchestrateController::audioOutputRunning(const TessaranProcessor& p)
{
    const auto devices = hostDevices::current();
    return devices.known ? devices.audioOutputOpen : p.audioBlocksArriving();
}

bool OrchestrateController::midiInputOpen(const TessaranProcessor& p)
{
    const auto devices = hostDevices::current();
    if (devices.known)
        return devices.midiInputOpen;
    // The standalone program without its own probe: no input on the machine means none is open.
    if (p.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        return ! juce::MidiInput::getAvailableDevices().isEmpty();
    return true; // a host feeds its own MIDI
}

// Decides the wording of messages: true means the user can pick devices within the program, false
// that the host is in charge of them.
bool OrchestrateController::ownsItsDevices(const TessaranProcessor& p)
{
    return p.wrapperType == juce::AudioProcessor::wrapperType_Standalone || hostDevices::current().known;
}

juce::String OrchestrateController::deviceSettingsPlace()
{
    // The framework's own menu texts, translated the way the framework translates them.
    return juce::translate("Options") + " > " + juce::translate("Audio/MIDI Settings...");
}

// Returns an empty text while audio is running, so callers can pass the result on as their message
// without a check.
juce::String OrchestrateController::noAudioOutputText(const TessaranProcessor& p)
{
    if (audioOutputRunning(p))
        return {};
    if (! ownsItsDevices(p))
        return trString("El host no está procesando audio, así que no suena nada: pon en marcha su motor de audio.");
    return trString("No hay ninguna salida de audio en marcha, así que no suena nada: elige una en ") + deviceSettingsPlace()
           + trString(", arriba a la izquierda de la ventana.");
}

//==============================================================================
ActionOutcome OrchestrateController::playOrchestra(int cursorTick)
{
    engine::NoteList notes;
    engine::CcLanes lanes;
    int ppq = engine::defaultPpq;
    int tempo = 120;
    {
        const Lock lock(processor.stateLock);
        // All parts are merged into one list. Each note is a copy and is given its part's index,
        // so it can still be told which part it belongs to after merging.
        for (size_t p = 0; p < processor.score.size(); ++p)
            for (auto n : processor.score[p])
            {
                n.part = (int) p;
                notes.push_back(n);
            }
        // Lanes, resolution and tempo are copied under the same lock as the notes, so all of them
        // describe the same state of the work.
        lanes = processor.ccLanes;
        ppq = processor.melody.ppq;
        tempo = processor.getGenerationSettings().tempo;
    }
    if (notes.empty())
        return { false, trString("Pulsa Generar antes de tocar la orquesta") };
    processor.startPlayback(notes, ppq, tempo, cursorTick, &lanes);
    // Playback counts as started even without an audio output; the message then explains the
    // silence.
    return { true, noAudioOutputText(processor) };
}

void OrchestrateController::playFromRoll(bool editingBase, int cursorTick)
{
    // A paused player resumes first, whatever roll the button belongs to, and cursorTick is
    // ignored in that case. The cursor counts only for a fresh start.
    if (processor.player.paused.load())
    {
        processor.resumePlayback();
        return;
    }
    if (editingBase)
    {
        playBaseMelody(processor, cursorTick);
        return;
    }
    engine::NoteList notes;
    engine::CcLanes lanes;
    int ppq = engine::defaultPpq;
    int tempo = 120;
    const int part = selectedPart();
    {
        const Lock lock(processor.stateLock);
        // A score may hold fewer parts than the selection allows, for example none before the
        // first generation. Notes and lanes then stay empty, and nothing is read past the end.
        if (part < (int) processor.score.size())
        {
            notes = processor.score[(size_t) part];
            for (auto& n : notes)
                n.part = part;
            lanes = processor.ccLanes;
        }
        ppq = processor.melody.ppq;
        tempo = processor.getGenerationSettings().tempo;
    }
    processor.startPlayback(notes, ppq, tempo, cursorTick, &lanes);
}

void OrchestrateController::audition(bool editingBase, int pitch)
{
    // Base melody notes sound on part 0, notes of the orchestra on the selected part.
    processor.auditionNote(pitch, auditionVelocity, editingBase ? 0 : selectedPart());
}

//==============================================================================
juce::File OrchestrateController::lastOrquestaFile()
{
    if (! processor.exportOrquestaMidi())
        return {};
    const Lock lock(processor.stateLock);
    const juce::File file(processor.lastOrquestaPath);
    return processor.lastOrquestaPath.isNotEmpty() && file.existsAsFile() ? file : juce::File();
}

ActionOutcome OrchestrateController::provideWholeWorkDragFiles(juce::StringArray& files)
{
    const auto file = lastOrquestaFile();
    if (file == juce::File())
        return { false, trString("Primero pulsa Generar") };
    files.add(file.getFullPathName());
    return { true, {} };
}

ActionOutcome OrchestrateController::provideRollDragFiles(bool editingBase, juce::StringArray& files)
{
    // The base melody or the selected part is written just before the drag. Both exports are then
    // picked up through lastPistaPath, so the path has to be read after the export.
    if (editingBase ? ! processor.exportBaseMelodyMidi() : ! processor.exportPartMidi(selectedPart()))
        return { false,
                 editingBase ? trString("Base vacía: importa, captura o dibuja notas") : trString("Primero pulsa Generar") };
    juce::String path;
    {
        const Lock lock(processor.stateLock);
        path = processor.lastPistaPath;
    }
    files.add(path);
    return { true, {} };
}

ActionOutcome OrchestrateController::exportStems(const juce::File& chosen)
{
    if (chosen == juce::File())
        return {};
    const auto source = lastOrquestaFile();
    if (source == juce::File())
        return { false, trString("Primero pulsa Generar") };
    // The extension is replaced, not appended: "obra.wav" becomes "obra.mid". If that is the
    // exported file itself, it is already in place and no copy is made.
    const auto target = chosen.withFileExtension(".mid");
    if (target != source && ! source.copyFileTo(target))
        return { false, trString("No se pudieron guardar los stems en ") + target.getFullPathName() };
    return { true, trString("Stems guardados: ") + target.getFullPathName() };
}

ActionOutcome OrchestrateController::exportReaperProject()
{
    const auto midi = lastOrquestaFile();
    if (midi == juce::File())
        return { false, trString("Pulsa Generar primero") };
    juce::String failure;
    // A reason given by the processor is shown as it stands; the general text is used only when
    // there is none.
    if (! processor.writeDawProjectFiles(midi, &failure))
        return { false, failure.isNotEmpty() ? failure : trString("Error al guardar") };
    return { true, trString("Proyecto Reaper: ") + midi.getSiblingFile("orchestra_reaper.lua").getFullPathName() };
}

ActionOutcome OrchestrateController::renderAudio(const juce::File& file)
{
    if (file == juce::File())
        return {};
    if (! processor.startAudioRender(file, renderTailSeconds))
        return { false, trString("No se pudo iniciar el render") };
    // Recorded only after the render has started, so a refused start leaves the path of the
    // previous render untouched.
    watch.started(file);
    return { true, trString("Renderizando audio...") };
}

//==============================================================================
juce::File OrchestrateController::projectFileFor(const juce::File& chosen)
{
    if (chosen == juce::File() || chosen.getFileExtension().isNotEmpty())
        return chosen;
    return chosen.withFileExtension(".tessproj");
}

ActionOutcome OrchestrateController::saveProjectFile(const juce::File& chosen)
{
    if (chosen == juce::File())
        return {};
    const bool ok = processor.saveProjectFile(projectFileFor(chosen));
    return { ok, ok ? trString("Proyecto guardado") : trString("Error al guardar") };
}

ActionOutcome OrchestrateController::loadProjectFile(const juce::File& file)
{
    if (! file.existsAsFile())
        return {};
    if (! processor.loadProjectFile(file))
        return { false, trString("Error al cargar") };
    // The loaded project replaces the melody being edited, so the old run must not go on. After a
    // failed load it is left alone.
    editRun.end();
    return { true, trString("Proyecto cargado") };
}

// Choosing an .sfz file means the folder that contains it; anything else is handed to the sampler
// as it is.
juce::File OrchestrateController::bankFileFor(const juce::File& chosen)
{
    return chosen.hasFileExtension("sfz") ? chosen.getParentDirectory() : chosen;
}

ActionOutcome OrchestrateController::loadBank(const juce::File& chosen)
{
    if (chosen == juce::File())
        return {};
    auto& sampler = processor.sampler;
    if (! sampler.loadBank(bankFileFor(chosen)))
    {
        const auto error = sampler.getLastError();
        // The sampler's error text serves as a translation key, so new errors need an entry in the
        // translations to appear in the user's language.
        return { false, trString("No se pudo cargar el banco:") + " " + trString(error.toRawUTF8()) };
    }
    return { true, trString("Banco: ") + sampler.getBankSummary() };
}

juce::String OrchestrateController::bankButtonText() const
{
    // Checked first because getBankPathOrError() may return an error text, which must not end up
    // on the button as a file name.
    if (! processor.sampler.hasBank())
        return trString("Banco…");
    const auto path = processor.sampler.getBankPathOrError();
    return path.isNotEmpty() ? juce::File(path).getFileName() : trString("Banco…");
}
