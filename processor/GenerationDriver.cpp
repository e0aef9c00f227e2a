/*
 * Turns a melody and the current settings into a finished score. generate refuses a melody of
 * fewer than four notes, pushes an undo step and calls runGeneration, which gathers the
 * processor's state into GenerationInputs, hands it with a seed to computeGeneration and passes
 * the outcome to finishGeneration. computeGeneration reads no processor member; its passes edit
 * one score in turn, so their order matters: imported tracks are placed before ducking and section
 * removal, and range folding precedes the performance pass. generate, runGeneration,
 * captureGenerationInputs and getRangos each take stateLock, and their nested calls rely on
 * juce::CriticalSection being re-entrant.
 */
#include "processor/GenerationDriver.h"

#include "engine/Arranger.h"
#include "engine/Evaluation.h"
#include "engine/FormTimeline.h"
#include "engine/KeyDetection.h"
#include "engine/Metre.h"
#include "engine/Performance.h"
#include "engine/RangeFolding.h"
#include "engine/RepeatedNotes.h"
#include "engine/Scales.h"
#include "processor/GenerationFinishing.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

using namespace tessaran;

namespace tessaran
{
//==============================================================================
// The driver's passes

int clampPresetIndex(int structure, int presetCount) noexcept
{
    int s = structure;
    if (s > presetCount - 1)
        s = presetCount - 1;
    // The lower bound is applied last, so a count of 0 gives 0 and not -1.
    if (s < 0)
        s = 0;
    return s;
}

// The same seed, style and preset give the same draws. u1 must be drawn before u2: swapping them
// would change the length and tempo that a given seed stands for.
GenerationDraws drawGenerationLength(std::int32_t seed, int style, int presetIndex)
{
    GenerationDraws d;
    juce::Random random(static_cast<juce::int64>(seed));
    d.u1 = random.nextDouble();
    d.u2 = random.nextDouble();

    const double f = engine::styleLengthFactor(style) * engine::formBaseSeconds(presetIndex);
    // u1 lies in [0, 1), so the factor runs from 0.7 to just under 1.3; 0.5 gives exactly the base
    // length.
    d.lengthSeconds = (d.u1 * 0.6 + 0.7) * f;
    const auto range = engine::styleTempoRange(style);
    // The + 1 makes the upper tempo reachable: for 80 to 100, a u2 of 0.99 gives 80 + int(20.79) =
    // 100.
    d.tempo = range.first + static_cast<int>(d.u2 * static_cast<double>(range.second - range.first + 1));
    // Adding 0.5 before the cut rounds to the nearest bar: tempo 120 over 101 seconds gives 50.5 +
    // 0.5, so 51 bars. The limits of 16 and 160 then change the bars only; lengthSeconds keeps its
    // drawn value.
    const int bars = static_cast<int>(static_cast<double>(d.tempo) * d.lengthSeconds / 240.0 + 0.5);
    d.bars = std::max(16, std::min(160, bars));
    return d;
}

// An edited form with sections wins over the preset and keeps its own bar counts and soloists, so
// neither bars nor style affects it; its values are only brought into range. A preset is scaled to
// the drawn bars and then given the soloists of styles 12 to 14.
engine::Form prepareGenerationForm(const engine::Form& preset, int bars, bool useEdited, const engine::Form& edited, int style)
{
    if (useEdited && ! edited.sections.empty())
    {
        engine::Form form = edited;
        for (auto& s : form.sections)
        {
            s.bars = std::max(1, s.bars);
            s.intensity = std::clamp(s.intensity, 0, 2);
            s.transp = std::clamp(s.transp, -12, 12);
            // -1 stands for no soloist; allowedPartsForSection tests for solo >= 0 and would
            // otherwise allow a part that does not exist.
            if (s.solo < 0 || s.solo >= engine::numParts)
                s.solo = -1;
        }
        return form;
    }

    engine::Form form = engine::scaleFormToBars(preset, bars);
    static const int soloCycle[8] = { 0, 11, 13, 14, 2, 4, 5, 9 };
    // Style 14 gives every section a soloist and starts the cycle again at section 8. Style 13
    // sets sections 1, 4, 7 and 10 to parts 12, 11, 14 and 13. Style 12 sets sections 2, 6, 10 and
    // so on to part 0. Sections not touched here keep the preset's soloist.
    for (size_t i = 0; i < form.sections.size(); ++i)
    {
        auto& s = form.sections[i];
        if (style == 14)
            s.solo = soloCycle[i % 8];
        else if (style == 13 && i % 3 == 1)
            s.solo = static_cast<int>(i % 4) + 11;
        else if (style == 12 && i % 4 == 2)
            s.solo = 0;
    }
    return form;
}

// Gives three copies of the score: one unchanged, one with some parts thinned and one with some
// parts emptied. Both edits only remove notes, so no new clash can arise, and a part the score
// does not have is skipped.
std::array<engine::Score, 3> makeTextureVariants(const engine::Score& score)
{
    std::array<engine::Score, 3> v { score, score, score };

    for (int p : { 1, 2, 5, 6, 7, 9, 10, 13, 14 })
    {
        if (p >= static_cast<int>(score.size()))
            continue;
        auto& notes = v[variantThinned][static_cast<size_t>(p)];
        engine::NoteList kept;
        kept.reserve(notes.size());
        // Drops the second note of each group of three by list position, not by time: of notes 0
        // to 6, notes 1 and 4 go.
        for (size_t i = 0; i < notes.size(); ++i)
            if (i % 3 != 1)
                kept.push_back(notes[i]);
        notes = std::move(kept);
    }

    for (int p : { 0, 3, 4, 7, 8, 10, 12, 13, 14 })
        if (p < static_cast<int>(score.size()))
            v[variantReduced][static_cast<size_t>(p)].clear();
    return v;
}

// Targets 0 and 2 force a variant whatever the totals are. Target 1 weighs full against reduced,
// and any other value lets all three compete. Full wins its ties, while thinned wins a tie with
// reduced: totals of 70, 75 and 75 choose thinned, three equal totals choose full.
int chooseTextureVariant(int textureTarget, double fullTotal, double thinnedTotal, double reducedTotal) noexcept
{
    const int balanced = reducedTotal > fullTotal ? variantReduced : variantFull;
    switch (textureTarget)
    {
        case 0: return variantThinned;
        case 1: return balanced;
        case 2: return variantFull;
        default:
            if (thinnedTotal > fullTotal && thinnedTotal >= reducedTotal)
                return variantThinned;
            return balanced;
    }
}

// Ends are exclusive, so a note from 0 to 480 does not overlap one that starts at 480. The sums
// are made in long long so that a late start plus a long duration cannot overflow.
bool notesOverlap(const engine::Note& a, const engine::Note& b) noexcept
{
    return static_cast<long long>(a.start) < static_cast<long long>(b.start) + b.duration
           && static_cast<long long>(b.start) < static_cast<long long>(a.start) + a.duration;
}

// These parts are left out of the ducking in duckUnderGuide: part 11 in every style, part 5 in
// style 9 only.
bool isGuideDoublingPartOf(int part, int style) noexcept { return part == 11 || (part == 5 && style == 9); }

namespace
{
bool hasGuide(const engine::Score& score)
{
    // The size is tested first, as a score may have too few parts to index the guide.
    return static_cast<int>(score.size()) > engine::guidePart && ! score[engine::guidePart].empty();
}

bool isPercussion(int part) noexcept { return part >= engine::firstPercussionPart && part < engine::numParts; }

// The second argument is the answer for a part that has no row in the table.
std::pair<int, int> catalogueRange(int part, std::pair<int, int> withoutRow) noexcept
{
    if (part >= 0 && part < engine::numParts)
        return { engine::partTable[part].low, engine::partTable[part].high };
    return withoutRow;
}

long long endOf(const engine::Note& n) noexcept { return static_cast<long long>(n.start) + n.duration; }

/** The guide notes that overlap a note, visited in list order without a scan
    of the whole line: the guide is ordered by start, and the running latest
    end tells from which note on an overlap is possible. A guide that is not
    ordered is scanned whole. */
class GuideOverlaps
{
public:
    explicit GuideOverlaps(const engine::NoteList& guideNotes) : guide(guideNotes)
    {
        ordered = std::is_sorted(guide.begin(), guide.end(),
                                 [](const engine::Note& a, const engine::Note& b) { return a.start < b.start; });
        latestEnd.reserve(guide.size());
        long long latest = LLONG_MIN;
        for (const auto& g : guide)
        {
            latest = std::max(latest, endOf(g));
            latestEnd.push_back(latest);
        }
    }

    /** Calls visit(guide note) for each guide note overlapping `note`, in list
        order, until visit returns false. */
    template <typename Visit>
    void forEach(const engine::Note& note, Visit visit) const
    {
        std::size_t i = 0;
        // latestEnd never falls, so a binary search finds the first note from which an overlap is
        // possible. Guide notes 0-100, 50-400 and 120-150 give 100, 400, 400; for a note starting
        // at 200 the scan begins at index 1, and notesOverlap then refuses index 2.
        if (ordered)
            i = static_cast<std::size_t>(std::upper_bound(latestEnd.begin(), latestEnd.end(), static_cast<long long>(note.start))
                                         - latestEnd.begin());
        const long long noteEnd = endOf(note);
        for (; i < guide.size(); ++i)
        {
            const auto& g = guide[i];
            // In an ordered guide all later notes start at least this late, so none of them can
            // overlap.
            if (ordered && g.start >= noteEnd)
                break;
            if (notesOverlap(note, g) && ! visit(g))
                break;
        }
    }

private:
    // Held by reference: the guide must outlive this object and stay unchanged, or latestEnd no
    // longer matches it.
    const engine::NoteList& guide;
    std::vector<long long> latestEnd;
    bool ordered = false;
};
}

// Gives each track that has notes one silent part from 17 to 23, in ascending order, and returns
// the parts used so that the section pass can keep them. Tracks left over when the free parts run
// out are not placed. A score without part 23 takes none.
std::vector<int> placeImportedTracks(engine::Score& score, const std::vector<engine::ImportedPart>& tracks)
{
    std::vector<int> placed;
    if (tracks.empty() || score.size() <= 23)
        return placed;

    // Only the further pitched parts that the arrangement left silent take a track.
    std::vector<int> freeParts;
    for (int p = 17; p <= 23 && p < static_cast<int>(score.size()); ++p)
        if (score[static_cast<size_t>(p)].empty())
            freeParts.push_back(p);

    size_t nextFree = 0;
    for (const auto& track : tracks)
    {
        if (nextFree >= freeParts.size())
            break;
        // An empty track is passed over before nextFree moves, so it uses up no part.
        if (track.notes.empty())
            continue;

        int lo = track.notes.front().pitch, hi = lo;
        for (const auto& n : track.notes)
        {
            lo = std::min(lo, n.pitch);
            hi = std::max(hi, n.pitch);
        }
        const int target = freeParts[nextFree++];
        const auto range = catalogueRange(target, { 36, 96 });

        // The whole track moves by octaves, which keeps its intervals. For a range of 36 to 96, a
        // track spanning 30 to 50 moves up 12 to 42 to 62. The second loop looks at the top note
        // after the first shift, so a track too wide for the range favours its top; what still
        // lies outside is left to the later range folding.
        int w = 0;
        while (lo + w < range.first && lo + w + 12 <= range.second)
            w += 12;
        while (hi + w > range.second && hi + w - 12 >= range.first)
            w -= 12;

        auto& part = score[static_cast<size_t>(target)];
        for (const auto& n : track.notes)
        {
            engine::Note placedNote = n;
            placedNote.pitch = std::clamp(n.pitch + w, 1, 127);
            placedNote.velocity = std::clamp(n.velocity, 24, 127);
            placedNote.part = target;
            part.push_back(placedNote);
        }
        // Restores start order when the track was not sorted; notes with equal starts keep the
        // track's order.
        std::stable_sort(part.begin(), part.end(),
                         [](const engine::Note& a, const engine::Note& b) { return a.start < b.start; });
        placed.push_back(target);
    }
    return placed;
}

// Lowers to 78 percent each note that sounds together with a guide note, with a floor of 24:
// velocity 100 becomes 78, and 30 becomes 24 instead of 23. The guide itself is skipped, so the
// list that GuideOverlaps refers to does not change.
void duckUnderGuide(engine::Score& score, int style)
{
    if (! hasGuide(score))
        return;
    const GuideOverlaps overlaps(score[engine::guidePart]);

    for (int p = 0; p < static_cast<int>(score.size()); ++p)
    {
        if (p == engine::guidePart || isGuideDoublingPartOf(p, style))
            continue;
        for (auto& note : score[static_cast<size_t>(p)])
        {
            bool under = false;
            overlaps.forEach(note, [&under](const engine::Note&) {
                under = true;
                // One overlap is enough, so the visit stops and a note is lowered once however
                // many guide notes it meets.
                return false;
            });
            if (under)
                note.velocity = std::max(static_cast<int>(note.velocity * 0.78), 24);
        }
    }
}

// The result is sorted and free of duplicates, which removePartsPerSection needs for its binary
// search. A soloist replaces the style's or section's set with just that part and the guide.
// Intensity counts only outside styles 12 to 14.
std::vector<int> allowedPartsForSection(int style, int sectionIndex, const engine::Seccion& section,
                                        const std::vector<int>& placedImportedParts)
{
    std::vector<int> allowed;
    auto addRange = [&allowed](int first, int last) {
        for (int p = first; p <= last; ++p)
            allowed.push_back(p);
    };

    if (style == 12 || style == 13 || style == 14)
    {
        if (section.solo >= 0)
            allowed = { section.solo, engine::guidePart };
        else if (style == 12)
            allowed = { 0, 1, 2, 3, 9, 10, 11, 12, 13, 14, 16 };
        else if (style == 13)
            allowed = { 11, 12, 13, 14, 16 };
        else
            allowed = { 9, 10, 16 };
    }
    else
    {
        // C++ keeps the sign in a remainder, so the extra + 4 maps an index of -1 to 3 rather than
        // to a negative case.
        switch (((sectionIndex % 4) + 4) % 4)
        {
            case 0: addRange(8, 16); break;
            case 1:
                addRange(0, 3);
                addRange(8, 16);
                break;
            case 2:
                addRange(0, 5);
                addRange(9, 18);
                break;
            default:
                addRange(0, 19);
                allowed.push_back(23);
                break;
        }
        addRange(24, 35);
        // The quietest sections discard the set chosen by position. The soloist test comes after
        // this one, so a soloist wins at low intensity too.
        if (section.intensity <= 0)
        {
            allowed.clear();
            addRange(9, 16);
            if (engine::isBandStyle(style))
                addRange(24, 35);
        }
        if (section.solo >= 0)
            allowed = { section.solo, engine::guidePart };
    }

    // The imported tracks stay in every section, in every style.
    allowed.insert(allowed.end(), placedImportedParts.begin(), placedImportedParts.end());
    std::sort(allowed.begin(), allowed.end());
    allowed.erase(std::unique(allowed.begin(), allowed.end()), allowed.end());
    return allowed;
}

// Empties, section by section, the parts that allowedPartsForSection leaves out. A section with
// fewer than 1 bar counts as 1, so sections of 4 and 8 bars cover bars 0-3 and 4-11.
void removePartsPerSection(engine::Score& score, const engine::Form& form, int style, int ppq, int numerator, int denominator,
                           const std::vector<int>& placedImportedParts)
{
    const engine::BarGrid grid = engine::buildBarGrid(form, ppq, numerator, denominator);
    int firstBar = 0;
    for (size_t i = 0; i < form.sections.size(); ++i)
    {
        const auto& section = form.sections[i];
        const int bars = std::max(1, section.bars);
        const int spanStart = grid.barStart(firstBar);
        const int spanEnd = grid.barStart(firstBar + bars);
        firstBar += bars;

        const auto allowed = allowedPartsForSection(style, static_cast<int>(i), section, placedImportedParts);
        for (int p = 0; p < static_cast<int>(score.size()); ++p)
        {
            if (std::binary_search(allowed.begin(), allowed.end(), p))
                continue;
            auto& notes = score[static_cast<size_t>(p)];
            // Only the start decides: a note that begins in the section before and rings into this
            // one stays whole, and one starting exactly on spanEnd belongs to the next section.
            notes.erase(
                std::remove_if(notes.begin(), notes.end(),
                               [spanStart, spanEnd](const engine::Note& n) { return n.start >= spanStart && n.start < spanEnd; }),
                notes.end());
        }
    }
}
} // namespace tessaran

//==============================================================================
// The processor's driver

bool TessaranProcessor::isGuideDoublingPart(int part) const { return isGuideDoublingPartOf(part, generationSettings.style); }

// Returns a copy made under the lock, so the caller can read it after the lock is released.
std::vector<engine::Rango> TessaranProcessor::getRangos() const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    std::vector<engine::Rango> ranges;
    ranges.reserve(bounceSettings.rangos.size());
    for (const auto& r : bounceSettings.rangos)
        ranges.push_back(r);
    return ranges;
}

// The melody is checked first so that a refused call pushes no undo step and leaves the variations
// alone. Passing 0 to runGeneration asks for a seed from the clock.
bool TessaranProcessor::generate()
{
    const ScopedStateLock lock(stateLock);
    if (melody.notes.size() < 4)
        return false;

    storeResultAsA();
    pushUndo(trString("generación"), false);
    clearVariations();

    return runGeneration(0);
}

namespace tessaran
{
// Any seed but 0 is used as given and so repeats its draws; 0 takes the low 32 bits of the time in
// milliseconds, which may come out negative.
std::int32_t generationSeed(int seed) noexcept
{
    return seed != 0 ? static_cast<std::int32_t>(seed)
                     : static_cast<std::int32_t>(static_cast<std::uint32_t>(juce::Time::currentTimeMillis()));
}

GenerationOutcome computeGeneration(const GenerationInputs& in, std::int32_t seed)
{
    GenerationOutcome out;
    GenerationRun& run = out.run;
    const engine::Melody& melody = in.melody;
    const int style = in.style;
    run.seed = seed;
    run.ppq = melody.ppq;
    run.numerator = melody.timeNum;
    run.denominator = melody.timeDen;
    run.ticksPerBar = engine::ticksPerBar(melody.ppq, melody.timeNum, melody.timeDen);
    run.ranges = in.ranges;

    // 2. Preset form; 3. random source; 4. length, tempo and bars.
    const auto presets = engine::formPresets();
    const int presetIndex = clampPresetIndex(in.structure, static_cast<int>(presets.size()));
    const GenerationDraws draws = drawGenerationLength(run.seed, style, presetIndex);
    out.tempo = draws.tempo;

    // 5. and 6. The scaled preset or the edited form, soloists.
    run.form = prepareGenerationForm(presets[static_cast<size_t>(presetIndex)], draws.bars, in.formEditActive, in.formEdit,
                                     style);

    // 7. The section scales.
    for (size_t i = 0; i < run.form.sections.size(); ++i)
        out.escalasObra.push_back(run.form.scaleForSection(static_cast<int>(i), melody.scale));

    // 8. Key.
    run.key = melody.root >= 0 ? melody.root : engine::detectKey(melody.notes);

    // 9. Timeline.
    const engine::Metre metre = engine::normaliseDefaultMetre(melody.timeNum, melody.timeDen);
    out.timeline = engine::buildFormTimeline(run.form, out.tempo, metre.numerator, metre.denominator, melody.ppq, run.key,
                                             engine::isMinorScale(melody.scale));

    // 10. Harmony; 11. arrangement.
    run.chords = engine::buildChordProgression(melody, style, run.key, run.form);
    engine::Score score = engine::arrangeScore(melody, run.chords, style, run.key, run.form, in.percussionMap, run.ranges);

    // 12. The style's own ensemble.
    if (! in.fullOrchestra)
    {
        // The ensemble list has to be sorted for the binary search. The guide and the percussion
        // stay whether or not the style lists them.
        const auto ensemble = engine::styleEnsemble(style);
        for (int p = 0; p < static_cast<int>(score.size()); ++p)
        {
            if (p == engine::guidePart || isPercussion(p))
                continue;
            if (! std::binary_search(ensemble.begin(), ensemble.end(), p))
                score[static_cast<size_t>(p)].clear();
        }
    }

    // 13. and 14. Texture variants and the choice by the texture target.
    {
        auto variants = makeTextureVariants(score);
        double totals[3];
        // The index doubles as the argument order of chooseTextureVariant, so the variant
        // constants must stay full 0, thinned 1 and reduced 2.
        for (int v = 0; v < 3; ++v)
            totals[v] = engine::evaluateArrangement(variants[static_cast<size_t>(v)], style, run.form, run.ppq, run.numerator,
                                                    run.denominator)
                            .total;
        score = std::move(variants[static_cast<size_t>(chooseTextureVariant(in.textureTarget, totals[0], totals[1], totals[2]))]);
    }

    // 15. Melody clashes: resolved by the arranger's last pass (engine/MelodyClashes.h); the
    // ensemble and the texture choice since then only remove notes, which makes no clash.

    // 16. Imported tracks.
    if (in.useImported)
        out.placedImportedParts = placeImportedTracks(score, in.importedParts);

    // 17. Guide ducking.
    duckUnderGuide(score, style);

    // 18. Parts per section.
    removePartsPerSection(score, run.form, style, run.ppq, run.numerator, run.denominator, out.placedImportedParts);

    // Range folding into every part's effective range. The driver's passes and the
    // folding can put two notes of a part on one pitch and start: one of them stays.
    engine::foldScoreIntoRanges(score, run.ranges);
    engine::removeRepeatedNotes(score);

    // Section accents, on the notes as the arranger placed them.
    const engine::BarGrid grid = engine::buildBarGrid(run.form, run.ppq, run.numerator, run.denominator);
    applySectionAccents(score, run.form, grid);

    // Performance pass: humanised notes and the controller lanes.
    out.lanes = engine::applyPerformance(score, run.form, run.ppq, run.numerator, out.tempo, run.denominator, in.articulations,
                                         {});
    engine::removeRepeatedNotes(score); // humanised starts may meet

    // The fade over the last bar, then the final quality.
    applyFinalFade(score, run.form, grid, run.ticksPerBar);
    // Measured on the finished notes, so it can differ from the totals that chose the texture.
    out.quality = engine::evaluateArrangement(score, style, run.form, run.ppq, run.numerator, run.denominator);
    out.score = std::move(score);
    return out;
}
} // namespace tessaran

// Everything is read under one lock, so the melody, settings and form belong to the same moment.
GenerationInputs TessaranProcessor::captureGenerationInputs() const
{
    const ScopedStateLock lock(const_cast<juce::CriticalSection&>(stateLock));
    GenerationInputs in;
    in.melody = melody;
    in.style = generationSettings.style;
    in.structure = generationSettings.structure;
    in.formEditActive = formEditActive;
    in.formEdit = formEdit;
    in.textureTarget = generationSettings.textureTarget;
    in.fullOrchestra = generationSettings.fullOrchestra;
    in.useImported = generationSettings.useImported;
    in.importedParts = importedParts;
    in.percussionMap = mapaPercusion;
    in.ranges = getRangos();
    in.articulations.resize(engine::numParts);
    for (int p = 0; p < engine::numParts; ++p)
        in.articulations[static_cast<size_t>(p)] = sampler.getPartArticulation(p);
    return in;
}

// Checks the melody again because a call need not come through generate. The lock is held from the
// capture to the end of finishGeneration, so the state cannot change under a result that is still
// being computed.
bool TessaranProcessor::runGeneration(int seed)
{
    const ScopedStateLock lock(stateLock);

    // 1. Melody check.
    if (melody.notes.size() < 4)
        return false;

    GenerationOutcome outcome = computeGeneration(captureGenerationInputs(), generationSeed(seed));
    return finishGeneration(outcome);
}
