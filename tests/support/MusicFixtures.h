#pragma once
/*  Small builders of engine records shared by the tests. */
#include "engine/Form.h"
#include "engine/MusicRecords.h"

#include <initializer_list>
#include <utility>
#include <vector>

namespace testing_support
{
/** One note of `part`, the field order the tests read best in. */
inline engine::Note note(int part, int pitch, int start, int duration, int velocity = 100)
{
    engine::Note n;
    n.part = part;
    n.pitch = pitch;
    n.start = start;
    n.duration = duration;
    n.velocity = velocity;
    return n;
}

/** A form of sections with these bar counts, all at one tempo and dynamic. */
inline engine::Form formOf(std::vector<int> bars, int tempo = 120, int dyn = 0)
{
    engine::Form form;
    for (int b : bars)
    {
        engine::Seccion s;
        s.bars = b;
        s.tempo = tempo;
        s.dyn = dyn;
        form.sections.push_back(s);
    }
    return form;
}

/** A form of named sections with these bar counts, every other value as a new section has it. */
inline engine::Form namedFormOf(std::initializer_list<std::pair<const char*, int>> sections)
{
    engine::Form form;
    for (const auto& [name, bars] : sections)
    {
        engine::Seccion s;
        s.name = name;
        s.bars = bars;
        form.sections.push_back(s);
    }
    return form;
}
}
