#pragma once
/*  Puts the process-wide language back to Spanish when a test ends, whatever
    language the test (or a processor's constructor following the locale) chose. */
#include "translation/Translation.h"

namespace testing_support
{
struct EnglishOff
{
    ~EnglishOff() { setUseEnglish(false); }
};
}
