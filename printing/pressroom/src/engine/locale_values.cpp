/*
 * Fetches a locale answer without its terminator: "USD" reports 4 bytes and returns 3 characters,
 * and a failed second call gives an empty string.
 */
#include "engine/locale_values.h"

namespace pressroom {

std::string localeValue(LCID locale, LCTYPE type) {
    const int size = GetLocaleInfoA(locale, type, nullptr, 0);
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    const int written = GetLocaleInfoA(locale, type, text.data(), size);
    // The answer counts its terminator.
    text.resize(written > 0 ? static_cast<std::size_t>(written - 1) : 0);
    return text;
}

}  // namespace pressroom
