// The export driver's entries: init, the record handler and cleanup.
#include <algorithm>
#include <new>

#include "attributes.h"
#include "records.h"
#include "state.h"
#include "vecwriter/vecwriter.h"
#include "writers.h"

namespace vecwriter {

// Shared by all drivers in the process: each init replaces it, and the record handler and cleanup
// both use it.
WcvtHostServices g_services{};
WcvtEmbeddedConversion g_embedded_conversion = nullptr;

namespace {

// These types start with an attribute block, which the record handler reads before dispatching
// them.
bool isDrawingRecord(std::uint8_t type) {
    switch (type) {
        case 4:
        case 8:
        case 10:
        case 12:
        case 14:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 24:
        case 25:
        case 27:
            return true;
        default:
            return false;
    }
}

// Records that count into the innermost container once written.
bool isCountedRecord(std::uint8_t type) {
    switch (type) {
        case 4:
        case 12:
        case 14:
        case 15:
        case 16:
        case 17:
        case 19:
        case 20:
        case 21:
        case 23:
        case 25:
        case 27:
            return true;
        default:
            return false;
    }
}

void copyServices(const WcvtHostServices& from) {
    WcvtHostServices& to = g_services;
    // Clearing first leaves any service that is not copied below as null, with nothing left from
    // an earlier init.
    to = WcvtHostServices{};
    to.create_stream = from.create_stream;
    to.close_stream = from.close_stream;
    to.tell = from.tell;
    to.seek = from.seek;
    to.read_byte = from.read_byte;
    to.write_byte = from.write_byte;
    to.read_word = from.read_word;
    to.write_word = from.write_word;
    to.skip = from.skip;
    to.clear_memory = from.clear_memory;
    to.flush_stream = from.flush_stream;
    to.copy_memory = from.copy_memory;
    to.compare_memory = from.compare_memory;
    to.map_character = from.map_character;
    to.nested_conversion = from.nested_conversion;
    to.allocate = from.allocate;
    to.free = from.free;
    to.read_block = from.read_block;
    to.write_block = from.write_block;
    to.size = from.size;
    to.copy_stream = from.copy_stream;
}

WcvtCode SRV2WritePrefix(Srv2Output& out) {
    static constexpr std::uint8_t kPrefix[26] = {0xFF, 'S',  'R',  'K', 26, 0, 0, 0, 0x01,
                                                 0x16, 0x02, 0x00, 0,   0,  0, 0, 3, 0,
                                                 0,    0,    0,    0,   0,  0, 0, 0};
    out.bytes(kPrefix);
    return out.code();
}

// Puts the number of records into the extension byte once it is known. It stops at 254 because FF
// there would announce a longer size form.
void closePictureStart(Context& c) {
    ExportState& s = c.state;
    s.flags &= ~kPictureStartOpen;
    if (s.picture_start_records > 1)
        c.out.patchByte(s.picture_start_ext_at, static_cast<std::uint8_t>(std::min<std::uint32_t>(
                                                    s.picture_start_records, 254)));
}

// Handles one host record: checks that it may come now, closes what it ends, writes attributes,
// dispatches it and does the counting. Attributes and record must follow the closing steps, or
// their bytes would land inside the open data.
WcvtCode SRV2ConvertRecord(WcvtDriver* driver) {
    if (driver == nullptr || driver->export_state == nullptr || driver->current_record == nullptr)
        return kWcvtWrongState;
    ExportState& s = *static_cast<ExportState*>(driver->export_state);
    const WcvtRecord& record = *driver->current_record;
    if (record.data_size > 0 && record.data == nullptr) return kWcvtWrongState;
    Srv2Output out(g_services, s.out);
    Context c{*driver, s, out, record};

    // Comes before the order checks, so records of a skipped object cannot fail them.
    if ((s.flags & kSkipObject) && record.object_id == s.skipped_object) return kWcvtOk;
    if ((s.flags & kSequencePending) && record.type != s.pending_type) return kWcvtWrongState;
    // The expectation holds for one record and is dropped once met.
    if (s.expected_next != kNoType) {
        if (record.type != s.expected_next) return kWcvtWrongState;
        s.expected_next = kNoType;
    }
    if ((s.flags & kPictureStartOpen) && record.object_id != s.picture_object) closePictureStart(c);
    if (s.data_type != kNoType && record.type != s.data_type && s.data_type != kWcvtRawData)
        finishData(c);

    if (isDrawingRecord(record.type)) {
        if (record.data_size < wcvt_attr::kSize) return kWcvtWrongState;
        // A copy is needed because the definition step writes its ids into the block.
        std::copy(record.data, record.data + wcvt_attr::kSize, c.block.begin());
        writeResourceDefinitions(c);
        SRV2UpdateAttributes(c);
    }
    const WcvtCode code = SRV2DispatchRecord(c);
    if (code != kWcvtOk) return code;
    if (out.code() != kWcvtOk) return out.code();

    // A nested picture's end switched states; its bookkeeping is done.
    if (driver->export_state != &s) return kWcvtOk;
    if (isCountedRecord(record.type)) countRecord(s);
    // Arrows wait for the end of a pending sequence, since their records would otherwise break
    // into it.
    if ((s.flags & kArrowsPending) && !(s.flags & kSequencePending)) drawArrows(c);
    // Asked again because drawing arrows may have written more since the last check.
    return out.code();
}

// Frees the current state and all outer ones, going on after a failure and returning the first
// failing code. Clearing the pointer makes a second call harmless.
WcvtCode SRV2Cleanup(WcvtDriver* driver) {
    if (driver == nullptr) return kWcvtOk;
    WcvtCode first = kWcvtOk;
    auto* state = static_cast<ExportState*>(driver->export_state);
    while (state != nullptr) {
        // Read first, because the state is gone after the next lines.
        ExportState* outer = state->outer;
        state->~ExportState();
        void* memory = state;
        const WcvtCode code = g_services.free != nullptr ? g_services.free(&memory) : kWcvtOk;
        if (first == kWcvtOk) first = code;
        state = outer;
    }
    driver->export_state = nullptr;
    return first;
}

}  // namespace
}  // namespace vecwriter

// Sets the handlers, copies the services and creates the state in host memory. If allocation
// fails, no state is attached.
extern "C" WcvtCode WcvtDrvrInitTo(WcvtDriver* driver) {
    using namespace vecwriter;
    if (driver == nullptr || driver->export_entry == nullptr || driver->services == nullptr)
        return kWcvtWrongState;
    driver->export_entry->handle_record = &SRV2ConvertRecord;
    driver->export_entry->cleanup = &SRV2Cleanup;
    copyServices(*driver->services);
    g_embedded_conversion =
        driver->embedded_conversion != nullptr ? *driver->embedded_conversion : nullptr;

    void* memory = nullptr;
    if (const WcvtCode code = g_services.allocate(&memory, sizeof(ExportState))) return code;
    g_services.clear_memory(memory, sizeof(ExportState));
    // Placement new means that SRV2Cleanup has to call the destructor itself before freeing.
    auto* state = new (memory) ExportState();
    state->out = driver->output_stream;
    // Attached before the prefix is written, so cleanup can still release the state if that write
    // fails.
    driver->export_state = state;
    Srv2Output out(g_services, state->out);
    return SRV2WritePrefix(out);
}
