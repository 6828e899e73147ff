#include "submission_listener.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/base/checked_io.h"
#include "platform/base/errors.h"
#include "platform/base/library.h"
#include "printing/job_file_state.h"
#include "printing/names.h"
#include "version.h"

namespace spoolhost {

using namespace printing;

namespace {

constexpr char16_t kFallbackDocumentName[] = u"Veltrane Office Document";
// How long the listener waits for the submit area's mutex at a time, and how soon it tries
// again when the area could not be opened or locked.
constexpr DWORD kSubmitLockMs = 1000;
constexpr DWORD kSubmitRetryMs = 200;
// How long the main thread waits for cancelled queued jobs to leave the journal before it tells
// their ends.
constexpr DWORD kLeavingWaitMs = 5000;
// How many milliseconds a job's submit time waits at most to be its own.
constexpr int kSubmitTimeWaits = 10;

HANDLE createAutoResetEvent(const char* name) { return CreateEventA(nullptr, FALSE, FALSE, name); }

// Visitor arguments: the job id and what to do with the matching records.
struct Match {
    DWORD job_id;
    DWORD status_id;
    bool found;
    std::vector<PrintJobRecord> removed;
    // For a cancel: the application's code, and the job file when the command names one.
    DWORD app_code = 0;
    std::string job_file;
};

int cancelQueued(BYTE* bytes, void* first, void*) {
    auto& match = *static_cast<Match*>(first);
    PrintJobRecord record = loadJobRecord(bytes);
    // Ids are only unique within one application: another's job of the same id stays.
    if (record.jobId() != match.job_id || record.appCode() != match.app_code ||
        (!match.job_file.empty() && loadText(record.job_file) != match.job_file))
        return kWalkContinue;
    record.setStatusId(kStatusFinished);
    record.setDetailId(kDetailCancelled);
    record.setEndTime(localTimeNow());
    storeJobRecord(bytes, record);
    match.found = true;
    match.removed.push_back(record);
    return kWalkRemove;  // its job file stays on disk
}

int setFirstStatus(BYTE* bytes, void* first, void*) {
    auto& match = *static_cast<Match*>(first);
    PrintJobRecord record = loadJobRecord(bytes);
    if (match.found || record.jobId() != match.job_id) return kWalkContinue;
    record.setStatusId(match.status_id);
    storeJobRecord(bytes, record);
    match.found = true;
    return kWalkChangedInPlace;
}

}  // namespace

CPrintJobSubmissionListener::CPrintJobSubmissionListener(ListenerHost& host) : m_host(host) {}

CPrintJobSubmissionListener::~CPrintJobSubmissionListener() { Stop(); }

BOOL CPrintJobSubmissionListener::Start() {
    {
        const std::lock_guard guard(m_clients_lock);
        m_clients.clear();
    }
    m_submit_event.reset(createAutoResetEvent(kSubmitEventName));
    m_close_pending_event.reset(createAutoResetEvent(kClosePendingEventName));
    m_shutdown_event.reset(createAutoResetEvent(kShutdownEventName));

    if (!m_queued.Open(kQueuedAreaName, kQueuedMutexName, kJobRecordSize, kQueuedCapacity, 0,
                       kQueuedOverflowBlock, TRUE) ||
        !m_current_area.Open(kCurrentAreaName, kCurrentMutexName, kJobRecordSize, 1, 0, 0, TRUE)) {
        m_queued.Close();
        m_current_area.Close();
        return 0;
    }
    if (m_pop_info.Open(kPopInfoAreaName, kPopInfoMutexName, 0, 0, kPopInfoExtraSize, 0, TRUE))
        writePopInfo();

    m_current = PrintJobRecord{};
    m_current_job_id = 0;
    m_current_area.Append(&m_current);

    if (!m_close_pending_event || !m_shutdown_event) return 0;
    m_stopping = false;
    // Made before the server says it has started, so that a disk that fills meanwhile cannot keep
    // it from taking commands; a holder that keeps its mutex only delays it to the thread.
    static_cast<void>(openSubmitArea());
    m_thread = std::thread([this] { listen(); });
    if (m_queued.Count() > 0) m_host.postToMainWindow(WM_RUNJOBQUEUE, 0, 0);
    return 1;
}

void CPrintJobSubmissionListener::Stop() {
    if (!m_thread.joinable()) return;
    m_stopping = true;
    SetEvent(m_close_pending_event.get());
    m_thread.join();
}

void CPrintJobSubmissionListener::writePopInfo() {
    auto held = m_pop_info.lock();
    if (!held) return;
    BYTE* extra = m_pop_info.ExtraArea();
    std::memset(extra, 0, kPopInfoExtraSize);
    const std::string path = platform::executablePath().string();
    std::memcpy(extra, path.data(), std::min<std::size_t>(path.size(), 255));
    std::snprintf(reinterpret_cast<char*>(extra + 256), kPopInfoExtraSize - 256, "%d.%d.%d.%d",
                  kVersionMajor, kVersionMinor, kVersionBuild, kVersionRevision);
}

void CPrintJobSubmissionListener::listen() {
    if (!m_submit_event) return;
    const HANDLE waits[2] = {m_submit_event.get(), m_close_pending_event.get()};
    while (!m_stopping) {
        const bool served = serveSubmitArea();
        const DWORD woken = WaitForMultipleObjects(2, waits, FALSE,
                                                   served ? m_idle_timeout.load() : kSubmitRetryMs);
        if (woken == WAIT_OBJECT_0 + 1 || woken == WAIT_FAILED) break;
        // Idle: a server that ends by itself closes when nobody hands it anything.
        if (woken == WAIT_TIMEOUT && served && m_host.selfDestruct()) {
            auto held = m_submit.lock(kSubmitLockMs);
            if (held && closeWithAreaHeld(*held, false)) {
                m_closed_idle = true;
                m_host.postToMainWindow(WM_CLOSE, 0, 0);
            }
        }
    }
    m_submit.Close();
}

bool CPrintJobSubmissionListener::openSubmitArea() {
    return m_submit.isOpen() || m_submit.Open(kSubmitAreaName, kSubmitMutexName, kSubmitCommandSize,
                                              1, 0, 0, TRUE, kSubmitLockMs);
}

bool CPrintJobSubmissionListener::serveSubmitArea() {
    if (!openSubmitArea()) return false;
    const DWORD own = windowWord(m_host.mainWindow());
    // A copy, so that no other process can change the command while it is read.
    SubmitJobCommand command;
    {
        auto held = m_submit.lock(kSubmitLockMs);
        if (!held) return false;
        // Closing, this server takes nothing more; another's mark is left by one that is gone.
        if (held->closingServer() == own && own != 0) return true;
        if (held->closingServer() != 0) held->setClosingServer(0);
        if (held->pendingFlag() != 1) return true;
        std::memcpy(&command, held->record(0), sizeof command);
    }
    // Outside the mutex: a print job's journal entry goes to disk, which may be slow.
    std::optional<PreparedPrint> print;
    if (loadText(command.name) == "PRINT") print = preparePrint(command);
    std::optional<JobQueueArea::Lock> held = [&]() -> std::optional<JobQueueArea::Lock> {
        while (!m_stopping)
            if (auto locked = m_submit.lock(kSubmitLockMs)) return locked;
        return std::nullopt;
    }();
    // The sender gives up on a command the server is slow to take, and takes it back: one it
    // took back is not acted on, as its sender has said that it failed.
    const bool still_sent = held && held->pendingFlag() == 1 &&
                            std::memcmp(held->record(0), &command, sizeof command) == 0;
    if (still_sent) {
        if (print)
            commitPrint(*print);
        else
            dispatch(command);
        held->setPendingFlag(0);
        std::memset(held->record(0), 0, kSubmitCommandSize);
    }
    held.reset();
    if (print) {
        if (still_sent)
            takeOver(*print);
        else
            abandonPrint(*print);
    }
    unjournalCancelled();
    if (still_sent) {
        {
            const std::lock_guard guard(m_taken_lock);
            ++m_taken;
        }
        m_taken_changed.notify_all();
    }
    return true;
}

std::uint64_t CPrintJobSubmissionListener::commandsTaken() const {
    const std::lock_guard guard(m_taken_lock);
    return m_taken;
}

bool CPrintJobSubmissionListener::waitCommandsTaken(std::uint64_t count, DWORD milliseconds) const {
    std::unique_lock guard(m_taken_lock);
    return m_taken_changed.wait_for(guard, std::chrono::milliseconds(milliseconds),
                                    [&] { return m_taken > count; });
}

bool CPrintJobSubmissionListener::closeWithAreaHeld(JobQueueArea::Lock& held, bool noClients) {
    // A server still starting has not yet said what became of the jobs it recovered.
    if (!m_may_close.load() || !m_idle.load() || held.pendingFlag() != 0) return false;
    if (m_queued.Count() != 0) return false;
    if (noClients && clientCount() != 0) return false;
    held.setClosingServer(windowWord(m_host.mainWindow()));
    held.markChanged();
    m_stopping = true;
    SetEvent(m_close_pending_event.get());
    return true;
}

bool CPrintJobSubmissionListener::CloseIfUnused(bool noClients) {
    if (!m_submit_for_close.isOpen() &&
        !m_submit_for_close.Open(kSubmitAreaName, kSubmitMutexName, kSubmitCommandSize, 1, 0, 0,
                                 TRUE, kSubmitLockMs))
        return false;
    auto held = m_submit_for_close.lock(kSubmitLockMs);
    return held && closeWithAreaHeld(*held, noClients);
}

void CPrintJobSubmissionListener::MarkClosing() {
    m_stopping = true;
    if (m_submit_for_close.isOpen() ||
        m_submit_for_close.Open(kSubmitAreaName, kSubmitMutexName, kSubmitCommandSize, 1, 0, 0,
                                TRUE, kSubmitLockMs)) {
        if (auto held = m_submit_for_close.lock(kSubmitLockMs)) {
            held->setClosingServer(windowWord(m_host.mainWindow()));
            held->markChanged();
        }
    }
    SetEvent(m_close_pending_event.get());
}

void CPrintJobSubmissionListener::dispatch(const SubmitJobCommand& command) {
    const std::string name = loadText(command.name);
    if (name == "STATFLTR") {
        filter(command.appCode(), command.flagBits());
    } else if (name == "CNCLJOB") {
        cancel(command);
    } else if (name == "PAUSEJOB") {
        setQueuedStatus(command.jobId(), kStatusQueuedPaused);
        m_host.postToMainWindow(WM_JOBSTATUS, kStatusPaused, 0);
    } else if (name == "UNPASJOB") {
        setQueuedStatus(command.jobId(), 0);
        // A queue run that found only paused jobs has ended; this one may be ready now.
        m_host.postToMainWindow(WM_RUNJOBQUEUE, 0, 0);
    } else if (name == "REGCLNT") {
        registerClient(command.appCode(), loadText(command.client_name));
    } else if (name == "QUIT") {
        appendControlRecord(command.appCode(), kRecordQuit);
    } else if (name == "UREGCLNT") {
        appendControlRecord(command.appCode(), kRecordUnregister);
    }
    // "CONNECT" and unknown commands do nothing; the slot is cleared all the same.
}

CPrintJobSubmissionListener::PreparedPrint CPrintJobSubmissionListener::preparePrint(
    const SubmitJobCommand& command) {
    PreparedPrint print;
    PrintJobRecord& record = print.record;
    record.setAppCode(command.appCode());
    storeText(record.client_name, loadText(command.client_name));
    storeText(record.language, loadText(command.language));
    record.setJobId(command.jobId());
    record.setJobFlags(command.flagBits());
    storeText(record.job_file, loadText(command.job_file));
    storeText(record.client_text1, loadText(command.client_text1));
    storeText(record.client_text2, loadText(command.client_text2));
    for (int which = 1; which <= 3; ++which)
        record.setClientValue(which, command.clientValue(which));
    record.setCopyCount(std::max<DWORD>(command.copyCount(), 1));
    record.setRecordType(kRecordPrint);
    record.setSubmitTime(newSubmitTime());
    std::u16string document = loadText16(command.document_name);
    if (document.empty()) document = m_host.defaultDocumentName();
    if (document.empty()) document = kFallbackDocumentName;
    storeText16(record.document_name, document);
    // On disk before the command leaves the slot; a job submitted twice is queued once.
    if (m_journal == nullptr) {
        print.journalled = JobJournal::Added::Written;
    } else if (auto added = m_journal->add(record)) {
        print.journalled = *added;
    } else {
        print.refusal = describe(record) + " was refused: " + added.error();
    }
    return print;
}

SYSTEMTIME CPrintJobSubmissionListener::newSubmitTime() {
    SYSTEMTIME now = localTimeNow();
    for (int waits = 0;
         waits < kSubmitTimeWaits && std::memcmp(&now, &m_last_submit, sizeof now) == 0; ++waits) {
        Sleep(1);
        now = localTimeNow();
    }
    m_last_submit = now;
    return now;
}

void CPrintJobSubmissionListener::commitPrint(const PreparedPrint& print) {
    // Queued without its journal entry, the job would be lost to a kill without a word after its
    // sender was told it was taken: it is refused once the mutex is let go (takeOver).
    if (!print.journalled || *print.journalled == JobJournal::Added::Duplicate) return;
    m_queued.Append(&print.record);
    m_host.postToMainWindow(WM_RUNJOBQUEUE, 0, 0);
}

void CPrintJobSubmissionListener::takeOver(const PreparedPrint& print) {
    if (!print.journalled) {
        refuse(print.record, print.refusal);
        return;
    }
    if (m_journal == nullptr) return;
    auto taken = m_journal->markTaken(print.record);
    if (taken) return;
    // Not the server's on disk, the job would be lost to a kill after its sender was told it
    // was taken: it goes again, refused, unless it has begun (and so is taken).
    if (!findQueued(print.record, true)) return;
    unjournal(print.record);
    refuse(print.record, describe(print.record) + " was refused: " + taken.error());
}

void CPrintJobSubmissionListener::refuse(const PrintJobRecord& record, std::string reason) {
    // Its end is kept here, whatever the main thread is busy with (a page that is slow to
    // start): its submitter learns of the refusal at once, and not that the job may still print.
    KeepEnd(record, {JobJournal::kEndJobError, true, reason});
    {
        const std::lock_guard guard(m_refused_lock);
        m_refused.push_back({record, true, std::move(reason)});
    }
    m_host.postToMainWindow(WM_RUNJOBQUEUE, 0, 0);
}

bool CPrintJobSubmissionListener::findQueued(const PrintJobRecord& record, bool remove) {
    struct Search {
        const PrintJobRecord* record;
        int answer;
        bool found;
    } search{&record, remove ? kWalkRemoveAndStop : kWalkStop3, false};
    m_queued.Walk(
        [](BYTE* bytes, void* first, void*) -> int {
            auto& s = *static_cast<Search*>(first);
            if (!sameJob(loadJobRecord(bytes), *s.record)) return kWalkContinue;
            s.found = true;
            return s.answer;
        },
        &search, nullptr);
    return search.found;
}

void CPrintJobSubmissionListener::abandonPrint(const PreparedPrint& print) {
    // A duplicate's entry is the job sent before, which stays.
    if (print.journalled == JobJournal::Added::Written) unjournal(print.record);
}

void CPrintJobSubmissionListener::unjournal(const PrintJobRecord& record) {
    if (m_journal == nullptr || record.recordType() != kRecordPrint) return;
    if (auto removed = m_journal->remove(record); !removed)
        std::fprintf(stderr, "spoolhost: %s: %s\n", describe(record).c_str(),
                     removed.error().c_str());
}

std::vector<CPrintJobSubmissionListener::RefusedJob>
CPrintJobSubmissionListener::TakeRefusedJobs() {
    const std::lock_guard guard(m_refused_lock);
    return std::exchange(m_refused, {});
}

void CPrintJobSubmissionListener::appendControlRecord(DWORD appCode, WORD type) {
    PrintJobRecord record{};
    record.setAppCode(appCode);
    record.setRecordType(type);
    record.setSubmitTime(localTimeNow());
    m_queued.Append(&record);
    m_host.postToMainWindow(WM_RUNJOBQUEUE, 0, 0);
}

void CPrintJobSubmissionListener::cancel(const SubmitJobCommand& command) {
    // Under the lock of the take: the job is queued, or running, or has ended; a job being
    // taken is one or the other, never neither.
    const auto held = m_queued.lock();
    if (!held) return;
    const DWORD jobId = command.jobId();
    const DWORD running = m_current_job_id.load();
    const std::string file = loadText(command.job_file);
    const bool running_matches = jobId == running &&
                                 command.appCode() == m_current_app_code.load() &&
                                 (file.empty() || file == m_current_job_file);
    if (jobId != 0 && !running_matches) {
        Match match{jobId, 0, false, {}, command.appCode(), file};
        m_queued.Walk(cancelQueued, &match, nullptr);
        // They leave the journal once the submit mutex is let go: no disk under it.
        m_unjournal.insert(m_unjournal.end(), match.removed.begin(), match.removed.end());
        {
            const std::lock_guard guard(m_cancelled_lock);
            m_cancelled_queued.insert(m_cancelled_queued.end(), match.removed.begin(),
                                      match.removed.end());
            m_cancelled_leaving += match.removed.size();
        }
        // The run reports them, and the next queued job may be waiting behind a run that saw
        // only paused jobs.
        if (match.found) m_host.postToMainWindow(WM_RUNJOBQUEUE, 0, 0);
        return;
    }
    // Nothing runs: nothing to cancel. The main thread cancels the running job unless it has
    // ended by the time the message reaches it, as a job can do at any moment; the mark is
    // the job's own, so that the next job of its application and id is not taken for it.
    if (running == 0) return;
    m_current_cancel_asked = true;
    m_host.cancelRunningJob(m_current_app_code.load(), running);
}

void CPrintJobSubmissionListener::unjournalCancelled() {
    const std::vector<PrintJobRecord> cancelled = std::exchange(m_unjournal, {});
    if (cancelled.empty()) return;
    // Done here, whatever the main thread is busy with (a page that is slow to start): whoever
    // follows the job learns its end from the journal at once. Its file has done its work, and
    // goes before its end can be learnt.
    for (const PrintJobRecord& record : cancelled) {
        m_host.discardJobFile(loadText(record.job_file));
        KeepEnd(record, {JobJournal::kEndCancelled, false, {}});
        unjournal(record);
    }
    {
        const std::lock_guard guard(m_cancelled_lock);
        m_cancelled_leaving -= cancelled.size();
    }
    m_cancelled_left.notify_all();
}

bool CPrintJobSubmissionListener::KeepEnd(const PrintJobRecord& record,
                                          const JobJournal::End& end) {
    if (m_journal == nullptr || record.recordType() != kRecordPrint) return true;
    auto kept = m_journal->keepEnd(record, end);
    if (!kept)
        std::fprintf(stderr, "spoolhost: %s: its end is not kept for its waiter: %s\n",
                     describe(record).c_str(), kept.error().c_str());
    return kept.has_value();
}

void CPrintJobSubmissionListener::KeepCurrentEnd(const JobJournal::End& end) {
    m_current_end_kept = true;
    KeepEnd(m_current, end);
    // Out of the journal before its end is told too: a waiter that then finds the job still
    // there (the journal's disk takes neither its removal nor its ended mark) learns that it
    // may still print.
    unjournal(m_current);
}

std::vector<PrintJobRecord> CPrintJobSubmissionListener::takeCancelledQueuedJobs() {
    std::unique_lock guard(m_cancelled_lock);
    // Told only once they have left the journal, so that a listener that hears of the end finds
    // the job gone from there; a disk that takes longer than this holds up the main thread no
    // more.
    m_cancelled_left.wait_for(guard, std::chrono::milliseconds(kLeavingWaitMs),
                              [&] { return m_cancelled_leaving == 0; });
    return std::exchange(m_cancelled_queued, {});
}

void CPrintJobSubmissionListener::setQueuedStatus(DWORD jobId, DWORD statusId) {
    Match match{jobId, statusId, false, {}, 0, {}};
    m_queued.Walk(setFirstStatus, &match, nullptr);
}

void CPrintJobSubmissionListener::filter(DWORD appCode, DWORD bits) {
    const std::lock_guard guard(m_clients_lock);
    if (m_clients.empty()) {
        m_filter_bits = bits;
        return;
    }
    auto it = std::find_if(m_clients.begin(), m_clients.end(),
                           [&](const ClientRecord& c) { return c.app_code == appCode; });
    if (it == m_clients.end()) {
        m_filter_bits = m_filter_bits.load() | bits;
        return;
    }
    it->filter_bits = bits;
    DWORD all = 0;
    for (const auto& client : m_clients) all |= client.filter_bits;
    m_filter_bits = all;
}

void CPrintJobSubmissionListener::registerClient(DWORD appCode, const std::string& name) {
    const std::lock_guard guard(m_clients_lock);
    auto it = std::find_if(m_clients.begin(), m_clients.end(),
                           [&](const ClientRecord& c) { return c.app_code == appCode; });
    if (it != m_clients.end()) {
        ++it->registrations;
        return;
    }
    ClientRecord client{};
    client.app_code = appCode;
    std::memcpy(client.client_name, name.data(), std::min<std::size_t>(name.size(), 19));
    client.registrations = 1;
    m_clients.push_back(client);
}

void CPrintJobSubmissionListener::UnregisterClient(DWORD appCode) {
    const std::lock_guard guard(m_clients_lock);
    auto it = std::find_if(m_clients.begin(), m_clients.end(),
                           [&](const ClientRecord& c) { return c.app_code == appCode; });
    if (it == m_clients.end()) return;
    if (it->registrations <= 1)
        m_clients.erase(it);
    else
        --it->registrations;
}

std::size_t CPrintJobSubmissionListener::clientCount() const {
    const std::lock_guard guard(m_clients_lock);
    return m_clients.size();
}

std::vector<ClientRecord> CPrintJobSubmissionListener::clients() const {
    const std::lock_guard guard(m_clients_lock);
    return m_clients;
}

BOOL CPrintJobSubmissionListener::TakeNextJob() {
    struct Target {
        CPrintJobSubmissionListener* listener;
        bool found;
    } target{this, false};
    // The record leaves the queue and becomes the running job under one hold of the mutex.
    m_queued.Walk(
        [](BYTE* bytes, void* first, void*) -> int {
            auto& into = *static_cast<Target*>(first);
            const PrintJobRecord record = loadJobRecord(bytes);
            if (record.statusId() == kStatusQueuedPaused) return kWalkContinue;
            CPrintJobSubmissionListener& listener = *into.listener;
            listener.m_current = record;
            listener.m_current_named = false;
            listener.m_current_end_kept = false;
            listener.m_current_app_code = record.appCode();
            listener.m_current_job_id = record.jobId();
            listener.m_current_job_file = loadText(record.job_file);
            listener.m_current_cancel_asked = false;
            into.found = true;
            return kWalkRemoveAndStop;
        },
        &target, nullptr);
    return target.found ? 1 : 0;
}

std::vector<PrintJobRecord> CPrintJobSubmissionListener::queuedJobsOf(DWORD jobId) {
    struct Search {
        DWORD job_id;
        std::vector<PrintJobRecord> found;
    } search{jobId, {}};
    m_queued.Walk(
        [](BYTE* bytes, void* first, void*) -> int {
            auto& s = *static_cast<Search*>(first);
            if (const PrintJobRecord record = loadJobRecord(bytes); record.jobId() == s.job_id)
                s.found.push_back(record);
            return kWalkContinue;
        },
        &search, nullptr);
    return std::move(search.found);
}

void CPrintJobSubmissionListener::NameCurrentDocument(const std::u16string& name) {
    if (loadText16(m_current.document_name) != name) storeText16(m_current.document_name, name);
    m_current_named = true;
}

std::string CPrintJobSubmissionListener::describe(const PrintJobRecord& record) const {
    return describeJob(record, &record == &m_current && m_current_named);
}

void CPrintJobSubmissionListener::MirrorCurrentRecord() {
    auto held = m_current_area.lock();
    if (!held) return;
    std::memcpy(held->record(0), &m_current, sizeof m_current);
    held->markChanged();
}

platform::Expected<bool, std::string> CPrintJobSubmissionListener::BeginJob() {
    m_current.setStartTime(localTimeNow());
    m_current.setStatusId(kStatusStarted);
    m_current.setPage(1);
    m_current.setStartedFlag(1);
    m_current.setDetailId(kDetailStarted);
    platform::Expected<bool, std::string> marked = true;
    if (m_journal != nullptr && m_current.recordType() == kRecordPrint) {
        if (auto counted = m_journal->markRunning(m_current); !counted)
            marked = platform::Unexpected{describe(m_current) + " was not run: " + counted.error()};
    }
    MirrorCurrentRecord();
    return marked;
}

platform::Expected<bool, std::string> CPrintJobSubmissionListener::MarkCurrentJobDelivering() {
    if (m_journal == nullptr || m_current.recordType() != kRecordPrint) return true;
    if (auto marked = m_journal->markDelivering(m_current); !marked)
        return platform::Unexpected{describe(m_current) +
                                    ": its output was dropped: " + marked.error()};
    return true;
}

void CPrintJobSubmissionListener::EndJob(const std::optional<JobJournal::End>& end) {
    // The job has ended, whichever way: its end kept for its waiter, then out of the journal
    // before the messages (which take time) are pumped, so that a kill now does not run it
    // again.
    if (end && !m_current_end_kept) KeepEnd(m_current, *end);
    unjournal(m_current);
    finishCurrent();
}

void CPrintJobSubmissionListener::LeaveCurrentJob() {
    if (m_journal != nullptr && m_current.recordType() == kRecordPrint) {
        auto left = m_journal->markStopped(m_current);
        std::fprintf(stderr, "spoolhost: %s stays in the job journal for the next job server: %s\n",
                     describe(m_current).c_str(),
                     left ? "the session ended while it printed"
                          : ("the session ended while it printed (" + left.error() + ")").c_str());
    }
    finishCurrent();
}

void CPrintJobSubmissionListener::finishCurrent() {
    m_host.pumpMessages();
    m_current.setEndTime(localTimeNow());
    m_current.setStatusId(kStatusFinished);
    if ((m_filter_bits.load() & kFilterMirror) != 0) MirrorCurrentRecord();
    m_current = PrintJobRecord{};
    m_current_named = false;
    m_current_end_kept = false;
    // A cancel that comes now finds the job neither queued nor running: it came too late.
    const auto held = m_queued.lock();
    m_current_job_id = 0;
    m_current_app_code = 0;
    m_current_job_file.clear();
    m_current_cancel_asked = false;
}

std::vector<CPrintJobSubmissionListener::RefusedJob> CPrintJobSubmissionListener::RecoverJournal() {
    std::vector<RefusedJob> failed;
    if (m_journal == nullptr) return failed;
    bool queued_any = false;
    for (const auto& entry : m_journal->load()) {
        const std::string file = loadText(entry.record.job_file);
        // Its document may have landed: printing it again could print it twice. A job whose
        // file is gone, or cannot be read, cannot print: it fails, and says so, rather than
        // vanish.
        std::string reason;
        if (entry.runs >= 2 || entry.delivering) {
            reason = notRunAgainReason(entry);
        } else if (const std::string unreadable = platform::whyNotReadableFile(file);
                   !unreadable.empty()) {
            reason = describe(entry.record) + " is not printed: its file cannot be read (" +
                     unreadable + ")";
        }
        if (!reason.empty()) {
            KeepEnd(entry.record, {JobJournal::kEndFailed, true, reason});
            unjournal(entry.record);
            failed.push_back({entry.record, false, reason});
            continue;
        }
        // The queued area may have outlived the server in another holder.
        if (findQueued(entry.record, false)) continue;
        m_queued.Append(&entry.record);
        queued_any = true;
    }
    if (queued_any) m_host.postToMainWindow(WM_RUNJOBQUEUE, 0, 0);
    return failed;
}

void CPrintJobSubmissionListener::DiscardQueuedJobs() {
    PrintJobRecord record{};
    while (m_queued.Take(&record)) {
        KeepEnd(record,
                {JobJournal::kEndCancelled, false, "the job server closed before printing it"});
        unjournal(record);
    }
}

void CPrintJobSubmissionListener::LeaveQueuedJobs() {
    PrintJobRecord record{};
    // Out of this server's queue (and its overflow list, which goes with the process); the
    // journal keeps them, in their order, for the next server.
    while (m_queued.Take(&record)) {
        if (record.recordType() != kRecordPrint) continue;
        std::fprintf(stderr,
                     "spoolhost: %s stays in the job journal for the next job server: the "
                     "session ended before its turn\n",
                     describe(record).c_str());
    }
}

}  // namespace spoolhost
