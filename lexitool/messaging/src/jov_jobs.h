#pragma once
// Download jobs of the outside download program: the job record over its registry values, the
// job read from its parameter file, the install decision at a trigger point, and the job log in
// the private temporary folder.
//
// Reminder dates are stored as locale-free local time "YYYY-MM-DD HH:MM:SS", which sorts as it
// reads.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/unknown.h"
#include "stringex/WStringEx.h"

enum JovTrigger : std::int32_t {
    kTriggerAppLaunch = 0,
    kTriggerAppExit = 1,
    kTriggerExplicit = 2,
    kTriggerLogon = 3,
    kTriggerOther = 4,
};

std::int32_t TriggerCodeOf(const char* name);
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" into a GUID; false for any other text.
bool ParseGuidText(const char* text, GUID& guid);
// The local date and time `seconds` after 1970 as "YYYY-MM-DD HH:MM:SS".
std::string FormatJobDate(std::int64_t seconds);
// True for a text of exactly that form with fields in range.
bool IsJobDateText(const std::string& text);

// Appends `text` (and "\n" when asked) to "JOVLog.txt" in the private temporary folder. The
// folder is found on the first call of the process; when it cannot be, the log stays silent.
void WriteJovLog(const char* text, bool line_feed);
// Forgets the log's folder, so that the next call finds it again (tests change the folder).
void ResetJovLog();

class CJovJobInfo {
public:
    virtual ~CJovJobInfo() = default;

    WStringEx GetName() const;
    WStringEx GetPendingKey() const;
    WStringEx GetScheduleKey() const;
    WStringEx GetCanceledKey() const;
    void ReadState();
    bool IsCanceled() const;
    WStringEx ReadScheduleDate() const;
    void SetSchedule(std::int32_t days) const;
    bool IsScheduleDue() const;

    WStringEx name;
    WStringEx product_key;
    std::int32_t state = -1;
};

struct JovDownload {
    WStringEx url;
    WStringEx saveas;
    std::int64_t size = 0;
    GUID transfer_id{};
};

struct JovRunCommand {
    WStringEx name;
    WStringEx param;
};

class CJovJob {
public:
    bool ParseParamFile(const char* path);
    void SetLaunchTrigger(std::int32_t code) { m_launch_trigger = code; }
    WStringEx GetTriggerName() const;
    std::int32_t GetTriggerCode() const { return TriggerCodeOf(GetTriggerName().c_str()); }
    bool ShouldInstall();

    std::vector<JovDownload> downloads;
    bool downloads_silent = false;
    WStringEx downloads_resumption_trigger;
    WStringEx bitslearnmore_ui_path;
    WStringEx download_ui_path;
    WStringEx noenoughspace_ui_path;
    WStringEx serviceerr_ui_path;
    WStringEx localerr_ui_path;
    WStringEx accesserr_ui_path;
    WStringEx cancelconfirm_ui_path;
    std::vector<JovRunCommand> run_commands;
    bool runcommands_silent = false;
    WStringEx install_ui_path;
    WStringEx initial_trigger{"app_exit"};
    WStringEx resumption_trigger{"logon"};
    WStringEx run_option;
    WStringEx title;
    WStringEx download_url;
    WStringEx download_dir;
    CJovJobInfo job;

private:
    void readSubJobs();

    std::int32_t m_launch_trigger = kTriggerOther;
};
