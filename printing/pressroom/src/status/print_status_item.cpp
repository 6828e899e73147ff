/*
 * Keeps the jobs shown by the status window as plain data, with no window calls, and turns record
 * codes into texts. A record goes through UpdateJob, which finds the live item by job id, changes
 * the list and answers how much of the display has to follow; rows then hands out pointers for
 * display, and compareStatusItems orders them. Those pointers lead into the vector m_items, so
 * after items are added, removed or replaced the caller has to fetch the rows again.
 */
#include "status/print_status_item.h"

#include <algorithm>
#include <string>

#include "engine/texts.h"
#include "printing/queue_records.h"

namespace pressroom {

// Gives the class its run-time type, by which the list view checks that a row's data is an item.
IMPLEMENT_DYNAMIC(CPrintStatusItem, CObject)

namespace {

int sign(int value) { return (value > 0) - (value < 0); }

// Later times order after earlier ones; a time that is not valid is never later than another.
int timeOrder(const StatusTime& a, const StatusTime& b) {
    const bool a_valid = a.status == StatusTime::Valid;
    const bool b_valid = b.status == StatusTime::Valid;
    if (a_valid != b_valid) return a_valid ? 1 : -1;
    // Two times without a valid date tie, whether Null or Invalid, so the order stays consistent
    // for sorting.
    if (!a_valid || a.date == b.date) return 0;
    return a.date > b.date ? 1 : -1;
}

const std::string& columnText(const CPrintStatusItem& item, int column) {
    switch (column) {
        case 0:
            return item.document_name;
        case 1:
            return item.status_text;
        case 2:
            return item.application_name;
        default:
            return item.client_text;
    }
}

}  // namespace

bool StatusTime::operator==(const StatusTime& other) const {
    if (status == Valid && other.status == Valid) return date == other.date;
    // Two Invalid times are unequal, even when a time is compared with itself.
    return status == other.status && status == Null;
}

// Completed entries share job id 0, so the list view recognises one by comparing all the fields,
// derived texts included.
bool CPrintStatusItem::operator==(const CPrintStatusItem& other) const {
    return job_id == other.job_id && category == other.category &&
           document_name == other.document_name && status_text == other.status_text &&
           application_name == other.application_name && client_text == other.client_text &&
           submit_time == other.submit_time && start_time == other.start_time;
}

std::string statusTextForKind(const StatusTextSource& text, DWORD kind, DWORD page, DWORD copies) {
    // Built only on demand; the transform and layout cases put this whole text inside another one.
    const auto pages = [&] {
        return formatText(text(2010), {std::to_string(page), std::to_string(copies)});
    };
    switch (kind) {
        case printing::kRecordStarted:
            return text(2009);
        case printing::kRecordFinished:
            return formatText(text(2008), {std::to_string(copies)});
        case printing::kRecordBusy:
        case printing::kRecordPercent:
            return pages();
        case printing::kRecordPaused:
            return text(2021);
        case printing::kRecordTransform:
            return formatText(text(2012), {pages()});
        case printing::kRecordLayout:
            return formatText(text(2011), {pages()});
        default:
            return {};
    }
}

std::string applicationNameForCode(const StatusTextSource& text, DWORD appCode) {
    static constexpr struct {
        char code[4];
        UINT text;
    } kApplications[] = {{"SR9", 2013}, {"TB9", 2014}, {"KV9", 2015}, {"GW9", 2016},
                         {"AD9", 2017}, {"AE9", 2018}, {"AC9", 2019}, {"AB9", 2020}};
    for (const auto& application : kApplications) {
        // The first letter goes in the lowest byte: "SR9" gives 0x53 | 0x52 << 8 | 0x39 << 16 =
        // 0x395253. A code with anything in its top byte matches none.
        const DWORD code = static_cast<DWORD>(static_cast<BYTE>(application.code[0])) |
                           static_cast<DWORD>(static_cast<BYTE>(application.code[1])) << 8 |
                           static_cast<DWORD>(static_cast<BYTE>(application.code[2])) << 16;
        if (code == appCode) return text(application.text);
    }
    return {};
}

int compareStatusItems(const CPrintStatusItem* first, const CPrintStatusItem* second, int column,
                       const std::array<int, 6>& ascending) {
    if (first == nullptr || second == nullptr) return (first != nullptr) - (second != nullptr);
    const CPrintStatusItem* a = first;
    const CPrintStatusItem* b = second;
    // Swapping the operands reverses the order for a descending column; null items were dealt with
    // above and come first in both directions.
    if (column >= 0 && column < 6 && ascending[static_cast<std::size_t>(column)] == 0)
        std::swap(a, b);
    const int order = column >= 4 ? timeOrder(column == 4 ? a->submit_time : a->start_time,
                                              column == 4 ? b->submit_time : b->start_time)
                                  : sign(columnText(*a, std::clamp(column, 0, 3))
                                             .compare(columnText(*b, std::clamp(column, 0, 3))));
    if (order != 0) return order;
    // Ties go by the submit time in column 4's own direction, whatever the clicked column's.
    const int by_submit = timeOrder(first->submit_time, second->submit_time);
    // `first` and `second` are the unswapped operands. With names sorted in descending order and
    // ascending[4] = 1, two equal names submitted at 45000.25 and 45000.5 give -1, so the earlier
    // one still comes first.
    return ascending[4] != 0 ? by_submit : -by_submit;
}

CPrintStatusItem* PrintStatusJobList::find(DWORD jobId) {
    const auto it = std::find_if(m_items.begin(), m_items.end(), [&](const CPrintStatusItem& i) {
        return i.category != kItemCompleted && i.job_id == jobId;
    });
    return it != m_items.end() ? &*it : nullptr;
}

void PrintStatusJobList::remove(DWORD jobId) {
    std::erase_if(m_items, [&](const CPrintStatusItem& i) {
        return i.category != kItemCompleted && i.job_id == jobId;
    });
}

PrintStatusJobList::Change PrintStatusJobList::UpdateJob(
    DWORD jobId, DWORD kind, const std::string& documentName, const std::string& clientText,
    DWORD appCode, StatusTime submit, StatusTime start, DWORD page, DWORD copies) {
    // 0 is the id of completed entries and can't name a live job.
    if (jobId == 0) return Change::None;
    CPrintStatusItem* item = find(jobId);
    const auto append = [&] {
        CPrintStatusItem made;
        made.job_id = jobId;
        made.category = kItemNew;
        made.status_text = statusTextForKind(m_text, kind, page, copies);
        made.document_name = documentName;
        made.application_name = applicationNameForCode(m_text, appCode);
        made.client_text = clientText;
        made.submit_time = submit;
        made.start_time = start;
        m_items.push_back(std::move(made));
        return &m_items.back();
    };
    switch (kind) {
        case printing::kRecordStarted:
            if (item == nullptr) append();
            return Change::Refresh;
        case printing::kRecordFinished:
            if (item != nullptr) remove(jobId);
            if (m_cancel_requested.count(jobId) != 0) m_reload_wanted = true;
            return Change::Refresh;
        case printing::kRecordBusy:
        case printing::kRecordPaused:
        case printing::kRecordPercent:
        case printing::kRecordTransform:
        case printing::kRecordLayout: {
            // Progress records still on their way after a cancel request are dropped, so they
            // neither rewrite the row nor add it again.
            if (m_cancel_requested.count(jobId) != 0) return Change::None;
            const bool appended = item == nullptr;
            // append() may move the vector's storage, so `item` has to come from its result.
            if (appended) item = append();
            item->category = kItemActive;
            // An empty name in a later record keeps the one already known.
            if (!documentName.empty()) item->document_name = documentName;
            if (!clientText.empty()) item->client_text = clientText;
            item->application_name = applicationNameForCode(m_text, appCode);
            item->status_text = statusTextForKind(m_text, kind, page, copies);
            item->submit_time = submit;
            item->start_time = start;
            // Adding an item may have moved the others and broken the pointers held by the rows;
            // only a change in place can do with rewriting one row.
            return appended ? Change::Refresh : Change::RewriteRow;
        }
        case printing::kRecordCancelled:
        case printing::kRecordJobError:
        case printing::kRecordOtherError:
            // Remembered as well as removed: if a late progress record adds the job again, the
            // next rows() drops it.
            m_ended.insert(jobId);
            remove(jobId);
            return Change::Refresh;
        default:
            return Change::None;
    }
}

// The entries go behind the live items, so rows() lists them ahead of the jobs present at that
// time.
void PrintStatusJobList::setCompleted(std::vector<CPrintStatusItem> completed) {
    std::erase_if(m_items, [](const CPrintStatusItem& i) { return i.category == kItemCompleted; });
    for (auto& item : completed) {
        item.category = kItemCompleted;
        item.job_id = 0;
        m_items.push_back(std::move(item));
    }
}

std::vector<const CPrintStatusItem*> PrintStatusJobList::rows(bool hideCompleted) {
    std::erase_if(m_items, [&](const CPrintStatusItem& i) {
        return i.category != kItemCompleted && m_ended.count(i.job_id) != 0;
    });
    std::vector<const CPrintStatusItem*> shown;
    // Inserting at the front reverses the model: items 7, 9 and a completed C come out as C, 9, 7.
    for (const auto& item : m_items)
        if (!hideCompleted || item.category != kItemCompleted) shown.insert(shown.begin(), &item);
    return shown;
}

}  // namespace pressroom
