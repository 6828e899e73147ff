/*
 * Reads and writes string settings under a registry key and, when those settings ask for it,
 * provides a log that appends formatted entries to a file. The log is created with only a file
 * name; the file itself is opened by the first write. One mutex covers naming, opening and
 * writing, so entries from different threads do not mix.
 */
#include "event_log.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/base/tick.h"
#include "platform/kernel/file.h"

namespace spoolhost {

RegistryPropertiesAccessor::RegistryPropertiesAccessor(HKEY root, std::string basePath)
    : m_root(root), m_base_path(std::move(basePath)) {}

// Closes the previous key first, so after a failed open the accessor holds none and read and write
// return false. A base ending in a backslash and a subkey starting with one still join with a
// single backslash.
bool RegistryPropertiesAccessor::open(const char* subkey) {
    close();
    std::string path = m_base_path;
    while (!path.empty() && path.back() == '\\') path.pop_back();
    std::string_view rest = subkey != nullptr ? subkey : "";
    while (!rest.empty() && rest.front() == '\\') rest.remove_prefix(1);
    path += '\\';
    path += rest;
    HKEY key = nullptr;
    if (RegCreateKeyExA(m_root, path.c_str(), 0, nullptr, 0, 0x2001F, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    m_key.reset(key);
    return true;
}

void RegistryPropertiesAccessor::close() { m_key.reset(); }

bool RegistryPropertiesAccessor::read(const char* name, std::string& text) {
    if (!m_key) return false;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(m_key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    if (type != REG_SZ) return true;
    std::string value(size, '\0');
    // The size came from the first query; if the value has grown since, this call fails and `text`
    // stays as it was.
    if (RegQueryValueExA(m_key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()),
                         &size) != ERROR_SUCCESS)
        return false;
    value.resize(std::min<std::size_t>(size, value.size()));
    // The stored size normally counts the terminator: "ON" arrives as 3 bytes and is cut to 2
    // characters. Data without a terminator is taken whole.
    text = value.substr(0, value.find('\0'));
    return true;
}

bool RegistryPropertiesAccessor::write(const char* name, const char* text) {
    if (!m_key) return false;
    const std::string value = text != nullptr ? text : "";
    // The extra byte stores the terminating null, which REG_SZ data should include.
    return RegSetValueExA(m_key.get(), name, 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

int CEventLoggingToFile::setFileName(const char* name) {
    const std::lock_guard guard(m_lock);
    if (m_file) return 0;
    m_file_name = name != nullptr ? name : "";
    return 1;
}

int CEventLoggingToFile::write(const char* format, ...) {
    const std::lock_guard guard(m_lock);
    // A failed open leaves m_file empty, so the next entry tries again. CREATE_ALWAYS discards the
    // contents of an existing file.
    if (!m_file && !m_file_name.empty()) {
        HANDLE file =
            CreateFileA(m_file_name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) m_file.reset(file);
    }
    if (!m_file) return 0;

    va_list arguments;
    va_start(arguments, format);
    const int formatted = std::vsnprintf(m_message, sizeof m_message, format, arguments);
    va_end(arguments);
    if (formatted > 0) {
        // vsnprintf returns the untruncated length: a 5000-character message fills the 4096-byte
        // buffer with 4095 characters, and only those may be written.
        const auto length = static_cast<DWORD>(
            std::min<std::size_t>(static_cast<std::size_t>(formatted), sizeof m_message - 1));
        char header[64];
        const int header_length =
            std::snprintf(header, sizeof header, "ThreadID:%08x ProcID:%08x Tick:%08X--------\r\n",
                          GetCurrentThreadId(), GetCurrentProcessId(), GetTickCount());
        const auto header_bytes = static_cast<DWORD>(
            std::min<std::size_t>(static_cast<std::size_t>(header_length), sizeof header - 1));
        WriteFile(m_file.get(), header, header_bytes, nullptr, nullptr);
        WriteFile(m_file.get(), m_message, length, nullptr, nullptr);
        m_written_since_flush += header_bytes + length;
    }
    // Flushes once more than 1,048,576 bytes, headers included, have gathered since the last
    // flush.
    if (m_written_since_flush > kFlushAfter) {
        FlushFileBuffers(m_file.get());
        m_written_since_flush = 0;
    }
    return 0;
}

std::unique_ptr<IEventLogging> openEventLog(IDataPropertiesAccessor& settings) {
    if (!settings.open("PrintLogging")) return nullptr;
    std::string file_name;
    std::string activate;
    // Results are ignored because a missing value leaves its string empty, and an empty "Activate"
    // means no log.
    settings.read("Filename", file_name);
    settings.read("Activate", activate);
    settings.close();
    // The unsigned char parameter matters: toupper is undefined for negative values other than
    // EOF.
    std::transform(activate.begin(), activate.end(), activate.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (activate != "ON") return nullptr;
    auto log = std::make_unique<CEventLoggingToFile>();
    // Cannot be refused, as a new log has no open file. With an empty name the log exists but
    // writes nothing.
    log->setFileName(file_name.c_str());
    return log;
}

}  // namespace spoolhost
