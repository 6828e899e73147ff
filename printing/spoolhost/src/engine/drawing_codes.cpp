/*
 * Turns drawing records of a print job's queue into calls on the drawing object that the
 * translator hands out. `installDrawingCodes` puts one handler per code into the table; a typical
 * handler passes a lambda to `run`, which fetches the drawing object, gets the payload through
 * `payloadOf` and wraps it in a `RecordView`. The lambda checks with `holds` that the record
 * carries what it is about to use, makes its drawing call and returns true, while false makes
 * `run` report a short record. Job and engine settings come in for a few codes only, such as
 * colours forced to black or white. No state is kept here between records; what must last from one
 * code to the next lives in the drawing object.
 */
#include "engine/drawing_codes.h"

#include <optional>
#include <vector>

#include "drawkit/base.h"
#include "drawkit/bitmap.h"
#include "drawkit/matrix.h"
#include "drawkit/memory.h"
#include "drawkit/records.h"
#include "engine/payload_fields.h"
#include "engine/translator.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/types.h"
#include "printing/queue_codes.h"

namespace spoolhost {

using namespace printing;

namespace {

// Same value as `kJobFlagEpsWhite`, but the two are not interchangeable: this one is tested
// against the job's `deviceOptionsA`, the other against its `jobFlags`.
constexpr DWORD kOptionBlackAndWhite = 0x10000000;
constexpr DWORD kJobFlagEpsWhite = 0x10000000;
// These two bits are read together from `deviceState`: the first switches on the clearing of high
// palette flags in `qcColorSetPalette`, the second switches it off again.
constexpr DWORD kDeviceStatePaletteFlags = 0x20;
constexpr DWORD kDeviceStateKeepPaletteFlags = 0x200;
// Or'ed into the flags of the point-list calls, which get an array that belongs to the handler and
// is thrown away afterwards.
constexpr WORD kFlagPointsMayChange = 0x0001;
constexpr WORD kFlagFill = 0x2000;
// Compared with the section's orientation value; the page definition's orientation uses another
// scale, where the value tested is 1.
constexpr LONG kLandscapeSection = 32;

// The fields of a record by their offset from the record's first byte, as the codes are laid
// out; the payload starts at offset 6. Fields past the payload read as zero.
class RecordView {
public:
    // The view does not own the bytes. It must not outlive the record or the copy that `payloadOf`
    // filled, which holds inside `run`, where the copy is a local that lives until the body
    // returns.
    explicit RecordView(std::span<const BYTE> payload) : m_fields(payload) {}
    // Written with subtractions on the side of the known size, so that huge counts from a record
    // cannot wrap round. With a 10-byte payload, `holds(12, 4)` compares 6 with 10 - 4 and passes,
    // while `holds(12, 5)` compares 6 with 5 and fails. Offsets inside the record head are
    // refused.
    bool holds(ULONGLONG offset, ULONGLONG count) const {
        return offset >= kRecordHeadSize && count <= m_fields.size() &&
               offset - kRecordHeadSize <= m_fields.size() - count;
    }
    // The readers subtract the head size from an unsigned offset, so an offset below 6 would wrap
    // round. Reading ahead of the `holds` check is fine for plain fields, since a missing one
    // gives zero, and several handlers do so to learn a count.
    BYTE b(std::size_t o) const { return m_fields.u8(o - kRecordHeadSize); }
    WORD w(std::size_t o) const { return m_fields.u16(o - kRecordHeadSize); }
    DWORD d(std::size_t o) const { return m_fields.u32(o - kRecordHeadSize); }
    LONG l(std::size_t o) const { return m_fields.i32(o - kRecordHeadSize); }
    float f(std::size_t o) const { return m_fields.f32(o - kRecordHeadSize); }
    double g(std::size_t o) const { return m_fields.f64(o - kRecordHeadSize); }
    // Unlike the field readers, this gives a bare pointer with no length, so the caller must have
    // checked with `holds` the whole range it will read or pass on.
    const BYTE* at(std::size_t o) const { return m_fields.rest(o - kRecordHeadSize).data(); }
    // The count sizes the vector before anything is read, so check it against the payload first;
    // otherwise a damaged record could ask for a huge allocation. Each point takes 8 bytes, two
    // 32-bit values.
    std::vector<tagWTFMPOINT> points(std::size_t o, DWORD count) const {
        std::vector<tagWTFMPOINT> out(count);
        for (DWORD i = 0; i < count; ++i) out[i] = {l(o + 8 * i), l(o + 8 * i + 4)};
        return out;
    }
    // As with `points`, the caller checks the range first. Copying also gives the drawing calls an
    // aligned array, since lists in a record may start at odd offsets such as 11 or 19.
    std::vector<unsigned short> words(std::size_t o, DWORD count) const {
        std::vector<unsigned short> out(count);
        for (DWORD i = 0; i < count; ++i) out[i] = w(o + 2 * i);
        return out;
    }

private:
    PayloadFields m_fields;
};

}  // namespace

// Gives the payload either in place or through `copy`, depending on where the bytes are. The
// result may point into `copy`, so the caller keeps that vector alive and unchanged for as long as
// it uses the span. An empty result means that the error has already been reported.
std::optional<std::span<const BYTE>> payloadOf(CQueueCodeTranslator& t, const BYTE* record,
                                               int loaded, DWORD length, std::vector<BYTE>& copy) {
    // A loaded record has its payload right behind the head. A length above the limit is cut
    // rather than refused, so a field beyond the cut fails the handler's own `holds` check later.
    if (loaded != 0)
        return std::span<const BYTE>(record + kRecordHeadSize,
                                     std::min<DWORD>(length, kMaxLoadedPayload));
    PayloadSource* source = t.Source();
    // The length is tested before the resize, so that a damaged record cannot cause a large
    // allocation or a read past what the source still has.
    if (source == nullptr || length > source->PayloadBytesLeft() || length > kMaxPayloadCopy) {
        t.ReportError(kMessageShortRecord);
        return std::nullopt;
    }
    copy.resize(length);
    // The source may deliver less than it announced; a partly filled copy is not handed on,
    // because its tail would be zeros that look like real fields.
    if (source->ReadPayloadBytes(copy.data(), length) != length) {
        t.ReportError(kMessageShortRecord);
        return std::nullopt;
    }
    return std::span<const BYTE>(copy);
}

namespace {

// Runs `body` with the drawing object and the record's fields; nothing without a drawing object
// or a payload.
template <typename Body>
void run(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length, Body body) {
    CDKBASE* dk = t.GetGraphicsInterface();
    if (dk == nullptr) return;
    std::vector<BYTE> copy;
    const auto payload = payloadOf(t, record, loaded, length, copy);
    // No report here: `payloadOf` has already made one, and a second would count the same record
    // twice.
    if (!payload) return;
    if (!body(*dk, RecordView(*payload))) t.ReportError(kMessageShortRecord);
}

// The bits of `rows` rows cover the format's rows (drawkit's calls take no size).
bool bitsCover(ULONGLONG size, ULONGLONG width, ULONGLONG rows, BYTE format) {
    const ULONGLONG row = drawkit::rowBytes(width, format);
    return row != 0 && rows <= size / row;
}
// A transparency mask, when given, holds rows of 1-bit pixels.
bool maskCovers(ULONGLONG size, ULONGLONG width, ULONGLONG rows) {
    return size == 0 || rows <= size / ((width + 7) / 8 == 0 ? 1 : (width + 7) / 8);
}

CSpoolHostSettings* jobOf(CQueueCodeTranslator& t) { return t.JobSettings(); }

// Without job settings the colours stay as they are. The decision itself is in `blackAndWhiteJob`,
// which takes both settings objects so that it can be used without a translator.
bool blackAndWhite(CQueueCodeTranslator& t) {
    const CSpoolHostSettings* job = jobOf(t);
    return job != nullptr && blackAndWhiteJob(t.EngineSettings(), *job);
}

// Codes 7, 16, 34, 35: flags, a count and the points.
template <int (CDKBASE::*Draw)(unsigned short, tagWTFMPOINT*, DKULONG)>
void pointsCode(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    run(t, record, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        const DWORD n = r.d(8);
        if (!r.holds(12, ULONGLONG{n} * 8)) return false;
        // A copy, not a pointer into the record: the drawing method takes a non-const array and
        // the flag added below goes with points that may be overwritten.
        auto points = r.points(12, n);
        (dk.*Draw)(static_cast<unsigned short>(r.w(6) | kFlagPointsMayChange), points.data(), n);
        return true;
    });
}

// Codes without fields.
template <int (CDKBASE::*Call)()>
void bareCode(CQueueCodeTranslator& t, const BYTE*, int, DWORD) {
    if (CDKBASE* dk = t.GetGraphicsInterface()) (dk->*Call)();
}

void qcArc(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        // The fields run from 6 to 37, 32 bytes in all. In this and the other fixed-size handlers
        // the second argument is the end of the last field minus 6, and it must grow with any
        // field added at the end.
        if (!r.holds(6, 32)) return false;
        dk.Arc(r.w(6), r.l(8), r.l(12), r.d(16), r.d(20), r.f(24), r.f(28), r.f(32), r.w(36));
        return true;
    });
}

void qcAttrsSetCur(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 2)) return false;
        dk.AttrsSetCur(r.b(6), r.b(7));
        return true;
    });
}

// The band's pixels start at 24 and the optional mask follows directly after them. The three tests
// belong together: the data must lie in the record, and it must also be enough for the width and
// rows given, because the drawing call receives no byte counts.
void qcBitmapContinueChunk(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        const DWORD width = r.d(6), rows = r.d(10), bits = r.d(16), extra = r.d(20);
        const BYTE format = r.b(14);
        if (!r.holds(24, ULONGLONG{bits} + extra) || !bitsCover(bits, width, rows, format) ||
            !maskCovers(extra, width, rows))
            return false;
        dk.BitmapContinueChunk(width, rows, format, r.at(24),
                               extra != 0 ? r.at(24 + bits) : nullptr);
        return true;
    });
}

// Black and white, in either order, as the first two entries of a palette.
bool blackAndWhitePalette(const unsigned char* entries) {
    const auto is = [](const unsigned char* e, unsigned char v) {
        return e[0] == v && e[1] == v && e[2] == v;
    };
    return (is(entries, 0) && is(entries + 4, 255)) || (is(entries, 255) && is(entries + 4, 0));
}

// A monochrome printer without a colour palette in the drawing context, whose palette does not
// start with black and white, shows 1-bit bitmaps through 4-bit ones.
bool widenOneBit(CDKBASE& dk) {
    HDC hdc = dk.DCQuery();
    if (hdc == nullptr) return false;
    // NUMCOLORS answers -1 for devices of more than 256 colours.
    const int colours = GetDeviceCaps(hdc, NUMCOLORS);
    // A negative count stands for many colours and must be ruled out by itself, since it would
    // also pass a plain "at most 2" test.
    if (colours < 0 || colours > 2 || dk.ColorQueryNumber() != 0) return false;
    unsigned char* entries = nullptr;
    if (dk.ColorQueryPalette(2, 0, &entries) != 0 || entries == nullptr) return false;
    const bool widen = !blackAndWhitePalette(entries);
    // The query hands over memory that the caller frees, so the comparison has to be finished
    // before this line.
    dkWinMemFree(entries);
    return widen;
}

// The plain form keeps 1-bit bitmaps as they are. A translator that needs them widened calls
// `bitmapCreateChunkCode` itself with true.
void qcBitmapCreateChunk(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    bitmapCreateChunkCode(t, rec, loaded, length, false);
}

void qcColorSet16Flag(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 1)) return false;
        dk.ColorSet16Flag(r.b(6));
        return true;
    });
}

// Passes on lookup tables of 256 bytes: three for a count of 3, one for any other count above
// zero. A count of zero passes null tables and needs only the two leading bytes.
void qcColorSetDIX(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [&t](CDKBASE& dk, const RecordView& r) {
        const BYTE count = r.b(6);
        if (!r.holds(6, 2)) return false;
        if (count == 0) {
            dk.ColorSetDIX(nullptr, nullptr, nullptr, r.b(7));
            return true;
        }
        const std::size_t tables = count == 3 ? 3 : 1;
        if (!r.holds(8, 256 * tables)) return false;
        // Copied because the first entries may be rewritten below, and the record itself is
        // read-only.
        std::vector<BYTE> maps(r.at(8), r.at(8) + 256 * tables);
        // Only entry 0 of each table is converted; the other 255 stay. A single table serves as
        // red, green and blue at once: an entry of 200 gives a luminance of 257 x 200 / 256 = 200,
        // which is above 127, so it becomes 255.
        if (blackAndWhite(t)) {
            const BYTE green = tables == 3 ? maps[256] : maps[0];
            const BYTE blue = tables == 3 ? maps[512] : maps[0];
            const Rgb c = toBlackAndWhite({maps[0], green, blue});
            maps[0] = static_cast<BYTE>(c.red);
            if (tables == 3) {
                maps[256] = static_cast<BYTE>(c.green);
                maps[512] = static_cast<BYTE>(c.blue);
            }
        }
        dk.ColorSetDIX(maps.data(), tables == 3 ? maps.data() + 256 : nullptr,
                       tables == 3 ? maps.data() + 512 : nullptr, r.b(7));
        return true;
    });
}

// The record has a fixed part up to 18, then the colours of four 16-bit values each, then one stop
// fewer than there are colours, then a rectangle if bit 0x80 of the byte at 16 is set. Kind 0 is a
// short form that ends after the kind byte and is handled before the longer length is asked for.
void qcColorSetGradient(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [&t](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 2)) return false;
        const BYTE slot = r.b(6);
        BYTE kind = r.b(7);
        if (kind == 0) {
            dk.ColorSetGradient(0, nullptr, 0, nullptr, 0, 0, 0, 0, nullptr, slot);
            return true;
        }
        if (!r.holds(6, 13)) return false;
        const WORD n = r.w(17);
        // Without the test, a count of zero would turn into a huge number of stops.
        const ULONGLONG stops = n > 0 ? n - 1u : 0u;
        const bool framed = (r.b(16) & 0x80) != 0;
        // For 3 colours with a rectangle this is 24 + 4 + 16 = 44 bytes: colours at 19, stops at
        // 43, rectangle at 47, end at 63.
        const ULONGLONG size = ULONGLONG{n} * 8 + stops * 2 + (framed ? 16 : 0);
        if (!r.holds(19, size)) return false;
        auto colours = r.words(19, ULONGLONG{n} * 4);
        const auto stop_values = r.words(19 + std::size_t{n} * 8, static_cast<DWORD>(stops));
        if (blackAndWhite(t)) {
            // The fourth value of each colour is left alone, so black-and-white jobs keep it as
            // sent.
            for (std::size_t i = 0; i + 3 < colours.size(); i += 4) {
                const Rgb c = toBlackAndWhite({colours[i], colours[i + 1], colours[i + 2]});
                colours[i] = c.red;
                colours[i + 1] = c.green;
                colours[i + 2] = c.blue;
            }
        }
        const std::size_t at = 19 + std::size_t{n} * 8 + stops * 2;
        // Read even when there is no rectangle. The fields then come from past the list or read as
        // zero, and the null pointer in the call keeps them from being used.
        const tagWDKRECT rect{r.l(at), r.l(at + 4), r.l(at + 8), r.l(at + 12)};
        const CSpoolHostSettings* job = jobOf(t);
        // On sheets laid out anew, a page definition with orientation 1 combined with a landscape
        // section drops the gradient kind to 0. The colours and stops are still passed, unlike in
        // the short form above. The job is tested for null before its section is read.
        const DWORD layout = t.EngineSettings().LayoutKind();
        if ((layout == kLayoutFitToPaper || layout == kLayoutSeveralPerSheet) && job != nullptr &&
            t.EngineSettings().CurrentPageDefinition().value(PageDefinition::kOrientation) == 1 &&
            static_cast<LONG>(job->currentSection.value(SectionSetup::kOrientation)) ==
                kLandscapeSection)
            kind = 0;
        dk.ColorSetGradient(kind, colours.data(), n, stop_values.data(), r.f(8), r.w(12), r.w(14),
                            r.b(16), framed ? &rect : nullptr, slot);
        return true;
    });
}

// Entries are 4 bytes each and start at the odd offset 9, after the slot byte and a 16-bit count.
// They are copied so that the fourth bytes can be changed.
void qcColorSetPalette(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [&t](CDKBASE& dk, const RecordView& r) {
        const WORD n = r.w(7);
        if (!r.holds(6, 3) || !r.holds(9, ULONGLONG{n} * 4)) return false;
        std::vector<BYTE> entries(r.at(9), r.at(9) + std::size_t{n} * 4);
        const CSpoolHostSettings* job = jobOf(t);
        if (job != nullptr && (job->deviceState & kDeviceStatePaletteFlags) != 0 &&
            (job->deviceState & kDeviceStateKeepPaletteFlags) == 0) {
            // Starts at 3 to visit just the fourth byte of each entry. With the job's flags set
            // this way, 128 to 255 become 0 and 0 to 127 stay, so 0x80 is cleared and 0x7F is
            // kept.
            for (std::size_t i = 3; i < entries.size(); i += 4)
                if (entries[i] > 127) entries[i] = 0;
        }
        dk.ColorSetPalette(r.b(6), entries.data(), n);
        return true;
    });
}

// The order matters: black and white is applied first, then a transparent colour may be replaced
// by white. The replacement thus wins over both the original colour and its converted form.
void qcColorSetRgbt(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [&t](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 10)) return false;
        Rgb c{r.w(8), r.w(10), r.w(12)};
        WORD transparency = r.w(14);
        if (blackAndWhite(t)) c = toBlackAndWhite(c);
        const CSpoolHostSettings* job = jobOf(t);
        // The cheap tests stand in front of the printer query, so the driver is asked only for
        // colours that are transparent in a job with this flag.
        if (transparency != 0 && job != nullptr && (job->jobFlags & kJobFlagEpsWhite) != 0) {
            // Printers that take EPS cannot show transparency: such colours print as paper.
            const int escape = EPSPRINTING;
            HDC hdc = dk.DCQuery();
            // `QUERYESCSUPPORT` only asks whether the driver knows the escape named in the input,
            // and a result above zero means yes. Without a device context or that support, colour
            // and transparency go through unchanged.
            if (hdc != nullptr &&
                ExtEscape(hdc, QUERYESCSUPPORT, sizeof escape,
                          reinterpret_cast<const char*>(&escape), 0, nullptr) > 0) {
                c = {255, 255, 255};
                transparency = 0;
            }
        }
        dk.ColorSetRgbt(c.red, c.green, c.blue, transparency, r.b(7), r.b(6), 0);
        return true;
    });
}

// The byte at 6 goes last and the one at 7 before it. Many of the setters here store these two in
// the opposite order to the call, so compare offsets, not positions, when changing one.
void qcColorSetTran(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 4)) return false;
        dk.ColorSetTran(r.w(8), r.b(7), r.b(6));
        return true;
    });
}

// The rectangle starts at the odd offset 7, straight after the leading byte, which is why 17 bytes
// are needed and why it is built field by field.
void qcExtentSetDevice(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 17)) return false;
        const tagWDKRECT rect{r.l(7), r.l(11), r.l(15), r.l(19)};
        dk.ExtentSetDevice(r.b(6), &rect);
        return true;
    });
}

void qcFillMethodSet(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 2)) return false;
        dk.FillMethodSet(r.b(7), r.b(6));
        return true;
    });
}

// For drawing methods that take one point. The two coordinates start right at 6, with no flags in
// front.
template <int (CDKBASE::*Call)(DKLONG, DKLONG)>
void pointCode(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 8)) return false;
        (dk.*Call)(r.l(6), r.l(10));
        return true;
    });
}

void qcMixSet(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 2)) return false;
        dk.MixSet(r.b(7), r.b(6));
        return true;
    });
}

void qcLineRect(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 17)) return false;
        dk.LineRect(r.l(6), r.l(10), r.l(14), r.l(18), r.b(22));
        return true;
    });
}

void qcLineSetArrowScale(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 4)) return false;
        dk.LineSetArrowScale(r.f(6));
        return true;
    });
}

void qcLineSetEnds(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 3)) return false;
        dk.LineSetEnds(r.b(7), r.b(8), r.b(6));
        return true;
    });
}

void qcLineSetJoin(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 2)) return false;
        dk.LineSetJoin(r.b(7), r.b(6));
        return true;
    });
}

// A count of zero passes no dashes and needs only three bytes. Otherwise two single bytes follow
// the count and the dashes start at 11: four dashes need 2 + 8 = 10 bytes from offset 9, up to 18.
void qcLineSetStyle(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 3)) return false;
        const WORD n = r.w(7);
        if (n == 0) {
            dk.LineSetStyle(nullptr, 0, 0, 0, r.b(6));
            return true;
        }
        if (!r.holds(9, 2 + ULONGLONG{n} * 2)) return false;
        const auto dashes = r.words(11, n);
        dk.LineSetStyle(dashes.data(), n, r.b(9), r.b(10), r.b(6));
        return true;
    });
}

// A width of zero passes an empty pattern, and such a record may end right after the width. The
// height and the two bytes behind it are therefore checked only afterwards.
void qcPatternSet(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 5)) return false;
        const DWORD width = r.d(7);
        if (width == 0) {
            dk.PatternSet(nullptr, 0, 0, 0, 0, r.b(6));
            return true;
        }
        const DWORD height = r.d(11);
        // One bit per pixel, each row rounded up to a byte: 10 x 8 pixels take 2 x 8 = 16 bytes.
        // The width is widened before 7 is added, so a width near the 32-bit limit does not wrap
        // to a tiny size.
        const ULONGLONG bits = (ULONGLONG{width} + 7) / 8 * height;
        if (!r.holds(11, 6) || !r.holds(17, bits)) return false;
        dk.PatternSet(r.at(17), width, height, r.b(15), r.b(16), r.b(6));
        return true;
    });
}

void qcPenSetAngle(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 5)) return false;
        dk.PenSetAngle(r.f(7), r.b(6));
        return true;
    });
}

void qcPenSetHotSpot(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 2)) return false;
        dk.PenSetHotSpot(r.b(7), r.b(6));
        return true;
    });
}

void qcPenSetSize(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 5)) return false;
        dk.PenSetSize(r.w(7), r.w(9), r.b(6));
        return true;
    });
}

// Only kind 5 carries points, with a count at 8 and the points from 12. For other kinds the record
// may stop after two bytes, so the count is not looked at.
void qcPenSetShape(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 2)) return false;
        const BYTE kind = r.b(7);
        if (kind != 5) {
            dk.PenSetShape(kind, nullptr, 0, r.b(6));
            return true;
        }
        const DWORD n = r.d(8);
        if (!r.holds(8, 4 + ULONGLONG{n} * 8)) return false;
        const auto points = r.points(12, n);
        dk.PenSetShape(kind, points.data(), n, r.b(6));
        return true;
    });
}

void qcRectSqr(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 18)) return false;
        dk.RectSqr(r.w(6), r.l(8), r.l(12), r.l(16), r.l(20));
        return true;
    });
}

void qcRectRnd(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 26)) return false;
        dk.RectRnd(r.w(6), r.l(8), r.l(12), r.l(16), r.l(20), r.d(24), r.d(28));
        return true;
    });
}

void qcRgnDraw(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 2)) return false;
        dk.RgnDraw(r.w(6));
        return true;
    });
}

void qcTfmPop(CQueueCodeTranslator& t, const BYTE*, int, DWORD) {
    if (CDKBASE* dk = t.GetGraphicsInterface()) dk->TfmPop();
}

// For transforms that take two leading bytes and two floats. The template fixes the argument
// types, so a method that takes doubles, as `TfmTranslate` is called with here, has its own
// handler.
template <int (CDKBASE::*Call)(unsigned char, unsigned char, float, float)>
void tfmPairCode(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 10)) return false;
        (dk.*Call)(r.b(6), r.b(7), r.f(8), r.f(12));
        return true;
    });
}

void qcTfmSkew(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    // The two points are locals because the call takes them by address; they hold the pairs at 8
    // and 16.
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 18)) return false;
        tagWTFMFPOINT x_axis{r.f(8), r.f(12)};
        tagWTFMFPOINT y_axis{r.f(16), r.f(20)};
        dk.TfmSkew(r.b(6), r.b(7), &x_axis, &y_axis);
        return true;
    });
}

void qcTfmTranslate(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 18)) return false;
        dk.TfmTranslate(r.b(6), r.b(7), r.g(8), r.g(16));
        return true;
    });
}

// Tolerances of one millionth, used by `qcTfmSet` to recognise values that are zero or one apart
// from rounding. The limits themselves do not count as near.
bool nearZero(double v) { return v > -1e-6 && v < 1e-6; }
bool nearOne(double v) { return v > 0.999999 && v < 1.000001; }

// Builds the matrix from selected fields: the values at 16, 28, 32 and 36 are not used. The flags
// tell the drawing object which parts are trivial, so they must agree with the values stored next
// to them.
void qcTfmSet(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 50)) return false;
        CTFMMATRIX m;
        m.flags = 4;
        m.a = r.f(8);
        m.b = r.f(12);
        m.c = r.f(20);
        m.d = r.f(24);
        m.tx = r.g(40);
        m.ty = r.g(48);
        // Both offsets must be near zero. With tx = 0.0000005 and ty = 0 both are set to exactly 0
        // and bit 2 is added; with ty = 10 both stay as they are.
        if (nearZero(m.tx) && nearZero(m.ty)) {
            m.flags |= 2;
            m.tx = 0;
            m.ty = 0;
        }
        // Tested independently of the offsets, so a pure shift gets 4 + 1 = 5, a pure scale 4 + 2
        // = 6 and an identity 7. The values are snapped so that tiny errors do not contradict the
        // flag.
        if (nearOne(m.a) && nearOne(m.d) && nearZero(m.b) && nearZero(m.c)) {
            m.flags |= 1;
            m.a = m.d = 1.0f;
            m.b = m.c = 0.0f;
        }
        dk.TfmSet(r.b(6), r.b(7), &m);
        return true;
    });
}

void qcViewPortSet(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 18)) return false;
        const tagWDKRECT rect{r.l(8), r.l(12), r.l(16), r.l(20)};
        dk.ViewPortSet(r.b(6), r.b(7), &rect);
        return true;
    });
}

// The header ends at 27, the picture starts at 28 and a second block follows it. That block is
// called `palette` but is measured as a mask of 1-bit rows.
void qcTextureCreateAndSet(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        const DWORD width = r.d(10), height = r.d(14), palette = r.d(20), bits = r.d(24);
        const BYTE format = r.b(18), compression = r.b(19);
        if (!r.holds(6, 22)) return false;
        // The high byte comes first here, unlike a plain 16-bit read: bytes 0x12 and 0x34 give
        // 0x1234.
        const unsigned short id = static_cast<unsigned short>((r.b(8) << 8) | r.b(9));
        // A record without a picture (no width, height or data) clears the slot's texture.
        if (width == 0 || height == 0 || bits == 0) {
            dk.TextureCreateAndSet(r.b(7), id, 0, 0, format, compression, nullptr, nullptr, r.b(6),
                                   0);
            return true;
        }
        // Rows can be checked against the size only for uncompressed data. For compressed data the
        // record's bounds are checked and the byte count goes along with the call.
        if (!r.holds(28, ULONGLONG{bits} + palette) ||
            (compression == DKBMC_NONE && !bitsCover(bits, width, height, format)) ||
            !maskCovers(palette, width, height))
            return false;
        dk.TextureCreateAndSet(r.b(7), id, width, height, format, compression, r.at(28),
                               palette != 0 ? r.at(28 + bits) : nullptr, r.b(6), bits);
        return true;
    });
}

void qcTextureSetReference(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 10)) return false;
        dk.TextureSetReference(r.b(7), r.w(8), r.w(10), r.w(12), r.w(14), r.b(6));
        return true;
    });
}

// Like the texture code, but with a float at 8, the picture at 30 and no mask. The empty form
// still needs the full 24-byte header.
void qcBitmapSet(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        const DWORD size = r.d(26), width = r.d(12), height = r.d(16);
        const BYTE format = r.b(20), compression = r.b(21);
        if (!r.holds(6, 24)) return false;
        // A record without a picture (no width, height or data) clears the slot's picture fill.
        if (width == 0 || height == 0 || size == 0) {
            dk.BitmapSet(r.b(7), 0, r.f(8), 0, 0, format, compression, nullptr, r.b(22), r.b(6), 0);
            return true;
        }
        if (!r.holds(30, size) ||
            (compression == DKBMC_NONE && !bitsCover(size, width, height, format)))
            return false;
        // The byte at +22 is the fallback colour; the data size only bounds the data.
        dk.BitmapSet(r.b(7), 0, r.f(8), width, height, format, compression, r.at(30), r.b(22),
                     r.b(6), size);
        return true;
    });
}

// A 16-bit value with its sign in a 32-bit field.
LONG signed16(DWORD field) { return static_cast<SHORT>(field & 0xFFFF); }

// The record gives a corner and a size, while the drawing calls take two corners that both belong
// to the shape. An x of 100 and a width of 50 therefore give 149, not 150. A non-zero last field
// fills the rectangle, zero draws its outline.
void qcRule(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 20)) return false;
        const LONG x = signed16(r.d(6)), y = signed16(r.d(10));
        const LONG x2 = x + signed16(r.d(14)) - 1;
        const LONG y2 = y + signed16(r.d(18)) - 1;
        if (r.d(22) != 0)
            dk.RectSqr(kFlagFill, x, y, x2, y2);
        else
            dk.LineRect(x, y, x2, y2, 0);
        return true;
    });
}

void qcTfmSetPage(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    run(t, rec, loaded, length, [](CDKBASE& dk, const RecordView& r) {
        if (!r.holds(6, 17)) return false;
        dk.TfmSetPage(r.l(6), r.l(10), r.l(14), r.l(18), r.b(22));
        return true;
    });
}

// Whether code 20's list lies within its payload: a 16-bit item count, then per item two 32-bit
// values and a kind byte; kind 1 adds a width and a height byte and width x height bytes, kinds
// 2 and 3 a zero-terminated 16-bit string; other kinds nothing.
bool code20ListFits(std::span<const BYTE> payload) {
    const PayloadFields p(payload);
    if (!p.holds(0, 2)) return false;
    std::size_t at = 2;
    for (WORD item = 0, count = p.u16(0); item < count; ++item) {
        if (!p.holds(at, 9)) return false;
        const BYTE kind = p.u8(at + 8);
        at += 9;
        if (kind == 1) {
            if (!p.holds(at, 2)) return false;
            // The block's bytes are skipped before they are checked. A position past the end is
            // caught by the `holds` of the next item or, after the last one, by the final
            // comparison.
            at += 2 + std::size_t{p.u8(at)} * p.u8(at + 1);
        } else if (kind == 2 || kind == 3) {
            // The terminator is stepped over too, so `at` ends on the next item and the loop
            // condition looks back by 2. A string without a terminator runs into the `holds` test
            // and fails.
            do {
                if (!p.holds(at, 2)) return false;
                at += 2;
            } while (p.u16(at - 2) != 0);
        }
    }
    return at <= payload.size();
}

// Code 20: a list the server reads past; nothing is drawn. A list that runs past its record is a
// damaged record.
void qcCode20(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length) {
    std::vector<BYTE> copy;
    const auto payload = payloadOf(t, rec, loaded, length, copy);
    if (payload && !code20ListFits(*payload)) t.ReportError(kMessageShortRecord);
}

}  // namespace

// Starts a bitmap that arrives in bands. Three blocks follow the 52-byte header without gaps: the
// band's pixels, the transparent list and the mask, so each start depends on the sizes before it.
void bitmapCreateChunkCode(CQueueCodeTranslator& t, const BYTE* rec, int loaded, DWORD length,
                           bool monochrome_fix) {
    run(t, rec, loaded, length, [monochrome_fix](CDKBASE& dk, const RecordView& r) {
        const DWORD width = r.d(22), height = r.d(26), rows = r.d(30), bits = r.d(42),
                    extra = r.d(48);
        const WORD count = r.w(39), list_size = r.w(46);
        BYTE format = r.b(34);
        // Summed in 64 bits, since three sizes from a record could wrap in 32 and pass the check.
        // The rows are checked with the record's own format, before any widening, because the
        // unpacking reads the band in that format.
        const ULONGLONG data = ULONGLONG{bits} + list_size + extra;
        if (!r.holds(52, data) || !bitsCover(bits, width, rows, format) ||
            !maskCovers(extra, width, rows))
            return false;
        // The bytes after the bits are the drawing library's transparent list: its first three
        // bytes (a 24-bit bitmap) or its first byte (indexed and grey) are the colour left
        // transparent, whatever else the list holds. A list too short for that colour is none.
        const WORD key_bytes = format == DKBMF_RGB24 ? 3 : 1;
        const bool keyed = list_size >= key_bytes && count != 0;
        const unsigned char* band = r.at(52);
        std::vector<BYTE> widened;
        // The printer is queried last, only for 1-bit bitmaps and only when the caller asked for
        // the fix.
        if (monochrome_fix && format == DKBMF_PAL1 && widenOneBit(dk)) {
            // `band` points into this vector from here on, so it is declared outside the block and
            // lives until the drawing call is done. The list and mask pointers still refer to the
            // record.
            widened.resize(static_cast<std::size_t>(drawkit::rowBytes(width, DKBMF_PAL4) * rows));
            dkBitmapUnPack1to4(band, width, rows, widened.data());
            band = widened.data();
            format = DKBMF_PAL4;
        }
        // The drawing library opens the bitmap with the first band's rows, then the whole
        // height; its memory budget has no counterpart in the record and stays unlimited.
        // Without a list, the entries that the palette of code 13 marks are the transparent
        // ones of an indexed bitmap.
        dk.BitmapCreateChunk(r.l(6), r.l(10), r.l(14), r.l(18), width, rows, height, format, 0,
                             band, keyed ? r.at(52 + bits) : nullptr, keyed ? count : 0,
                             extra != 0 ? r.at(52 + bits + list_size) : nullptr);
        return true;
    });
}

// Works on the low byte of each value. The weights add up to 257, so full white reaches 255: pure
// green gives 152 x 255 / 256 = 151 and turns white, pure red gives 76 and pure blue 27, and both
// turn black. Colours that are already black or white come back unchanged.
Rgb toBlackAndWhite(Rgb c) {
    const unsigned red = c.red & 0xFF, green = c.green & 0xFF, blue = c.blue & 0xFF;
    if (c.red == c.green && c.green == c.blue && (red == 0 || red == 255)) return c;
    const unsigned luminance = (77 * red + 152 * green + 28 * blue) / 256;
    return luminance > 127 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
}

// Both sides must agree: the engine's colour mode is 0 and the job's device options carry the bit.
// Either one alone leaves colours as they are.
bool blackAndWhiteJob(const CSpoolHostSettings& engine, const CSpoolHostSettings& job) {
    return engine.PrintSettings().value(PrintSettingsBlock::kColourMode) == 0 &&
           (job.deviceOptionsA & kOptionBlackAndWhite) != 0;
}

// Writes only the entries named here and leaves the rest of the table alone. An assignment made
// afterwards replaces the handler, so a translator with its own version of a code has to install
// it after this call.
void installDrawingCodes(QueueCodeTable& table) {
    auto& r = table.records;
    r[kCodeArc] = &qcArc;
    r[kCodeAttrsPop] = &bareCode<&CDKBASE::AttrsPop>;
    r[kCodeAttrsPush] = &bareCode<&CDKBASE::AttrsPush>;
    r[kCodeAttrsSetCur] = &qcAttrsSetCur;
    r[kCodeBitmapContinueChunk] = &qcBitmapContinueChunk;
    r[kCodeBitmapCreateChunk] = &qcBitmapCreateChunk;
    r[kCodeBSpline] = &pointsCode<&CDKBASE::BSpline>;
    r[kCodeClipPush] = &bareCode<&CDKBASE::ClipPush>;
    r[kCodeClipPop] = &bareCode<&CDKBASE::ClipPop>;
    r[kCodeColorSet16Flag] = &qcColorSet16Flag;
    r[kCodeColorSetDIX] = &qcColorSetDIX;
    r[kCodeColorSetGradient] = &qcColorSetGradient;
    r[kCodeColorSetPalette] = &qcColorSetPalette;
    r[kCodeColorSetRgbt] = &qcColorSetRgbt;
    r[kCodeColorSetTran] = &qcColorSetTran;
    r[kCodeCurve] = &pointsCode<&CDKBASE::Curve>;
    r[kCodeExtentSetDevice] = &qcExtentSetDevice;
    r[kCodeFillMethodSet] = &qcFillMethodSet;
    r[kCode20] = &qcCode20;
    r[kCodeLineTo] = &pointCode<&CDKBASE::LineTo>;
    r[kCodeMixSet] = &qcMixSet;
    r[kCodeMoveTo] = &pointCode<&CDKBASE::MoveTo>;
    r[kCodeLineRect] = &qcLineRect;
    r[kCodeLineSetArrowScale] = &qcLineSetArrowScale;
    r[kCodeLineSetEnds] = &qcLineSetEnds;
    r[kCodeLineSetJoin] = &qcLineSetJoin;
    r[kCodeLineSetStyle] = &qcLineSetStyle;
    r[kCodePatternSet] = &qcPatternSet;
    r[kCodePenSetAngle] = &qcPenSetAngle;
    r[kCodePenSetHotSpot] = &qcPenSetHotSpot;
    r[kCodePenSetSize] = &qcPenSetSize;
    r[kCodePenSetShape] = &qcPenSetShape;
    r[kCodePoints] = &pointsCode<&CDKBASE::Points>;
    r[kCodePolyline] = &pointsCode<&CDKBASE::Polyline>;
    r[kCodeRectSqr] = &qcRectSqr;
    r[kCodeRectRnd] = &qcRectRnd;
    r[kCodeRefPointSet] = &pointCode<&CDKBASE::RefPointSet>;
    r[kCodeRgnOpen] = &bareCode<&CDKBASE::RgnOpen>;
    r[kCodeRgnDraw] = &qcRgnDraw;
    r[kCodeRgnSetClip] = &bareCode<&CDKBASE::RgnSetClip>;
    r[kCodeTfmPop] = &qcTfmPop;
    r[kCodeTfmPush] = &bareCode<&CDKBASE::TfmPush>;
    r[kCodeTfmRotate] = &tfmPairCode<&CDKBASE::TfmRotate>;
    r[kCodeTfmScale] = &tfmPairCode<&CDKBASE::TfmScale>;
    r[kCodeTfmSkew] = &qcTfmSkew;
    r[kCodeTfmTranslate] = &qcTfmTranslate;
    r[kCodeTfmSet] = &qcTfmSet;
    r[kCodeViewPortSet] = &qcViewPortSet;
    r[kCodeTextureCreateAndSet] = &qcTextureCreateAndSet;
    r[kCodeTextureSetReference] = &qcTextureSetReference;
    r[kCodeBitmapSet] = &qcBitmapSet;
    r[kCodeRule] = &qcRule;
    r[kCodeTfmSetPage] = &qcTfmSetPage;
}

}  // namespace spoolhost
