// A caller's DEVMODE, read within its own dmSize and dmDriverExtra, merged into a printer's
// settings and turned into a device profile.
//
// Input: the DEVMODE bytes. Inputs shorter than the sizes they declare break the caller's side of
// the contract and are skipped; everything else is held in a buffer of exactly its size, so a
// read past the declared sizes is caught.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "devmode.h"
#include "profile.h"

namespace {

platform::spooler::Printer printer() {
    platform::spooler::Printer p;
    p.name = "Fuzz";
    p.duplex = true;
    p.max_copies = 9;
    p.resolutions = {{72, 72}, {150, 100}};
    p.papers = {{9, "A4", "iso_a4_210x297mm", 2100, 2970, 42, 42, 42, 42},
                {300, "Tiny", "tiny", 20, 30, 0, 0, 0, 0}};
    p.default_paper = 9;
    p.bins = {{7, "Automatic", "auto"}, {1, "Tray", "tray-1"}};
    p.default_bin = 7;
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < offsetof(DEVMODEA, dmFields)) return 0;
    WORD declared = 0, extra = 0;
    std::memcpy(&declared, data + offsetof(DEVMODEA, dmSize), sizeof declared);
    std::memcpy(&extra, data + offsetof(DEVMODEA, dmDriverExtra), sizeof extra);
    if (std::size_t{declared} + extra > size || declared < offsetof(DEVMODEA, dmFields)) return 0;
    auto bytes = std::make_unique<std::uint8_t[]>(size);
    std::memcpy(bytes.get(), data, size);

    static const platform::spooler::Printer p = printer();
    auto in = platform::spooler::readCallerDevMode(bytes.get());
    if (!in) return 0;
    auto settings = platform::spooler::defaultDevMode(p);
    platform::spooler::mergeDevMode(p, settings, *in);
    assert(settings.dm.dmCopies >= 1 && settings.dm.dmCopies <= p.max_copies);
    assert(settings.dm.dmPaperWidth > 0 && settings.dm.dmPaperLength > 0);
    const auto profile = platform::spooler::profileFor(p, settings.dm);
    assert(profile.horz_res >= 1 && profile.vert_res >= 1);
    assert(profile.horz_res <= profile.physical_width &&
           profile.vert_res <= profile.physical_height);
    return 0;
}
