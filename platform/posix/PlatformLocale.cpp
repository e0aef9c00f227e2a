/*
 * Takes the language from the first locale variable that is set and not empty; the later ones are
 * then not consulted.
 */
#include "platform/PlatformLocale.h"

#include <cstdlib>

namespace platform
{
std::optional<std::string> userLanguageCode()
{
    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
    {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;

        std::string text(value);
        const auto end = text.find_first_of("_.@");
        // "es_ES.UTF-8" gives "es"; "eu" has no separator, so npos keeps it whole.
        std::string code = text.substr(0, end);
        if (code == "C" || code == "POSIX")
            return std::nullopt;
        return code;
    }
    return std::nullopt;
}
}
