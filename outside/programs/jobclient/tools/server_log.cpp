#include "server_log.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/base/paths.h"

namespace jobtool {
namespace {

// Only the end of a long log is read: a failure's lines are its last ones.
constexpr std::uintmax_t kMostBytes = 64 << 10;

}  // namespace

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

std::vector<std::string> ServerLog::linesSince(std::size_t most) const {
    std::vector<std::string> lines;
    std::error_code ec;
    if (m_path.empty() || !std::filesystem::is_regular_file(m_path, ec)) return lines;
    const auto size = std::filesystem::file_size(m_path, ec);
    if (ec || size <= m_offset) return lines;
    std::ifstream in(m_path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(std::max(m_offset, size - std::min(size, kMostBytes))));
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        lines.push_back(std::move(line));
    }
    if (lines.size() > most)
        lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(most));
    return lines;
}

std::optional<std::string> ServerLog::lastServerLine() const {
    constexpr std::string_view kServer = "spoolhost: ";
    const auto lines = linesSince(200);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->starts_with(kServer)) return it->substr(kServer.size());
    return std::nullopt;
}

}  // namespace jobtool
