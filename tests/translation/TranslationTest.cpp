/*
 * Checks the Spanish-to-English text table, the lookup through tr and trString, the choice of
 * language and the Spanish versions of JUCE's own texts. The first tests walk the table for rules
 * that its rows keep; later ones look texts up with English off and on, for the whole process and
 * for single threads. The language choice is then driven through locale variables and a small
 * setting file under the temporary home. Language flag, environment and setting file are shared by
 * the whole process, so the tests set what they depend on and put it back or delete it afterwards.
 */
#include "translation/FrameworkTexts.h"
#include "translation/Translation.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace
{
/** Restores the English flag to Spanish after every test. */
class TranslationTest : public ::testing::Test
{
protected:
    // gtest calls this after a failed ASSERT too, so a test that stops halfway cannot leave
    // English on for the next one.
    void TearDown() override { setUseEnglish(false); }
};

/** Sets or clears environment variables for one scope and puts the old values back. */
class ScopedEnvironment
{
public:
    // Only records the present values. The test changes the variables afterwards, and must create
    // this object before it does.
    ScopedEnvironment(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
        {
            const char* value = std::getenv(name);
            // The text is copied because the pointer from getenv may not survive a later setenv.
            // An unset variable is kept as nullopt, apart from an empty one, since the two are put
            // back differently.
            saved.push_back({ name, value != nullptr ? std::optional<std::string>(value) : std::nullopt });
        }
    }

    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : saved)
            set(name.c_str(), value ? value->c_str() : nullptr);
    }

    // Null removes the variable, while an empty text sets it to an empty value; the locale cases
    // use both.
    static void set(const char* name, const char* value)
    {
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// For a text of whitespace alone the search finds nothing and the size is taken instead, which
// makes the whole text its own leading whitespace.
std::string_view leadingWhitespace(std::string_view text)
{
    return text.substr(0, std::min(text.find_first_not_of(" \n\t"), text.size()));
}

std::string_view trailingWhitespace(std::string_view text)
{
    const auto last = text.find_last_not_of(" \n\t");
    // In "Pista " the last other character is at 4, so the result starts at 5: one space. A text
    // of whitespace alone comes back whole, as it does from leadingWhitespace.
    return last == std::string_view::npos ? text : text.substr(last + 1);
}

int countSpacesAtStart(const juce::String& line)
{
    int n = 0;
    while (n < line.length() && line[n] == ' ')
        ++n;
    return n;
}

/** A help-text line whose text column starts at the 17th character after a padded label. */
bool hasLabelColumn(const juce::String& line)
{
    // Positions count characters, not bytes, so an accent does not shift the column. In "  Compás
    // 2/4" the label fills 2 to 7, spaces fill 8 to 15 and the text starts at 16. The length test
    // comes first because position 16 must exist.
    return line.length() > 16 && line.substring(0, 2) == "  " && line[2] != ' ' && line.substring(14, 16) == "  "
           && line[16] != ' ';
}

juce::File languageFileOf(const juce::String& folder)
{
    // The folder is asked for at each call, so the result follows a change of XDG_CONFIG_HOME made
    // by a test.
    return userApplicationDataFolder().getChildFile(folder).getChildFile("idioma.txt");
}
}

//==============================================================================
TEST_F(TranslationTest, TableHoldsDistinctKeysEachWithAnEnglishText)
{
    // 813 messages; the four that name the sound-bank host are each two keys.
    ASSERT_EQ(translationTableSize(), 817u);

    // Keys are compared by their text and not by address, so two rows that spell the same key
    // collide here.
    std::set<std::string_view> keys;
    for (std::size_t i = 0; i < translationTableSize(); ++i)
    {
        const auto& pair = translationTable()[i];
        SCOPED_TRACE(testing::Message() << "row " << i);
        // Fatal checks, because the lines below read through both pointers.
        ASSERT_NE(pair.spanish, nullptr);
        ASSERT_NE(pair.english, nullptr);
        EXPECT_NE(*pair.spanish, '\0');
        EXPECT_NE(*pair.english, '\0');
        // The largest int is no real limit: the check ends at the terminating zero.
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(pair.spanish, std::numeric_limits<int>::max()));
        EXPECT_TRUE(juce::CharPointer_UTF8::isValidString(pair.english, std::numeric_limits<int>::max()));
        // insert reports false for a key already present. With two rows for one key, a lookup
        // could answer with only one of them.
        EXPECT_TRUE(keys.insert(pair.spanish).second) << "duplicate key \"" << pair.spanish << "\"";
    }

    // The first row is pinned by its position, the other one only by being present.
    EXPECT_STREQ(translationTable()[0].spanish, "Clic para añadir notas base");
    // The rows of each area follow the older rows; the last of those is still there.
    EXPECT_EQ(keys.count("El banco SFZ no tiene ninguna región que se pueda tocar."), 1u);
}

TEST_F(TranslationTest, SpanishTextsCarryTheirAccents)
{
    // Words a user meets in the Spanish window that were once written without their accent;
    // none of them appears bare in any key (whole words, any letter case at the start). Two
    // keys stay plain ASCII on purpose: the base melody's track name inside the MIDI file
    // (DAWs read track names as bytes of their own code page) and the percussion fallback
    // name, a word of the key map's file format.
    const std::set<std::string_view> plainOnPurpose { "Melodia base", "Percusion" };
    const char* bare[] = { "anadir", "anade",  "vacia",  "melodia",  "monofonica", "generacion", "seccion",  "compas",
                           "genero", "ningun", "region", "dinamica", "expresion",  "afinacion",  "percusion" };
    for (std::size_t i = 0; i < translationTableSize(); ++i)
    {
        if (plainOnPurpose.count(translationTable()[i].spanish) > 0)
            continue;
        std::string key = translationTable()[i].spanish;
        // Bytes of accented letters are negative where char is signed, and tolower is not defined
        // for those; hence the unsigned parameter.
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return (char) std::tolower(c); });
        for (const char* word : bare)
        {
            // The search resumes one byte after each hit, so a harmless first occurrence does not
            // hide a bare word later in the same text.
            for (auto at = key.find(word); at != std::string::npos; at = key.find(word, at + 1))
            {
                const auto end = at + std::strlen(word);
                // Only whole words count: "compas" inside "compases" is followed by a letter and
                // passes, while "compas" between spaces fails. The tests for the start and end of
                // the key come first and keep the neighbour's index inside the text.
                const bool startsWord = at == 0 || ! std::isalpha((unsigned char) key[at - 1]);
                const bool endsWord = end == key.size() || ! std::isalpha((unsigned char) key[end]);
                EXPECT_FALSE(startsWord && endsWord) << "\"" << word << "\" in: " << translationTable()[i].spanish;
            }
        }
    }
}

TEST_F(TranslationTest, EnglishKeepsTheSpacingLineBreaksAndColumnsOfItsKey)
{
    for (std::size_t i = 0; i < translationTableSize(); ++i)
    {
        const std::string_view spanish = translationTable()[i].spanish;
        const std::string_view english = translationTable()[i].english;
        SCOPED_TRACE(testing::Message() << "key \"" << spanish << "\"");

        // Many texts are fragments joined to a name or number, such as "Pista " before 3. A space
        // lost in the English would run the words together.
        EXPECT_EQ(leadingWhitespace(spanish), leadingWhitespace(english));
        EXPECT_EQ(trailingWhitespace(spanish), trailingWhitespace(english));

        // Stricter than the whitespace rule alone: for "Deshacer: " an English "Undo " has the
        // same trailing space but lacks the colon.
        const auto endsWithColonSpace = [](std::string_view t) { return t.size() >= 2 && t.substr(t.size() - 2) == ": "; };
        if (endsWithColonSpace(spanish))
        {
            EXPECT_TRUE(endsWithColonSpace(english));
        }

        juce::StringArray spanishLines, englishLines;
        // Reading from data() without a length works because both views were made from
        // zero-terminated table texts and cover them whole.
        spanishLines.addTokens(juce::String::fromUTF8(spanish.data()), "\n", {});
        englishLines.addTokens(juce::String::fromUTF8(english.data()), "\n", {});
        // Fatal, since the loop below uses one line number for both arrays.
        ASSERT_EQ(spanishLines.size(), englishLines.size()) << "line breaks differ";

        for (int line = 0; line < spanishLines.size(); ++line)
        {
            EXPECT_EQ(countSpacesAtStart(spanishLines[line]), countSpacesAtStart(englishLines[line]))
                << "indentation of line " << line;
            // The rule runs one way: where the Spanish line has a label column, the English line
            // needs one at the same place, whatever the length of its label.
            if (hasLabelColumn(spanishLines[line]))
            {
                EXPECT_TRUE(hasLabelColumn(englishLines[line])) << "label column of line " << line;
            }
        }
    }
}

TEST_F(TranslationTest, EnglishOffReturnsTheArgumentItself)
{
    setUseEnglish(false);
    EXPECT_FALSE(isUsingEnglish());
    EXPECT_EQ(tr(nullptr), nullptr);

    // EXPECT_EQ on two char pointers compares addresses, not letters. It therefore proves that tr
    // hands back the very argument, whether the text is a key ("Generar") or not ("Pista 3").
    for (const char* text : { "Deshacer: ", "Generar", "Pista 3", "texto cualquiera", "" })
        EXPECT_EQ(tr(text), text) << text;

    // Even the table's own key pointer comes back unchanged.
    EXPECT_EQ(tr(translationTable()[0].spanish), translationTable()[0].spanish);
    EXPECT_EQ(trString("Generar"), juce::String("Generar"));
}

TEST_F(TranslationTest, EnglishOnMatchesWholeKeysByteForByte)
{
    setUseEnglish(true);
    EXPECT_TRUE(isUsingEnglish());
    EXPECT_EQ(tr(nullptr), nullptr);
    EXPECT_EQ(trString(nullptr), juce::String());

    // The trailing space belongs to the key: "Deshacer: " is found, while "Deshacer:" is among the
    // misses below.
    EXPECT_STREQ(tr("Deshacer: "), "Undo: ");
    EXPECT_STREQ(tr("Pista "), "Track ");

    // Not keys: the argument pointer itself comes back.
    for (const char* text : { "Deshacer:", "Pista 3", "pista ", "Generar ", " Generar", "generacion", "" })
        EXPECT_EQ(tr(text), text) << "\"" << text << "\"";

    // The lookup compares bytes, not pointers, and answers with the table's own text.
    const std::string copy = "Generar";
    // The copy lies in its own buffer, at an address the table cannot hold, so only a comparison
    // of contents can find it.
    const char* english = tr(copy.c_str());
    EXPECT_STREQ(english, "Generate");
    // Finding the same address in the table shows that the answer is no temporary copy: it does
    // not depend on the argument's lifetime and the caller has nothing to free.
    bool pointsIntoTable = false;
    for (std::size_t i = 0; i < translationTableSize(); ++i)
        pointsIntoTable = pointsIntoTable || translationTable()[i].english == english;
    EXPECT_TRUE(pointsIntoTable);

    // Every key finds its own row.
    for (std::size_t i = 0; i < translationTableSize(); ++i)
        EXPECT_EQ(tr(translationTable()[i].spanish), translationTable()[i].english) << translationTable()[i].spanish;

    // Keys with letters outside ASCII must match as UTF-8 bytes, and a key may be a single sign
    // that turns into a different one.
    EXPECT_EQ(trString("Órgano"), juce::String("Organ"));
    EXPECT_EQ(trString("«"), juce::String("\""));
}

TEST_F(TranslationTest, CatalogueFormAndUndoNamesHaveTheirFixedEnglishTexts)
{
    struct Case
    {
        const char* spanish;
        const char* english;
    };
    // The keys are spelled byte for byte as in the table, accents or their absence included:
    // "generación" is a key, but "generacion" is not. Even a key as short as "a" is harmless to
    // other texts, because a lookup matches a whole text and never a part of it.
    const Case cases[] = {
        // texts of the table that are fixed by the program's vocabulary
        { "Clic para añadir notas base", "Click to add base notes" },
        { "1 Coral Bach", "1 Bach Chorale" },
        { " notas aprendidas · peso ", " notes learned · weight " },
        { "Faltan notas (mínimo 4)", "Not enough notes (4 at least)" },
        { "QUÉ ES ESTA PESTAÑA\n", "WHAT THIS TAB IS\n" },
        { "  Compás        2/4 a 12/8, o auto para seguir el compás de la obra.\n",
          "  Meter         2/4 to 12/8, or auto to follow the meter of the piece.\n" },
        { "a", "to" },
        { "Textura: tutti", "Texture: tutti" },
        { "Idioma: automático", "Language: automatic" },
        { "\n\nVariaciones generadas:\n", "\n\nGenerated variations:\n" },
        { "SoundFont invalido: indices de zona corruptos.", "Invalid SoundFont: corrupt zone indices." },
        // parts
        { "Flautas 1+2", "Flutes 1+2" },
        { "Oboes 1+2", "Oboes 1+2" },
        { "Clarinetes 1+2", "Clarinets 1+2" },
        { "Fagotes 1+2", "Bassoons 1+2" },
        { "Cornos 1-4", "Horns 1-4" },
        { "Trompetas 1-2", "Trumpets 1-2" },
        { "Arpa", "Harp" },
        { "Violines I", "Violins I" },
        { "Violines II", "Violins II" },
        { "Violonchelos", "Cellos" },
        { "Contrabajos", "Double basses" },
        { "Guía melodía", "Melody guide" },
        { "Contrabagote", "Contrabassoon" },
        { "Corno inglés", "English horn" },
        { "Clarinete bajo", "Bass clarinet" },
        { "Órgano", "Organ" },
        { "Coro mixto", "Mixed choir" },
        { "Percusión: Bass Drum", "Percussion: Bass Drum" },
        { "Percusión: Snare", "Percussion: Snare" },
        { "Percusión: Tom1", "Percussion: Tom1" },
        { "Percusión: Tom2", "Percussion: Tom2" },
        { "Percusión: hi-hat cerrado", "Percussion: closed hi-hat" },
        { "Percusión: hi-hat abierto", "Percussion: open hi-hat" },
        { "Percusión: Crash", "Percussion: Crash" },
        { "Percusión: Ride", "Percussion: Ride" },
        { "Percusión: Cymbals", "Percussion: Cymbals" },
        { "Percusión: Piatti", "Percussion: Piatti" },
        { "Percusión: Triangle", "Percussion: Triangle" },
        { "Percusión: Tam Tam", "Percussion: Tam Tam" },
        // styles
        { "Coral Bach", "Bach Chorale" },
        { "Clasico Vienes", "Viennese Classical" },
        { "Romantico Tardio", "Late Romantic" },
        { "Impresionista", "Impressionist" },
        { "Cine Moderno", "Modern Film" },
        { "Fuga Barroca", "Baroque Fugue" },
        { "Neoclasico", "Neoclassical" },
        { "Minimalista", "Minimalist" },
        { "Epico Trailer", "Epic Trailer" },
        { "Marcha", "March" },
        { "Nocturno", "Nocturne" },
        { "Camara", "Chamber" },
        { "Cuarteto de cuerdas", "String quartet" },
        { "Banda rock", "Rock band" },
        { "Banda pop", "Pop band" },
        { "Banda jazz", "Jazz band" },
        { "Musica latina", "Latin music" },
        { "Banda de marcha", "Marching band" },
        { "Desconocido", "Unknown" },
        // scales
        { "Mayor", "Major" },
        { "Menor natural", "Natural minor" },
        { "Menor armonica", "Harmonic minor" },
        { "Pentatonica mayor", "Major pentatonic" },
        { "Pentatonica menor", "Minor pentatonic" },
        { "Dorico", "Dorian" },
        { "Mixolidio", "Mixolydian" },
        { "Lidio", "Lydian" },
        { "Frigio", "Phrygian" },
        { "Menor melodica", "Melodic minor" },
        { "Octatonica", "Octatonic" },
        // pitch classes
        { "Do", "C" },
        { "Do#", "C#" },
        { "Re", "D" },
        { "Mib", "Eb" },
        { "Mi", "E" },
        { "Fa", "F" },
        { "Fa#", "F#" },
        { "Sol", "G" },
        { "Lab", "Ab" },
        { "La", "A" },
        { "Sib", "Bb" },
        { "Si", "B" },
        // forms and sections
        { "Miniatura ABA' 32", "ABA' Miniature 32" },
        { "Sonata 56", "Sonata 56" },
        { "Rondo 48", "Rondo 48" },
        { "Tema y variaciones 40", "Theme and variations 40" },
        { "Fuga 40", "Fugue 40" },
        { "Crescendo epico 48", "Epic crescendo 48" },
        { "Aditiva minimalista 48", "Minimalist additive 48" },
        { "Desarrollo", "Development" },
        { "Desarrollo II", "Development II" },
        { "Apoteosis", "Apotheosis" },
        { "Tema", "Theme" },
        { "Exposicion", "Exposition" },
        { "Episodio I", "Episode I" },
        { "Episodio II", "Episode II" },
        { "Celula 1", "Cell 1" },
        { "Celula 2", "Cell 2" },
        { "Celula 3", "Cell 3" },
        { "Celula 4", "Cell 4" },
        // undo labels
        { "generación", "generation" },
        { "variaciones", "variations" },
        { "melodía base", "base melody" },
        { "importar MIDI", "import MIDI" },
        { "cargar receta", "load recipe" },
        { "olvidar tu estilo", "forget your style" },
        { "estructura aplicada", "structure applied" },
        { "vuelta a la forma predefinida", "back to the default form" },
    };

    setUseEnglish(true);
    // Compared by content, as the expected literals and the table's texts are separate strings.
    for (const auto& c : cases)
        EXPECT_STREQ(tr(c.spanish), c.english) << c.spanish;

    // Names that read the same in both languages are not keys.
    for (const char* same : { "Trombones", "Tuba", "Timpani", "Piano", "Violas", "Piccolo", "Celesta", "Scherzo", "Solo", "Blues",
                              "Folk", "Funk", "Whole tone", "19 Blues", "20 Folk", "21 Funk" })
        EXPECT_EQ(tr(same), same) << same;
}

TEST_F(TranslationTest, HostNameMessagesJoinAroundAnyHost)
{
    // The host goes in untranslated between two fragments that are looked up separately. Each
    // fragment must carry its own spaces and punctuation, as nothing is added at the joints.
    const auto message = [](const char* before, const juce::String& host, const char* after) {
        return trString(before) + host + trString(after);
    };

    setUseEnglish(true);
    EXPECT_EQ(message("No se puede conectar con ", "bancos.example.org", ". Comprueba la conexión a internet."),
              "Cannot connect to bancos.example.org. Check the internet connection.");
    // A host with a port shows that the joined name may hold a colon and digits.
    EXPECT_EQ(message("Buscando los sonidos en ", "localhost:8080", "..."), "Looking for the sounds on localhost:8080...");
    EXPECT_EQ(message("Descarga el banco de sonido de Kestrix desde ", "h", " (unos 510 MB, una sola vez)"),
              "Downloads the Kestrix sound bank from h (about 510 MB, only once)");
    EXPECT_EQ(message("La lista de sonidos de ", "h", " no se entiende. Prueba más tarde."),
              "The sound list from h cannot be understood. Try again later.");

    // The same fragments must also join correctly when they come back unchanged. The expected text
    // has accents and is therefore decoded explicitly as UTF-8.
    setUseEnglish(false);
    EXPECT_EQ(message("No se puede conectar con ", "h", ". Comprueba la conexión a internet."),
              juce::String::fromUTF8("No se puede conectar con h. Comprueba la conexión a internet."));
}

TEST_F(TranslationTest, SwitchingToEnglishLeavesEarlierResultsAlone)
{
    setUseEnglish(false);
    // Both results are fetched in Spanish and read again only after the switch: changing the
    // language affects later lookups, not texts already handed out.
    const char* before = tr("Generar");
    const juce::String shownBefore = trString("Deshacer: ");

    setUseEnglish(true);
    const char* after = tr("Generar");

    EXPECT_STREQ(before, "Generar");
    EXPECT_EQ(shownBefore, juce::String("Deshacer: "));
    EXPECT_STREQ(after, "Generate");
    EXPECT_EQ(trString("Deshacer: "), juce::String("Undo: "));

    setUseEnglish(false);
    EXPECT_STREQ(tr("Generar"), "Generar");
    // The pointer was obtained while English was on and must stay valid after it is turned off.
    EXPECT_STREQ(after, "Generate"); // the English text lives on
}

TEST_F(TranslationTest, AThreadLanguageLeavesOtherThreadsAndTheSettingAlone)
{
    setUseEnglish(false);
    {
        // Overrides the language for this thread until the end of the block; the process-wide
        // setting stays Spanish.
        const ScopedThreadLanguage english(true);
        EXPECT_STREQ(tr("Pista "), "Track ");
        EXPECT_TRUE(isUsingEnglish());
        const char* seenElsewhere = nullptr;
        // The new thread has no override of its own and sees the process-wide Spanish. It writes a
        // local variable of this test, which is read only after the join.
        std::thread other([&seenElsewhere] { seenElsewhere = tr("Pista "); });
        other.join();
        EXPECT_STREQ(seenElsewhere, "Pista ");
        {
            // Overrides nest: when this one ends, the thread returns to the enclosing override
            // (English) and not to the process-wide setting (Spanish).
            const ScopedThreadLanguage spanish(false);
            EXPECT_STREQ(tr("Pista "), "Pista ");
        }
        EXPECT_STREQ(tr("Pista "), "Track ");
    }
    EXPECT_STREQ(tr("Pista "), "Pista ");
    EXPECT_FALSE(isUsingEnglish());

    // The other way round: an English window, Spanish on this thread only.
    setUseEnglish(true);
    {
        // An override to Spanish must win over an English setting as well, so false cannot simply
        // mean that there is no override.
        const ScopedThreadLanguage spanish(false);
        EXPECT_STREQ(tr("Pista "), "Pista ");
        EXPECT_FALSE(isUsingEnglish());
    }
    EXPECT_STREQ(tr("Pista "), "Track ");
    EXPECT_TRUE(isUsingEnglish());
}

//==============================================================================
TEST_F(TranslationTest, OnlyCodesStartingWithEsAreSpanish)
{
    // Only the first two letters decide, in either case: "esp" and "es_ES" are Spanish, "e" is too
    // short and "eu" differs in the second letter. Nothing is trimmed, so " es" counts as English.
    const std::pair<const char*, bool> cases[] = {
        { "es", false }, { "ES", false }, { "Es", false }, { "eS", false }, { "esp", false }, { "es_ES", false }, { "eu", true },
        { "en", true },  { "e", true },   { "s", true },   { "", true },    { "se", true },   { "fr", true },     { " es", true },
    };
    for (const auto& [code, english] : cases)
        EXPECT_EQ(useEnglishForLocale(code), english) << "\"" << code << "\"";
}

TEST_F(TranslationTest, AutoFollowsTheLocaleVariablesInPriorityOrder)
{
    struct Case
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        bool english;
    };
    // The first variable in the order LC_ALL, LC_MESSAGES, LANG that is set and not empty decides
    // alone. With LC_ALL "C" and LANG "es_ES.UTF-8" the answer is English: the search stops at "C"
    // although it names no language. With LC_ALL empty, the search goes on to LANG and finds
    // Spanish.
    const Case cases[] = {
        { nullptr, nullptr, "es_ES.UTF-8", false },
        { nullptr, nullptr, "eu_ES.UTF-8", true },
        { nullptr, nullptr, "en_GB.UTF-8", true },
        { nullptr, nullptr, "e", true },
        { nullptr, nullptr, nullptr, true }, // no locale at all: a failed query
        { nullptr, nullptr, "C", true },     // names no language
        { nullptr, nullptr, "POSIX", true },
        { nullptr, nullptr, "es@euro", false },
        { nullptr, nullptr, "_ES", true },               // an empty code
        { "en_US.UTF-8", nullptr, "es_ES.UTF-8", true }, // LC_ALL beats LANG
        { "es_MX.UTF-8", nullptr, "en_US.UTF-8", false },
        { "C", nullptr, "es_ES.UTF-8", true },            // LC_ALL=C wins and names no language
        { "", nullptr, "es_ES.UTF-8", false },            // an empty variable is skipped
        { nullptr, "es_AR.UTF-8", "en_US.UTF-8", false }, // LC_MESSAGES beats LANG
        { "en_US", "es_AR", nullptr, true },              // LC_ALL beats LC_MESSAGES
    };

    // Lives until the end of the test, so the old locale comes back after the last row.
    ScopedEnvironment restore { "LC_ALL", "LC_MESSAGES", "LANG" };
    for (const auto& c : cases)
    {
        // All three are written for each row, null ones being removed; otherwise a value from the
        // row before could decide this one.
        ScopedEnvironment::set("LC_ALL", c.lcAll);
        ScopedEnvironment::set("LC_MESSAGES", c.lcMessages);
        ScopedEnvironment::set("LANG", c.lang);
        SCOPED_TRACE(testing::Message() << "LC_ALL=" << (c.lcAll ? c.lcAll : "(unset)")
                                        << " LC_MESSAGES=" << (c.lcMessages ? c.lcMessages : "(unset)")
                                        << " LANG=" << (c.lang ? c.lang : "(unset)"));

        EXPECT_EQ(languageUsesEnglish("auto"), c.english);
        EXPECT_EQ(languageUsesEnglish("fr"), c.english); // any other setting is automatic
        // An explicit setting ignores the locale, so these two answers are the same for every row.
        EXPECT_FALSE(languageUsesEnglish("es"));
        EXPECT_TRUE(languageUsesEnglish("en"));
    }
}

//==============================================================================
TEST_F(TranslationTest, ApplicationDataFolderFollowsXdgConfigHome)
{
    ScopedEnvironment restore { "XDG_CONFIG_HOME" };
    const juce::File home(juce::String(testing_support::temporaryHome()));

    // With the variable unset the folder falls back to .config under HOME, which the test program
    // has pointed at its temporary folder.
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(userApplicationDataFolder(), home.getChildFile(".config"));

    const auto xdg = home.getChildFile("xdg-config");
    setenv("XDG_CONFIG_HOME", xdg.getFullPathName().toRawUTF8(), 1);
    EXPECT_EQ(userApplicationDataFolder(), xdg);
    EXPECT_EQ(languageFileOf("Tessaran"), xdg.getChildFile("Tessaran/idioma.txt"));

    // Writing and reading must follow the variable too; the check on the file itself rules out
    // that both agree on some other place.
    ASSERT_TRUE(writeLanguageSetting("Tessaran", "en"));
    EXPECT_TRUE(xdg.getChildFile("Tessaran/idioma.txt").existsAsFile());
    EXPECT_EQ(readLanguageSetting("Tessaran"), "en");
    xdg.deleteRecursively();
}

TEST_F(TranslationTest, LanguageFileContentIsTrimmedAndLowerCased)
{
    // Only the ends are trimmed: "es\nen" keeps its inner line break, matches no setting and reads
    // as "auto". The literal with the byte-order mark is split in two because "e" is a hexadecimal
    // digit and would otherwise be taken into the escape before it.
    const std::pair<const char*, const char*> cases[] = {
        { " EN \n", "en" },
        { "en", "en" },
        { "es", "es" },
        { "Es\r\n", "es" },
        { "\t auto ", "auto" },
        { "fr", "auto" },
        { "", "auto" },
        { "e n", "auto" },
        { "english", "auto" },
        { "es\nen", "auto" },
        { "\xEF\xBB\xBF"
          "en",
          "en" }, // a byte-order mark is not part of the text
    };

    const auto file = languageFileOf("Tessaran");
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    for (const auto& [content, setting] : cases)
    {
        // Writes the bytes exactly as listed, so that line ends and the byte-order mark reach the
        // reader unchanged.
        ASSERT_TRUE(file.replaceWithData(content, std::strlen(content)));
        EXPECT_EQ(readLanguageSetting("Tessaran"), setting) << "\"" << content << "\"";
    }

    file.deleteFile();
    EXPECT_EQ(readLanguageSetting("Tessaran"), "auto"); // missing file
    EXPECT_EQ(readLanguageSetting("CarpetaQueNoExiste"), "auto");

    // A path that exists but cannot be read as a file must give "auto", like a missing one.
    ASSERT_TRUE(file.createDirectory()); // a folder where the file should be
    EXPECT_EQ(readLanguageSetting("Tessaran"), "auto");
    // Clears the path for the other tests, which use the same file name.
    file.deleteRecursively();
}

TEST_F(TranslationTest, WritingTheSettingReplacesTheFileWhole)
{
    const auto folder = userApplicationDataFolder().getChildFile("TessaranEscritura");
    // Starts without the folder, so the first write has to create it and the count of its entries
    // begins at zero.
    folder.deleteRecursively();
    const auto file = folder.getChildFile("idioma.txt");

    for (const char* setting : { "en", "auto", "es" })
    {
        ASSERT_TRUE(writeLanguageSetting("TessaranEscritura", setting)) << setting; // creates the folder
        EXPECT_EQ(file.loadFileAsString(), setting);                                // no line break, no mark
        // JUCE drops a byte-order mark when it loads text, so the comparison above could not see
        // one. The size can: "en" must take 2 bytes, and a UTF-8 mark would make it 5.
        EXPECT_EQ(file.getSize(), (juce::int64) std::strlen(setting));
        EXPECT_EQ(readLanguageSetting("TessaranEscritura"), setting);
        // The single entry is the setting file itself. From the second round on it must be
        // replaced, not joined by another file.
        EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1) << "temporary file left";
    }

    // Only the three settings are written; the file keeps what it had.
    EXPECT_FALSE(writeLanguageSetting("TessaranEscritura", "fr"));
    // Writing is stricter than reading: "EN" in a file is read as "en", but it is refused as a
    // value to store. The file still holds "es", the last setting of the loop.
    EXPECT_FALSE(writeLanguageSetting("TessaranEscritura", "EN"));
    EXPECT_EQ(file.loadFileAsString(), "es");

    // A file standing where the folder should be: nothing can be written.
    const auto blocked = userApplicationDataFolder().getChildFile("TessaranBloqueada");
    // The folder cannot be created while a file has its name, and that file must survive the
    // attempt with its content intact.
    ASSERT_TRUE(blocked.replaceWithText("no soy una carpeta"));
    EXPECT_FALSE(writeLanguageSetting("TessaranBloqueada", "en"));
    EXPECT_EQ(blocked.loadFileAsString(), "no soy una carpeta");

    // A read-only folder: the write fails and the old setting stays whole.
    ASSERT_TRUE(folder.setReadOnly(true));
    // Tries the permission instead of assuming it: where a file can still be created, the write
    // would succeed and the two checks are skipped. Only the folder was made read-only, not the
    // setting file, so the expected failure depends on the write needing a new entry in the
    // folder.
    if (! juce::File(folder.getChildFile("sonda")).create().wasOk()) // root ignores permissions
    {
        EXPECT_FALSE(writeLanguageSetting("TessaranEscritura", "en"));
        EXPECT_EQ(file.loadFileAsString(), "es");
    }
    // Entries can only be removed from a writable folder, so the permission must come back before
    // the deletion.
    folder.setReadOnly(false);
    folder.deleteRecursively();
    blocked.deleteFile();
}

TEST_F(TranslationTest, StoredLanguageSetsTheFlag)
{
    ScopedEnvironment restore { "LC_ALL", "LC_MESSAGES", "LANG" };
    // With these two gone, LANG alone stands for the locale in every row.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    const auto file = languageFileOf("Tessaran");

    struct Case
    {
        const char* content; // nullptr: no file
        const char* lang;
        bool english;
    };
    // A stored "en" or "es" beats a LANG that says the opposite; "auto" and a missing file leave
    // the choice to LANG. With neither file nor LANG the result is English.
    const Case cases[] = {
        { "en", "es_ES.UTF-8", true },   { "es", "en_US.UTF-8", false },    { "auto", "es_ES.UTF-8", false },
        { "auto", "de_DE.UTF-8", true }, { nullptr, "es_ES.UTF-8", false }, { nullptr, nullptr, true },
        { " EN \n", "es_ES", true },
    };
    for (const auto& c : cases)
    {
        // Removes the file of the row before, which the rows without content need to be absent.
        file.deleteFile();
        if (c.content != nullptr)
        {
            ASSERT_TRUE(file.getParentDirectory().createDirectory() && file.replaceWithData(c.content, std::strlen(c.content)));
        }
        ScopedEnvironment::set("LANG", c.lang);

        // Starts from the opposite language, so the check passes only when applyStoredLanguage
        // really sets the flag. For "es" the flag goes from English to Spanish.
        setUseEnglish(! c.english);
        applyStoredLanguage("Tessaran");
        EXPECT_EQ(isUsingEnglish(), c.english)
            << (c.content ? c.content : "(no file)") << " / " << (c.lang ? c.lang : "(no LANG)");
    }
    file.deleteFile();
}

//==============================================================================
namespace
{
/** Many threads make the process's first English lookups together; true when every answer is right. */
bool lookUpFromManyThreadsAtOnce()
{
    constexpr int threadCount = 8;
    std::atomic<int> waiting { threadCount };
    std::atomic<int> wrong { 0 };

    // Set before the threads start, so they all see English without further synchronisation.
    setUseEnglish(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back([t, &waiting, &wrong] {
            // Each thread reports in and then waits until the count is zero. No lookup starts
            // before all eight threads are running, which makes them meet in the first one.
            waiting.fetch_sub(1);
            while (waiting.load() > 0)
                std::this_thread::yield();

            const auto count = translationTableSize();
            for (std::size_t n = 0; n < count; ++n)
            {
                // Each thread visits every row but starts 97 rows after the one before, so that
                // different keys are looked up at the same time. With 817 rows, thread 7 starts at
                // row 679 and wraps to row 0 at n = 138.
                const auto& pair = translationTable()[(n + (std::size_t) t * 97) % count];
                if (tr(pair.spanish) != pair.english)
                    wrong.fetch_add(1);
            }
            const char* notAKey = "Pista 3";
            // A miss must also be answered correctly under load, with the argument's own address.
            if (tr(notAKey) != notAKey)
                wrong.fetch_add(1);
        });
    }
    for (auto& thread : threads)
        thread.join();
    return wrong.load() == 0;
}
}

TEST_F(TranslationTest, FirstLookupIsSafeFromManyThreads)
{
    // In a fresh copy of this program nothing has looked a text up yet, so the
    // threads below race for the construction of the lookup map.
    const std::string previousStyle = GTEST_FLAG_GET(death_test_style);
    // This style runs the program again from its start for the death test. The "fast" style only
    // forks, and the child would inherit a lookup map that an earlier test had already built.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child has made a temporary home of its own in main. _Exit skips the atexit handlers that
    // would remove it, so it is deleted by hand first. The exit code carries the result, as the
    // parent cannot see the child's memory.
    EXPECT_EXIT(
        {
            const bool ok = lookUpFromManyThreadsAtOnce();
            std::error_code ignored;
            std::filesystem::remove_all(testing_support::temporaryHome(), ignored);
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The flag belongs to the whole program and would change later death tests.
    GTEST_FLAG_SET(death_test_style, previousStyle);

    // And in this process, where the map may exist already.
    EXPECT_TRUE(lookUpFromManyThreadsAtOnce());
}

TEST_F(TranslationTest, TheFrameworksOwnTextsSpeakSpanishInTheSpanishWindow)
{
    // False selects Spanish, as in setUseEnglish. TRANS then asks the mapping that this call has
    // installed in JUCE.
    applyFrameworkTexts(false);
    EXPECT_EQ(TRANS("Open"), "Abrir");
    EXPECT_EQ(TRANS("Cancel"), "Cancelar");
    EXPECT_EQ(TRANS("Audio/MIDI Settings..."), juce::String::fromUTF8("Ajustes de audio/MIDI..."));
    EXPECT_EQ(TRANS("Are you sure you want to overwrite it?"), juce::String::fromUTF8("¿Quieres reemplazarlo?"));
    // The framework puts the file name in place of its place holder.
    EXPECT_TRUE(TRANS("There's already a file called: FLNM").contains("FLNM"));
    // Every mapped text comes back as its Spanish text, accents included.
    const auto texts = frameworkTextsInSpanish();
    // Fatal, because with an empty map the loop below would check nothing and still pass.
    ASSERT_GE(texts.size(), 60);
    for (const auto& english : texts.getAllKeys())
        EXPECT_EQ(juce::translate(english), texts[english]) << english;
    // A text without a mapping comes back as it is, in English, rather than empty.
    EXPECT_EQ(TRANS("a text the framework never shows"), "a text the framework never shows");

    // Going back to English must undo the Spanish mapping, not merely leave it in place.
    applyFrameworkTexts(true);
    EXPECT_EQ(TRANS("Open"), "Open");
    EXPECT_EQ(TRANS("Audio/MIDI Settings..."), "Audio/MIDI Settings...");
}
