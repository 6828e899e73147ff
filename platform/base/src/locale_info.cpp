#include "platform/base/locale_info.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/base/errors.h"
#include "platform/base/last_error.h"

namespace {

std::atomic<platform::LocaleSource> g_locale_source{nullptr};

// The user's categories as the environment names them; a locale that is not installed falls
// back to the C locale's values (A4, metric, no prefix), as setlocale would.
platform::LocaleFacts environmentLocale() {
    platform::LocaleFacts facts;
    const int mask = LC_PAPER_MASK | LC_MEASUREMENT_MASK | LC_TELEPHONE_MASK;
    locale_t locale = ::newlocale(mask, "", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return facts;
    // These items carry numbers in the pointer itself or in the first byte it points at.
    facts.paper_width_mm =
        static_cast<INT>(reinterpret_cast<std::intptr_t>(::nl_langinfo_l(_NL_PAPER_WIDTH, locale)));
    facts.paper_height_mm = static_cast<INT>(
        reinterpret_cast<std::intptr_t>(::nl_langinfo_l(_NL_PAPER_HEIGHT, locale)));
    const char* measurement = ::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
    facts.metric = measurement == nullptr || *measurement != 2;
    if (const char* prefix = ::nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, locale); prefix != nullptr)
        facts.telephone_prefix = prefix;
    ::freelocale(locale);
    return facts;
}

const char* paperCode(const platform::LocaleFacts& facts) {
    struct Paper {
        INT width;
        INT height;
        const char* code;
    };
    static constexpr Paper kPapers[] = {
        {210, 297, "9"}, {216, 279, "1"}, {216, 356, "5"}, {297, 420, "8"}};
    for (const auto& paper : kPapers) {
        if (facts.paper_width_mm == paper.width && facts.paper_height_mm == paper.height)
            return paper.code;
    }
    return facts.metric ? "9" : "1";
}

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

int GetLocaleInfoA(LCID locale, LCTYPE type, char* buffer, int size) {
    if ((locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT) || size < 0 ||
        (size > 0 && buffer == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto source = g_locale_source.load(std::memory_order_acquire);
    const platform::LocaleFacts facts = source ? source() : environmentLocale();
    std::string value;
    switch (type) {
        case LOCALE_IPAPERSIZE:
            value = paperCode(facts);
            break;
        case LOCALE_IMEASURE:
            value = facts.metric ? "0" : "1";
            break;
        case LOCALE_ICOUNTRY:
            value = allDigits(facts.telephone_prefix) ? facts.telephone_prefix : "1";
            break;
        default:
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
    }
    const int needed = static_cast<int>(value.size()) + 1;
    if (size == 0) return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, value.c_str(), static_cast<std::size_t>(needed));
    return needed;
}

namespace platform {

void setLocaleSource(LocaleSource source) {
    g_locale_source.store(source, std::memory_order_release);
}

}  // namespace platform
