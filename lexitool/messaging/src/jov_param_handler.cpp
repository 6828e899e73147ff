/*
 * Turns a message's jov_params element into a parameter file on disk and builds the arguments that
 * name it. ProcessJOVElement stores its inputs, repairs the element text, derives a job name and
 * clears the place for the file; WriteParamFile then parses the repaired text, fills in attributes
 * and saves it; GetArguments and GetCommandLine answer once the file exists. The steps pass their
 * results on through members, so on a new object WriteParamFile returns false until a job folder
 * has been prepared.
 */
#include "jov_param_handler.h"

#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/text.h"

namespace {

// Compares plain ASCII ranges, so the result does not depend on the locale and a byte of a
// multi-byte UTF-8 character ends a name.
bool isNameChar(char ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
           ch == '_' || ch == '-' || ch == '.' || ch == ':';
}

// True when the "&" at `at` starts a character or entity reference: "&name;", "&#digits;" or
// "&#xhex;".
bool startsReference(const std::string& text, std::size_t at) {
    // For "&#x41;" the digits start at offset 3 and the scan stops at the ";" at offset 5, so it
    // counts. "&#x;" fails for want of a digit, and "&b=1" fails because the name ends at "="
    // instead of ";".
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex) ++i;
        const std::size_t digits = i;
        while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i]))
                                       : std::isdigit(static_cast<unsigned char>(text[i])))) {
            ++i;
        }
        return i > digits && i < text.size() && text[i] == ';';
    }
    const std::size_t start = i;
    while (i < text.size() && isNameChar(text[i])) ++i;
    return i > start && i < text.size() && text[i] == ';';
}

// The value has to stay exactly one level of the path it is joined into, so separators and the two
// relative names are refused along with an empty value.
bool isPlainFolderName(const WStringEx& value) {
    return !value.IsEmpty() && value.Find('/') < 0 && value.Find('\\') < 0 && value != "." &&
           value != "..";
}

// Compared whole and case-sensitively, so "Downloads" is left as written. WriteParamFile selects
// these elements by lower-case paths, and XML names are case-sensitive.
constexpr const char* kUpperTagNames[] = {"JOV_PARAMS", "DOWNLOADS", "DOWNLOAD", "RUNCOMMANDS",
                                          "RUNCOMMAND"};

}  // namespace

// Works on bytes: 64 of them pass, 65 fail, and a non-ASCII character fails on its first byte.
bool IsValidJobName(const std::string& name) {
    if (name.empty() || name.size() > kMaxJobNameBytes || name == "." || name == "..") {
        return false;
    }
    for (char ch : name) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                        (ch >= '0' && ch <= '9') || ch == '.' || ch == '_' || ch == '-';
        if (!ok) return false;
    }
    return true;
}

// Call this once per element. A second pass would leave the escaped ampersands alone, since
// "&amp;" is already a reference, but it would put a second XML declaration in front, which no
// longer parses. Null is treated as empty text and yields just the declaration.
WStringEx NormalizeElementText(const char* element) {
    const std::string text = element == nullptr ? "" : element;
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && !startsReference(text, i)) {
            escaped += "&amp;";
        } else {
            escaped += text[i];
        }
    }
    if (escaped.find("title=") != std::string::npos) {
        DWORD size = 0;
        // The first call, without a buffer, asks for the size; the second fills a buffer one byte
        // larger. If that one fails, the text goes on without the quoting.
        QuoteTitleArgument(escaped.c_str(), nullptr, &size);
        std::string quoted(size + 1, '\0');
        DWORD capacity = size + 1;
        if (QuoteTitleArgument(escaped.c_str(), quoted.data(), &capacity)) {
            // Assigning through c_str() ends the text at its first NUL, so the unused tail of the
            // buffer does not get into the result.
            escaped = quoted.c_str();
        }
    }
    // Only tag names are lower-cased: the same words inside addresses or values stay as written.
    std::string result = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    for (std::size_t i = 0; i < escaped.size();) {
        if (escaped[i] == '<') {
            std::size_t name = i + 1;
            if (name < escaped.size() && escaped[name] == '/') ++name;
            std::size_t end = name;
            while (end < escaped.size() && isNameChar(escaped[end])) ++end;
            const std::string tag = escaped.substr(name, end - name);
            // Copies "<" or "</" unchanged, so opening and closing tags get the same treatment and
            // still match each other afterwards.
            result += escaped.substr(i, name - i);
            bool known = false;
            for (const char* upper : kUpperTagNames) known = known || tag == upper;
            if (known) {
                // Shifts only A to Z by 32: "J" (74) becomes "j" (106), while the "_" of
                // JOV_PARAMS stays.
                for (char ch : tag)
                    result += static_cast<char>(ch + ('a' - 'A') * (ch >= 'A' && ch <= 'Z'));
            } else {
                result += tag;
            }
            // The end lies at least one character past the "<", even when no name follows as in
            // "<!--", so the loop moves forward each time.
            i = end;
            continue;
        }
        result += escaped[i++];
    }
    return WStringEx(result.c_str());
}

namespace VTRQMX {

void CJovParamHandler::log(const char* text) const {
    if (m_log != nullptr) m_log->WriteLog(text);
}

// On failure m_element keeps its former value. The length is an upper bound: the text ends earlier
// at an embedded NUL, which the later C-string calls could not see past anyway.
bool CJovParamHandler::ConvertElementText(const char* element, std::int32_t length) {
    if (element == nullptr || length <= 0) return false;
    std::string text(element, static_cast<std::size_t>(length));
    const std::size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    // The element arrives as UTF-8 and stays UTF-8: only a well-formed text is taken.
    if (text.empty() || platform::utf16ToUtf8(platform::utf8ToUtf16(text)) != text) return false;
    m_element = text.c_str();
    return true;
}

void CJovParamHandler::logProcessCall(std::int32_t length) const {
    WStringEx line;
    line.Format("In ProcessJOVElement( %s, %d, %s, %d )", m_element.c_str(), length,
                m_detail_path.c_str(), m_silent ? 1 : 0);
    log(line.c_str());
}

// Takes the folder that directly holds the detail file: "C:\msgs\job7\detail.xml" gives "job7". A
// path without a separator, or with nothing before its last one, gives "DefaultJob".
void CJovParamHandler::DeriveJobName() {
    std::string path = m_detail_path.c_str();
    for (char& ch : path) {
        if (ch == '\\') ch = '/';
    }
    const std::size_t last = path.rfind('/');
    const std::string folder = last == std::string::npos ? std::string() : path.substr(0, last);
    const std::size_t before = folder.rfind('/');
    const std::string name = before == std::string::npos ? folder : folder.substr(before + 1);
    m_job_name = name.empty() ? "DefaultJob" : name.c_str();
}

bool CJovParamHandler::PrepareJobFolder() {
    char common[kMaxPathBytes] = {};
    if (!GetCommonAppDataFolder(common)) return false;
    if (m_job_name.IsEmpty()) DeriveJobName();
    // Both names are checked before a path is built from them, so a refusal leaves no folder
    // behind.
    if (!IsValidJobName(m_job_name.c_str())) {
        WStringEx line;
        line.Format("Refusing download job: the job name from %s is not a plain name",
                    m_detail_path.c_str());
        log(line.c_str());
        return false;
    }
    if (!isPlainFolderName(m_source_id)) return false;
    WStringEx folder = JoinFilePath(common, "Veltrane/Downloads");
    folder = JoinFilePath(folder.c_str(), m_source_id.c_str());
    m_job_folder = JoinFilePath(folder.c_str(), m_job_name.c_str());
    m_param_file = JoinFilePath(m_job_folder.c_str(), kParamFileName);
    if (m_job_folder.IsEmpty() || m_param_file.IsEmpty()) return false;
    if (!IsExistingFolder(m_job_folder.c_str()) && !CreateFolderPath(m_job_folder.c_str())) {
        return false;
    }
    std::error_code ec;
    // symlink_status looks at a link itself and not at its target, so a link left under this name
    // is removed instead of being written through. Removing an older file also means that the
    // argument methods cannot report the parameters of an earlier run.
    if (std::filesystem::exists(std::filesystem::symlink_status(m_param_file.c_str(), ec))) {
        return std::filesystem::remove(m_param_file.c_str(), ec) && !ec;
    }
    return true;
}

// The log service and the provider are kept as plain pointers and not owned; they must outlive the
// later calls, as WriteParamFile still uses the provider.
bool CJovParamHandler::ProcessJOVElement(const char* product_key, IQMX_UIBase* log_service,
                                         const WTokenReplacer& replacer,
                                         IWorkflowProvider* provider, const char* element,
                                         std::int32_t length, const char* detail_path,
                                         bool silent) {
    m_silent = silent;
    m_detail_path = detail_path;
    m_provider = provider;
    m_product_key = product_key;
    m_log = log_service;
    m_source_id = replacer.Expand("<SourceID>");
    ConvertElementText(element, length);
    logProcessCall(length);
    m_element = NormalizeElementText(m_element.c_str());
    // Logged a second time so that the log shows the element both as received and as normalised;
    // the length is the caller's in both lines.
    logProcessCall(length);
    DeriveJobName();
    return PrepareJobFolder();
}

// A missing element is no error: its attributes are skipped and the document is still saved.
// Without a provider the page paths are left out, but the silent flag is set all the same.
bool CJovParamHandler::WriteParamFile() {
    if (m_param_file.IsEmpty()) return false;
    auto document = XmlDocument::loadText(m_element.c_str());
    if (!document) return false;
    XmlNode params = document->selectFirst("/jov_params");
    if (!params.isNull()) {
        params.setAttribute("base_regkey", m_product_key.c_str());
        params.setAttribute("id", m_job_name.c_str());
        params.setAttribute("download_dir", m_job_folder.c_str());
    }
    XmlNode downloads = document->selectFirst("//jov_params/downloads");
    if (!downloads.isNull()) {
        downloads.setAttribute("silent", m_silent ? "1" : "0");
        if (m_provider != nullptr) {
            const std::pair<const char*, const char*> pages[] = {
                {"download_ui_path", "downloaddlg"},
                {"noenoughspace_ui_path", "noenoughspace_dlg"},
                {"serviceerr_ui_path", "serviceerr_dlg"},
                {"localerr_ui_path", "localerr_dlg"},
                {"accesserr_ui_path", "accesserr_dialog"},
                {"bitslearnmore_ui_path", "bits_learn_more_page"},
                {"cancelconfirm_ui_path", "cancelconfirm_dlg"},
            };
            for (const auto& [attribute, asset] : pages) {
                downloads.setAttribute(attribute, m_provider->GetAssetPath(asset).c_str());
            }
        }
    }
    XmlNode commands = document->selectFirst("//jov_params/runcommands");
    if (!commands.isNull() && m_provider != nullptr) {
        const std::string asset = commands.attribute("install_ui_assetname").value_or("");
        const WStringEx path =
            m_provider->GetAssetPath(asset.empty() ? "installdlg" : asset.c_str());
        commands.setAttribute("install_ui_path", path.c_str());
    }
    return SaveXmlFile(*document, m_param_file.c_str()).Succeeded();
}

WStringEx CJovParamHandler::GetCommandLine() const {
    if (!FileExists(m_param_file.c_str())) return WStringEx();
    WStringEx line;
    line.Format("-file=\"%s\" -launch=2 ", m_param_file.c_str());
    return line;
}

// The path carries no quotes here because each entry is an argument of its own; the quotes in
// GetCommandLine belong to the one-line form.
std::vector<std::string> CJovParamHandler::GetArguments() const {
    if (!FileExists(m_param_file.c_str())) return {};
    return {std::string("-file=") + m_param_file.c_str(), "-launch=2"};
}

}  // namespace VTRQMX
