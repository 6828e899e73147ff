// Dialog base units from the template's font.
#include <cmath>

#include "dialog_state.h"
#include "platform/fonts/font.h"

namespace platform::ui {

namespace {

// The system font's units: what a dialog without a font of its own uses.
constexpr LONG kSystemBaseX = 8;
constexpr LONG kSystemBaseY = 16;

}  // namespace

void fontBaseUnits(const std::string& face, int points, LONG* x, LONG* y) {
    *x = kSystemBaseX;
    *y = kSystemBaseY;
    if (face.empty() || points <= 0) return;
    platform::fonts::FontRequest request;
    request.face_name = face;
    request.height = -static_cast<std::int32_t>(std::lround(points * 96.0 / 72.0));
    request.weight = 400;
    auto font = platform::fonts::Font::open(request);
    if (!font) return;
    // The average width of the alphabet in both cases, rounded as the system rounds it.
    double total = 0;
    for (char c = 'A'; c <= 'Z'; ++c) {
        total += font->charWidth(static_cast<char32_t>(c)).value_or(0.0);
        total += font->charWidth(static_cast<char32_t>(c - 'A' + 'a')).value_or(0.0);
    }
    const auto sum = static_cast<LONG>(std::lround(total));
    if (sum <= 0) return;
    *x = (sum / 26 + 1) / 2;
    *y = static_cast<LONG>(std::lround(font->metrics().height));
}

}  // namespace platform::ui
