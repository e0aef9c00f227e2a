// The one-line text form of a form (projects and recipes store it).
#include "tests/fuzz/FuzzTarget.h"
#include "engine/Form.h"

#include <string>

TESSARAN_FUZZ_TARGET(form_text)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto form = engine::formFromText(text);
    const auto again = engine::formFromText(engine::formToText(form));
    (void) again;
    return 0;
}
