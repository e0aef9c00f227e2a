#pragma once
/*  The settings of a project, as records the processor keeps one of each:

    GenerationSettings  what the next generation is made with: style, form
                        preset, texture target, the ensemble and instrument
                        switches, the imported material and learning switches,
                        and the piece's tempo and key, which each generation
                        sets (root attributes of the project tree)
    EditorSettings      the window as the project stores it (element
                        "Ventana"): the open tab, the size, the parts chosen in
                        the Orquestar and Exportar tabs, and the choices of the
                        base melody generator

    The processor holds them in TessaranProcessor::generationSettings and
    TessaranProcessor::editorSettings, under its state lock. Views and
    controllers work on copies: getGenerationSettings / getEditorSettings
    read one under the lock, applyGenerationSettings / applyEditorSettings
    store one. A stored value is kept as given; a read project is brought into
    range by validateSettings and the project reader.

    The MIDI input track is not among them: the audio thread reads it, so it
    stays an atomic of the processor (TessaranProcessor::midiInputTrack).

    Plain values; any thread.
*/

/** What the next generation is made with. */
struct GenerationSettings
{
    int style = 4;               ///< 0 .. engine::numStyles - 1
    int structure = 5;           ///< form preset, 0 .. formPresets().size() - 1
    int textureTarget = -1;      ///< engine::textureAuto (-1) .. engine::textureTutti
    bool autoInstruments = true; ///< presets and layers chosen by the generation
    bool fullOrchestra = true;   ///< all 36 parts, or only those the style plays
    bool useImported = true;     ///< imported tracks placed in the score
    bool learn = true;           ///< imports and captures teach the learned style
    int tempo = 112;             ///< the piece's bpm (set by a generation), engine::minTempo .. engine::maxTempo
    int key = 0;                 ///< the piece's key pitch class (set by a generation); -1 none
};

/** The window as the project stores it (element "Ventana"). */
struct EditorSettings
{
    int pestana = 0;           ///< the open tab
    int ancho = 680;           ///< window width
    int alto = 800;            ///< window height
    int pista = 10;            ///< the part chosen in the Orquestar tab
    int parteBounce = 10;      ///< the part chosen in the Exportar tab
    int tonica = 0;            ///< base melody generator: tonic pitch class
    int escala = 0;            ///< base melody generator: the scale list's index
    int frase = 4;             ///< base melody generator: phrase bars, 2, 4 or 8
    int densidad = 2;          ///< base melody generator: 1 poca, 2 media, 3 mucha
    double aleatoriedad = 0.5; ///< base melody generator: randomness 0..1
    double pasosSaltos = 0.7;  ///< base melody generator: steps against leaps 0..1
};
