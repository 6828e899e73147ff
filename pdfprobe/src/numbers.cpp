/*
 * Turns number text from the file into 64-bit integers and doubles, and narrows such values to 32
 * bits. The parsers report no error: text without a number gives 0. Callers chain the steps, as in
 * clampToInt32(parseInteger(token)), so an oversized number ends at a limit instead of wrapping.
 */
#include "numbers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace pdfprobe {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

std::int64_t parseInteger(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const int digit = text[at] - '0';
        // Tested before multiplying, since signed overflow is undefined. From 922337203685477580 a
        // digit 7 still fits and gives exactly kMax, while an 8 saturates; further digits then
        // stay at kMax.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    return negative ? -value : value;
}

double parseReal(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) ++at;
    // std::from_chars takes a minus sign but no plus sign.
    if (at < text.size() && text[at] == '+') ++at;
    double value = 0;
    const char* begin = text.data() + at;
    const auto [end, error] =
        std::from_chars(begin, text.data() + text.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // The C conversion gives 0 on underflow, else the largest magnitude with the text's sign.
        const std::string_view rest(begin, static_cast<std::size_t>(end - begin));
        // value is left unmodified on this error, so the exponent's sign decides: "1e-400" gives
        // 0, "1e400" gives HUGE_VAL.
        const std::size_t exponent = rest.find_first_of("eE");
        if (exponent != std::string_view::npos && exponent + 1 < rest.size() &&
            rest[exponent + 1] == '-')
            return 0.0;
        return (at < text.size() && text[at] == '-') ? -HUGE_VAL : HUGE_VAL;
    }
    return error == std::errc() ? value : 0.0;
}

std::int32_t truncateToInt32(double value) {
    // The final cast is undefined for NaN and out-of-range values, so those return first.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t clampToInt32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace pdfprobe
