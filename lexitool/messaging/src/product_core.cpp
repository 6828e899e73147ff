/*
 * Implements the core object of one product: it loads the product's module, policies, workflow and
 * storage, and answers the host, the UI service and the token replacer from them. Init must come
 * first, since it sets the base key and the folders that later calls build on. Texts are expanded
 * through m_replacer, whose questions come back to GetTokenValue. LaunchJOVEXE starts the download
 * program only with text identical to the verified parameters of the detail file. The object
 * deletes itself in Release.
 */
#include "product_core.h"

#include <chrono>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jov_param_handler.h"
#include "platform/base/checked_io.h"
#include "platform/base/library.h"
#include "platform/base/text.h"
#include "platform/protect/signature.h"
#include "system_functions.h"
#include "trackers.h"
#include "transport.h"

namespace {

// ProcessJOVCommand cuts the page's section with these same markers. LaunchJOVEXE compares the two
// texts byte for byte, so the markers must stay equal in both places.
constexpr const char* kParamsStart = "<jov_params";
constexpr const char* kParamsEnd = "</jov_params>";

bool sameName(const char* a, const char* b) { return platform::asciiEqualIgnoringCase(a, b); }

void withTrailingSlash(WStringEx& folder) {
    const std::string text = folder.c_str();
    if (text.empty() || text.back() != '/') folder += "/";
}

// Copies `text` with its terminator; the caller has checked that it fits.
void copyText(const WStringEx& text, char* buffer) {
    std::memcpy(buffer, text.c_str(), std::strlen(text.c_str()) + 1);
}

DWORD length(const WStringEx& text) { return static_cast<DWORD>(std::strlen(text.c_str())); }

}  // namespace

// Builds the chain that token questions travel: the replacer asks m_overrides, then this object,
// then m_plugins. An override therefore wins over the product's own value, and a plug-in is asked
// last.
WQMXCoreBase::WQMXCoreBase(IQMXCore* owner) : m_owner(owner) {
    m_replacer.SetProvider(&m_overrides);
    m_overrides.SetNext(this);
    SetNext(&m_plugins);
}

WQMXCoreBase::~WQMXCoreBase() = default;

// A setting stored as an empty text counts as missing, and so does every setting while m_settings
// is null.
WStringEx WQMXCoreBase::GetSetting(const char* name, const char* default_value) const {
    if (m_settings != nullptr) {
        const auto found = m_settings->find(name);
        if (found != m_settings->end() && !found->second.empty()) return found->second.c_str();
    }
    return default_value;
}

// --- initialisation ----------------------------------------------------------------------------

std::int32_t WQMXCoreBase::Init(const CoreStartValues& values, IQMX_UIBase* ui) {
    // The key and the language folder come before setFolders, which reads "DefaultLang" under the
    // key and replaces only an empty language folder. The module path then needs the finished
    // product folder.
    m_base_key = GetSetting("BaseRegistry", values.base_key);
    m_lang_folder = values.language_folder;
    m_ui = platform::com::ComPtr(ui);
    setFolders(values.product_folder, values.ui_resource_file);
    const WStringEx module_path = JoinFilePath(m_product_folder.c_str(), values.data_module_file);
    m_module.OpenEx(module_path.c_str(), m_base_key.c_str());
    return reload() ? 1 : 0;
}

void WQMXCoreBase::setFolders(const char* product_folder, const char* ui_resource_file) {
    if (product_folder != nullptr && *product_folder != '\0') {
        m_product_folder = product_folder;
    } else {
        m_product_folder = platform::executablePath().parent_path().string().c_str();
    }
    withTrailingSlash(m_product_folder);
    if (m_lang_folder.IsEmpty()) m_lang_folder = m_product_folder;
    withTrailingSlash(m_lang_folder);
    m_lang_code = RegReadStringValue(HKEY_LOCAL_MACHINE, m_base_key.c_str(), "DefaultLang");
    if (m_lang_code.IsEmpty()) m_lang_code = "EN";
    if (m_ui) m_ui->Init(m_lang_folder.c_str(), ui_resource_file, 0, 0, m_owner);
}

// Stops at the first failure, so workflow, storage and plug-ins are set up only after module and
// policies have loaded. The workflow is created before setUpStorage, which skips a missing one;
// the plug-ins need the loaded module's product code.
bool WQMXCoreBase::reload() {
    DWORD total = 0;
    RegReadDwordValue(HKEY_CURRENT_USER, m_base_key.c_str(), "totallaunchcount", &total);
    m_total_launch_count = total;
    if (!m_module.Load()) return false;
    if (!setUpPolicyFolders()) return false;
    m_workflow = std::make_unique<VTRQMX::WMessageWorkflow>();
    setUpStorage();
    m_plugins.Setup(m_base_key.c_str(), m_product_folder.c_str(),
                    m_module.GetProductCode().c_str());
    return true;
}

// Runs at load and again from SetLanguage, which stores the new code first, so that a path holding
// the LangCode token expands with the new language.
void WQMXCoreBase::setUpStorage() {
    m_storage.Init(m_base_key.c_str(), m_replacer);
    if (m_workflow) m_workflow->SetFolder(m_storage.FindWorkflowFolder().c_str());
}

// Machine and user policies use the same folder name beneath two data folders. Without a
// "PolicyFolder" value a default path applies; a configured name gets a trailing slash. Both may
// hold tokens: with a SourceID of 12, "Rules/<SourceID>" becomes "Rules/12/".
bool WQMXCoreBase::setUpPolicyFolders() {
    m_policy.SetProductFolder(m_product_folder.c_str());
    const WStringEx name =
        RegReadStringValue(HKEY_LOCAL_MACHINE, m_base_key.c_str(), "PolicyFolder");
    const auto policyFolder = [&](const char* data_folder) {
        if (name.IsEmpty()) {
            return m_replacer.Expand(
                (WStringEx(data_folder) + "/Veltrane/Messages/<SourceID>").c_str());
        }
        WStringEx folder = JoinFilePath(data_folder, name.c_str());
        withTrailingSlash(folder);
        return m_replacer.Expand(folder.c_str());
    };
    char common[kMaxPathBytes] = {};
    GetCommonAppDataFolder(common);
    char user[kMaxPathBytes] = {};
    DWORD user_size = kMaxPathBytes;
    if (!GetUserAppDataFolder(user, &user_size)) user[0] = '\0';
    m_policy.SetMachineFolder(policyFolder(common).c_str());
    m_policy.SetUserFolder(policyFolder(user).c_str());
    return m_policy.LoadAll();
}

// --- IQMXCore ----------------------------------------------------------------------------------

std::int32_t WQMXCoreBase::ProcessTrigger(std::int32_t event, const char* product) {
    const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    if ((product == nullptr && event == 0) || (product != nullptr && event == 2)) {
        // Stops at 4294967295 instead of wrapping to 0.
        if (m_total_launch_count < std::numeric_limits<std::uint32_t>::max()) {
            ++m_total_launch_count;
        }
        RegWriteDwordValue(HKEY_CURRENT_USER, m_base_key.c_str(), "totallaunchcount",
                           m_total_launch_count);
    }
    if (m_ui != nullptr) {
        // The start time is passed in two parts, seconds and milliseconds: 1234567 ms becomes 1234
        // and 567.
        m_ui->LogElapsedTime(start / 1000, static_cast<std::int32_t>(start % 1000),
                             "IP_UI elapsed time: %.3f seconds");
    }
    return 0;
}

std::int32_t WQMXCoreBase::RunWizard(std::int32_t mode, const char*) {
    // 2 is preset, so a UI that leaves the result alone, or no UI at all, gives 6. The UI's own
    // answer is returned only when it sets another result.
    std::int32_t result = 2;
    const std::int32_t answer = m_ui != nullptr ? m_ui->RunWizard(mode, &result, this) : 0;
    return result == 2 ? 6 : answer;
}

std::int32_t WQMXCoreBase::ExpandTokens(char* buffer, DWORD* size, const char*) {
    return buffer != nullptr && size != nullptr && m_replacer.ExpandInBuffer(buffer, size) ? 1 : 0;
}

std::int32_t WQMXCoreBase::SetStatusKind(std::int32_t value, const char*) {
    m_status_kind = value;
    return 0;
}

std::int32_t WQMXCoreBase::SetLanguage(const char* code) {
    m_lang_code = code;
    setUpStorage();
    return 0;
}

std::int32_t WQMXCoreBase::SetHostValue(std::int32_t value, const char*) {
    m_host_value = value;
    return 0;
}

std::int32_t WQMXCoreBase::SetProductDisplayName(const char* text, const char*) {
    m_display_name = text;
    return 0;
}

std::int32_t WQMXCoreBase::TrackFeatureUsage(const char* feature) {
    WFeatureTracker tracker;
    tracker.SetRootKey(GetSetting("FeatureTrackRegistry", m_base_key.c_str()).c_str());
    tracker.TrackFeature(feature);
    return 0;
}

bool WQMXCoreBase::GetPolicyValue(const char* name, char* buffer, DWORD* size) {
    return m_policy.GetValue(name, buffer, size);
}

bool WQMXCoreBase::SetPolicyValue(const char* name, const char* value, bool flag) {
    return m_policy.SetValue(name, value, flag);
}

bool WQMXCoreBase::GetProductValue(const char* key, char* buffer, DWORD* size) {
    return m_module.GetValueToBuffer(key, buffer, size);
}

// Ends the object's life: it must have been created with new, and no caller may use it afterwards.
void WQMXCoreBase::Release(std::int32_t) {
    m_ui.reset();
    m_workflow.reset();
    delete this;
}

// --- IQMX_UIService ----------------------------------------------------------------------------

std::int32_t WQMXCoreBase::GetProductFolder(char* buffer, DWORD* size) {
    if (size == nullptr) return kCoreBufferTooSmall;
    const DWORD needed = length(m_product_folder);
    const bool fits = buffer != nullptr && *size > needed;
    if (fits) copyText(m_product_folder, buffer);
    *size = needed;
    return fits ? 0 : kCoreBufferTooSmall;
}

// Unlike GetProductFolder, the reported size counts the terminator: "/opt/app/" reports 10,
// exactly the buffer needed.
std::int32_t WQMXCoreBase::GetLangPath(char* buffer, DWORD* size) {
    if (size == nullptr) return kCoreBufferTooSmall;
    const DWORD needed = length(m_lang_folder) + 1;
    const bool fits = buffer != nullptr && *size >= needed;
    if (fits) copyText(m_lang_folder, buffer);
    *size = needed;
    return fits ? 0 : kCoreBufferTooSmall;
}

// Reports the bare length after a copy, but the length plus terminator when the buffer is missing
// or too small. A key of 8 characters gives 8 or 9.
std::int32_t WQMXCoreBase::GetBaseRegistry(char* buffer, DWORD* size) {
    if (size == nullptr) return kCoreBufferTooSmall;
    const DWORD needed = length(m_base_key);
    if (buffer != nullptr && *size >= needed + 1) {
        copyText(m_base_key, buffer);
        *size = needed;
        return 0;
    }
    *size = needed + 1;
    return kCoreBufferTooSmall;
}

// Gives the number UpdateLaunches would store next, without writing it: a stored 4 gives 5, no
// stored value gives 1.
DWORD WQMXCoreBase::GetLaunchNumber() {
    DWORD launches = 0;
    RegReadDwordValue(HKEY_CURRENT_USER, m_base_key.c_str(), "Launches", &launches);
    return launches + 1;
}

// A reset writes 0 without reading the old count, after which GetLaunchNumber gives 1.
bool WQMXCoreBase::UpdateLaunches(bool reset) {
    DWORD launches = 0;
    if (!reset) RegReadDwordValue(HKEY_CURRENT_USER, m_base_key.c_str(), "Launches", &launches);
    return RegWriteDwordValue(HKEY_CURRENT_USER, m_base_key.c_str(), "Launches",
                              reset ? 0 : launches + 1);
}

bool WQMXCoreBase::SetServerDataValue(const char* name, const char* value) {
    // The leading :: is needed: the member of the same name would otherwise hide the free
    // function.
    return ::SetServerDataValue(m_base_key.c_str(), name, value);
}

void WQMXCoreBase::WriteLog(const char* text) {
    if (m_ui != nullptr) m_ui->WriteLog(text);
}

bool WQMXCoreBase::GetProductDisplayName(char* buffer, DWORD* size) {
    if (size == nullptr) return false;
    const DWORD needed = length(m_display_name);
    // An empty name counts as a failure even when the buffer has room; the size is then 0.
    const bool fits = buffer != nullptr && *size > needed && needed > 0;
    if (fits) copyText(m_display_name, buffer);
    *size = needed;
    return fits;
}

// A signature file holds a few dozen bytes; anything much larger is not one.
constexpr std::uint64_t kMaxSignatureFileBytes = 64 * 1024;

// Reads the download parameters from the detail file itself and returns them once the signature in
// the file beside it (same name plus ".sig") verifies. Each failed step writes a log line and
// gives no value.
std::optional<std::string> WQMXCoreBase::signedParameters(const char* detail_file) {
    const WStringEx key_file =
        RegReadStringValue(HKEY_LOCAL_MACHINE, m_base_key.c_str(), kUpdatePublicKeyValue);
    if (key_file.IsEmpty()) {
        WriteLog("LaunchJOVEXE: no update public key is set; nothing started");
        return std::nullopt;
    }
    char* section = nullptr;
    DWORD size = 0;
    if (detail_file == nullptr ||
        !ReadFileSection(detail_file, kParamsStart, kParamsEnd, &section, &size) ||
        size >= kMaxDetailFileBytes) {
        WriteLog("LaunchJOVEXE: the detail file cannot be read; nothing started");
        return std::nullopt;
    }
    std::vector<char> text(static_cast<std::size_t>(size) + 1, '\0');
    section = text.data();
    // The second pass is told the buffer's size with its terminator byte, and size afterwards
    // counts the terminator too: 300 bytes of text give 301, hence the size - 1 below.
    size += 1;
    if (!ReadFileSection(detail_file, kParamsStart, kParamsEnd, &section, &size)) {
        WriteLog("LaunchJOVEXE: the detail file holds no download parameters; nothing started");
        return std::nullopt;
    }
    // The server chooses where the exchange stores files: what stands at the signature's path may
    // be a folder or anything else, and is read only when it is a small regular file.
    const auto signature_text =
        platform::readInputFile(std::string(detail_file) + ".sig", kMaxSignatureFileBytes);
    if (!signature_text) {
        WriteLog(("LaunchJOVEXE: no signature: " + signature_text.error() + "; nothing started")
                     .c_str());
        return std::nullopt;
    }
    const std::vector<std::uint8_t> signature(signature_text->begin(), signature_text->end());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(section);
    // The signature covers the section's text alone, without the terminator or the rest of the
    // file.
    if (!platform::protect::verifyEd25519({bytes, size - 1}, signature, key_file.c_str())) {
        WriteLog("LaunchJOVEXE: the download parameters carry no valid signature; nothing started");
        return std::nullopt;
    }
    return std::string(section, size - 1);
}

// Passes a series of gates, each of which can end the call: signed parameters, an identical
// element, a written parameter file and a command line that is not empty.
void WQMXCoreBase::LaunchJOVEXE(const char* element, std::int32_t element_length,
                                const char* detail_file, bool silent) {
    if (element == nullptr || element_length < 0) return;
    const auto signed_text = signedParameters(detail_file);
    if (!signed_text) return;
    // Only the signed text runs: the element must be exactly the signed parameters (a length
    // that counts the terminator is the same text).
    const std::size_t text_length = ::strnlen(element, static_cast<std::size_t>(element_length));
    // With a length of 301 whose last byte is the terminator, text_length is 300 and the texts can
    // still match.
    if (std::string_view(element, text_length) != *signed_text) {
        WriteLog("LaunchJOVEXE: the parameters differ from the signed ones; nothing started");
        return;
    }
    VTRQMX::CJovParamHandler handler;
    if (!handler.ProcessJOVElement(m_base_key.c_str(), m_ui.get(), m_replacer, m_workflow.get(),
                                   element, element_length, detail_file, silent) ||
        !handler.WriteParamFile()) {
        return;
    }
    const WStringEx command_line = handler.GetCommandLine();
    if (command_line.IsEmpty()) return;
    char folder[255] = {};
    DWORD folder_size = sizeof folder;
    GetProductFolder(folder, &folder_size);
    WriteLog((WStringEx("Before LaunchJOVEXE ") + folder + " params: " + command_line).c_str());
    // The joined command line serves the log and the test above; the program receives its
    // arguments separately.
    LaunchDownloadProgram(folder, handler.GetArguments(), false);
}

bool WQMXCoreBase::IsResourceCenterDue(std::int32_t mode) {
    // A set lowest bit in the mode value rules the resource center out before its schedule is
    // touched.
    if ((GetAppModeValue() & 1u) != 0) return false;
    auto& schedule = m_module.GetResourceCenterSchedule();
    if (!schedule.IsInitialised()) {
        m_module.InitResourceCenterSchedule(GetSetting("ResourceCenterRegistry", "").c_str());
    }
    return schedule.EvaluateScheduleTrigger(1, mode);
}

std::uint32_t WQMXCoreBase::GetAppModeValue() { return m_module.GetAppModeValue(m_status_kind); }

// --- token values ------------------------------------------------------------------------------

bool WQMXCoreBase::GetTokenValue(const char* name, WStringEx& value) {
    // Cleared first, so a known name without a value gives an empty text. It still returns true,
    // which ends the chain: only a null name or one not listed here goes on to the plug-ins.
    value.Empty();
    if (name == nullptr) return AskNext(name, value);
    if (sameName(name, "ProductTitle")) {
        value = m_display_name;
    } else if (sameName(name, "LC")) {
        value = std::to_string(GetLaunchNumber()).c_str();
    } else if (sameName(name, "SVRCKS")) {
        value = GetServerDataString(m_base_key.c_str());
    } else if (sameName(name, "LangPath")) {
        value = m_lang_folder;
    } else if (sameName(name, "LangCode")) {
        value = m_lang_code;
    } else if (sameName(name, "SourceID")) {
        if (!m_base_key.IsEmpty()) {
            value = RegReadStringValue(HKEY_LOCAL_MACHINE, m_base_key.c_str(), "SourceID");
        }
    } else if (sameName(name, "IsProduct")) {
        // SetHostValue decides this: 0 gives "1", any other value gives "0".
        value = m_host_value == 0 ? "1" : "0";
    } else if (sameName(name, "Version")) {
        value = RegReadStringValue(HKEY_LOCAL_MACHINE, m_base_key.c_str(), "version");
    } else if (sameName(name, "TotalLaunchCount")) {
        value = std::to_string(m_total_launch_count).c_str();
    } else {
        return AskNext(name, value);
    }
    return true;
}
