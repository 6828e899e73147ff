/*
 * Does the arithmetic and text work behind page set-up and carries out two job codes. The scaling
 * functions work on unsigned 64-bit magnitudes and put the sign back last, so rounding is the same
 * on both sides of zero. Both handlers get the record, whether its payload was loaded and its
 * length, and report a short record instead of acting on it. The table finds them once
 * installPageCodes has run.
 */
#include "engine/page_codes.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/page_layout.h"
#include "engine/payload_fields.h"
#include "engine/translator.h"
#include "printing/queue_codes.h"

namespace spoolhost {

using namespace printing;

namespace {
constexpr WORD kPageStateColourChanged = 0x800;
constexpr std::size_t kStatusTag = 18;  // room kept for the "[TZP#...]" tag
constexpr std::size_t kConsideredSeparators = 10;
constexpr std::size_t kLastComponent = 20;

// The clamp comes before the sign, so a too large result ends at 2147483647 or its negative and
// the cast cannot overflow.
LONG withSign(LONG a, ULONGLONG magnitude) {
    const LONGLONG value = static_cast<LONGLONG>(std::min<ULONGLONG>(magnitude, 0x7FFFFFFF));
    return static_cast<LONG>(a < 0 ? -value : value);
}

// Widened before the absolute value is taken, as the lowest LONG has no positive LONG counterpart.
ULONGLONG magnitude(LONG a) { return static_cast<ULONGLONG>(std::llabs(LONGLONG{a})); }

void qcColorMode(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    CSpoolHostSettings* job = t.JobSettings();
    if (job == nullptr) return;
    const BYTE flags = loaded != 0 && length >= 1 ? record[kRecordHeadSize] : 0;
    if (loaded == 0 || length < 1) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    // With neither bit set the mode is 4 and the device colour 1. Bit 0 wins when both are set, so
    // flags of 3 give 0 and 0.
    DWORD colour_mode = 4;
    LONG device_colour = 1;
    if ((flags & 1) != 0) {
        colour_mode = 0;
        device_colour = 0;
    } else if ((flags & 2) != 0) {
        colour_mode = 5;
        device_colour = 2;
    }
    PrintSettingsBlock block = t.EngineSettings().PrintSettings();
    block.setValue(PrintSettingsBlock::kColourMode, colour_mode);
    t.EngineSettings().SetPrintSettings(block);
    // Compared before the new value is stored; the bit tells the page reader that a page set-up is
    // owed.
    if (device_colour != job->deviceColour) job->pageState |= kPageStateColourChanged;
    job->deviceColour = device_colour;
}

void qcBoxDraw(CQueueCodeTranslator& t, const BYTE* record, int loaded, DWORD length) {
    CPageLayout* layout = t.Engine().layout;
    if (layout == nullptr) return;
    // The page layout appends the position to the payload: its last eight bytes.
    std::vector<BYTE> copy;
    std::span<const BYTE> payload;
    if (loaded != 0) {
        payload = {record + kRecordHeadSize, std::min(length, kMaxLoadedPayload)};
    } else {
        PayloadSource* source = t.Source();
        // Checked before the buffer is sized, so a false length cannot ask for more memory than
        // the source has bytes.
        if (source == nullptr || length > source->PayloadBytesLeft()) {
            t.ReportError(kMessageShortRecord);
            return;
        }
        copy.resize(length);
        if (source->ReadPayloadBytes(copy.data(), length) != length) {
            t.ReportError(kMessageShortRecord);
            return;
        }
        payload = copy;
    }
    const PayloadFields p(payload);
    if (payload.size() < 9 + 8) {
        t.ReportError(kMessageShortRecord);
        return;
    }
    layout->DrawBoxAt(p.u32(5), p.u16(0), p.i32(payload.size() - 8), p.i32(payload.size() - 4));
}

}  // namespace

LONG ScaleToDevice(LONG a, WORD b, LONG c, LONG d) {
    if (b == 0) return a;
    ULONGLONG value = magnitude(a) * magnitude(d);
    if (c > 1) value /= static_cast<ULONGLONG>(c);
    // Adding b / 2 rounds half up: 3 at 600 dpi is 1800, and (1800 + 600) / 1200 gives 2.
    return withSign(a, (value + b / 2) / b);
}

LONG ScaleFromDevice(LONG a, WORD b, LONG c, WORD d) {
    if (d == 0) return static_cast<LONG>(std::min<ULONGLONG>(magnitude(a), 0x7FFFFFFF));
    ULONGLONG value = magnitude(a);
    if (c >= 2) value *= static_cast<ULONGLONG>(c);
    value *= b;
    return withSign(a, (value + d / 2) / d);
}

std::pair<LONG, LONG> bindingOffset(const CSpoolHostSettings& job, LONG page_index) {
    const LONG d = static_cast<LONG>(LONGLONG{job.bindingDistance} * job.pageResolutionX / 1200);
    if (d == 0) return {0, 0};
    const BYTE flags = job.bindingFlags;
    enum Side { Right, Left, Down, Up } side = Up;
    // On odd pages with 0x10 set the sides are mirrored: flags of 0x11 move page 0 right and page
    // 1 left.
    if ((page_index % 2) == 0 || (flags & 0x10) == 0) {
        side = (flags & 1) != 0 ? Right : (flags & 2) != 0 ? Left : (flags & 4) != 0 ? Down : Up;
    } else {
        side = (flags & 2) != 0 ? Right : (flags & 1) != 0 ? Left : (flags & 8) != 0 ? Down : Up;
    }
    const bool turned = job.landscape == 1;
    switch (side) {
        case Right:
            return turned ? std::pair{0, d} : std::pair{d, 0};
        case Left:
            return turned ? std::pair{0, -d} : std::pair{-d, 0};
        case Down:
            return turned ? std::pair{d, 0} : std::pair{0, d};
        default:
            return turned ? std::pair{-d, 0} : std::pair{0, -d};
    }
}

std::string shortenPath(std::string_view path, std::size_t limit) {
    if (path.size() <= limit) return std::string(path);
    const std::size_t keep = limit > 0 ? limit - 1 : 0;
    std::vector<std::size_t> separators;
    for (std::size_t i = 0; i < path.size(); ++i)
        if (path[i] == '\\') separators.push_back(i);
    if (separators.empty()) return std::string(path.substr(0, keep));
    if (separators.size() == 1) return std::string(path.substr(separators[0] + 1, keep));
    const std::string_view last = path.substr(separators.back(), kLastComponent);
    // Leading parts end at a separator before the last one, among the first ten, longest first.
    const std::size_t considered = std::min(separators.size() - 1, kConsideredSeparators);
    for (std::size_t j = considered; j-- > 0;) {
        std::string candidate(path.substr(0, separators[j] + 1));
        candidate += "...";
        candidate += last;
        if (candidate.size() <= limit) return candidate;
    }
    return std::string(last.substr(0, kLastComponent - 1));
}

std::string statusTitle(std::string_view document_name, DWORD job_id, std::size_t size) {
    const std::string tag = "[TZP#" + std::to_string(job_id) + "]";
    std::string title = shortenPath(document_name, size > kStatusTag ? size - kStatusTag : 0);
    // Goes by the real tag length, not the 18 characters kept: for job 7 and a size of 64 the name
    // is cut to 46, padded to 56, and the tag brings the title to 63.
    const std::size_t room = size - 1 > tag.size() ? size - 1 - tag.size() : 0;
    title.resize(std::min(title.size(), room));
    title.append(room - title.size(), ' ');
    return title + tag;
}

void installPageCodes(QueueCodeTable& table) {
    table.records[kCodeColorMode] = &qcColorMode;
    table.records[kCodeBoxDraw] = &qcBoxDraw;
}

}  // namespace spoolhost
