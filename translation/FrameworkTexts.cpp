/*
 * Holds one table of English framework texts with their Spanish versions and serves it in two
 * forms. For Spanish, the table is written out as text in the framework's mapping format, parsed
 * into a mappings object and installed for the whole process; for English, no mappings are
 * installed and the framework shows its own texts. The same rows can also be fetched as key and
 * value pairs, so both forms stay in step when a row is added or changed. An English entry must
 * match the framework's wording exactly, dots and capitals included, or its translation is not
 * found.
 */
#include "translation/FrameworkTexts.h"

namespace
{
/** English text as the framework writes it, Spanish text (UTF-8). "FLNM" is the
    framework's place holder for a file name and stays in both. */
constexpr const char* pairs[][2] = {
    // The standalone window's Options menu and its dialogs.
    { "Audio/MIDI Settings...", "Ajustes de audio/MIDI..." },
    { "Audio/MIDI Settings", "Ajustes de audio/MIDI" },
    { "Save current state...", "Guardar el estado actual..." },
    { "Load a saved state...", "Cargar un estado guardado..." },
    { "Reset to default state", "Volver al estado inicial" },
    { "Save current state", "Guardar el estado actual" },
    { "Load a saved state", "Cargar un estado guardado" },
    { "Error whilst saving", "Error al guardar" },
    { "Error whilst loading", "Error al cargar" },
    { "Couldn't write to the specified file!", "No se pudo escribir en el archivo elegido." },
    { "Couldn't read from the specified file!", "No se pudo leer el archivo elegido." },
    // The audio and MIDI settings.
    { "Output:", "Salida:" },
    { "Input:", "Entrada:" },
    { "Audio device type:", "Tipo de dispositivo:" },
    { "Device:", "Dispositivo:" },
    { "Sample rate:", "Frecuencia de muestreo:" },
    { "Audio buffer size:", "Tamaño del búfer:" },
    { "Active output channels:", "Canales de salida activos:" },
    { "Active input channels:", "Canales de entrada activos:" },
    { "Active MIDI inputs:", "Entradas MIDI activas:" },
    { "MIDI Output:", "Salida MIDI:" },
    { "No MIDI inputs available", "No hay entradas MIDI" },
    { "(no audio output channels found)", "(no hay canales de salida de audio)" },
    { "(no audio input channels found)", "(no hay canales de entrada de audio)" },
    { "Error when trying to open audio device!", "Error al abrir el dispositivo de audio." },
    { "Test", "Probar" },
    { "Plays a test tone", "Toca un tono de prueba" },
    { "Control Panel", "Panel de control" },
    { "Opens the device's own control panel", "Abre el panel de control del propio dispositivo" },
    { "Reset Device", "Reiniciar el dispositivo" },
    { "Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel",
      "Reinicia la interfaz de audio: a veces hace falta tras cambiar sus ajustes en su propio panel de control" },
    { "Show advanced settings...", "Ajustes avanzados..." },
    { "Bluetooth MIDI", "MIDI por Bluetooth" },
    { "Scan for bluetooth MIDI devices", "Buscar dispositivos MIDI por Bluetooth" },
    { "none", "ninguno" },
    // The file dialogs.
    { "Open", "Abrir" },
    { "Save", "Guardar" },
    { "Cancel", "Cancelar" },
    { "Choose", "Elegir" },
    { "file:", "archivo:" },
    { "Go up to parent directory", "Subir a la carpeta de arriba" },
    { "New Folder", "Carpeta nueva" },
    { "Create Folder", "Crear carpeta" },
    { "Please enter the name for the folder", "Escribe el nombre de la carpeta" },
    { "Couldn't create the folder!", "No se pudo crear la carpeta." },
    { "File already exists", "El archivo ya existe" },
    { "There's already a file called: FLNM", "Ya hay un archivo llamado FLNM" },
    { "Are you sure you want to overwrite it?", "¿Quieres reemplazarlo?" },
    { "Overwrite", "Reemplazar" },
    { "Home folder", "Carpeta personal" },
    { "Documents", "Documentos" },
    { "Desktop", "Escritorio" },
    { "Music", "Música" },
    { "Pictures", "Imágenes" },
    { "Hard Drive", "Disco duro" },
    { "CD/DVD drive", "Unidad de CD/DVD" },
    { "(no recently selected files)", "(ningún archivo reciente)" },
    { "Choose a new file", "Elige otro archivo" },
    { "Choose a new directory", "Elige otra carpeta" },
    { "change...", "cambiar..." },
    { "Add a folder...", "Añadir una carpeta..." },
    { "Change folder...", "Cambiar de carpeta..." },
    // Alert buttons.
    { "OK", "Aceptar" },
    { "Yes", "Sí" },
    { "No", "No" },
};

/** A text in the framework's mapping format: one line "English" = "Spanish" per text. */
juce::String mappingText()
{
    // The header line names the language of the mappings; the pairs follow, one to a line.
    juce::String text = "language: Spanish\n";
    // The row "Save", "Guardar" becomes the line "Save" = "Guardar". Nothing is escaped here, so a
    // row must not contain a double quote, a backslash or a line break: the parser would end the
    // text early or read it differently. fromUTF8 is needed because the Spanish side has accented
    // letters.
    for (const auto& pair : pairs)
        text << "\"" << juce::String::fromUTF8(pair[0]) << "\" = \"" << juce::String::fromUTF8(pair[1]) << "\"\n";
    return text;
}
}

void applyFrameworkTexts(bool english)
{
    // The framework takes ownership of the new object and deletes the mappings it replaces, so
    // nothing is freed here and repeated calls are fine. A null pointer removes the current
    // mappings. The false makes key lookup case-sensitive.
    juce::LocalisedStrings::setCurrentMappings(english ? nullptr : new juce::LocalisedStrings(mappingText(), false));
}

juce::StringPairArray frameworkTextsInSpanish()
{
    // A default StringPairArray compares keys ignoring case, unlike the installed mappings. Two
    // rows whose English differs only in capitals would become one entry here, with the later
    // Spanish text.
    juce::StringPairArray result;
    for (const auto& pair : pairs)
        result.set(juce::String::fromUTF8(pair[0]), juce::String::fromUTF8(pair[1]));
    return result;
}
