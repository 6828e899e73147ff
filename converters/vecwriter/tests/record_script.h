/*
 * Builds the byte images of intermediate records and queues them in the order a test wants them
 * exported. The put helpers store values at given offsets, drawing() lays down the shared
 * attribute block, and the other builders add their fields on top of it or, in points(), on a
 * zeroed buffer. Script pairs each image with a type and an id, and its records are what the tests
 * hand to the exporter.
 */
#pragma once
// Builds intermediate records for the writer's tests.
#include <array>
#include <cstdint>
#include <vector>

#include "cvthost/record_file.h"
#include "platform/base/byte_io.h"
#include "wcvt/contract.h"

namespace vecwriter_test {

using Bytes = std::vector<std::uint8_t>;

// Grows the buffer with zeros when the field lies past its end, so a caller may write beyond the
// size it started with.
inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    platform::putU16(b, at, v);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    platform::putU32(b, at, v);
}
// Stores 16.16 fixed point, cut towards zero: 1.5 becomes 0x00018000. v must be at least -32768
// and below 32768, or the cast to int32 is undefined.
inline void putFix(Bytes& b, std::size_t at, double v) {
    put32(b, at, static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536)));
}

// A drawing record's data: the attribute block with `flags`, black line, white fills, pen 1.0.
inline Bytes drawing(std::uint32_t flags, std::size_t size) {
    // The line colour is not written below; the zero fill is what makes it black.
    Bytes b(size, 0);
    put32(b, wcvt_attr::kFlags, flags);
    for (std::size_t at :
         {wcvt_attr::kLineBackground, wcvt_attr::kFillColour1, wcvt_attr::kFillColour2})
        for (int i = 0; i < 3; ++i) put16(b, at + 2 * i, 0xFFFF);
    putFix(b, wcvt_attr::kPenWidthX, 1);
    putFix(b, wcvt_attr::kPenWidthY, 1);
    return b;
}

// The begin picture record: unit 31, 8-bit colours, a frame of w × h at `res` units an inch.
inline Bytes beginPicture(std::uint32_t flags, double w, double h, double res) {
    using namespace wcvt_rec;
    Bytes b = drawing(flags, begin_picture::kSize);
    b[begin_picture::kUnits] = begin_picture::kThousandths;
    put16(b, begin_picture::kColourBits, 8);
    // Both boxes get only their far corner, so the near one stays at 0, 0.
    for (std::size_t at : {begin_picture::kFrame, begin_picture::kBounds}) {
        putFix(b, at + kX2, w);
        putFix(b, at + kY2, h);
    }
    putFix(b, begin_picture::kResolutionX, res);
    putFix(b, begin_picture::kResolutionY, res);
    return b;
}

inline Bytes rectangleAt(std::uint32_t flags, double x1, double y1, double x2, double y2) {
    using namespace wcvt_rec;
    Bytes b = drawing(flags, rectangle::kSize);
    putFix(b, kBox + kX1, x1);
    putFix(b, kBox + kY1, y1);
    putFix(b, kBox + kX2, x2);
    putFix(b, kBox + kY2, y2);
    return b;
}

inline Bytes points(const std::vector<std::array<double, 2>>& pts) {
    using namespace wcvt_rec;
    Bytes b(points::kPoints + kPointSize * pts.size(), 0);
    // The count has 16 bits: a list of more than 65535 points would wrap here.
    put16(b, points::kCount, static_cast<std::uint16_t>(pts.size()));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        putFix(b, points::kPoints + kPointSize * i, pts[i][0]);
        putFix(b, points::kPoints + kPointSize * i + 4, pts[i][1]);
    }
    return b;
}

class Script {
public:
    // Returns the script itself so that calls chain; the records keep the order of the calls.
    Script& add(std::uint8_t type, Bytes data, std::uint16_t id) {
        records.push_back({id, type, 4, std::move(data), std::nullopt});
        return *this;
    }
    Script& addStream(std::uint8_t type, Bytes data, Bytes stream, std::uint16_t id) {
        records.push_back({id, type, 4, std::move(data), std::move(stream)});
        return *this;
    }
    std::vector<cvthost::StoredRecord> records;
};

}  // namespace vecwriter_test
