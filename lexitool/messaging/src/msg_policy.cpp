/*
 * Answers policy questions from three policy files and writes choices back to the machine's or the
 * user's file. The folders have to be set before LoadAll, which reads the files and makes the
 * store ready; LoadManifest follows, because LoadAll resets the manifest that "when" conditions
 * are tested against. A lookup orders the entries of one name by precedence and takes the first
 * that has a value and whose condition holds. CMsgPolicy turns such values into yes or no answers
 * and puts the server's policy answer into the machine's file.
 */
#include "msg_policy.h"

#include <cstring>
#include <string>

#include "platform/base/wall_clock.h"
#include "system_functions.h"

namespace {

bool equalsIgnoringCase(const char* a, const char* b) { return TokenNameEquals(a, b); }

WStringEx policyPath(const char* name) {
    WStringEx xpath("/policylist/policy");
    xpath.Append(MakeAttributePredicate("type", name));
    return xpath;
}

// A missing, unreadable or rootless file gives an empty policy list instead of an error, so one
// bad file does not keep the other two from being used.
XmlDocument loadPolicyFile(const WStringEx& file) {
    XmlDocument document;
    if (!file.IsEmpty() && FileExists(file.c_str()) &&
        LoadXmlFile(document, file.c_str()).Succeeded() && !document.root().isNull()) {
        return document;
    }
    auto empty = XmlDocument::loadText(kEmptyPolicyText);
    return empty ? std::move(*empty) : XmlDocument();
}

std::int64_t timestampOf(const XmlNode& policy) {
    return ParseDecimal(policy.attribute("timestamp").value_or("").c_str());
}

}  // namespace

// Records the path only; the file is read by the next LoadAll.
void CMsgPolicyStore::SetProductFolder(const char* folder) {
    const std::lock_guard lock(m_lock);
    m_product_file = JoinFilePath(folder, kPolicyFileName);
}

void CMsgPolicyStore::SetMachineFolder(const char* folder) {
    const std::lock_guard lock(m_lock);
    m_machine_file = JoinFilePath(folder, kPolicyFileName);
}

void CMsgPolicyStore::SetUserFolder(const char* folder) {
    const std::lock_guard lock(m_lock);
    m_user_file = JoinFilePath(folder, kPolicyFileName);
}

bool CMsgPolicyStore::LoadAll() {
    const std::lock_guard lock(m_lock);
    // Until LoadManifest fills it, entries with a "when" query find nothing here and do not apply,
    // while unconditional ones do.
    m_manifest.emplace();
    m_product = loadPolicyFile(m_product_file);
    m_machine = loadPolicyFile(m_machine_file);
    m_user = loadPolicyFile(m_user_file);
    m_ready = true;
    return true;
}

void CMsgPolicyStore::LoadManifest(const char* text) {
    const std::lock_guard lock(m_lock);
    if (!m_ready) return;
    auto loaded = XmlDocument::loadText(text == nullptr ? "" : text);
    if (!loaded) {
        // With an unreadable manifest no condition can be judged, so the store stops being ready:
        // GetValue yields empty values and WriteValue refuses until LoadAll runs again.
        m_ready = false;
        return;
    }
    m_manifest = std::move(*loaded);
}

bool CMsgPolicyStore::IsReady() const {
    const std::lock_guard lock(m_lock);
    return m_ready;
}

void CMsgPolicyStore::SetCreateFolder(bool create) {
    const std::lock_guard lock(m_lock);
    m_create_folder = create;
}

XmlDocument CMsgPolicyStore::Merge(const char* name) const {
    const std::lock_guard lock(m_lock);
    // The mutex is not recursive, so the work sits in merge, which expects the lock to be held;
    // GetValue, already holding it, calls merge directly.
    return merge(name);
}

XmlDocument CMsgPolicyStore::merge(const char* name) const {
    XmlDocument merged;
    XmlNode root = merged.createRoot("policylist");
    const WStringEx xpath = policyPath(name);
    const XmlNode user = m_user ? m_user->selectFirst(xpath.c_str()) : XmlNode();
    const XmlNode machine = m_machine ? m_machine->selectFirst(xpath.c_str()) : XmlNode();
    const XmlNode product = m_product ? m_product->selectFirst(xpath.c_str()) : XmlNode();
    if (!user.isNull() && !machine.isNull()) {
        // With the machine's stamp at 200 and the user's at 100 the machine's entry goes first; at
        // 100 and 100 the user's does. The product's entry comes last whatever its stamp.
        const bool machine_first = timestampOf(machine) > timestampOf(user);
        root.appendCopy(machine_first ? machine : user);
        root.appendCopy(machine_first ? user : machine);
    } else if (!user.isNull()) {
        root.appendCopy(user);
    } else if (!machine.isNull()) {
        root.appendCopy(machine);
    }
    if (!product.isNull()) root.appendCopy(product);
    return merged;
}

// A missing or empty "when" means the entry applies unconditionally.
bool CMsgPolicyStore::whenHolds(const XmlNode& policy) const {
    const auto when = policy.attribute("when");
    if (!when || when->empty()) return true;
    return m_manifest && !m_manifest->selectFirst(*when).isNull();
}

bool CMsgPolicyStore::GetValue(const char* name, char* buffer, DWORD* size) const {
    if (size == nullptr) return false;
    std::string value;
    const std::lock_guard lock(m_lock);
    if (m_ready && name != nullptr) {
        const XmlDocument merged = merge(name);
        for (const auto& policy : merged.select("/policylist/policy")) {
            const auto text = policy.attribute("value");
            // An entry with an empty value still counts as found and hides those after it; only a
            // missing value attribute or a failed condition moves on to the next.
            if (text && whenHolds(policy)) {
                value = *text;
                break;
            }
        }
    }
    const auto length = static_cast<DWORD>(value.size());
    // On entry *size is the buffer's size, on return the length without the terminator. "opt-in"
    // has 6 characters and needs a *size of at least 7; with less, *size becomes 6 and the call
    // succeeds only as a size question with a null buffer. A name without an entry succeeds with
    // an empty value.
    if (*size > length) {
        if (buffer != nullptr) std::memcpy(buffer, value.c_str(), value.size() + 1);
        *size = length;
        return true;
    }
    *size = length;
    return buffer == nullptr;
}

bool CMsgPolicyStore::SetValue(const char* name, const char* value, bool machine) {
    // The empty condition also clears a "when" that the entry had before.
    return WriteValue(name, value, "", machine ? kMachine : kUser);
}

bool CMsgPolicyStore::WriteValue(const char* name, const char* value, const char* when,
                                 int target) {
    const std::lock_guard lock(m_lock);
    // A store that is not ready holds no dependable documents, so nothing is written from it.
    if (!m_ready || name == nullptr || *name == '\0' || target == kNoTarget) return false;
    std::optional<XmlDocument>& document = target == kMachine ? m_machine : m_user;
    const WStringEx& file = target == kMachine ? m_machine_file : m_user_file;
    if (!document) return false;
    if (m_create_folder) {
        const WStringEx folder = file.Left(file.ReverseFind('/'));
        // A folder that cannot be made private is not written to.
        if (!CreateFolderPath(folder.c_str())) return false;
    }
    XmlNode root = document->root();
    if (root.isNull()) {
        root = document->createRoot("policylist");
        root.setAttribute("version", "1");
    }
    XmlNode policy = document->selectFirst(policyPath(name).c_str());
    if (policy.isNull()) {
        policy = root.appendElement("policy");
        // The blank attributes give the comparisons below something to differ from.
        policy.setAttribute("type", name);
        policy.setAttribute("value", "");
        policy.setAttribute("when", "");
        policy.setAttribute("timestamp", "");
    }
    const std::string new_when = when == nullptr ? "" : when;
    const std::string new_value = value == nullptr ? "" : value;
    const bool when_changed = policy.attribute("when").value_or("") != new_when;
    const bool value_changed = policy.attribute("value").value_or("") != new_value;
    // A user's choice is stamped even when it repeats the old value, so it becomes the newest. A
    // machine entry keeps its stamp unless something changed: set at 100, followed by a user's
    // choice at 200 and repeated by the server at 300, it stays at 100 and the user's still wins.
    if (target == kUser || when_changed || value_changed) {
        policy.setAttribute("timestamp", std::to_string(platform::wallClockSeconds()));
    }
    if (when_changed) policy.setAttribute("when", new_when);
    if (value_changed) policy.setAttribute("value", new_value);
    // The document in memory keeps the change even if saving fails.
    return SaveXmlFile(*document, file.c_str()).Succeeded();
}

namespace VTRQMX {

bool CMsgPolicy::GetValue(const char* name, char* buffer, DWORD* size) {
    return m_store != nullptr && m_store->GetValue(name, buffer, size);
}

bool CMsgPolicy::SetValue(const char* name, const char* value, bool machine) {
    return m_store != nullptr && m_store->SetValue(name, value, machine);
}

bool CMsgPolicy::IsCommunicationAllowed() {
    char value[kValueBufferBytes] = {};
    DWORD size = sizeof value;
    // Fails for a null store or a value of 260 characters or more; communication is then allowed.
    if (!GetValue("communication_option", value, &size)) return true;
    if (value[0] == '\0') {
        // No choice is on record yet: opt-in is stored for the user, but this call still answers
        // no. Once it is stored, the next call finds "opt-in" and answers yes.
        SetValue("communication_option", "opt-in", false);
        return false;
    }
    return !equalsIgnoringCase(value, "opt-out");
}

// Enabled unless told otherwise: an empty or unknown value counts as enabled, and nothing is
// recorded.
bool CMsgPolicy::IsRequestTypeEnabled(const char* name) {
    char value[kValueBufferBytes] = {};
    DWORD size = sizeof value;
    if (!GetValue(name, value, &size)) return true;
    return !equalsIgnoringCase(value, "opt-out") && !equalsIgnoringCase(value, "disable");
}

bool CMsgPolicy::ApplyPolicyResponse(const char* text) {
    auto document = XmlDocument::loadText(text == nullptr ? "" : text);
    if (!document) return false;
    const std::string base = "/multipart/response[@type='message_policy']";
    const XmlNode status = document->selectFirst(base + "/@status");
    // Without an "ok" status none of the policies is taken over.
    if (status.isNull() || !equalsIgnoringCase(status.text().c_str(), "ok")) return false;
    for (const auto& policy : document->select(base + "/messagepolicies/policy")) {
        const std::string name = policy.attribute("type").value_or("");
        const std::string value = policy.attribute("value").value_or("");
        // The server may turn communication off for a machine, never on: that is the user's.
        if (equalsIgnoringCase(name.c_str(), "communication_option") &&
            equalsIgnoringCase(value.c_str(), "opt-in")) {
            continue;
        }
        // The result is not looked at, so an entry that cannot be stored, such as one without a
        // type, does not hold up the others; the final true means only that the answer was
        // accepted.
        SetValue(name.c_str(), value.c_str(), true);
    }
    return true;
}

}  // namespace VTRQMX
