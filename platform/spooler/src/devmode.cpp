#include "devmode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/base/locale_info.h"

namespace platform::spooler {

namespace {

constexpr char kMagic[4] = {'F', 'L', 'R', 'N'};

std::int32_t extent(const Printer& p, bool widest, bool of_width) {
    std::int32_t v = widest ? 0 : 32767;
    for (const Paper& paper : p.papers) {
        const std::int32_t x = of_width ? paper.width : paper.length;
        v = widest ? std::max(v, x) : std::min(v, x);
    }
    return v;
}

void setPaper(const Printer& p, FullDevMode& d, const Paper& paper) {
    d.dm.dmPaperSize = static_cast<SHORT>(paper.id);
    d.dm.dmPaperWidth = static_cast<SHORT>(paper.width);
    d.dm.dmPaperLength = static_cast<SHORT>(paper.length);
    copyField(d.dm.dmFormName, sizeof d.dm.dmFormName, paper.name);
    copyField(d.tail.paper_keyword, sizeof d.tail.paper_keyword, paper.keyword);
    (void)p;
}

bool fieldWithin(const DEVMODEA& dm, DWORD field, std::size_t end_offset) {
    return (dm.dmFields & field) && dm.dmSize >= end_offset;
}

// The printer's paper of this size to within a millimetre (lengths made from other units lose a
// tenth on the way), or none.
const Paper* paperOfSize(const Printer& p, std::int32_t width, std::int32_t length) {
    constexpr std::int32_t kWithin = 10;
    for (const Paper& paper : p.papers)
        if (std::abs(paper.width - width) <= kWithin && std::abs(paper.length - length) <= kWithin)
            return &paper;
    return nullptr;
}

// Whether the printer takes a sheet of this size: each side within the range of its papers'.
bool takesSize(const Printer& p, std::int32_t width, std::int32_t length) {
    return width >= extent(p, false, true) && width <= extent(p, true, true) &&
           length >= extent(p, false, false) && length <= extent(p, true, false);
}

// The paper a printer prints on when it has none of the size asked for: the locale's A4 or
// Letter (Letter where the country's telephone code is 1 or 2, as the job server reckons it)
// when the printer has that paper, else its default paper.
const Paper& fallbackPaper(const Printer& p) {
    char country[8] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, country, sizeof country);
    const bool letter = std::strcmp(country, "1") == 0 || std::strcmp(country, "2") == 0;
    const Paper* local = p.paper(static_cast<WORD>(letter ? DMPAPER_LETTER : DMPAPER_A4));
    return local ? *local : p.defaultPaper();
}

}  // namespace

void copyField(char* field, std::size_t size, const std::string& text) {
    const std::string cut = cutUtf8(text, size - 1);
    std::memset(field, 0, size);
    std::memcpy(field, cut.data(), cut.size());
}

std::string fieldText(const char* field, std::size_t size) {
    return std::string(field, strnlen(field, size));
}

DWORD devModeFields(const Printer& p) {
    DWORD fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_SCALE |
                   DM_COPIES | DM_PRINTQUALITY | DM_YRESOLUTION | DM_TTOPTION | DM_FORMNAME |
                   DM_MEDIATYPE;
    if (!p.bins.empty()) fields |= DM_DEFAULTSOURCE;
    if (p.colour) fields |= DM_COLOR;
    if (p.duplex) fields |= DM_DUPLEX;
    if (p.collate) fields |= DM_COLLATE;
    return fields;
}

FullDevMode defaultDevMode(const Printer& p) {
    FullDevMode d{};
    copyField(d.dm.dmDeviceName, sizeof d.dm.dmDeviceName, p.name);
    d.dm.dmSpecVersion = DM_SPECVERSION;
    d.dm.dmDriverVersion = p.driver_version;
    d.dm.dmSize = sizeof(DEVMODEA);
    d.dm.dmDriverExtra = sizeof(DevModeTail);
    d.dm.dmFields = devModeFields(p);
    d.dm.dmOrientation = DMORIENT_PORTRAIT;
    setPaper(p, d, p.defaultPaper());
    d.dm.dmScale = 100;
    d.dm.dmCopies = 1;
    if (const Bin* bin = p.bin(p.default_bin)) {
        d.dm.dmDefaultSource = static_cast<SHORT>(bin->id);
        copyField(d.tail.bin_keyword, sizeof d.tail.bin_keyword, bin->keyword);
    }
    d.dm.dmPrintQuality = static_cast<SHORT>(p.resolutions.front().x);
    d.dm.dmYResolution = static_cast<SHORT>(p.resolutions.front().y);
    d.dm.dmColor = p.colour ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    d.dm.dmDuplex = DMDUP_SIMPLEX;
    d.dm.dmTTOption = 1;
    d.dm.dmCollate = p.collate ? DMCOLLATE_TRUE : DMCOLLATE_FALSE;
    d.dm.dmMediaType = 1;
    std::memcpy(d.tail.magic, kMagic, sizeof kMagic);
    d.tail.version = 1;
    return d;
}

Expected<CallerDevMode, DWORD> readCallerDevMode(const void* devmode) {
    if (!devmode) return Unexpected{ERROR_INVALID_PARAMETER};
    const auto* bytes = static_cast<const BYTE*>(devmode);
    WORD size = 0, extra = 0;
    std::memcpy(&size, bytes + offsetof(DEVMODEA, dmSize), sizeof size);
    std::memcpy(&extra, bytes + offsetof(DEVMODEA, dmDriverExtra), sizeof extra);
    if (size < offsetof(DEVMODEA, dmFields) + sizeof(DWORD) || size > sizeof(DEVMODEA))
        return Unexpected{ERROR_INVALID_PARAMETER};
    CallerDevMode in;
    std::memcpy(&in.dm, bytes, size);
    in.dm.dmDeviceName[sizeof in.dm.dmDeviceName - 1] = 0;
    if (size > offsetof(DEVMODEA, dmFormName) + CCHFORMNAME - 1)
        in.dm.dmFormName[sizeof in.dm.dmFormName - 1] = 0;
    if (extra == sizeof(DevModeTail)) {
        std::memcpy(&in.tail, bytes + size, sizeof in.tail);
        in.has_tail = std::memcmp(in.tail.magic, kMagic, sizeof kMagic) == 0;
        in.tail.paper_keyword[sizeof in.tail.paper_keyword - 1] = 0;
        in.tail.bin_keyword[sizeof in.tail.bin_keyword - 1] = 0;
    }
    return in;
}

void mergeDevMode(const Printer& p, FullDevMode& d, const CallerDevMode& in) {
    const DEVMODEA& s = in.dm;
    auto has = [&](DWORD field, std::size_t offset, std::size_t width) {
        return fieldWithin(s, field, offset + width);
    };
    if (has(DM_ORIENTATION, offsetof(DEVMODEA, dmOrientation), 2) &&
        (s.dmOrientation == DMORIENT_PORTRAIT || s.dmOrientation == DMORIENT_LANDSCAPE))
        d.dm.dmOrientation = s.dmOrientation;

    const Paper* named = nullptr;
    if (has(DM_FORMNAME, offsetof(DEVMODEA, dmFormName), CCHFORMNAME))
        named = p.paperNamed(fieldText(s.dmFormName, sizeof s.dmFormName));
    const bool size_given = has(DM_PAPERSIZE, offsetof(DEVMODEA, dmPaperSize), 2);
    const Paper* by_id =
        size_given && s.dmPaperSize > 0 ? p.paper(static_cast<WORD>(s.dmPaperSize)) : nullptr;
    const bool custom_given = has(DM_PAPERLENGTH, offsetof(DEVMODEA, dmPaperLength), 2) &&
                              has(DM_PAPERWIDTH, offsetof(DEVMODEA, dmPaperWidth), 2) &&
                              (!size_given || !by_id);
    if (by_id) {
        setPaper(p, d, *by_id);
    } else if (custom_given && s.dmPaperLength > 0 && s.dmPaperWidth > 0) {
        // A paper's size is that paper, another size the printer takes is printed as asked, and
        // any other on a whole paper it has, never on a sheet made of one paper's width and
        // another's length.
        if (const Paper* same = paperOfSize(p, s.dmPaperWidth, s.dmPaperLength)) {
            setPaper(p, d, *same);
        } else if (takesSize(p, s.dmPaperWidth, s.dmPaperLength)) {
            d.dm.dmPaperSize = DMPAPER_USER;
            d.dm.dmPaperWidth = s.dmPaperWidth;
            d.dm.dmPaperLength = s.dmPaperLength;
            copyField(d.dm.dmFormName, sizeof d.dm.dmFormName, "");
            copyField(d.tail.paper_keyword, sizeof d.tail.paper_keyword, "");
        } else {
            setPaper(p, d, fallbackPaper(p));
        }
    } else if (named) {
        setPaper(p, d, *named);
    } else if (in.has_tail && !size_given) {
        for (const Paper& paper : p.papers)
            if (paper.keyword == in.tail.paper_keyword) setPaper(p, d, paper);
    }

    if (has(DM_SCALE, offsetof(DEVMODEA, dmScale), 2))
        d.dm.dmScale = static_cast<SHORT>(std::clamp<int>(s.dmScale, 10, 400));
    if (has(DM_COPIES, offsetof(DEVMODEA, dmCopies), 2))
        d.dm.dmCopies = static_cast<SHORT>(std::clamp<std::int32_t>(s.dmCopies, 1, p.max_copies));
    if (has(DM_DEFAULTSOURCE, offsetof(DEVMODEA, dmDefaultSource), 2) && s.dmDefaultSource > 0) {
        if (const Bin* bin = p.bin(static_cast<WORD>(s.dmDefaultSource))) {
            d.dm.dmDefaultSource = static_cast<SHORT>(bin->id);
            copyField(d.tail.bin_keyword, sizeof d.tail.bin_keyword, bin->keyword);
        }
    }
    if (has(DM_PRINTQUALITY, offsetof(DEVMODEA, dmPrintQuality), 2)) {
        const SHORT y = has(DM_YRESOLUTION, offsetof(DEVMODEA, dmYResolution), 2)
                            ? s.dmYResolution
                            : s.dmPrintQuality;
        for (const Resolution& r : p.resolutions) {
            if (r.x == s.dmPrintQuality && r.y == y) {
                d.dm.dmPrintQuality = static_cast<SHORT>(r.x);
                d.dm.dmYResolution = static_cast<SHORT>(r.y);
            }
        }
    }
    if (has(DM_COLOR, offsetof(DEVMODEA, dmColor), 2) &&
        (s.dmColor == DMCOLOR_MONOCHROME || s.dmColor == DMCOLOR_COLOR))
        d.dm.dmColor = p.colour ? s.dmColor : DMCOLOR_MONOCHROME;
    if (has(DM_DUPLEX, offsetof(DEVMODEA, dmDuplex), 2) && s.dmDuplex >= DMDUP_SIMPLEX &&
        s.dmDuplex <= DMDUP_HORIZONTAL)
        d.dm.dmDuplex = p.duplex ? s.dmDuplex : DMDUP_SIMPLEX;
    if (has(DM_COLLATE, offsetof(DEVMODEA, dmCollate), 2) &&
        (s.dmCollate == DMCOLLATE_FALSE || s.dmCollate == DMCOLLATE_TRUE))
        d.dm.dmCollate = p.collate ? s.dmCollate : DMCOLLATE_FALSE;
    if (has(DM_TTOPTION, offsetof(DEVMODEA, dmTTOption), 2) && s.dmTTOption > 0)
        d.dm.dmTTOption = s.dmTTOption;
    if (has(DM_MEDIATYPE, offsetof(DEVMODEA, dmMediaType), 4) && s.dmMediaType > 0)
        d.dm.dmMediaType = s.dmMediaType;

    // Some drivers answer with the other orientation than the one asked for.
    if (p.faults.turn_orientation)
        d.dm.dmOrientation =
            d.dm.dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
}

Paper devModePaper(const Printer& p, const DEVMODEA& dm) {
    Paper paper = p.defaultPaper();
    if (dm.dmPaperSize > 0 && dm.dmPaperSize != DMPAPER_USER) {
        if (const Paper* kept = p.paper(static_cast<WORD>(dm.dmPaperSize))) return *kept;
    }
    if (dm.dmPaperWidth > 0 && dm.dmPaperLength > 0) {
        // A custom size keeps the smallest margins of the printer's papers.
        paper.id = DMPAPER_USER;
        paper.width = dm.dmPaperWidth;
        paper.length = dm.dmPaperLength;
        for (const Paper& other : p.papers) {
            paper.margin_left = std::min(paper.margin_left, other.margin_left);
            paper.margin_top = std::min(paper.margin_top, other.margin_top);
            paper.margin_right = std::min(paper.margin_right, other.margin_right);
            paper.margin_bottom = std::min(paper.margin_bottom, other.margin_bottom);
        }
        if (paper.margin_left + paper.margin_right >= paper.width)
            paper.margin_left = paper.margin_right = 0;
        if (paper.margin_top + paper.margin_bottom >= paper.length)
            paper.margin_top = paper.margin_bottom = 0;
    }
    return paper;
}

}  // namespace platform::spooler
