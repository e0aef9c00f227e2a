/*
 * Checks the text report on an arrangement's quality: the score bars, the per-part statistics and
 * the warnings that follow them. The usual path is an empty score with a few notes put in,
 * computePartStats over it, then buildAnalysisReport with the quality values, the form and those
 * statistics. Two tests compare the whole text, in Spanish and through a translator callback, so a
 * changed space or line break fails them; the others search for fragments. Each test builds its
 * own score, so their order does not matter.
 */
#include "engine/AnalysisReport.h"

#include <gtest/gtest.h>

#include <map>

using namespace engine;

namespace
{
// A baseline that raises no warning: claridad lies above 0.62, polifonia between 0.3 and 0.78, and
// the other judged values are high enough. Tests change one field at a time, so a warning that
// appears can be traced to that field. Lowering a value here may add warnings to several tests.
ArrangementQuality goodQuality()
{
    ArrangementQuality q;
    q.claridad = 0.8;
    q.densidad = 0.5;
    q.equilibrioRegistro = 0.7;
    q.cobertura = 0.6;
    q.articulacion = 0.4;
    q.desarrollo = 0.66;
    q.polifonia = 0.5;
    q.familias = 0.9;
    return q;
}

// The initialiser is positional and follows the fields of Note, so pitch comes first and part
// fifth, although the helper takes part first. All arguments are ints, so a swap would compile
// silently.
Note n(int part, int pitch, int velocity) { return { pitch, 0, 480, velocity, part, 0 }; }

// The English rows of the processor's translation table for the fragments
// of the analysis (the engine links no translator).
std::string english(const char* spanish)
{
    // Keys must match the report's fragments byte for byte, leading spaces and line breaks
    // included. A fragment changed in the engine but not here falls through to the Spanish text,
    // and WholeTextInEnglish then fails on that piece.
    static const std::map<std::string, std::string> table = {
        { "\nANÁLISIS\nPuntuación por criterio:\n", "\nANALYSIS\nScore per criterion:\n" },
        { "claridad", "clarity" },
        { "densidad", "density" },
        { "equilibrio registro", "register balance" },
        { "cobertura", "coverage" },
        { "articulación", "articulation" },
        { "desarrollo", "development" },
        { "polifonía", "polyphony" },
        { "familias", "families" },
        { "\nPartes (", "\nParts (" },
        { "parte ", "part " },
        { "notas  ", "notes  " },
        { "  FUERA DE RANGO ", "  OUT OF RANGE " },
        { "  (registro estrecho)", "  (narrow register)" },
        { "  (dinámica plana)", "  (flat dynamics)" },
        { "  total: ", "  total: " },
        { " notas, registro global ", " notes, overall register " },
        { " partes sin notas en esta orquestación\n", " parts without notes in this orchestration\n" },
        { "  · poca claridad: demasiadas voces en el mismo registro que la guía\n",
          "  · low clarity: too many voices in the same register as the guide\n" },
        { "  · sección ", "  · section " },
        { " en solo: solo suena ", " as a solo: playing only " },
        { "\nAvisos:\n", "\nWarnings:\n" },
    };
    const auto found = table.find(spanish);
    return found != table.end() ? found->second : std::string(spanish);
}
}

TEST(AnalysisReport, ScoreBar)
{
    // The bar has twenty cells, and cells and percentage are rounded separately: 0.73 gives 14.6
    // cells, so 15, and 73%. At 0.025 both land on a half, 0.5 cells and 2.5%, and both go up, to
    // 1 and 3%. Values outside 0..1 are clamped, so 1.2 fills the bar and -0.1 empties it.
    const std::vector<std::pair<double, std::string>> cases = {
        { 0.73, "###############.....  73%" }, { 1.2, "####################  100%" }, { -0.1, "....................  0%" },
        { 0.025, "#...................  3%" }, { 0.5, "##########..........  50%" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(scoreBar(value), text) << value;
}

TEST(AnalysisReport, PartStatistics)
{
    Score score = makeEmptyScore();
    score[0] = { n(0, 70, 80) };                  // one note: narrow and flat
    score[3] = { n(3, 20, 40), n(3, 110, 100) };  // catalogue 36..74: out of range
    score[11] = { n(11, 60, 50), n(11, 80, 70) }; // wide and dynamic
    // The result has an entry for each of the 36 parts, silent ones too, so a part number indexes
    // it directly.
    const auto stats = computePartStats(score);
    ASSERT_EQ(stats.size(), 36u);

    EXPECT_FALSE(stats[0].empty);
    EXPECT_TRUE(stats[0].narrowRegister);
    EXPECT_TRUE(stats[0].flatDynamics);
    EXPECT_FALSE(stats[0].outOfRange);
    EXPECT_EQ(stats[0].rangeLow, 62);
    EXPECT_EQ(stats[0].rangeHigh, 96);

    // Pitch 20 is below 36 and 110 above 74, so this part breaks its range at both ends; the
    // extremes are kept as played, not clamped to the range.
    EXPECT_TRUE(stats[3].outOfRange);
    EXPECT_EQ(stats[3].notes, 2);
    EXPECT_EQ(stats[3].lowPitch, 20);
    EXPECT_EQ(stats[3].highPitch, 110);

    // Pitches 60 to 80 and velocities 50 to 70 both spread over 20, enough to avoid either remark.
    EXPECT_FALSE(stats[11].narrowRegister);
    EXPECT_FALSE(stats[11].flatDynamics);

    EXPECT_TRUE(stats[5].empty);
    EXPECT_FALSE(stats[5].narrowRegister);
    // With no notes the lowest pitch stays at its starting value of 127, which is not a played
    // pitch. Code reading the statistics must look at the empty flag first.
    EXPECT_EQ(stats[5].lowPitch, 127);

    // A part beyond the given rows keeps 24..103.
    const auto few = computePartStats(score, partTable, 2);
    EXPECT_EQ(few[3].rangeLow, 24);
    EXPECT_EQ(few[3].rangeHigh, 103);
    // Part 0 is within the two rows passed, so it still takes its range from the table.
    EXPECT_EQ(few[0].rangeLow, 62);
}

TEST(AnalysisReport, WholeTextInSpanish)
{
    Score score = makeEmptyScore();
    score[0] = { n(0, 70, 80) };
    score[7] = { n(7, 20, 40), n(7, 90, 100) }; // Tuba 28..67: out of range
    score[16] = { n(16, 60, 60), n(16, 76, 90) };
    Form form;
    form.sections = { Seccion {}, Seccion {} };
    form.sections[1].name = "B";
    form.sections[1].solo = 22;

    ArrangementQuality q = goodQuality();
    // Below the 0.62 limit, so the clarity warning joins the solo one and the order of the two is
    // checked as well.
    q.claridad = 0.5;
    const std::string text = buildAnalysisReport(score, q, form, computePartStats(score));

    // Padding counts characters, not bytes: the accented "polifonía" gets as many spaces as
    // "cobertura". A label too long for its column, such as "equilibrio registro", keeps one space
    // and pushes its bar to the right. The total adds 1 + 2 + 2 notes and spans 20 to 90 across
    // the three sounding parts, which leaves 33 of 36 silent. The first section has no soloist set
    // and so gets no line.
    const std::string expected = "\nANÁLISIS\nPuntuación por criterio:\n"
                                 "  claridad          ##########..........  50%\n"
                                 "  densidad          ##########..........  50%\n"
                                 "  equilibrio registro ##############......  70%\n"
                                 "  cobertura         ############........  60%\n"
                                 "  articulación      ########............  40%\n"
                                 "  desarrollo        #############.......  66%\n"
                                 "  polifonía         ##########..........  50%\n"
                                 "  familias          ##################..  90%\n"
                                 "\nPartes (36):\n"
                                 "  Flautas 1+2 1     notas  70-70  vel 80-80  (registro estrecho)  (dinámica plana)\n"
                                 "  Tuba        2     notas  20-90  vel 40-100  FUERA DE RANGO 28-67\n"
                                 "  Guía melodía 2     notas  60-76  vel 60-90\n"
                                 "  total: 5 notas, registro global 20-90\n"
                                 "  33 partes sin notas en esta orquestación\n"
                                 "\nAvisos:\n"
                                 "  · poca claridad: demasiadas voces en el mismo registro que la guía\n"
                                 "  · sección B en solo: solo suena Órgano\n";
    EXPECT_EQ(text, expected);
}

TEST(AnalysisReport, WholeTextInEnglish)
{
    Score score = makeEmptyScore();
    score[11] = { n(11, 60, 50), n(11, 80, 70) };
    Form form;
    form.sections = { Seccion {} };
    form.sections[0].name = "Coda";
    form.sections[0].solo = 40; // no catalogue row
    ArrangementQuality q = goodQuality();
    // One hundredth under the limit; AdviceThresholdsAreStrict shows that 0.62 itself gives no
    // warning.
    q.claridad = 0.61;
    const std::string text = buildAnalysisReport(score, q, form, computePartStats(score), english);

    // Columns are padded after translation, since the shorter English labels still line up. The
    // soloist without a catalogue row is named by the translated word for part and its number,
    // "part 40".
    const std::string expected = "\nANALYSIS\nScore per criterion:\n"
                                 "  clarity           ############........  61%\n"
                                 "  density           ##########..........  50%\n"
                                 "  register balance  ##############......  70%\n"
                                 "  coverage          ############........  60%\n"
                                 "  articulation      ########............  40%\n"
                                 "  development       #############.......  66%\n"
                                 "  polyphony         ##########..........  50%\n"
                                 "  families          ##################..  90%\n"
                                 "\nParts (36):\n"
                                 "  Violines I  2     notes  60-80  vel 50-70\n"
                                 "  total: 2 notes, overall register 60-80\n"
                                 "  35 parts without notes in this orchestration\n"
                                 "\nWarnings:\n"
                                 "  · low clarity: too many voices in the same register as the guide\n"
                                 "  · section Coda as a solo: playing only part 40\n";
    EXPECT_EQ(text, expected);
}

TEST(AnalysisReport, AdviceThresholdsAreStrict)
{
    struct Case
    {
        const char* name;
        void (*tweak)(ArrangementQuality&);
        // Fragments of the warnings this case must produce; an empty list means that the heading
        // must be missing too.
        std::vector<std::string> present;
    };
    const std::vector<Case> cases = {
        { "all inside", [](ArrangementQuality&) {}, {} },
        { "claridad at 0.62", [](ArrangementQuality& q) { q.claridad = 0.62; }, {} },
        { "polifonia at 0.78", [](ArrangementQuality& q) { q.polifonia = 0.78; }, {} },
        { "polifonia at 0.3", [](ArrangementQuality& q) { q.polifonia = 0.3; }, {} },
        { "polifonia 0.2", [](ArrangementQuality& q) { q.polifonia = 0.2; }, { "polifonía baja" } },
        { "polifonia 0.9", [](ArrangementQuality& q) { q.polifonia = 0.9; }, { "polifonía alta" } },
        { "desarrollo", [](ArrangementQuality& q) { q.desarrollo = 0.5; }, { "poco contraste" } },
        { "registro", [](ArrangementQuality& q) { q.equilibrioRegistro = 0.5; }, { "desequilibrio de registro" } },
        { "familias", [](ArrangementQuality& q) { q.familias = 0.5; }, { "familias incompletas" } },
        { "cobertura", [](ArrangementQuality& q) { q.cobertura = 0.5; }, { "cobertura baja" } },
        { "densidad and articulacion have none",
          [](ArrangementQuality& q) {
              q.densidad = 0.0;
              q.articulacion = 0.0;
          },
          {} },
    };
    // Each fragment is longer than a criterion name, because "cobertura" or "familias" alone would
    // also match the score block, which is printed in every report. A new warning needs an entry
    // here, or its unwanted appearance is only noticed through the heading.
    const char* allNotes[] = {
        "poca claridad",        "polifonía alta", "polifonía baja", "poco contraste", "desequilibrio de registro",
        "familias incompletas", "cobertura baja"
    };
    Form form;
    // The section keeps its default soloist, so no solo warning can bring up the heading by
    // itself.
    form.sections = { Seccion {} };
    const Score score = makeEmptyScore();
    for (const auto& c : cases)
    {
        ArrangementQuality q = goodQuality();
        c.tweak(q);
        const std::string text = buildAnalysisReport(score, q, form, computePartStats(score));
        // The heading has to appear exactly when a warning is expected, so an empty warnings block
        // fails as well.
        EXPECT_EQ(text.find("\nAvisos:\n") != std::string::npos, ! c.present.empty()) << c.name;
        for (const char* note : allNotes)
        {
            // Looks for the unexpected fragments too: with polifonia at 0.9, "polifonía alta" must
            // be there and "polifonía baja" must not.
            const bool expected = std::find(c.present.begin(), c.present.end(), note) != c.present.end();
            EXPECT_EQ(text.find(note) != std::string::npos, expected) << c.name << ": " << note;
        }
    }
}

TEST(AnalysisReport, EmptyScoreListsOnlySilentParts)
{
    const Score score = makeEmptyScore();
    const std::string text = buildAnalysisReport(score, goodQuality(), Form {}, computePartStats(score));
    EXPECT_NE(text.find("\nPartes (36):\n  36 partes sin notas en esta orquestación\n"), std::string::npos);
    // With no notes there is no lowest or highest pitch to report, so the total line is left out
    // instead of showing starting values.
    EXPECT_EQ(text.find("total:"), std::string::npos);

    // Without statistics no part block follows the count at all.
    const std::string bare = buildAnalysisReport(score, goodQuality(), Form {}, {});
    // The heading is 14 bytes long, all ASCII, so this compares the very end of the text. It still
    // says 36 although the statistics passed are empty, so that number does not come from their
    // size. A report with warnings would end differently; the good values and the empty form rule
    // them out.
    EXPECT_EQ(bare.substr(bare.size() - 14), "\nPartes (36):\n");
}

TEST(AnalysisReport, OutOfRangeHidesNarrowRemark)
{
    Score score = makeEmptyScore();
    // Pitch 30 is under the lower limit of 38, and a single note has no spread in pitch or
    // velocity, so all three remarks could apply.
    score[8] = { n(8, 30, 90) }; // Timpani 38..57, one note
    const std::string text = buildAnalysisReport(score, goodQuality(), Form {}, computePartStats(score));
    // Being out of range replaces only the register remark; the one about flat dynamics is judged
    // separately and still follows.
    EXPECT_NE(text.find("  Timpani     1     notas  30-30  vel 90-90  FUERA DE RANGO 38-57  (dinámica plana)\n"),
              std::string::npos);
    EXPECT_EQ(text.find("registro estrecho"), std::string::npos);
}
