#pragma once
// The response processor: turns the "messages" or "preload_messages" part of one server response
// into the product's "Messages.xml" and "WorkflowMessages.xml", with the content files and
// downloads they name, following the server's redirects to further response documents.
//
// Everything the server names is checked: local paths are resolved beneath their folder (no
// "..", no absolute path, no symbolic link followed), and only https addresses are fetched
// (others are skipped with a log line). Redirects nest at most kMaxRedirectDepth deep and one
// response brings at most kMaxResponseDocuments documents, each with at most kMaxStoredMessages
// messages or workflow messages; past any bound the processing fails with code 5 and nothing of
// that document is stored.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "message_storage_info.h"
#include "message_store.h"
#include "messaging/core.h"
#include "messaging/exchange_result.h"
#include "xml_functions.h"

namespace VTRQMX {

inline constexpr int kMaxRedirectDepth = 5;
inline constexpr int kMaxResponseDocuments = 32;
inline constexpr std::size_t kMaxStoredMessages = 1000;
inline constexpr const char* kWorkflowMessagesFileName = "WorkflowMessages.xml";

using IdList = std::vector<std::string>;

class CMsgExtractor {
public:
    virtual ~CMsgExtractor() = default;

    void SetStore(CMsgXMLHandler* store) { m_store = store; }
    void SetCore(IQMX_UIService* core) { m_core = core; }
    void SetUpdatesEnabled(bool enabled) { m_updates_enabled = enabled; }
    void SetRetrievalMode(std::int32_t mode) { m_retrieval_mode = mode; }
    void SetStorageList(std::vector<CMessageStorageInfo*> list) { m_storages = std::move(list); }
    // Ends downloads early when stop is requested.
    void SetStopToken(std::stop_token stop) { m_stop = std::move(stop); }

    ExchangeResult ProcessResponse(XmlDocument& document, bool preload, bool current, bool option);

    // Response parts and redirects.
    ExchangeResult ProcessMessagesResponse(CMessageStorageInfo& storage, XmlDocument& document,
                                           bool preload, bool current, bool option);
    ExchangeResult ExtractResponseParts(const XmlDocument& document, bool preload,
                                        XmlNode& messages, XmlNode& workflow_messages);
    ExchangeResult ProcessRedirects(CMessageStorageInfo& storage, XmlDocument& document,
                                    bool preload, bool current, bool option, bool by_source,
                                    int depth);
    ExchangeResult FetchRedirect(CMessageStorageInfo& storage, const char* address, int index,
                                 XmlDocument& fetched);
    void ExpandConditionTokens(XmlDocument& document, const CMessageStorageInfo& storage);
    ExchangeResult PruneStoreFile(CMessageStorageInfo& storage, const IdList& ids, bool preload,
                                  bool current, bool workflow);
    static void RemoveUnlistedMessages(const XmlNodeList& items, const IdList& ids, bool keep_all);

    // The store files.
    ExchangeResult UpdateMessagesFile(const XmlNode& messages, bool preload, bool current,
                                      bool option);
    ExchangeResult UpdateWorkflowMessagesFile(CMessageStorageInfo& storage, const XmlNode& element,
                                              bool preload, bool current);
    ExchangeResult CheckWorkflowPackage(const char* folder, const char* path,
                                        const char* product_key);
    bool RefreshTargetFolder(CMessageStorageInfo& storage, bool current, const char* kind);
    void DownloadAssets(const char* folder, const XmlNode& element);
    bool WriteContentFiles(const char* folder, const XmlNode& element, const IdList* ids,
                           bool workflow);
    bool WriteContentFile(const char* folder, XmlNode content);
    ExchangeResult ReplaceDownloads(XmlDocument& stored, const XmlNode& element, bool workflow);
    ExchangeResult MergeIntoFile(const char* folder, const char* path, const XmlNode& element,
                                 XmlDocument& stored, bool preload, bool workflow);
    void CollectChangedIds(IdList& ids, const XmlDocument& stored, const XmlNode& element,
                           bool workflow);
    bool MergeMessages(XmlDocument& stored, const XmlNode& element, bool preload, bool workflow);
    // Starts the update offers of `document`; fails only when the pending messages file cannot
    // be written before the first start.
    ExchangeResult ApplyUpdateMessages(const XmlDocument& document);

    const IdList& GetMessageIds() const { return m_message_ids; }

    // The main messages file as its pruning last wrote it: the document and the bytes written.
    struct WrittenStore {
        std::string bytes;
        XmlDocument document;
    };
    std::optional<WrittenStore> TakeWrittenStore() {
        return std::exchange(m_written, std::nullopt);
    }

private:
    // The main messages file of the response, merged but not yet written: it waits in memory for
    // its pruning, so that it is written once.
    struct PendingStore {
        std::string path;
        XmlDocument document;
    };

    ExchangeResult processResponse(XmlDocument& document, bool preload, bool current, bool option);
    bool keepsInMemory(bool workflow) const;
    // Writes a store file, or keeps the main messages file pending.
    ExchangeResult saveStore(const XmlDocument& document, const char* path, bool workflow);
    ExchangeResult writePending();
    ExchangeResult storeFile(CMessageStorageInfo& storage, const XmlNode& element, bool preload,
                             bool current, bool option, bool workflow);
    void log(const std::string& text) const;

    bool m_first_refresh = true;
    CMsgXMLHandler* m_store = nullptr;  // not owned
    IQMX_UIService* m_core = nullptr;   // not owned
    bool m_updates_enabled = false;
    std::int32_t m_retrieval_mode = 0;
    std::vector<CMessageStorageInfo*> m_storages;  // not owned; the main product's first
    IdList m_message_ids;
    int m_documents = 0;
    bool m_in_response = false;
    bool m_keep_messages = false;  // the messages file of the document in hand may stay pending
    std::optional<PendingStore> m_pending;
    std::optional<WrittenStore> m_written;
    std::stop_token m_stop;
};

}  // namespace VTRQMX
