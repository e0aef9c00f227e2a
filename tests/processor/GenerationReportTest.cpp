// The generation report in both languages: every fragment of the English
// report has its English text, the Spanish one carries its accents, the copy
// in the other language comes back after a restart in that language, and an
// edited form without a name is still named.
#include "processor/GenerationReport.h"
#include "processor/TessaranProcessor.h"
#include "translation/Translation.h"

#include "tests/support/EnglishOff.h"
#include "tests/support/MusicFixtures.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

using namespace tessaran;

using testing_support::note;

namespace
{
engine::Melody sixteenNoteMelody()
{
    engine::Melody m;
    const int pitches[] = { 64, 62, 60, 62, 64, 64, 67, 65, 64, 62, 60, 62, 64, 64, 67, 65 };
    for (int i = 0; i < 16; ++i)
        m.notes.push_back(note(16, pitches[i], i * 480, 480, 96));
    m.bars = 4;
    m.root = 0;
    return m;
}

/** A processor in `english` (the stored language is Spanish) with a generated piece. */
std::unique_ptr<TessaranProcessor> generatedIn(bool english)
{
    auto p = std::make_unique<TessaranProcessor>();
    setUseEnglish(english);
    p->melody = sixteenNoteMelody();
    EXPECT_TRUE(p->generate());
    return p;
}

/** The Spanish keys of the table whose English text differs and that are long enough (or
    accented) to be told apart from names and numbers (a short key like "a" or "Do" also
    occurs inside words). */
std::vector<std::string> distinctiveSpanishKeys()
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < translationTableSize(); ++i)
    {
        const std::string spanish = translationTable()[i].spanish;
        const std::string english = translationTable()[i].english;
        const auto trimmed = juce::String::fromUTF8(spanish.c_str()).trim();
        const bool accented = trimmed.containsAnyOf(juce::String::fromUTF8("áéíóúñÁÉÍÓÚÑ"));
        if (spanish != english && (trimmed.length() >= 8 || (accented && trimmed.length() >= 5))
            && english.find(trimmed.toStdString()) == std::string::npos)
            keys.push_back(trimmed.toStdString());
    }
    return keys;
}
}

TEST(GenerationReport, TheEnglishReportHasNoSpanishFragmentAndTheSpanishOneItsAccents)
{
    testing_support::EnglishOff restore;
    const auto spanishKeys = distinctiveSpanishKeys();
    ASSERT_GT(spanishKeys.size(), 300u);

    for (const bool english : { true, false })
    {
        SCOPED_TRACE(english ? "English window" : "Spanish window");
        const auto p = generatedIn(english);
        const std::string& en = english ? p->report : p->reportOther.text;
        const std::string& es = english ? p->reportOther.text : p->report;
        EXPECT_EQ(p->reportOther.isEnglish, ! english);
        EXPECT_EQ(p->reportOther.of, reportFingerprint(p->report));

        for (const auto& key : spanishKeys)
            EXPECT_EQ(en.find(key), std::string::npos) << "untranslated in the English report: \"" << key << "\"\n" << en;
        for (const char* fragment : { "Form: ", " bars, ", "Development plan:", "ANALYSIS", "Violins I", "augmentation" })
            EXPECT_NE(en.find(fragment), std::string::npos) << fragment << "\n" << en;
        EXPECT_EQ(en.find("c, "), std::string::npos) << "no Spanish bar abbreviation";

        for (const char* fragment :
             { "Forma: ", " c, ", "Plan de desarrollo:", "ANÁLISIS", "Puntuación", "Violines I", "aumentación" })
            EXPECT_NE(es.find(fragment), std::string::npos) << fragment << "\n" << es;
        for (const char* unaccented : { "ANALISIS", "Puntuacion", "articulacion", "polifonia ", "orquestacion", "dinamica",
                                        "seccion", "fragmentacion", "retrogrado", "contour", "augmentation" })
            EXPECT_EQ(es.find(unaccented), std::string::npos) << unaccented;

        // The form is named in both (the line never ends right after the colon).
        for (const auto* text : { &en, &es })
        {
            const auto lines = juce::StringArray::fromLines(juce::String::fromUTF8(text->c_str()));
            for (const auto& line : lines)
                if (line.startsWith("Form: ") || line.startsWith("Forma: "))
                {
                    EXPECT_TRUE(line.fromFirstOccurrenceOf(": ", false, false).trim().isNotEmpty()) << line;
                }
        }
    }
}

TEST(GenerationReport, AnEditedFormWithoutANameIsNamedInTheReport)
{
    testing_support::EnglishOff restore;
    for (const bool english : { false, true })
    {
        auto p = std::make_unique<TessaranProcessor>();
        setUseEnglish(english);
        p->melody = sixteenNoteMelody();
        p->resetEditedForm();
        p->formEdit.name.clear(); // as a form read back from a project or a recipe
        p->applyEditedForm();
        ASSERT_TRUE(p->generate());
        const auto expected = english ? std::string("Form: edited form\n") : std::string("Forma: forma editada\n");
        EXPECT_NE(p->report.find(expected), std::string::npos) << p->report;
    }
}

TEST(GenerationReport, ARestartInTheOtherLanguageShowsTheReportInIt)
{
    testing_support::EnglishOff restore;
    juce::MemoryBlock stored;
    std::string spanish, english;
    {
        const auto p = generatedIn(false);
        spanish = p->report;
        english = p->reportOther.text;
        p->getStateInformation(stored);
    }
    ASSERT_NE(spanish, english);

    // The window opens in English: the project shows the English report.
    {
        TessaranProcessor p;
        setUseEnglish(true);
        p.setStateInformation(stored.getData(), (int) stored.getSize());
        EXPECT_EQ(p.report, english);
        EXPECT_EQ(p.reportOther.text, spanish);
        EXPECT_FALSE(p.reportOther.isEnglish);

        // Saved again and opened in Spanish: the Spanish report, byte for byte.
        juce::MemoryBlock again;
        p.getStateInformation(again);
        TessaranProcessor q;
        setUseEnglish(false);
        q.setStateInformation(again.getData(), (int) again.getSize());
        EXPECT_EQ(q.report, spanish);
    }

    // A report changed after it was written (a variation list, a failed MIDI write) keeps
    // its text: its copy no longer belongs to it.
    {
        TessaranProcessor p;
        setUseEnglish(false);
        p.setStateInformation(stored.getData(), (int) stored.getSize());
        p.report += "\nmás\n";
        juce::MemoryBlock changed;
        p.getStateInformation(changed);
        TessaranProcessor q;
        setUseEnglish(true);
        q.setStateInformation(changed.getData(), (int) changed.getSize());
        EXPECT_EQ(q.report, spanish + "\nmás\n");
        q.showReportInCurrentLanguage();
        EXPECT_EQ(q.report, spanish + "\nmás\n");
    }
}
