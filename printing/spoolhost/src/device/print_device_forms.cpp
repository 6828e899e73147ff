// The printer device's document set-up: the job's paper form matched against the printer's
// forms by the document print object, the paper fields and duplex of the job DEVMODE, the check
// of the driver's answer, and the page offsets that follow the printer model's paper feed.
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "device/print_device.h"
#include "engine/queue_code_processor.h"
#include "event_log.h"
#include "platform/base/byte_io.h"
#include "platform/base/locale_info.h"
#include "platform/base/text.h"
#include "platform/gdi/gdi.h"
#include "platform/iokit/strings.h"
#include "platform/window/message_box.h"
#include "printing/print_interface.h"
#include "printing/print_spooler.h"

namespace spoolhost {
namespace {

// With this bit a paper feed of 0 is still processed: portrait pages then move by nothing, but
// landscape pages still get the difference in length.
constexpr DWORD kOptionBFeedShiftAlways = 0x2;
constexpr DWORD kOptionBFormName = 0x10000;
// This bit and the next are negative: set, they withhold a paper field from the driver, while
// kOptionBFormName above has to be set for the form name to be sent.
constexpr DWORD kOptionBNoPaperSize = 0x20000;
constexpr DWORD kOptionBNoPaperLengthWidth = 0x40000;
constexpr DWORD kOptionAClearPcl5Duplex = 0x80000000;
constexpr UINT kTextFormCaption = 32776;
constexpr UINT kTextFormQuestion = 32891;
constexpr DWORD kMessagePageSize = 32890;
constexpr int kFormTypeEnvelope = 5;
constexpr int kFormTypeTransparency = 6;
constexpr int kFormTypeGlossy = 8;
// GetDeviceCaps indexes of the whole sheet in device pixels, unprintable margins included.
constexpr int kPhysicalWidth = 110;
constexpr int kPhysicalHeight = 111;
// Least size in bytes of the private driver data before FixPcl5Duplex looks into it.
constexpr std::size_t kPcl5DriverData = 56;

// 1/1200 inch to 0.1 mm and back, as the job file's units convert.
SHORT toTenthMillimetres(LONG value) { return static_cast<SHORT>(LONGLONG{value} * 254 / 1200); }
// Works in tenths of a unit and adds 5 to round to nearest, whereas toTenthMillimetres truncates.
// A round trip can therefore lose a tenth: 2970 becomes 14031, which goes back to 2969.
// Comparisons of converted sizes need a tolerance, not equality.
LONG fromTenthMillimetres(LONG value) {
    return static_cast<LONG>((LONGLONG{value} * 12000 / 254 + 5) / 10);
}

template <std::size_t N>
std::string cString(const std::array<char, N>& value) {
    // The array's size bounds the search, so a field filled to its last byte without a terminator
    // is still read within its bounds.
    return std::string(value.data(), strnlen(value.data(), N));
}

// A length in 1/1200 inch as millimetres to a tenth, without a tenth of 0: 10200 is "215.9".
std::string millimetres(LONG value) {
    // Adding 600, half the divisor, rounds to the nearest tenth: 9921 gives 2100 tenths and so
    // "210", with no decimal part.
    const LONGLONG tenths = (LONGLONG{value} * 254 + 600) / 1200;
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += '.';  // not "." + ...: see paperInWords
        text += std::to_string(tenths % 10);
    }
    return text;
}

// A paper in words: "\"Letter\" (215.9 x 279.4 mm)", or "of 215.9 x 279.4 mm" without a name.
std::string paperInWords(std::string_view name, LONG width, LONG length) {
    // Appended piece by piece: gcc 12's restrict check mistakes a text put in front of a
    // temporary for an overlapping copy.
    std::string words = "of ";
    if (!name.empty()) {
        words = "\"";
        words += name;
        words += "\" (";
    }
    words += millimetres(width);
    words += " x ";
    words += millimetres(length);
    words += " mm";
    if (!name.empty()) words += ')';
    return words;
}

// The name of the selected printer's paper of this size (1/1200 inch, either way up), or none.
std::string printerPaperName(pressroom::IDocPrint* doc, LONG width, LONG length) {
    // Without a document print object no name can be looked up, and the caller words the paper by
    // its size alone.
    if (doc == nullptr) return {};
    pressroom::tagFORM wanted{};
    // The request has no name and carries 256, the first user-defined paper id, so it claims no
    // standard paper and the size is what describes it.
    wanted.paperId = 256;
    wanted.width = width;
    wanted.height = length;
    wanted.orientation = 1;
    pressroom::tagFORM found{};
    BOOL matched = FALSE;
    doc->MatchPrinterForm(&wanted, &found, &matched);
    return matched != FALSE ? std::string(formName(found)) : std::string();
}

}  // namespace

std::string languageText(UINT id) {
    // The loaded text is converted into its own string before it is freed, so the result does not
    // depend on the library's buffer.
    char16_t* loaded = WresLoadString(nullptr, id);
    std::string result = loaded != nullptr ? platform::utf16ToUtf8(loaded) : std::string();
    WresFreeString(loaded);
    return result;
}

// The view points into the form itself, so the form must outlive it. It carries no terminator of
// its own; code that needs a C string makes a std::string from it first, as DumpForm does.
std::string_view formName(const pressroom::tagFORM& form) {
    return std::string_view(form.name, strnlen(form.name, sizeof form.name));
}

// Unpacks a form record field by field instead of copying it over the struct, because the record's
// order is its own. The definition must hold kFormRecordSize bytes from kPageDefinitionFormOffset
// on.
pressroom::tagFORM formOf(const PageDefinition& definition) {
    pressroom::tagFORM form{};
    const std::span<const BYTE> bytes(definition.bytes.data() + kPageDefinitionFormOffset,
                                      kFormRecordSize);
    // One byte less than the array is copied; the last stays zero from the initialisation and ends
    // the name.
    std::memcpy(form.name, bytes.data(), sizeof form.name - 1);
    // The order of this list is the record's layout: each entry takes the next four bytes after
    // the name, height before width. paperId, the tenth, is read 36 bytes after the name. Moving
    // or dropping an entry shifts all that follow it.
    INT* fields[] = {&form.height,
                     &form.width,
                     &form.customValue1,
                     &form.customValue2,
                     &form.horizontalAdjustment,
                     &form.verticalAdjustment,
                     &form.kind,
                     &form.orientation,
                     &form.rotatedShape,
                     &form.paperId,
                     &form.paperSource,
                     &form.printableArea[0],
                     &form.printableArea[1],
                     &form.printableArea[2],
                     &form.printableArea[3],
                     &form.extraValues[0],
                     &form.extraValues[1],
                     &form.extraValues[2],
                     &form.extraValues[3],
                     &form.layoutValue8,
                     &form.printerOwn};
    std::size_t at = sizeof form.name;
    for (INT* field : fields) {
        *field = platform::i32At(bytes, at);
        at += 4;
    }
    return form;
}

void CPrintDevice::DumpForm(const pressroom::tagFORM& form) const {
    if (m_event_log == nullptr) return;
    m_event_log->write("Form Info________________________________\r\n");
    m_event_log->write("Name:        %s\r\n", std::string(formName(form)).c_str());
    m_event_log->write("ID:          %u\r\n", unsigned(form.paperId));
    m_event_log->write("Size:        %u x %u\r\n", unsigned(form.width), unsigned(form.height));
    m_event_log->write("Src:         %u\r\n", unsigned(form.paperSource));
    m_event_log->write("Type:        %u\r\n", unsigned(form.kind));
    m_event_log->write("Orientation: %u\r\n", unsigned(form.orientation));
    m_event_log->write("Rotated:     %u\r\n", unsigned(form.rotatedShape));
}

// Writes a form into the DEVMODE as name, paper id and dimensions, each subject to an option bit.
// A value and its dmFields bit change together, so a withheld field leaves nothing behind from an
// earlier form.
void CPrintDevice::SetPaperFields(DevModeBuffer& devmode, const pressroom::tagFORM& form) {
    DEVMODEA& d = *devmode.get();
    const DWORD options = job().deviceOptionsB;
    if ((options & kOptionBFormName) != 0) {
        d.dmFields |= DM_FORMNAME;
        // Clearing the whole field first leaves a terminator after the name, which is cut to one
        // character less than the field holds.
        std::memset(d.dmFormName, 0, sizeof d.dmFormName);
        const std::string_view name = formName(form);
        std::memcpy(d.dmFormName, name.data(), std::min(name.size(), sizeof d.dmFormName - 1));
    } else {
        d.dmFields &= ~DM_FORMNAME;
        std::memset(d.dmFormName, 0, sizeof d.dmFormName);
    }
    if ((options & kOptionBNoPaperSize) != 0) {
        d.dmFields &= ~DM_PAPERSIZE;
        d.dmPaperSize = 0;
    } else {
        d.dmFields |= DM_PAPERSIZE;
        d.dmPaperSize = static_cast<SHORT>(form.paperId);
    }
    // A user-defined paper keeps its dimensions even with the option set, since its id alone does
    // not tell the driver how large it is.
    if ((options & kOptionBNoPaperLengthWidth) != 0 &&
        form.paperId != pressroom::kUserDefinedPaperId) {
        d.dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
        d.dmPaperLength = 0;
        d.dmPaperWidth = 0;
    } else {
        d.dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
        // DEVMODE lengths are tenths of a millimetre: a form 13200 high and 10200 wide becomes
        // 2794 by 2159.
        d.dmPaperLength = toTenthMillimetres(form.height);
        d.dmPaperWidth = toTenthMillimetres(form.width);
    }
}

// Fills orientation, duplex, paper, media type and source from the best form there is: the
// printer's match, else a standard form the user accepts, else the job's own. It also records what
// was asked for, which SetDocPage and ComparePaper later hold against the driver's answer. The
// printer must be selected on the document print object and m_pdf_output set beforehand.
void CPrintDevice::MatchForm(DevModeBuffer& devmode, const pressroom::tagFORM& form) {
    CSpoolHostSettings& settings = job();
    DEVMODEA& d = *devmode.get();
    pressroom::IDocPrint* doc = Engine().docPrint;
    log("Source form to match\r\n");
    DumpForm(form);
    pressroom::tagFORM found{};
    BOOL matched = FALSE;
    if (doc != nullptr) doc->MatchPrinterForm(&form, &found, &matched);
    log("Matched printer form\r\n");
    DumpForm(found);

    // A match without a name does not decide the orientation; the job's form does. Its paper
    // fields are still used further down.
    const bool use_found = matched != FALSE && !formName(found).empty();
    const INT orientation = use_found ? found.orientation : form.orientation;
    d.dmFields |= DM_ORIENTATION;
    d.dmOrientation = orientation == 2 ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    // Kept so that SetDocPage can tell whether the driver changed the orientation.
    m_requested_orientation = d.dmOrientation;

    // A binding of 1 defers to the saved engine setting; other values are the job's own choice.
    const LONG binding = settings.duplexBinding == 1 ? EngineSettings().SavedDuplexBinding()
                                                     : settings.duplexBinding;
    // A DEVMODE may declare a size that ends before dmDuplex; writing there would then run into
    // the driver's data that follows the public fields.
    if (devmode.holds(offsetof(DEVMODEA, dmDuplex), sizeof(SHORT))) {
        d.dmFields |= DM_DUPLEX;
        d.dmDuplex = duplexFor(static_cast<DWORD>(binding), d.dmOrientation,
                               (settings.deviceOptionsB & kOptionBSwapDuplexFlip) != 0);
        if (m_event_log != nullptr) {
            if (binding == 4)
                m_event_log->write("Book - Duplex Value %d\r\n", d.dmDuplex);
            else if (binding == 5)
                m_event_log->write("Tablet - Duplex Value %d\r\n", d.dmDuplex);
            else
                m_event_log->write("DMDUP_SIMPLEX\r\n");
        }
    }

    INT form_type = form.kind;
    m_form_fallback = 0;
    // PDF output comes here even without a match, so it never puts the question below and never
    // counts as a fallback.
    if (m_pdf_output != 0 || matched != FALSE) {
        SetPaperFields(devmode, found);
        form_type = found.kind;
        // An envelope may be listed by the printer with its sides exchanged. A form of 4950 x
        // 11400 against a found form of 11400 x 4950 passes both tests, and turning the
        // orientation makes up for the exchanged sides. The tolerance of 100 units is about 2.1
        // mm.
        if (form.kind == kFormTypeEnvelope && std::abs(form.width - found.height) <= 100 &&
            std::abs(form.height - found.width) <= 100) {
            d.dmOrientation =
                d.dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE;
            INT os = 0;
            spooler().GetOSVersion(&os);
            // On version 5 the driver is given Letter, id 1 at 279.4 by 215.9 mm, in place of the
            // envelope. This is done before the requested values are recorded, so the later
            // comparison expects Letter too.
            if (os == 5) {
                d.dmPaperSize = 1;
                d.dmPaperLength = 2794;
                d.dmPaperWidth = 2159;
            }
        }
    } else {
        // If there is no document print object, or no standard form is found, this stays nameless:
        // no question is asked and the job's own form is used.
        pressroom::tagFORM standard{};
        INT deviation = 0;
        if (doc != nullptr) doc->MatchStandardForm(&form, &standard, &deviation);
        bool take_standard = false;
        // A standard form of the job form's own name is the job's own paper: either answer gives
        // that paper, so nobody is asked.
        if (!formName(standard).empty() &&
            !platform::asciiEqualIgnoringCase(formName(standard), formName(form))) {
            // The question's text names the job's form and the standard form, in that order;
            // it is substituted here, never used as a format.
            std::string question = languageText(kTextFormQuestion);
            // Each name replaces the first placeholder still in the text. A translation with fewer
            // placeholders ends the loop early and is shown with the names it has room for.
            for (const std::string_view name : {formName(form), formName(standard)}) {
                const std::size_t at = question.find("%s");
                if (at == std::string::npos) break;
                question.replace(at, 2, name);
            }
            take_standard =
                MessageBoxA(nullptr, question.c_str(), languageText(kTextFormCaption).c_str(),
                            MB_ICONWARNING | MB_YESNO) == IDYES;
        }
        // Answering no keeps the job's own dimensions, so the driver is asked for a paper the
        // printer does not list.
        const pressroom::tagFORM& taken = take_standard ? standard : form;
        d.dmFields |= DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH;
        d.dmPaperSize = static_cast<SHORT>(taken.paperId);
        d.dmPaperLength = toTenthMillimetres(taken.height);
        d.dmPaperWidth = toTenthMillimetres(taken.width);
        form_type = taken.kind;
        // Marks that no printer form matched. It lets ComparePaper go on to the paper-feed shift
        // and selects the wording of the message in VerifyPageSize.
        m_form_fallback = 1;
    }
    if (devmode.holds(offsetof(DEVMODEA, dmMediaType), sizeof(DWORD))) {
        // The values 2 and 3 are the DEVMODE media types for transparency and glossy. Other form
        // types leave the media type as the DEVMODE had it.
        if (form_type == kFormTypeTransparency || form_type == kFormTypeGlossy) {
            d.dmFields |= DM_MEDIATYPE;
            d.dmMediaType = form_type == kFormTypeTransparency ? 2 : 3;
        }
    }
    // This snapshot has to be taken after the last change to the paper fields and before
    // DocumentProperties, which may overwrite them with the driver's choice.
    m_requested_length = d.dmPaperLength;
    m_requested_width = d.dmPaperWidth;
    m_requested_size = d.dmPaperSize;
    m_requested_fields = d.dmFields;
    // A source of 0 names no tray, so the one already in the DEVMODE stands.
    if (form.paperSource != 0) {
        d.dmFields |= DM_DEFAULTSOURCE;
        d.dmDefaultSource = static_cast<SHORT>(form.paperSource);
    }
}

// Holds the paper in the DEVMODE against the recorded request and, for a fallback form, passes
// both sizes on for the feed shift. A dimension that either side lacks cannot be judged: the
// requested value stands in for it, which gives no difference. The tolerance of 100 is 10 mm here,
// as these are tenths of a millimetre.
void CPrintDevice::ComparePaper(const DEVMODEA& d) {
    bool compared = true;
    LONG length = d.dmPaperLength;
    LONG width = d.dmPaperWidth;
    if ((d.dmFields & DM_PAPERLENGTH) != 0 && (m_requested_fields & DM_PAPERLENGTH) != 0) {
        if (std::abs(d.dmPaperLength - m_requested_length) > 100) compared = false;
    } else {
        log("Cannot compare paper length");
        length = m_requested_length;
    }
    if ((d.dmFields & DM_PAPERWIDTH) != 0 && (m_requested_fields & DM_PAPERWIDTH) != 0) {
        if (std::abs(d.dmPaperWidth - m_requested_width) > 100) compared = false;
    } else {
        log("Cannot compare paper width");
        width = m_requested_width;
    }
    SHORT size = d.dmPaperSize;
    if ((d.dmFields & DM_PAPERSIZE) == 0 || (m_requested_fields & DM_PAPERSIZE) == 0) {
        log("Cannot compare papersize ID");
        size = m_requested_size;
    } else if (d.dmPaperSize != m_requested_size) {
        compared = false;
    }
    // A form the printer matched needs no shift, and PDF output has no paper feed. The checks
    // above still write their log lines for both.
    if (m_pdf_output != 0 || m_form_fallback == 0) return;
    // A user-defined paper that differs from the request says little about the sheet really
    // loaded, so the usual sheet of the user's country is assumed: Letter for country codes 1 and
    // 2, A4 otherwise. If the locale query fails, the code stays empty and A4 is taken.
    if (size == DMBIN_USER && !compared) {
        char country[8] = {};
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ICOUNTRY, country, sizeof country);
        const bool american = std::strcmp(country, "1") == 0 || std::strcmp(country, "2") == 0;
        length = american ? 2794 : 2970;
        width = american ? 2159 : 2100;
    }
    ApplyPaperFeed(m_requested_length, m_requested_width, length, width, d.dmOrientation);
}

// Moves the job's page offsets when the sheet is wider than the paper asked for, by an amount that
// depends on how the printer model feeds paper. Sizes arrive in tenths of a millimetre and are
// converted to 1/1200 inch before use.
void CPrintDevice::ApplyPaperFeed(LONG requested_length, LONG requested_width, LONG actual_length,
                                  LONG actual_width, SHORT orientation) {
    pressroom::IDocPrint* doc = Engine().docPrint;
    if (doc == nullptr) return;
    CSpoolHostSettings& settings = job();
    std::string model = cString(settings.printerString5);
    // The driver's name stands in when the job has no model text.
    if (model.empty()) model = cString(settings.driverName);
    INT feed = 0;
    if (doc->GetPaperFeed(model.c_str(), &feed) != S_OK) return;
    if (feed == 0 && (settings.deviceOptionsB & kOptionBFeedShiftAlways) == 0) return;
    requested_length = fromTenthMillimetres(requested_length);
    requested_width = fromTenthMillimetres(requested_width);
    actual_length = fromTenthMillimetres(actual_length);
    actual_width = fromTenthMillimetres(actual_width);
    // Only a wider sheet causes a shift; with equal or narrower paper the offsets stay, whatever
    // the lengths are.
    if (requested_width >= actual_width) return;
    const LONG difference = actual_width - requested_width;
    // For 210 mm requested on a 215.9 mm sheet the difference is 10200 - 9921 = 279: feed 2 shifts
    // by 279, feed 1 by 139, other values by 0.
    const LONG shift = feed == 2 ? difference : feed == 1 ? difference / 2 : 0;
    // In portrait the shift runs along the horizontal offset. In landscape the page is turned, so
    // it goes to the vertical offset, and the horizontal one takes the difference in length: 14031
    // - 13200 = 831 for A4 on Letter.
    const LONG horizontal =
        orientation == DMORIENT_PORTRAIT ? -shift : requested_length - actual_length;
    const LONG vertical = orientation == DMORIENT_PORTRAIT ? 0 : -shift;
    settings.pageOffsetHorizontal += horizontal;
    settings.pageOffsetVertical += vertical;
    // The same amounts are kept aside so that clearPaperFeedShift can take exactly these off
    // again; the two pairs must change together.
    m_feed_shift_horizontal += horizontal;
    m_feed_shift_vertical += vertical;
}

void CPrintDevice::clearPaperFeedShift() {
    CSpoolHostSettings& settings = job();
    // Subtracting, rather than zeroing the offsets, preserves whatever else they contain. The
    // remembered shift is then zeroed, so a second call changes nothing.
    settings.pageOffsetHorizontal -= m_feed_shift_horizontal;
    settings.pageOffsetVertical -= m_feed_shift_vertical;
    m_feed_shift_horizontal = 0;
    m_feed_shift_vertical = 0;
}

// Measures the sheet the driver will really use and reports a message when it differs from the
// form. It changes neither the DEVMODE nor the form.
void CPrintDevice::VerifyPageSize(const DEVMODEA& d, const pressroom::tagFORM& form) {
    const CSpoolHostSettings& settings = job();
    const std::string printer = cString(settings.printerName);
    const std::string driver = cString(settings.driverName);
    const std::string port = cString(settings.port);
    HDC ic = nullptr;
    // An information context is enough to ask for the sheet's size without starting any output. If
    // it cannot be made, the DEVMODE's own dimensions are used instead.
    spooler().CreateIC(
        driver.c_str(), printer.c_str(),
        (settings.deviceOptionsA & kOptionAPortToCreateDC) != 0 ? port.c_str() : nullptr, &d, &ic);
    LONG width = 0;
    LONG length = 0;
    if (ic != nullptr) {
        int physical_width = 0, physical_height = 0, dpi_x = 0, dpi_y = 0;
        spooler().GetDeviceCaps(ic, kPhysicalWidth, &physical_width);
        spooler().GetDeviceCaps(ic, kPhysicalHeight, &physical_height);
        spooler().GetDeviceCaps(ic, LOGPIXELSX, &dpi_x);
        spooler().GetDeviceCaps(ic, LOGPIXELSY, &dpi_y);
        // Pixels become 1/1200 inch: 5100 pixels at 600 dpi are 10200. A resolution of 0 leaves
        // the side at 0 instead of dividing by it.
        if (dpi_x > 0) width = static_cast<LONG>(LONGLONG{physical_width} * 1200 / dpi_x);
        if (dpi_y > 0) length = static_cast<LONG>(LONGLONG{physical_height} * 1200 / dpi_y);
        spooler().DeleteDC(ic, nullptr);
    } else {
        width = fromTenthMillimetres(d.dmPaperWidth);
        length = fromTenthMillimetres(d.dmPaperLength);
    }
    LONG form_width = form.width;
    LONG form_length = form.height;
    // A landscape context reports its sides turned, so a portrait form is turned as well before
    // the two are compared.
    if (form.orientation == 1 && d.dmOrientation == DMORIENT_LANDSCAPE)
        std::swap(form_width, form_length);
    // These are 1/1200 inch, so up to about 2.1 mm is put down to rounding and not reported.
    if (std::abs(width - form_width) > 100 || std::abs(length - form_length) > 100) {
        // Which paper the job asks for, which one it gets, and why, in words.
        const std::string asked = paperInWords(formName(form), form_width, form_length);
        const std::string used = printerPaperName(Engine().docPrint, width, length);
        const std::string given = paperInWords(used, width, length);
        // A sheet the printer has no name for reads "paper of 210 x 297 mm"; a named one reads
        // "\"Letter\" (215.9 x 279.4 mm)" without the extra word.
        ReportError(kMessagePageSize, true,
                    m_form_fallback != 0
                        ? " The printer \"" + printer + "\" has no paper " + asked +
                              ": the job is printed on " + (used.empty() ? "paper " : "") + given +
                              "."
                        : " The job asks for paper " + asked + ": the printer \"" + printer +
                              "\" prints it on " + (used.empty() ? "paper " : "") + given + ".");
    }
}

// Handles one driver by its exact name: bit 0x4 in the first byte of its private data is either
// cleared in the DEVMODE or, without the option, left in place and noted for callers of
// Pcl5Driver.
void CPrintDevice::FixPcl5Duplex(DevModeBuffer& devmode) {
    const CSpoolHostSettings& settings = job();
    if (cString(settings.driverName) != "HPPCL5MS") return;
    const DEVMODEA& d = *devmode.get();
    if (d.dmDriverExtra < kPcl5DriverData) return;
    std::vector<BYTE> bytes = devmode.bytes();
    // The driver's data begins where the public part ends, at dmSize. The position is checked
    // against the real length before the byte is read.
    const std::size_t at = d.dmSize;
    if (at >= bytes.size() || (bytes[at] & 0x4) == 0) return;
    if ((settings.deviceOptionsA & kOptionAClearPcl5Duplex) != 0) {
        bytes[at] &= static_cast<BYTE>(~0x4);
        // The bytes are a copy, so the change reaches the DEVMODE only by rebuilding the buffer
        // from them.
        devmode = DevModeBuffer(bytes);
    } else {
        m_pcl5_duplex = 1;
    }
}

void CPrintDevice::SetDocPage(pressroom::tagFORM form) {
    CSpoolHostSettings& settings = job();
    // The previous section's shift has to go before ComparePaper can add a new one; otherwise the
    // shifts would accumulate.
    clearPaperFeedShift();
    log("Set Doc Page - DevMode\r\n");
    DumpDevMode(EngineSettings().JobDevMode());
    const std::string name = cString(settings.printerName);
    HANDLE printer = nullptr;
    BOOL opened = FALSE;
    spooler().OpenPrinter(name.c_str(), &printer, nullptr, &opened);
    // Set ahead of the form matching and the checks, which all branch on it.
    m_pdf_output = EngineSettings().IsPdfOutput() ? 1 : 0;
    CopyCapabilities(printer);
    // A job without a DEVMODE skips the matching and all checks but still asks for a device
    // context.
    if (!EngineSettings().JobDevMode().empty()) {
        DevModeBuffer devmode(EngineSettings().JobDevMode());
        ApplyCopies(devmode);
        // Selected before MatchForm, whose queries for printer forms do not name a printer
        // themselves.
        if (Engine().docPrint != nullptr) Engine().docPrint->SelectPrinter(name.c_str());
        MatchForm(devmode, form);
        if ((settings.deviceOptionsA & kOptionASkipProperties) == 0) {
            log("Before DocumentProperties DEVMODE\r\n");
            DumpDevMode(devmode.bytes());
            // The driver can alter the DEVMODE here, so the orientation, page size and paper
            // checks follow it. If the printer did not open, they see the values as requested.
            if (opened != FALSE) DocumentProperties(printer, devmode);
            log("After DocumentProperties DEVMODE\r\n");
            DumpDevMode(devmode.bytes());
            if (devmode.get()->dmOrientation != m_requested_orientation && m_pdf_output == 0)
                ReportError(kMessageOrientationChanged);
            if (m_pdf_output == 0) VerifyPageSize(*devmode.get(), form);
        }
        ComparePaper(*devmode.get());
        FixPcl5Duplex(devmode);
        // Stored before GetPrinterDC is called, so that the job's DEVMODE is complete by the time
        // the context is made or reset.
        EngineSettings().SetJobDevMode(devmode.bytes());
    }
    if (opened != FALSE && !spooler().IsInvalidHandle(printer))
        spooler().ClosePrinter(printer, nullptr);
    // The current context is handed over and replaced by the result, so the old handle must not be
    // used afterwards. A null result stops the job.
    settings.printerDC = GetPrinterDC(settings.printerDC, 0);
    if (settings.printerDC == nullptr) stopWithoutContext();
}

}  // namespace spoolhost
