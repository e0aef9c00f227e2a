#pragma once
/*  The framework's own texts (the standalone window's Options menu and audio
    settings, the file dialogs, the alert buttons) in the program's language.

    The framework passes those texts through its translation mappings
    (juce::LocalisedStrings, its TRANS macro); in Spanish the program installs
    mappings for every one of them a user of the standalone program or of the
    file dialogs meets, in English it removes them. Texts the framework does
    not pass through its mappings (the standalone title bar's "Options"
    button) stay as the framework writes them.

    Process-wide; message thread (the editor calls it when it is built).
*/
#include <juce_core/juce_core.h>

/** Installs the Spanish mappings, or none for English. */
void applyFrameworkTexts(bool english);

/** The framework texts that have a Spanish text, and that text: pairs of English, Spanish. */
juce::StringPairArray frameworkTextsInSpanish();
