// The generation report in both languages.
#include "processor/TessaranProcessor.h"
#include "tests/support/EnglishOff.h"
#include "tests/support/MusicFixtures.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

using testing_support::note;

namespace
{
engine::Melody eightNoteMelody()
{
    engine::Melody m;
    const int pitches[] = { 64, 62, 60, 62, 64, 64, 67, 65, 64, 62, 60, 62, 64, 64, 67, 65 };
    for (int i = 0; i < 16; ++i)
        m.notes.push_back(note(16, pitches[i], i * 480, 480, 96));
    m.bars = 4;
    m.root = 0;
    return m;
}
}

TEST(GenerationReport, Probe)
{
    testing_support::EnglishOff restore;
    for (bool english : { false, true })
    {
        TessaranProcessor p;
        setUseEnglish(english);
        p.melody = eightNoteMelody();
        ASSERT_TRUE(p.generate());
        std::printf("=====\n%s\n", p.report.c_str());
    }
}
