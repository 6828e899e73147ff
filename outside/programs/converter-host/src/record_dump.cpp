/*
 * Turns a list of stored records into readable text, one line per record, for inspection. Each
 * line starts with the id, type, class and data size, and gains details chosen by type, such as
 * flags, coordinates, point counts or the size of an attached stream. Details are read straight
 * from the record's bytes at contract offsets, so each is guarded by a size check, and a record
 * too short for one simply goes without it.
 */
#include <cstdio>

#include "cvthost/srv2_reader.h"
#include "platform/base/byte_io.h"
#include "wcvt/contract.h"

namespace cvthost {
namespace {

using namespace wcvt_rec;

// The type code is the index into the table, so a name's place is its meaning: entry 14 is
// "rectangle". Entries marked unused fill gaps in the codes and must stay, or the names after them
// would shift. Codes past the end give "unknown".
const char* typeName(std::uint8_t type) {
    static const char* const kNames[] = {"begin picture",
                                         "header values",
                                         "fill style",
                                         "header text",
                                         "picture frame",
                                         "picture 755",
                                         "picture 756",
                                         "end group",
                                         "begin group",
                                         "end group",
                                         "begin polygon set",
                                         "end polygon set",
                                         "line",
                                         "unused",
                                         "rectangle",
                                         "ellipse",
                                         "arc",
                                         "polygon",
                                         "markers",
                                         "curve",
                                         "curve triples",
                                         "text",
                                         "text frame",
                                         "text box",
                                         "image frame",
                                         "bitmap",
                                         "colour table",
                                         "embed header",
                                         "embed begin",
                                         "embed end",
                                         "unused",
                                         "end picture",
                                         "text stream",
                                         "bitmap data begin",
                                         "bitmap data",
                                         "colour entries",
                                         "raw data",
                                         "points",
                                         "point triples",
                                         "unused",
                                         "pattern brush",
                                         "header flags"};
    return type < std::size(kNames) ? kNames[type] : "unknown";
}

// Reads a 16.16 fixed-point number, so 98304 prints as 1.50. The largest magnitude is 32768, which
// fits the buffer with room to spare.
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
        // The name column is 18 wide because the longest names have 17 characters, which keeps the
        // later columns aligned.
        std::snprintf(line, sizeof line, "id %5u  type %2u %-18s class %u  size %5zu", r.object_id,
                      r.type, typeName(r.type), r.record_class, r.data.size());
        out += line;
        const auto& d = r.data;
        // These three types hold bare data instead of starting with an attribute block, so reading
        // flags from them would print part of a pixel row or a coordinate.
        if (d.size() >= wcvt_attr::kSize && r.type != kWcvtBitmapData && r.type != kWcvtRawData &&
            r.type != kWcvtPoints) {
            std::snprintf(line, sizeof line, "  flags %08X", platform::u32At(d, wcvt_attr::kFlags));
            out += line;
        }
        // Prints the two corners in the order stored, without sorting them.
        if (r.type == kWcvtRectangle && d.size() >= kBoxRecordSize)
            out += "  (" + fixText(platform::i32At(d, kBox + kX1)) + ", " +
                   fixText(platform::i32At(d, kBox + kY1)) + ") (" +
                   fixText(platform::i32At(d, kBox + kX2)) + ", " +
                   fixText(platform::i32At(d, kBox + kY2)) + ")";
        if (r.type == kWcvtLine && d.size() >= wcvt_rec::line::kSize)
            out += "  (" + fixText(platform::i32At(d, wcvt_rec::line::kFrom)) + ", " +
                   fixText(platform::i32At(d, wcvt_rec::line::kFrom + 4)) + ") (" +
                   fixText(platform::i32At(d, wcvt_rec::line::kTo)) + ", " +
                   fixText(platform::i32At(d, wcvt_rec::line::kTo + 4)) + ")";
        // These records announce only how many points will come; the coordinates follow in points
        // records.
        if ((r.type == kWcvtPolygon || r.type == kWcvtMarkers) && d.size() >= kPointListSize)
            out += "  points " + std::to_string(platform::u16At(d, kCount));
        // Needs room for one whole point, since the first is printed. The count shown is the one
        // stored, not the number that fits in the data.
        if (r.type == kWcvtPoints && d.size() >= points::kPoints + kPointSize)
            out += "  " + std::to_string(platform::u16At(d, points::kCount)) + " points, first (" +
                   fixText(platform::i32At(d, points::kPoints)) + ", " +
                   fixText(platform::i32At(d, points::kPoints + 4)) + ")";
        if (r.stream) out += "  stream " + std::to_string(r.stream->size()) + " bytes";
        out += "\n";
    }
    return out;
}

}  // namespace cvthost
