/*
 * Reads the user's ISO 639 language code as UTF-8, giving nullopt when the lookup or the
 * conversion fails.
 */
#include "platform/PlatformLocale.h"

#include "platform/win32/WideText.h"

namespace platform
{
std::optional<std::string> userLanguageCode()
{
    wchar_t name[256] {};
    const int length = GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SISO639LANGNAME, name, 255);
    if (length <= 1) // the count includes the terminating zero
        return std::nullopt;
    // For "en" the count is 3, so 2 characters are converted.
    auto code = win32::utf8FromWide(name, static_cast<std::size_t>(length - 1));
    if (code.empty())
        return std::nullopt;
    return code;
}
}
