// Font definitions (code 144) from a job file, through the font table on a 30-dpi printer DC
// with the real faces: defined, selected for layout and output, measured and freed. The first
// two bytes choose the frame angle and the job's flags; the rest is the record.
//
// A definition must never be read past its record, and measuring must stay inside the tables.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/fontstore/fontstore.h"
#include "platform/gdi/device.h"
#include "platform/gdi/gdi.h"
#include "printing/queue_records.h"
#include "spoolhost/quiet_services.h"
#include "text/font_table.h"

namespace {

using namespace printing;
using namespace spoolhost;

void check(bool condition) {
    if (!condition) std::abort();
}

struct Services : spoolhost_test::QuietServices {
    DWORD app = 0;
    void ReportError(DWORD message, bool) override {
        check(message == kMessageShortRecord || message == kMessageUnknownFont ||
              message == kMessageFontNotRealised);
    }
    DWORD ApplicationCode() const override { return app; }
};

HDC printer() {
    static HDC dc = [] {
        platform::gdi::DeviceProfile profile = platform::gdi::monochromePrinter600();
        profile.logpixels_x = profile.logpixels_y = 30;
        profile.horz_res = profile.vert_res = 32;
        return platform::gdi::createDeviceDC(profile);
    }();
    return dc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    Services services;
    services.app = (data[1] & 0x04) ? applicationCode("SR9") : applicationCode("KV9");
    EngineState engine(services);
    CSpoolHostSettings job;
    engine.jobSettings = &job;
    job.printerDC = printer();
    job.pageResolutionX = 30;
    job.pageResolutionY = (data[1] & 0x08) ? 60 : 30;
    job.landscape = (data[1] & 0x02) ? 1 : 0;
    job.jobFlags = (data[1] & 0x01) ? kJobFlagTurnedPages : 0;
    job.deviceOptionsB = (data[1] & 0x30);
    job.charsetMode = (data[1] & 0x40) ? 1 : 0;
    platform::fonts::UniqueTztDocument document(platform::fonts::tztNewDocument(printer()));
    check(document && platform::fonts::tztdocAssociateDevice(document.get(), "Fuzz", printer()));
    CFontTable table(engine);
    table.SetDocument(document.get());
    const std::span<const BYTE> record(data + 2, size - 2);
    check(table.DefineFont(static_cast<LONG>(data[0]) * 45 % 405, record) == 1);
    for (const auto& r : table.Records()) {
        const LONG id = r->identifier;
        if (!table.SelectLayoutFont(id)) continue;
        for (WORD set : {0, 1, 12, 15, 36, 37, 38, 40})
            for (WORD i : {0, 0x20, 0x41, 0x55, 0x56, 0x7E, 0xFF}) {
                const WORD c = static_cast<WORD>((set << 8) | i);
                (void)table.CharWidth(c);
                (void)table.HasZeroWidthGlyph(c);
                (void)table.ProductToAnsi(c, table.CurrentFont());
            }
        table.LoadKerningPairs();
        (void)table.KerningAmount('A', 'V');
        job.landscape ^= 1;
        table.SelectOutputFont(id, 1);
    }
    table.FreeAllFonts();
    return 0;
}
