#pragma once
// The log of the job servers jobtool starts: spoolhost.log in the runtime folder, to which each
// server's standard output and error are appended. A mark taken before a command lets jobtool
// quote what the server wrote since: why a job failed, where a document went.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jobtool {

class ServerLog {
public:
    // Only the end of a long log is read unless asked: a failure's lines are its last ones.
    static constexpr std::uintmax_t kMostBytes = 64 << 10;

    // The log's path and its end now; an empty path without a runtime folder.
    static ServerLog mark();
    // What a line of the log says: the line past the local time that begins it
    // ("2026-12-17 13:20:05.123 "), or the whole line when it begins with none.
    static std::string_view text(std::string_view line);

    const std::filesystem::path& path() const { return m_path; }
    // The lines written since the mark (the last `most` of them, from its last `most_bytes`
    // bytes), without their ends.
    std::vector<std::string> linesSince(std::size_t most,
                                        std::uintmax_t most_bytes = kMostBytes) const;
    // The lines written since the mark that may be about job `job` of the job file `file` (the
    // last `most` of them, from the log's last `most_bytes` bytes): the lines of the other jobs
    // that ended meanwhile (another job of the same id among them, when `file` is given: the
    // server names a job by its id and its file), the spooler's lines about their documents, and
    // the servers' lines about their own start and end are left out.
    std::vector<std::string> jobLinesSince(std::uint32_t job, std::size_t most,
                                           const std::string& file = {},
                                           std::uintmax_t most_bytes = kMostBytes) const;
    // The server's last line since the mark that names job `job` of the job file `file` as its
    // own ("spoolhost: job ID (FILE)...", or with its document's name before the file), without
    // its time and its "spoolhost: ".
    std::optional<std::string> lastLineOf(std::uint32_t job, const std::string& file) const;

private:
    std::filesystem::path m_path;
    std::uintmax_t m_offset = 0;
};

// Quotes on standard error what the server logged since `log` was marked (with a `job`, none of
// the lines of the other jobs; with its `file` too, none of another job of its id), or names the
// log to look in.
void quoteLog(const ServerLog& log, std::optional<std::uint32_t> job = std::nullopt,
              const std::string& file = {});

}  // namespace jobtool
