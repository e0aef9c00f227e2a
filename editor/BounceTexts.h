#pragma once
/*  The Export tab's counts, field rules, span-list edits and range checks, as
    pure functions, so the tab's behaviour is tested without a window.

    Any thread; no state.
*/
#include "engine/Catalogues.h"
#include "export/BounceSettings.h"
#include "export/DawTrackPlan.h"
#include "export/PercussionMap.h"
#include "export/Techniques.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace bouncetab
{
//==============================================================================
// Summary

struct TrackCounts
{
    int tracks = 0, layers = 0, layerNotes = 0, divided = 0, warnings = 0, keyswitches = 0;
};

/** Counts over the plan: layer tracks and their notes; divided tracks (not layers, named
    with "("); warnings (identical warnings of one track once); keyswitch notes
    (articulation byte 0). */
TrackCounts countTracks(const std::vector<DawTrack>& tracks);

/** "N pistas, K keyswitches" and the optional pieces, translated. */
juce::String summaryLine(const TrackCounts& counts, bool oneChannel);

/** The guide header without its first line and without blank lines. */
juce::String headerWithoutFirstLine(const std::string& header);

//==============================================================================
// Option fields

/** The leading integer of a text (blanks and a sign allowed), 0 without digits. */
int fieldInt(const juce::String& text);

/** The controller stored when the vibrato toggle is switched: the field's number up to 127,
    21 without one, 0 when switched off. */
int vibratoForToggle(bool on, const juce::String& field);
/** The pitch-bend range stored when the tuning toggle is switched: up to 24, 2 without one,
    0 when switched off. */
int bendForToggle(bool on, const juce::String& field);
/** A typed vibrato controller or bend range: its value when inside 1..limit, else -1 (refused). */
int acceptedFieldValue(const juce::String& field, int limit);
/** A typed keyswitch lead or length, clamped to 1..240. */
int leadOrLength(const juce::String& field);

//==============================================================================
// Technique spans (kept in ascending bar order)

void sortSpans(TramoList& spans);
/** The span "+ tramo" appends: 4 bars after the last stored one (bar 0 for none), technique 2. */
Tramo nextSpan(const TramoList& spans);
/** Row k's bar text and technique id applied to stored span k, then sorted again; false when
    k is outside the list. */
bool editSpan(TramoList& spans, int k, const juce::String& barText, int techniqueId);
/** Removes the span row k shows (row order = sorted order); false when there is none. */
bool removeSpan(TramoList& spans, int k);

//==============================================================================
// Note range of a part

enum class RangeOutcome
{
    notANote,  // the text is no note: refused
    inverted,  // the effective low bound lies above the high one: refused
    unchanged, // nothing to store
    stored,    // stored, at least an octave wide
    narrow     // stored, narrower than an octave
};

struct RangeEdit
{
    RangeOutcome outcome = RangeOutcome::unchanged;
    engine::Rango candidate;
};

/** The range `stored` of `part` with one bound replaced by the typed text (empty = the
    template's bound). */
RangeEdit applyRangeBound(int part, const engine::Rango& stored, const juce::String& text, bool highBound);

/** The sentence that reports a range edit; empty for unchanged. `text` is the typed text. */
juce::String rangeMessage(RangeOutcome outcome, const juce::String& text);

//==============================================================================
// Percussion notes

/** The note a hit takes for a typed text: the text's note, or the hit's default note when the
    text is empty or no note. */
int percussionNoteFor(int part, int hit, const juce::String& text);

/** The map after hit `hit` of `part` took `note`; a note another hit of the instrument already
    has moves on to a free one (as a loaded map does), so two hit kinds never merge. */
MapaPercusion withPercussionNote(const MapaPercusion& map, int part, int hit, int note);

/** The notes under the percussion editor: collisions of the part's hits, the map's role,
    and the map's state. */
juce::String mapInfoText(int part, const MapaPercusion& map, bool mapUnreadable, int corrections);
}
