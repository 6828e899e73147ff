/*
 * Carries out page commands by handing them to the UI service and the platform once what the page
 * supplied has been checked. Each command takes its input from the parsed QMXCommand, and a false
 * return means that nothing was started. The service may be null: logging is then skipped, an
 * address is opened with its tokens unexpanded, and the download command ends without a launch.
 */
#include "page_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/kernel/process.h"
#include "transport.h"

namespace VTRQMX {

namespace {

constexpr DWORD kExpandBufferBytes = 1024;

void writeLog(IQMX_UIService* service, const std::string& line) {
    if (service != nullptr) service->WriteLog(line.c_str());
}

}  // namespace

// With neither mark present the whole address stays; "page.htm?id=7#top" becomes "page.htm".
std::string UrlForLog(std::string_view url) {
    return std::string(url.substr(0, url.find_first_of("?#")));
}

bool RunFullBrowse(const QMXCommand& command, IQMX_UIService* service) {
    const auto found = command.parameters.find("url");
    if (found == command.parameters.end() || found->second.empty()) return false;
    std::vector<char> buffer(kExpandBufferBytes, '\0');
    // At most 1023 bytes are taken, so the zero-filled buffer keeps a terminator after the copy.
    if (found->second.size() >= buffer.size()) return false;
    std::memcpy(buffer.data(), found->second.data(), found->second.size());
    if (service != nullptr) {
        DWORD size = kExpandBufferBytes;
        service->ExpandTokens(buffer.data(), &size, nullptr);
    }
    const std::string url(buffer.data());
    const auto opened = platform::openUrl(url);
    writeLog(service, "FullBrowse - URL:" + UrlForLog(url) + (opened ? "" : " - refused"));
    return static_cast<bool>(opened);
}

bool ProcessJOVCommand(const QMXCommand& command, std::string_view page_url,
                       const CPageTrust& trust, IQMX_UIService* service) {
    writeLog(service, "Calling Process JOV Command -URL: " + UrlForLog(command.source_url) +
                          " - Params: " + command.query);
    const std::string_view url = command.source_url.empty() ? page_url : command.source_url;
    const auto file = trust.LocalFileBeneath(url);
    if (!file) {
        writeLog(service,
                 "ProcessJOVCommand - refused, not a local page of the product: " + UrlForLog(url));
        return false;
    }
    const std::string path = file->string();
    char* section = nullptr;
    // The first pass uses a null section and no markers; its size result dimensions the buffer for
    // the second.
    DWORD size = 0;
    if (!ReadFileSection(path.c_str(), nullptr, nullptr, &section, &size)) {
        // Saved before the formatting and logging calls below, which may change errno.
        const int error = errno;
        char line[1536];
        std::snprintf(line, sizeof line,
                      "ProcessJOVCommand - Could not open details file at: %s ErrorMessage is %s "
                      "Cause is %d OsError is %d",
                      path.c_str(), std::generic_category().message(error).c_str(), 1, error);
        writeLog(service, line);
        return false;
    }
    if (size >= kMaxDetailFileBytes) {
        writeLog(service, "ProcessJOVCommand - details file too large: " + path);
        return false;
    }
    // One byte beyond the file's size leaves room for the terminator.
    std::vector<char> text(std::size_t(size) + 1, '\0');
    section = text.data();
    DWORD capacity = size + 1;
    if (!ReadFileSection(path.c_str(), "<jov_params", "</jov_params>", &section, &capacity)) {
        return false;  // a page without download parameters is ignored
    }
    if (service != nullptr) {
        service->LaunchJOVEXE(section, std::int32_t(capacity), path.c_str(), false);
    }
    // True says only that the service was asked: it makes its own checks and may still start
    // nothing.
    return service != nullptr;
}

}  // namespace VTRQMX
