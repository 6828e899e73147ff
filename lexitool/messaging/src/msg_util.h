#pragma once
// The message engine: the local message store, the product list, the connectivity probe and the
// server exchange. One exchange runs at a time for the whole user: it holds the named mutex
// "QMXExchangeMutex" from start to end, and an exchange that finds it ends at once with code 1.
//
// The engine lock guards the product list, the request document, the last timestamp and the
// store's document; the store's filter has its own lock.
#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "core_chain.h"
#include "message_store.h"
#include "messaging/exchange_result.h"
#include "system_functions.h"

inline constexpr const char* kExchangeMutexName = "QMXExchangeMutex";
inline constexpr const char* kRequestDumpFile = "RequestDump.txt";
inline constexpr const char* kResponseDumpFile = "ServerDump1.txt";

namespace VTRQMX {

struct ExchangeOptions {
    bool preload = false;
    bool current_cache = false;
    bool commit_cache = true;
    bool full_refresh = false;
    bool extract = true;
};

class CMsgUtil {
public:
    CMsgUtil() = default;
    // Releases the core chain; waits at most 3000 ms for a running probe, then leaves it.
    virtual ~CMsgUtil();
    CMsgUtil(const CMsgUtil&) = delete;
    CMsgUtil& operator=(const CMsgUtil&) = delete;

    // The core chain; the engine releases it when it goes.
    void SetCore(CQMXPrivilegeCore* core) { m_core = core; }
    CQMXPrivilegeCore* GetCore() const { return m_core; }
    WQMXCoreBase* GetCurrentCore() const { return m_core ? m_core->GetCurrentCore() : nullptr; }
    // The current product core's "BaseRegistry" path; empty without one.
    std::string GetProductKey() const;

    CMsgXMLHandler& GetStore() { return m_store; }
    CQMXCriticalSection& GetLock() { return m_lock; }
    void SetApplicationContext(const char* context);
    WStringEx GetApplicationContext();
    void SetRetrievalMode(std::int32_t mode) { m_retrieval_mode = mode; }
    void SetAutoUpdate(bool on) { m_auto_update = on; }
    std::string GetLastTimestamp();
    void SetLastTimestamp(const std::string& timestamp);

    // The probe runs once per engine, on its own thread.
    void StartProbe(const char* base_key);
    // True when the probe finished within `timeout_ms`.
    bool WaitForProbe(int timeout_ms);
    bool IsProbeDone() const { return m_probe->done; }
    bool IsProbeOnline() const { return m_probe->online; }

    void RebuildProductList();
    std::string BuildSystemInfo();
    std::string BuildProductManifest();
    std::string BuildMessagesRequest(bool full_refresh);
    std::string BuildRequestDocument(const std::string& parts);
    // The storage information of the main product core and of every core of the map.
    std::vector<CMessageStorageInfo*> GetStorageList() const;

    ExchangeResult Exchange(const ExchangeOptions& options, std::stop_token stop = {});

private:
    struct ProbeState {
        std::atomic<bool> done{false};
        std::atomic<bool> online{false};
        std::promise<void> finished;
    };
    ExchangeResult exchangeOwned(const ExchangeOptions& options, std::stop_token stop);

    WStringEx m_application_context;
    // Set by the host's thread, read by a running exchange.
    std::atomic<std::int32_t> m_retrieval_mode{0};
    std::string m_last_timestamp = "0";
    std::atomic<bool> m_auto_update{false};
    CQMXPrivilegeCore* m_core = nullptr;  // owned: released with the engine
    CMsgXMLHandler m_store;
    std::vector<const WTokenReplacer*> m_products;
    std::shared_ptr<ProbeState> m_probe = std::make_shared<ProbeState>();
    bool m_probe_started = false;
    std::future<void> m_probe_finished;
    std::thread m_probe_thread;
    // Guards the probe thread's handle: it is started on one thread and several may wait.
    std::mutex m_probe_lock;
    CQMXCriticalSection m_lock;
};

}  // namespace VTRQMX
