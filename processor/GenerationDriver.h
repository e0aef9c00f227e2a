#pragma once
/*  The generation driver's own passes and its run record.

    GenerationRun          what the stages of one run hand on to the stages
                           after the per-section part removal
    GenerationDraws        tempo and bar count from the seed's two draws
    drawGenerationLength   stages 3 and 4 of the driver
    prepareGenerationForm  the scaled preset or the normalised edited form,
                           with the soloists of styles 12..14
    makeTextureVariants /  the three texture variants and the choice by the
    chooseTextureVariant   texture target
    placeImportedTracks,   the processor's passes over the chosen score
    duckUnderGuide,        (the melody clashes are the engine's pass,
    removePartsPerSection  engine/MelodyClashes.h)

    GenerationInputs /     what a run reads from the project, and what it
    GenerationOutcome      hands back to the processor
    computeGeneration      every stage of a run that needs no processor

    TessaranProcessor::runGeneration copies the inputs under the state lock,
    computes, and hands the outcome to finishGeneration (GenerationFinishing.cpp).
    The free functions are pure over the records they are given; any thread.
    Its functions are in namespace tessaran.
*/
#include "engine/ArrangementQuality.h"
#include "engine/ArrangerPercussion.h"
#include "engine/Catalogues.h"
#include "engine/Form.h"
#include "engine/FormTimeline.h"
#include "engine/Harmony.h"
#include "engine/Melody.h"
#include "engine/MusicRecords.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

/** The values of one generation run that its later stages keep using. */
struct GenerationRun
{
    std::int32_t seed = 0;
    engine::Form form;
    int key = 0;
    std::vector<engine::Chord> chords;
    std::vector<engine::Rango> ranges;
    int ppq = engine::defaultPpq; ///< the melody's ticks per quarter as stored
    int numerator = 4;            ///< the melody's metre as stored
    int denominator = 4;
    int ticksPerBar = 1920; ///< ticksPerBar of the three above
};

/** Everything a generation reads from the project, copied once under the
    state lock; the computation works on it alone, on any thread. */
struct GenerationInputs
{
    engine::Melody melody;
    int style = 4;
    int structure = 5;
    bool formEditActive = false;
    engine::Form formEdit;
    int textureTarget = -1;
    bool fullOrchestra = true;
    bool useImported = true;
    std::vector<engine::ImportedPart> importedParts;
    engine::PercussionNoteMap percussionMap {};
    std::vector<engine::Rango> ranges; ///< the user part ranges
    std::vector<int> articulations;    ///< the sample player's articulation of each part
};

/** The result of one generation, before the processor takes it over
    (TessaranProcessor::finishGeneration): the finished score with its lanes
    and quality, and the tempo, section scales, timeline and placed imported
    parts it was made with. */
struct GenerationOutcome
{
    GenerationRun run;
    int tempo = 0;
    std::vector<int> escalasObra;
    engine::FormTimeline timeline;
    engine::Score score;
    engine::CcLanes lanes;
    engine::ArrangementQuality quality;
    std::vector<int> placedImportedParts;
};

struct GenerationDraws
{
    double u1 = 0.0;
    double u2 = 0.0;
    double lengthSeconds = 0.0;
    int tempo = 0;
    int bars = 16;
};

namespace tessaran
{
/** The seed of a run: the given one, or for 0 the clock in milliseconds cut
    to a signed 32-bit value. */
std::int32_t generationSeed(int seed) noexcept;

/** One generation from the project's inputs and a seed, pure: tempo and
    bars, form, key, timeline, harmony, arrangement, ensemble, texture choice,
    clash shift, imported tracks, ducking, parts per section, range folding,
    repeated notes, accents, performance pass, fade and final quality. The
    same inputs and seed always give the same outcome; runs with different
    seeds may go on different threads at once. */
GenerationOutcome computeGeneration(const GenerationInputs& inputs, std::int32_t seed);

/** Preset form index limited to 0..presetCount - 1 (upper limit first). */
int clampPresetIndex(int structure, int presetCount) noexcept;

/** The two draws of juce::Random seeded with the sign-extended seed, the
    length (U1 x 0.6 + 0.7) x styleLengthFactor x formBaseSeconds, the tempo
    lo + int(U2 x (hi - lo + 1)) of the style's range, and the bars
    int(tempo x length / 240 + 0.5) limited to 16..160. */
GenerationDraws drawGenerationLength(std::int32_t seed, int style, int presetIndex);

/** The form of a run: a normalised copy of `edited` when `useEdited` and it
    has sections (bars >= 1, intensity 0..2, transp -12..12, soloist kept
    only when 0..35); otherwise `preset` scaled to `bars`, with the soloists
    of styles 12, 13 and 14. */
engine::Form prepareGenerationForm(const engine::Form& preset, int bars, bool useEdited, const engine::Form& edited, int style);
} // namespace tessaran

/** Texture variants: 0 full, 1 thinned, 2 reduced. */
enum TextureVariant : int
{
    variantFull = 0,
    variantThinned = 1,
    variantReduced = 2
};

namespace tessaran
{
/** Full copy, thinned (parts 1, 2, 5, 6, 7, 9, 10, 13, 14 lose list positions
    1, 4, 7 ...), reduced (parts 0, 3, 4, 7, 8, 10, 12, 13, 14 emptied). */
std::array<engine::Score, 3> makeTextureVariants(const engine::Score& score);

/** The variant the texture target keeps, from the three totals (full,
    thinned, reduced): 0 thinned, 1 reduced when better than full, 2 full,
    auto thinned when better than full and at least reduced, else as 1. */
int chooseTextureVariant(int textureTarget, double fullTotal, double thinnedTotal, double reducedTotal) noexcept;

/** Two notes overlap when each starts before the other ends. */
bool notesOverlap(const engine::Note& a, const engine::Note& b) noexcept;

/** Parts that double the guide and are left alone by the clash shift and the
    ducking: 11, and 5 in style 9. */
bool isGuideDoublingPartOf(int part, int style) noexcept;

/** Places the imported tracks with notes, in order, into the parts 17..23 that
    the score leaves empty, moved by octaves towards the part's range; returns
    the parts that received one, in order. Pitches limited to 1..127,
    velocities to 24..127; each target sorted by start. */
std::vector<int> placeImportedTracks(engine::Score& score, const std::vector<engine::ImportedPart>& tracks);

/** Every note of a part other than 16 and the doubling parts that overlaps a
    guide note gets velocity max(int(velocity x 0.78), 24). */
void duckUnderGuide(engine::Score& score, int style);

/** The parts a section keeps (sorted, no repeats), by style, section index,
    intensity and soloist; the placed imported parts are always kept. */
std::vector<int> allowedPartsForSection(int style, int sectionIndex, const engine::Seccion& section,
                                        const std::vector<int>& placedImportedParts);

/** Removes, in each section's span of the form's bar grid (each section's own
    metre), the notes that start there in parts the section does not keep. */
void removePartsPerSection(engine::Score& score, const engine::Form& form, int style, int ppq, int numerator, int denominator,
                           const std::vector<int>& placedImportedParts);
} // namespace tessaran
