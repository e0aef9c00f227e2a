#pragma once
/*  The shared context of one performance pass: the time axis, the bar tables,
    the intensity curve, the guide line's phrases, the part articulation
    settings and the role plan, with the queries that the note pass
    (Performance.h) and the controller-lane writer (ControllerLanes.h) read.

    PerformanceContext   built once per applyPerformance call by
                         buildPerformanceContext; immutable afterwards
    Phrase               one phrase of the guide line (start, end, peak)

    Roles: 0 background, 1 normal, 2 lead. Families follow partFamily: 0
    strings, 1 winds and others, 2 brass, 3 percussion, 4 timpani, 5 harp,
    piano and celesta, 6 the guide.

    Pure values and const queries; safe from any thread.
*/
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/MusicRecords.h"

#include <vector>

namespace engine
{
/** Role codes of the role plan. */
enum PerformanceRole : int
{
    roleBackground = 0,
    roleNormal = 1,
    roleLead = 2
};

/** Instrument families as partFamily numbers them. */
enum PartFamilyCode : int
{
    familyStrings = 0,
    familyWinds = 1,
    familyBrass = 2,
    familyPercussion = 3,
    familyTimpani = 4,
    familyKeyboards = 5, ///< harp, piano and celesta
    familyGuide = 6
};

/** One phrase of the guide line: start and end tick (end exclusive) and the
    tick of its peak, start <= peak <= end. */
struct Phrase
{
    int start = 0;
    int end = 0;
    int peak = 0;

    bool operator==(const Phrase& o) const noexcept { return start == o.start && end == o.end && peak == o.peak; }
};

struct PerformanceContext
{
    int ppq = defaultPpq;
    FormTimeline timeline; ///< used only for its tempo at a tick
    BarGrid barGrid;
    std::vector<int> barDynamics;           ///< per bar: the section's dyn (0 auto, 1..6 pp..ff)
    std::vector<int> barSections;           ///< per bar: the section index
    std::vector<int> sectionEnds;           ///< per timeline entry: its end tick
    std::vector<double> intensity;          ///< per bar, 0..1
    std::vector<Phrase> phrases;            ///< in time order
    std::vector<int> articulationSettings;  ///< per part: 0 automatic or 1..7
    std::vector<std::vector<int>> rolePlan; ///< per part: role by section index

    /** Milliseconds as ticks at the local tempo: 0 for 0 ms, otherwise at
        least one tick in magnitude with the sign of ms, rounded to the
        nearest tick. */
    int msToTicks(int ms, int tick) const noexcept;

    /** The bar's intensity, moved towards the next bar's by the position in
        the bar; 0.5 without curve or bars; the last value past the curve. */
    double intensityAtTick(int tick) const noexcept;

    /** The phrase that holds the tick, or nullptr. */
    const Phrase* phraseAt(int tick) const noexcept;

    /** 0 outside phrases; rises from 0 at the start to 1 at the peak and
        falls to 0 at the end (half cosines). */
    double phraseArch(int tick) const noexcept;

    /** clamp(0.16 x phraseArch + intensityAtTick - 0.06, 0, 1). */
    double intensityShareAt(int tick) const noexcept;

    /** The dyn of the tick's bar; 0 when the table has no such bar. */
    int barDynamicsAt(int tick) const noexcept;

    /** The role of the part at the tick from the role plan; without a plan
        list for the part, lead for 11 (Violines I) and 16 (guide), else
        normal. */
    int roleAt(int part, int tick) const noexcept;

    /** A section end lies closer than an eighth of the tick's bar (at least
        one tick). */
    bool isNearSectionEnd(int tick) const noexcept;

    /** A phrase end within a sixteenth note (at least one tick), or
        isNearSectionEnd. */
    bool isPhraseOrSectionEnd(int tick) const noexcept;

    /** The part's articulation setting; 0 for a missing entry. */
    int articulationSetting(int part) const noexcept;

    /** The part's instrument family (partFamily). */
    static int familyOf(int part) noexcept;
};

/** The phrases of the guide line over the form: each section is cut into
    phrases of 4 bars from its first bar (a single bar left over joins the
    last phrase); the peak is the middle of the highest guide note inside the
    phrase (60 % of the phrase without notes), kept between a fifth and six
    sevenths of it. */
std::vector<Phrase> buildGuidePhrases(const Form& form, const BarGrid& grid, const NoteList& guide);

/** The context of one pass. ppq 480 when below 1, base tempo 112 when below
    1; numerator and denominator are the piece's default metre. `guide` is
    the guide line (score list 16) as it comes in. */
PerformanceContext buildPerformanceContext(const Form& form, const NoteList& guide, int ppq, int numerator, int baseTempo,
                                           int denominator, std::vector<int> articulationSettings,
                                           std::vector<std::vector<int>> rolePlan);

/** Nearest integer, halves away from zero, saturated to the int range. */
int roundToInt(double value) noexcept;
}
