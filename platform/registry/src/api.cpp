// The Win32 rules of the registry API over whichever store the process uses.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "memory_store.h"
#include "names.h"
#include "platform/base/paths.h"
#include "platform/registry/key_contents.h"
#include "platform/registry/registry.h"
#include "platform/registry/store_control.h"
#include "sqlite_store.h"
#include "store.h"

namespace platform::registry {
namespace {

// Root handles are consecutive from here and index kRootNames: 0x80000002 - 0x80000000 gives entry
// 2. The order of that table must therefore match the HKEY constants.
constexpr std::uintptr_t kFirstRoot = 0x80000000u;
constexpr std::uintptr_t kRootCount = std::size(kRootNames);
// Handles never take a value twice, so a closed one stays invalid.
constexpr std::uintptr_t kFirstHandle = 0x1000;
// Handles run 0x1000, 0x1004, 0x1008 and so on.
constexpr std::uintptr_t kHandleStep = 4;
// These bits are dropped when a handle is recorded, so they have no effect on later access checks.
constexpr REGSAM kIgnoredAccessBits = KEY_WOW64_64KEY | KEY_WOW64_32KEY;

// What a handle stands for: a root (by name) or a key id, with the access it was opened with and
// the number of levels between it and its root.
struct OpenKey {
    // Set for predefined roots alone. Their id stays 0 here, and withKey() asks the store for the
    // real one inside the transaction.
    const char* root = nullptr;
    KeyId id = 0;
    REGSAM access = 0;
    std::size_t depth = 0;
};

// What a person needs to mend a configuration folder that was refused: which folder, what is
// wrong with it and what to do. The folder's checker names the folder before its reason.
std::string folderProblem(const PathError& error) {
    // The last ": " is taken as the border: "/tmp/cfg: not private" gives "/tmp/cfg". If the
    // reason itself holds a ": ", the cut falls too late, lstat most likely finds no such folder,
    // and the message is passed on whole.
    const auto cut = error.message.rfind(": ");
    const std::string folder =
        cut == std::string::npos ? std::string() : error.message.substr(0, cut);
    struct stat info {};
    if (folder.empty() || ::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return "configuration folder " + error.message;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    const std::string where = "configuration folder " + folder;
    // Ownership is tested before the mode, because the chmod advice below is of no use to someone
    // who does not own the folder.
    if (info.st_uid != ::geteuid()) {
        return where + " belongs to user " + std::to_string(info.st_uid) + ", not to you (" +
               std::to_string(::geteuid()) + "): the registry keeps its store only in a folder " +
               "of your own; set FLARION_CONFIG_DIR to choose another";
    }
    if ((info.st_mode & 077) != 0) {
        return where + " has mode " + mode + ", but the registry keeps its store only in a " +
               "private folder, mode 0700: run chmod 700 '" + folder + "'";
    }
    // Neither owner nor mode explains the refusal, so the checker's own words are given.
    return "configuration folder " + error.message;
}

// The state that all calls of the process share: the current store and the table of open handles,
// both guarded by one mutex. The mutex is held for lookups and changes here, not while a
// transaction runs. Callers get the store as a shared_ptr, so a call under way keeps its store
// alive when replace() installs another.
class Registry {
public:
    // Opens the default store on first use. A failure records its reason but is not final: m_store
    // stays null, so the next call tries again.
    std::shared_ptr<Store> store() {
        std::lock_guard lock(m_mutex);
        if (!m_store) {
            const auto folder = configFolder();
            if (!folder) {
                m_problem = folderProblem(folder.error());
                return nullptr;
            }
            auto opened = SqliteStore::open(*folder / kStoreFileName);
            if (!opened) {
                m_problem = opened.error();
                return nullptr;
            }
            m_store = std::move(*opened);
            m_problem.clear();
        }
        return m_store;
    }
    std::string problem() {
        std::lock_guard lock(m_mutex);
        return m_problem;
    }
    // Key ids mean something only in the store that gave them, so the handle table is emptied
    // under the same lock that swaps the store.
    void replace(std::shared_ptr<Store> store) {
        std::lock_guard lock(m_mutex);
        m_store = std::move(store);
        m_handles.clear();
    }
    // Roots are worked out from the value without touching the table. Other handles are copied
    // out, so the caller keeps no reference into a table that another thread may change.
    bool find(HKEY handle, OpenKey& out) {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        if (value >= kFirstRoot && value < kFirstRoot + kRootCount) {
            out = OpenKey{kRootNames[value - kFirstRoot], 0, KEY_ALL_ACCESS, 0};
            return true;
        }
        std::lock_guard lock(m_mutex);
        const auto it = m_handles.find(value);
        if (it == m_handles.end()) return false;
        out = it->second;
        return true;
    }
    HKEY add(KeyId id, REGSAM access, std::size_t depth) {
        std::lock_guard lock(m_mutex);
        const std::uintptr_t value = m_next;
        m_next += kHandleStep;
        m_handles.emplace(value, OpenKey{nullptr, id, access & ~kIgnoredAccessBits, depth});
        return reinterpret_cast<HKEY>(value);
    }
    bool remove(HKEY handle) {
        std::lock_guard lock(m_mutex);
        return m_handles.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0;
    }

private:
    std::mutex m_mutex;
    std::shared_ptr<Store> m_store;
    std::string m_problem;  // why the default store could not be opened at the last try
    std::unordered_map<std::uintptr_t, OpenKey> m_handles;
    std::uintptr_t m_next = kFirstHandle;
};

Registry& registry() {
    // Constructed on first use, which C++ makes thread-safe, and so also usable while other
    // statics are being initialised.
    static Registry instance;
    return instance;
}

std::int64_t now() {
    // FILETIME counts 100 ns steps since 1601-01-01.
    constexpr std::int64_t kUnixEpochAsFileTime = 116444736000000000;
    // system_clock counts from 1970. One second after that is 1,000,000,000 ns / 100 = 10,000,000
    // steps, giving 116444736010000000.
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return kUnixEpochAsFileTime +
           std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() / 100;
}

// The low half comes first: 0x0000000100000002 becomes low 2, high 1.
FILETIME toFileTime(std::int64_t value) {
    const auto bits = static_cast<std::uint64_t>(value);
    return FILETIME{static_cast<DWORD>(bits), static_cast<DWORD>(bits >> 32)};
}

// Levels between the key of an open handle and its root; 0 for a handle that is not open.
std::size_t depthOf(HKEY handle) {
    OpenKey key;
    return handle && registry().find(handle, key) ? key.depth : 0;
}

// A null name and an empty one both fold to the empty string, the unnamed default value.
std::string fold(const char* name) { return foldName(name ? name : ""); }

// Runs `body` in one transaction with the key behind `handle`, after checking that the handle
// is open, that its key still exists and that it was opened with `needed` access.
template <typename Body>
LONG withKey(HKEY handle, bool write, REGSAM needed, Body body) {
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    OpenKey key;
    if (!registry().find(handle, key)) return ERROR_INVALID_HANDLE;
    // All the needed bits must be present. A caller that passes 0 skips this test, as
    // RegCreateKeyExA does in order to decide later.
    if ((key.access & needed) != needed) return ERROR_ACCESS_DENIED;
    const auto store = registry().store();
    if (!store) return ERROR_REGISTRY_IO_FAILED;
    // The existence check and the body share one transaction, so the key cannot vanish between
    // them. Whatever the body returns becomes the result of the API call.
    return static_cast<LONG>(store->transact(write, [&]() -> DWORD {
        KeyId id = key.id;
        if (key.root)
            id = store->root(key.root);
        else if (!store->exists(id))
            return ERROR_KEY_DELETED;
        return body(*store, id, key.access);
    }));
}

// Copies `bytes` to a caller's buffer of *size bytes under the Win32 rules: no buffer reports
// the size, a buffer too small gives ERROR_MORE_DATA and the size needed.
DWORD giveData(std::span<const BYTE> bytes, BYTE* data, DWORD* size) {
    // Without a size pointer there is nowhere to report to, and the callers have already refused a
    // data buffer that comes without one.
    if (size == nullptr) return ERROR_SUCCESS;
    const auto needed = static_cast<DWORD>(bytes.size());
    // Four bytes of data with *size 2 give ERROR_MORE_DATA and *size 4, and nothing is copied.
    // With a null buffer the same value gives success and *size 4.
    if (data != nullptr && needed > *size) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // An empty span may carry a null pointer, which memcpy must not get even for zero bytes.
    if (data != nullptr && needed != 0) std::memcpy(data, bytes.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// Copies a name with its terminator into a buffer of *size bytes; on success *size is the
// name's length without the terminator.
DWORD giveName(const std::string& name, char* buffer, DWORD* size) {
    // "abc" needs 4 bytes with its terminator. A *size of 3 fails and stays 3, unlike giveData(),
    // which reports the size needed; a *size of 4 succeeds and becomes 3.
    if (name.size() + 1 > *size) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Moves a key's lists as the store gives them into `contents`.
void fillContents(std::vector<StoredValue>& values, const std::vector<ChildKey>& children,
                  KeyContents& contents) {
    // clear() keeps the capacity, which helps readKeyTree(), where one KeyContents serves the
    // whole walk. Names and data are moved out of `values`, so the caller must not use its
    // elements afterwards.
    contents.values.clear();
    contents.values.reserve(values.size());
    for (auto& v : values)
        contents.values.push_back(KeyValue{std::move(v.name), v.type, std::move(v.data)});
    contents.subkeys.clear();
    contents.subkeys.reserve(children.size());
    for (const ChildKey& c : children) contents.subkeys.push_back(c.name);
}

}  // namespace

LONG readKeyContents(HKEY key, KeyContents& contents) {
    // Emptied before anything can fail, so an error never leaves the contents of an earlier key.
    contents = KeyContents{};
    return withKey(key, false, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
                   [&](Store& store, KeyId id, REGSAM) -> DWORD {
                       std::vector<StoredValue> values = store.values(id);
                       fillContents(values, store.children(id), contents);
                       return ERROR_SUCCESS;
                   });
}

LONG readKeyTree(HKEY key, const KeyVisitor& visit) {
    // Rights are checked once, on the handle of the top key; the walk below goes by key id and
    // opens no handles.
    return withKey(
        key, false, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS,
        [&](Store& store, KeyId top, REGSAM) -> DWORD {
            // The walk keeps its own stack: a tree can be deeper than the call stack allows.
            struct Pending {
                KeyId id;
                std::string path;
            };
            std::vector<Pending> stack{Pending{top, {}}};
            KeyContents contents;
            while (!stack.empty()) {
                // Taken out of the stack before the pushes below, which may reallocate it.
                const Pending next = std::move(stack.back());
                stack.pop_back();
                std::vector<StoredValue> values = store.values(next.id);
                const std::vector<ChildKey> children = store.children(next.id);
                // Pushed in reverse so that the first subkey is popped first. With subkeys a and
                // b, b is pushed before a, and a with everything below it is visited before b. The
                // top's empty path adds no backslash: "a", then "a\x".
                for (auto c = children.rbegin(); c != children.rend(); ++c)
                    stack.push_back(
                        Pending{c->id, next.path.empty() ? c->name : next.path + '\\' + c->name});
                fillContents(values, children, contents);
                // The visitor runs inside the transaction, which stays open until the walk ends.
                // `contents` is refilled for the next key, so a visitor must copy what it wants to
                // keep.
                visit(next.path, contents);
            }
            return ERROR_SUCCESS;
        });
}

void useMemoryStore() { registry().replace(std::make_shared<MemoryStore>()); }

DWORD useStoreFile(const std::filesystem::path& file) {
    // The new store is opened before the old one is let go, so a failure leaves both the current
    // store and the open handles alone.
    auto opened = SqliteStore::open(file);
    if (!opened) return ERROR_REGISTRY_IO_FAILED;
    registry().replace(std::move(*opened));
    return ERROR_SUCCESS;
}

std::string storeProblem() {
    // store() makes the attempt and leaves its reason behind for problem() to return.
    if (registry().store()) return {};
    return registry().problem();
}

// With no store set, the next call to store() opens the default file.
void resetStore() { registry().replace(nullptr); }

// The batch holds its own reference, so it ends on the store it began on even if the process
// changes stores meanwhile.
WriteBatch::WriteBatch() : m_store(registry().store()) {
    if (m_store) m_store->beginBatch();
}

WriteBatch::~WriteBatch() {
    // Reached with a store only when commit() was not called. A destructor cannot report the
    // result, so it is dropped.
    if (m_store) (void)m_store->endBatch(false);
}

DWORD WriteBatch::commit() {
    if (!m_store) return ERROR_REGISTRY_IO_FAILED;
    const DWORD result = m_store->endBatch(true);
    // Released even when endBatch() failed: the batch is over, and the destructor must not end it
    // a second time. A second commit() then answers ERROR_REGISTRY_IO_FAILED.
    m_store.reset();
    return result;
}

}  // namespace platform::registry

using namespace platform::registry;

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD, const char* lpClass, DWORD dwOptions,
                     REGSAM samDesired, const void*, PHKEY phkResult, DWORD* lpdwDisposition) {
    if (phkResult == nullptr || dwOptions != REG_OPTION_NON_VOLATILE || (lpClass && *lpClass))
        return ERROR_INVALID_PARAMETER;
    std::vector<std::string_view> parts;
    if (const DWORD bad = splitKeyPath(lpSubKey, parts)) return static_cast<LONG>(bad);
    // Two parts below a handle at depth 510 give 512, which is allowed; three give 513 and are
    // refused. The test precedes the transaction, so no part of too deep a path is created.
    const std::size_t depth = depthOf(hKey) + parts.size();
    // The tree is no deeper than the registry allows, so that whoever walks it need not fear it.
    if (depth > kRegistryMaxKeyDepth) return ERROR_INVALID_PARAMETER;
    KeyId found = 0;
    bool created = false;
    // No right is demanded up front, because a path that already exists is merely opened.
    // KEY_CREATE_SUB_KEY is checked at the first missing part.
    const LONG result = withKey(hKey, true, 0, [&](Store& store, KeyId id, REGSAM access) -> DWORD {
        const std::int64_t time = now();
        for (const auto part : parts) {
            const std::string folded = foldName(part);
            if (const auto existing = store.child(id, folded)) {
                id = *existing;
                continue;
            }
            // Only the first key created needs the right on the handle's key; the rest are
            // created under keys that this call made.
            if (!created && !(access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
            // A new subkey counts as a write to its parent. All keys made by this call share one
            // time.
            store.touch(id, time);
            // The store gets the name as given, for display, and its folded form, for lookups.
            id = store.addChild(id, part, folded, time);
            created = true;
        }
        found = id;
        return ERROR_SUCCESS;
    });
    // The handle is made after the transaction has succeeded, so a failure leaves *phkResult
    // unchanged and no handle in the table.
    if (result != ERROR_SUCCESS) return result;
    *phkResult = registry().add(found, samDesired, depth);
    // One new key anywhere on the path is enough to report REG_CREATED_NEW_KEY.
    if (lpdwDisposition) *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::string_view> parts;
    if (const DWORD bad = splitKeyPath(lpSubKey, parts)) return static_cast<LONG>(bad);
    KeyId found = 0;
    const LONG result = withKey(hKey, false, 0, [&](Store& store, KeyId id, REGSAM) -> DWORD {
        // With no parts the loop does nothing and `id` remains the handle's own key.
        for (const auto part : parts) {
            const auto next = store.child(id, foldName(part));
            if (!next) return ERROR_FILE_NOT_FOUND;
            id = *next;
        }
        found = id;
        return ERROR_SUCCESS;
    });
    if (result != ERROR_SUCCESS) return result;
    *phkResult = registry().add(found, samDesired, depthOf(hKey) + parts.size());
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    OpenKey key;
    if (hKey == nullptr || !registry().find(hKey, key)) return ERROR_INVALID_HANDLE;
    // Roots are not in the table; closing one succeeds and it stays usable.
    if (!key.root) registry().remove(hKey);
    return ERROR_SUCCESS;
}

LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey) {
    // Null is refused here, whereas RegOpenKeyExA takes it to mean the handle's own key.
    if (lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<std::string_view> parts;
    if (const DWORD bad = splitKeyPath(lpSubKey, parts)) return static_cast<LONG>(bad);
    return withKey(hKey, true, 0, [&](Store& store, KeyId id, REGSAM) -> DWORD {
        // Follows one step behind `id`, so that after the loop it names the key whose write time
        // changes.
        KeyId parent = 0;
        for (const auto part : parts) {
            const auto next = store.child(id, foldName(part));
            if (!next) return ERROR_FILE_NOT_FOUND;
            parent = id;
            id = *next;
        }
        // An empty name would be the handle's own key (a root, perhaps): refused, as is a key
        // that still has subkeys.
        if (parts.empty() || store.hasChildren(id)) return ERROR_ACCESS_DENIED;
        // Handles to the deleted key stay in the table; the existence check in withKey() then
        // answers ERROR_KEY_DELETED for them.
        store.removeKey(id);
        store.touch(parent, now());
        return ERROR_SUCCESS;
    });
}

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD*, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData) {
    if (lpData && !lpcbData) return ERROR_INVALID_PARAMETER;
    return withKey(hKey, false, KEY_QUERY_VALUE, [&](Store& store, KeyId id, REGSAM) -> DWORD {
        const auto value = store.value(id, fold(lpValueName));
        if (!value) return ERROR_FILE_NOT_FOUND;
        // The type is written before the size is judged, so a caller whose buffer is too small
        // still learns it.
        if (lpType) *lpType = value->type;
        return giveData(value->data, lpData, lpcbData);
    });
}

LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
    // A null pointer with a size of 0 is accepted and stores an empty value.
    if (!lpData && cbData != 0) return ERROR_INVALID_PARAMETER;
    const std::string name = lpValueName ? lpValueName : "";
    return withKey(hKey, true, KEY_SET_VALUE, [&](Store& store, KeyId id, REGSAM) -> DWORD {
        store.putValue(id, name, foldName(name), dwType, std::span<const BYTE>(lpData, cbData));
        store.touch(id, now());
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY hKey, const char* lpValueName) {
    return withKey(hKey, true, KEY_SET_VALUE, [&](Store& store, KeyId id, REGSAM) -> DWORD {
        // When there is nothing to remove, the call returns before touch(), so the key's write
        // time stays as it was.
        if (!store.removeValue(id, fold(lpValueName))) return ERROR_FILE_NOT_FOUND;
        store.touch(id, now());
        return ERROR_SUCCESS;
    });
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName, DWORD* lpcchValueName, DWORD*,
                   DWORD* lpType, BYTE* lpData, DWORD* lpcbData) {
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData)) return ERROR_INVALID_PARAMETER;
    return withKey(hKey, false, KEY_QUERY_VALUE, [&](Store& store, KeyId id, REGSAM) -> DWORD {
        const auto value = store.valueAt(id, dwIndex);
        // An index past the end gives this code, which is how a caller counting up from 0 knows to
        // stop.
        if (!value) return ERROR_NO_MORE_ITEMS;
        // A name buffer that is too small ends the call before type or data are written. If the
        // data buffer is the one too small, the name, its length and the type have already been
        // filled in.
        if (const DWORD r = giveName(value->name, lpValueName, lpcchValueName)) return r;
        if (lpType) *lpType = value->type;
        return giveData(value->data, lpData, lpcbData);
    });
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName, DWORD* lpcchName, DWORD*, char* lpClass,
                   DWORD* lpcchClass, FILETIME* lpftLastWriteTime) {
    if (!lpName || !lpcchName) return ERROR_INVALID_PARAMETER;
    return withKey(hKey, false, KEY_ENUMERATE_SUB_KEYS,
                   [&](Store& store, KeyId id, REGSAM) -> DWORD {
                       const auto child = store.childAt(id, dwIndex);
                       if (!child) return ERROR_NO_MORE_ITEMS;
                       // `child` pairs the name with the last write time, which is converted
                       // below.
                       if (const DWORD r = giveName(child->first, lpName, lpcchName)) return r;
                       // There are no class strings, so a caller's buffer gets an empty one,
                       // provided it has room for the terminator.
                       if (lpClass && lpcchClass && *lpcchClass > 0) *lpClass = '\0';
                       if (lpcchClass) *lpcchClass = 0;
                       if (lpftLastWriteTime) *lpftLastWriteTime = toFileTime(child->second);
                       return ERROR_SUCCESS;
                   });
}

LONG RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD*, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues,
                      DWORD* lpcbMaxValueNameLen, DWORD* lpcbMaxValueLen,
                      DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime) {
    return withKey(hKey, false, KEY_QUERY_VALUE, [&](Store& store, KeyId id, REGSAM) -> DWORD {
        // All figures come from one query of the key. Each output pointer may be null, and the
        // caller then does without that figure.
        const KeyStats s = store.stats(id);
        if (lpClass && lpcchClass && *lpcchClass > 0) *lpClass = '\0';
        if (lpcchClass) *lpcchClass = 0;
        if (lpcSubKeys) *lpcSubKeys = s.subkeys;
        if (lpcbMaxSubKeyLen) *lpcbMaxSubKeyLen = s.max_subkey_name;
        if (lpcbMaxClassLen) *lpcbMaxClassLen = 0;
        if (lpcValues) *lpcValues = s.values;
        if (lpcbMaxValueNameLen) *lpcbMaxValueNameLen = s.max_value_name;
        if (lpcbMaxValueLen) *lpcbMaxValueLen = s.max_value_data;
        if (lpcbSecurityDescriptor) *lpcbSecurityDescriptor = 0;
        if (lpftLastWriteTime) *lpftLastWriteTime = toFileTime(s.last_write);
        return ERROR_SUCCESS;
    });
}
