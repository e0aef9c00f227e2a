/*
 * Builds the editor window, joins six tab views to one processor and keeps the header and undo
 * button in step with the processor's state. Changes reach the views by three routes: callbacks
 * set in the constructor, direct refreshes after an import, and a timer that polls for a tab
 * switch and for undo history. The window size and the shown tab flow back into the processor's
 * editor settings as they change, so the next window can start from them. Layout computes the
 * header geometry that painting later reads, and the melody and undo history are read under the
 * processor's state lock.
 */
#include "editor/TessaranEditor.h"

#include "balance/EquilibrioView.h"
#include "editor/BaseGenView.h"
#include "editor/BounceView.h"
#include "editor/HeaderLayout.h"
#include "editor/OrchestrateView.h"
#include "editor/RecipesView.h"
#include "editor/SettingsEdit.h"
#include "editor/StructureView.h"
#include "editor/WindowFit.h"
#include "processor/OwnFileDrag.h"
#include "translation/FrameworkTexts.h"
#include "translation/Translation.h"

namespace
{
// Applying, reading and writing the language setting all pass this same name, so a choice written
// here is the one the next window finds.
constexpr const char* languageFolder = "Tessaran";

// Turns a language list id into the stored word, the reverse of the selection made in the
// constructor. The two mappings must change together.
const char* languageWordForId(int id) noexcept
{
    // Id 1 and the id 0 of an empty selection both fall to "auto".
    switch (id)
    {
        case 2: return "es";
        case 3: return "en";
        default: return "auto";
    }
}

/** Room the window's title bar and borders take around the editor when their size is not known yet. */
const juce::BorderSize<int> assumedWindowFrame { 40, 4, 4, 4 };
}

// Runs as the first base class, so the language is set before the member initialisers call
// trString, as projectButton's does.
tessaran_editor_detail::StoredLanguageFirst::StoredLanguageFirst() { applyStoredLanguage(languageFolder); }

//==============================================================================
TessaranEditor::TessaranEditor(TessaranProcessor& p)
    : juce::AudioProcessorEditor(p), processor(p), projectButton(trString("Proyecto…"))
{
    // The framework's own texts (file dialogs, the standalone's menu) in the window's language.
    applyFrameworkTexts(isUsingEnglish());
    // The views must exist before the size is set further down: resized() and updateUndoButton()
    // dereference orchestrateView without a check.
    orchestrateView = std::make_unique<OrchestrateView>(processor);
    baseGenView = std::make_unique<BaseGenView>(processor);
    structureView = std::make_unique<StructureView>(processor);
    recipesView = std::make_unique<RecipesView>(processor);
    bounceView = std::make_unique<BounceView>(processor);
    equilibrioView = std::make_unique<EquilibrioView>(processor);

    setLookAndFeel(&lookAndFeel);

    // Language list.
    languageList.addItem(trString("Idioma: automático"), 1);
    // The two language names are not translated, so a user facing the wrong language can still
    // recognise their own.
    languageList.addItem(juce::String::fromUTF8("Idioma: Español"), 2);
    languageList.addItem("Language: English", 3);
    const auto word = readLanguageSetting(languageFolder);
    // Selected silently: a notification would reach languageChanged() and write the setting just
    // by opening the window.
    languageList.setSelectedId(word == "es" ? 2 : word == "en" ? 3 : 1, juce::dontSendNotification);
    languageList.setTooltip(trString("El idioma del plugin. Se aplica al volver a abrir la ventana."));
    languageList.onChange = [this] { languageChanged(); };
    addAndMakeVisible(languageList);

    // The Orchestrate tab's undo and A/B buttons live in the header on every tab.
    addAndMakeVisible(orchestrateView->undoButton);
    // Both buttons belong to orchestrateView but become children of the editor, so resized()
    // places them and they stay visible whichever tab is in front.
    addAndMakeVisible(orchestrateView->abButton);

    projectButton.setTooltip(trString("Guardar o cargar el proyecto: la obra, la base, la estructura y los ajustes."));
    projectButton.onClick = [this] { showProjectMenu(); };
    addAndMakeVisible(projectButton);

    // A loaded project can change what any tab shows, so all of them are filled again, as after an
    // undo or an applied recipe.
    orchestrateView->onProjectLoaded = [this] { refreshAllViews(); };

    // The false in each addTab call leaves ownership with the unique_ptr members. The order of
    // these calls fixes the indices 0 to 5 used by showTabChanged() and by the stored tab, so
    // moving a tab changes both meanings.
    const juce::Colour colour(tabColour);
    tabs.addTab(trString("Orquestar"), colour, orchestrateView.get(), false);
    tabs.addTab(trString("Melodía base"), colour, baseGenView.get(), false);
    tabs.addTab(trString("Estructura"), colour, structureView.get(), false);
    tabs.addTab(trString("Recetas"), colour, recipesView.get(), false);
    tabs.addTab(trString("Exportación"), colour, bounceView.get(), false);
    tabs.addTab(trString("Equilibrio"), colour, equilibrioView.get(), false);
    addAndMakeVisible(tabs);

    // The tabs reach each other only through these callbacks.
    baseGenView->onBaseMelodyChanged = [this] { orchestrateView->refreshRoll(); };
    structureView->onRefreshRoll = [this] { orchestrateView->refreshRoll(); };
    orchestrateView->onBaseMelodyChanged = [this] { baseGenView->showBaseMelody(); };
    structureView->onGenerate = [this] {
        if (orchestrateView->generateAction)
            orchestrateView->generateAction();
    };
    // The processor outlives this window, so this callback holds a pointer to the editor that the
    // destructor has to clear.
    processor.onUndoRestored = [this] { refreshAllViews(); };
    recipesView->onRecipeApplied = [this] { refreshAllViews(); };

    // Timer callbacks arrive on the message thread, so the first tick comes after this constructor
    // has finished and already sees the restored tab.
    tabWatcher.startTimer(400);

    // Read before the limits are set: setting them resizes the editor, which stores its size.
    const auto stored = processor.getEditorSettings();
    const int storedTab = stored.pestana;
    juce::Point<int> size { stored.ancho, stored.alto };
    const EditorSizeLimits limits;
    setResizable(true, true);
    setResizeLimits(limits.minWidth, limits.minHeight, limits.maxWidth, limits.maxHeight);
    // Within the resize limits; the standalone window also opens fully on screen, title bar included.
    juce::Rectangle<int> userArea;
    if (processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            userArea = display->userArea;
    size = fitEditorSize(size, userArea, assumedWindowFrame, limits);
    // A change of size calls resized() at once, which lays out the header and stores the fitted
    // size in place of the one read above.
    setSize(size.x, size.y);

    // A stored index outside the tabs is clamped, for example 9 to 5 and -3 to 0.
    tabs.setCurrentTabIndex(juce::jlimit(0, numTabs - 1, storedTab), true);

    // The language may have changed since the report was written (a new window applies it).
    processor.showReportInCurrentLanguage();
    refreshAllViews();
}

TessaranEditor::~TessaranEditor()
{
    // The timer and the processor's callbacks are cut off first, while the views they use are
    // still alive.
    tabWatcher.stopTimer();
    processor.onUndoRestored = nullptr;
    processor.onLearnedStyleChanged = nullptr;
    processor.onRecipesChanged = nullptr;
    // lookAndFeel is a member and is destroyed before the component base, which must not be left
    // pointing at it.
    setLookAndFeel(nullptr);
}

//==============================================================================
void TessaranEditor::paint(juce::Graphics& g)
{
    g.setImageResamplingQuality(juce::Graphics::mediumResamplingQuality);
    // Images are drawn with the opacity of the current colour, so an opaque one is set first.
    g.setColour(juce::Colours::white);
    const auto& background = lookAndFeel.getSkinImage(SkinImage::background);
    if (background.isValid())
        g.drawImage(background, getLocalBounds().toFloat());
    else
        g.fillAll(juce::Colour(tesscolours::tableBackground));

    g.setColour(juce::Colour(0xb00b0d12));
    g.fillRect(headerArea);

    // Without this the emblem would take the strip's alpha 0xb0 and come out at about 69 percent
    // opacity.
    g.setColour(juce::Colours::white);
    const auto& emblem = lookAndFeel.getSkinImage(SkinImage::emblem);
    if (emblem.isValid())
        g.drawImage(emblem, juce::Rectangle<int>(headerArea.getX() + 12, headerArea.getY() + 5, 34, 34).toFloat(),
                    juce::RectanglePlacement::centred);

    // The emblem ends at 12 + 34 = 46, so text starting at 56 leaves a 10-pixel gap. The width is
    // held at zero when titleRight falls left of that point.
    const int textX = headerArea.getX() + 56;
    const int textWidth = juce::jmax(0, titleRight - headerArea.getX() - 56);
    g.setColour(juce::Colour(tesscolours::headingText));
    // A narrow header makes the title smaller (down to the subtitle's 10.5 px) before it would cut it.
    const auto title = trString("Tessaran Sinfónico");
    // Measured at full size, then scaled in proportion: a title 200 wide in 150 pixels gets 19 *
    // 150 / 200 = 14.25. In 100 pixels the result 9.5 is raised to 10.5, and drawText shortens
    // what still does not fit with an ellipsis.
    const float fullWidth = tessFont(19.0f, juce::Font::bold).getStringWidthFloat(title);
    const float titleHeight = fullWidth > (float) textWidth && fullWidth > 0.0f
                                  ? juce::jmax(10.5f, 19.0f * (float) textWidth / fullWidth)
                                  : 19.0f;
    g.setFont(tessFont(titleHeight, juce::Font::bold));
    g.drawText(title, textX, headerArea.getY() + 4, textWidth, 22, juce::Justification::centredLeft, true);

    g.setFont(tessFont(10.5f));
    if (headerStatus.isNotEmpty())
    {
        g.setColour(juce::Colour(tesscolours::brightText));
        g.drawText(headerStatus, textX, headerArea.getY() + 25, textWidth, 14, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour(juce::Colour(tesscolours::mutedText));
        const auto subtitle = trString("Tessaran + Gravello · ") + juce::String(engine::numParts)
                              + trString(" instrumentos · exportación multitrack para DAW");
        g.drawText(subtitle, textX, headerArea.getY() + 25, textWidth, 14, juce::Justification::centredLeft, true);
    }

    g.setColour(juce::Colour(0x90c9a227));
    g.fillRect(headerArea.getX(), headerArea.getBottom() - 1, headerArea.getWidth(), 1);
}

void TessaranEditor::resized()
{
    // Also runs during construction, as soon as the editor gets a size, which is why the
    // constructor copies the stored settings beforehand.
    editEditorSettings(processor, [this](EditorSettings& settings) {
        settings.ancho = getWidth();
        settings.alto = getHeight();
    });

    const auto layout = layoutHeader(getLocalBounds());
    headerArea = layout.header;
    tabs.setBounds(layout.tabs);
    languageList.setBounds(layout.languageList);
    projectButton.setBounds(layout.projectButton);
    orchestrateView->abButton.setBounds(layout.abButton);
    orchestrateView->undoButton.setBounds(layout.undoButton);
    // Kept for paint(), which limits the title and the status text to this edge.
    titleRight = layout.titleRight;
    updateUndoButton(); // its text follows the button's width
}

//==============================================================================
int TessaranEditor::firstMidiFile(const juce::StringArray& files)
{
    for (int i = 0; i < files.size(); ++i)
        if (files[i].endsWithIgnoreCase(".mid") || files[i].endsWithIgnoreCase(".midi"))
            return i;
    return -1;
}

// One MIDI file among others is enough to accept the drag. A file dragged out of this window is
// accepted too, so that filesDropped() can explain why nothing happened.
bool TessaranEditor::isInterestedInFileDrag(const juce::StringArray& files) { return firstMidiFile(files) >= 0; }

void TessaranEditor::filesDropped(const juce::StringArray& files, int, int)
{
    // A file this window is dragging out, let go over the window itself, is no import.
    if (ownFileDrag::isOwn(files))
    {
        setStatus(trString("Soltado sobre la propia ventana: nada ha cambiado. Suéltalo sobre una pista del DAW."));
        return;
    }
    // When several MIDI files are dropped, the first in the list is imported and the rest are
    // ignored.
    const int index = firstMidiFile(files);
    if (index < 0)
    {
        setStatus(trString("Ningún archivo .mid o .midi entre los soltados"));
        return;
    }
    // A failed import leaves by this branch with a message and no view refreshed.
    if (! processor.importMidiAsMelody(juce::File(files[index])))
    {
        setStatus(trString("No se pudo importar el archivo soltado"));
        return;
    }

    int count = 0;
    {
        // The lock covers just the reading of the count and is released before the views are
        // refreshed.
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        count = (int) processor.melody.notes.size();
    }
    setStatus(trString("Archivo soltado: ") + juce::String(count) + trString(" notas"));
    // These two views are refreshed by hand because showTabChanged() does nothing for tabs 0 and
    // 1. The other four are filled again when their tab is next shown.
    orchestrateView->refreshRoll();
    baseGenView->showBaseMelody();
}

void TessaranEditor::setStatus(const juce::String& text)
{
    // The header copy is cleared by the next tab change, while the status line keeps its text
    // until something else replaces it.
    headerStatus = text;
    orchestrateView->statusLine.setText(text, juce::dontSendNotification);
    repaint(headerArea);
}

//==============================================================================
void TessaranEditor::refreshAllViews()
{
    orchestrateView->syncFromProcessor();
    baseGenView->showBaseMelody();
    structureView->rebuild();
    recipesView->refreshList();
    bounceView->refreshAll();
    equilibrioView->refreshAll();
    updateUndoButton();
}

void TessaranEditor::updateUndoButton()
{
    bool empty = true;
    juce::String label;
    {
        // The history and its label are read together under the lock, so they describe the same
        // moment. The button is changed after the lock is released.
        const TessaranProcessor::ScopedStateLock lock(processor.stateLock);
        empty = processor.undoSnapshots.empty();
        if (! empty)
            label = processor.getUndoLabel();
    }
    auto& button = orchestrateView->undoButton;
    button.setEnabled(! empty);
    const auto full = ! empty && label.isNotEmpty() ? trString("Deshacer: ") + label : trString("Deshacer");
    // The step's name when it fits the button (squeezed no more than the framework does), else
    // "Deshacer" alone; the tooltip always names the step.
    const auto font = button.getLookAndFeel().getTextButtonFont(button, button.getHeight());
    // The text room after the side indents. With a 120 x 26 button and a font height of 15, the
    // indent is the smaller of 9 and 2 + 26 / 4 = 8, which leaves 120 - 16 = 104.
    const int room = button.getWidth()
                     - 2
                           * juce::jmin(juce::roundToInt(font.getHeight() * 0.6f),
                                        2 + juce::jmin(button.getWidth(), button.getHeight()) / 4);
    // Text may be squeezed to 70 percent: in a room of 104, a label 140 wide needs 98 and fits,
    // while one 150 wide needs 105 and does not. A button without a width yet counts as fitting,
    // and resized() decides again once it has one.
    const bool fits = button.getWidth() <= 0 || font.getStringWidthFloat(full) * 0.7f <= (float) room;
    button.setButtonText(fits ? full : trString("Deshacer"));
    button.setTooltip(full);
}

void TessaranEditor::showProjectMenu()
{
    juce::PopupMenu menu;
    menu.addItem(1, trString("Guardar proyecto…"));
    menu.addItem(2, trString("Cargar proyecto…"));
    // The menu is asynchronous and the window may be closed while it is open, so the callback
    // checks that the editor still exists.
    juce::Component::SafePointer<TessaranEditor> self(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&projectButton), [self](int result) {
        if (self != nullptr)
            self->projectMenuChosen(result);
    });
}

void TessaranEditor::projectMenuChosen(int result)
{
    if (result != 1 && result != 2)
        return;
    auto& button = result == 1 ? orchestrateView->saveProjectButton : orchestrateView->loadProjectButton;
    // Calling an empty std::function would throw, so a button without an action is passed over.
    if (button.onClick)
        button.onClick();
}

void TessaranEditor::languageChanged()
{
    // The choice is only stored here. The running window keeps its texts until StoredLanguageFirst
    // applies the word for a new one.
    const juce::String word = languageWordForId(languageList.getSelectedId());
    writeLanguageSetting(languageFolder, word); // the message is shown whatever the outcome

    // Said in the newly chosen language, never through tr().
    const auto message = languageUsesEnglish(word)
                             ? juce::String("Close and reopen the window (or restart the app) to apply the language.")
                             : juce::String::fromUTF8("Cierra y vuelve a abrir la ventana (o reinicia la "
                                                      "aplicación) para aplicar el idioma.");
    // The tooltip keeps the advice available after another message has replaced it in the status
    // line.
    languageList.setTooltip(message);
    orchestrateView->statusLine.setText(message, juce::dontSendNotification);
}

void TessaranEditor::launchFileChooser(std::unique_ptr<juce::FileChooser> chooser, int flags,
                                       fileChooserKeeper::Callback callback, juce::Component* owner)
{
    fileChooserKeeper::launch(std::move(chooser), flags, std::move(callback), owner);
}

//==============================================================================
void TessaranEditor::showTabChanged(int index, bool fromAnotherTab)
{
    // An index of -1 means no tab is current, and it must not overwrite the stored one.
    if (index >= 0)
        editEditorSettings(processor, [index](EditorSettings& settings) { settings.pestana = index; });
    // The first tick after opening reports no earlier tab, so a status set before it is not wiped.
    if (fromAnotherTab && headerStatus.isNotEmpty())
    {
        headerStatus.clear();
        repaint(headerArea);
    }
    // Tabs 0 and 1 need no case: the callbacks wired in the constructor and filesDropped() refresh
    // them when the melody changes.
    switch (index)
    {
        case 2: structureView->rebuild(); break;
        case 3: recipesView->refreshList(); break;
        case 4: bounceView->refreshAll(); break;
        case 5: equilibrioView->refreshAll(); break;
        default: break;
    }
}

void TessaranEditor::TabWatcher::timerCallback()
{
    // The tab is polled, so a switch is noticed up to 400 ms late, and going away and back between
    // two ticks goes unseen.
    const int index = editor->tabs.getCurrentTabIndex();
    if (index != lastTab)
    {
        const bool fromAnotherTab = lastTab >= 0;
        lastTab = index;
        editor->showTabChanged(index, fromAnotherTab);
    }
    // Runs on each tick, tab change or not, because additions to the undo history are not
    // announced to the editor.
    editor->updateUndoButton();
}

// The caller takes ownership of the returned editor and must delete it before the processor it
// refers to.
juce::AudioProcessorEditor* createTessaranEditor(TessaranProcessor& processor) { return new TessaranEditor(processor); }
