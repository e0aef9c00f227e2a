#pragma once
/*  The analysis block of the generation report.

    PartStats            note count, register and velocity span of one part and
                         its three remarks (out of range, narrow register,
                         flat dynamics)
    computePartStats     the statistics of every part of a score
    scoreBar             a 0..1 mark as a 20-character bar and a percentage
    buildAnalysisReport  the marks by criterion, one line per sounding part,
                         the totals and the advice notes

    The report is built from fixed Spanish fragments, each passed through the
    given translator (the processor passes its tr; without one the Spanish
    text stays). Part names, section names and numbers are never translated.

    Pure functions; safe from any thread (the translator's own contract
    applies).
*/
#include "engine/ArrangementQuality.h"
#include "engine/Catalogues.h"
#include "engine/Form.h"
#include "engine/MusicRecords.h"

#include <functional>
#include <string>
#include <vector>

namespace engine
{
/** Translation of one fixed Spanish fragment; an empty function keeps it. */
using TextTranslator = std::function<std::string(const char*)>;

struct PartStats
{
    int notes = 0;
    int lowPitch = 127;
    int highPitch = 0;
    int lowVelocity = 127;
    int highVelocity = 0;
    int rangeLow = 24;
    int rangeHigh = 103;
    bool outOfRange = false;
    bool narrowRegister = false; ///< pitch span under 13 semitones
    bool flatDynamics = false;   ///< velocity span under 9
    bool empty = true;
};

/** One entry per score part, in part order; the catalogue range of part i
    comes from rows[i] when i < numRows, else 24..103. */
std::vector<PartStats> computePartStats(const Score& score, const ParteInfo* rows = partTable, int numRows = numParts);

/** v clamped to 0..1: round(20 v) "#", the rest of 20 ".", two spaces and
    round(100 v) "%" (halves away from zero). */
std::string scoreBar(double value);

/** The analysis text: criteria bars, the part lines from `stats` (names from
    the part catalogue), the totals, and the advice notes with one notice per
    section that has a soloist. */
std::string buildAnalysisReport(const Score& score, const ArrangementQuality& quality, const Form& form,
                                const std::vector<PartStats>& stats, const TextTranslator& tr = {});
}
