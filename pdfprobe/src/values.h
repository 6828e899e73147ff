#pragma once
// Small values read from the file: object references, token arrays and rectangles.
#include <cstdint>
#include <string_view>
#include <vector>

namespace pdfprobe {

struct CPDFObjRef {
    std::int32_t number = 0;
    std::int32_t generation = 0;
    friend bool operator==(const CPDFObjRef&, const CPDFObjRef&) = default;
};

// Tokens between an opening and a closing token, as views into the image.
using CPDFTokenArray = std::vector<std::string_view>;

// A rectangle normalised so that left <= right and bottom <= top.
struct CPDFRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return top - bottom; }
};

}  // namespace pdfprobe
