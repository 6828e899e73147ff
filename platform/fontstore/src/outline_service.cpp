// The outline service over the Type 1 faces of the font module.
#include <cstring>
#include <string>

#include "platform/base/text.h"
#include "platform/fonts/font.h"
#include "platform/fontstore/fontstore.h"

namespace platform::fonts {

namespace {

// Answers questions about Type 1 faces by name, style and weight, keeping no state between calls.
// The name, availability and path lookups all go through faceOf, so they agree on what counts as a
// face. Success is 0 from tztATMGetPostScriptName but 1 from the other two.
constexpr int kBoldWeight = 700;

// Reads at most LF_FACESIZE bytes, so a face array filled without a terminator is not overrun.
std::optional<Type1Face> faceOf(const char* face, bool bold, bool italic) {
    if (face == nullptr || *face == '\0') return std::nullopt;
    const std::string family =
        platform::cp1252ToUtf8(std::string_view(face, strnlen(face, LF_FACESIZE)));
    return findType1Face(family, bold, italic);
}

// Copies text with its terminator when it fits in size bytes.
bool copyWhole(char* to, int size, const std::string& text) {
    if (to == nullptr || text.size() + 1 > static_cast<std::size_t>(size)) return false;
    std::memcpy(to, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

// The service is part of this library: where fontconfig cannot start, its lookups find nothing.
int tztATMProperlyLoaded() { return 1; }

int tztATMFontSelected(HDC) { return 0; }
int tztATMGetOutline(HDC, std::uint16_t, TztOutlineSink*) { return 0; }
int tztATMBBoxBaseXYShowText(HDC, int, int, const char*, int, const std::int32_t*,
                             const std::int32_t*) {
    return 0;
}

// A name too long for the buffer is cut to size - 1 bytes and still counts as success.
int tztATMGetPostScriptName(const char* face, int bold, int italic, char* name, int size) {
    if (name == nullptr || size <= 0) return 1;
    name[0] = '\0';
    const auto found = faceOf(face, bold != 0, italic != 0);
    if (!found) return 1;
    const std::size_t n =
        std::min<std::size_t>(found->postscript_name.size(), static_cast<std::size_t>(size - 1));
    std::memcpy(name, found->postscript_name.data(), n);
    name[n] = '\0';
    return 0;
}

// Weight 700 and up asks for the bold face, 699 for the regular one; the last two arguments are
// ignored.
int tztATMFontAvailable(const char* face, int weight, int italic, int, int) {
    return faceOf(face, weight >= kBoldWeight, italic != 0) ? 1 : 0;
}

// Both buffers must hold kTztPathSize bytes. The outline buffer is required, while metrics may be
// null; a face with no metrics file still succeeds, with metrics left empty.
int tztATMGetFontPaths(const char* face, int bold, int italic, char* metrics, char* outline) {
    if (metrics != nullptr) metrics[0] = '\0';
    if (outline != nullptr) outline[0] = '\0';
    const auto found = faceOf(face, bold != 0, italic != 0);
    if (!found || !copyWhole(outline, kTztPathSize, found->file)) return 0;
    if (metrics != nullptr && !copyWhole(metrics, kTztPathSize, found->metrics_file)) {
        // Takes back the outline path already copied, so a failure leaves both texts empty.
        outline[0] = '\0';
        return 0;
    }
    return 1;
}

}  // namespace platform::fonts
