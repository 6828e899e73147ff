// The Page Setup pages' shared values under a stored page definition and a user's edits.
//
// Input: a 388-byte page definition as stored, the facing-pages flag and arrangement (32 bits
// each), then (operation, value) pairs of 32 bits each: forms, orientation, margins, binding,
// grid. After every step margins and the binding offset are at least 0 and the grid holds at
// least one page each way, and the built definition says the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/base/byte_io.h"
#include "printers/records.h"
#include "ui/page_setup_controls_data.h"

namespace {

using pressroom::CPageSetupDlgControlsData;

void check(const CPageSetupDlgControlsData& data) {
    if (data.GetLeftMargin() < 0 || data.GetTopMargin() < 0 || data.GetRightMargin() < 0 ||
        data.GetBottomMargin() < 0 || data.GetBindingOffset() < 0)
        std::abort();
    if (data.GetColumns() < 1 || data.GetRows() < 1) std::abort();
    if (data.GetMaxColumns() < 1 || data.GetMaxRows() < 1) std::abort();
    const pressroom::PageDefinitionRecord built = data.BuildPageDefinition();
    for (const INT margin : built.margins)
        if (margin < 0) std::abort();
    if (built.columns < 1 || built.rows < 1) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ByteReader in(std::span<const std::uint8_t>(data, size));
    pressroom::PageDefinitionRecord page{};
    if (!pressroom::decodePageDefinition(in, page)) return 0;
    const std::int32_t facing = in.i32();
    const std::int32_t arrangement = in.i32();
    CPageSetupDlgControlsData controls;
    controls.InitFromPageDefinition(page, 0, facing & 1, arrangement);
    controls.NoteInitialOrientation();
    check(controls);
    while (in.remaining() >= 8) {
        const std::uint32_t operation = in.u32();
        const std::int32_t value = in.i32();
        switch (operation % 16) {
            case 0: {
                pressroom::tagFORM form = page.form;
                form.width = value;
                form.height = static_cast<INT>(operation >> 4);
                form.printableArea[2] = value / 2;
                controls.SetForm(form);
                break;
            }
            case 1:
                controls.SetOrientation(value);
                break;
            case 2:
                controls.MarkOrientationChanged();
                break;
            case 3:
                controls.SetLeftMargin(value);
                break;
            case 4:
                controls.SetRightMargin(value);
                break;
            case 5:
                controls.SetTopMargin(value);
                break;
            case 6:
                controls.SetBottomMargin(value);
                break;
            case 7:
                controls.EqualMargins();
                break;
            case 8:
                controls.MinimumMargins();
                break;
            case 9:
                controls.SetColumns(value);
                break;
            case 10:
                controls.SetRows(value);
                break;
            case 11:
                controls.SetBindingEdge(value);
                break;
            case 12:
                controls.SetBindingOffset(value);
                break;
            case 13:
                controls.SetArrangement(value);
                break;
            case 14: {
                const int offsets[4] = {value, -(value / 2), value / 3, 0};
                controls.SetBindingFromOffsets(offsets);
                break;
            }
            default:
                controls.InitFromPageDefinition(controls.BuildPageDefinition(), value, facing & 1,
                                                arrangement);
        }
        check(controls);
    }
    return 0;
}
