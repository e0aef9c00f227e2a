/*  Translation of user texts and the process-wide language setting.

    The English flag is one atomic integer. The lookup map is built from the
    constant table (TranslationTable.cpp) on the first English lookup, inside a
    function-local static, so threads that arrive together wait for the one
    construction; afterwards it is only read. Keys and English texts are the
    table's own NUL-terminated literals, so tr() never allocates and what it
    returns lives for the whole process.

    Also compiled into the meter plug-in: depends on juce_core and platform/ only.
*/
#include "translation/Translation.h"

#include "platform/PlatformLocale.h"
#include "platform/SafeFileRead.h"
#include "platform/SafeFileWrite.h"
#include "platform/UserFolders.h"

#include <atomic>
#include <string_view>
#include <unordered_map>

namespace
{
std::atomic<int> englishFlag { 0 };
thread_local int threadLanguage = -1; // -1: the process-wide flag; 0 Spanish, 1 English

bool englishOnThisThread() noexcept { return threadLanguage >= 0 ? threadLanguage != 0 : englishFlag.load() != 0; }

using LookupMap = std::unordered_map<std::string_view, const char*>;

const LookupMap& lookupMap()
{
    static const LookupMap map = [] {
        LookupMap m;
        const auto* pairs = translationTable();
        const auto count = translationTableSize();
        m.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            m.emplace(std::string_view(pairs[i].spanish), pairs[i].english);
        return m;
    }();
    return map;
}

const char* const languageFileName = "idioma.txt";

/** The language file is a few bytes; anything far larger is not a setting and is not read. */
constexpr juce::int64 maxLanguageFileSize = 64 * 1024;

juce::File languageFile(const juce::String& folderName)
{
    return userApplicationDataFolder().getChildFile(folderName).getChildFile(languageFileName);
}

bool isKnownSetting(const juce::String& setting) { return setting == "es" || setting == "en" || setting == "auto"; }
}

//==============================================================================
const char* tr(const char* spanish) noexcept
{
    if (spanish == nullptr || ! englishOnThisThread())
        return spanish;

    const auto& map = lookupMap();
    const auto found = map.find(std::string_view(spanish));
    return found != map.end() ? found->second : spanish;
}

juce::String trString(const char* spanish)
{
    const char* text = tr(spanish);
    return text != nullptr ? juce::String::fromUTF8(text) : juce::String();
}

void setUseEnglish(bool english) noexcept { englishFlag.store(english ? 1 : 0); }

bool isUsingEnglish() noexcept { return englishOnThisThread(); }

ScopedThreadLanguage::ScopedThreadLanguage(bool english) noexcept : previous(threadLanguage) { threadLanguage = english ? 1 : 0; }

ScopedThreadLanguage::~ScopedThreadLanguage() { threadLanguage = previous; }

//==============================================================================
bool useEnglishForLocale(const juce::String& languageCode)
{
    if (languageCode.length() < 2)
        return true;

    const auto first = languageCode[0];
    const auto second = languageCode[1];
    const bool spanish = (first == 'e' || first == 'E') && (second == 's' || second == 'S');
    return ! spanish;
}

juce::File userApplicationDataFolder()
{
    return juce::File(juce::String::fromUTF8(platform::userApplicationDataFolder().c_str()));
}

juce::String readLanguageSetting(const juce::String& folderName)
{
    const auto file = languageFile(folderName);

    // Only a small regular file is read: a FIFO there would block the processor's
    // constructor, a link to a device such as /dev/zero would never end. Anything else,
    // and an unreadable file, reads as empty.
    juce::String content;
    if (const auto bytes = platform::readRegularFile(file.getFullPathName().toStdString(),
                                                     static_cast<std::size_t>(maxLanguageFileSize)))
    {
        // UTF-16 with its byte-order mark as the framework reads it; anything else as UTF-8
        // (a leading byte-order mark skipped), ill-formed bytes replaced.
        const bool utf16 =
            bytes->size() >= 2
            && ((static_cast<unsigned char>((*bytes)[0]) == 0xFF && static_cast<unsigned char>((*bytes)[1]) == 0xFE)
                || (static_cast<unsigned char>((*bytes)[0]) == 0xFE && static_cast<unsigned char>((*bytes)[1]) == 0xFF));
        const auto text = utf16 ? *bytes : platform::validUtf8(bytes->data(), bytes->size());
        content = juce::String::createStringFromData(text.data(), static_cast<int>(text.size()));
    }

    const auto setting = content.trim().toLowerCase();
    return setting == "es" || setting == "en" ? setting : juce::String("auto");
}

bool writeLanguageSetting(const juce::String& folderName, const juce::String& setting)
{
    if (! isKnownSetting(setting))
        return false;

    const auto target = languageFile(folderName);
    const auto folder = target.getParentDirectory();
    if (! folder.createDirectory())
        return false;

    // The old file stays whole until the new one is complete on disk.
    return platform::replaceFileContents(target.getFullPathName().toStdString(), setting.toRawUTF8(),
                                         setting.getNumBytesAsUTF8());
}

bool languageUsesEnglish(const juce::String& setting)
{
    if (setting == "es")
        return false;
    if (setting == "en")
        return true;

    // "auto": the locale's language code; a locale that names no language means English.
    const auto code = platform::userLanguageCode();
    if (! code.has_value())
        return true;
    return useEnglishForLocale(juce::String::fromUTF8(code->c_str()));
}

void applyStoredLanguage(const juce::String& folderName) { setUseEnglish(languageUsesEnglish(readLanguageSetting(folderName))); }
