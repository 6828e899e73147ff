#pragma once
// The message data object: the one road from the messaging system's top object to the message
// engine. It creates the core chain, runs the connectivity probe and the retrieval thread, and
// hands queries to the store, the filter and the message tracker.
//
// Threads are never killed. Release gives a running retrieval 500 ms, then asks it to stop (its
// transfer aborts) and gives it 500 ms more; a thread that still runs is left to finish on its
// own and keeps the engine (and the core chain) alive until it does; it is parked, so the
// module is not unloaded under it.
#include <cstdint>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

#include "messaging/interfaces.h"
#include "msg_util.h"

namespace VTRQMX {

inline constexpr int kProbeWaitMs = 6000;
inline constexpr int kSystemInfoProbeWaitMs = 3000;
inline constexpr int kReleaseWaitMs = 500;

class CMessageData : public IMessageData {
public:
    // A new object; null when it cannot be initialised.
    static CMessageData* Create();

    bool OpenStore(XmlDocument& document) override;
    bool GetLoadedDocument(XmlDocument& document) override;
    void Reserved(std::int32_t) override {}
    bool Initialize() override;
    bool Retrieve(bool force, std::int32_t mode) override;
    IQMXCore* CreateCore(const CoreStartValues& values) override;
    void Release() override;
    bool GetPolicyValue(const char* name, char* buffer, DWORD* size) override;
    bool SetPolicyValue(const char* name, const char* value, bool machine) override;
    void TrackMessage(const char* id, const char* source, const char* type) override;
    bool IsMessageTracked(const char* id, const char* source, const char* type) override;
    void SetMessageCustomData(const char* id, const char* name, const char* value) override;
    bool IsExchangeInProgress() override;
    WQMXCoreBase* GetCoreBase() override;
    bool IsMessageValid(const XmlNode& message, std::optional<std::int64_t> now) override;
    bool IsMessageVisible(const XmlNode& message) override;
    void SelectCache(bool current) override;
    void CountLaunch() override;
    WStringEx GetFilePath(const char* relative_path) override;
    bool GetStoreFolder(char* buffer, DWORD* size) override;
    XmlNodeList SelectByAttribute(const XmlNodeList& nodes, const char* name,
                                  const char* value) override;
    XmlNodeList GetMessages(const char* type, bool filtered, const XmlDocument* document,
                            const char* context) override;
    bool SelectPushMessage(XmlNodeList& messages, std::int32_t kind, bool flag) override;
    void SetDoNotDisplay(const char* id) override;
    bool GetContentAttribute(const XmlNode& message, const char* type, const char* name,
                             char* buffer, DWORD* size) override;
    bool GetPreferredContentAttribute(const XmlNode& message, const char* name, char* buffer,
                                      DWORD* size) override;
    XmlNodeList SelectByContext(const XmlNodeList& nodes, const char* context) override;
    std::int32_t CountMessages(const char* type, bool all) override;
    void SetBackgroundRetrieval(bool on) override;
    void Communicate(ExchangeResult& result, bool preload, bool current_cache, bool commit_cache,
                     bool full_refresh, bool extract) override;
    bool GetCommonMessagesFolder(WStringEx& path) override;
    bool GetMessagesFolder(WStringEx& path, bool current) override;
    bool ScheduleAutoUpdate(const XmlNode& message, bool current, std::int32_t option) override;
    bool SetOnline(bool online) override;
    bool IsOnline() override;
    void RefreshProductManifest() override;
    void SetApplicationContext(const char* context) override;
    WStringEx GetApplicationContext() override;

    CMsgUtil& GetEngine() { return *m_engine; }
    // True when a retrieval thread of this object is running.
    bool IsRetrieving();
    // Waits at most `timeout_ms` for the running retrieval thread; true when none runs then.
    bool WaitForRetrieval(int timeout_ms);

private:
    CMessageData() = default;
    ~CMessageData() override;
    // False when no thread could be made (nothing runs then).
    bool startRetrievalThread();
    bool retrieve(bool force, std::int32_t mode);
    std::string trackerKey() const;

    struct Retrieval {
        std::thread thread;
        std::future<void> finished;
        std::stop_source stop;
    };

    std::optional<Retrieval> m_retrieval;
    bool m_background = true;
    std::shared_ptr<CMsgUtil> m_engine = std::make_shared<CMsgUtil>();
};

// Runs `options` on the engine as the retrieval thread does: waits for the probe, sets the
// filter's online state from it, and exchanges when online.
ExchangeResult RunRetrieval(CMsgUtil& engine, const ExchangeOptions& options, std::stop_token stop);

}  // namespace VTRQMX
