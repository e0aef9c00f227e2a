/*
 * Derives a melody's bar length from its stored resolution and metre.
 */
#include "engine/Melody.h"

#include "engine/Metre.h"

namespace engine
{
int melodyTicksPerBar(const Melody& melody) noexcept { return ticksPerBar(melody.ppq, melody.timeNum, melody.timeDen); }
}
