// The Recipes tab's details of a recipe in both languages: bars as each
// language writes them, every fragment in the window's language.
#include "editor/RecipesTexts.h"
#include "translation/Translation.h"

#include "tests/support/EnglishOff.h"
#include "tests/support/MusicFixtures.h"

#include <gtest/gtest.h>

TEST(RecipesTexts, DetailsSpeakTheWindowsLanguageBarsIncluded)
{
    testing_support::EnglishOff restore;
    Recipe recipe;
    recipe.name = "Nocturno";
    recipe.style = 10;
    recipe.form = testing_support::namedFormOf({ { "Tema", 8 }, { "Coda", 13 } });
    recipe.form.sections[1].tempo = 90;
    recipe.form.sections[1].meterNum = 3;
    recipe.form.sections[1].meterDen = 4;

    setUseEnglish(false);
    const auto spanish = recipestab::detailText(recipe);
    EXPECT_TRUE(spanish.contains(juce::String::fromUTF8("1. Tema · 8 c"))) << spanish;
    EXPECT_TRUE(spanish.contains(juce::String::fromUTF8("2. Coda · 13 c · 3/4 · 90 bpm"))) << spanish;

    setUseEnglish(true);
    const auto english = recipestab::detailText(recipe);
    EXPECT_TRUE(english.contains("8 bars")) << english;
    EXPECT_TRUE(english.contains("13 bars")) << english;
    EXPECT_FALSE(english.contains(" c ")) << english;
    EXPECT_FALSE(english.contains(" c\n")) << english;
    // No Spanish fragment of the table is left in the English details.
    for (std::size_t i = 0; i < translationTableSize(); ++i)
    {
        const auto key = juce::String::fromUTF8(translationTable()[i].spanish).trim();
        const auto value = juce::String::fromUTF8(translationTable()[i].english);
        if (key.length() >= 8 && ! value.contains(key))
        {
            EXPECT_FALSE(english.contains(key)) << key;
        }
    }
}
