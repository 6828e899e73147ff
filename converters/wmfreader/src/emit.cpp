#include "emit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace wmfreader {

// Records up to this size go into the host's own record buffer.
constexpr std::size_t kHostBufferUse = kWcvtRecordBuffer;

Bytes drawingRecord(const ImportState& s, std::size_t size) {
    Bytes b(size, 0);
    std::copy(s.block.begin(), s.block.end(), b.begin());
    return b;
}

std::uint32_t attributeFlags(const Bytes& d) { return platform::u32At(d, wcvt_attr::kFlags); }

void setAttributeFlags(Bytes& d, std::uint32_t flags) { put32(d, wcvt_attr::kFlags, flags); }

WcvtCode emitRecord(Context& c, std::uint8_t type, std::uint16_t id,
                    std::span<const std::uint8_t> data) {
    WcvtRecord* record = c.driver.current_record;
    if (record == nullptr || c.state.host_buffer == nullptr) return kWcvtWrongState;
    void* long_buffer = nullptr;
    if (data.size() > kHostBufferUse) {
        if (const WcvtCode code =
                g_services.allocate(&long_buffer, static_cast<std::uint32_t>(data.size())))
            return code;
        record->data = static_cast<std::uint8_t*>(long_buffer);
    } else {
        record->data = c.state.host_buffer;
    }
    if (!data.empty()) std::memcpy(record->data, data.data(), data.size());
    record->data_size = static_cast<std::uint32_t>(data.size());
    record->object_id = id;
    record->type = type;
    record->record_class = 4;
    const WcvtCode code = g_services.hand_over_record(&c.driver);
    record->data = c.state.host_buffer;
    if (long_buffer != nullptr) g_services.free(&long_buffer);
    return code;
}

WcvtCode emitObject(Context& c, std::uint8_t type, std::span<const std::uint8_t> data) {
    return emitRecord(c, type, c.state.record_id++, data);
}

namespace {

Fix ratio(std::int64_t offset, std::int16_t extent, Fix span) {
    const std::int64_t clamped = std::clamp<std::int64_t>(offset, -32767, 32767);
    const Fix r = fixmath::FixDiv(fixmath::IntToFix(static_cast<std::int32_t>(clamped)),
                                  fixmath::IntToFix(std::abs(static_cast<std::int32_t>(extent))));
    return fixmath::FixMul(r, span);
}

Fix add(Fix a, Fix b) {
    return static_cast<Fix>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(a) + b, -0x7FFFFFFF, 0x7FFFFFFF));
}
Fix sub(Fix a, Fix b) {
    return static_cast<Fix>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(a) - b, -0x7FFFFFFF, 0x7FFFFFFF));
}

}  // namespace

// The window origin is always the frame's left and top edge as seen on the page; the frame itself
// is normalised (left below right, top below bottom), so a negative extent counts from its far side
// and the result is mirrored back. In y the output grows upward, so a positive extent is the one
// that flips.
Fix WmfToOutputX(const ImportState& s, std::int32_t x) {
    const Fix base = s.window_ext_x < 0 ? s.frame_right : s.frame_left;
    const Fix t = add(ratio(static_cast<std::int64_t>(x) - s.window_org_x, s.window_ext_x,
                            sub(s.frame_right, s.frame_left)),
                      base);
    return s.window_ext_x < 0 ? sub(add(s.frame_left, s.frame_right), t) : t;
}

Fix WmfToOutputY(const ImportState& s, std::int32_t y) {
    const Fix base = s.window_ext_y < 0 ? s.frame_bottom : s.frame_top;
    const Fix t = add(ratio(static_cast<std::int64_t>(y) - s.window_org_y, s.window_ext_y,
                            sub(s.frame_bottom, s.frame_top)),
                      base);
    return s.window_ext_y > 0 ? sub(add(s.frame_top, s.frame_bottom), t) : t;
}

Fix lengthX(const ImportState& s, std::int32_t length) {
    return ratio(length, s.window_ext_x, sub(s.frame_right, s.frame_left));
}

Fix lengthY(const ImportState& s, std::int32_t length) {
    return ratio(length, s.window_ext_y, sub(s.frame_bottom, s.frame_top));
}

}  // namespace wmfreader
