/*
 * Splits an SRV2 picture into records, tests them against the format's size and order rules, and
 * prints them as text. parseSrv2 does the one walk over the bytes, and both checkSrv2 and dumpSrv2
 * start from its list, so input that cannot be split gives them an error with an offset instead of
 * records. checkSrv2 then goes through the list once, takes the coordinate width from the first
 * record and gathers complaints rather than stopping at the first bad record.
 */
#include "cvthost/srv2_reader.h"

#include <cstdio>
#include <cstring>

#include "platform/base/byte_io.h"
#include "vecwriter/srv2_format.h"

namespace cvthost {

namespace {

// Counts only in the wide form: the words 0x8000 and 0x8001 read back as this value, which marks a
// size field that was never filled in.
constexpr std::uint32_t kOpenPlaceholder = 0x8001;

struct VarSize {
    std::uint32_t value = 0;
    bool wide = false;
};

// Reads a size of one, three or five bytes. A first byte below 0xFF is the value itself; 0xFF
// leads to a word whose top bit says that a second word, the low half, follows. The words 0x8001
// and 0x0002 give 0x10002 with `wide` set. The caller has to ask in.ok() afterwards.
VarSize readVarSize(platform::ByteReader& in) {
    const std::uint8_t first = in.u8();
    if (first != 0xFF) return {first, false};
    const std::uint16_t high = in.u16();
    if (!(high & 0x8000)) return {high, false};
    return {static_cast<std::uint32_t>(high & 0x7FFF) << 16 | in.u16(), true};
}

// Text past 255 characters is cut off, so long output has to be built from several calls.
std::string format(const char* fmt, auto... args) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, fmt, args...);
    return buffer;
}

std::uint16_t u16Of(std::span<const std::uint8_t> b, std::size_t at) {
    return platform::u16At(b, at);
}

// Bytes of the transform values an object header's flags word announces.
std::uint32_t transformBytes(std::uint16_t flags) {
    // Each set bit adds its own block: 0x11 gives 20 + 8 = 28 bytes, all five bits give 56.
    return (flags & 0x10 ? 20 : 0) + (flags & 0x08 ? 8 : 0) + (flags & 0x04 ? 8 : 0) +
           (flags & 0x02 ? 12 : 0) + (flags & 0x01 ? 8 : 0);
}

// The size a record must have, or -1 when its type has no fixed rule here.
// `pattern` tells that the record is one of the two bitmaps of a pattern definition.
std::int64_t expectedSize(const Srv2Record& r, bool coords32, bool pattern) {
    const std::uint32_t cs = coords32 ? 4 : 2;
    const auto& b = r.body;
    // `t` shifts whatever follows the flags word in drawing records. It is worked out for the
    // other types too, where it means nothing and stays unused.
    const std::uint32_t t = r.size >= 2 ? transformBytes(u16Of(b, 0)) : 0;
    const bool resource = r.record_class == kSrv2ResourceClass;
    switch (r.type) {
        case kSrv2PictureEnd:
            return 0;
        case kSrv2HeaderValues:
            return 2 + 6 * cs;
        case kSrv2HeaderFlags:
            return 3 + 6 * cs;
        case kSrv2Units:
            return 5;
        case kSrv2DashDefinition:
            return resource ? 4 + u16Of(b, 2) * cs : -1;
        case kSrv2PatternDefinition:
            return r.ext == 2 ? 6 : 4;
        case kSrv2Values:
            return 2 + 6 * u16Of(b, 0);
        case kSrv2ColourTable:
            return 4 + 4 * u16Of(b, 2);
        case kSrv2WideColourTable:
            return 4 + 8 * u16Of(b, 2);
        case kSrv2Polyline:
        case kSrv2Curve:
            // The point count sits behind the transform values. Three points in 16-bit coordinates
            // without a transform make 4 + 0 + 2 * 2 * 3 = 16 bytes.
            return 4 + t + 2 * cs * u16Of(b, 2 + t);
        case kSrv2CurveTriples:
            return 4 + t + 6 * cs * u16Of(b, 2 + t);
        case kSrv2Rectangle:
            return 2 + t + 6 * cs;
        case kSrv2Ellipse:
            return 4 + t + 8 * cs;
        case kSrv2PolygonSet:
            return 2 + t;
        case kSrv2Bitmap:
            return 6 + t + 4 * cs;
        case kSrv2Text:
            return 10 + t + 2 * cs;
        case kSrv2TextBox:
            return 2 + t + 4 * cs;
        case kSrv2PictureFrame:
            return 5 + t + 4 * cs;
        case kSrv2Group:
            return 2 + t + 4 * cs;
        case kSrv2LineColour:
        case kSrv2LineBackground:
        case kSrv2FillBackground:
            return 4;
        case kSrv2WideLineColour:
        case kSrv2WideLineBackground:
        case kSrv2WideFillBackground:
            return 8;
        case kSrv2DashId:
        case kSrv2LinePatternId:
        case kSrv2LineEnds:
        case kSrv2FillPatternId:
            return 2;
        case kSrv2PenSize:
            return 4;
        case kSrv2WidePenSize:
            return 8;
        case kSrv2LineCap:
            return 1;
        case kSrv2FillColours:
            // The 7 bytes already include one counted entry, so a count of 2 gives 13 and a count
            // of 0 gives 1.
            return 7 + 6 * (static_cast<std::int64_t>(u16Of(b, 1)) - 1);
        case kSrv2WideFillColours:
            return 11 + 10 * (static_cast<std::int64_t>(u16Of(b, 1)) - 1);
        case kSrv2BitmapData:
            // Six bytes of width, height, depth and packing lead 8 or 32 bytes of pixels; a width
            // of 8 selects the shorter form.
            return pattern ? (u16Of(b, 0) == 8 ? 14 : 38) : -1;
        default:
            return -1;
    }
}

// Zero stands for a code not listed, which the caller must refuse before computing row lengths.
int bitsOfDepthCode(std::uint8_t code) {
    switch (code) {
        case 1:
            return 1;
        case 3:
            return 4;
        case 4:
            return 8;
        case 8:
            return 24;
        case 9:
            return 32;
        case 10:
            return 48;
        case 11:
            return 64;
        default:
            return 0;
    }
}

// Decodes packed bitmap data far enough to count its pixels against width × height.
std::string checkBitmapData(const Srv2Record& r) {
    platform::ByteReader in(r.body);
    const std::uint16_t width = in.u16(), height = in.u16();
    const int bits = bitsOfDepthCode(in.u8());
    const std::uint8_t packed = in.u8();
    if (!in.ok()) return "bitmap data record too short";
    if (bits == 0) return "bitmap data of an unknown depth code";
    std::uint32_t pixel = 1;
    // Packed data has two more header bytes, the second being the unit size in bytes. Zero is
    // refused here because the row length is divided by it below.
    if (packed == 1) {
        in.u8();
        pixel = in.u8();
        if (!in.ok() || pixel == 0) return "bitmap data without its pixel size";
    }
    // Rows round up to whole bytes: 10 pixels at 1 bit take (10 + 7) / 8 = 2. The 64-bit type is
    // needed once the height is multiplied in, as the largest bitmaps pass 32 bits.
    const std::uint64_t row_bytes = (static_cast<std::uint64_t>(width) * bits + 7) / 8;
    if (packed != 1) {
        return in.remaining() == row_bytes * height
                   ? ""
                   : format("uncompressed bitmap holds %zu bytes, not %llu", in.remaining(),
                            static_cast<unsigned long long>(row_bytes * height));
    }
    // Runs count in units of `pixel` bytes, so a row of 5 bytes with a unit of 2 takes 3 units.
    const std::uint64_t units_per_row = (row_bytes + pixel - 1) / pixel;
    const std::uint64_t want = units_per_row * height;
    std::uint64_t units = 0;
    while (in.remaining() > 0) {
        const std::uint8_t code = in.u8();
        // A literal run: code 0x02 is followed by 3 units stored in full.
        if (code <= 0x7C) {
            units += code + 1u;
            in.skip((code + 1u) * pixel);
        } else if (code == 0x7F || code == 0xFF || code == 0xFD) {
            // These codes take a count byte and no pixel data; a count byte of 4 adds 5 units.
            units += in.u8() + 1u;
        } else if (code == 0xFE) {
            units += (in.u8() + 1u) * units_per_row;
        } else if (code >= 0x80 && code <= 0xFC) {
            // One stored unit repeated: 0x85 adds 6 units but moves the reader past only one.
            units += (code & 0x7Fu) + 1u;
            in.skip(pixel);
        } else {
            return format("bitmap data has the unknown code 0x%02X", code);
        }
        // Tested after each code, so that a run cut short is reported as such and not as a wrong
        // total.
        if (!in.ok()) return "bitmap data ends inside a code";
    }
    if (units != want)
        return format("bitmap data decodes to %llu pixels, not %llu",
                      static_cast<unsigned long long>(units),
                      static_cast<unsigned long long>(want));
    return "";
}

}  // namespace

bool isSrv2(std::span<const std::uint8_t> b) {
    return b.size() >= 4 && b[0] == 0xFF && b[1] == 'S' && b[2] == 'R' && b[3] == 'K';
}

platform::Expected<std::vector<Srv2Record>, FileError> parseSrv2(
    std::span<const std::uint8_t> bytes) {
    if (!isSrv2(bytes) || bytes.size() < kSrv2PrefixSize)
        return platform::Unexpected{FileError{0, "not an SRV2 file"}};
    platform::ByteReader in(bytes);
    in.skip(4);
    const std::uint32_t first = in.u32();
    // Records may start after the prefix but not inside it. The error names offset 4, where this
    // word is stored.
    if (first < kSrv2PrefixSize || !in.seek(first))
        return platform::Unexpected{FileError{4, "bad first record offset"}};
    std::vector<Srv2Record> records;
    // Input that ends right at the first record offset gives an empty list and no error, a case
    // checkSrv2 tests for.
    while (in.remaining() > 0) {
        Srv2Record r;
        r.offset = in.offset();
        r.record_class = in.u8();
        r.type = in.u8();
        // The two initialisers run in written order, so the extension is read before the size.
        const VarSize ext = readVarSize(in), size = readVarSize(in);
        if (!in.ok()) return platform::Unexpected{FileError{r.offset, "truncated record header"}};
        r.ext = ext.value;
        r.size = size.value;
        r.ext_left_open = ext.wide && ext.value == kOpenPlaceholder;
        r.size_left_open = size.wide && size.value == kOpenPlaceholder;
        r.body = in.bytes(size.value);
        if (!in.ok())
            return platform::Unexpected{
                FileError{r.offset, "record runs past the end of the file"}};
        records.push_back(r);
    }
    return records;
}

std::vector<std::string> checkSrv2(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> problems;
    static constexpr std::uint8_t kFixed[] = {0x01, 0x16, 0x02, 0x00};
    if (isSrv2(bytes) && bytes.size() >= kSrv2PrefixSize &&
        std::memcmp(bytes.data() + 8, kFixed, 4) != 0)
        problems.push_back("prefix bytes 8 to 11 are not 01 16 02 00");
    auto parsed = parseSrv2(bytes);
    if (!parsed) {
        problems.push_back(
            format("at %zu: %s", parsed.error().offset, parsed.error().message.c_str()));
        return problems;
    }
    const auto& records = *parsed;
    if (records.empty() || records.front().type != kSrv2PictureStart) {
        problems.push_back("the first record is not the picture start");
        return problems;
    }
    // The fifth body byte of the picture start selects 32-bit coordinates when it is 1; a shorter
    // body means 16-bit.
    const bool coords32 = !records.front().body.empty() && records.front().body.size() > 4 &&
                          records.front().body[4] == 1;
    if (records.back().type != kSrv2PictureEnd)
        problems.push_back("the last record is not the picture end");
    int pattern_bitmaps = 0;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const Srv2Record& r = records[i];
        // Has to be taken before the counter moves. A definition with ext 2 sets the counter to 2,
        // the next two bitmaps lower it to 1 and 0, and a third is checked as an ordinary bitmap.
        // A record of another type in between resets it.
        const bool pattern = r.type == kSrv2BitmapData && pattern_bitmaps > 0;
        pattern_bitmaps = r.type == kSrv2PatternDefinition && r.ext == 2 ? 2
                          : pattern                                      ? pattern_bitmaps - 1
                                                                         : 0;
        const auto at = [&](const std::string& what) {
            problems.push_back(
                format("record %zu (type %u at %zu): %s", i, r.type, r.offset, what.c_str()));
        };
        if (r.ext_left_open) at("extension size never patched");
        if (r.size_left_open) at("record size never patched");
        if (r.type == kSrv2PictureEnd && i + 1 != records.size())
            at("picture end before the last record");
        const std::int64_t want = expectedSize(r, coords32, pattern);
        if (want >= 0 && want != r.size)
            at(format("size %u, expected %lld", r.size, static_cast<long long>(want)));
        // The remainder includes record i itself: with 10 records, the one at index 7 may count up
        // to 3.
        if ((r.type == kSrv2Group || r.type == kSrv2PolygonSet || r.type == kSrv2TextFrame ||
             r.type == kSrv2PictureStart) &&
            r.ext > records.size() - i)
            at(format("counts %u records but only %zu follow", r.ext, records.size() - i));
        if (r.type == kSrv2BitmapData && !pattern) {
            const std::string bitmap = checkBitmapData(r);
            if (!bitmap.empty()) at(bitmap);
        }
    }
    return problems;
}

platform::Expected<std::string, FileError> dumpSrv2(std::span<const std::uint8_t> bytes) {
    auto parsed = parseSrv2(bytes);
    if (!parsed) return platform::Unexpected{parsed.error()};
    std::string out = "SRV2 prefix:";
    // In range because parseSrv2 has already refused input shorter than the prefix.
    for (std::size_t i = 0; i < kSrv2PrefixSize; ++i) out += format(" %02X", bytes[i]);
    out += "\n";
    for (const Srv2Record& r : *parsed) {
        out += format("%8zu  class %u type %3u ext %6u size %6u :", r.offset, r.record_class,
                      r.type, r.ext, r.size);
        for (std::size_t i = 0; i < r.body.size() && i < 24; ++i) out += format(" %02X", r.body[i]);
        if (r.body.size() > 24) out += " ...";
        out += "\n";
    }
    return out;
}

}  // namespace cvthost
