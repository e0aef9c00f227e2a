#pragma once
/*  TessaranEditor::StructureView: tab 2, tr("Estructura"), of the editor.

    Edits the processor's edited form section by section: one row per section
    (name, bars, metre, tempo, key, level, dynamics, transposition, soloist,
    the chords of the last generation, move / duplicate / delete), a summary
    line, an optional help text and the actions "Aplicar y orquestar",
    "Volver a la forma predefinida", "Añadir sección" and "Mostrar ayuda".

    Every edit that really changes a section records one undo step first
    (repeats of one label within 900 ms merge). A row control never destroys
    its own row while its handler runs: the rebuild an edit asks for is posted
    to the message loop through a safe pointer and dropped when the view is
    gone. The view takes no lock: it fills its rows from the tab's controller
    (StructureController.h) and forwards every edit to it. The texts and form
    edits are the pure functions of StructureTexts.h.

    Created by TessaranEditor with the processor, which outlives it; message
    thread only.
*/
#include "editor/StructureController.h"
#include "editor/StructureTexts.h"
#include "editor/TessaranEditor.h"

#include <functional>
#include <memory>
#include <vector>

class TessaranEditor::StructureView : public juce::Component
{
public:
    explicit StructureView(TessaranProcessor& processor);
    ~StructureView() override;

    void resized() override;

    /** Rebuilds every row from the edited form, then the key items, the summary and the layout. */
    void rebuild();

    /** Set by the editor: the Orchestrate tab's roll refresh. */
    std::function<void()> onRefreshRoll;
    /** Set by the editor: the Orchestrate tab's generate action. */
    std::function<void()> onGenerate;

    //==============================================================================
    // Derived texts (read the processor, change nothing)
    void updateSummary();
    void updateRowKeys();
    int styleTempo() const;
    int workKeyPitchClass() const;
    static juce::String keyName(int pitchClass, int scaleType) { return structuretab::keyName(pitchClass, scaleType); }
    std::vector<structuretab::SectionChords> chordsBySection() const;
    static juce::String formatRepeatPattern(const juce::String& chords) { return structuretab::formatRepeatPattern(chords); }
    static juce::String helpText() { return structuretab::helpText(); }
    static structuretab::ColumnTable columnLayout(int a) { return structuretab::columnLayout(a); }

    //==============================================================================
    // Actions (the buttons and row controls call these)
    void changeBars(int section, int delta);
    void moveSection(int section, int direction);
    void duplicateSection(int section);
    void deleteSection(int section);
    void addSection();
    void sectionKeyChanged(int section, int id);
    void applyAndGenerate();
    void revertToPreset();
    void toggleHelp();

    /** One row's controls; children of the list. */
    struct Fila
    {
        juce::Label name, barsValue, levelCaption, dynCaption, transpCaption, soloCaption, chords;
        juce::TextButton minus { "-" }, plus { "+" }, up, down, duplicate, remove;
        juce::ComboBox level, transp, solo, dyn, tempo, meter, key;
        std::vector<int> tempoValues;
        int section = 0;
    };

    /** The component the viewport shows: one background stripe per row. */
    class Lista : public juce::Component
    {
    public:
        void paint(juce::Graphics& g) override;
        std::vector<juce::Rectangle<int>> stripes;
    };

    //==============================================================================
    // Parts (tests)
    int getNumRows() const noexcept { return static_cast<int>(rows.size()); }
    Fila& getRow(int index) { return *rows[static_cast<size_t>(index)]; }
    juce::Label& getSummaryLabel() noexcept { return summary; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    Lista& getList() noexcept { return list; }
    juce::TextButton& getApplyButton() noexcept { return applyButton; }
    juce::TextButton& getRevertButton() noexcept { return revertButton; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getHelpButton() noexcept { return helpButton; }
    juce::Label* getHeader(const juce::String& componentName);
    bool isHelpShown() const noexcept { return helpShown; }

private:
    /** The rebuild an edit asks for, posted to the message loop (a row never goes while its handler runs). */
    void rebuildLater();
    void fillRow(Fila& row, const engine::Seccion& section, const std::vector<structuretab::SectionChords>& chords);
    void wireRow(Fila& row);
    void layoutRows();

    bool helpShown = false;
    /** Every edit of the tab: it takes the state lock and writes the model. */
    StructureController controller;
    std::vector<std::unique_ptr<Fila>> rows;
    juce::GroupComponent sectionsGroup, helpGroup;
    juce::OwnedArray<juce::Label> headers;
    juce::Viewport viewport { "listaSecciones" };
    Lista list;
    juce::TextButton applyButton, revertButton, addButton, helpButton;
    juce::Label summary;
    juce::TextEditor helpEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StructureView)
};
