#pragma once
/*  BounceController: the actions of the Export tab, over the processor.

    Every edit of the tab (BounceView.h) calls one of these: the options for all
    tracks (split, one channel, vibrato controller, pitch-bend tuning, layer track,
    keyswitch lead and length), and for one part its technique keys, technique
    spans and note range, or for a percussion part the note of each hit; the
    keyswitch map file and the bounce guide. Each takes the state lock, records
    its undo step only when the edit changes something, writes the processor and
    returns what it did and the sentence for the tab's status line. The reads the
    view fills its controls from (the chosen part, a copy of the settings, the
    summary and the table rows) are here too, taken under the same lock.

    The controller never touches a component, so every edit and its sentence is
    checked without a window. The counts and field rules are the pure functions
    of BounceTexts.h.

    Owned by the view; the processor outlives both. Message thread only.
*/
#include "processor/ActionOutcome.h"
#include "editor/BounceTexts.h"
#include "processor/TessaranProcessor.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

//==============================================================================
/** What an edit of the Export tab did. */
struct BounceEdit
{
    bool changed = false;     // the model changed, after its undo step
    bool refused = false;     // nothing to do: the text was refused or the row is gone
    std::optional<int> shown; // the value the edited field shows now (a note: -1 none); none: as it is
    juce::String status;      // the sentence for the status line (empty: left as it is)
};

//==============================================================================
class BounceController
{
public:
    explicit BounceController(TessaranProcessor& p) : processor(p) {}

    TessaranProcessor& getProcessor() noexcept { return processor; }

    //==============================================================================
    // Reads
    /** The part the project holds for the map editors, 0..35. */
    int storedPart() const;
    /** The part the map editors work on for a chosen `part`: within the stored lists. */
    int effectivePart(int part) const;
    static bool isPercussion(int part) noexcept;
    /** A copy of the bounce settings. */
    BounceSettings settings() const;

    struct Summary
    {
        juce::String text; // the count line and the guide's header
        std::vector<BounceGuideRow> rows;
        BounceSettings settings;
    };
    /** The summary and the table rows from a fresh track plan. */
    Summary summary() const;

    /** The rows of the key editor: the techniques and their keys, or for a percussion part
        its hits and their notes. */
    std::vector<Technique> keyEntries(int part) const;
    /** The part's techniques (the span rows' choices). */
    TechniqueList techniques(int part) const;
    /** The part's spans, sorted; none for a percussion part. */
    TramoList spans(int part) const;
    /** The part's stored range (-1: the template's). */
    engine::Rango storedRange(int part) const;
    /** The notes under the percussion map editor. */
    juce::String mapInfo(int part) const;

    //==============================================================================
    // Edits
    /** Stores the chosen part, clamped to 0..35; returns it. */
    int choosePart(int part);

    enum class Option
    {
        split,
        oneChannel,
        vibrato,
        bend,
        capa
    };
    /** A toggle: `fieldText` is the vibrato or bend field's text, for those two. */
    void setOption(Option option, bool on, const juce::String& fieldText = {});
    /** A typed vibrato controller (limit 127) or bend range (limit 24): stored when inside
        1..limit and different; refused outside. */
    BounceEdit setOptionValue(Option option, const juce::String& text);
    /** A typed keyswitch lead or length; unchanged shows the stored value. */
    BounceEdit setLeadOrLength(bool lead, const juce::String& text);

    /** The key of technique `k` (a pitched part) or the note of hit `k` (a percussion part). */
    BounceEdit setTechniqueNote(int part, int k, const juce::String& text);
    /** The five techniques on C-1..E-1; unchanged when they are there already. */
    BounceEdit applyDefaultKeyswitches(int part);

    /** Span `k` of the sorted list from a bar text and a technique id; not changed when the
        edit ends where it began (the rows show the stored spans again). */
    BounceEdit editSpan(int part, int k, const juce::String& barText, int techniqueId);
    BounceEdit removeSpan(int part, int k);
    BounceEdit addSpan(int part);

    /** A typed bound of the part's range; the status says why a bound was refused or narrowed. */
    BounceEdit applyNoteRange(int part, bool highBound, const juce::String& text);

    //==============================================================================
    // Files
    /** The bounce guide's file in the export folder. */
    juce::File bounceGuideFile() const { return processor.bounceGuideFile(); }
    ActionOutcome writeBounceGuide(const juce::File& file);
    /** Writes the map (".txt" appended when missing); nothing for an empty file. */
    ActionOutcome saveKeyMap(const juce::File& chosen);
    /** Reads a map; ok when it changed the model; nothing for an empty file. */
    ActionOutcome loadKeyMap(const juce::File& chosen);

private:
    TessaranProcessor& processor;
};
