#pragma once
// Random test inputs printed as C++ initialisers: a failing case reads as code that can be pasted
// into a regression test as it stands ({{1, 2}, {3, 4}} for points, {0x1F, 0x00} for bytes,
// u"..." escapes for UTF-16 text).
#include <concepts>
#include <cstdint>
#include <iomanip>
#include <ranges>
#include <sstream>
#include <string>
#include <string_view>

namespace testing_support {

namespace as_code_detail {

template <typename T>
concept Point = requires(const T& p) {
    p.x;
    p.y;
};

// UTF-16 text as a u"" literal: printable ASCII as it is, everything else as \x escapes.
inline void putText(std::ostringstream& out, std::u16string_view text) {
    out << "u\"";
    for (const char16_t c : text) {
        if (c == u'"' || c == u'\\') {
            out << '\\' << static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F) {
            out << static_cast<char>(c);
        } else {
            // A hex escape runs on over hex digits: the literal is closed and opened again.
            out << "\\x" << std::hex << std::setw(4) << std::setfill('0')
                << static_cast<unsigned>(c) << std::dec << "\"u\"";
        }
    }
    out << '"';
}

template <typename T>
void put(std::ostringstream& out, const T& value) {
    if constexpr (std::convertible_to<const T&, std::u16string_view>) {
        putText(out, value);
    } else if constexpr (Point<T>) {
        out << '{' << +value.x << ", " << +value.y << '}';
    } else if constexpr (std::same_as<T, std::uint8_t>) {
        out << "0x" << std::hex << std::setw(2) << std::setfill('0') << unsigned{value} << std::dec;
    } else if constexpr (std::ranges::range<T>) {
        out << '{';
        bool first = true;
        for (const auto& item : value) {
            if (!first) out << ", ";
            first = false;
            put(out, item);
        }
        out << '}';
    } else {
        out << +value;
    }
}

}  // namespace as_code_detail

// A value, a point (anything with x and y), UTF-16 text or a range of them, nested as deep as
// it goes.
template <typename T>
std::string asCode(const T& value) {
    std::ostringstream out;
    as_code_detail::put(out, value);
    return out.str();
}

}  // namespace testing_support
