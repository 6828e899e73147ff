/*
 * Answers Win32 locale questions from the C library's locale data. readLocale opens the locale
 * that the environment names and gathers a LocaleFacts, and environmentLocale keeps the latest one
 * until the variables change. currentLocale hands that out unless setLocaleSource has installed
 * another source, and GetLocaleInfoA turns one item of it into text. formatLocalTime stands apart:
 * it opens the environment's locale itself on each call and does not ask the installed source.
 */
#include "platform/base/locale_info.h"

#include <langinfo.h>
#include <locale.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/base/errors.h"
#include "platform/base/gcc_warnings.h"
#include "platform/base/last_error.h"

namespace {

// Null means that the facts come from the environment.
std::atomic<platform::LocaleSource> g_locale_source{nullptr};

// The Windows id of a locale name such as "de_DE.UTF-8"; 0x0409 when not known here.
LCID lcidOf(const std::string& name) {
    struct Id {
        const char* prefix;
        LCID lcid;
    };
    static constexpr Id kIds[] = {
        {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_CA", 0x1009}, {"en_AU", 0x0C09},
        {"de_DE", 0x0407}, {"de_AT", 0x0C07}, {"de_CH", 0x0807}, {"fr_FR", 0x040C},
        {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"it_IT", 0x0410}, {"es_ES", 0x0C0A},
        {"nl_NL", 0x0413}, {"pt_BR", 0x0416}, {"sv_SE", 0x041D}, {"da_DK", 0x0406},
        {"nb_NO", 0x0414}, {"fi_FI", 0x040B}, {"ja_JP", 0x0411}, {"pl_PL", 0x0415}};
    // Only the start of the name has to match, so "de_DE", "de_DE.UTF-8" and "de_DE@euro" all give
    // 0x0407, while a bare "de" falls through to the default.
    for (const Id& id : kIds)
        if (name.rfind(id.prefix, 0) == 0) return id.lcid;
    return 0x0409;
}

// The locale the user asked for: FLARION_LOCALE for every category, else the environment's
// categories. A name without a code set is tried with UTF-8 first, so names come as UTF-8.
locale_t openLocale(std::string& name) {
    // An empty variable counts as unset. The caller owns the returned locale and must free it;
    // null means that it could not be opened.
    const char* chosen = std::getenv("FLARION_LOCALE");
    if (chosen != nullptr && *chosen != '\0') {
        name = chosen;
        if (name.find('.') == std::string::npos) {
            const std::string utf8 = name + ".UTF-8";
            if (locale_t made =
                    ::newlocale(LC_ALL_MASK, utf8.c_str(), static_cast<locale_t>(nullptr)))
                return made;
        }
        // When this fails too, the result is null; the other variables are not tried in its place.
        return ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    }
    locale_t made = ::newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
    if (made != static_cast<locale_t>(nullptr)) {
        // Categories may name different locales; the one for dates and times decides the name, and
        // with it the LCID.
        const char* time_name = ::nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), made);
        name = time_name ? time_name : "";
    }
    return made;
}

// The day of the week (0 Sunday) of a date written as yyyymmdd.
int weekdayOf(std::int64_t yyyymmdd) {
    // For 20240229 the month is below 3, so y becomes 2023, and 2023 + 505 - 20 + 5 + 3 + 29 =
    // 2545, which leaves 4, a Thursday.
    std::int64_t y = yyyymmdd / 10000;
    const std::int64_t m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
    static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so that a leap day takes effect only from
    // March on.
    if (m < 3) --y;
    // This must come before the table is indexed with m - 1.
    if (m < 1 || m > 12) return 0;
    return static_cast<int>((y + y / 4 - y / 100 + y / 400 + kOffsets[m - 1] + d) % 7);
}

platform::LocaleFacts readLocale() {
    platform::LocaleFacts facts;
    std::string name;
    locale_t locale = openLocale(name);
    // Without a locale the facts keep the values LocaleFacts starts with.
    if (locale == static_cast<locale_t>(nullptr)) return facts;
    facts.lcid = lcidOf(name);
    // These items carry numbers in the pointer itself or in the first byte it points at.
    facts.paper_width_mm =
        static_cast<INT>(reinterpret_cast<std::intptr_t>(::nl_langinfo_l(_NL_PAPER_WIDTH, locale)));
    facts.paper_height_mm = static_cast<INT>(
        reinterpret_cast<std::intptr_t>(::nl_langinfo_l(_NL_PAPER_HEIGHT, locale)));
    const char* measurement = ::nl_langinfo_l(_NL_MEASUREMENT_MEASUREMENT, locale);
    // Only a byte of 2 switches metric off; a locale without this item stays metric.
    facts.metric = measurement == nullptr || *measurement != 2;
    if (const char* prefix = ::nl_langinfo_l(_NL_TELEPHONE_INT_PREFIX, locale); prefix != nullptr)
        facts.telephone_prefix = prefix;
    // Copies the text, because the pointer belongs to the locale freed below. A missing or empty
    // item leaves the value that facts already holds.
    const auto text = [&](nl_item item, std::string& out) {
        const char* value = ::nl_langinfo_l(item, locale);
        if (value != nullptr && *value != '\0') out = value;
    };
    for (int i = 0; i < 12; ++i) {
        text(static_cast<nl_item>(MON_1 + i), facts.month_names[static_cast<std::size_t>(i)]);
        text(static_cast<nl_item>(ABMON_1 + i),
             facts.short_month_names[static_cast<std::size_t>(i)]);
    }
    // glibc counts the days from Sunday; ours from Monday.
    for (int i = 0; i < 7; ++i) {
        // Sunday, glibc's 0, goes to 6, and Monday, its 1, goes to 0.
        const auto ours = static_cast<std::size_t>((i + 6) % 7);
        text(static_cast<nl_item>(DAY_1 + i), facts.day_names[ours]);
        text(static_cast<nl_item>(ABDAY_1 + i), facts.short_day_names[ours]);
    }
    // The first day of the week: the week's reference day plus the locale's offset (from 1).
    // A word item: its value is the low 32 bits of what nl_langinfo answers.
    const auto reference = static_cast<std::int64_t>(static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(::nl_langinfo_l(_NL_TIME_WEEK_1STDAY, locale))));
    const char* first = ::nl_langinfo_l(_NL_TIME_FIRST_WEEKDAY, locale);
    // Data outside these ranges leaves first_weekday as it was.
    if (reference > 0 && first != nullptr && *first >= 1 && *first <= 7) {
        // With a reference of 19971130, a Sunday, and an offset of 2, the sum (0 + 2 - 1) % 7 is
        // 1, Monday counted from Sunday; the next line turns that into 0, Monday counted from
        // Monday.
        const int sunday_based = (weekdayOf(reference) + *first - 1) % 7;
        facts.first_weekday = (sunday_based + 6) % 7;
    }
    text(RADIXCHAR, facts.decimal);
    text(D_FMT, facts.date_format);
    ::freelocale(locale);
    return facts;
}

// What openLocale's choice depends on: the variables it and the C library read.
std::string localeSettings() {
    static constexpr const char* kNames[] = {"FLARION_LOCALE",
                                             "LOCPATH",
                                             "LC_ALL",
                                             "LC_CTYPE",
                                             "LC_NUMERIC",
                                             "LC_TIME",
                                             "LC_COLLATE",
                                             "LC_MONETARY",
                                             "LC_MESSAGES",
                                             "LC_PAPER",
                                             "LC_NAME",
                                             "LC_ADDRESS",
                                             "LC_TELEPHONE",
                                             "LC_MEASUREMENT",
                                             "LC_IDENTIFICATION",
                                             "LANG"};
    std::string settings;
    for (const char* name : kNames) {
        // "=" marks a set variable, so an unset one differs from an empty one.
        if (const char* value = std::getenv(name)) settings.append("=").append(value);
        // The zero byte closes each variable's place, so the same value moved from one variable to
        // another gives a different key. No value can contain it.
        settings += '\0';
    }
    return settings;
}

// Opening a locale reads a dozen files, and one page asks for the facts several times: the
// facts are read again only when the settings that choose the locale change.
platform::LocaleFacts environmentLocale() {
    static std::mutex mutex;
    static std::optional<std::pair<std::string, platform::LocaleFacts>> last;
    std::string settings = localeSettings();
    {
        // The lock covers the comparison and the copy that is returned, but not readLocale, so a
        // slow read does not hold up threads whose answer is ready. Two threads that miss together
        // both read, and the later result is the one kept.
        const std::lock_guard lock(mutex);
        if (last && last->first == settings) return last->second;
    }
    platform::LocaleFacts facts = readLocale();
    const std::lock_guard lock(mutex);
    // The settings were taken before the read, so a change made in between shows up as a different
    // key on the next call.
    last.emplace(std::move(settings), facts);
    return facts;
}

// Width and height must match exactly in millimetres, in upright format: 210 by 297 gives "9". Any
// other size, including 0 by 0 when nothing was read, is decided by the metric flag.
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

// An empty text is not a number here, so a locale without a telephone prefix gets the "1" that
// GetLocaleInfoA puts in its place.
bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

// Returns the number of bytes including the terminator, or 0 with the reason in SetLastError. A
// size of 0 only asks for the length: a decimal sign of "." answers 2 and the buffer may be null.
int GetLocaleInfoA(LCID locale, LCTYPE type, char* buffer, int size) {
    // The facts are fetched once, so the LCID check and the value come from the same set even if
    // the environment changes meanwhile.
    const platform::LocaleFacts facts = platform::currentLocale();
    // A specific LCID is accepted only when it is the current one; facts for other locales are not
    // looked up.
    if ((locale != LOCALE_USER_DEFAULT && locale != LOCALE_SYSTEM_DEFAULT &&
         locale != facts.lcid) ||
        size < 0 || (size > 0 && buffer == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string value;
    // Each range test bounds the index that follows it. The day names count from Monday, the order
    // in which readLocale stores them.
    if (type >= LOCALE_SMONTHNAME1 && type < LOCALE_SMONTHNAME1 + 12)
        value = facts.month_names[type - LOCALE_SMONTHNAME1];
    else if (type >= LOCALE_SABBREVMONTHNAME1 && type < LOCALE_SABBREVMONTHNAME1 + 12)
        value = facts.short_month_names[type - LOCALE_SABBREVMONTHNAME1];
    else if (type >= LOCALE_SDAYNAME1 && type < LOCALE_SDAYNAME1 + 7)
        value = facts.day_names[type - LOCALE_SDAYNAME1];
    else if (type >= LOCALE_SABBREVDAYNAME1 && type < LOCALE_SABBREVDAYNAME1 + 7)
        value = facts.short_day_names[type - LOCALE_SABBREVDAYNAME1];
    else
        switch (type) {
            // The digit runs from 0 for Monday to 6 for Sunday.
            case LOCALE_IFIRSTDAYOFWEEK:
                value = std::to_string(facts.first_weekday);
                break;
            case LOCALE_SDECIMAL:
                value = facts.decimal;
                break;
            case LOCALE_SSHORTDATE:
                value = platform::datePicture(facts.date_format);
                break;
            case LOCALE_IPAPERSIZE:
                value = paperCode(facts);
                break;
            case LOCALE_IMEASURE:
                // GCC 12 sees an overlap in this short copy that cannot happen (its bug 105329).
                PLATFORM_GCC_IGNORE_BEGIN("-Wrestrict")
                value = facts.metric ? "0" : "1";
                PLATFORM_GCC_IGNORE_END
                break;
            case LOCALE_ICOUNTRY:
                // A prefix that is empty or has anything but digits in it is not passed on.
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

LCID GetUserDefaultLCID() { return platform::currentLocale().lcid; }

namespace platform {

LocaleFacts currentLocale() {
    // The acquire pairs with the release in setLocaleSource, so data written before a source was
    // installed is visible when it is called here.
    const auto source = g_locale_source.load(std::memory_order_acquire);
    return source ? source() : environmentLocale();
}

std::string formatLocalTime(const char* format, const struct tm& time) {
    // Handled early because an empty format always gives an empty text, which the loop below would
    // take for a buffer that is too small.
    if (format == nullptr || *format == '\0') return std::string();
    std::string name;
    locale_t locale = openLocale(name);
    if (locale == static_cast<locale_t>(nullptr))
        locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (locale == static_cast<locale_t>(nullptr)) return std::string();
    std::string out(256, '\0');
    std::size_t written = 0;
    // A format may legitimately give an empty text; give up growing well before it matters.
    for (std::size_t size = 256; size <= 65536; size *= 4) {
        out.assign(size, '\0');
        // strftime_l returns 0 both for a full buffer and for an empty result. The size therefore
        // grows from 256 by fours up to 65536, and if that is still 0 the text is taken as empty.
        written = ::strftime_l(out.data(), size, format, &time, locale);
        if (written > 0) break;
    }
    ::freelocale(locale);
    out.resize(written);
    return out;
}

std::string datePicture(const std::string& format) {
    std::string picture;
    for (std::size_t i = 0; i < format.size(); ++i) {
        // A percent sign at the very end has no letter after it and is copied as it is.
        if (format[i] != '%' || i + 1 == format.size()) {
            picture += format[i];
            continue;
        }
        // "%d.%m.%Y" becomes "dd.MM.yyyy". The month is written with capitals because a small "mm"
        // means minutes in Windows pictures.
        switch (format[++i]) {
            case 'd':
                picture += "dd";
                break;
            case 'e':
                picture += "d";
                break;
            case 'm':
                picture += "MM";
                break;
            case 'y':
                picture += "yy";
                break;
            case 'Y':
                picture += "yyyy";
                break;
            case 'b':
                picture += "MMM";
                break;
            case 'D':
                picture += "MM/dd/yy";
                break;
            case 'F':
                picture += "yyyy-MM-dd";
                break;
            // Other letters are kept without their percent sign, which also turns "%%" into "%".
            default:
                picture += format[i];
                break;
        }
    }
    return picture;
}

// Passing null brings the environment's facts back. An installed source is called on each
// currentLocale, possibly from several threads, and its answers are not cached here.
void setLocaleSource(LocaleSource source) {
    g_locale_source.store(source, std::memory_order_release);
}

}  // namespace platform
