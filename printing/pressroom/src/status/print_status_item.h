#pragma once
// The jobs of the job status window: CPrintStatusItem is one job, PrintStatusJobList the list's
// model, built from the job server's status records (live jobs) and from the completed-job
// entries the server keeps. The window (its list view) shows the model's rows and sorts them
// with compareStatusItems.
#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/base/types.h"
#include "platform/classlib/object.h"

namespace pressroom {

// A date-time of the list: an automation date with a status.
struct StatusTime {
    enum Status { Valid, Invalid, Null };
    double date = 0;
    Status status = Null;

    // Equal when both are valid with the same date, or both null.
    bool operator==(const StatusTime& other) const;
};

enum StatusItemCategory : DWORD {
    kItemNew = 0,        // its first record seen
    kItemActive = 1,     // at least one progress record seen
    kItemCompleted = 2,  // an entry of the completed-job list
};

class CPrintStatusItem : public CObject {
    DECLARE_DYNAMIC(CPrintStatusItem)
public:
    DWORD job_id = 0;  // 0 for completed entries
    DWORD category = kItemNew;
    std::string document_name;
    std::string status_text;
    std::string application_name;
    std::string client_text;
    StatusTime submit_time;
    StatusTime start_time;

    bool operator==(const CPrintStatusItem& other) const;
};

// The texts of the list (language bundle ids), given by the window.
using StatusTextSource = std::function<std::string(UINT id)>;

// The status text of a record kind, with the record's page and copies.
std::string statusTextForKind(const StatusTextSource& text, DWORD kind, DWORD page, DWORD copies);
// The application name of an application code; empty for an unknown code.
std::string applicationNameForCode(const StatusTextSource& text, DWORD appCode);

// Orders two rows for `column` (0 to 5) with the columns' ascending flags: <0, 0 or >0, a strict
// weak ordering (equal rows answer 0), so that every sort gives the same visible order. A null
// item comes first.
int compareStatusItems(const CPrintStatusItem* first, const CPrintStatusItem* second, int column,
                       const std::array<int, 6>& ascending);

class PrintStatusJobList {
public:
    // What the window has to do after a record.
    enum class Change { None, Refresh, RewriteRow };

    explicit PrintStatusJobList(StatusTextSource text) : m_text(std::move(text)) {}

    Change UpdateJob(DWORD jobId, DWORD kind, const std::string& documentName,
                     const std::string& clientText, DWORD appCode, StatusTime submit,
                     StatusTime start, DWORD page, DWORD copies);
    // Replaces the completed items by `completed` (the entries read again).
    void setCompleted(std::vector<CPrintStatusItem> completed);
    // This window asked the server to cancel the job.
    void requestCancel(DWORD jobId) { m_cancel_requested.insert(jobId); }
    // True once a finished record arrived for a job this window cancelled: the completed
    // entries are to be read again.
    bool completedReloadWanted() const { return m_reload_wanted; }
    void clearReloadWanted() { m_reload_wanted = false; }

    // The rows in display order (newest model entry first), dropping ended jobs from the model.
    std::vector<const CPrintStatusItem*> rows(bool hideCompleted);
    const std::vector<CPrintStatusItem>& items() const { return m_items; }

private:
    CPrintStatusItem* find(DWORD jobId);
    void remove(DWORD jobId);

    StatusTextSource m_text;
    std::set<DWORD> m_cancel_requested;
    std::set<DWORD> m_ended;
    std::vector<CPrintStatusItem> m_items;
    bool m_reload_wanted = false;
};

}  // namespace pressroom
