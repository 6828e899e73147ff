// The poster sizes from stored settings, then the values a user types into the spins.
//
// Input: little-endian 32-bit values: page width and height, scale X and Y, keep proportions,
// sheet width, height and orientation, then (operation, value) pairs. Every operation ends with
// all values inside their ranges and at least one sheet each way; a loop would time out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/base/byte_io.h"
#include "ui/poster_geometry.h"

namespace {

void check(const pressroom::PosterGeometry& g) {
    const bool inside = g.MinWidth() <= g.MaxWidth() && g.MinHeight() <= g.MaxHeight() &&
                        g.PosterWidth() >= g.MinWidth() && g.PosterWidth() <= g.MaxWidth() &&
                        g.PosterHeight() >= g.MinHeight() && g.PosterHeight() <= g.MaxHeight() &&
                        g.ScaleX() >= g.MinScaleX() && g.ScaleX() <= g.MaxScaleX() &&
                        g.ScaleY() >= g.MinScaleY() && g.ScaleY() <= g.MaxScaleY();
    if (!inside || g.SheetsAcross() < 1 || g.SheetsDown() < 1) std::abort();
    if (g.MinSheetsAcross() > g.MaxSheetsAcross() || g.MinSheetsDown() > g.MaxSheetsDown())
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ByteReader in(std::span<const std::uint8_t>(data, size));
    const std::int32_t page_width = in.i32(), page_height = in.i32();
    const std::int32_t scale_x = in.i32(), scale_y = in.i32(), keep = in.i32();
    pressroom::tagFORM form{};
    form.width = in.i32();
    form.height = in.i32();
    form.orientation = in.i32();
    pressroom::PosterGeometry g;
    g.Init(page_width, page_height, 2540, scale_x, scale_y, keep & 1, form);
    check(g);
    while (in.remaining() >= 8) {
        const std::uint32_t operation = in.u32();
        const double value = in.i32();
        switch (operation % 7) {
            case 0:
                g.Solve(value, 0, 0, 0);
                break;
            case 1:
                g.Solve(0, value, 0, 0);
                break;
            case 2:
                g.Solve(0, 0, value, 0);
                break;
            case 3:
                g.Solve(0, 0, 0, value);
                break;
            case 4:
                g.SetSheetsAcross(static_cast<std::int64_t>(value));
                break;
            case 5:
                g.SetSheetsDown(static_cast<std::int64_t>(value));
                break;
            default:
                g.SetKeepProportions(static_cast<BOOL>(operation & 8));
                break;
        }
        check(g);
    }
    return 0;
}
