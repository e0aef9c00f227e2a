// The keyswitch map text: the writer's lines, the reader's entries and its
// message table (in file order), byte-order mark and line ends, the load's
// application to copies of the settings and its status line.
#include "export/KeyMapText.h"

#include "engine/Catalogues.h"
#include "tests/support/EnglishOff.h"
#include "translation/Translation.h"

#include <gtest/gtest.h>

using namespace daw;

namespace
{
// A newline at the very end adds no empty last element, because the loop stops once start reaches
// the size. Blank lines in between do come back as empty strings, and the fixed line numbers in
// the writer tests rely on that.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size())
    {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out.push_back(text.substr(start, end - start));
        // With no newline left, end is the size of the text, so start passes it and the loop ends.
        start = end + 1;
    }
    return out;
}

// One technique list for each of 36 parts. The same count goes to the reader as its part limit.
std::vector<TechniqueList> defaultLists() { return std::vector<TechniqueList>(36, defaultTechniques()); }

// The writer shows both ends of such a range as "-".
std::vector<Rango> unsetRanges() { return std::vector<Rango>(36, Rango {}); }

using KS = KeyMapParse::Keyswitch;
using PE = KeyMapParse::Percussion;
using RE = KeyMapParse::Range;

}

//==============================================================================
TEST(KeyMapText, WriterLinesWithTheDefaultSettings)
{
    // The first element of the expected text is l[0], so the blocks fall at fixed places: keys at
    // 4 and 5, keyswitch parts at 8 to 31, percussion at 34 to 45 and ranges at 48 to 71. One
    // added or lost line shifts all that follow it, which is why the total is asserted before the
    // indexing.
    const auto text = writeKeyMapText(defaultLists(), defaultMapaPercusion(), 10, 20, unsetRanges());
    const auto l = lines(text);
    ASSERT_EQ(text.back(), '\n');
    // 3 comments, empty, 2 keys, empty, header + 24 parts, empty, header + 12 instruments, empty, header + 24 parts.
    ASSERT_EQ(l.size(), 3u + 1 + 2 + 1 + 25 + 1 + 13 + 1 + 25);
    EXPECT_EQ(l[0], "# Keyswitches y notas de percusion (Bramwick / Tessaran)");
    EXPECT_EQ(l[1], "# Notas como en Cubase: C3 = 60, C-2 = 0. \"-\" = sin keyswitch.");
    EXPECT_EQ(l[2], "# Las partes se reconocen por su numero; lo que no aparezca se queda como este.");
    EXPECT_EQ(l[3], "");
    EXPECT_EQ(l[4], "antelacion = 10");
    EXPECT_EQ(l[5], "duracion = 20");
    EXPECT_EQ(l[7], "[keyswitches]");
    EXPECT_EQ(l[8], "0 Flautas 1+2: Legato=-; Long=-; Pizzicato=-; Staccato=-; Con Sordino=-");
    // Part 23 is the last one in this section. Parts 24 to 35 are percussion and get their notes
    // by instrument under [percusion].
    EXPECT_EQ(l[8 + 23], "23 Coro mixto: Legato=-; Long=-; Pizzicato=-; Staccato=-; Con Sordino=-");
    EXPECT_EQ(l[33], "[percusion]");
    // With C3 = 60 an octave is 12 notes, so C1 is 36 and C2 is 48.
    EXPECT_EQ(l[34], "Bass Drum: Golpe directo=C1; Golpe fuerte=D1; Golpe muteado=F1; Golpe en el borde=A1; Redoble=C2");
    EXPECT_EQ(l[47], "[rangos]");
    EXPECT_EQ(l[48], "0 Flautas 1+2: desde=-; hasta=-");
    EXPECT_EQ(l[48 + 22], "22 \xC3\x93rgano: desde=-; hasta=-");
}

TEST(KeyMapText, WriterShowsNotesOwnNamesEmptyListsAndShortRangeLists)
{
    auto techniques = defaultLists();
    // The three notes probe the conversion: 12 is one octave above C-2 = 0 and so C-1, 61 is one
    // above C3, and 128 lies past the last MIDI note, so it is written as "-".
    techniques[13] = { { "Legato", 12 }, { "Mi tecnica", 61 }, { "Fuera", 128 } };
    techniques[14].clear();
    techniques.resize(30); // parts 24..29 are skipped all the same
    auto map = defaultMapaPercusion();
    // An unset percussion note is written as nothing after the equals sign, not as the "-" used
    // for keyswitches.
    map[0][1] = -1;
    // Fourteen entries reach only to part 13, so part 14 is the first without a stored range.
    std::vector<Rango> ranges(14, Rango {});
    ranges[13] = { 48, 93 };

    const auto l = lines(writeKeyMapText(techniques, map, 1, 240, ranges));
    EXPECT_EQ(l[4], "antelacion = 1");
    EXPECT_EQ(l[5], "duracion = 240");
    EXPECT_EQ(l[8 + 13], "13 Violas: Legato=C-1; Mi tecnica=C#3; Fuera=-");
    // A part with no techniques keeps its line, which ends at the colon.
    EXPECT_EQ(l[8 + 14], "14 Violonchelos:");
    EXPECT_EQ(l[34], "Bass Drum: Golpe directo=C1; Golpe fuerte=; Golpe muteado=F1; Golpe en el borde=A1; Redoble=C2");
    EXPECT_EQ(l[48 + 13], "13 Violas: desde=C2; hasta=A5");
    EXPECT_EQ(l[48 + 14], "14 Violonchelos: desde=-; hasta=-"); // beyond the range list: unset
    // The ranges start at 48 and still fill 24 lines, although the range list holds only 14.
    EXPECT_EQ(l.size(), 48u + 24);
}

// The cases pin the order of the checks as well as the wording. Before the first section a line is
// read as key = value, and the value is checked before the key: "0 Flautas 1+2: Legato=C-1" is
// reported for its value, while "tempo = 12" is reported for its key. Section and key names ignore
// case for ASCII letters only, so [PERCUSION] is accepted but the form with a capital accented
// letter is unknown. "0000012" is refused although it equals 12, because its seven digits exceed
// the limit of six.
TEST(KeyMapText, ReaderMessagesInFileOrder)
{
    struct Case
    {
        const char* text;
        // The full list expected, in file order. A line with two bad pairs gives two messages, but
        // a pair without "=" gives a single message for its whole line.
        std::vector<std::string> errors;
    } cases[] = {
        { "[teclas]", { "linea 1: seccion desconocida [teclas]" } },
        { "\n  [PERCUSION]  \n[Percusi\xC3\xB3n]\n[PERCUSI\xC3\x93N]", { "linea 4: seccion desconocida [PERCUSI\xC3\x93N]" } },
        { "antelacion 12", { "linea 1: no se entiende" } },
        { "antelacion = 0\nantelacion = 241\nduracion = x\nduracion = 0000012\nduracion =",
          { "linea 1: valor fuera de 1..240", "linea 2: valor fuera de 1..240", "linea 3: valor fuera de 1..240",
            "linea 4: valor fuera de 1..240", "linea 5: valor fuera de 1..240" } },
        { "tempo = 12\nANTELACI\xC3\x93N = 12",
          { "linea 1: clave desconocida tempo", "linea 2: clave desconocida antelaci\xC3\x93n" } },
        { "0 Flautas 1+2: Legato=C-1", { "linea 1: valor fuera de 1..240" } },
        { "[keyswitches]\n13 Violas Legato", { "linea 2: falta ':'" } },
        { "[keyswitches]\n13 Violas: Legato C-1; Long=C3", { "linea 2: cada tecnica va como nombre=nota" } },
        { "[keyswitches]\nViolas: Legato=C3\n36 x: Legato=C3\n1234567 x: Legato=C3\n-1 x: Long=C3",
          { "linea 2: la linea tiene que empezar por el numero de la parte",
            "linea 3: la linea tiene que empezar por el numero de la parte",
            "linea 4: la linea tiene que empezar por el numero de la parte",
            "linea 5: la linea tiene que empezar por el numero de la parte" } },
        { "[keyswitches]\n24 Bombo: Legato=C3", { "linea 2: la percusion va en [percusion]" } },
        { "[rangos]\n35 Tam: desde=C3", { "linea 2: la percusion no tiene rango: su nota es el golpe" } },
        { "[keyswitches]\n13 Violas: Tremolo=C3; Legato=H9; Long=C3",
          { "linea 2: tecnica desconocida Tremolo", "linea 2: nota no valida H9" } },
        { "[percusion]\nBombo: Golpe directo=C1", { "linea 2: instrumento de percusion desconocido Bombo" } },
        { "[percusion]\nbass drum: golpe=C1; Redoble=-; Golpe fuerte=; Golpe directo=C1",
          { "linea 2: tecnica de percusion desconocida golpe", "linea 2: nota no valida -", "linea 2: nota no valida " } },
        { "[rangos]\n13 Violas: desde=X; hasta=C3\n13 Violas: desde=C3; max=C4\n13 Violas: desde=C3; hasta=C2",
          { "linea 2: nota no valida X", "linea 3: se esperaba desde= y hasta=, no max", "linea 4: el rango va al reves" } },
    };
    for (const auto& c : cases)
    {
        // The limit of 36 makes 0 to 35 the valid part numbers, so the case that starts with 36 is
        // refused like a line with no number.
        const auto parse = parseKeyMapText(c.text, 36);
        EXPECT_EQ(parse.errors, c.errors) << c.text;
        // The line list grows with the messages, with one entry per message even when two come
        // from the same line.
        EXPECT_EQ(parse.errors.size(), parse.errorLines.size());
    }
}

// The reader keeps repeated entries instead of merging them, so the order in the file decides
// which one is applied last. The text after the part number is not compared with the real name:
// "13 otra vez" is still part 13.
TEST(KeyMapText, ReaderEntriesAndDuplicatesInFileOrder)
{
    const char* text = "antelacion = 5\n"
                       "Antelaci\xC3\xB3n = 12\n"
                       "  duraci\xC3\xB3n=30  \n"
                       "# comment\n"
                       "[Keyswitches]\n"
                       "13 Violas: LEGATO=c-1; legato=Do-1; long = 61 ; ;Con sordino=-; Pizzicato=\n"
                       "13 otra vez: Staccato=Bb-1\n"
                       "[percusi\xC3\xB3n]\n"
                       "Tam Tam: Redoble=C3; redoble=D3\n"
                       "[rangos]\n"
                       "13 Violas: desde=C3\n"
                       "14 Cellos:\n"
                       "15 Bajos: hasta=G2; desde=E0\n";
    const auto parse = parseKeyMapText(text, 36);
    // GoogleTest evaluates the streamed part only when the check fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(parse.errors.empty()) << parse.errors.front();
    // The second line repeats the key with an accent and replaces the 5 read before.
    EXPECT_EQ(parse.antelacion, 12);
    EXPECT_EQ(parse.duracion, 30);
    // The fields are part, technique index and note. Both spellings of Legato give 12, "61" is
    // taken as a plain note number, and "-" and an empty value both give -1. Bb-1 is 12 + 10 = 22.
    // The empty piece between the two semicolons adds nothing.
    const std::vector<KS> keyswitches = {
        { 13, 0, 12 }, { 13, 0, 12 }, { 13, 1, 61 }, { 13, 4, -1 }, { 13, 2, -1 }, { 13, 3, 22 }
    };
    EXPECT_EQ(parse.keyswitches, keyswitches);
    // Tam Tam is instrument 11 and Redoble hit kind 4. Both notes stay, C3 = 60 and D3 = 62.
    const std::vector<PE> percussion = { { 11, 4, 60 }, { 11, 4, 62 } };
    EXPECT_EQ(parse.percussion, percussion);
    // An end that is not given becomes -1, and a line with no pairs still yields an entry with
    // both ends unset. The order of desde and hasta does not matter: E0 is 28 and G2 is 55.
    const std::vector<RE> ranges = { { 13, 60, -1 }, { 14, -1, -1 }, { 15, 28, 55 } };
    EXPECT_EQ(parse.ranges, ranges);
}

TEST(KeyMapText, ByteOrderMarkAndLineEndsReadTheSame)
{
    // The last line is wrong on purpose: its message carries a line number, which would change if
    // "\r\n" counted as two line ends.
    const std::string body = "antelacion = 12\n[keyswitches]\n13 Violas: Legato=C-1\n[rangos]\n13 x: desde=C2\nbad\n";
    std::string crlf;
    for (const char c : body)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    // The plain text is read first, and the three variants must give the same entries.
    const auto reference = parseKeyMapText(body, 36);
    for (const auto& text : { "\xEF\xBB\xBF" + body, crlf, "\xEF\xBB\xBF" + crlf })
    {
        const auto parse = parseKeyMapText(text, 36);
        EXPECT_EQ(parse.antelacion, 12);
        EXPECT_EQ(parse.keyswitches, reference.keyswitches);
        EXPECT_EQ(parse.ranges, reference.ranges);
        EXPECT_EQ(parse.errors, (std::vector<std::string> { "linea 6: falta ':'" }));
    }
    // The mark is dropped on line 1 only, and only before more text.
    EXPECT_EQ(parseKeyMapText("x\n\xEF\xBB\xBF[rangos]", 36).errors.back(), "linea 2: no se entiende");
    EXPECT_TRUE(parseKeyMapText("\xEF\xBB\xBF", 36).isEmpty());
}

TEST(KeyMapText, WriteThenReadReproducesTheSettings)
{
    auto techniques = defaultLists();
    // Only parts 0 to 23 are varied, because the writer gives no keyswitch line to the percussion
    // parts and their values would be lost. Even sums become -1 and odd ones stay as notes: part 0
    // gets -1, 1, -1, 3, -1. The largest odd sum is 119, so the notes stay within the MIDI range.
    for (int p = 0; p < 24; ++p)
        for (std::size_t t = 0; t < 5; ++t)
            techniques[(std::size_t) p][t].note = (p * 5 + static_cast<int>(t)) % 2 == 0 ? -1
                                                                                         : (p * 5 + static_cast<int>(t)) % 128;
    auto map = defaultMapaPercusion();
    // Five different notes, including both ends of the MIDI range. Repeated ones would be moved
    // when the map is applied, and the comparison would fail.
    map[3] = { 0, 1, 2, 3, 127 };
    auto ranges = unsetRanges();
    ranges[0] = { 62, 96 };
    // Ranges with one open end must survive as well as full ones.
    ranges[13] = { -1, 80 };
    ranges[23] = { 40, -1 };

    const auto parse = parseKeyMapText(writeKeyMapText(techniques, map, 7, 99, ranges), 36);
    EXPECT_TRUE(parse.errors.empty());

    // Starting again from the defaults means that the changed values can only have come through
    // the text.
    auto settings = defaultBounceSettings();
    // Techniques, ranges, lead and duration are changed in the settings themselves, while the
    // percussion map is passed in and comes back in the result.
    const auto applied = applyKeyMapParse(parse, settings, defaultMapaPercusion());
    EXPECT_EQ(settings.bounceTechs, techniques);
    EXPECT_TRUE(applied.mapChanged);
    EXPECT_EQ(applied.map, map);
    EXPECT_EQ(settings.rangos, ranges);
    EXPECT_EQ(settings.bounceLead, 7);
    EXPECT_EQ(settings.bounceDur, 99);
}

TEST(KeyMapText, ApplyingSkipsWhatTheSettingsDoNotHoldAndNormalisesRepeatedNotes)
{
    KeyMapParse parse;
    // Part 3 is cut to two techniques below, so the entry for technique 4 is skipped and the one
    // for technique 1 is applied. The entry for part 50 has no list to go to.
    parse.keyswitches = { { 3, 4, 20 }, { 3, 1, 21 }, { 50, 0, 1 } };
    parse.percussion = { { 0, 0, 40 }, { 0, 1, 40 }, { 0, 2, 40 } };
    // The reader refuses a range for a percussion part, but the application takes part 35 when the
    // entry is there. Part 40 is beyond the 36 parts and is dropped.
    parse.ranges = { { 35, 1, 2 }, { 40, 1, 2 } };
    auto settings = defaultBounceSettings();
    settings.bounceTechs[3].resize(2);
    // Too long a list on purpose: applying must bring it back to 36 entries.
    settings.rangos.resize(50, Rango { 5, 6 });

    const auto applied = applyKeyMapParse(parse, settings, defaultMapaPercusion());
    EXPECT_EQ(settings.bounceTechs[3][1].note, 21);
    EXPECT_EQ(settings.bounceTechs[3].size(), 2u);
    ASSERT_EQ(settings.rangos.size(), 36u);
    EXPECT_EQ(settings.rangos[35], (Rango { 1, 2 }));
    EXPECT_EQ(settings.bounceLead, 10); // no key: unchanged
    // Three hit kinds on one note would be one for good: they move to free notes.
    EXPECT_EQ(applied.map[0][0], 40);
    EXPECT_EQ(applied.map[0][1], 41);
    EXPECT_NE(applied.map[0][2], 40);
    EXPECT_NE(applied.map[0][2], 41);
    // Moving the repeated notes of one instrument leaves the next one alone.
    EXPECT_EQ(applied.map[1], defaultMapaPercusion()[1]);

    // With no percussion entries the map counts as unchanged.
    KeyMapParse none;
    const auto untouched = applyKeyMapParse(none, settings, defaultMapaPercusion());
    EXPECT_FALSE(untouched.mapChanged);
}

TEST(KeyMapText, LoadMessagesCountLinesNotErrors)
{
    // Lives for the whole test, which expects Spanish text first and then turns English on itself.
    const testing_support::EnglishOff englishOff;
    std::string text = "[keyswitches]\n13 Violas: Legato=C-1; Long=C3; Staccato=C4\n[percusion]\n";
    for (int i = 0; i < 12; ++i)
        text += engine::percussionInstrumentName(i)
                + ": Golpe directo=1; Golpe fuerte=2; Golpe muteado=3; Golpe en el borde=4; Redoble=5\n";
    // Line 17 gives one error; line 18 gives two.
    text += "[keyswitches]\nsin dos puntos\n13 Violas: Nada=C3; Tampoco=C4\n";
    auto parse = parseKeyMapText(text, 36);
    EXPECT_EQ(parse.errors.size(), 3u);
    EXPECT_EQ(parse.linesWithErrors(), 2);
    EXPECT_EQ(keyMapLoadedMessage(parse, tr),
              "Mapa cargado: 3 keyswitches y 60 notas de percusi\xC3\xB3n. 2 l\xC3\xADneas no se entienden; la primera: "
              "linea 17: falta ':'");

    // Without errors the message has no second sentence. The range count appears only when there
    // are ranges, and "13 y:" counts as one although it sets neither end.
    parse = parseKeyMapText("antelacion = 12\n[rangos]\n0 x: desde=C3\n13 y:\n", 36);
    EXPECT_EQ(keyMapLoadedMessage(parse, tr), "Mapa cargado: 0 keyswitches y 0 notas de percusi\xC3\xB3n y 2 rangos.");
    setUseEnglish(true);
    EXPECT_EQ(keyMapLoadedMessage(parse, tr), "Map loaded: 0 keyswitches and 0 percussion notes and 2 ranges.");
    // The suffix begins with a space so that it can follow another sentence. The reader's own
    // message inside it stays in Spanish.
    EXPECT_EQ(keyMapErrorSuffix(parseKeyMapText("x = 0", 36), tr),
              " 1 lines cannot be understood; the first: linea 1: valor fuera de 1..240");
}

TEST(KeyMapText, Helpers)
{
    EXPECT_EQ(trimKeyMapText(" \t\r\n a b \r\n"), "a b");
    // Text made only of blanks becomes empty.
    EXPECT_EQ(trimKeyMapText(" \t "), "");
    // Bytes outside ASCII pass through unchanged, so the UTF-8 letter is neither lowered nor
    // broken.
    EXPECT_EQ(asciiLowerCase("ABC \xC3\x93 xYz"), "abc \xC3\x93 xyz");
    int value = -1;
    struct Case
    {
        const char* text;
        bool ok;
        // Compared only for accepted text, so the zeros beside the refused cases are fillers.
        int value;
    } digits[] = { { "0", true, 0 }, { "240", true, 240 }, { "999999", true, 999999 }, { "1000000", false, 0 },
                   { "", false, 0 }, { "12a", false, 0 },  { "-1", false, 0 },         { " 1", false, 0 } };
    for (const auto& c : digits)
    {
        // Signs, blanks and an empty text are refused, so callers must trim first. Six digits are
        // the most accepted.
        EXPECT_EQ(parseKeyMapDigits(c.text, value), c.ok) << c.text;
        if (c.ok)
        {
            EXPECT_EQ(value, c.value);
        }
    }
    std::vector<KeyMapPair> pairs;
    // Empty pieces between semicolons are skipped, but an empty name or an empty value is kept for
    // the caller to judge. That leaves three pairs here.
    EXPECT_TRUE(splitKeyMapPairs(" a = 1 ;; b=; =c ;", pairs));
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].name, "a");
    EXPECT_EQ(pairs[0].value, "1");
    EXPECT_EQ(pairs[1].value, "");
    EXPECT_EQ(pairs[2].name, "");
    // One piece without "=" fails the whole text.
    EXPECT_FALSE(splitKeyMapPairs("a=1; b", pairs));

    KeyMapParse parse;
    addKeyMapError(parse, 12, "nota no valida H9");
    EXPECT_EQ(parse.errors.front(), "linea 12: nota no valida H9");
}

TEST(KeyMapText, FileBytesBecomeUtf8Text)
{
    struct Case
    {
        // A std::string and not a plain pointer, because two of the cases contain zero bytes and
        // need an explicit length. Their literals are split so that a letter or digit after an
        // escape is not read as part of it.
        std::string bytes;
        std::string text;
    } cases[] = {
        { "antelaci\xC3\xB3n = 1", "antelaci\xC3\xB3n = 1" },
        { "\xEF\xBB\xBF"
          "a",
          "\xEF\xBB\xBF"
          "a" },
        { "antelaci\xF3n = 1", "antelaci\xC3\xB3n = 1" }, // Latin-1
        { std::string("a\0b", 3), "a b" },
        { std::string("\xFF\xFE"
                      "a\0=\0"
                      "1\0",
                      8),
          "a=1" }, // UTF-16 little endian with its mark
    };
    for (const auto& c : cases)
    {
        // The bytes go in with their length, so a zero byte does not end them. A lone F3 is not
        // valid UTF-8 and is read as Latin-1, giving C3 B3. A UTF-8 mark stays in the result,
        // since the reader drops it later.
        juce::MemoryBlock block(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(keyMapTextFromBytes(block), c.text);
    }
}
