/*
 * Handles the queue records that carry data meant for the printer itself: EPS pictures, and
 * pass-through text or files. A handler finds its payload in memory behind the record head when
 * loaded is not 0, and otherwise reads it from the translator's source, where unused bytes must be
 * skipped so that the next record starts in the right place. EPS data is framed by a prologue and
 * an epilogue, within one record or across begin, data and end records. The bytes go out through
 * sendPassThrough, whose refusal cancels the job and so stops the sending loops.
 */
#include "device/embedded_codes.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "device/embedded_data.h"
#include "device/graphics_interface.h"
#include "engine/queue_code_processor.h"
#include "engine/translator.h"
#include "job_file.h"
#include "platform/base/byte_io.h"
#include "platform/gdi/gdi.h"
#include "platform/iokit/files.h"
#include "printing/queue_codes.h"

namespace spoolhost {

using namespace printing;

namespace {

constexpr DWORD kMessageNoPrinterDataFile = 32843;
constexpr DWORD kDeviceStatePostScript = 0x20;  // code 156: the device takes PostScript
// Must stay below 65536, because sendPassThrough stores the length of a piece in 16 bits.
constexpr DWORD kSendPiece = 10240;
constexpr DWORD kSmallestPiece = 1000;
constexpr std::size_t kEpsHeader = 34;  // code 17's payload before its data

// The picture runs between two saves, with showpage emptied so that it cannot eject the page.
// op_count subtracts 1 because its own name is already on the stack when count runs. dict_count is
// taken before userdict is opened, so the epilogue closes that dictionary too.
constexpr std::string_view kPrologue =
    "\r\nsave\t\t%get ready to output an eps file\r\n/b4_Inc_state save def\r\n/dict_count "
    "countdictstack def\r\n/op_count count 1 sub def\r\nuserdict begin\r\n/showpage {} def\r\n0 "
    "setgray 0 setlinecap\r\n1 setlinewidth 0 setlinejoin\r\n10 setmiterlimit [] 0 setdash "
    "newpath\r\n/languagelevel where\r\n{pop languagelevel\r\n1 ne\r\n  {false setstrokeadjust "
    "false setoverprint\r\n  } if\r\n} if\r\n\r\n";
// Operands and dictionaries the picture left behind are removed down to the counts noted in the
// prologue, then the inner save is restored. The last restore uses the object of the first save,
// which stayed on the operand stack beneath the counted level.
constexpr std::string_view kEpilogue =
    "\r\ncount op_count sub {pop} repeat\t\t%clean up after outputting an eps file\r\n"
    "countdictstack dict_count sub {end} repeat\r\nb4_Inc_state restore\r\nrestore\r\n\r\n";

// The translator's own job settings take precedence; the engine's stand in when it has none.
const CSpoolHostSettings& jobOf(const CQueueCodeTranslator& t) {
    return t.JobSettings() != nullptr ? *t.JobSettings() : t.EngineSettings();
}

HDC printerDc(CQueueCodeTranslator& t) {
    CDKBASE* dk = t.GetGraphicsInterface();
    return dk != nullptr ? dk->DCQuery() : jobOf(t).printerDC;
}

// Sends bytes through the driver's pass-through escape: a 16-bit count, then the bytes. The job
// server's spooler reports an operating system whose printers take PostScript this way, not
// through POSTSCRIPT_DATA. A refusal cancels the job; nobody else cancelled it, so the log says
// why when the printer takes no pass-through at all (a document that could not take the bytes
// is named by its writer).
bool sendPassThrough(CQueueCodeTranslator& t, std::span<const BYTE> data) {
    std::vector<char> buffer(data.size() + 2);
    // The count goes low byte first: a piece of 10240 bytes, 0x2800, begins with 00 28.
    buffer[0] = static_cast<char>(data.size() & 0xFF);
    buffer[1] = static_cast<char>((data.size() >> 8) & 0xFF);
    std::memcpy(buffer.data() + 2, data.data(), data.size());
    const HDC dc = printerDc(t);
    if (Escape(dc, PASSTHROUGH, static_cast<int>(buffer.size()), buffer.data(), nullptr) <= 0) {
        const DWORD asked = PASSTHROUGH;
        if (t.Engine().cancelled == 0 &&
            ExtEscape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<const char*>(&asked), 0,
                      nullptr) <= 0) {
            const auto& name = jobOf(t).printerName;
            t.ReportError(kMessageJobNotPrinted, false,
                          " Printer \"" +
                              std::string(name.data(), strnlen(name.data(), name.size())) +
                              "\" takes no pass-through PostScript, and the job passes some "
                              "through: the job server cancelled it.");
        }
        // Set after the test above, which must still see whether the job had been cancelled before
        // this refusal.
        t.Engine().cancelled = 1;
        return false;
    }
    return true;
}

bool sendText(CQueueCodeTranslator& t, std::string_view text) {
    return sendPassThrough(t, std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()));
}

// Sends `count` bytes from `memory`, or read from the job file when there is none, in pieces;
// stops once the job is cancelled. A short read is reported and its piece sent as read. Answers
// the bytes taken from the job file.
DWORD sendData(CQueueCodeTranslator& t, const BYTE* memory, DWORD count) {
    DWORD read = 0;
    std::vector<BYTE> piece;
    // A count of 25000 goes out as 10240, 10240 and 4520 bytes.
    for (DWORD sent = 0; sent < count && !t.IsCancelled();) {
        const DWORD n = std::min(kSendPiece, count - sent);
        std::span<const BYTE> data;
        if (memory != nullptr) {
            data = std::span(memory + sent, n);
        } else {
            piece.resize(n);
            PayloadSource* source = t.Source();
            const DWORD got = source != nullptr ? source->ReadPayloadBytes(piece.data(), n) : 0;
            // Counted before sending, because bytes already taken from the file must not be
            // skipped again even if the printer refuses them. Callers subtract this total to find
            // what is left of the record; for data in memory it stays 0.
            read += got;
            if (got != n) t.ReportError(kMessageShortRecord);
            data = std::span<const BYTE>(piece.data(), got);
            if (got == 0) return read;
        }
        if (!sendPassThrough(t, data)) return read;
        sent += n;
    }
    return read;
}

void appendNumber(std::string& out, double value) {
    char text[64];
    // to_chars ignores the locale, so the decimal mark is a point, as PostScript requires: 1.5
    // becomes 1.500000.
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    out.append(text, end.ptr);
}

void appendNumber(std::string& out, LONG value) { out += std::to_string(value); }

// The prologue, then the clip to the viewport rectangle and the world matrix.
void epsPrologue(CQueueCodeTranslator& t) {
    CDKBASE* dk = t.GetGraphicsInterface();
    CTFMMATRIX world{};
    if (dk != nullptr) dk->TfmQuery(1, &world);
    // Leaves off the final line feed; the carriage return before it still ends the line for
    // PostScript.
    sendText(t, kPrologue.substr(0, kPrologue.size() - 1));
    std::string text;
    // The clip is written before the matrix, so its corners are read in the coordinates in force
    // before concat. A viewport from 100,200 to 500,800 gives a move to 100 200, then steps of 400
    // 0, 0 600 and -400 0, and closepath draws the fourth side.
    if (auto* gi = dynamic_cast<CGraphicsInterface*>(dk);
        gi != nullptr && gi->viewportClipActive()) {
        const tagWDKRECT& v = t.DrawingState().viewportRectangle;
        const RECT r{v.xmin, v.ymin, v.xmax, v.ymax};
        const auto pair = [&](LONG a, LONG b, const char* op) {
            appendNumber(text, a);
            text += ' ';
            appendNumber(text, b);
            text += op;
        };
        pair(r.left, r.top, " moveto\r\n");
        pair(r.right - r.left, 0, " rlineto\r\n");
        pair(0, r.bottom - r.top, " rlineto\r\n");
        pair(r.left - r.right, 0, " rlineto\r\nclosepath clip newpath\r\n");
    }
    text += '[';
    const double values[] = {world.a, world.b, world.c, world.d, world.tx, world.ty};
    for (std::size_t i = 0; i < std::size(values); ++i) {
        if (i > 0) text += ' ';
        appendNumber(text, values[i]);
    }
    text += "] concat\r\n";
    if (!t.IsCancelled()) sendText(t, text);
}

void epsEpilogue(CQueueCodeTranslator& t) {
    sendText(t, kEpilogue.substr(0, kEpilogue.size() - 1));
}

// EPS records act only for a PostScript device; elsewhere they leave no trace and the job file
// stays in step.
bool epsWanted(CQueueCodeTranslator& t, int loaded, DWORD length) {
    if ((jobOf(t).deviceState & kDeviceStatePostScript) != 0) return true;
    // A loaded record has already left the job file, so skipping is needed only for one that has
    // not. On false the payload is dealt with and the caller just returns.
    if (loaded == 0 && t.Source() != nullptr) t.Source()->SkipPayloadBytes(length);
    return false;
}

void skipRest(CQueueCodeTranslator& t, int loaded, DWORD left) {
    if (loaded == 0 && t.Source() != nullptr && left > 0) t.Source()->SkipPayloadBytes(left);
}

// One record holds a whole picture: a 34-byte header, then the data. The length and count are
// checked before the prologue goes out, so a record that fails them sends nothing to the printer.
void qcEps(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    if (!epsWanted(t, loaded, length)) return;
    BYTE head[kEpsHeader];
    if (length < kEpsHeader) {
        t.ReportError(kMessageShortRecord);
        skipRest(t, loaded, length);
        return;
    }
    if (loaded != 0) {
        std::memcpy(head, record + kRecordHeadSize, kEpsHeader);
    } else if (t.Source() == nullptr ||
               t.Source()->ReadPayloadBytes(head, kEpsHeader) != kEpsHeader) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    // The last two header bytes give the size of the data. With a length of 1034, a count up to
    // 1000 is accepted.
    const DWORD count = platform::u16At(head, 32);
    if (count > length - kEpsHeader) {
        t.ReportError(kMessageShortRecord);
        skipRest(t, loaded, length - kEpsHeader);
        return;
    }
    epsPrologue(t);
    const DWORD read =
        sendData(t, loaded != 0 ? record + kRecordHeadSize + kEpsHeader : nullptr, count);
    epsEpilogue(t);
    // Passes over what follows the data or was left unread after a cancel: length 1040 with 1000
    // bytes read leaves 1040 - 34 - 1000 = 6.
    skipRest(t, loaded, length - kEpsHeader - read);
}

// Sends the prologue alone; its payload is unused. The data records that follow add no framing, so
// the saves opened here stay open until the end record sends the epilogue.
void qcEpsBegin(CQueueCodeTranslator& t, const BYTE*, int loaded, DWORD length) {
    if (!epsWanted(t, loaded, length)) return;
    skipRest(t, loaded, length);
    epsPrologue(t);
}

void qcEpsData(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    if (!epsWanted(t, loaded, length)) return;
    if (length < 4) {
        t.ReportError(kMessageShortRecord);
        skipRest(t, loaded, length);
        return;
    }
    if (loaded != 0) {
        // In memory, everything after the four count bytes is sent; the count is read only when
        // the data comes from the job file.
        sendData(t, record + kRecordHeadSize + 4, length - 4);
        return;
    }
    BYTE head[4];
    if (t.Source() == nullptr || t.Source()->ReadPayloadBytes(head, 4) != 4) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    const DWORD count = platform::u32At(head, 0);
    // Compared with length - 4, which cannot wrap below zero because shorter records were turned
    // away above.
    if (count > length - 4) {
        t.ReportError(kMessageShortRecord);
        skipRest(t, loaded, length - 4);
        return;
    }
    const DWORD read = sendData(t, nullptr, count);
    skipRest(t, loaded, length - 4 - read);
}

void qcEpsEnd(CQueueCodeTranslator& t, const BYTE*, int loaded, DWORD length) {
    if (!epsWanted(t, loaded, length)) return;
    skipRest(t, loaded, length);
    epsEpilogue(t);
}

// A printer-data file: a name with a folder as given, a bare name in the second path of the
// job's paths first, then in the first.
HANDLE openPrinterDataFile(CQueueCodeTranslator& t, const std::string& name) {
    const CSpoolHostSettings& job = jobOf(t);
    std::vector<std::string> tries;
    if (name.find('/') != std::string::npos) {
        tries.push_back(name);
    } else {
        for (const auto* folder : {&job.secondPath, &job.firstPath}) {
            std::string path(folder->data(), strnlen(folder->data(), folder->size()));
            // An empty folder is left out, as adding the slash would turn a bare name into a path
            // at the root.
            if (path.empty()) continue;
            if (path.back() != '/') path += '/';
            tries.push_back(path + name);
        }
    }
    for (const std::string& path : tries) {
        UniqueSrfName srf(ByteToSRFNAME(path.c_str()));
        // The first path that opens wins, and the caller must close the handle. A path that cannot
        // be converted counts as one that did not open.
        if (HANDLE file = srf ? wopen(srf.get(), kWioOpenRead) : nullptr) return file;
    }
    // Names the last path tried, or the bare name when both folders are empty.
    t.ReportError(kMessageNoPrinterDataFile, false, tries.empty() ? name : tries.back());
    return nullptr;
}

void qcPassthroughFile(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    if (length < 1) return;
    // The piece size follows the payload within limits: 300 gives 1000, 5000 stays, 50000 gives
    // 10240. It also sets the size of the reads from a named file, so a short name still reads
    // 1000 bytes at a time.
    const DWORD piece_size = std::clamp(length, kSmallestPiece, kSendPiece);
    std::vector<BYTE> payload;
    if (loaded != 0) {
        payload.assign(record + kRecordHeadSize, record + kRecordHeadSize + length);
    } else {
        PayloadSource* source = t.Source();
        // Checked before the buffer is sized, so a length beyond what the record holds is never
        // allocated.
        if (source == nullptr || length > source->PayloadBytesLeft()) {
            t.ReportError(kMessageShortRecord);
            if (source != nullptr) source->SkipPayloadBytes(length);
            return;
        }
        payload.resize(length);
        if (source->ReadPayloadBytes(payload.data(), length) != length) {
            t.ReportError(kMessageShortRecord);
            return;
        }
    }
    // The first byte chooses the meaning of the rest: 0 means a file name, anything else means
    // text to decode and send.
    const BYTE mode = payload[0];
    const std::span<const BYTE> rest(payload.data() + 1, payload.size() - 1);
    std::vector<BYTE> piece(piece_size);
    if (mode != 0) {
        std::size_t position = 0;
        while (position < rest.size() && !t.IsCancelled()) {
            // The loop relies on the decoder moving position forward; a call that yields no bytes
            // sends nothing and the loop goes on.
            const std::size_t n = decodePrinterDataText(rest, &position, piece);
            if (n > 0 && !sendPassThrough(t, std::span<const BYTE>(piece.data(), n))) return;
        }
        return;
    }
    std::string name(reinterpret_cast<const char*>(rest.data()), rest.size());
    // Cuts the name at its first null and keeps it one short of the path buffer, which leaves room
    // for a terminator.
    name.resize(std::min<std::size_t>(strnlen(name.c_str(), name.size()), kWioPathBuffer - 1));
    HANDLE file = openPrinterDataFile(t, name);
    if (file == nullptr) return;
    for (;;) {
        const DWORD n = wread(file, piece.data(), piece_size);
        // Leaves by break, not return, so that the flush and wclose below run after a refusal as
        // well as at the end of the file.
        if (n == 0 || !sendPassThrough(t, std::span<const BYTE>(piece.data(), n))) break;
    }
    Escape(printerDc(t), FLUSHOUTPUT, 0, nullptr, nullptr);
    wclose(file);
}

}  // namespace

// The handlers are local to this source, so the table entries set here are how the translator
// reaches them. The other entries are left as they were.
void installEmbeddedDataCodes(QueueCodeTable& table) {
    table.records[kCodeEps] = qcEps;
    table.records[kCodePassThroughFile] = qcPassthroughFile;
    table.records[kCodeEpsBegin] = qcEpsBegin;
    table.records[kCodeEpsData] = qcEpsData;
    table.records[kCodeEpsEnd] = qcEpsEnd;
}

}  // namespace spoolhost
