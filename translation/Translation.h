#pragma once
/*  Translation of the program's Spanish user texts into English.

    Every text the user sees is written in Spanish in the code and passes
    through tr() before it is shown, written into a report or file, or used as
    an undo label. tr() looks the whole text up, byte for byte, in one constant
    table of Spanish/English pairs and returns the English text while English
    is on; otherwise, or for a text that is not a key, it returns its argument.

    The language is process-wide: "idioma.txt" in the application-data folder
    "Tessaran" holds "es", "en" or "auto" (auto follows the user's locale).

    Threads: tr() and trString() may be called from any thread without a lock.
    setUseEnglish() is called on the message thread.

    Four messages that name the sound-bank server are split into a key before
    the host and a key after it; callers join them around the host name.
*/
#include <juce_core/juce_core.h>

#include <cstddef>

/** The English text of `spanish` when English is on and it is a key; otherwise `spanish` itself. */
const char* tr(const char* spanish) noexcept;

/** tr() read as UTF-8. */
juce::String trString(const char* spanish);

/** Turns English on or off for every later tr() call of the process. */
void setUseEnglish(bool english) noexcept;

/** Whether English is on (on this thread: a ScopedThreadLanguage in force decides). */
bool isUsingEnglish() noexcept;

/** While it lives, tr() on the calling thread gives the texts of the language it names,
    whatever the process-wide setting; other threads are not affected. Used to write a text
    in the other language as well (the generation report), never to change the window's. */
class ScopedThreadLanguage
{
public:
    explicit ScopedThreadLanguage(bool english) noexcept;
    ~ScopedThreadLanguage();
    ScopedThreadLanguage(const ScopedThreadLanguage&) = delete;
    ScopedThreadLanguage& operator=(const ScopedThreadLanguage&) = delete;

private:
    int previous;
};

/** False only for a code of at least two characters that starts with "es" (any case). */
bool useEnglishForLocale(const juce::String& languageCode);

/** "es", "en" or "auto", read from "idioma.txt" in `folderName` of the application-data folder. */
juce::String readLanguageSetting(const juce::String& folderName);

/** Writes "es", "en" or "auto" into "idioma.txt", creating the folder; false when it cannot be written.
    The file is written through a temporary file and renamed over the old one, so a failed write
    leaves the previous setting whole. Any other setting writes nothing and gives false. */
bool writeLanguageSetting(const juce::String& folderName, const juce::String& setting);

/** False for "es", true for "en"; otherwise follows the user's locale. */
bool languageUsesEnglish(const juce::String& setting);

/** setUseEnglish(languageUsesEnglish(readLanguageSetting(folderName))). */
void applyStoredLanguage(const juce::String& folderName);

/** The user's application-data folder ("Tessaran" and the others live below it). */
juce::File userApplicationDataFolder();

/** One pair of the translation table. */
struct TranslationPair
{
    const char* spanish;
    const char* english;
};

/** The whole table, in table order. */
const TranslationPair* translationTable() noexcept;
std::size_t translationTableSize() noexcept;
