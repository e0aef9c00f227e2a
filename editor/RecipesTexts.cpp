/*
 * Builds the text of the Recipes tab and decides which list entry stays shown once the list has
 * been rebuilt. The details are assembled from a recipe's summary line, its form sections and its
 * mix values, while the help joins fixed pieces. The functions share no state, so a result follows
 * from the arguments and from what trString and the engine's dynamic names supply.
 */
#include "editor/RecipesTexts.h"

#include "engine/Catalogues.h"
#include "translation/Translation.h"

namespace recipestab
{
juce::String detailText(const Recipe& recipe)
{
    const auto dynamics = engine::dynamicNames();
    juce::String text = recipe.summaryLine() + trString("\n\nSecciones:\n");
    int number = 1;
    for (const auto& section : recipe.form.sections)
    {
        text << "  " << number++ << ". " << trString(section.name.c_str()) << trString(" · ") << section.bars << trString(" c");
        // A value below 1 means automatic, for the meter here as for the tempo and the dynamic
        // below.
        if (section.meterNum < 1)
            text << trString(" · auto");
        else
            text << trString(" · ") << section.meterNum << "/" << section.meterDen;
        if (section.tempo < 1)
            text << trString(" · tempo automático");
        else
            text << trString(" · ") << section.tempo << " bpm";
        // Index 0 also reads as automatic, and testing both bounds first keeps the lookup inside
        // the list.
        if (section.dyn < 1 || section.dyn >= static_cast<int>(dynamics.size()))
            text << trString(" · dinámica automática");
        else
            text << trString(" · ") << trString(dynamics[static_cast<size_t>(section.dyn)].c_str());
        text << "\n";
    }
    // Adding 0.5 before the cast rounds to the nearest percent: 0.256 gives 25.6, then 26.1, shown
    // as 26.
    text << trString("\nMezcla: reverberación ") << static_cast<int>(recipe.reverb * 100.0f + 0.5f) << "%"
         << trString(" · volumen ") << static_cast<int>(recipe.master * 100.0f + 0.5f) << "%";
    return text;
}

juce::String helpText()
{
    static const char* const pieces[] = {
        "QUÉ ES UNA RECETA\n",
        "\n",
        "El plugin sabe hacer muchas cosas, pero no recordaba cómo te gusta\n",
        "hacerlas. Una receta guarda esas decisiones para repetirlas.\n",
        "\n",
        "QUÉ GUARDA\n",
        "  · El género y la estructura.\n",
        "  · La estructura con sus secciones: compases, compás, tempo,\n",
        "    dinámica, transporte y solista, tal como los dejaste.\n",
        "  · La textura (auto, aire, equilibrada, tutti).\n",
        "  · Si usas la orquesta completa o el conjunto del género.\n",
        "  · Los instrumentos, morph, articulación y volumen de cada parte.\n",
        "  · La reverberación, el volumen general y la articulación global.\n",
        "\n",
        "QUÉ NO GUARDA\n",
        "  Ni tus notas ni tu melodía base: eso es lo que cambia de una obra\n",
        "  a otra. La receta es el cómo, no el resultado.\n",
        "\n",
        "CÓMO SE USA\n",
        "  1. Pon la obra como te gusta y pulsa «Guardar la actual».\n",
        "  2. Si el nombre ya existe, se sobrescribe: «swing» sigue siendo\n",
        "     «swing» en vez de aparecer dos veces.\n",
        "  3. En otra obra, elige la receta y pulsa «Cargar».\n",
        "  4. Cargar es un cambio más: se puede deshacer.\n",
        "\n",
        "Las recetas viven en tu equipo, en la carpeta de datos de la\n",
        "aplicación, y no en el proyecto. Abrir una sesión no cambia tu\n",
        "lista, y guardar la sesión no la crea ni la borra.",
    };
    juce::String text;
    for (const char* piece : pieces)
        text += trString(piece);
    return text;
}

int indexAfterRefresh(const std::vector<juce::String>& names, int shownIndex, const juce::String& shownName)
{
    // Without this exit an empty name could match a recipe whose name is empty, and an entry would
    // appear chosen though none was.
    if (shownName.isEmpty() && shownIndex < 0)
        return -1;
    // With two recipes named swing and the second one shown, position 1 still matches; a search by
    // name alone would give 0.
    if (shownIndex >= 0 && shownIndex < static_cast<int>(names.size()) && names[static_cast<size_t>(shownIndex)] == shownName)
        return shownIndex;
    // Positions shift after a deletion: if c was shown at 2 in a, b, c and a goes, this finds c at
    // 1.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == shownName)
            return static_cast<int>(i);
    return -1;
}
}
