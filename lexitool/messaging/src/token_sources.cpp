/*
 * Answers token names with texts, either from values set by the host or from loaded plug-in
 * modules. The override object compares the name with a fixed set and passes whatever it cannot
 * answer to AskNext; the plug-in object ends the search, since it returns true even for an unknown
 * name. Setup must come before the first query, because that query loads the modules and the
 * registry is not read again. After that, each name goes through the modules in load order until
 * one gives a positive result.
 */
#include "token_sources.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "system_functions.h"

namespace {

bool sameName(const char* a, const char* b) { return platform::asciiEqualIgnoringCase(a, b); }

// A plug-in names a file of the product folder itself, never a path.
bool isPlainFileName(std::string_view name) {
    // The empty test also drops values that could not be read as text, which RegReadStringValue
    // returns as empty.
    return !name.empty() && name.find('/') == std::string_view::npos &&
           name.find("..") == std::string_view::npos;
}

}  // namespace

// --- override values ---------------------------------------------------------------------------

WOverideData& WOverideData::operator=(const WOverideData& other) {
    // The defaulted copy constructor differs from this operator in that it copies m_enabled too. A
    // new member has to be added to the list below by hand.
    if (this == &other) return *this;
    const bool enabled = m_enabled;
    WTokenValueProvider::operator=(other);
    m_lang_code = other.m_lang_code;
    m_source_id = other.m_source_id;
    m_product_title = other.m_product_title;
    m_country_code = other.m_country_code;
    m_ip_address = other.m_ip_address;
    m_total_launch_count = other.m_total_launch_count;
    m_product_flag = other.m_product_flag;
    m_enabled = enabled;
    return *this;
}

bool WOverideData::GetTokenValue(const char* name, WStringEx& value) {
    value.Empty();
    if (!m_enabled || name == nullptr) return AskNext(name, value);
    const auto answer = [&](const WStringEx& text) {
        // An empty override counts as not set and leaves the question to the next source.
        if (text.IsEmpty()) return AskNext(name, value);
        value = text;
        return true;
    };
    if (sameName(name, "LangCode")) return answer(m_lang_code);
    if (sameName(name, "SourceID")) return answer(m_source_id);
    if (sameName(name, "ProductTitle")) return answer(m_product_title);
    if (sameName(name, "TotalLaunchCount")) {
        // -1 marks the count as not set, so a count of 0 is still answered, as "0".
        if (m_total_launch_count == -1) return AskNext(name, value);
        value = std::to_string(m_total_launch_count).c_str();
        return true;
    }
    // This flag has no unset state: an enabled object always answers it, with "1" unless the host
    // changed it.
    if (sameName(name, "IsProduct")) {
        value = m_product_flag ? "1" : "0";
        return true;
    }
    return AskNext(name, value);
}

// --- token plug-ins ----------------------------------------------------------------------------

CQMXPlugIn::~CQMXPlugIn() {
    while (!m_modules.empty()) m_modules.pop_back();
}

// Only stores the texts; calling it after the plug-ins were loaded does not load them again.
bool CQMXPlugIn::Setup(const char* base_key, const char* product_folder, const char* context) {
    m_key = JoinRegistryKey(base_key, kTokenPlugInsKey);
    m_folder = product_folder;
    m_context = context;
    return true;
}

void CQMXPlugIn::LoadPlugIns() {
    if (m_loaded) return;
    // Set before the key is opened, so a missing key is not tried again at each query.
    m_loaded = true;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return;
    }
    const platform::registry::UniqueKey key(opened);
    for (DWORD index = 0;; ++index) {
        char name[kMaxPathBytes + 1] = {};
        // Reset on every pass, because the call replaces it with the length of the name it found.
        DWORD name_size = kMaxPathBytes;
        if (RegEnumValueA(opened, index, name, &name_size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        if (!platform::asciiStartsWithIgnoringCase(name, kPlugInValuePrefix)) continue;
        const WStringEx file = RegReadStringValue(opened, name);
        if (!isPlainFileName(file.c_str())) continue;
        const WStringEx path = JoinFilePath(m_folder.c_str(), file.c_str());
        if (path.IsEmpty()) continue;
        std::error_code error;
        // A module that does not open is skipped and the rest still load; the error_code form
        // keeps absolute from throwing.
        if (auto module = platform::Library::open(std::filesystem::absolute(path.c_str(), error))) {
            m_modules.push_back(std::move(*module));
        }
    }
}

int CQMXPlugIn::QueryPlugIns(const char* context, const char* name, char* buffer,
                             std::int32_t* size) {
    LoadPlugIns();
    if (buffer == nullptr || size == nullptr || *size <= 0) return 0;
    int result = 0;
    for (const auto& module : m_modules) {
        const auto function = reinterpret_cast<PlugInTokenFunction>(module.symbol("GetTokenValue"));
        if (function == nullptr) continue;
        const std::int32_t capacity = *size;
        // Each module gets a fresh zeroed buffer, so nothing left by one that declined reaches the
        // next. The extra byte keeps the text terminated when all of the capacity is used.
        std::string work(static_cast<std::size_t>(capacity) + 1, '\0');
        std::int32_t work_size = capacity;
        result = function(context, name, work.data(), &work_size);
        if (result > 0) {
            // A value that fills the whole capacity has no terminator of its own.
            const std::size_t length =
                ::strnlen(work.data(), static_cast<std::size_t>(capacity) - 1);
            // With a capacity of 260, at most 259 bytes are copied and the NUL lands at index 259
            // at the latest.
            std::memcpy(buffer, work.data(), length);
            buffer[length] = '\0';
            break;
        }
    }
    return result;
}

bool CQMXPlugIn::GetTokenValue(const char* name, WStringEx& value) {
    value.Empty();
    char buffer[kPlugInValueBytes] = {};
    std::int32_t size = kPlugInValueBytes;
    // The result can be ignored: without a positive answer the buffer stays zeroed and the value
    // becomes empty.
    QueryPlugIns(m_context.c_str(), name, buffer, &size);
    value = buffer;
    return true;
}
