/*
 * Keeps a download job's record under the current user's registry hive and decides whether the job
 * may install at a given launch trigger. ParseParamFile fills a job from XML and finishes by
 * loading its stored state and transfer ids; after that and SetLaunchTrigger, ShouldInstall
 * compares the launch trigger with the one the job waits for and logs the reason for its answer.
 * Registry paths are built from product_key and name, so these must be set before any state or
 * schedule call. The log's path is shared by the whole process and guarded by a mutex.
 */
#include "jov_jobs.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "platform/base/data_folders.h"
#include "platform/base/system_time.h"
#include "platform/base/wall_clock.h"
#include "system_functions.h"
#include "xml_functions.h"

namespace {

constexpr std::int64_t kDaySeconds = 86400;

// Guards the two variables below and is also held during the append, so that lines from different
// threads do not mix.
std::mutex g_log_lock;
std::optional<std::filesystem::path> g_log_file;  // decided on the first write
// Separate from the path because an empty path has two meanings: not looked up yet, or looked up
// and not found.
bool g_log_decided = false;

int hexValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Reads exactly `digits` characters, so the text must be at least that long, and 16 digits is the
// most that fits. Each digit shifts the value by four bits: "1f" gives 1, then 16 + 15 = 31. On a
// bad digit `out` holds a partial value.
bool hexField(const char* text, int digits, std::uint64_t& out) {
    out = 0;
    for (int i = 0; i < digits; ++i) {
        const int v = hexValue(text[i]);
        if (v < 0) return false;
        out = (out << 4) | static_cast<std::uint64_t>(v);
    }
    return true;
}

std::optional<std::string> attribute(const XmlNode& node, const char* name) {
    return node.attribute(name);
}

}  // namespace

// Matching is exact and case-sensitive; null and unknown names give kTriggerOther. No name maps to
// kTriggerExplicit, so that code can come only from SetLaunchTrigger.
std::int32_t TriggerCodeOf(const char* name) {
    const std::string text = name == nullptr ? "" : name;
    if (text == "app_launch") return kTriggerAppLaunch;
    if (text == "app_exit") return kTriggerAppExit;
    if (text == "logon") return kTriggerLogon;
    return kTriggerOther;
}

bool ParseGuidText(const char* text, GUID& guid) {
    // The length is checked first, which makes the fixed positions below valid to read. The 38
    // characters are 32 digits, four dashes and two braces.
    if (text == nullptr || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}' ||
        text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') {
        return false;
    }
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    std::uint64_t d = 0;
    std::uint64_t e = 0;
    // All fields are parsed before `guid` is touched, so a failure leaves the caller's value
    // unchanged.
    if (!hexField(text + 1, 8, a) || !hexField(text + 10, 4, b) || !hexField(text + 15, 4, c) ||
        !hexField(text + 20, 4, d) || !hexField(text + 25, 12, e)) {
        return false;
    }
    guid.Data1 = static_cast<DWORD>(a);
    guid.Data2 = static_cast<WORD>(b);
    guid.Data3 = static_cast<WORD>(c);
    guid.Data4[0] = static_cast<BYTE>(d >> 8);
    guid.Data4[1] = static_cast<BYTE>(d);
    // The last twelve digits are six bytes in reading order: for "0123456789AB", i = 0 shifts by
    // 40 and gives 01, and i = 5 shifts by 0 and gives AB.
    for (int i = 0; i < 6; ++i) guid.Data4[2 + i] = static_cast<BYTE>(e >> (8 * (5 - i)));
    return true;
}

std::string FormatJobDate(std::int64_t seconds) {
    const SYSTEMTIME t = platform::systemTimeFromUnixMs(seconds * 1000, true);
    char text[64];
    // Zero padding keeps the width fixed, which IsJobDateText checks and the text comparison in
    // IsScheduleDue depends on.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay,
                  t.wHour, t.wMinute, t.wSecond);
    return text;
}

bool IsJobDateText(const std::string& text) {
    if (text.size() != 19) return false;
    const char* pattern = "dddd-dd-dd dd:dd:dd";
    // Where the pattern has 'd' a digit is needed; elsewhere the character itself must match. Only
    // after this loop is it certain that std::stoi below gets plain digits and cannot throw.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != pattern[i]) {
            return false;
        }
    }
    auto field = [&](std::size_t at, std::size_t n) { return std::stoi(text.substr(at, n)); };
    // Ranges are checked field by field, not against the calendar: "2024-02-31 00:00:00" passes.
    // Second 60 is allowed, as for a leap second.
    return field(5, 2) >= 1 && field(5, 2) <= 12 && field(8, 2) >= 1 && field(8, 2) <= 31 &&
           field(11, 2) <= 23 && field(14, 2) <= 59 && field(17, 2) <= 60;
}

void WriteJovLog(const char* text, bool line_feed) {
    if (text == nullptr) return;
    const std::lock_guard lock(g_log_lock);
    if (!g_log_decided) {
        // Set before the lookup, so a folder that cannot be found is not searched for again on
        // every call.
        g_log_decided = true;
        if (const auto folder = platform::temporaryFolder()) g_log_file = *folder / "JOVLog.txt";
    }
    if (!g_log_file) return;
    std::string line(text);
    if (line_feed) line += "\n";
    (void)platform::appendToFile(*g_log_file, line);
}

void ResetJovLog() {
    const std::lock_guard lock(g_log_lock);
    g_log_decided = false;
    g_log_file.reset();
}

// --- job record --------------------------------------------------------------------------------

WStringEx CJovJobInfo::GetName() const { return name.IsEmpty() ? WStringEx("DefaultJob") : name; }

// An unnamed job is stored as "DefaultJob", so its path still ends in a key of its own and not in
// the parent shared by all jobs.
WStringEx CJovJobInfo::GetPendingKey() const {
    return JoinRegistryKey(JoinRegistryKey(product_key.c_str(), "JOV\\PendingJobs").c_str(),
                           GetName().c_str());
}

WStringEx CJovJobInfo::GetScheduleKey() const {
    return JoinRegistryKey(JoinRegistryKey(product_key.c_str(), "JOV\\Schedules").c_str(),
                           GetName().c_str());
}

// Unlike the two keys above, this one is shared by the product's jobs: IsCanceled looks up a value
// named after the job in it.
WStringEx CJovJobInfo::GetCanceledKey() const {
    return JoinRegistryKey(product_key.c_str(), "JOV\\Canceled\\");
}

void CJovJobInfo::ReadState() {
    DWORD value = 0;
    // A missing value gives -1, so a job that was never recorded matches none of the states tested
    // later.
    state = RegReadDwordValue(HKEY_CURRENT_USER, GetPendingKey().c_str(), "state", &value)
                ? static_cast<std::int32_t>(value)
                : -1;
}

// Canceled means that the value exists and is not zero; a missing value counts as not canceled.
bool CJovJobInfo::IsCanceled() const {
    DWORD value = 0;
    return RegReadDwordValue(HKEY_CURRENT_USER, GetCanceledKey().c_str(), name.c_str(), &value) &&
           value != 0;
}

WStringEx CJovJobInfo::ReadScheduleDate() const {
    return RegReadStringValue(HKEY_CURRENT_USER, GetScheduleKey().c_str(), "Date");
}

// Removes the old reminder, then writes a new one `days` from now; -1 removes only. For example, 3
// adds 259200 seconds to the current time, and 0 stores the present moment.
void CJovJobInfo::SetSchedule(std::int32_t days) const {
    const WStringEx key = GetScheduleKey();
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ | KEY_WRITE, &opened) ==
        ERROR_SUCCESS) {
        {
            // The inner block closes the handle before RegDeleteKeyA. A key deleted while still
            // open is only marked for deletion, and writing the new date under it would then fail.
            const platform::registry::UniqueKey held(opened);
            for (;;) {
                char value_name[kMaxPathBytes] = {};
                DWORD size = sizeof value_name - 1;
                // Index 0 is used each time because deleting a value moves the remaining ones
                // down; a rising index would skip some. Any failure ends the loop, so a value that
                // cannot be deleted does not make it run forever.
                if (RegEnumValueA(opened, 0, value_name, &size, nullptr, nullptr, nullptr,
                                  nullptr) != ERROR_SUCCESS ||
                    RegDeleteValueA(opened, value_name) != ERROR_SUCCESS) {
                    break;
                }
            }
        }
        RegDeleteKeyA(HKEY_CURRENT_USER, key.c_str());
    }
    if (days == -1) return;
    const std::int64_t when = platform::wallClockSeconds() + std::int64_t{days} * kDaySeconds;
    RegWriteStringValue(HKEY_CURRENT_USER, key.c_str(), "Date", FormatJobDate(when).c_str());
}

bool CJovJobInfo::IsScheduleDue() const {
    const std::string date = ReadScheduleDate().c_str();
    // A missing or malformed date counts as due, so a damaged registry value cannot hold a job
    // back.
    if (date.empty() || !IsJobDateText(date)) return true;
    // Both texts have the same width with the largest unit first, so comparing them as text
    // compares the times. In the very second of the stored date the job is not yet due.
    return FormatJobDate(platform::wallClockSeconds()) > date;
}

// --- job -----------------------------------------------------------------------------------------

bool CJovJob::ParseParamFile(const char* path) {
    XmlDocument document;
    (void)LoadXmlFile(document, path);  // a failed load leaves an empty document
    // Set when something mandatory is missing. The lambdas do not stop the reading; the tests
    // between sections turn the mark into a false result. By then some members may already be
    // filled, so a failed job should not be used.
    bool mark = false;
    auto required = [&mark](const XmlNode& node, const char* name, WStringEx& into) {
        const auto value = attribute(node, name);
        if (value) {
            into = value->c_str();
        } else {
            mark = true;
        }
    };
    auto optional = [](const XmlNode& node, const char* name, WStringEx& into) {
        // An absent attribute leaves the member as it was, so defaults survive.
        if (const auto value = attribute(node, name)) into = value->c_str();
    };
    auto hasAttributes = [](const XmlNode& node) {
        // An element without attributes is treated like a missing one.
        return !node.isNull() && !node.select("@*").empty();
    };

    const XmlNode params = document.selectFirst("//jov_params");
    if (!hasAttributes(params)) {
        mark = true;
    } else {
        required(params, "base_regkey", job.product_key);
        required(params, "id", job.name);
        required(params, "title", title);
        required(params, "download_url", download_url);
        required(params, "download_dir", download_dir);
    }
    if (mark) return false;

    const XmlNode downloads_node = document.selectFirst("//jov_params/downloads");
    if (!hasAttributes(downloads_node)) return false;
    downloads_silent = false;
    // Any text but "0" means silent here, even an empty one, and a missing attribute means not
    // silent. The flag on runcommands is stricter: there only "1" means silent.
    if (const auto silent = attribute(downloads_node, "silent")) downloads_silent = *silent != "0";
    optional(downloads_node, "resumption_trigger", downloads_resumption_trigger);
    optional(downloads_node, "bitslearnmore_ui_path", bitslearnmore_ui_path);
    optional(downloads_node, "download_ui_path", download_ui_path);
    optional(downloads_node, "noenoughspace_ui_path", noenoughspace_ui_path);
    optional(downloads_node, "serviceerr_ui_path", serviceerr_ui_path);
    optional(downloads_node, "localerr_ui_path", localerr_ui_path);
    optional(downloads_node, "accesserr_ui_path", accesserr_ui_path);
    optional(downloads_node, "cancelconfirm_ui_path", cancelconfirm_ui_path);

    // Entries are appended without clearing the list, so parsing needs a fresh CJovJob. No
    // download elements at all is accepted; a single incomplete one fails the whole file.
    for (const auto& element : document.select("//jov_params/downloads/download")) {
        JovDownload download;
        if (!hasAttributes(element)) mark = true;
        required(element, "url", download.url);
        const auto size = attribute(element, "size");
        if (!size || size->empty()) {
            mark = true;
        } else {
            download.size = ParseDecimal(size->c_str());
        }
        optional(element, "saveas", download.saveas);
        if (mark) break;
        downloads.push_back(download);
    }
    if (mark) return false;

    const XmlNode commands = document.selectFirst("//jov_params/runcommands");
    if (!hasAttributes(commands)) return false;
    // Without these attributes the job first waits for the application to exit and later resumes
    // at logon.
    initial_trigger = attribute(commands, "initial_trigger").value_or("app_exit").c_str();
    resumption_trigger = attribute(commands, "resumption_trigger").value_or("logon").c_str();
    runcommands_silent = attribute(commands, "silent").value_or("") == "1";
    required(commands, "run_option", run_option);
    required(commands, "install_ui_path", install_ui_path);
    if (mark) return false;

    for (const auto& element : document.select("//jov_params/runcommands/runcommand")) {
        JovRunCommand command;
        if (!hasAttributes(element)) mark = true;
        required(element, "name", command.name);
        required(element, "param", command.param);
        if (mark) break;
        run_commands.push_back(command);
    }
    if (mark) return false;
    // Comes last because it needs the job's name and product key for the registry path and the
    // downloads list for its indexes.
    readSubJobs();
    return true;
}

void CJovJob::readSubJobs() {
    job.ReadState();
    const WStringEx sub_jobs = JoinRegistryKey(job.GetPendingKey().c_str(), "SubJobs");
    for (std::size_t i = 0; i < downloads.size(); ++i) {
        // Transfer ids are stored under the download's position, "0" for the first, so they fit
        // only while the parameter file keeps its order. Missing or malformed text leaves the GUID
        // all zero.
        const WStringEx text =
            RegReadStringValue(HKEY_CURRENT_USER, sub_jobs.c_str(), std::to_string(i).c_str());
        if (!text.IsEmpty()) ParseGuidText(text.c_str(), downloads[i].transfer_id);
    }
}

WStringEx CJovJob::GetTriggerName() const {
    // State 2 selects the resumption trigger; any other state, including -1 for no record, selects
    // the initial one.
    return job.state == 2 ? resumption_trigger : initial_trigger;
}

bool CJovJob::ShouldInstall() {
    const std::int32_t launch = m_launch_trigger;
    const std::int32_t resume = GetTriggerCode();
    // Clearing the reminder happens before the decision, so it is gone even when the answer below
    // is no. A reminder that is not yet due is kept unless the launch was explicit.
    if (job.IsScheduleDue() || launch == kTriggerExplicit) job.SetSchedule(-1);
    // An explicit launch bypasses the trigger comparison only when downloads are not silent. With
    // silent downloads it is always skipped, since no trigger name yields the explicit code.
    const bool user_explicit = !downloads_silent && launch == kTriggerExplicit;
    WStringEx line;
    // For example, a new job waiting for "app_exit" has code 1; launched with "app_launch", code
    // 0, it is skipped, and launched with code 1 it goes on.
    if (!user_explicit && resume != launch) {
        line.Format("Skipping install because JOV launch trigger is %d and resume trigger is %d",
                    launch, resume);
        WriteJovLog(line.c_str(), true);
        return false;
    }
    // Tested after the trigger but for explicit launches too, so a job in state 3 is not installed
    // again even on request.
    if (job.state == 3) {
        line.Format("Skipping installation because JOV job %s is already installed ",
                    job.GetName().c_str());
        WriteJovLog(line.c_str(), true);
        return false;
    }
    if (user_explicit) {
        line.Format(
            "Installing job because it is user explicit (JOV launch trigger %d and resume "
            "trigger %d)",
            launch, resume);
    } else {
        line.Format("Installing job because JOV launch trigger %d  matches the resume trigger %d",
                    launch, resume);
    }
    WriteJovLog(line.c_str(), true);
    return true;
}
