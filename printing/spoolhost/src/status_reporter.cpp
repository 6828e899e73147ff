#include "status_reporter.h"

#include "printing/names.h"

namespace spoolhost {

using namespace printing;

namespace {

struct KindEffect {
    DWORD status_id;   // 0: the status is not touched
    bool only_change;  // written (and counted) only when it differs from the stored one
    DWORD filter_bit;
    bool sent;
};

KindEffect effectOf(int kind) {
    switch (kind) {
        case kKindStarted:
            return {kStatusStarted, false, kFilterState, true};
        case kKindFinished:
            return {kStatusFinished, false, kFilterState, true};
        case kKindBusy:
        case kKindBusyText:
            return {kStatusBusy, true, kFilterState, false};
        case kKindPass:
            return {0, false, kFilterPass, false};
        case kKindPage:
            return {0, false, kFilterPage, false};
        case kKindPercent:
            return {kStatusPercent, false, kFilterPercent, true};
        case kKindTransform:
            return {kStatusTransform, true, kFilterPass, false};
        case kKindLayout:
            return {kStatusLayout, true, kFilterState, false};
        case kKindCancelled:
            return {kStatusCancelled, false, kFilterState, true};
        case kKindJobError:
            return {kStatusJobError, false, kFilterState, true};
        case kKindOtherError:
            return {kStatusOtherError, false, kFilterState, true};
        case kKindIdle:
            return {kStatusIdle, false, kFilterState, false};
        default:
            return {0, false, 0, false};  // the warning and unknown kinds
    }
}

}  // namespace

void StatusReporter::ReportStatus(int kind, DWORD value) {
    PrintJobRecord& record = m_listener.currentRecord();
    const KindEffect effect = effectOf(kind);
    DWORD filter_bit = effect.filter_bit;
    if (effect.status_id != 0) {
        if (effect.only_change && record.statusId() == effect.status_id)
            filter_bit = 0;
        else
            record.setStatusId(effect.status_id);
    }
    if (kind == kKindPass) record.setCopyNumber(static_cast<WORD>(value));
    if (kind == kKindPage) record.setPage(value);
    if (kind == kKindPercent) record.setPercentDone(static_cast<WORD>(value));
    if (kind == kKindWarning) m_host.showCodeWarning(value);

    const WPARAM status = record.statusId();
    // Under the percent status the window reads the value as the percent done: a page, pass or
    // other report that leaves that status carries the job's percent, not its page or pass
    // number.
    const DWORD delivered = status == kStatusPercent ? record.percentDone() : value;
    if (effect.sent)
        m_host.sendToMainWindow(WM_JOBSTATUS, status, static_cast<LPARAM>(delivered));
    else
        m_host.postToMainWindow(WM_JOBSTATUS, status, static_cast<LPARAM>(delivered));

    const DWORD bits = m_listener.filterBits();
    if ((bits & filter_bit) != 0 && (bits & kFilterMirror) != 0) m_listener.MirrorCurrentRecord();
}

}  // namespace spoolhost
