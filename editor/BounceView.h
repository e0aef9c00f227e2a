#pragma once
/*  TessaranEditor::BounceView: tab 4, tr("Exportación"), of the editor.

    Edits the processor's bounce settings (long and short split, one channel,
    vibrato controller, pitch-bend tuning, layer track, keyswitch lead and
    length), and for one chosen part its technique keys, technique spans and
    note range, or for a percussion part the note of each hit; saves and loads
    the keyswitch map as a text file; and shows, always up to date, what the
    DAW export will hold: a summary and a table with one row per DAW track,
    warnings included. "Guardar como texto" writes the bounce guide into the
    export folder.

    The view keeps no export state and takes no lock: it fills its controls
    from the tab's controller (BounceController.h) and forwards every edit to
    it, which writes the processor after an undo step (only when the edit
    changes something); after every edit the view rebuilds the summary and the
    table from a fresh track plan. The counts and field rules are the pure
    functions of BounceTexts.h.

    Created by TessaranEditor with the processor, which outlives it; message
    thread only.
*/
#include "editor/StatusLine.h"
#include "editor/BounceController.h"
#include "editor/BounceTexts.h"
#include "editor/TessaranEditor.h"

#include <functional>
#include <memory>
#include <vector>

class TessaranEditor::BounceView : public juce::Component, public juce::TableListBoxModel
{
public:
    explicit BounceView(TessaranProcessor& processor);
    ~BounceView() override;

    void resized() override;

    // Table model
    int getNumRows() override;
    void paintRowBackground(juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;
    juce::String getCellTooltip(int row, int columnId) override;

    /** Reads the chosen part and rebuilds every field, the summary and the table. */
    void refreshAll();
    /** Rebuilds the summary, the table and the option controls from the processor. */
    void refreshSummary();
    /** The part the map editors work on. */
    int selectedPart() const;
    /** "Guardar como texto": the bounce guide into the export folder. */
    void writeBounceGuide();
    /** The same, once the user agreed to replace an existing file (tests call it directly). */
    void writeBounceGuideTo(const juce::File& file);

    //==============================================================================
    // Map editors
    struct TechniqueKeyRow
    {
        juce::TextEditor nameField, noteField;
    };
    struct SpanRow
    {
        juce::TextEditor barField;
        juce::ComboBox techniqueBox;
        juce::TextButton removeButton;
    };

    void rebuildTechniqueKeys();
    void editTechniqueNote(int row);
    void applyDefaultKeyswitches();
    void rebuildTechniqueSpans();
    void editSpan(int row);
    void removeSpan(int row);
    void addSpan();
    void showPartRange();
    void applyNoteRange(bool highBound);
    void mapInfoText();
    void saveKeyMapTo(const juce::File& chosen);
    void loadKeyMapFrom(const juce::File& chosen);

    //==============================================================================
    // Parts (tests)
    juce::ComboBox& getPartBox() noexcept { return partBox; }
    juce::ToggleButton& getSplitToggle() noexcept { return splitToggle; }
    juce::ToggleButton& getOneChannelToggle() noexcept { return oneChannelToggle; }
    juce::ToggleButton& getVibratoToggle() noexcept { return vibratoToggle; }
    juce::ToggleButton& getBendToggle() noexcept { return bendToggle; }
    juce::ToggleButton& getCapaToggle() noexcept { return capaToggle; }
    juce::TextEditor& getVibratoField() noexcept { return vibratoCcField; }
    juce::TextEditor& getBendField() noexcept { return bendRangeField; }
    juce::TextEditor& getLeadField() noexcept { return leadField; }
    juce::TextEditor& getDurField() noexcept { return durField; }
    juce::TextEditor& getRangeLowField() noexcept { return rangeLowField; }
    juce::TextEditor& getRangeHighField() noexcept { return rangeHighField; }
    juce::TextEditor& getSummaryText() noexcept { return summaryText; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::Label& getMapInfoLabel() noexcept { return mapInfoLabel; }
    juce::TableListBox& getTrackTable() noexcept { return trackTable; }
    juce::TextButton& getDefaultKeysButton() noexcept { return defaultKeysButton; }
    juce::TextButton& getAddSpanButton() noexcept { return addSpanButton; }
    juce::GroupComponent& getTechniquesGroup() noexcept { return techniquesGroup; }
    juce::GroupComponent& getSpansGroup() noexcept { return spansGroup; }
    int getNumKeyRows() const noexcept { return keyRows.size(); }
    TechniqueKeyRow& getKeyRow(int i) { return *keyRows[i]; }
    int getNumSpanRows() const noexcept { return spanRows.size(); }
    SpanRow& getSpanRow(int i) { return *spanRows[i]; }
    const std::vector<BounceGuideRow>& getGuideRows() const noexcept { return guideRows; }

private:
    // Builders, called once by the constructor: texts, fonts, items and tooltips of each group,
    // the track table's columns, and the handlers.
    void buildOptionControls(bool split, bool oneChannel);
    void buildPartControls();
    void buildSummaryControls();
    void buildButtonsAndGroups();
    void setTooltips();
    void buildTrackTable();
    void connectHandlers();

    void partChosen();
    void toggleClicked(juce::ToggleButton& toggle);
    void vibratoFieldCommitted();
    void bendFieldCommitted();
    /** A typed vibrato controller or bend range, through the controller. */
    void optionFieldCommitted(juce::TextEditor& field, BounceController::Option option);
    void leadOrDurCommitted(bool lead);
    void layoutOptions(juce::Rectangle<int> content, bool narrow);
    void layoutPart(juce::Rectangle<int> group);
    bool isPercussionPart() const;
    /** Runs `work` once the running handler has returned (a rebuild may destroy the row whose
        handler asked for it); nothing when the view has gone by then. */
    void afterHandler(std::function<void(BounceView&)> work);
    /** Attaches a commit handler to Return and to losing the keyboard focus. */
    static void onCommit(juce::TextEditor& field, std::function<void()> handler);

    /** Every edit of the tab: it takes the state lock and writes the model. */
    BounceController controller;
    int currentPart = 10;
    juce::OwnedArray<TechniqueKeyRow> keyRows;
    juce::OwnedArray<SpanRow> spanRows;
    juce::ComboBox partBox;
    juce::ToggleButton splitToggle, oneChannelToggle, vibratoToggle, bendToggle, capaToggle;
    juce::TextEditor vibratoCcField, bendRangeField;
    juce::Label semitonesLabel;
    juce::TextEditor leadField, durField;
    juce::Label leadLabel, durLabel, mapLabel;
    juce::Label noSpansHint;
    juce::Label rangeLabel, rangeToLabel;
    juce::TextEditor rangeLowField, rangeHighField;
    juce::TextButton addSpanButton, defaultKeysButton, guideButton, saveMapButton, loadMapButton;
    /** The outcome of the tab's actions (file paths among them): wrapped into its row, the
        whole text as its tooltip. */
    StatusLine statusLabel;
    juce::Label mapInfoLabel;
    juce::GroupComponent optionsGroup, partGroup, techniquesGroup, spansGroup, summaryGroup;
    juce::TextEditor summaryText;
    juce::TableListBox trackTable;
    std::vector<BounceGuideRow> guideRows;
    bool updating = false;
    /** Every control lies on `content`, which `scroller` shows and scrolls when the tab is short. */
    juce::Component content;
    juce::Viewport scroller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BounceView)
};
