/*
 * Connects callers to a shared message engine: it creates the core, decides whether a retrieval
 * may run, runs it on a thread of its own, and passes queries to the store, filter, policy and
 * tracker. CreateCore has to come first for whatever needs settings, policy or storage folders;
 * without a core those methods return false, null or do nothing. A retrieval passes the checks in
 * retrieve, starts in startRetrievalThread and does its work in RunRetrieval. The thread shares
 * the engine with the object, so store queries take the engine's lock, and Release is the last
 * call.
 */
#include "message_data.h"

#include <chrono>
#include <new>

#include "auto_update.h"
#include "messaging/parked_threads.h"
#include "msg_policy.h"
#include "platform/base/byte_io.h"
#include "platform/com/com_ptr.h"
#include "platform/kernel/sync.h"
#include "product_core.h"
#include "request_document.h"
#include "schedule.h"
#include "trackers.h"

namespace VTRQMX {

namespace {

// A 32-bit value stored as REG_DWORD or as 4 bytes of REG_BINARY.
bool readValue(HKEY root, const char* key, const char* name, DWORD* value) {
    // Fails for binary data of any length other than 4 bytes, so a short value is not padded with
    // zeros and taken as a number.
    if (RegReadDwordValue(root, key, name, value)) return true;
    BYTE bytes[4] = {};
    DWORD size = sizeof bytes;
    if (!RegReadBinaryValue(root, key, name, bytes, &size) || size != 4) return false;
    *value = platform::u32At(bytes, 0);
    return true;
}

}  // namespace

// The stop token reaches only the exchange; a stop requested during the probe wait of up to 6000
// ms takes effect after that wait.
ExchangeResult RunRetrieval(CMsgUtil& engine, const ExchangeOptions& options,
                            std::stop_token stop) {
    // A slow probe is waited for, and its answer counts whenever it comes.
    engine.WaitForProbe(kProbeWaitMs);
    {
        CQMXLock lock(engine.GetLock());
        // If the probe is still not done, the filter keeps the online state it had, and that state
        // decides below. The lock is dropped before the exchange, which can take long, so that
        // this function does not block queries meanwhile.
        if (engine.IsProbeDone()) engine.GetStore().SetFilterOnline(engine.IsProbeOnline());
        if (!engine.GetStore().GetFilter().GetOnline()) {
            return ExchangeResult(ExchangeResult::kNoResponse);
        }
    }
    return engine.Exchange(options, std::move(stop));
}

// Returns null when memory runs out or the store is not available; the smart pointer then disposes
// of the object. On success detach hands the reference to the caller, who ends it with Release.
CMessageData* CMessageData::Create() {
    auto data = platform::com::ComPtr<CMessageData>::adopt(new (std::nothrow) CMessageData());
    if (!data || !data->Initialize()) return nullptr;
    return data.detach();
}

CMessageData::~CMessageData() = default;

bool CMessageData::Initialize() { return m_engine->GetStore().IsAvailable(); }

std::string CMessageData::trackerKey() const {
    WQMXCoreBase* core = m_engine->GetCurrentCore();
    if (core == nullptr) return std::string();
    return core->GetSetting("MsgTrackRegistry", m_engine->GetProductKey().c_str()).c_str();
}

// --- the core and the threads ------------------------------------------------------------------

IQMXCore* CMessageData::CreateCore(const CoreStartValues& values) {
    // The probe is started first so that it can run while the core is being initialised.
    m_engine->StartProbe(values.base_key);
    auto* core = new (std::nothrow) CQMXPrivilegeCore();
    if (core == nullptr) return nullptr;
    if (!core->InitializeCore(values)) {
        core->Release(0);
        return nullptr;
    }
    // The engine gets the core only after it has initialised, so GetCurrentCore does not hand out
    // a half-built one; a failed core is released above without being published.
    m_engine->SetCore(core);
    // Built before the lock is taken, which keeps the locked part down to the store update.
    const std::string system_info = m_engine->BuildSystemInfo();
    {
        CQMXLock lock(m_engine->GetLock());
        m_engine->GetStore().SetFilterSystemInfo(system_info.c_str());
    }
    return core;
}

bool CMessageData::IsExchangeInProgress() {
    // Only the existence of the named mutex counts, not who owns it. Opening never creates it, and
    // the handle is closed on return, so this test does not itself make an exchange look active.
    const platform::kernel::UniqueKernelHandle mutex(
        OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kExchangeMutexName));
    return bool(mutex);
}

// A zero wait only polls. m_retrieval can still be set after the thread has finished, because it
// is cleared in WaitForRetrieval, so its presence alone does not mean a running thread.
bool CMessageData::IsRetrieving() {
    return m_retrieval &&
           m_retrieval->finished.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

// A timeout leaves everything in place, so the call can be repeated. Once the future is ready the
// thread has only to return, so the join is short; it is needed because destroying a joinable
// std::thread ends the process.
bool CMessageData::WaitForRetrieval(int timeout_ms) {
    if (!m_retrieval) return true;
    if (m_retrieval->finished.wait_for(std::chrono::milliseconds(timeout_ms)) !=
        std::future_status::ready) {
        return false;
    }
    m_retrieval->thread.join();
    m_retrieval.reset();
    return true;
}

bool CMessageData::startRetrievalThread() {
    // At most one retrieval is kept per object. A running one counts as success; a finished one is
    // joined first, since assigning over a joinable thread would also end the process.
    if (m_retrieval) {
        if (IsRetrieving()) return true;
        WaitForRetrieval(0);
    }
    // No exception crosses the host's interfaces: a thread (or its state) that cannot be made
    // is a retrieval that does not run.
    try {
        // Built in a local and moved into the member last, so an exception on the way leaves
        // m_retrieval empty.
        Retrieval retrieval;
        auto done = std::make_shared<std::promise<void>>();
        retrieval.finished = done->get_future();
        // The thread holds the engine by shared pointer and does not capture this object, which is
        // what lets Release delete the object while the thread is still running.
        retrieval.thread =
            std::thread([engine = m_engine, stop = retrieval.stop.get_token(), done] {
                RunRetrieval(*engine, ExchangeOptions{}, stop);
                // Signalled last, because waiters take it to mean that the engine work is over.
                done->set_value();
            });
        m_retrieval = std::move(retrieval);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool CMessageData::Retrieve(bool force, std::int32_t mode) {
    // No exception crosses the host's interfaces: a retrieval that fails that way does not run.
    try {
        return retrieve(force, mode);
    } catch (...) {
        return false;
    }
}

// True means that a retrieval thread was started or is already running, not that messages arrived.
// Force skips the Retrieve value, the policy, the background switch and the schedule, but not the
// need for a core or the check for an exchange in progress.
bool CMessageData::retrieve(bool force, std::int32_t mode) {
    WQMXCoreBase* core = m_engine->GetCurrentCore();
    if (core == nullptr) return false;
    const std::string key = m_engine->GetProductKey();
    DWORD retrieve = 1;
    // The user's value wins over the machine's. When neither can be read the value is set back to
    // 1, so retrieval is on by default.
    if (!readValue(HKEY_CURRENT_USER, key.c_str(), "Retrieve", &retrieve) &&
        !readValue(HKEY_LOCAL_MACHINE, key.c_str(), "Retrieve", &retrieve)) {
        retrieve = 1;
    }
    if (retrieve != 1 && !force) return false;
    bool auto_update = false;
    bool allowed = true;
    if (!force) {
        CMsgPolicy policy(&core->GetPolicyFile());
        auto_update = policy.IsRequestTypeEnabled("auto_update");
        allowed = policy.IsCommunicationAllowed();
        // Enabled auto-update overrides a ban on communication, but only in mode 1: with
        // auto_update true and allowed false, the caller's mode is replaced and the retrieval goes
        // on. With auto_update false, the same ban stops it below.
        if (auto_update && !allowed) {
            mode = 1;
            allowed = true;
        }
    }
    // A forced retrieval has not read the policy, so it sets the flag to false here.
    m_engine->SetAutoUpdate(auto_update);
    if (!(allowed && m_background) && !force) return false;
    WQMXScheduleDataIter schedule;
    std::string codes = "msg";
    char value[kMaxPathBytes] = {};
    DWORD size = sizeof value;
    // An empty stored value is ignored and keeps "msg". The value name is a lookup key and has to
    // stay spelled as it is.
    if (core->GetProductValue("MsgRetievalOverride", value, &size) && value[0] != '\0') {
        codes = value;
    }
    char packed[12] = {};
    PackCodes(packed, codes.c_str(), codes.c_str(), codes.c_str());
    // Once a day with no limit: a limit would end the record after its first day for good.
    schedule.Init(MakeScheduleBlob(1, 1, 1, 0, -1),
                  core->GetSetting("MsgRetrieveRegistry", key.c_str()).c_str(), packed);
    // With force the trigger is not evaluated at all, because the condition stops at its first
    // half.
    if (!force && !schedule.EvaluateScheduleTrigger(1, 0)) return false;
    if (IsExchangeInProgress()) return false;
    // Set before the start, so that a new thread finds the mode already in the engine.
    m_engine->SetRetrievalMode(mode);
    return startRetrievalThread();
}

// Switching off only blocks later unforced retrievals; a running one goes on. Switching on starts
// a retrieval directly, without the value, policy and schedule checks of retrieve. The switch is
// on from the start, so a first call with true does nothing.
void CMessageData::SetBackgroundRetrieval(bool on) {
    if (m_background == on) return;
    m_background = on;
    // No exception crosses the host's interfaces: a retrieval that cannot start does not run.
    try {
        if (on && !IsExchangeInProgress()) startRetrievalThread();
    } catch (...) {
    }
}

// Blocks for at most about 1000 ms, two waits of 500 ms. The object must not be used afterwards.
void CMessageData::Release() {
    if (m_retrieval && !WaitForRetrieval(kReleaseWaitMs)) {
        m_retrieval->stop.request_stop();
        if (!WaitForRetrieval(kReleaseWaitMs)) {
            // It keeps the engine by its own reference and ends with its transfer; until then
            // the module stays.
            ParkThread(std::move(m_retrieval->thread), std::move(m_retrieval->finished));
            // The thread has been moved out, so the remaining std::thread is not joinable and can
            // be destroyed.
            m_retrieval.reset();
        }
    }
    // Drops only this object's reference; a parked thread still holds its own.
    m_engine.reset();
    delete this;
}

void CMessageData::Communicate(ExchangeResult& result, bool preload, bool current_cache,
                               bool commit_cache, bool full_refresh, bool extract) {
    // Runs on the caller's thread, without waiting for the probe and without a way to stop it. An
    // exception becomes kUnknownError, so the result is set on that path too.
    try {
        ExchangeOptions options;
        options.preload = preload;
        options.current_cache = current_cache;
        options.commit_cache = commit_cache;
        options.full_refresh = full_refresh;
        options.extract = extract;
        result = m_engine->Exchange(options);
    } catch (...) {
        result = ExchangeResult(ExchangeResult::kUnknownError);
    }
}

// --- the store ---------------------------------------------------------------------------------

bool CMessageData::OpenStore(XmlDocument& document) {
    WQMXCoreBase* core = m_engine->GetCurrentCore();
    if (core == nullptr || m_engine->GetProductKey().empty()) return false;
    CQMXLock lock(m_engine->GetLock());
    CMsgXMLHandler& store = m_engine->GetStore();
    CMessageStorageInfo* storage = core->GetStorageInfo();
    // The current cache folder is tried first; the common folder is used only when the first holds
    // no messages file. The choice stays in the store and applies to later queries.
    store.SetStoreFolder(storage->GetMessagesFolder(true).c_str());
    if (!store.MessagesFileExists()) {
        store.SetStoreFolder(storage->GetCommonMessagesFolder().c_str());
    }
    const auto& loaded = store.GetDocument();
    // Done before the check for a loaded document, so the engine does not keep the timestamp of a
    // store opened earlier.
    m_engine->SetLastTimestamp(GetLatestTimestamp(loaded ? &*loaded : nullptr).c_str());
    if (!loaded) return false;
    document = *loaded;
    return true;
}

// Unlike OpenStore, this neither chooses a folder nor changes the timestamp. The document is
// assigned while the lock is held, as the reference points into the store.
bool CMessageData::GetLoadedDocument(XmlDocument& document) {
    CQMXLock lock(m_engine->GetLock());
    const auto& loaded = m_engine->GetStore().GetLoadedDocument();
    if (!loaded) return false;
    document = *loaded;
    return true;
}

WStringEx CMessageData::GetFilePath(const char* relative_path) {
    CQMXLock lock(m_engine->GetLock());
    return m_engine->GetStore().GetFilePath(relative_path);
}

bool CMessageData::GetStoreFolder(char* buffer, DWORD* size) {
    CQMXLock lock(m_engine->GetLock());
    return m_engine->GetStore().GetStoreFolder(buffer, size);
}

XmlNodeList CMessageData::SelectByAttribute(const XmlNodeList& nodes, const char* name,
                                            const char* value) {
    CQMXLock lock(m_engine->GetLock());
    return m_engine->GetStore().SelectByAttribute(nodes, name, value);
}

XmlNodeList CMessageData::GetMessages(const char* type, bool filtered, const XmlDocument* document,
                                      const char* context) {
    CQMXLock lock(m_engine->GetLock());
    return m_engine->GetStore().GetMessages(type, filtered, document, context);
}

bool CMessageData::SelectPushMessage(XmlNodeList& messages, std::int32_t kind, bool flag) {
    CQMXLock lock(m_engine->GetLock());
    // Without a core the tracker key passed here is empty.
    return m_engine->GetStore().SelectPushMessage(messages, kind, flag, trackerKey().c_str());
}

bool CMessageData::GetContentAttribute(const XmlNode& message, const char* type, const char* name,
                                       char* buffer, DWORD* size) {
    CQMXLock lock(m_engine->GetLock());
    return m_engine->GetStore().GetContentAttribute(message, type, name, buffer, size);
}

bool CMessageData::GetPreferredContentAttribute(const XmlNode& message, const char* name,
                                                char* buffer, DWORD* size) {
    CQMXLock lock(m_engine->GetLock());
    return m_engine->GetStore().GetPreferredContentAttribute(message, name, buffer, size);
}

XmlNodeList CMessageData::SelectByContext(const XmlNodeList& nodes, const char* context) {
    CQMXLock lock(m_engine->GetLock());
    return m_engine->GetStore().SelectByContext(nodes, context);
}

std::int32_t CMessageData::CountMessages(const char* type, bool all) {
    // The flag is inverted: all = true asks for unfiltered messages. No lock is taken here because
    // GetMessages takes it.
    return static_cast<std::int32_t>(GetMessages(type, !all, nullptr, nullptr).size());
}

bool CMessageData::IsMessageValid(const XmlNode& message, std::optional<std::int64_t> now) {
    return m_engine->GetStore().GetFilter().IsMessageValid(message, now);
}

bool CMessageData::IsMessageVisible(const XmlNode& message) {
    return m_engine->GetStore().GetFilter().IsMessageVisible(message);
}

// This does not last: a later retrieval sets the state again from the probe's answer once the
// probe is done.
bool CMessageData::SetOnline(bool online) {
    return m_engine->GetStore().GetFilter().SetOnline(online);
}

bool CMessageData::IsOnline() { return m_engine->GetStore().GetFilter().GetOnline(); }

// --- policy, tracking, caches ------------------------------------------------------------------

bool CMessageData::GetPolicyValue(const char* name, char* buffer, DWORD* size) {
    WQMXCoreBase* core = m_engine->GetCurrentCore();
    if (core == nullptr) return false;
    CMsgPolicy policy(&core->GetPolicyFile());
    return policy.GetValue(name, buffer, size);
}

bool CMessageData::SetPolicyValue(const char* name, const char* value, bool machine) {
    WQMXCoreBase* core = m_engine->GetCurrentCore();
    if (core == nullptr) return false;
    CMsgPolicy policy(&core->GetPolicyFile());
    return policy.SetValue(name, value, machine);
}

void CMessageData::TrackMessage(const char* id, const char* source, const char* type) {
    // The tracker's root key comes from the core's settings, so without a core there is no place
    // to record anything. The tracker is made anew for each call.
    if (m_engine->GetCurrentCore() == nullptr) return;
    WMsgTracker tracker;
    tracker.SetRootKey(trackerKey().c_str());
    tracker.TrackMessage(id, source, type);
}

bool CMessageData::IsMessageTracked(const char* id, const char* source, const char* type) {
    // False also stands for "no core", so it does not prove that the message was never tracked.
    if (m_engine->GetCurrentCore() == nullptr) return false;
    WMsgTracker tracker;
    tracker.SetRootKey(trackerKey().c_str());
    return tracker.IsMessageTracked(id, source, type);
}

void CMessageData::SetMessageCustomData(const char* id, const char* name, const char* value) {
    if (m_engine->GetCurrentCore() == nullptr) return;
    WMsgTracker tracker;
    tracker.SetRootKey(trackerKey().c_str());
    tracker.SetCustomData(id, name, value);
}

void CMessageData::SetDoNotDisplay(const char* id) {
    if (m_engine->GetCurrentCore() == nullptr) return;
    WMsgTracker tracker;
    tracker.SetRootKey(trackerKey().c_str());
    tracker.SetDoNotDisplay(id);
}

WQMXCoreBase* CMessageData::GetCoreBase() { return m_engine->GetCurrentCore(); }

void CMessageData::SelectCache(bool current) {
    // Switches every storage in the engine's list, not just that of the current core.
    for (CMessageStorageInfo* storage : m_engine->GetStorageList()) {
        storage->SelectCacheNumber(current);
    }
}

void CMessageData::CountLaunch() {
    const std::string key = m_engine->GetProductKey();
    if (!key.empty()) IncrementLaunchCount(key.c_str());
}

bool CMessageData::GetCommonMessagesFolder(WStringEx& path) {
    WQMXCoreBase* core = m_engine->GetCurrentCore();
    if (core == nullptr) return false;
    // The path is overwritten even when the result is false because it came back empty; only
    // without a core is it left untouched.
    path = core->GetStorageInfo()->GetCommonMessagesFolder();
    return !path.IsEmpty();
}

bool CMessageData::GetMessagesFolder(WStringEx& path, bool current) {
    WQMXCoreBase* core = m_engine->GetCurrentCore();
    if (core == nullptr) return false;
    path = core->GetStorageInfo()->GetMessagesFolder(current);
    return !path.IsEmpty();
}

bool CMessageData::ScheduleAutoUpdate(const XmlNode& message, bool current, std::int32_t option) {
    WQMXCoreBase* core = m_engine->GetCurrentCore();
    if (core == nullptr) return false;
    char local[kMaxPathBytes] = {};
    DWORD size = sizeof local;
    // A message without this attribute is handed on with an empty path, and the update is still
    // run. The return value therefore says only that there was a core, not that an update was
    // started.
    if (!GetContentAttribute(message, "detail", "localpath", local, &size)) local[0] = '\0';
    CMsgAutoUpdate update;
    update.SetProductKey(m_engine->GetProductKey().c_str());
    update.SetMessagesFolder(core->GetStorageInfo()->GetMessagesFolder(current).c_str());
    update.SetCore(core);
    update.RunFromMessageFile(local, option != 0);
    return true;
}

void CMessageData::RefreshProductManifest() {
    // The lock is held throughout, so that the filter and the policy file receive the same
    // manifest text. Without a core only the filter is refreshed.
    CQMXLock lock(m_engine->GetLock());
    const std::string manifest = m_engine->BuildProductManifest();
    m_engine->GetStore().SetFilterManifest(manifest.c_str());
    if (WQMXCoreBase* core = m_engine->GetCurrentCore()) {
        core->GetPolicyFile().LoadManifest(manifest.c_str());
    }
}

void CMessageData::SetApplicationContext(const char* context) {
    m_engine->SetApplicationContext(context);
}

WStringEx CMessageData::GetApplicationContext() { return m_engine->GetApplicationContext(); }

}  // namespace VTRQMX
