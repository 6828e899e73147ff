#include "server_log.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <limits>
#include <set>
#include <string_view>
#include <system_error>

#include "platform/base/paths.h"

namespace jobtool {
namespace {

// The job number that `line` names right after `prefix` (which it begins with), or none.
std::optional<std::string> numberAfter(std::string_view line, std::string_view prefix) {
    if (!line.starts_with(prefix)) return std::nullopt;
    const std::size_t end = line.find_first_not_of("0123456789", prefix.size());
    const std::size_t length = (end == std::string::npos ? line.size() : end) - prefix.size();
    if (length == 0) return std::nullopt;
    return std::string(line.substr(prefix.size(), length));
}

// The spooler job that a line of the spooler names ("spooler: printer "NAME": job N ..."), or
// none.
std::optional<std::string> spoolerJob(const std::string& whole) {
    constexpr std::string_view kPrinter = "spooler: printer \"";
    constexpr std::string_view kJob = "\": job ";
    const std::string_view line = ServerLog::text(whole);
    if (!line.starts_with(kPrinter)) return std::nullopt;
    const std::size_t at = line.find(kJob, kPrinter.size());
    if (at == std::string::npos) return std::nullopt;
    return numberAfter(line.substr(at), kJob);
}

// Whether `line` names job `job` anywhere ("job N" as a whole number).
bool names(const std::string& line, const std::string& job) {
    const std::string word = "job " + job;
    for (std::size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        const std::size_t after = at + word.size();
        if (after == line.size() || std::string_view(":( ").find(line[after]) != std::string::npos)
            return true;
    }
    return false;
}

// Whether `line` is the server's line that begins with job `job` of the job file `file`
// ("spoolhost: job ID (FILE)", or "spoolhost: job ID ("DOCUMENT", FILE)").
bool beginsWithJob(const std::string& whole, const std::string& job, const std::string& file) {
    const std::string_view line = ServerLog::text(whole);
    const std::string start = "spoolhost: job " + job + " (";
    if (!line.starts_with(start)) return false;
    if (file.empty()) return true;
    const std::size_t close = line.find(file + ")", start.size());
    if (close == std::string_view::npos) return false;
    // The file ends the parenthesis: right after it opens, or after the document's name.
    return close == start.size() || line.substr(close - 2, 2) == ", ";
}

// Whether `line` is the server's line about its own run (its start or its end): it says
// nothing of a job.
bool runLine(const std::string& line) {
    const std::string_view text = ServerLog::text(line);
    return text.starts_with("spoolhost: started (process ") ||
           text.starts_with("spoolhost: ended (process ");
}

}  // namespace

std::string_view ServerLog::text(std::string_view line) {
    // "YYYY-MM-DD HH:MM:SS", then any fraction of a second, then a blank.
    constexpr std::string_view kForm = "0000-00-00 00:00:00";
    if (line.size() <= kForm.size()) return line;
    for (std::size_t i = 0; i < kForm.size(); ++i)
        if ((kForm[i] == '0') != (line[i] >= '0' && line[i] <= '9') ||
            (kForm[i] != '0' && line[i] != kForm[i]))
            return line;
    const std::size_t blank = line.find(' ', kForm.size());
    return blank == std::string_view::npos ? line : line.substr(blank + 1);
}

ServerLog ServerLog::mark() {
    ServerLog log;
    const auto runtime = platform::runtimeFolder();
    if (!runtime) return log;
    log.m_path = *runtime / "spoolhost.log";
    std::error_code ec;
    const auto size = std::filesystem::file_size(log.m_path, ec);
    log.m_offset = ec ? 0 : size;
    return log;
}

std::vector<std::string> ServerLog::linesSince(std::size_t most, std::uintmax_t most_bytes) const {
    std::vector<std::string> lines;
    std::error_code ec;
    if (m_path.empty() || !std::filesystem::is_regular_file(m_path, ec)) return lines;
    const auto size = std::filesystem::file_size(m_path, ec);
    // Shorter than at the mark: a server started since began it afresh, and all of it is new.
    const std::uintmax_t from = size < m_offset ? 0 : m_offset;
    if (ec || size == from) return lines;
    std::ifstream in(m_path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(std::max(from, size - std::min(size, most_bytes))));
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        lines.push_back(std::move(line));
    }
    if (lines.size() > most)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(most));
    return lines;
}

std::vector<std::string> ServerLog::jobLinesSince(std::uint32_t job, std::size_t most,
                                                  const std::string& file,
                                                  std::uintmax_t most_bytes) const {
    constexpr std::string_view kServerJob = "spoolhost: job ";
    constexpr std::string_view kSpooled = " as spooler job ";
    const std::string ours = std::to_string(job);
    auto lines = linesSince(std::numeric_limits<std::size_t>::max(), most_bytes);
    // A line of the server that begins with another job, and does not name this one, is that
    // job's; so are the spooler's lines about the document it printed. One that begins with this
    // job's id and another file is another job's of the same id.
    const auto others = [&](const std::string& line) {
        const auto named = numberAfter(text(line), kServerJob);
        if (named && *named == ours) return !file.empty() && !beginsWithJob(line, ours, file);
        return named && !names(line, ours);
    };
    std::set<std::string> their_documents;
    for (const std::string& line : lines)
        if (const auto at = line.find(kSpooled); at != std::string::npos && others(line))
            if (const auto spooled = numberAfter(line.substr(at), kSpooled))
                their_documents.insert(*spooled);
    std::erase_if(lines, [&](const std::string& line) {
        const auto spooled = spoolerJob(line);
        return others(line) || runLine(line) || (spooled && their_documents.count(*spooled) != 0);
    });
    if (lines.size() > most)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(most));
    return lines;
}

std::optional<std::string> ServerLog::lastLineOf(std::uint32_t job, const std::string& file) const {
    constexpr std::string_view kServer = "spoolhost: ";
    const std::string ours = std::to_string(job);
    const auto lines = linesSince(200);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (beginsWithJob(*it, ours, file)) return std::string(text(*it).substr(kServer.size()));
    return std::nullopt;
}

// Quotes what the server logged since `log` was marked (with a `job`, none of the lines of the
// other jobs), or names the log to look in.
void quoteLog(const ServerLog& log, std::optional<std::uint32_t> job, const std::string& file) {
    if (log.path().empty()) return;
    const auto lines = job ? log.jobLinesSince(*job, 8, file) : log.linesSince(8);
    if (lines.empty()) {
        std::fprintf(stderr, "jobtool: the job server's log is %s\n", log.path().c_str());
        return;
    }
    std::fprintf(stderr, "jobtool: the job server's log (%s) says:\n", log.path().c_str());
    for (const std::string& line : lines) std::fprintf(stderr, "    %s\n", line.c_str());
}

}  // namespace jobtool
