/*
 * Wraps an open registry key and adds two things to its values: a protection flag kept in
 * kProtectedBit of the stored type, and links, values of type kLinkType whose text the link
 * resolver evaluates. The constructors open or create the key and record the outcome in
 * m_last_error, so a caller has to check lastError() or handle() afterwards. SetValue first asks
 * QueryValue for the stored type and flag, then writes directly or through writeThroughLink to the
 * target. The resolver is created the first time a link needs it.
 */
#include "foundation/tz_key.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/link_resolver.h"
#include "platform/base/byte_io.h"
#include "platform/base/text.h"
#include "registry_text.h"

namespace foundation {
namespace {

struct RootName {
    const char* name;
    HKEY key;
};

// Whether `text` begins with `prefix`, ASCII letters compared without regard to case.
bool startsWithNoCase(const char* text, const char* prefix) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    for (; *prefix; ++text, ++prefix)
        if (lower(*text) != lower(*prefix)) return false;  // also stops at the end of `text`
    return true;
}

}  // namespace

CTZKey::CTZKey() = default;

CTZKey::CTZKey(HKEY parent, const char* subkey) { openOrCreate(parent, subkey); }

CTZKey::CTZKey(HKEY parent, REGSAM access, const char* subkey) : m_access(access) {
    openOrCreate(parent, subkey);
}

// Opens the other's key again through its handle, so the two objects own separate handles and can
// be destroyed in any order.
CTZKey::CTZKey(const CTZKey& other) : m_created_new(other.m_created_new), m_access(other.m_access) {
    openOrCreate(other.m_key.get(), nullptr);
}

CTZKey::CTZKey(const char* fullPath, REGSAM access) : m_access(access) {
    HKEY root = nullptr;
    const char* rest = SplitRootKey(fullPath, &root);
    if (!rest) {
        m_last_error = ERROR_BADKEY;
        return;
    }
    HKEY key = nullptr;
    // Stays 0 when the call fails, so m_created_new is then false.
    DWORD disposition = 0;
    m_last_error = static_cast<DWORD>(RegCreateKeyExA(
        root, rest, 0, nullptr, REG_OPTION_NON_VOLATILE, m_access, nullptr, &key, &disposition));
    if (m_last_error == ERROR_SUCCESS) m_key.reset(key);
    m_created_new = disposition == REG_CREATED_NEW_KEY;
}

CTZKey::~CTZKey() = default;

// A null or empty subkey opens parent itself again and leaves m_created_new as it was, which the
// copy constructor counts on; any other name is created when missing.
void CTZKey::openOrCreate(HKEY parent, const char* subkey) {
    LONG rc = ERROR_SUCCESS;
    HKEY key = nullptr;
    if (subkey && *subkey) {
        DWORD disposition = 0;
        rc = RegCreateKeyExA(parent, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, m_access, nullptr,
                             &key, &disposition);
        m_created_new = disposition == REG_CREATED_NEW_KEY;
    } else {
        rc = RegOpenKeyExA(parent, nullptr, 0, m_access, &key);
    }
    m_last_error = static_cast<DWORD>(rc);
    if (rc == ERROR_SUCCESS) m_key.reset(key);
}

// `out` receives an object even when the key could not be created: it then has no handle, and the
// error returned is its own. The child takes the default access, not m_access.
DWORD CTZKey::CreateKey(const char* name, std::unique_ptr<CTZKey>& out) {
    out.reset(new (std::nothrow) CTZKey(m_key.get(), name));
    return out ? out->m_last_error : ERROR_NOT_ENOUGH_MEMORY;
}

DWORD CTZKey::OpenKey(const char* name, std::unique_ptr<CTZKey>& out) {
    HKEY opened = nullptr;
    const LONG rc = RegOpenKeyExA(m_key.get(), name, 0, m_access, &opened);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    // The object made below opens the key a second time for itself; this owner closes the first
    // handle on return.
    const UniqueKey first(opened);
    out.reset(new (std::nothrow) CTZKey(opened, m_access, nullptr));
    return ERROR_SUCCESS;
}

DWORD CTZKey::KeyExists(HKEY root, const char* path, REGSAM access) {
    HKEY opened = nullptr;
    const LONG rc = RegOpenKeyExA(root, path, 0, access, &opened);
    const UniqueKey owner(rc == ERROR_SUCCESS ? opened : nullptr);
    return static_cast<DWORD>(rc);
}

// Splits a full path into its root and a pointer into `path` itself: HKEY_LOCAL_MACHINE\Software
// gives HKEY_LOCAL_MACHINE and Software. No listed name begins with another, so their order does
// not matter. An unknown root returns null and leaves *root null.
const char* CTZKey::SplitRootKey(const char* path, HKEY* root) {
    static const RootName kRoots[] = {{"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                                      {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                                      {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                                      {"HKEY_USERS", HKEY_USERS},
                                      {"HKEY_PERFORMANCE_DATA", HKEY_PERFORMANCE_DATA},
                                      {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
                                      {"HKEY_DYN_DATA", HKEY_DYN_DATA}};
    *root = nullptr;
    if (!path || !*path) return nullptr;
    for (const RootName& candidate : kRoots) {
        if (!startsWithNoCase(path, candidate.name)) continue;
        *root = candidate.key;
        const char* rest = path + std::strlen(candidate.name);
        // One separator follows the name, whatever character it is.
        return *rest ? rest + 1 : rest;
    }
    return nullptr;
}

// A failed Initialise is remembered and not tried again while the resolver exists; a failed
// allocation is tried again at the next call.
BOOL CTZKey::GetLinkResolver() {
    if (!m_link_resolver) {
        m_link_resolver.reset(new (std::nothrow) CTZLinkResolver());
        m_link_resolver_state = m_link_resolver && m_link_resolver->Initialise();
    }
    return m_link_resolver_state;
}

// Reads a value, splits the flag from its type and, if asked, replaces a link by what it evaluates
// to. Links are resolved only when data and size are both given, so a query for the size alone
// reports the link's own type and expression size.
DWORD CTZKey::QueryValue(const char* name, DWORD* type, DWORD* protectedFlag, BYTE* data,
                         DWORD* size, BOOL resolveLinks) {
    const DWORD capacity = size ? *size : 0;
    DWORD raw_type = 0;
    DWORD stored_size = capacity;
    const LONG rc = RegQueryValueExA(m_key.get(), name, nullptr, &raw_type, data,
                                     size ? &stored_size : nullptr);
    if (size) *size = stored_size;
    // ERROR_MORE_DATA goes on, because a link's result may fit where its expression did not.
    if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return static_cast<DWORD>(rc);
    if (type) *type = raw_type & ~kProtectedBit;
    if (protectedFlag) *protectedFlag = raw_type & kProtectedBit;

    if (!resolveLinks || (raw_type & ~kProtectedBit) != kLinkType || !data || !size ||
        !GetLinkResolver())
        return static_cast<DWORD>(rc);

    // The stored expression may not have fitted the caller's buffer: read it whole, within the
    // resolver's work limit (past it the expression is in error and the raw link stays as read).
    if (stored_size > CTZLinkResolver::kWorkLimitBytes) return static_cast<DWORD>(rc);
    std::vector<BYTE> expression(stored_size);
    DWORD expression_size = stored_size;
    if (RegQueryValueExA(m_key.get(), name, nullptr, nullptr, expression.data(),
                         &expression_size) != ERROR_SUCCESS)
        return static_cast<DWORD>(rc);
    DWORD resolved_type = 0, resolved_size = 0;
    const auto resolved =
        m_link_resolver->Evaluate(platform::loadText16({expression.data(), expression_size}),
                                  &resolved_type, FALSE, &resolved_size);
    // An expression in error leaves the raw link as read.
    if (!resolved) return static_cast<DWORD>(rc);
    if (type) *type = resolved_type & ~kProtectedBit;
    if (protectedFlag) *protectedFlag = resolved_type & kProtectedBit;
    *size = resolved_size;
    // With room for 10 bytes and a result of 24, *size is already 24 and nothing is copied, so the
    // caller can retry with enough room.
    if (resolved_size > capacity) return ERROR_MORE_DATA;
    if (resolved_size) std::memcpy(data, resolved->data(), resolved_size);
    return ERROR_SUCCESS;
}

DWORD CTZKey::SetValue(const char* name, DWORD type, const BYTE* data, DWORD size, BOOL followLinks,
                       BOOL force) {
    DWORD existing_type = 0, protection = 0, existing_size = 0;
    // With links off this learns about the stored value itself; a missing value fails here and is
    // simply written below.
    const DWORD read =
        QueryValue(name, &existing_type, &protection, nullptr, &existing_size, FALSE);
    if (read == ERROR_SUCCESS && protection && !force) return ERROR_ACCESS_DENIED;
    if (read != ERROR_SUCCESS || existing_type != kLinkType || !followLinks)
        return static_cast<DWORD>(RegSetValueExA(m_key.get(), name, 0, type, data, size));
    return writeThroughLink(name, type, data, size, existing_size);
}

DWORD CTZKey::writeThroughLink(const char* name, DWORD type, const BYTE* data, DWORD size,
                               DWORD link_size) {
    // Without a resolver the link's target is unknown: that is an error, not a silent no-op.
    if (!GetLinkResolver())
        return m_link_resolver ? m_link_resolver->lastError() : ERROR_OUTOFMEMORY;
    // An expression past the resolver's work limit could never be evaluated.
    if (link_size > CTZLinkResolver::kWorkLimitBytes) return ERROR_OUTOFMEMORY;
    std::vector<BYTE> expression(link_size);
    DWORD expression_size = link_size;
    // An expression that has grown since its size was taken fails here with ERROR_MORE_DATA, and
    // nothing is written.
    if (const LONG rc = RegQueryValueExA(m_key.get(), name, nullptr, nullptr, expression.data(),
                                         &expression_size))
        return static_cast<DWORD>(rc);
    const auto path = m_link_resolver->Evaluate(
        platform::loadText16({expression.data(), expression_size}), nullptr, TRUE, nullptr);
    if (!path) return m_link_resolver->lastError();
    const auto target =
        m_link_resolver->splitReference(platform::utf16ToUtf8(platform::loadText16(*path)));
    CTZKey key(target.root, kDefaultKeyAccess, target.key_path.c_str());
    if (!key.handle()) return key.lastError();
    // Links are not followed a second time: a target that is itself a link is overwritten, and a
    // protected one is refused.
    return key.SetValue(target.value_name.c_str(), type, data, size, FALSE, FALSE);
}

DWORD CTZKey::DeleteValue(const char* name) {
    DWORD protection = 0;
    // With no data buffer the link is not resolved, so the flag tested and the value deleted are
    // the link's own.
    const DWORD read = QueryValue(name, nullptr, &protection, nullptr, nullptr, TRUE);
    if (read != ERROR_SUCCESS) return read;
    if (protection) return ERROR_ACCESS_DENIED;
    return static_cast<DWORD>(RegDeleteValueA(m_key.get(), name));
}

// Splits the flag from the type as QueryValue does but leaves links unresolved; type and flag are
// set only on success.
DWORD CTZKey::EnumValue(DWORD index, char* name, DWORD* nameSize, DWORD* type, DWORD* protectedFlag,
                        BYTE* data, DWORD* dataSize) {
    DWORD raw_type = 0;
    const LONG rc =
        RegEnumValueA(m_key.get(), index, name, nameSize, nullptr, &raw_type, data, dataSize);
    if (rc == ERROR_SUCCESS) {
        if (type) *type = raw_type & ~kProtectedBit;
        if (protectedFlag) *protectedFlag = raw_type & kProtectedBit;
    }
    return static_cast<DWORD>(rc);
}

void CTZKey::DeleteKey(const char* name) {
    // Depth first without recursion: the deepest first subkey goes first, until the named key
    // has none left and goes itself.
    std::vector<std::string> pending{name ? name : ""};
    char child[kRegistryMaxKeyNameBytes + 1];
    while (!pending.empty()) {
        const std::string path = pending.back();
        HKEY opened = nullptr;
        if (RegOpenKeyExA(m_key.get(), path.c_str(), 0, KEY_READ, &opened) == ERROR_SUCCESS) {
            const UniqueKey key(opened);  // closed before the key is deleted below
            DWORD child_size = sizeof child;
            // Index 0 each time, because the first child is gone when its parent comes round
            // again. For A holding B holding C the list grows to A, A\B, A\B\C and is then deleted
            // from the end.
            const LONG rc =
                RegEnumKeyExA(key.get(), 0, child, &child_size, nullptr, nullptr, nullptr, nullptr);
            if (rc == ERROR_SUCCESS) {
                pending.push_back(path + "\\" + child);
                continue;
            }
        }
        // A key that cannot go ends the walk; its parents then stay as well.
        if (RegDeleteKeyA(m_key.get(), path.c_str()) != ERROR_SUCCESS) return;
        pending.pop_back();
    }
}

}  // namespace foundation
