#pragma once
// ReportStatus: the job server's one status reporter. The job engine and the code handlers
// report events by kind; the reporter updates the running job's record, mirrors it into the
// current-job area when a registered client asked for that kind of change, and hands the event
// to the main window as WM_JOBSTATUS, sent (handled before the reporter returns) for the
// milestones and posted for the rest.
#include "platform/base/types.h"
#include "submission_listener.h"

namespace spoolhost {

// Reporter event kinds.
enum StatusKind : int {
    kKindStarted = 0,
    kKindFinished = 1,
    kKindBusy = 2,
    kKindPass = 3,
    kKindPage = 4,
    kKindPercent = 5,
    kKindTransform = 6,
    kKindBusyText = 7,
    kKindLayout = 8,
    kKindWarning = 9,
    kKindCancelled = 10,
    kKindJobError = 11,
    kKindOtherError = 12,
    kKindIdle = 13,
};

// What the reporter needs of the main window.
class ReporterHost {
public:
    virtual ~ReporterHost() = default;
    virtual void sendToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) = 0;
    virtual void postToMainWindow(UINT message, WPARAM wparam, LPARAM lparam) = 0;
    // Kind 9: flushes the job's printer and shows text 32775 formatted with `value`.
    virtual void showCodeWarning(DWORD value) = 0;
};

class StatusReporter {
public:
    StatusReporter(CPrintJobSubmissionListener& listener, ReporterHost& host)
        : m_listener(listener), m_host(host) {}

    void ReportStatus(int kind, DWORD value);

private:
    CPrintJobSubmissionListener& m_listener;
    ReporterHost& m_host;
};

}  // namespace spoolhost
