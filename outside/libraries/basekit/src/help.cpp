// Module set-up, the help folder and the standard help requests.
#include <cstring>
#include <mutex>
#include <string>

#include "basekit/help_requests.h"
#include "foundation/basekit.h"
#include "platform/resources/resources.h"
#include "platform/window/help_info.h"

namespace {

// Keeps the process's help requests in a queue in memory and builds the path of the help folder.
// The two UTL handlers check their pointers, then hand a request to record, which appends it under
// the mutex; takeHelpRequests empties the queue under the same mutex. A call that fails its checks
// returns FALSE and queues nothing.
std::mutex g_requests_mutex;
std::vector<basekit::HelpRequest> g_requests;

void record(basekit::HelpRequest request) {
    const std::lock_guard lock(g_requests_mutex);
    g_requests.push_back(std::move(request));
}

}  // namespace

namespace basekit {

std::vector<HelpRequest> takeHelpRequests() {
    const std::lock_guard lock(g_requests_mutex);
    // Moves the queue out and leaves an empty one, so a second call straight after returns
    // nothing.
    return std::exchange(g_requests, {});
}

}  // namespace basekit

void BaseKitInitModule() {}

BOOL INIGetHelpFileDir(char* buffer, int size) {
    if (buffer == nullptr || size <= 0) return FALSE;
    // Cleared before the later checks, so those failures leave an empty string.
    buffer[0] = '\0';
    const std::filesystem::path data = platform::dataFolder();
    if (data.empty()) return FALSE;
    const std::string folder = (data / "help").string() + "/";
    // A cut path would name another folder: too small a buffer gets nothing.
    if (folder.size() + 1 > static_cast<std::size_t>(size)) return FALSE;
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return TRUE;
}

BOOL UTLStandardHelp(HINSTANCE, const char* help_file, WPARAM, LPARAM lparam, UINT dialog_id) {
    const auto* info = reinterpret_cast<const HELPINFO*>(lparam);
    // The size is checked before iCtrlId is read below.
    if (help_file == nullptr || info == nullptr || info->cbSize < sizeof(HELPINFO)) return FALSE;
    record({"help", help_file, dialog_id, info->iCtrlId});
    return TRUE;
}

BOOL UTLStandardContextMenu(HINSTANCE, const char* help_file, WPARAM wparam, LPARAM,
                            UINT dialog_id) {
    const auto clicked = reinterpret_cast<HWND>(wparam);
    if (help_file == nullptr || clicked == nullptr) return FALSE;
    record({"context menu", help_file, dialog_id, GetDlgCtrlID(clicked)});
    return TRUE;
}
