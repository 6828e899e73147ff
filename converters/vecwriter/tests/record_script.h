#pragma once
// Builds intermediate records for the writer's tests.
#include <array>
#include <cstdint>
#include <vector>

#include "cvthost/record_file.h"
#include "wcvt/contract.h"

namespace vecwriter_test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
inline void putFix(Bytes& b, std::size_t at, double v) { put32(b, at, static_cast<std::uint32_t>(static_cast<std::int32_t>(v * 65536))); }

// A drawing record's data: the attribute block with `flags`, black line, white fills, pen 1.0.
inline Bytes drawing(std::uint32_t flags, std::size_t size) {
    Bytes b(size, 0);
    put32(b, wcvt_attr::kFlags, flags);
    for (std::size_t at : {wcvt_attr::kLineBackground, wcvt_attr::kFillColour1, wcvt_attr::kFillColour2})
        for (int i = 0; i < 3; ++i) put16(b, at + 2 * i, 0xFFFF);
    putFix(b, wcvt_attr::kPenWidthX, 1);
    putFix(b, wcvt_attr::kPenWidthY, 1);
    return b;
}

// The begin picture record: unit 31, 8-bit colours, a frame of w × h at `res` units an inch.
inline Bytes beginPicture(std::uint32_t flags, double w, double h, double res) {
    Bytes b = drawing(flags, 248);
    b[201] = 31;
    put16(b, 202, 8);
    for (std::size_t at : {204u, 220u}) {
        putFix(b, at + 8, w);
        putFix(b, at + 12, h);
    }
    putFix(b, 236, res);
    putFix(b, 240, res);
    return b;
}

inline Bytes rectangleAt(std::uint32_t flags, double x1, double y1, double x2, double y2) {
    Bytes b = drawing(flags, 225);
    putFix(b, 201, x1);
    putFix(b, 205, y1);
    putFix(b, 209, x2);
    putFix(b, 213, y2);
    return b;
}

inline Bytes points(const std::vector<std::array<double, 2>>& pts) {
    Bytes b(2 + 12 * pts.size(), 0);
    put16(b, 0, static_cast<std::uint16_t>(pts.size()));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        putFix(b, 2 + 12 * i, pts[i][0]);
        putFix(b, 6 + 12 * i, pts[i][1]);
    }
    return b;
}

class Script {
public:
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
