/*
 * Turns the two XML documents of a message cache folder into ordered step lists, and resolves the
 * pages and assets they refer to. The provider loads the documents on demand, picks the step list
 * for a workflow name and connection state, and fills the caller's workflow with steps that hold a
 * fixed URL or candidate message nodes. The choice among candidates waits until a step's content
 * is asked for, when a selector filters them and priority, then timestamp, decides. The folder has
 * to be set before the first load, because a loaded document is kept when the folder changes.
 */
#include "workflow.h"

#include <string>

#include "platform/base/data_folders.h"
#include "schema_validation.h"

namespace {

// Each of these must be listed in the downloads table and resolve to an existing file before
// HasAllStaticAssets answers true.
const char* const kStaticAssets[] = {"container", "nxc_css", "nxc_js", "workflowdef"};

// Folds only A to Z, by adding 32, so 'Q' (81) becomes 'q' (113) in any locale and the bytes of
// UTF-8 sequences stay as they are.
std::string lowerAscii(std::string text) {
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    }
    return text;
}

// On POSIX a backslash is an ordinary character of a file name, so "..\x" would count as one name
// and not as a step upwards. The conversion therefore has to come before a path is resolved.
std::string withSlashes(std::string text) {
    for (char& ch : text) {
        if (ch == '\\') ch = '/';
    }
    return text;
}

// A relative path chosen by the server, beneath `folder`; empty when it would leave it.
WStringEx beneath(const char* folder, const std::string& relative) {
    // Null, "" and relative folders all end here: only an absolute folder can be the base.
    if (folder == nullptr || folder[0] != '/') return WStringEx();
    const auto resolved = platform::resolveBeneath(folder, withSlashes(relative));
    // A path that is too long is refused whole, since a shortened one could name another file.
    if (!resolved || resolved->string().size() >= kMaxPathBytes) return WStringEx();
    return WStringEx(resolved->c_str());
}

WStringEx trimmed(const char* text) {
    WStringEx result(text);
    result.Trim();
    return result;
}

// Gives nullopt when the file cannot be loaded; the provider's optional then stays unset and the
// next call tries again.
std::optional<XmlDocument> loadFrom(const WStringEx& folder, const char* name) {
    const WStringEx path = JoinFilePath(folder.c_str(), name);
    XmlDocument document;
    if (path.IsEmpty() || !LoadXmlFile(document, path.c_str()).Succeeded()) return std::nullopt;
    return document;
}

}  // namespace

namespace VTRQMX {

// --- static assets -----------------------------------------------------------------------------

bool CStaticAssetLocator::LoadFromFile(const char* path) {
    // The document is local, so a file that fails to load leaves the table as it was.
    XmlDocument document;
    if (!LoadXmlFile(document, path).Succeeded()) return false;
    return LoadDownloads(document);
}

// Adds to the table without clearing it: a second document can replace entries but not remove
// them. The answer is true even when nothing was listed; IsLoaded tells whether there are entries.
bool CStaticAssetLocator::LoadDownloads(const XmlDocument& document) {
    for (const auto& download : document.select("//wm:workflowmessages/downloads/download")) {
        const std::string name = download.attribute("name").value_or("");
        const std::string path = download.attribute("localpath").value_or("");
        if (name.empty() || path.empty()) continue;
        // Keys are folded, so of "NXC_JS" and "nxc_js" in one document the later entry wins.
        m_assets[lowerAscii(name)] = withSlashes(path);
    }
    return true;
}

WStringEx CStaticAssetLocator::Lookup(const char* name) const {
    if (name == nullptr) return WStringEx();
    const auto found = m_assets.find(lowerAscii(name));
    return found == m_assets.end() ? WStringEx() : WStringEx(found->second.c_str());
}

WStringEx CStaticAssetLocator::GetAssetPath(const char* folder, const char* name) const {
    const WStringEx relative = Lookup(name);
    if (relative.IsEmpty()) return WStringEx();
    return beneath(folder, relative.c_str());
}

bool CStaticAssetLocator::HasAllStaticAssets(const char* folder) const {
    for (const char* asset : kStaticAssets) {
        if (!FileExists(GetAssetPath(folder, asset).c_str())) return false;
    }
    return true;
}

bool CStaticAssetLocator::ValidateWorkflowDef(const char* folder, const char* product_key) const {
    const WStringEx path = GetAssetPath(folder, "workflowdef");
    // The file is checked first, so schema validation runs only on a definition that exists.
    if (!FileExists(path.c_str())) return false;
    return ValidateWorkflowDefinition(path.c_str(), product_key);
}

// --- steps -------------------------------------------------------------------------------------

void CWorkflowStep::SetUrl(const char* url) { m_url = trimmed(url); }

void CWorkflowStep::SetParams(const char* params) { m_params = trimmed(params); }

// Only the exact text "true" sets the flag; null, "TRUE" and "1" clear it.
void CWorkflowStep::SetCount(const char* count) {
    m_counted = count != nullptr && std::string(count) == "true";
}

// A fixed URL wins over the messages and leaves `id` empty. Otherwise the valid and visible
// messages compete: of priorities 5, 9 and 9 the two nines stay, and the later timestamp decides
// between them. Both outputs are cleared first, so they are empty after a false answer.
bool CWorkflowStep::GetContent(WStringEx& url, WStringEx& id, IMessageData* selector,
                               const char* folder) {
    url.Empty();
    id.Empty();
    if (!m_url.IsEmpty()) {
        url = m_url + "?" + m_params;
        return true;
    }
    std::vector<XmlNode> candidates;
    if (selector != nullptr) {
        for (const auto& message : m_messages) {
            if (selector->IsMessageValid(message) && selector->IsMessageVisible(message)) {
                candidates.push_back(message);
            }
        }
    }
    if (candidates.empty()) return false;
    if (candidates.size() == 1) return GetMessageContent(candidates[0], url, id, folder);
    // Starting at -1 admits priorities from -1 upwards; when all candidates lie lower, `best`
    // stays empty and there is no content.
    std::int64_t best_priority = -1;
    std::vector<XmlNode> best;
    for (const auto& candidate : candidates) {
        const std::int64_t priority = GetMessagePriority(candidate);
        if (priority > best_priority) {
            best_priority = priority;
            best.clear();
            best.push_back(candidate);
        } else if (priority == best_priority) {
            best.push_back(candidate);
        }
    }
    if (best.empty()) return false;
    XmlNode choice;
    std::uint64_t latest = 0;
    for (const auto& candidate : best) {
        const auto stamp = static_cast<std::uint64_t>(GetModifiedTimestamp(candidate));
        // With ">=" the later candidate in document order wins a tie, and a timestamp of 0 still
        // replaces the initial 0, so `choice` does not stay null.
        if (stamp >= latest) {
            latest = stamp;
            choice = candidate;
        }
    }
    return GetMessageContent(choice, url, id, folder);
}

// The outputs are written only after the page's path has been accepted, so a false answer leaves
// them untouched.
bool CWorkflowStep::GetMessageContent(const XmlNode& message, WStringEx& url, WStringEx& id,
                                      const char* folder) {
    if (message.isNull()) return false;
    const XmlNode content = message.selectFirst(".//contents/content");
    if (content.isNull()) return false;
    const std::string localpath = content.attribute("localpath").value_or("");
    if (localpath.empty()) return false;
    const WStringEx path = beneath(folder, trimmed(localpath.c_str()).c_str());
    if (path.IsEmpty()) return false;
    url = path + "?" + m_params;
    id = GetMessageId(message);
    return true;
}

// --- workflows ---------------------------------------------------------------------------------

void WWorkflow::AddStep(std::unique_ptr<IWorkflowStep> step) {
    // Null steps are dropped, so within the valid index range GetStep gives a real step.
    if (step) m_steps.push_back(std::move(step));
}

// The workflow keeps ownership. Steps are held by pointer, so adding more of them does not move
// one already handed out.
IWorkflowStep* WWorkflow::GetStep(int index) const {
    if (index < 0 || index >= GetStepCount()) return nullptr;
    return m_steps[static_cast<std::size_t>(index)].get();
}

WStringEx WWorkflow::GetStepName(int index) const {
    const IWorkflowStep* step = GetStep(index);
    return step == nullptr ? WStringEx() : step->GetName();
}

// --- provider ----------------------------------------------------------------------------------

void WMessageWorkflow::loadDocuments() {
    // GetAssetPath takes the same lock, because either method may be the first to fill m_messages.
    CQMXLock lock(m_lock);
    if (!m_definition) m_definition = loadFrom(m_folder, "workflowdef.xml");
    if (!m_messages) m_messages = loadFrom(m_folder, "WorkflowMessages.xml");
}

// The caller names the workflow beforehand, as that name selects the definition. Steps are
// appended to those it already has.
bool WMessageWorkflow::GetWorkflow(IWorkflow* workflow, bool online) {
    if (workflow == nullptr) return false;
    loadDocuments();
    if (!m_definition) return false;
    const std::string name = platform::xml::xpathLiteral(workflow->GetName().c_str());
    const std::string base = "//workflowdefs/workflowdef[@name=" + name + "]/workflowsteps";
    std::vector<XmlNode> steps = m_definition->select(
        base + "[@type=" + (online ? "'online'" : "'offline'") + "]/workflowstep");
    // The untyped list serves only when the typed one has no steps; the two are not mixed.
    if (steps.empty()) steps = m_definition->select(base + "[not(@type)]/workflowstep");
    bool result = true;
    for (const auto& node : steps) {
        auto step = std::make_unique<CWorkflowStep>();
        const std::string step_name = node.attribute("name").value_or("");
        step->SetName(step_name.c_str());
        const std::string url = node.attribute("url").value_or("");
        if (!url.empty()) step->SetUrl(url.c_str());
        const std::string params = node.selectFirst("params").text();
        if (!params.empty()) step->SetParams(params.c_str());
        step->SetCount(node.attribute("count").value_or("").c_str());
        // A step without a URL needs the messages document but no matching message: it is added
        // all the same, and its GetContent later answers false.
        bool ok = !url.empty();
        if (!ok && m_messages) {
            for (const auto& message :
                 m_messages->select("//wm:workflowmessages/wm:workflowmessage[@wm:name=" +
                                    platform::xml::xpathLiteral(step_name) + "]")) {
                step->AddMessage(message);
            }
            ok = true;
        }
        if (ok) workflow->AddStep(std::move(step));
        result = ok;
    }
    if (workflow->GetStepCount() == 0) result = false;
    return result;
}

WStringEx WMessageWorkflow::GetAssetPath(const char* name) {
    CQMXLock lock(m_lock);
    // The table is filled on first use; while it has no entries, each call queries the messages
    // document again.
    if (!m_assets.IsLoaded()) {
        if (!m_messages) m_messages = loadFrom(m_folder, "WorkflowMessages.xml");
        if (m_messages) m_assets.LoadDownloads(*m_messages);
    }
    return m_assets.GetAssetPath(m_folder.c_str(), name);
}

}  // namespace VTRQMX
