// The learned style model's text form (project attribute "adaptive").
#include "tests/fuzz/FuzzTarget.h"
#include "engine/LearnedStyleModel.h"

#include <string>

TESSARAN_FUZZ_TARGET(learned_style)
{
    engine::LearnedStyleModel model;
    model.fromText(std::string(reinterpret_cast<const char*>(data), size));
    (void) model.weight();
    (void) model.intervalProbability(60, 2);
    (void) model.durationProbability(480, 240, 480);
    // A fresh model reads the written text, so nothing from the first can linger; the two are not
    // compared, the calls only have to return.
    engine::LearnedStyleModel again;
    again.fromText(model.toText());
    return 0;
}
