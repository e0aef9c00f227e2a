#pragma once
/*  Harmony: one chord per bar (two in the styles that move faster), chosen
    from the style's weighted vocabulary against the notes of the developed
    guide line, with a dominant-to-tonic cadence closing every section of two
    or more bars.

    Chord            root, quality, colour (sounds its seventh), dominant, span
    ChordCandidate   one weighted entry of a chord vocabulary
    ChordChoice      the result of chooseChord

    The progression drives the arranger's textures, suspensions and final
    chord and the chord symbols of the generation report.

    Free functions over plain records; deterministic; safe from any thread.
*/
#include "engine/Form.h"
#include "engine/Melody.h"

#include <array>
#include <vector>

namespace engine
{
struct Chord
{
    int root = 0;          ///< pitch class 0..11
    bool minor = false;    ///< minor triad, else major
    bool colour = false;   ///< the chord carries its seventh
    bool dominant = false; ///< dominant function (minor seventh)
    int start = 0;         ///< tick
    int length = 0;        ///< ticks
};

struct ChordCandidate
{
    int weight = 0;
    bool minor = false;
    int offset = 0; ///< semitones of the root above the section tonic
};

struct ChordChoice
{
    int root = 0;
    bool minor = false;
};

/** Root, third, fifth and seventh pitch classes, in this order. The seventh
    is minor for minor and dominant chords, major otherwise. */
std::array<int, 4> chordTones(const Chord& chord) noexcept;

/** The style's candidates in weighing order (I IV V for an unknown style). */
std::vector<ChordCandidate> chordVocabulary(int style);

/** The vocabulary of every minor-like section, whatever the style. */
std::vector<ChordCandidate> minorVocabulary();

/** Piece key plus the section's transposition as a pitch class. */
int sectionTonic(int key, const Seccion& section) noexcept;

/** 2 for styles 0, 1 and 6; 1 for all others. */
int chordsPerBar(int style) noexcept;

/** The best candidate for a span's pitch classes (a list with repetitions):
    most chord tones matched, then the higher 2 x weight + motion bonus; ties
    keep the earlier candidate. `previousRoot` -1 when there is none. */
ChordChoice chooseChord(const std::vector<int>& pitchClasses, int tonic, int style, int previousRoot, int scaleType);

/** The chords of every bar of the form, ordered by start; empty when the
    melody has no notes or no bars, or the form no sections. */
std::vector<Chord> buildChordProgression(const Melody& melody, int style, int key, const Form& form);
}
