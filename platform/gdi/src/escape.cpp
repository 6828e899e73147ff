// Printer escapes: QUERYESCSUPPORT answered from the profile, pass-through bytes captured per DC
// and, when asked, read as PostScript clip tokens so that such clips can be checked by pixels.
#include <cctype>
#include <charconv>
#include <cstring>

#include "clip.h"
#include "font_object.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/gdi.h"
#include "postscript.h"

using namespace platform::gdi;

namespace {

// The first `count` bytes of a caller's escape buffer, which holds at least that many.
std::span<const std::uint8_t> bytesOf(const char* in, std::size_t count) {
    return {reinterpret_cast<const std::uint8_t*>(in), count};
}

std::optional<int> escapeAnswer(const Dc& dc, int escape) {
    if (escape == QUERYESCSUPPORT) return 1;
    for (const auto& [number, answer] : dc.profile.escapes)
        if (number == escape) return answer;
    return std::nullopt;
}

// The selected font's extended text metrics into the caller's buffer: the bytes written, 0 when
// the buffer cannot hold them or no face can be opened.
int extendedTextMetrics(Dc& dc, int out_size, char* out) {
    if (!out || out_size < static_cast<int>(sizeof(EXTTEXTMETRIC))) return 0;
    const std::optional<EXTTEXTMETRIC> metrics = extendedTextMetric(dc);
    if (!metrics) return 0;
    std::memcpy(out, &*metrics, sizeof *metrics);
    return sizeof *metrics;
}

void applyToken(Dc& dc, std::string_view token, std::vector<double>& stack) {
    double value = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (error == std::errc() && end == token.data() + token.size()) {
        stack.push_back(value);
        return;
    }
    auto take = [&](PointF& p) {
        if (stack.size() < 2) return false;
        p.y = stack.back();
        stack.pop_back();
        p.x = stack.back();
        stack.pop_back();
        return true;
    };
    auto flush = [&] {
        if (dc.ps_figure.size() >= 2) dc.ps_path.push_back(dc.ps_figure);
        dc.ps_figure.clear();
    };
    PointF p{};
    if (token == "newpath") {
        dc.ps_figure.clear();
        dc.ps_path.clear();
    } else if (token == "moveto") {
        if (take(p)) {
            flush();
            dc.ps_figure.push_back(p);
        }
    } else if (token == "lineto") {
        if (take(p)) dc.ps_figure.push_back(p);
    } else if (token == "closepath") {
        flush();
    } else if (token == "clip" || token == "eoclip") {
        flush();
        const RegionData r = regionFromPolygons(dc.ps_path, token == "clip" ? WINDING : ALTERNATE);
        selectClip(dc, &r, RGN_AND);
    } else if (token == "initclip") {
        selectClip(dc, nullptr, RGN_COPY);
    }
    stack.clear();
}

// The longest token the clip reader acts on is a number of this many characters; a longer run
// of text is no token of its own and is skipped to its end, never kept.
constexpr std::size_t kMaxClipToken = 64;

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Reads the tokens of `bytes` that are complete; a token cut at the end waits in the DC for the
// rest, which the next escape brings. Each byte is looked at once.
void readClipTokens(Dc& dc, std::string_view bytes) {
    std::vector<double>& stack = dc.ps_numbers;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && !isBlank(bytes[i])) continue;
        const std::string_view piece = bytes.substr(start, i - start);
        if (i == bytes.size()) {
            // The end of the escape: what is left is the start of a token, or more of one.
            if (dc.ps_token.size() + piece.size() > kMaxClipToken) {
                dc.ps_token.clear();
                dc.ps_token_skipped = true;
            } else if (!dc.ps_token_skipped) {
                dc.ps_token.append(piece);
            }
            break;
        }
        if (dc.ps_token_skipped || dc.ps_token.size() + piece.size() > kMaxClipToken) {
            // A run too long to be any token: the stack is cleared as for any unknown word.
            stack.clear();
        } else if (!dc.ps_token.empty()) {
            dc.ps_token.append(piece);
            applyToken(dc, dc.ps_token, stack);
        } else if (!piece.empty()) {
            applyToken(dc, piece, stack);
        }
        dc.ps_token.clear();
        dc.ps_token_skipped = false;
        start = i + 1;
    }
}

int passThrough(Dc& dc, int in_size, const char* in) {
    if (!in || in_size < 2) return -1;
    const int count = platform::u16At(bytesOf(in, 2), 0);
    if (count > in_size - 2) return -1;
    const std::string_view bytes(in + 2, static_cast<std::size_t>(count));
    if (dc.pass_through_capture) dc.pass_through.append(bytes);
    // Bytes the document cannot keep (a full disk) fail the escape: the job learns it now, not
    // at its end.
    if (dc.postscript) {
        dc.postscript->passThrough(bytes);
        if (dc.postscript->failed()) return -1;
    } else if (dc.in_document && dc.sink && !dc.pass_through_document.append(bytes)) {
        return -1;
    }
    if (dc.pass_through_clip) readClipTokens(dc, bytes);
    return count;
}

}  // namespace

int ExtEscape(HDC hdc, int escape, int in_size, const char* in, int out_size, char* out) {
    Lock lock(registry().mutex);
    Dc* dc = findDc(hdc);
    if (!dc) return -1;
    note(*dc, "ExtEscape", escape, in_size);
    if (escape == QUERYESCSUPPORT) {
        if (!in || in_size < 2) return 0;
        // A 16-bit escape number, or a 32-bit one when the caller gives four bytes.
        const auto bytes = bytesOf(in, in_size >= 4 ? 4 : 2);
        const std::uint32_t asked =
            bytes.size() == 4 ? platform::u32At(bytes, 0) : platform::u16At(bytes, 0);
        return escapeAnswer(*dc, static_cast<int>(asked)).value_or(0);
    }
    if (!escapeAnswer(*dc, escape)) return 0;
    if (escape == PASSTHROUGH || escape == POSTSCRIPT_PASSTHROUGH)
        return passThrough(*dc, in_size, in);
    if (escape == GETEXTENDEDTEXTMETRICS) return extendedTextMetrics(*dc, out_size, out);
    return 1;
}

int Escape(HDC hdc, int escape, int in_size, const char* in, void* out) {
    // Through Escape the pass-through buffer describes its own size: a 16-bit count and that
    // many bytes, whatever size the caller gives (callers commonly give 0).
    if ((escape == PASSTHROUGH || escape == POSTSCRIPT_PASSTHROUGH) && in) {
        in_size = 2 + platform::u16At(bytesOf(in, 2), 0);
    }
    return ExtEscape(hdc, escape, in_size, in, 0, static_cast<char*>(out));
}
