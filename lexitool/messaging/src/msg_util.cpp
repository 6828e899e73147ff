/*
 * Runs an exchange with the message server and keeps what is needed between exchanges, such as the
 * last timestamp and the application context, under one lock. StartProbe finds out on a thread of
 * its own whether the server can be reached, and BuildSystemInfo waits for that answer before it
 * goes into the request. Exchange claims a named mutex; exchangeOwned then builds and posts the
 * request, loads the response from a temporary file and has the extractor store the messages.
 * After that the cookies, tracker statuses and policies are handed on, even when storing the
 * messages failed; only the cache commit depends on success.
 */
#include "msg_util.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "messaging/parked_threads.h"
#include "msg_extractor.h"
#include "msg_policy.h"
#include "platform/base/last_error.h"
#include "platform/kernel/sync.h"
#include "platform/net/http.h"
#include "product_core.h"
#include "request_document.h"
#include "schema_validation.h"
#include "trackers.h"
#include "transport.h"

namespace VTRQMX {

namespace {

// Dumps hold cookies: they are written for the user alone.
void writeDump(const std::filesystem::path& file, const std::string& text) {
    std::string crlf;
    // The extra sixteenth is room for the added '\r' characters: 1600 characters reserve 1700.
    // Text with many short lines only makes the string grow.
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') crlf += '\r';
        crlf += c;
    }
    (void)WriteScratchFile(file, crlf);  // a dump that cannot be written is skipped
}

// Goes through memory and WriteScratchFile rather than a plain file copy, so that the copy is
// created the same way as the request dump.
void copyDump(const std::string& from, const std::filesystem::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    (void)WriteScratchFile(to, bytes.view());
}

}  // namespace

CMsgUtil::~CMsgUtil() {
    if (m_core != nullptr) m_core->Release(0);
    m_core = nullptr;
    // Destroying a std::thread that is still joinable ends the process, so it has to be joined or
    // moved away here. The wait is bounded so that shutdown does not last as long as the network's
    // time-outs.
    if (m_probe_thread.joinable()) {
        if (m_probe_finished.wait_for(std::chrono::milliseconds(3000)) ==
            std::future_status::ready) {
            m_probe_thread.join();
        } else {
            // It holds its own state and ends with its time-outs; until then the module stays.
            ParkThread(std::move(m_probe_thread), std::move(m_probe_finished));
        }
    }
}

std::string CMsgUtil::GetProductKey() const {
    WQMXCoreBase* core = GetCurrentCore();
    if (core == nullptr) return std::string();
    char key[kMaxPathBytes] = {};
    DWORD size = sizeof key;
    // GetBaseRegistry reports success as 0; a failure gives an empty key, as does having no
    // current core.
    return core->GetBaseRegistry(key, &size) == 0 ? key : std::string();
}

void CMsgUtil::SetApplicationContext(const char* context) {
    CQMXLock lock(m_lock);
    m_application_context = context;
}

WStringEx CMsgUtil::GetApplicationContext() {
    CQMXLock lock(m_lock);
    return m_application_context;
}

std::string CMsgUtil::GetLastTimestamp() {
    CQMXLock lock(m_lock);
    return m_last_timestamp;
}

void CMsgUtil::SetLastTimestamp(const std::string& timestamp) {
    CQMXLock lock(m_lock);
    m_last_timestamp = timestamp;
}

// --- probe -------------------------------------------------------------------------------------

void CMsgUtil::StartProbe(const char* base_key) {
    const std::lock_guard lock(m_probe_lock);
    // Only the first call starts a probe; a promise hands out its future once, and a second
    // get_future would throw.
    if (m_probe_started) return;
    m_probe_started = true;
    m_probe_finished = m_probe->finished.get_future();
    // Loading the HTTP library takes longer than the caller's own set-up (the registry, the
    // product's files), so the thread starts it before anything else and reads the server's
    // address after.
    // A probe that cannot be started (no thread to be had) leaves the library offline.
    try {
        std::optional<std::string> key;
        // Copied because the caller's text may be gone when the thread reads it; the optional
        // keeps a null key apart from an empty one.
        if (base_key != nullptr) key = base_key;
        m_probe_thread = std::thread([probe = m_probe, key = std::move(key)] {
            platform::net::startup();
            const std::string address = GetMessageServerUrl(key ? key->c_str() : nullptr);
            probe->online = ProbeServer(address.c_str());
            probe->done = true;
            // Set last, so that whoever waits on the future finds the answer already in place.
            probe->finished.set_value();
        });
    } catch (const std::exception&) {
        // The promise stays unfulfilled here. The thread is not joinable, so WaitForProbe answers
        // from done without waiting on the future.
        m_probe->online = false;
        m_probe->done = true;
    }
}

bool CMsgUtil::WaitForProbe(int timeout_ms) {
    {
        const std::lock_guard lock(m_probe_lock);
        // No thread to wait for: it was never started, could not be started, or has already been
        // joined.
        if (!m_probe_thread.joinable()) return m_probe->done;
    }
    // Waited for without the lock (several threads may wait at once); joined under it, by the
    // first of them only.
    if (m_probe_finished.wait_for(std::chrono::milliseconds(timeout_ms)) !=
        std::future_status::ready) {
        // The thread runs on after a time-out; a later call or the destructor joins it.
        return false;
    }
    const std::lock_guard lock(m_probe_lock);
    if (m_probe_thread.joinable()) m_probe_thread.join();
    return true;
}

// --- request document --------------------------------------------------------------------------

void CMsgUtil::RebuildProductList() {
    CQMXLock lock(m_lock);
    m_products.clear();
    // The current core goes first because BuildSystemInfo expands the hardware id through the
    // first entry. The list is rebuilt before each use so that it follows changes in the product
    // table.
    if (WQMXCoreBase* core = GetCurrentCore()) m_products.push_back(core->GetTokenReplacer());
    if (m_core == nullptr) return;
    if (auto* table = m_core->GetProductTable()) {
        for (const auto& [name, product] : *table) {
            // Products that are not a WQMXCoreBase have no token replacer to offer and are left
            // out.
            if (auto* base = dynamic_cast<WQMXCoreBase*>(product)) {
                m_products.push_back(base->GetTokenReplacer());
            }
        }
    }
}

std::string CMsgUtil::BuildSystemInfo() {
    // If the probe takes longer than 3 seconds, the request goes out with whatever online holds by
    // then.
    WaitForProbe(3000);
    CQMXLock lock(m_lock);
    RebuildProductList();
    const std::string hardware_id =
        m_products.empty() ? std::string() : m_products[0]->Expand("<HWID>").c_str();
    return ::BuildSystemInfo(m_probe->online, hardware_id.c_str());
}

std::string CMsgUtil::BuildProductManifest() {
    CQMXLock lock(m_lock);
    RebuildProductList();
    return ::BuildProductManifest(m_products, GetProductKey().c_str(),
                                  m_application_context.c_str());
}

std::string CMsgUtil::BuildMessagesRequest(bool full_refresh) {
    WQMXCoreBase* core = GetCurrentCore();
    if (core == nullptr) return std::string();
    const WOverideData& overrides = core->GetOverrideData();
    const std::string override_element =
        BuildOverrideElement(overrides.GetCountryCode().c_str(), overrides.GetIPAddress().c_str());
    const std::string timestamp = BuildTimestampFilter(1, GetLastTimestamp().c_str());
    // A full refresh drops the type filter as well; exchangeOwned has by then set the timestamp to
    // "0".
    const std::string type_filter =
        full_refresh ? std::string() : BuildTypeFilter(m_retrieval_mode);
    return BuildMessagesRequestPart(GetRequestVersion(GetProductKey().c_str()), timestamp,
                                    type_filter, override_element);
}

std::string CMsgUtil::BuildRequestDocument(const std::string& parts) {
    // The builders called below take the same lock again, so m_lock has to be re-entrant.
    CQMXLock lock(m_lock);
    RebuildProductList();
    return FormatRequestDocument(BuildProductManifest(), BuildSystemInfo(), parts);
}

std::vector<CMessageStorageInfo*> CMsgUtil::GetStorageList() const {
    std::vector<CMessageStorageInfo*> list;
    // The current product's storage has to come first: CMsgExtractor treats the first one as the
    // main product's.
    if (WQMXCoreBase* core = GetCurrentCore()) list.push_back(core->GetStorageInfo());
    if (m_core == nullptr) return list;
    if (auto* table = m_core->GetProductTable()) {
        for (const auto& [name, product] : *table) {
            if (auto* base = dynamic_cast<WQMXCoreBase*>(product)) {
                list.push_back(base->GetStorageInfo());
            }
        }
    }
    return list;
}

// --- exchange ----------------------------------------------------------------------------------

ExchangeResult CMsgUtil::Exchange(const ExchangeOptions& options, std::stop_token stop) {
    try {
        // Created owned; the mutex goes with the last handle, so nothing is left owned however
        // this thread ends.
        const platform::kernel::UniqueKernelHandle mutex(
            CreateMutexA(nullptr, TRUE, kExchangeMutexName));
        // An existing mutex means that another exchange is running; this one gives up at once
        // instead of waiting. GetLastError has to be read before another call can overwrite it.
        if (!mutex || GetLastError() == ERROR_ALREADY_EXISTS) {
            return ExchangeResult(ExchangeResult::kUnknownError);
        }
        return exchangeOwned(options, std::move(stop));
    } catch (...) {
        return ExchangeResult(ExchangeResult::kUnknownError);
    }
}

ExchangeResult CMsgUtil::exchangeOwned(const ExchangeOptions& options, std::stop_token stop) {
    WQMXCoreBase* core = GetCurrentCore();
    if (core == nullptr) return ExchangeResult(ExchangeResult::kUnknownError);
    const std::string product_key = GetProductKey();
    const WStringEx base_key = product_key.c_str();
    WMsgTracker message_tracker;
    message_tracker.SetRootKey(core->GetSetting("MsgTrackRegistry", base_key.c_str()).c_str());
    WFeatureTracker feature_tracker;
    feature_tracker.SetRootKey(core->GetSetting("FeatureTrackRegistry", base_key.c_str()).c_str());
    // Has to come before BuildMessagesRequest, which reads the timestamp back for its filter.
    if (options.full_refresh) SetLastTimestamp("0");
    const std::string address = GetMessageServerUrl(product_key.c_str());
    const std::string response_file = MakeResponseFileName();
    const auto removeResponse = [&] {
        // With an error_code, a removal that fails does not throw.
        std::error_code ignored;
        if (!response_file.empty()) std::filesystem::remove(response_file, ignored);
    };

    ExchangeResult result;
    bool sent_message_tracking = false;
    bool sent_feature_tracking = false;
    std::string dump_folder;
    const bool dumps = IsCommunicationDumpEnabled(product_key.c_str(), &dump_folder);
    try {
        std::string parts;
        CMsgPolicy policy(&core->GetPolicyFile());
        // A preload asks only for preload messages and policies; no tracking is sent, so both
        // flags stay false and the trackers are not told of any status later.
        if (options.preload) {
            parts += BuildPreloadRequest(product_key.c_str());
        } else {
            parts += BuildMessagesRequest(options.full_refresh);
            if (policy.IsRequestTypeEnabled("communication_request_type_message_tracking")) {
                parts += message_tracker.BuildRequestPart().c_str();
                sent_message_tracking = true;
            }
            if (policy.IsRequestTypeEnabled("communication_request_type_feature_usage_track")) {
                parts += feature_tracker.BuildRequestPart().c_str();
                sent_feature_tracking = true;
            }
        }
        // Policies are asked for in both modes, whatever the request type settings say.
        parts += BuildPolicyRequest();
        const std::string request = BuildRequestDocument(parts);
        if (dumps) writeDump(std::filesystem::path(dump_folder) / kRequestDumpFile, request);
        // A missing address, a missing file name and a failed post all end as kNoResponse.
        if (address.empty() || response_file.empty() ||
            !PostXml(address.c_str(), "content-type: text/xml", request, response_file.c_str(),
                     stop)) {
            result = ExchangeResult(ExchangeResult::kNoResponse);
        }
    } catch (...) {
        // Turned into a result here so that the response file is still removed below.
        result = ExchangeResult(ExchangeResult::kUnknownError);
    }
    if (!result.Succeeded()) {
        removeResponse();
        return result;
    }
    // Copied before parsing, so a response that cannot be loaded still leaves a dump.
    if (dumps) copyDump(response_file, std::filesystem::path(dump_folder) / kResponseDumpFile);
    ValidateResponseFile(response_file.c_str(), product_key.c_str());
    XmlDocument response;
    result = CreateAndLoadXmlFile(response, response_file.c_str());
    // The document is in memory by now or could not be loaded; either way the file has served its
    // purpose, so it goes before the result is checked.
    removeResponse();
    if (!result.Succeeded()) return result;

    // Lives for this response only and borrows the store, the core and the storages, so everything
    // is set before ProcessResponse runs.
    CMsgExtractor extractor;
    extractor.SetStore(&m_store);
    extractor.SetUpdatesEnabled(m_auto_update);
    extractor.SetRetrievalMode(m_retrieval_mode);
    extractor.SetCore(core);
    extractor.SetStorageList(GetStorageList());
    extractor.SetStopToken(stop);
    result = extractor.ProcessResponse(response, options.preload, options.current_cache,
                                       options.extract);
    // Taken whatever the result is, and moved out because the extractor ends with this call.
    if (auto written = extractor.TakeWrittenStore()) {
        CQMXLock lock(m_lock);
        m_store.KeepWritten(std::move(written->bytes), std::move(written->document));
    }
    // After a failure the cache numbers stay as they were, so the previously committed cache
    // remains the current one. On success all products switch to the same cache.
    if (result.Succeeded() && options.commit_cache) {
        for (CMessageStorageInfo* storage : GetStorageList()) {
            storage->SaveCacheNumber(options.current_cache);
            // The committed cache is the current one in this process too, so that the next
            // exchange rebuilds the other cache from the newest.
            storage->SelectCacheNumber(options.current_cache);
        }
    }

    // The steps from here on do not look at the result: cookies, statuses and policies are
    // separate parts of the response and count even if the messages could not be stored.
    for (const XmlNode& cookie : response.select("/multipart/servercookies/cookie")) {
        ::SetServerDataValue(product_key.c_str(), cookie.attribute("key").value_or("").c_str(),
                             cookie.attribute("value").value_or("").c_str());
    }
    // A tracker hears only about a part it sent.
    const XmlNode message_status =
        response.selectFirst("/multipart/response[@type=\"message_tracking\"]/@status");
    if (sent_message_tracking && !message_status.isNull()) {
        message_tracker.OnResponseStatus(message_status.text().c_str());
    }
    const XmlNode feature_status =
        response.selectFirst("/multipart/response[@type=\"feature_usage_track\"]/@status");
    if (sent_feature_tracking && !feature_status.isNull()) {
        feature_tracker.OnResponseStatus(feature_status.text().c_str());
    }
    const XmlNode policy_node =
        response.selectFirst("/multipart/response[@type=\"message_policy\"]");
    if (!policy_node.isNull()) {
        CMsgPolicy policy(&core->GetPolicyFile());
        // ApplyPolicyResponse looks for "/multipart/response", so the node taken out of the
        // response needs that root around it again.
        policy.ApplyPolicyResponse(WrapMultipart(policy_node.toText()).c_str());
    }
    // Still the extractor's result; a policy answer that is turned down does not change it.
    return result;
}

}  // namespace VTRQMX
