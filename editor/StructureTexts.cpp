/*
 * Derives what the Structure tab shows from the edited form and the last generation's report, and
 * applies the edits of its list of sections. The functions keep no state beyond constant tables,
 * so a caller passes in the form, report and scales it has read. For a chords label, the report is
 * first parsed into one entry per section, then the row picks its entry by index and folds the
 * repeats. For the key list, the result of the comparison with the last generation is handed to
 * the function that builds the items. An edit returns false and leaves the form as it was when the
 * index or a limit forbids it.
 */
#include "editor/StructureTexts.h"

#include "engine/Catalogues.h"
#include "engine/FormTimeline.h"
#include "engine/KeyDetection.h"
#include "engine/Scales.h"
#include "translation/Translation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace structuretab
{
namespace
{

// The remainder of a negative number is negative in C++, so 12 is added and the remainder taken
// again: -3 gives -3, then 9.
int pitchClassOf(int value) { return ((value % 12) + 12) % 12; }

// Accepts only plain digits, without sign or blank, and refuses an empty text, so a caller can
// convert the result without a further check.
bool allDigits(const juce::String& text)
{
    if (text.isEmpty())
        return false;
    for (auto c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Compares count and names by position and nothing else. Bars, tempo or key may differ and the
// forms still match, which is why chordsLabel compares the bars itself.
bool sameSectionNames(const engine::Form& a, const engine::Form& b)
{
    if (a.sections.size() != b.sections.size())
        return false;
    for (size_t i = 0; i < a.sections.size(); ++i)
        if (a.sections[i].name != b.sections[i].name)
            return false;
    return true;
}
}

//==============================================================================
int styleTempo(int style)
{
    if (style < 0 || style >= engine::numStyles)
        return 100;
    const auto range = engine::styleTempoRange(style);
    // Integer division rounds the midpoint down: a range of 90 to 121 gives 105.
    return (range.first + range.second) / 2;
}

int workKeyPitchClass(const engine::Melody& melody, int keySetting)
{
    // A negative root stands for "not given" and lets the next source decide; 0 is a valid tonic.
    if (melody.root >= 0)
        return melody.root % 12;
    if (! melody.notes.empty())
        return pitchClassOf(engine::detectKey(melody.notes));
    // The negative setting is raised to 0 before the remainder, so -1 gives 0 and not a negative
    // pitch class.
    return std::max(0, keySetting) % 12;
}

juce::String keyName(int pitchClass, int scaleType)
{
    const auto names = engine::scaleNames();
    juce::String scale;
    if (scaleType >= 0 && scaleType < static_cast<int>(names.size()))
        scale = trString(names[static_cast<size_t>(scaleType)].c_str()).toLowerCase();
    // The same note names as the report ("Do mayor", English "C major"): one naming per language.
    return trString(engine::pitchClassName(pitchClassOf(pitchClass)).c_str()) + " " + scale;
}

juce::String summaryText(const engine::Form& edited, int style, int workTonic, int melodyScale)
{
    std::int64_t bars = 0;
    for (const auto& section : edited.sections)
        bars += section.bars;

    const int tempo = styleTempo(style);
    // The timeline receives the whole form, so the duration comes from its total and not from the
    // bar count above. The style's tempo goes in as a parameter and is also the one printed.
    const auto timeline = engine::buildFormTimeline(edited, tempo, 4, 4, 480, 0, false);
    const double seconds = timeline.totalSeconds;
    const int minutes = static_cast<int>(seconds / 60.0);
    // Both conversions cut the fraction: 125.9 seconds give 2 minutes and 5 seconds, printed as
    // "2:05" thanks to the zero put before a single digit.
    const int rest = static_cast<int>(seconds - minutes * 60.0);

    return juce::String(static_cast<int>(edited.sections.size())) + trString(" secciones · ") + juce::String(bars)
           + trString(" compases · ") + juce::String(minutes) + ":" + (rest < 10 ? "0" : "") + juce::String(rest)
           + trString(" min a ") + juce::String(tempo) + " bpm · " + trString("tonalidad de la obra:") + " "
           + keyName(workTonic, melodyScale);
}

// Scans the report for lines shaped like "Tema (8 c, 4/4): C G" and takes the bar count from the
// parentheses and the chords from what follows them. Lines of another shape are skipped, not
// treated as errors.
std::vector<SectionChords> chordsBySection(const std::string& report, const engine::Form& lastForm, const engine::Form& edited)
{
    std::vector<SectionChords> result;
    const auto lines = juce::StringArray::fromLines(juce::String::fromUTF8(report.data(), static_cast<int>(report.size())));
    for (const auto& line : lines)
    {
        const int e = line.indexOf("): ");
        if (e < 0)
            continue;
        // The last parenthesis before the "): " is the one that opens the bar count, so a name
        // with its own, as in "Tema (bis) (8 c, 4/4): C", is read correctly.
        const int f = line.substring(0, e).lastIndexOfChar('(');
        if (f < 0)
            continue;
        const auto inner = line.substring(f + 1, e);
        // The bars read "8 c, " in Spanish, "8 bars, " in English and "8c, " in older reports.
        const int g = inner.indexOf(", ");
        // Without a comma g is -1; jmax turns it into an empty text, which the check below
        // refuses.
        auto bars = inner.substring(0, juce::jmax(0, g));
        // The longer endings must come before the bare "c": taking only "c" from "8 c" would leave
        // "8 " with a blank, and allDigits would reject it. The loop stops at the first ending
        // found.
        for (const char* unit : { " bars", " c", "c" })
            if (bars.endsWith(unit))
            {
                bars = bars.dropLastCharacters((int) std::strlen(unit));
                break;
            }
        // Requiring digits before the comma drops other report lines that merely have the same
        // punctuation.
        if (g >= 1 && bars.isNotEmpty() && allDigits(bars))
            result.push_back({ line.substring(e + 3), bars.getIntValue() });
    }

    // Rows look up their chords by index, so one entry too many or too few would shift the chords
    // to the wrong sections. The whole result is dropped instead.
    if (result.size() != lastForm.sections.size() || ! sameSectionNames(lastForm, edited))
        return {};
    return result;
}

// Tries start positions and block lengths, counts how often each block follows itself, and keeps
// the one that covers the most chords. "F C G C G Am" becomes F, then (C – G) ×2, then Am.
juce::String formatRepeatPattern(const juce::String& chords)
{
    juce::StringArray tokens;
    tokens.addTokens(chords, " -", "");
    // Splitting "C - G" at blanks and hyphens leaves empty tokens between the chords; they would
    // count as chords in the comparison.
    tokens.removeEmptyStrings(true);
    const int u = tokens.size();
    const juce::String separator = juce::String::fromUTF8("  \xe2\x80\x93  ");

    int bestStart = -1, bestPeriod = 0, bestCount = 0;
    // A block starts at one of the first five tokens and needs at least four tokens from there,
    // two blocks of two. With fewer than four chords the loop does not run and the text stays
    // unfolded.
    for (int i = 0; i <= std::min(u - 4, 4) && i + 4 <= u; ++i)
    {
        for (int j = 2; i + 2 * j <= u; ++j)
        {
            // Counts the copies in a row including the first, so 1 means no repeat. The loop
            // condition keeps the compared tokens inside the list.
            int v = 1;
            while (i + (v + 1) * j <= u)
            {
                bool same = true;
                for (int k = 0; k < j && same; ++k)
                    same = tokens[i + v * j + k] == tokens[i + k];
                if (! same)
                    break;
                ++v;
            }
            // The comparison is strict, so on equal cover the earlier start and the shorter block
            // win. For C G four times, period 2 covers 8 tokens first, and period 4 with two
            // copies, also 8, does not replace it.
            if (v >= 2 && j * v > bestPeriod * bestCount)
            {
                bestStart = i;
                bestPeriod = j;
                bestCount = v;
            }
        }
    }

    // Joins the tokens from `from` up to but not including `to`, so the parts before, inside and
    // after the block meet without overlap.
    const auto join = [&](int from, int to) {
        juce::StringArray part;
        for (int k = from; k < to; ++k)
            part.add(tokens[k]);
        return part.joinIntoString(separator);
    };

    if (bestStart < 0)
        return join(0, u);

    juce::String text;
    if (bestStart > 0)
        text << join(0, bestStart) << separator;
    text << "(" << join(bestStart, bestStart + bestPeriod) << ") " << juce::String::fromUTF8("\xc3\x97") << bestCount;
    const int after = bestStart + bestPeriod * bestCount;
    if (after < u)
        text << separator << join(after, u);
    return text;
}

ChordsLabel chordsLabel(const std::vector<SectionChords>& chords, int sectionIndex, int sectionBars)
{
    ChordsLabel label;
    // The list is empty when chordsBySection found no match, so this check also leads to the hint
    // below.
    if (sectionIndex >= 0 && sectionIndex < static_cast<int>(chords.size())
        && chords[static_cast<size_t>(sectionIndex)].chords.isNotEmpty())
    {
        const auto& entry = chords[static_cast<size_t>(sectionIndex)];
        label.text = trString("Acordes");
        // Tells that the chords belong to another length: a section generated with 8 bars and
        // since changed to 12 shows the 8 of the work. The tooltip keeps the chords unfolded.
        if (entry.bars > 0 && entry.bars != sectionBars)
            label.text << " (" << entry.bars << trString(" compases en la obra") << ")";
        label.text << ":  " << formatRepeatPattern(entry.chords);
        label.tooltip = entry.chords;
        label.hasChords = true;
        return label;
    }
    label.text = trString("Acordes: se ven al pulsar «Aplicar y orquestar»");
    return label;
}

bool formMatchesLastGeneration(const engine::Form& edited, const engine::Form& lastForm, const std::vector<int>& escalasObra)
{
    return escalasObra.size() == edited.sections.size() && sameSectionNames(edited, lastForm);
}

// The tonic is the work's moved by the section's transposition, and the items differ only in
// scale. The position of an item is its id minus 1, so the order of the additions must stay auto,
// work's mode, parallel.
RowKeys rowKeys(const engine::Form& edited, int sectionIndex, int workTonic, int melodyScale, bool matchesLastGeneration,
                const std::vector<int>& escalasObra)
{
    RowKeys keys;
    if (sectionIndex < 0 || sectionIndex >= static_cast<int>(edited.sections.size()))
        return keys;

    const auto& section = edited.sections[static_cast<size_t>(sectionIndex)];
    const int c = melodyScale;
    const int p = engine::parallelScale(c);
    // A transposition can take the sum below zero: tonic 0 with -2 gives 10.
    const int m = pitchClassOf(pitchClassOf(workTonic + section.transp));

    int automatic = c;
    if (p >= 0)
    {
        // The auto item must show what auto would choose even while the section has a fixed mode.
        // So the question is put to a copy of the form where this section's choice is cleared; the
        // caller's form stays untouched.
        auto asAuto = edited;
        asAuto.sections[static_cast<size_t>(sectionIndex)].tonalidad = 0;
        automatic = asAuto.scaleForSection(sectionIndex, c);
    }

    keys.items.add(keyName(m, automatic) + " (auto)");
    keys.items.add(keyName(m, c));
    if (p >= 0)
        keys.items.add(keyName(m, p));
    // Stored values 0, 1, 2 become ids 1, 2, 3. If the scale has no parallel, a stored 2 is held
    // at id 2, since item 3 does not exist.
    keys.selectedId = std::clamp(section.tonalidad + 1, 1, p >= 0 ? 3 : 2);

    // When the form still matches, the selected item shows the scale the last generation really
    // used in this section. Only that item is replaced, and id 1 gets its "(auto)" back.
    if (matchesLastGeneration && sectionIndex < static_cast<int>(escalasObra.size()))
        keys.items.set(keys.selectedId - 1,
                       keyName(m, escalasObra[static_cast<size_t>(sectionIndex)]) + (keys.selectedId == 1 ? " (auto)" : ""));
    return keys;
}

juce::String helpText()
{
    static const char* const lines[] = {
        "QUÉ ES ESTA PESTAÑA\n",
        "\n",
        "La obra se divide en secciones. Cada sección decide cuánto dura, qué\n",
        "tempo y compás lleva, en qué tonalidad va, cuánto suena y si hay\n",
        "algún instrumento responsable. La orquestación se construye sobre\n",
        "este esqueleto: no es un adorno posterior.\n",
        "\n",
        "LAS COLUMNAS\n",
        "  Sección       Cómo se llama. Doble clic para cambiarlo. Solo es\n",
        "                informativo: sale en el informe y en el mapa de la DAW.\n",
        "  Compases      De 1 a 64, con - y +. Cambia la duración real y\n",
        "                desplaza el inicio de las secciones siguientes.\n",
        "  Compás        2/4 a 12/8, o auto para seguir el compás de la obra.\n",
        "                La melodía se reagrupa con esa métrica compás a\n",
        "                compás: un 7/8 suena agrupado en siete, no estirado.\n",
        "  Tempo         Pulsos por minuto, o auto. En auto se dibuja un arco:\n",
        "                arranca en el tempo del género, crece y vuelve para la\n",
        "                sección final, como un ritardando.\n",
        "  Tonalidad     La de la sección: la de la obra movida por el\n",
        "                transporte. Se elige el modo: el de la obra, el\n",
        "                paralelo (mayor o menor) o auto, que pone en el\n",
        "                paralelo la sección de contraste.\n",
        "  Nivel         Cuántas familias entran: calma (cuerdas graves y\n",
        "                guía), base (añade maderas) o tutti (metales y\n",
        "                percusión). Son entradas y salidas reales de partes,\n",
        "                no un simple cambio de volumen.\n",
        "  Dinámica      pp a ff, o auto, que sigue el arco de la forma.\n",
        "  Transp.       Semitonos sobre la tonalidad de la obra, de -12 a +12.\n",
        "                Al exportar, el cambio de armadura se escribe en el\n",
        "                MIDI en el tick exacto donde empieza la sección.\n",
        "  Solista       Un solo instrumento en la sección, con la guía\n",
        "                siempre presente. tutti para ninguno.\n",
        "  ↑ ↓ ⧉ ✕       Mover, duplicar y eliminar. Siempre queda una sección.\n",
        "\n",
        "LOS ACORDES\n",
        "  Debajo de cada sección, los acordes que suenan en ella en la\n",
        "  última obra orquestada, en orden. Si cambias la estructura, se\n",
        "  ven otra vez al pulsar «Aplicar y orquestar».\n",
        "\n",
        "CÓMO SE USA\n",
        "  1. Edita las secciones aquí y pulsa «Aplicar y orquestar».\n",
        "  2. La generación usa exactamente tus compases, tus tempos y tus\n",
        "     armaduras: no se reescalan al objetivo de duración del género.\n",
        "  3. «Volver a la forma predefinida» descarta los cambios y recupera\n",
        "     la estructura que corresponde al género elegido.\n",
        "\n",
        "DESHACER\n",
        "  Todo lo que tocas aquí se puede deshacer, no solo generar. El\n",
        "  botón de la cabecera dice qué va a deshacer: «Deshacer:\n",
        "  compás», «Deshacer: compases». Guarda hasta 16 pasos, y\n",
        "  los gestos seguidos del mismo tipo se agrupan: alargar una\n",
        "  sección con «+» veinte veces es un solo paso.\n",
    };
    juce::String text;
    // Each line is translated together with its own line break, and none is added here, so a
    // translated line has to bring its break along.
    for (const char* line : lines)
        text += trString(line);
    return text;
}

//==============================================================================
const std::vector<std::pair<int, int>>& metreItems()
{
    // The position decides the list id, index + 2, so 7/8 at index 10 has id 12. Inserting or
    // reordering entries changes which metre an id means.
    static const std::vector<std::pair<int, int>> items = { { 2, 4 }, { 3, 4 }, { 4, 4 }, { 5, 4 }, { 6, 4 }, { 7, 4 }, { 2, 2 },
                                                            { 3, 2 }, { 3, 8 }, { 6, 8 }, { 7, 8 }, { 9, 8 }, { 12, 8 } };
    return items;
}

std::vector<int> tempoItems(int sectionTempo)
{
    std::vector<int> values;
    for (int bpm = 50; bpm <= 180; bpm += 10)
        values.push_back(bpm);
    // An unlisted tempo such as 126 goes at the end, not in numeric order, so the 14 standard
    // values keep ids 2 to 15 and it gets 16.
    if (sectionTempo > 0 && std::find(values.begin(), values.end(), sectionTempo) == values.end())
        values.push_back(sectionTempo);
    return values;
}

int tempoForItem(int id, const std::vector<int>& values)
{
    // Covers auto and also id 0, which a JUCE combo box reports when nothing is selected.
    if (id <= 1)
        return 0;
    const size_t index = static_cast<size_t>(id - 2);
    // Undoes the index + 2 numbering: id 9 reads index 7, which is 120 bpm. An id past the list
    // counts as auto.
    return index < values.size() ? values[index] : 0;
}

//==============================================================================
bool changeBars(engine::Form& form, int section, int delta)
{
    // The limit is applied inside the edit, so +1 at 64 bars yields 64 again, editSection sees no
    // difference and returns false.
    return editSection(form, section, [delta](engine::Seccion& s) { s.bars = std::clamp(s.bars + delta, 1, 64); });
}

bool moveSection(engine::Form& form, int section, int direction)
{
    const int count = static_cast<int>(form.sections.size());
    const int other = section + (direction < 0 ? -1 : 1);
    // Covers both ends of the list too: the first section cannot go up nor the last one down.
    if (section < 0 || section >= count || other < 0 || other >= count)
        return false;
    std::swap(form.sections[static_cast<size_t>(section)], form.sections[static_cast<size_t>(other)]);
    return true;
}

bool duplicateSection(engine::Form& form, int section)
{
    const int count = static_cast<int>(form.sections.size());
    if (section < 0 || section >= count || count >= engine::maxFormSections)
        return false;
    // A copy by value is needed, because inserting into the vector may move its elements and leave
    // a reference dangling.
    auto copy = form.sections[static_cast<size_t>(section)];
    copy.setName(copy.name + "'");
    form.sections.insert(form.sections.begin() + section + 1, copy);
    return true;
}

bool deleteSection(engine::Form& form, int section)
{
    const int count = static_cast<int>(form.sections.size());
    // The last remaining section cannot be deleted, so an edit here cannot empty the form.
    if (section < 0 || section >= count || count <= 1)
        return false;
    form.sections.erase(form.sections.begin() + section);
    return true;
}

bool addSection(engine::Form& form)
{
    if (static_cast<int>(form.sections.size()) >= engine::maxFormSections)
        return false;
    engine::Seccion section;
    section.setName("S" + std::to_string(form.sections.size() + 1));
    section.bars = 8;
    section.transp = 0;
    section.intensity = 1;
    section.solo = -1;
    section.dyn = 0;
    section.tempo = 0;
    section.meterNum = 0;
    section.meterDen = 0;
    section.tonalidad = 0;
    form.sections.push_back(section);
    return true;
}
}

namespace structuretab
{
ColumnTable columnLayout(int a)
{
    ColumnTable table;
    auto& c = table.columns;
    if (a > 995)
    {
        // Columns are placed back from the right edge with 6 px between them, and the name takes
        // what is left: at 1000 px the name spans 0 to 94 and the bars 100 to 192. The caption
        // columns keep their zero width.
        table.oneLine = true;
        c[colName] = { 0, a - 906 };
        c[colBars] = { a - 900, a - 808 };
        c[colMetre] = { a - 802, a - 732 };
        c[colTempo] = { a - 726, a - 642 };
        c[colKey] = { a - 636, a - 466 };
        c[colLevel] = { a - 460, a - 382 };
        c[colDynamics] = { a - 376, a - 312 };
        c[colTransposition] = { a - 306, a - 248 };
        c[colSoloist] = { a - 242, a - 110 };
        c[colButtons] = { a - 104, a };
        return table;
    }

    table.oneLine = false;
    if (a < threeLineWidth)
    {
        // Line 0: name, bars, metre, tempo, the buttons; line 1: key, level, dynamics;
        // line 2: transposition, soloist. Every list and button keeps its whole width.
        table.lines = 3;
        // Holds both edges at 0 or above and the end at or after the start. At 300 px the name
        // would end at -86 and becomes an empty span instead of a negative width.
        const auto span = [](int start, int end, int line) {
            return ColumnSpan { std::max(0, start), std::max(0, std::max(start, end)), line };
        };
        c[colButtons] = span(a - 116, a, 0);
        c[colTempo] = span(a - 122 - 84, a - 122, 0);
        c[colMetre] = span(a - 212 - 70, a - 212, 0);
        c[colBars] = span(a - 288 - 92, a - 288, 0);
        c[colName] = span(0, a - 386, 0);

        // Also placed from the right edge; each caption stops 4 px before its list, and the key
        // takes the rest of the line.
        c[colDynamics] = span(a - 72, a, 1);
        c[colDynamicsCaption] = span(a - 136, a - 76, 1);
        c[colLevel] = span(a - 224, a - 142, 1);
        c[colLevelCaption] = span(a - 280, a - 228, 1);
        c[colKey] = span(0, a - 286, 1);

        c[colTranspositionCaption] = span(0, 52, 2);
        c[colTransposition] = span(56, 126, 2);
        c[colSoloistCaption] = span(132, 188, 2);
        c[colSoloist] = span(192, a, 2);
        return table;
    }

    table.lines = 2;
    // Widths shrink only below 620 px: at 600 the factor is 530/550, so the 92 px of the bars
    // become 88.
    const double scale = std::clamp((a - 70) / 550.0, 0.6, 1.0);
    const auto scaled = [scale](int width) { return std::max(14, static_cast<int>(width * scale)); };

    const int bars = scaled(92), metre = scaled(70), tempo = scaled(84), key = scaled(170), buttons = scaled(104);
    // The name gets what the other columns leave, less 30 px for the five gaps: at 700 px, 180
    // remain and the name gets 150, but it is held to at least 40.
    const int d = a - bars - metre - tempo - key - buttons;
    const int name = d - 30 > 40 ? d - 30 : 40;

    int x = 0;
    const auto place = [&x](ColumnSpan& span, int width) {
        span = { x, x + width };
        x += width + 6;
    };
    place(c[colName], name);
    place(c[colBars], bars);
    place(c[colMetre], metre);
    place(c[colTempo], tempo);
    place(c[colKey], key);
    c[colButtons] = { x, std::max(a, x) };

    // The second line has four equal quarters with three 6 px gaps, and m, half a quarter, is the
    // most a caption may take. At 700 px the quarter is 170 and m is 85.
    const int q = (a - 18) / 4;
    const int m = (a - 18) / 8;
    const int widths[4] = { scaled(78), scaled(64), scaled(58), scaled(132) };
    const Column combos[4] = { colLevel, colDynamics, colTransposition, colSoloist };
    const Column captions[4] = { colLevelCaption, colDynamicsCaption, colTranspositionCaption, colSoloistCaption };
    for (int j = 0; j < 4; ++j)
    {
        const int s = j * (q + 6);
        // A caption keeps room for its word ("Dinámica", "Soloist") when the quarter allows it.
        const int k = std::min(std::max(q - widths[j], 56), m);
        // The caption leaves 4 px before its list and vanishes when fewer than 5 are available.
        // For the soloist at 700 px k is 56: caption from 528 to 580, list from 584 to 698.
        c[captions[j]] = k < 5 ? ColumnSpan { s, s, 1 } : ColumnSpan { s, s + k - 4, 1 };
        c[combos[j]] = { s + k, std::max(s + k, s + q), 1 }; // never a negative width on a tiny list
    }
    return table;
}
}
