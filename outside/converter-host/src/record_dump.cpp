/*
 * Turns stored records into text, one line per record. Each line starts with the same columns, and
 * some record types then add coordinates or a count read from fixed byte offsets. Every such read
 * is preceded by a check of the data's size, because the integer reader has none of its own.
 */
#include <cstdio>

#include "cvthost/srv2_reader.h"
#include "wcvt/contract.h"

namespace cvthost {
namespace {

// The type number is the index into the table, so the order of the names matters and the unused
// slots must stay. A number past the end gives "unknown".
const char* typeName(std::uint8_t type) {
    static const char* const kNames[] = {
        "begin picture", "header values", "fill style", "header text", "picture frame", "picture 755",
        "picture 756", "end group", "begin group", "end group", "begin polygon set", "end polygon set", "line",
        "unused", "rectangle", "ellipse", "arc", "polygon", "markers", "curve", "curve triples", "text",
        "text frame", "text box", "image frame", "bitmap", "colour table", "embed header", "embed begin",
        "embed end", "unused", "end picture", "text stream", "bitmap data begin", "bitmap data",
        "colour entries", "raw data", "points", "point triples", "unused", "pattern brush", "header flags"};
    return type < std::size(kNames) ? kNames[type] : "unknown";
}

// Reads four bytes, lowest first; the caller must make sure that at + 4 does not exceed the size.
// The top byte is widened to unsigned before its shift, which would otherwise reach the sign bit
// of an int.
std::int32_t i32At(const std::vector<std::uint8_t>& d, std::size_t at) {
    return static_cast<std::int32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | static_cast<std::uint32_t>(d[at + 3]) << 24);
}

// The value is 16.16 fixed point: 98304 / 65536 prints as 1.50.
std::string fixText(std::int32_t v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.2f", v / 65536.0);
    return buffer;
}

}  // namespace

std::string dumpRecords(const std::vector<StoredRecord>& records) {
    std::string out;
    char line[256];
    for (const StoredRecord& r : records) {
        std::snprintf(line, sizeof line, "id %5u  type %2u %-18s class %u  size %5zu", r.object_id, r.type,
                      typeName(r.type), r.record_class, r.data.size());
        out += line;
        const auto& d = r.data;
        // A points record begins with its count, so its first four bytes must not be shown as
        // flags.
        if (d.size() >= wcvt_attr::kSize && r.type != kWcvtBitmapData && r.type != kWcvtRawData &&
            r.type != kWcvtPoints) {
            std::snprintf(line, sizeof line, "  flags %08X", static_cast<std::uint32_t>(i32At(d, 0)));
            out += line;
        }
        // Four coordinates start at 201, 205, 209 and 213; the last one ends at byte 217, hence
        // the minimum size.
        if ((r.type == kWcvtLine || r.type == kWcvtRectangle) && d.size() >= 217)
            out += "  (" + fixText(i32At(d, 201)) + ", " + fixText(i32At(d, 205)) + ") (" + fixText(i32At(d, 209)) +
                   ", " + fixText(i32At(d, 213)) + ")";
        // The count is two bytes at 217 and 218, low byte first, so 219 bytes are needed.
        if ((r.type == kWcvtPolygon || r.type == kWcvtMarkers) && d.size() >= 219)
            out += "  points " + std::to_string(d[217] | d[218] << 8);
        if (r.type == kWcvtPoints && d.size() >= 14)
            out += "  " + std::to_string(d[0] | d[1] << 8) + " points, first (" + fixText(i32At(d, 2)) + ", " +
                   fixText(i32At(d, 6)) + ")";
        if (r.stream) out += "  stream " + std::to_string(r.stream->size()) + " bytes";
        out += "\n";
    }
    return out;
}

}  // namespace cvthost
