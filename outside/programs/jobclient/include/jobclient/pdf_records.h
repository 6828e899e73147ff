#pragma once
// The records of jobs printed to PDF, as the suite's applications write them: the output type in
// the print settings block (code 174), the PDF options (code 176), and hyperlinks and named
// targets in the text (codes 93 to 96). Offsets count from the record's first byte, the payload
// starting at 6.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobclient/job_file_writer.h"

namespace jobclient::pdf {

using printing::kCodeLinkEnd;
using printing::kCodeLinkStart;
using printing::kCodeLinkTarget;
using printing::kCodeLinkTargetEnd;
using printing::kCodePdfOptions;

// Output types of the print settings block.
inline constexpr std::uint32_t kOutputPostScript = 1;
inline constexpr std::uint32_t kOutputPdf = 2;

// A print settings block (2583 bytes) whose output type is `type`.
std::vector<std::uint8_t> printSettingsFor(std::uint32_t type);
// The PDF options block with the output target `target` (an absolute path) and nothing else.
std::vector<std::uint8_t> pdfOptions(std::u16string_view target);
void pdfOptionsRecord(JobFileWriter& w, std::u16string_view target);
// The target (UTF-8) of a job file whose output type is PDF; none for any other job file.
std::optional<std::string> pdfOutputTarget(std::string_view job_file);

// The texts of a link's target block (960 bytes): a URL, or a file on a drive or a share.
struct LinkTarget {
    std::string type{};  // "URL", "UNC" or another three letters
    std::string server{};
    std::string share{};  // or the drive
    std::string folder{};
    std::string file{};  // or the URL
};
std::vector<std::uint8_t> targetBlock(const LinkTarget& target);

// 93: a link to the bookmark `name`, or with a target block to what the block names.
void linkStart(JobFileWriter& w, std::u16string_view name, const LinkTarget* target = nullptr);
void linkEnd(JobFileWriter& w);                                  // 94
void linkTarget(JobFileWriter& w, std::u16string_view name);     // 95
void linkTargetEnd(JobFileWriter& w, std::u16string_view name);  // 96

// The links sample: a letter page whose heading is a named target, a justified paragraph, and a
// line with a link to a web address ("the example site") and one back to the heading ("back to
// the top"). Answers where its lines are: baselines in 1/1200 inch from the page's top.
struct LinksSampleLayout {
    std::int32_t heading = 0;
    std::vector<std::int32_t> text;
    std::int32_t links = 0;
};
LinksSampleLayout sampleLinks(JobFileWriter& w);

}  // namespace jobclient::pdf
