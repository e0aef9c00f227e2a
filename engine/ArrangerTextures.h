#pragma once
/*  The style textures of the arranger's per-chord loop, one writer per phase.
    Only arrangeScore (Arranger.cpp) calls them; they are declared here so the
    phases can live in their own files.

    ChordContext   the working values of one chord (tones, top tone, flat
                   seventh, bar, four-bar group, texture level) and the score
                   being written
    Phases, in loop order:
      1 writeStringTextures   strings and harp (styles 1-22; the chorale of
                              style 0 is written by arrangeScore itself)
      2 writePianoTexture     part 10
      3 writeWindTexture      parts 0, 1, 3, 4, 5, 6
      4 writeKitAndCymbals    kit patterns, cymbal, gong, open hi-hat
      5 writeBrassAndHarp,    brass accents and harp arpeggio, then
        writeDrumFigures      timpani and drum figures
      6 writeOtherPercussion  the style's remaining instruments

    Pattern offsets and note lengths are fixed tick counts (240 an eighth at
    480 per quarter); chord positions and bar lines are in the melody's ticks.
    Every note is appended with articulation 0 and its part's index.
*/
#include "engine/ArrangerPercussion.h"
#include "engine/FormTimeline.h"
#include "engine/Harmony.h"
#include "engine/MusicRecords.h"

#include <array>

namespace engine
{
struct ChordContext
{
    Score* score = nullptr;
    const BarGrid* grid = nullptr;
    const PercussionNoteMap* map = nullptr; ///< already normalised
    Chord chord;
    int style = 0;
    int ppq = 480;

    std::array<int, 4> tones {}; ///< R, 3, 5, 7
    int topTone = 0;
    int flatSeventh = 0;
    int bar = 0;
    int barGroup = 0;
    int level = 1; ///< texture level of the chord's bar
    int len = 0;   ///< chord length
    bool onBarLine = false;
    bool kitPattern = false; ///< set by phase 4 for band styles

    int R() const noexcept { return tones[0]; }
    int third() const noexcept { return tones[1]; }
    int fifth() const noexcept { return tones[2]; }
    int seventh() const noexcept { return tones[3]; }
    int end() const noexcept { return chord.start + chord.length; }

    /** Appends a note of `placePitchClass`(pc, centre, low, high) at chord
        start + offset. */
    void add(int part, int pc, int centre, int low, int high, int offset, int duration, int velocity) const;

    /** Appends a note of an explicit pitch at an absolute tick. */
    void addPitch(int part, int pitch, int start, int duration, int velocity) const;
};

/** Fills the working values of `chord`. */
ChordContext makeChordContext(Score& score, const BarGrid& grid, const PercussionNoteMap& map, const Form& form,
                              const Chord& chord, int style, int ppq);

void writeStringTextures(ChordContext& c);
void writePianoTexture(ChordContext& c);
void writeWindTexture(ChordContext& c);
void writeKitAndCymbals(ChordContext& c);
void writeBrassAndHarp(ChordContext& c);
void writeDrumFigures(ChordContext& c);
void writeOtherPercussion(ChordContext& c);
}
