#pragma once
/*  Arrangement evaluation: eight marks between 0 and 1 and their weighted
    total (ArrangementQuality) for a score over its form.

        claridad            0.22  the guide melody stands apart from the rest
        densidad            0.14  notes per bar per part against a style target
        equilibrioRegistro  0.13  low, middle and high register present
        cobertura           0.12  share of parts that play
        articulacion        0.08  long notes and variety of durations
        desarrollo          0.10  density changes from section to section
        polifonia           0.11  notes per bar against a style target
        familias            0.10  the instrument groups present

    The marks are plain counts and ratios over the notes: the same score,
    style and form always give the same record. The generation uses it to
    choose a texture variant and to score its final result.

    Pure functions over records; read only; safe from any thread.
*/
#include "engine/ArrangementQuality.h"
#include "engine/Form.h"
#include "engine/MusicRecords.h"

namespace engine
{
/** The quality of `score` in `style` (0..22) over `form`. `ppq` (480 when
    below 1) and the default metre (4 when below 1) build the bar grid and
    stand for sections without a metre of their own. Nine zeros for a score
    without part lists or a form without sections. */
ArrangementQuality evaluateArrangement(const Score& score, int style, const Form& form, int ppq, int defaultNum, int defaultDen);

/** The number of different note durations over all parts of the score. */
int countDistinctDurations(const Score& score);
}
