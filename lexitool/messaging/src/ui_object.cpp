/*
 * Implements the object that owns the messaging windows' resource bundle, starts the wizard and
 * writes a text log. The constructor settles whether and where to log, and later log calls pass
 * through append, which does nothing once m_log_enabled is false. Init loads the bundle into
 * m_module, RunWizard makes it the current resource source while the runner works, and the
 * destructor frees it.
 */
#include "ui_object.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "platform/base/data_folders.h"
#include "platform/base/library.h"
#include "platform/resources/resources.h"
#include "platform/window/window.h"
#include "transport.h"

namespace {

// localtime_r fills a local structure, so no static buffer is shared with other callers.
std::string localTimeText(std::time_t when) {
    std::tm parts{};
    localtime_r(&when, &parts);
    char text[128] = {};
    std::strftime(text, sizeof text, "%c", &parts);
    return text;
}

// The first snprintf only measures, the second writes. For "%d" and 42 the length is 2, the buffer
// gets 3 bytes for the terminator, and the resize drops it again. The values go through C varargs,
// so each must match its conversion exactly.
std::string formatted(const char* format, auto... values) {
    const int length = std::snprintf(nullptr, 0, format, values...);
    if (length <= 0) return std::string();
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, values...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// "QMXRes.dll" and "lang/QMXRes" both name the bundle "QMXRes".
std::string bundleName(const char* file) {
    std::string name = std::filesystem::path(file).filename().string();
    // Cuts at the first dot, not the last, so "a.b.dll" gives "a".
    if (const auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    return name;
}

}  // namespace

// Whoever holds the object takes its first reference with AddRef.
WQMXMFCUI::WQMXMFCUI() : RefCounted(0) {
    DWORD disabled = 0;
    // Only a stored value of exactly 1 turns logging off; a missing value leaves it on.
    if (RegReadDwordValue(HKEY_LOCAL_MACHINE, kQmxSettingsKey, "DisableLog", &disabled) &&
        disabled == 1) {
        m_log_enabled = false;
        return;
    }
    chooseLogFile();
    if (!m_log_enabled) return;
    append("\r\n\r\n***************** New Log **************************\r\n\r\n");
    append("Start time: " + localTimeText(std::time(nullptr)) + "\r\n\r\n");
    append("Module: " + platform::executablePath().string() + "\r\n");
}

WQMXMFCUI::~WQMXMFCUI() {
    if (m_module != nullptr) platform::freeBundle(m_module);
}

void WQMXMFCUI::chooseLogFile() {
    const auto folder = platform::temporaryFolder();
    if (!folder || folder->string().size() >= kMaxPathBytes) {
        m_log_enabled = false;
        return;
    }
    const auto numbered = [&](int n) { return *folder / ("QMXLog" + std::to_string(n) + ".txt"); };
    // Stops at the first number whose file cannot be opened. If 0 and 1 exist and 2 does not, 2 is
    // used and the number after it is removed, so the next start stops there and the files are
    // used in rotation.
    int n = 0;
    while (n < kLogFileCount && std::ifstream(numbered(n)).is_open()) ++n;
    // When every file exists, n equals kLogFileCount and the remainder brings it back to 0.
    const int used = n % kLogFileCount;
    m_log_file = numbered(used);
    // The next number in turn, wrapping to 0, is cleared for the next start.
    std::error_code ignored;
    std::filesystem::remove(numbered((used + 1) % kLogFileCount), ignored);
}

void WQMXMFCUI::append(const std::string& text) const {
    if (!m_log_enabled) return;
    // Opened and closed for each piece of text, so no handle is held between calls. Binary mode
    // keeps the "\r\n" endings as given, and text is dropped silently when the file does not open.
    std::ofstream out(m_log_file, std::ios::binary | std::ios::app);
    if (!out) return;
    out << text;
    out.flush();
}

bool WQMXMFCUI::Init(const char* folder, const char* resource_library, std::int32_t, std::int32_t,
                     IQMXCore* core) {
    m_core = core;
    if (resource_library == nullptr || *resource_library == '\0') return true;
    // The two parts are joined without a separator, so the folder has to end in one. The path is
    // only stored, cut to fit with its terminator; the bundle itself is loaded by its bare name.
    const std::string path = std::string(folder ? folder : "") + resource_library;
    const std::size_t length = std::min<std::size_t>(path.size(), kMaxPathBytes - 1);
    path.copy(m_library_path, length);
    m_library_path[length] = '\0';
    const std::string name = bundleName(resource_library);
    // A bundle that is already loaded is kept on a second call. Init returns true even if none was
    // loaded, leaving m_module null.
    if (m_module == nullptr && platform::isBareBundleName(name)) {
        m_module = platform::loadBundle(name);
    }
    return true;
}

std::int32_t WQMXMFCUI::RunWizard(std::int32_t mode, std::int32_t* result,
                                  IQMX_UIService* service) {
    // Restores the previous resource source on every return. The early returns leave the caller's
    // result untouched.
    const ResourceHandleScope resources(m_module);
    if (service == nullptr) return kWizardNoService;
    if (m_wizard_runner == nullptr) return kWizardNotPrepared;
    return m_wizard_runner({service, m_message_data, m_module, GetActiveWindow(), m_observer, mode},
                           result);
}

bool WQMXMFCUI::IsInternetConnected(const char* url) {
    std::int32_t step = 0;
    DWORD error = 0;
    DWORD socket_error = 0;
    // The leading "::" selects the free function from transport.h instead of this method. The step
    // is logged as Reason: 1 for a file address, 2 when the HEAD request succeeds, 5 when a socket
    // was made but the connection failed.
    const bool connected = ::IsInternetConnected(url, &step, &error, &socket_error, false);
    WriteLog(formatted("In IsInternetConnected - strURL=%s, Return=%s, Reason=%u, Error:%u, "
                       "WSAError=%u",
                       url ? url : "", connected ? "true" : "false", static_cast<unsigned>(step),
                       static_cast<unsigned>(error), static_cast<unsigned>(socket_error))
                 .c_str());
    return connected;
}

void WQMXMFCUI::WriteLog(const char* text) {
    if (!m_log_enabled) return;
    append(localTimeText(std::time(nullptr)) + "   " + (text ? text : "") + "\r\n");
}

// The start time is given as seconds since the epoch plus milliseconds, and the format must take
// exactly one double. A start of 100 s and 250 ms seen at 102.75 s logs "2.500" with the default
// format.
void WQMXMFCUI::LogElapsedTime(std::int64_t seconds, std::int32_t milliseconds,
                               const char* format) {
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const double elapsed = now - (static_cast<double>(seconds) + milliseconds / 1000.0);
    WriteLog(formatted(format ? format : "%.3f", elapsed).c_str());
}
