#pragma once
// Helpers of the page and document codes: unit conversion between 1/1200 inch and device units,
// the binding offset of a page, the status title of a job, and the code handlers that need no
// printer device (colour mode, box draw).
#include <string>
#include <string_view>
#include <utility>

#include "engine/code_table.h"
#include "engine/settings.h"

namespace spoolhost {

// |a| x d, divided by c when c > 1 (truncating), then by b rounding half up, with a's sign.
// With (value, 1200, 1, dpi) it converts 1/1200 inch to device units. A b of 0 leaves a as is.
LONG ScaleToDevice(LONG a, WORD b, LONG c, LONG d);
// |a| (times c when c is 2 or more) times b, divided by d rounding half up, with a's sign; |a|
// when d is 0. With (value, 1200, 1, dpi) it converts device units to 1/1200 inch.
LONG ScaleFromDevice(LONG a, WORD b, LONG c, WORD d);

// The device offset (x, y) by which the binding moves page `page_index` (pages printed before
// it): from the binding flags and distance of the job, its resolution and its orientation.
std::pair<LONG, LONG> bindingOffset(const CSpoolHostSettings& job, LONG page_index);

// A path shortened to at most `limit` characters for a status line.
std::string shortenPath(std::string_view path, std::size_t limit);
// The status title of a job: its shortened document name, spaces, then "[TZP#<job id>]", in at
// most `size` - 1 characters.
std::string statusTitle(std::string_view document_name, DWORD job_id, std::size_t size);

// Codes 67 (colour mode) and 85 (box draw).
void installPageCodes(QueueCodeTable& table);

}  // namespace spoolhost
