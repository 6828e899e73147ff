/*
 * Takes a server's message response and folds it into two XML stores on disk, one for messages and
 * one for workflow messages, together with the content files and downloads they refer to.
 * ProcessResponse expands condition tokens, follows redirects by recursion if the version calls
 * for it, merges each document into the stores by id and timestamp, and then prunes what the
 * server no longer lists. Message ids gather in m_message_ids across all documents, so the
 * messages store is pruned once at the end, while a workflow store is pruned after each document.
 * Between merge and prune the messages store may live only in m_pending; whatever reads its file
 * or starts another program must call writePending first. The first entry of m_storages must
 * exist, because most steps use it unchecked.
 */
#include "msg_extractor.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "auto_update.h"
#include "platform/base/data_folders.h"
#include "platform/base/text.h"
#include "request_document.h"
#include "schema_validation.h"
#include "system_functions.h"
#include "transport.h"
#include "workflow.h"

namespace VTRQMX {

namespace {

// A store's elements: its root (the first element of that name), the items right inside a root
// and the downloads list right inside one. The walks over them find what the XPath
// "//root/item", "//item" and "//root/downloads" would, in the same order.
struct StoreNames {
    // Selects the store's folder in GetPath, while `file` is the name of the XML file inside that
    // folder.
    const char* kind;
    const char* file;
    platform::xml::ElementName root;
    platform::xml::ElementName item;
};

constexpr platform::xml::ElementName kDownloads = {"downloads"};

constexpr StoreNames kMessageNames = {"Messages", kMessagesFileName, {"messages"}, {"message"}};
constexpr StoreNames kWorkflowNames = {
    "Workflow",
    kWorkflowMessagesFileName,
    {"workflowmessages", platform::xml::kWorkflowMessagesNamespace},
    {"workflowmessage", platform::xml::kWorkflowMessagesNamespace}};

// The items right inside a root of the store, in document order.
XmlNodeList itemsOf(const XmlDocument& document, const StoreNames& names) {
    // The second argument limits the match to direct children of a root, so a message nested
    // deeper or outside a root is left out, unlike in itemsWithId.
    return document.elements(names.item, names.root);
}

// The items anywhere that have an id, as the look-up by id finds them.
XmlNodeList itemsWithId(const XmlDocument& document, const StoreNames& names) {
    XmlNodeList items = document.elements(names.item);
    std::erase_if(items, [](const XmlNode& item) { return !item.hasAttribute("id"); });
    return items;
}

// An empty list gives a null node, so callers test isNull instead of checking the list.
XmlNode firstOf(const XmlNodeList& nodes) { return nodes.empty() ? XmlNode() : nodes.front(); }

const StoreNames& namesOf(bool workflow) { return workflow ? kWorkflowNames : kMessageNames; }

// Builds the XPath prefix that the other queries extend. With preload false it is
// /multipart/response[@type="messages"], to which callers add parts such as /@status or
// /redirects.
std::string responsePath(bool preload) {
    return std::string("/multipart/response[@type=\"") +
           (preload ? "preload_messages" : "messages") + "\"]";
}

// Adds to the list without clearing it, which lets the ids of several redirected documents pile up
// in m_message_ids.
void appendIds(IdList& ids, const WStringEx& text) {
    std::vector<WStringEx> pieces;
    SplitTokens(text.c_str(), ",", pieces);
    for (const auto& piece : pieces) ids.emplace_back(piece.c_str());
}

std::uint64_t timestampOf(const XmlNode& node) {
    return static_cast<std::uint64_t>(GetModifiedTimestamp(node));
}

bool isHttps(const std::string& address) {
    return address.size() > 8 && platform::asciiStartsWithIgnoringCase(address, "https://");
}

// A server-chosen path inside `folder`; empty when it would leave it or is too long.
std::filesystem::path beneath(const char* folder, std::string relative) {
    // Done before the path is resolved, so that a backslash counts as a folder separator on every
    // platform: "a\b.txt" becomes "a/b.txt", and "..\x" is seen as a step upwards.
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const auto path = platform::resolveBeneath(folder, relative);
    // Refusing a length equal to the limit leaves room for the terminating zero in a buffer of
    // kMaxPathBytes.
    if (!path || path->string().size() >= kMaxPathBytes) return std::filesystem::path();
    return *path;
}

// A stored message in the index, and whether it may be freed when replaced.
struct StoredMessage {
    XmlNode node;
    // False when the index or the merge still refers to something inside the node; it is then
    // detached but not destroyed.
    bool freeable;
};

// Starts at the parent, so a node does not count as being inside itself.
bool isInside(const XmlNode& node, const XmlNode& outer) {
    for (XmlNode up = node.parent(); !up.isNull(); up = up.parent()) {
        if (up == outer) return true;
    }
    return false;
}

// Whether the indexed message at `index` holds neither the store's root nor another indexed
// message: one it held would come right after it in document order.
bool holdsNothingIndexed(const XmlNodeList& indexed, std::size_t index, const XmlNode& root) {
    // Looking at one neighbour is enough because a node's descendants follow it directly in
    // document order. For A, then A1 nested in A, then B, the answer is false for A and true for
    // A1 and B.
    const XmlNode& message = indexed[index];
    return !isInside(root, message) &&
           (index + 1 == indexed.size() || !isInside(indexed[index + 1], message));
}

// A message right inside the response's messages, with none inside it, moves into the store:
// it is written out as its copy would be, and nothing read from the response later lies within
// it. Any other message is copied.
XmlNode addToStore(XmlNode& root, const XmlNodeList& items, std::size_t index,
                   const XmlNode& element) {
    const XmlNode& item = items[index];
    // Items sit directly inside some root, so one nested in this message would come next in the
    // list and have a parent other than `element`. That makes the next item's parent a sufficient
    // test.
    const bool alone = item.parent() == element &&
                       (index + 1 == items.size() || items[index + 1].parent() == element);
    return alone ? root.appendMoved(item) : root.appendCopy(item);
}

}  // namespace

void CMsgExtractor::log(const std::string& text) const {
    if (m_core != nullptr) m_core->WriteLog(text.c_str());
}

// --- the response ------------------------------------------------------------------------------

ExchangeResult CMsgExtractor::ProcessResponse(XmlDocument& document, bool preload, bool current,
                                              bool option) {
    // Lets ProcessMessagesResponse hold the merged store in memory, which is acceptable only
    // because this method writes any leftover before it returns.
    m_in_response = true;
    const ExchangeResult result = processResponse(document, preload, current, option);
    m_in_response = false;
    // A failed response leaves the messages file as merged so far, unpruned.
    const ExchangeResult written = writePending();
    // The first failure is the one reported; a write error shows only when the processing itself
    // succeeded. After a success the prune has normally taken the pending store already, and there
    // is nothing left to write.
    return result.Succeeded() ? written : result;
}

ExchangeResult CMsgExtractor::processResponse(XmlDocument& document, bool preload, bool current,
                                              bool option) {
    // These three fields describe a single response and are reset here, since redirected documents
    // share them: the target folder is refreshed once, ids add up, and documents are counted.
    m_first_refresh = true;
    m_message_ids.clear();
    // Starts at one because the response passed in counts towards kMaxResponseDocuments along with
    // the redirected ones.
    m_documents = 1;
    if (m_storages.empty() || m_storages[0] == nullptr) {
        return ExchangeResult(ExchangeResult::kExtractionFailed, "No product storage");
    }
    CMessageStorageInfo& storage = *m_storages[0];
    // Has to come before any merge, since the expanded values are what gets copied into the
    // stores.
    ExpandConditionTokens(document, storage);
    // A response without a version attribute is handled as version 1, a plain list of messages.
    const XmlNode version_node = document.selectFirst(responsePath(preload) + "/@version");
    const std::int64_t version =
        version_node.isNull() ? 1 : ParseDecimal(version_node.text().c_str());
    ExchangeResult result;
    switch (version) {
        case 1:
            result = ProcessMessagesResponse(storage, document, preload, current, option);
            break;
        case 2:
        case 3:
            // Versions 2 and 3 differ in how a redirect finds its storage: version 2 keeps the
            // current one, version 3 looks it up by source id.
            result = ProcessRedirects(storage, document, preload, current, option, version == 3, 0);
            break;
        default: {
            WStringEx detail;
            detail.Format("response version: %d", static_cast<int>(version));
            return ExchangeResult(ExchangeResult::kInvalidXml, detail.c_str());
        }
    }
    // Pruning after a failure would work from an incomplete id list and remove messages that are
    // still wanted.
    if (!result.Succeeded()) return result;
    return PruneStoreFile(storage, m_message_ids, preload, current, false);
}

ExchangeResult CMsgExtractor::ExtractResponseParts(const XmlDocument& document, bool preload,
                                                   XmlNode& messages, XmlNode& workflow_messages) {
    // Checks the status and finds the two parts to be stored. A missing messages part is an error,
    // whereas workflow_messages may come back null, which storeFile accepts as nothing to do.
    const std::string response = responsePath(preload);
    const XmlNode status = document.selectFirst(response + "/@status");
    if (status.isNull()) {
        return ExchangeResult(ExchangeResult::kExtractionFailed,
                              "Status attribute not present in the message response");
    }
    if (!platform::asciiEqualIgnoringCase(status.text().c_str(), "ok")) {
        // The error text is the first child node of the first response element, whatever type that
        // response has.
        WStringEx detail = document.selectFirst("/multipart/response[1]/node()[1]").text().c_str();
        detail.Trim();
        return ExchangeResult(ExchangeResult::kExtractionFailed, detail.c_str());
    }
    // Reached only with an "ok" status, so a refused response leaves the launch count as it was.
    ResetLaunchCount(m_storages[0]->GetProductKey().c_str());
    messages = document.selectFirst(response + "/messages");
    workflow_messages = document.selectFirst(response + "/wm:workflowmessages");
    if (messages.isNull()) {
        return ExchangeResult(ExchangeResult::kExtractionFailed, "No Messages in the response");
    }
    return ExchangeResult();
}

ExchangeResult CMsgExtractor::ProcessMessagesResponse(CMessageStorageInfo& storage,
                                                      XmlDocument& document, bool preload,
                                                      bool current, bool option) {
    XmlNode messages;
    XmlNode workflow_messages;
    ExchangeResult result = ExtractResponseParts(document, preload, messages, workflow_messages);
    if (!result.Succeeded()) return result;
    const XmlNode root = document.root();
    appendIds(m_message_ids,
              SelectNodeText(root, "/multipart/response[@type=\"messages\"]/messagelist/@ids"));
    // Entities that only the response declares would not survive into the written file, so a
    // response with a document type has its merge written and read back as it is pruned.
    m_keep_messages = m_in_response && !document.hasDocumentType();
    // Messages go to the first storage whatever `storage` is. Only the workflow part below goes to
    // the storage that the redirect selected.
    result = UpdateMessagesFile(messages, preload, current, option);
    if (!result.Succeeded()) return result;
    IdList workflow_ids;
    appendIds(
        workflow_ids,
        SelectNodeText(root, "/multipart/response[@type=\"messages\"]/workflowmessagelist/@ids"));
    result = UpdateWorkflowMessagesFile(storage, workflow_messages, preload, current);
    if (!result.Succeeded()) return result;
    // The workflow ids belong to this document alone, so its store can be pruned now, without
    // waiting for the other redirects.
    return PruneStoreFile(storage, workflow_ids, preload, current, true);
}

ExchangeResult CMsgExtractor::ProcessRedirects(CMessageStorageInfo& storage, XmlDocument& document,
                                               bool preload, bool current, bool option,
                                               bool by_source, int depth) {
    // Handles one document of a redirect tree. A status of "redirect" makes it fetch and recurse;
    // any other status makes it a leaf, which goes to ProcessMessagesResponse and fails there
    // unless it is "ok".
    const XmlNode status = document.selectFirst(responsePath(preload) + "/@status");
    if (status.isNull()) {
        return ExchangeResult(ExchangeResult::kExtractionFailed,
                              "Status attribute not present in the message response");
    }
    if (!platform::asciiEqualIgnoringCase(status.text().c_str(), "redirect")) {
        return ProcessMessagesResponse(storage, document, preload, current, option);
    }
    // Tested after the status, so a document at the maximum depth may still deliver messages but
    // may not redirect again.
    if (depth >= kMaxRedirectDepth) {
        return ExchangeResult(ExchangeResult::kExtractionFailed, "Too many nested redirects");
    }
    const std::string list = responsePath(preload) + "/redirects";
    if (document.selectFirst(list).isNull()) {
        return ExchangeResult(ExchangeResult::kExtractionFailed, "URL redirect was not found");
    }
    const XmlNodeList redirects = document.select(list + "/redirect");
    ExchangeResult result;
    // Version 3 walks the redirect elements, version 2 only the addresses among them: the
    // position (first result, dump name) counts what is walked.
    std::size_t addresses = 0;
    for (std::size_t element = 0; element < redirects.size(); ++element) {
        const XmlNode& redirect = redirects[element];
        const std::string url = redirect.attribute("url").value_or("");
        CMessageStorageInfo* target = &storage;
        if (by_source) {
            const std::string source = redirect.attribute("sourceid").value_or("");
            // An incomplete entry, or one whose source id matches no storage, is passed over
            // without failing the response.
            if (url.empty() || source.empty()) continue;
            const auto found =
                std::find_if(m_storages.begin(), m_storages.end(), [&](CMessageStorageInfo* each) {
                    return each != nullptr && source == each->GetSourceID().c_str();
                });
            if (found == m_storages.end()) continue;
            target = *found;
        } else if (redirect.attribute("url").has_value() == false) {
            continue;
        }
        // With three elements of which the first has no url, version 2 numbers the other two 0 and
        // 1. Version 3 numbers them 1 and 2, provided their source ids are known.
        const std::size_t index = by_source ? element : addresses++;
        // The count runs over the whole tree. The depth limit alone would still allow a huge
        // number of documents if each one redirected to many others.
        if (++m_documents > kMaxResponseDocuments) {
            return ExchangeResult(ExchangeResult::kExtractionFailed, "Too many response documents");
        }
        XmlDocument fetched;
        const ExchangeResult fetch =
            FetchRedirect(*target, url.c_str(), static_cast<int>(index), fetched);
        // A failed fetch ends the walk at any position, whereas a failure while processing a
        // fetched document ends it only at position 0.
        if (!fetch.Succeeded()) return fetch;
        const ExchangeResult processed =
            ProcessRedirects(*target, fetched, preload, current, option, by_source, depth + 1);
        if (index == 0) {
            result = processed;
            if (!result.Succeeded()) return result;
        }
    }
    return result;
}

ExchangeResult CMsgExtractor::FetchRedirect(CMessageStorageInfo& storage, const char* address,
                                            int index, XmlDocument& fetched) {
    // A null address becomes an empty string, which the https test then refuses.
    const std::string url = address ? address : "";
    if (!isHttps(url)) {
        log("Skipping a redirect that is not https: " + url);
        return ExchangeResult(ExchangeResult::kNoResponse);
    }
    const std::string file = MakeResponseFileName();
    // Called on both the failure and the success path, so the temporary response file does not
    // outlive this method. An error while deleting it does not change the result.
    const auto removeFile = [&] {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    };
    if (file.empty() || !DownloadIfModified(url.c_str(), file.c_str(), true, m_stop)) {
        removeFile();
        return ExchangeResult(ExchangeResult::kNoResponse);
    }
    const char* main_key = m_storages[0]->GetProductKey().c_str();
    std::string dump_folder;
    if (IsCommunicationDumpEnabled(main_key, &dump_folder)) {
        const auto dump =
            std::filesystem::path(dump_folder) / ("ServerDump2-" + std::to_string(index) + ".txt");
        // The dump is a diagnostic copy: neither a failed copy nor a failed permission change
        // affects the exchange.
        std::error_code ignored;
        std::filesystem::copy_file(file, dump, std::filesystem::copy_options::overwrite_existing,
                                   ignored);
        std::filesystem::permissions(
            dump, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
            ignored);
    }
    ValidateResponseFile(file.c_str(), main_key);
    ExchangeResult result = CreateAndLoadXmlFile(fetched, file.c_str());
    // Malformed XML is passed on as a fetched document instead of a failed fetch. ProcessRedirects
    // then rejects it for lacking a status, and past position 0 the walk can go on to the next
    // redirect.
    if (result.GetCode() == ExchangeResult::kInvalidXml) result = ExchangeResult();
    // processResponse expands only the first document, so each fetched one is expanded here, with
    // the values of the storage it is meant for.
    if (result.Succeeded()) ExpandConditionTokens(fetched, storage);
    removeFile();
    return result;
}

void CMsgExtractor::ExpandConditionTokens(XmlDocument& document,
                                          const CMessageStorageInfo& storage) {
    const XmlNodeList items[] = {itemsOf(document, kMessageNames),
                                 itemsOf(document, kWorkflowNames)};
    for (const char* name : {"validity", "visibility"}) {
        for (const XmlNodeList& list : items) {
            // The copy is a handle to the same element, so setting the attribute changes the
            // document itself.
            for (XmlNode item : list) {
                // Without this test, messages lacking the attribute would gain an empty one.
                if (!item.hasAttribute(name)) continue;
                item.setAttribute(
                    name,
                    storage.ExpandTemplate(item.attribute(name).value_or("").c_str()).c_str());
            }
        }
    }
}

ExchangeResult CMsgExtractor::PruneStoreFile(CMessageStorageInfo& storage, const IdList& ids,
                                             bool preload, bool current, bool workflow) {
    const StoreNames& names = namesOf(workflow);
    const WStringEx folder = storage.GetPath(preload, current, names.kind);
    if (folder.IsEmpty()) return ExchangeResult();
    const WStringEx path = JoinFilePath(folder.c_str(), names.file);
    XmlDocument stored;
    // The merge may not be on disk yet, in which case the file would be missing or out of date.
    // Taking the pending document also saves a write and a parse.
    if (m_pending && m_pending->path == path.c_str()) {
        stored = std::move(m_pending->document);
        // Moving out of the document leaves m_pending set, so it is cleared explicitly; otherwise
        // writePending would later save the emptied document over the pruned file.
        m_pending.reset();
    } else {
        // No file means that nothing was stored, so there is nothing to prune and this counts as
        // success.
        if (!FileExists(path.c_str())) return ExchangeResult();
        const ExchangeResult loaded = CreateAndLoadXmlFile(stored, path.c_str());
        if (!loaded.Succeeded()) return loaded;
    }
    RemoveUnlistedMessages(itemsOf(stored, names), ids, preload);
    if (workflow) return SaveXmlFile(stored, path.c_str());
    std::string bytes;
    const ExchangeResult saved = SaveXmlFile(stored, path.c_str(), &bytes);
    // Keeps the output and its parsed document together for the messages store, and only after a
    // successful save, so that m_written does not describe a file that was not written.
    if (saved.Succeeded()) m_written = WrittenStore{std::move(bytes), std::move(stored)};
    return saved;
}

void CMsgExtractor::RemoveUnlistedMessages(const XmlNodeList& items, const IdList& ids,
                                           bool keep_all) {
    // Each item in order: an unlisted one goes; of a listed id only the first stays.
    const std::unordered_set<std::string> listed(ids.begin(), ids.end());
    std::unordered_set<std::string> kept;
    for (const XmlNode& item : items) {
        const std::string id = GetMessageId(item).c_str();
        // With ids a and b listed, the items a, c, a, b shrink to a, b. With keep_all, as for
        // preload, the list is ignored and only the second a goes.
        if ((!keep_all && !listed.contains(id)) || !kept.insert(id).second) XmlNode(item).remove();
    }
}

// --- store files -------------------------------------------------------------------------------

ExchangeResult CMsgExtractor::UpdateMessagesFile(const XmlNode& messages, bool preload,
                                                 bool current, bool option) {
    CMessageStorageInfo& storage = *m_storages[0];
    // Several redirected documents merge into the same file. A second refresh would empty the
    // folder and lose what the earlier ones added.
    if (!preload && m_first_refresh) {
        RefreshTargetFolder(storage, current, "Messages");
        m_first_refresh = false;
    }
    return storeFile(storage, messages, preload, current, option, false);
}

ExchangeResult CMsgExtractor::UpdateWorkflowMessagesFile(CMessageStorageInfo& storage,
                                                         const XmlNode& element, bool preload,
                                                         bool current) {
    // Runs before storeFile looks at the element, so the folder is renewed even when the response
    // has no workflow part.
    if (!preload) RefreshTargetFolder(storage, current, "Workflow");
    return storeFile(storage, element, preload, current, false, true);
}

ExchangeResult CMsgExtractor::storeFile(CMessageStorageInfo& storage, const XmlNode& element,
                                        bool preload, bool current, bool option, bool workflow) {
    // Creates the store file from the response, or merges into the existing one. Downloads come
    // first, then content files, then the XML that refers to them, then the checks that need the
    // finished store.
    const StoreNames& names = namesOf(workflow);
    const WStringEx folder = storage.GetPath(preload, current, names.kind);
    if (element.isNull()) return ExchangeResult();
    // Each message brings files of its own: a store holds far fewer than the bound, and a
    // response with more is refused before anything of it is written.
    if (itemsOf(element.document(), names).size() > kMaxStoredMessages) {
        return ExchangeResult(ExchangeResult::kExtractionFailed,
                              "Too many messages in the response");
    }
    // An earlier document's merge is on disk before this one reads the file.
    ExchangeResult result = workflow ? ExchangeResult() : writePending();
    // If the earlier merge could not be written, the file about to be read would lack its
    // messages.
    if (!result.Succeeded()) return result;
    if (folder.IsEmpty() || !CreateFolderPath(folder.c_str())) {
        return ExchangeResult(ExchangeResult::kExtractionFailed);
    }
    DownloadAssets(folder.c_str(), element);
    const WStringEx path = JoinFilePath(folder.c_str(), names.file);
    XmlDocument stored;
    if (!FileExists(path.c_str())) {
        // The content files must be written before the copy is taken: writing them empties the
        // content text in the response, so the store keeps only their local paths.
        if (!WriteContentFiles(folder.c_str(), element, nullptr, workflow) ||
            stored.setRootCopy(element).isNull()) {
            return ExchangeResult(ExchangeResult::kExtractionFailed);
        }
        result = saveStore(stored, path.c_str(), workflow);
        // Update offers are read from the file as written, unless it is still in memory.
        if (result.Succeeded() && !workflow && !m_keep_messages && !preload && option) {
            result = CreateAndLoadXmlFile(stored, path.c_str());
        }
    } else {
        result = CreateAndLoadXmlFile(stored, path.c_str());
        if (!result.Succeeded()) return result;
        // Changes only the document in memory; the save at the end of MergeIntoFile takes the new
        // downloads along.
        ReplaceDownloads(stored, element, workflow);
        result = MergeIntoFile(folder.c_str(), path.c_str(), element, stored, preload, workflow);
    }
    if (!result.Succeeded()) return result;
    // CheckWorkflowPackage reads the file by its path, which works because a workflow store is
    // always saved at once.
    if (workflow) {
        return CheckWorkflowPackage(folder.c_str(), path.c_str(), storage.GetProductKey().c_str());
    }
    if (!preload && option) return ApplyUpdateMessages(stored);
    return result;
}

bool CMsgExtractor::keepsInMemory(bool workflow) const { return m_keep_messages && !workflow; }

ExchangeResult CMsgExtractor::saveStore(const XmlDocument& document, const char* path,
                                        bool workflow) {
    if (!keepsInMemory(workflow)) return SaveXmlFile(document, path);
    // The document is not moved from, since storeFile still reads it for the update offers after
    // this call.
    m_pending = PendingStore{path, document};
    return ExchangeResult();
}

ExchangeResult CMsgExtractor::writePending() {
    if (!m_pending) return ExchangeResult();
    const PendingStore pending = std::move(*m_pending);
    // Cleared before the save, so a store that fails to write is not tried again by a later call.
    m_pending.reset();
    return SaveXmlFile(pending.document, pending.path.c_str());
}

ExchangeResult CMsgExtractor::CheckWorkflowPackage(const char* folder, const char* path,
                                                   const char* product_key) {
    // A missing or unreadable workflow file counts as success; only a package with static assets
    // missing from the folder fails.
    if (!FileExists(path)) return ExchangeResult();
    CStaticAssetLocator locator;
    if (!locator.LoadFromFile(path)) return ExchangeResult();
    if (!locator.HasAllStaticAssets(folder)) {
        return ExchangeResult(ExchangeResult::kExtractionFailed);
    }
    locator.ValidateWorkflowDef(folder, product_key);
    return ExchangeResult();
}

bool CMsgExtractor::RefreshTargetFolder(CMessageStorageInfo& storage, bool current,
                                        const char* kind) {
    namespace fs = std::filesystem;
    // Fills the target from the opposite cache folder: with current true, the source is the one
    // for false. When that folder does not exist, the common folder is used instead.
    const WStringEx target = storage.GetCacheFile(current, kind);
    WStringEx source = storage.GetCacheFile(!current, kind);
    if (!IsExistingFolder(source.c_str())) source = storage.GetCommonFile(kind);
    if (target.IsEmpty()) return false;
    std::error_code error;
    for (fs::directory_iterator it(target.c_str(), error), end; !error && it != end;
         it.increment(error)) {
        // Uses its own error object, so that one entry that cannot be deleted does not end the
        // loop over the others.
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);  // removes links themselves, never their targets
    }
    // The target is created even without a source to copy, so a false result can still leave an
    // empty folder. The callers ignore the result and go on with whatever is there.
    if (!CreateFolderPath(target.c_str()) || source.IsEmpty() ||
        !IsExistingFolder(source.c_str())) {
        return false;
    }
    error.clear();
    // Overwriting covers entries that could not be removed above, and symbolic links in the source
    // are neither followed nor copied.
    fs::copy(source.c_str(), target.c_str(),
             fs::copy_options::recursive | fs::copy_options::skip_symlinks |
                 fs::copy_options::overwrite_existing,
             error);
    return !error;
}

void CMsgExtractor::DownloadAssets(const char* folder, const XmlNode& element) {
    // Each download stands alone: a bad address, a bad path or a failed transfer skips that entry
    // and the rest continue. A missing workflow asset is noticed later, in CheckWorkflowPackage.
    for (const XmlNode& download : element.elementsBelow({"download"}, kDownloads)) {
        const std::string url = download.attribute("url").value_or("");
        const std::string local = download.attribute("localpath").value_or("");
        if (url.empty() || local.empty()) continue;
        if (!isHttps(url)) {
            log("Skipping a download that is not https: " + url);
            continue;
        }
        const auto target = beneath(folder, local);
        if (target.empty()) {
            log("Skipping a download outside its folder: " + local);
            continue;
        }
        // The local path may name subfolders that do not exist yet.
        if (!CreateFolderPath(target.parent_path().c_str())) continue;
        DownloadIfModified(url.c_str(), target.c_str(), false, m_stop);
    }
}

bool CMsgExtractor::WriteContentFiles(const char* folder, const XmlNode& element, const IdList* ids,
                                      bool workflow) {
    // A null `ids` means all messages, while an empty list means none.
    std::unordered_set<std::string> chosen;
    if (ids != nullptr) chosen.insert(ids->begin(), ids->end());
    bool result = true;
    for (const XmlNode& item : itemsOf(element.document(), namesOf(workflow))) {
        if (ids != nullptr && !chosen.contains(GetMessageId(item).c_str())) continue;
        for (const XmlNode& content : item.elementsBelow({"content"}, {{"contents"}})) {
            // The call stands on the left of && so that the remaining files are still written
            // after one has failed.
            result = WriteContentFile(folder, content) && result;
        }
    }
    return result;
}

bool CMsgExtractor::WriteContentFile(const char* folder, XmlNode content) {
    const std::string local = content.attribute("localpath").value_or("");
    const std::string text = content.text();
    // An empty content writes nothing, wherever it points.
    if (local.empty() || text.empty()) return true;
    const auto path = beneath(folder, local);
    if (path.empty()) {
        log("Refusing a content file outside its folder: " + local);
        return false;
    }
    if (!CreateFolderPath(path.parent_path().c_str())) return false;
    if (!platform::writeFileReplacing(path, text)) return false;
    // Comes after the write, so a failed write leaves the text in the document. Once emptied, the
    // body exists only in the file and is not copied into the store.
    content.setText("");
    return true;
}

ExchangeResult CMsgExtractor::ReplaceDownloads(XmlDocument& stored, const XmlNode& element,
                                               bool workflow) {
    const StoreNames& names = namesOf(workflow);
    // Without new downloads the stored file keeps its own: it is not searched.
    const XmlNode new_downloads = firstOf(element.document().elements(kDownloads, names.root));
    // This includes the case where the response has a root but no downloads list inside it.
    if (new_downloads.isNull()) return ExchangeResult();
    XmlNode root = firstOf(stored.elements(names.root));
    XmlNode old_downloads = firstOf(stored.elements(kDownloads, names.root));
    if (!root.isNull()) {
        // The old list is removed only when a new one replaces it. The new list is appended, so it
        // ends up as the last child of the root.
        if (!old_downloads.isNull()) old_downloads.remove();
        root.appendCopy(new_downloads);
    }
    return ExchangeResult();
}

ExchangeResult CMsgExtractor::MergeIntoFile(const char* folder, const char* path,
                                            const XmlNode& element, XmlDocument& stored,
                                            bool preload, bool workflow) {
    bool written = false;
    if (preload) {
        written = WriteContentFiles(folder, element, nullptr, workflow);
    } else {
        // The ids must be collected before MergeMessages runs; afterwards the store would already
        // hold the new messages and nothing would look changed.
        IdList changed;
        CollectChangedIds(changed, stored, element, workflow);
        written = WriteContentFiles(folder, element, &changed, workflow);
    }
    // A failure here returns before saveStore, so the stored XML keeps its previous state even
    // though some content files may already have been replaced.
    if (!written || !MergeMessages(stored, element, preload, workflow)) {
        return ExchangeResult(ExchangeResult::kExtractionFailed);
    }
    return saveStore(stored, path, workflow);
}

void CMsgExtractor::CollectChangedIds(IdList& ids, const XmlDocument& stored,
                                      const XmlNode& element, bool workflow) {
    const StoreNames& names = namesOf(workflow);
    // The first stored message of each id, as the look-up by id finds it.
    std::unordered_map<std::string, XmlNode> first;
    for (const XmlNode& each : itemsWithId(stored, names)) {
        // emplace does not overwrite, so a later message with the same id is ignored.
        first.emplace(GetMessageId(each).c_str(), each);
    }
    for (const XmlNode& item : itemsOf(element.document(), names)) {
        const std::string id = GetMessageId(item).c_str();
        const auto found = first.find(id);
        // Only a strictly newer message counts. With a stored at 10, an incoming a at 10 is left
        // out and one at 11 is listed; an id not yet stored is listed whatever its timestamp.
        if (found == first.end() || timestampOf(item) > timestampOf(found->second)) {
            ids.push_back(id);
        }
    }
    // The filter belongs to m_store, so without one the list stands as collected.
    if (m_store == nullptr) return;
    for (const XmlNode& item : itemsOf(stored, names)) {
        if (m_store->GetFilter().IsMessageValid(item)) continue;
        const auto found = std::find(ids.begin(), ids.end(), GetMessageId(item).c_str());
        if (found != ids.end()) ids.erase(found);
    }
}

bool CMsgExtractor::MergeMessages(XmlDocument& stored, const XmlNode& element, bool preload,
                                  bool workflow) {
    const StoreNames& names = namesOf(workflow);
    // In this mode the messages store takes in, and later filters, only messages of type "Update";
    // its other messages stay untouched.
    const bool update_only = !workflow && !preload && m_retrieval_mode == 1;
    // The items merged: all of them, or only the updates.
    const auto itemsMerged = [&](const XmlDocument& document) {
        XmlNodeList items = itemsOf(document, names);
        if (update_only) {
            std::erase_if(items, [](const XmlNode& item) {
                // The comparison is exact, so "update" in lower case is left out.
                return !item.hasAttribute("type") || item.attribute("type") != "Update";
            });
        }
        return items;
    };
    XmlNode root = firstOf(stored.elements(names.root));
    // Without a root there is nowhere to add messages, and the caller turns this into a failed
    // extraction.
    if (root.isNull()) return false;
    // Ids of the stored messages, found once instead of one query per incoming message.
    std::multimap<std::string, StoredMessage> by_id;
    const XmlNodeList indexed = itemsWithId(stored, names);
    for (std::size_t index = 0; index < indexed.size(); ++index) {
        // A multimap keeps stored messages that share an id as separate entries, so replacing one
        // does not lose track of the others.
        by_id.emplace(GetMessageId(indexed[index]).c_str(),
                      StoredMessage{indexed[index], holdsNothingIndexed(indexed, index, root)});
    }
    const XmlNodeList selected = itemsMerged(element.document());
    for (std::size_t index = 0; index < selected.size(); ++index) {
        const XmlNode& item = selected[index];
        const std::string id = GetMessageId(item).c_str();
        const auto found = by_id.find(id);
        const bool stored_copy = found != by_id.end();
        // An equal timestamp keeps the stored message. The index also holds messages added by this
        // loop, so with a stored at 10 and incoming copies at 12 and 15, both replace in turn and
        // 15 remains.
        if (stored_copy && timestampOf(item) <= timestampOf(found->second.node)) continue;
        if (stored_copy) {
            // A replaced message that nothing else here holds gives its memory to the new one.
            if (found->second.freeable) {
                found->second.node.destroy();
            } else {
                found->second.node.remove();
            }
            // The entry points to a node that was just destroyed or detached, so it must go before
            // a later look-up can find it.
            by_id.erase(found);
        }
        // The stored copy gets timestamp 0, so the same message counts as newer when it next
        // arrives with a timestamp above 0. It is set before the move or copy so that it reaches
        // the store.
        if (update_only) SetNodeText(item, "@modified-timestamp", "0");
        // Marked freeable because anything nested in the new message is not in the index.
        by_id.emplace(id, StoredMessage{addToStore(root, selected, index, element), true});
    }
    // Goes over the merged store, so older messages that no longer pass the filter are removed
    // along with new ones that never did.
    for (const XmlNode& item : itemsMerged(stored)) {
        if (m_store != nullptr && !m_store->GetFilter().IsMessageValid(item)) {
            XmlNode(item).remove();
        }
    }
    return true;
}

ExchangeResult CMsgExtractor::ApplyUpdateMessages(const XmlDocument& document) {
    // Offers each suitable update message of the given document. Without a store there is nothing
    // to query, and that is treated as success.
    if (!m_updates_enabled || m_store == nullptr) return ExchangeResult();
    CMessageStorageInfo& storage = *m_storages[0];
    CMsgAutoUpdate update;
    update.SetProductKey(storage.GetProductKey().c_str());
    update.SetMessagesFolder(storage.GetMessagesFolder(false).c_str());
    update.SetCore(m_core);
    for (const XmlNode& message : m_store->GetMessages("Update", true, &document, nullptr)) {
        if (!update.ShouldOfferUpdate(message)) continue;
        char local[kMaxPathBytes] = {};
        // Passes the buffer's capacity in, so it is set again for each message.
        DWORD size = kMaxPathBytes;
        if (!m_store->GetContentAttribute(message, "detail", "localpath", local, &size)) {
            // A message without a detail path is still run, with an empty string as its path.
            local[0] = '\0';
        }
        // The program started sees the messages file as merged.
        const ExchangeResult written = writePending();
        // Stops before the program is started if the file could not be written. After the first
        // successful write nothing is pending, so further updates cost no extra save, and
        // PruneStoreFile loads the file from disk.
        if (!written.Succeeded()) return written;
        update.RunFromMessageFile(local, true);
    }
    return ExchangeResult();
}

}  // namespace VTRQMX
