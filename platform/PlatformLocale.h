#pragma once
/*  The user's language as an ISO 639 code ("es", "en", "eu", ...).

    Linux: read from the locale variables in the order the C library gives them
    priority: LC_ALL, then LC_MESSAGES, then LANG. The code is the part of
    the first non-empty variable before "_", "." or "@". "C" and "POSIX"
    name no language and count as a failed query.
    Windows: the ISO 639 name of the user-default locale (GetLocaleInfoW with
    LOCALE_SISO639LANGNAME).
*/
#include <optional>
#include <string>

namespace platform
{
/** The language code of the user's locale, or nothing when the locale names none. */
std::optional<std::string> userLanguageCode();
}
