/*
 * Encodes glyph outlines as Type 1 charstrings, lays font segments out in a temporary file and
 * sends font files to the printer as PostScript text. CharstringBuilder holds the current point
 * that every path command is relative to, so calls must follow drawing order, with Hsbw first.
 * FontSegmentFile wants Begin, writes and End for each segment, then one Finish; its first failed
 * write stops all later ones. On sending, SendFontFile tells the form by the first bytes and hands
 * segmented files to SendFontSegments, which checks the whole layout before it sends anything.
 */
#include "font_file.h"

#include <cstdlib>
#include <string>

#include "platform/base/byte_io.h"
#include "platform/kernel/file.h"
#include "postscript/postscript_publisher.h"

namespace spoolhost {
namespace {

// Type 1 interpreters accept a larger integer only as an operand of div, for which the builder has
// no command constant.
constexpr LONG kLargestNumber = 31999;
constexpr std::size_t kTextBlock = 512;
// Half a text block, because each byte becomes two digits: 256 bytes make a line of 512 digits.
constexpr std::size_t kBinaryBlock = 256;
constexpr std::size_t kSegmentHeader = 6;
constexpr BYTE kSegmentMark = 0x80;
constexpr BYTE kSegmentText = 1;
constexpr BYTE kSegmentBinary = 2;
constexpr BYTE kSegmentEnd = 3;

// ReadFile may deliver less than asked, so this reads on until the length is reached; a read of
// zero bytes is the end of the file and counts as failure.
bool readWhole(HANDLE file, BYTE* bytes, std::size_t length) {
    std::size_t at = 0;
    while (at < length) {
        DWORD n = 0;
        if (!ReadFile(file, bytes + at, static_cast<DWORD>(length - at), &n, nullptr) || n == 0)
            return false;
        at += n;
    }
    return true;
}

// Reads from the current file position and leaves it at the next header. A binary segment of 600
// bytes goes out as three lines, for 256, 256 and 88 bytes; eexec accepts its encrypted part as
// hexadecimal digits.
bool sendSegment(CPostScriptPublisher& publisher, HANDLE file, DWORD length, bool binary) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    BYTE block[kTextBlock];
    std::string text;
    for (DWORD left = length; left > 0;) {
        const std::size_t n = std::min<std::size_t>(left, binary ? kBinaryBlock : kTextBlock);
        if (!readWhole(file, block, n)) return false;
        left -= static_cast<DWORD>(n);
        if (!binary) {
            publisher.SendData(reinterpret_cast<const char*>(block), n);
            continue;
        }
        text.clear();
        for (std::size_t i = 0; i < n; ++i) {
            text += kHex[block[i] >> 4];
            text += kHex[block[i] & 15];
        }
        text += '\n';
        publisher.SendText(text);
    }
    // Keeps a text segment that lacks a final line break from running into the digits or text of
    // the next one.
    publisher.SendText("\n");
    return true;
}

// Whether the file from its start is whole segments of text or binary bytes, each as long as its
// header says, ending in exactly 0x80 0x03 at the file's end. A font file that lies about a
// length or ends early is refused before any of it goes to the printer: half a font would leave
// the printer's interpreter reading the rest of the document as font data.
bool wholeSegments(HANDLE file) {
    LONGLONG size = 0;
    if (!GetFileSizeEx(file, &size)) return false;
    LONGLONG at = 0;
    while (at < size) {
        BYTE header[kSegmentHeader];
        DWORD n = 0;
        // The position is set anew for each header, since the segment's bytes are skipped here and
        // not read.
        if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN) ||
            !ReadFile(file, header, sizeof header, &n, nullptr))
            return false;
        // The end marker is shorter than a header, so a read of six bytes yields just two there;
        // more bytes after the marker make the file fail.
        if (n == 2 && at + 2 == size && header[0] == kSegmentMark && header[1] == kSegmentEnd)
            return true;
        if (n != sizeof header || header[0] != kSegmentMark ||
            (header[1] != kSegmentText && header[1] != kSegmentBinary))
            return false;
        // Summed in 64 bits, so a huge length cannot wrap. A text segment of 10 bytes at 0 puts
        // the next header at 16; a length past the end stops the loop and the file is refused.
        at += static_cast<LONGLONG>(kSegmentHeader) + platform::u32At(header, 2);
    }
    return false;
}

}  // namespace

CharstringBuilder::CharstringBuilder(const BYTE (&filler)[4]) : m_bytes(filler, filler + 4) {}

// A refused number writes nothing and m_ok stays false from then on, though later calls still add
// bytes; callers have to ask Ok() before using the result.
void CharstringBuilder::Number(LONG v) {
    if (v > kLargestNumber || v < -kLargestNumber) {
        m_ok = false;
        return;
    }
    if (v >= -107 && v <= 107) {
        // One byte from 32 to 246; 0 becomes 139.
        m_bytes.push_back(static_cast<BYTE>(v + 139));
    } else if (v >= 108 && v <= 1131) {
        // Two bytes: for 1000, 892 / 256 + 247 = 250, then 892 % 256 = 124.
        m_bytes.push_back(static_cast<BYTE>((v - 108) / 256 + 247));
        m_bytes.push_back(static_cast<BYTE>((v - 108) % 256));
    } else if (v >= -1131 && v <= -108) {
        // The same on the negated value with its own range of first bytes: -1000 becomes 254, 124.
        m_bytes.push_back(static_cast<BYTE>((-v - 108) / 256 + 251));
        m_bytes.push_back(static_cast<BYTE>((-v - 108) % 256));
    } else {
        // Unsigned, so that the shifts take a negative number's two's complement bytes, highest
        // first: 2000 becomes 255, 0, 0, 7, 208.
        const auto bits = static_cast<DWORD>(v);
        m_bytes.push_back(255);
        for (int shift = 24; shift >= 0; shift -= 8)
            m_bytes.push_back(static_cast<BYTE>(bits >> shift));
    }
}

void CharstringBuilder::Hsbw(LONG sbx, LONG advance) {
    Number(sbx);
    Number(advance);
    Command(kHsbw);
    m_x = sbx;
    m_y = 0;
}

// Always written, also to the current point: a contour must start with a move (hsbw places
// the current point but starts no path, and an interpreter may then start a path at the origin).
void CharstringBuilder::MoveTo(LONG x, LONG y) {
    const LONG dx = x - m_x, dy = y - m_y;
    if (dy == 0) {
        Number(dx);
        Command(kHmoveto);
    } else if (dx == 0) {
        Number(dy);
        Command(kVmoveto);
    } else {
        Number(dx);
        Number(dy);
        Command(kRmoveto);
    }
    m_x = x;
    m_y = y;
}

// Movement along one axis takes the shorter command with a single number: from (100, 0) to (100,
// 50) is 50 and vlineto.
void CharstringBuilder::LineTo(LONG x, LONG y) {
    const LONG dx = x - m_x, dy = y - m_y;
    if (dx == 0 && dy == 0) return;
    if (dy == 0) {
        Number(dx);
        Command(kHlineto);
    } else if (dx == 0) {
        Number(dy);
        Command(kVlineto);
    } else {
        Number(dx);
        Number(dy);
        Command(kRlineto);
    }
    m_x = x;
    m_y = y;
}

// Each control point is relative to the one before it, not to the curve's start. Curves that leave
// along one axis and arrive along the other drop two zeros: from (0, 0) through (0, 10) and (5,
// 20) to (15, 20) is 10 5 10 10 vhcurveto.
void CharstringBuilder::CurveTo(LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3) {
    const LONG dx1 = x1 - m_x, dy1 = y1 - m_y;
    const LONG dx2 = x2 - x1, dy2 = y2 - y1;
    const LONG dx3 = x3 - x2, dy3 = y3 - y2;
    if (dx1 == 0 && dy3 == 0) {
        for (const LONG v : {dy1, dx2, dy2, dx3}) Number(v);
        Command(kVhcurveto);
    } else if (dy1 == 0 && dx3 == 0) {
        for (const LONG v : {dx1, dx2, dy2, dy3}) Number(v);
        Command(kHvcurveto);
    } else {
        for (const LONG v : {dx1, dy1, dx2, dy2, dx3, dy3}) Number(v);
        Command(kRrcurveto);
    }
    m_x = x3;
    m_y = y3;
}

// Works on a copy with a fresh cipher, filler bytes included, so repeated calls give the same
// bytes.
std::vector<BYTE> CharstringBuilder::Encrypted() const {
    std::vector<BYTE> out = m_bytes;
    TypeOneCipher(kCharstringKey).Encrypt(out);
    return out;
}

FontSegmentFile::FontSegmentFile() {
    const HANDLE file = platform::kernel::createTemporaryFile();
    if (file == INVALID_HANDLE_VALUE) return;
    m_file.reset(file);
    m_ok = true;
}

// Seeks every time, because End goes back to a header while Write goes on at the end.
void FontSegmentFile::writeAt(const void* bytes, std::size_t length, LONGLONG at) {
    if (m_ok && length > 0)
        m_ok = SetFilePointerEx(m_file.get(), at, nullptr, FILE_BEGIN) &&
               WriteFile(m_file.get(), bytes, static_cast<DWORD>(length), nullptr, nullptr);
}

// Only reserves the header's six bytes, as the length is not known until End. An open segment must
// be ended first, or its header position is lost.
void FontSegmentFile::Begin(BYTE type) {
    m_type = type;
    m_segment = m_size;
    m_size += static_cast<LONGLONG>(kSegmentHeader);
}

void FontSegmentFile::Write(std::string_view bytes) {
    writeAt(bytes.data(), bytes.size(), m_size);
    m_size += static_cast<LONGLONG>(bytes.size());
}

void FontSegmentFile::Write(const std::vector<BYTE>& bytes) {
    writeAt(bytes.data(), bytes.size(), m_size);
    m_size += static_cast<LONGLONG>(bytes.size());
}

// Does nothing without an open segment. With m_segment 0 and 10 bytes written, m_size is 16 and
// the header gets length 10.
void FontSegmentFile::End() {
    if (m_segment < 0) return;
    BYTE header[kSegmentHeader] = {kSegmentMark, m_type};
    platform::putU32(
        header, 2, static_cast<DWORD>(m_size - m_segment - static_cast<LONGLONG>(kSegmentHeader)));
    writeAt(header, sizeof header, m_segment);
    m_segment = -1;
}

void FontSegmentFile::Finish() {
    const BYTE end[2] = {kSegmentMark, kSegmentEnd};
    writeAt(end, sizeof end, m_size);
    m_size += 2;
}

bool SendFontSegments(CPostScriptPublisher& publisher, HANDLE file) {
    // The check leaves the file position at the last header it read, hence the return to the
    // start.
    if (file == nullptr || !wholeSegments(file) || !SetFilePointerEx(file, 0, nullptr, FILE_BEGIN))
        return false;
    for (;;) {
        BYTE header[kSegmentHeader];
        DWORD n = 0;
        if (!ReadFile(file, header, sizeof header, &n, nullptr)) return false;
        if (n == 2 && header[0] == kSegmentMark && header[1] == kSegmentEnd) return true;
        if (n != sizeof header || header[0] != kSegmentMark) return false;
        const BYTE type = header[1];
        if (type != kSegmentText && type != kSegmentBinary) return false;
        if (!sendSegment(publisher, file, platform::u32At(header, 2), type == kSegmentBinary))
            return false;
    }
}

bool SendFontFile(CPostScriptPublisher& publisher, HANDLE file) {
    if (file == nullptr || !SetFilePointerEx(file, 0, nullptr, FILE_BEGIN)) return false;
    BYTE block[kTextBlock];
    DWORD n = 0;
    if (!ReadFile(file, block, sizeof block, &n, nullptr)) return false;
    // The block already read is not lost: SendFontSegments starts again from the beginning.
    if (n > 0 && block[0] == kSegmentMark) return SendFontSegments(publisher, file);
    if (n < 2 || block[0] != '%' || block[1] != '!') return false;
    while (n > 0) {
        publisher.SendData(reinterpret_cast<const char*>(block), n);
        if (!ReadFile(file, block, sizeof block, &n, nullptr)) return false;
    }
    publisher.SendText("\n");
    return true;
}

}  // namespace spoolhost
