#pragma once
// The storage behind the registry API: a tree of keys with typed values. Every operation runs
// inside a transaction opened by transact(); the API layer (api.cpp) holds all the Win32 rules,
// so each store only keeps data.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/errors.h"
#include "platform/base/types.h"

namespace platform::registry {

using KeyId = std::int64_t;

// The roots, in the order of their predefined handle values (HKEY_CLASSES_ROOT is 0x80000000).
inline constexpr const char* kRootNames[] = {
    "HKEY_CLASSES_ROOT",     "HKEY_CURRENT_USER",   "HKEY_LOCAL_MACHINE", "HKEY_USERS",
    "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};

struct StoredValue {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct ChildKey {
    std::string name;
    KeyId id = 0;
};

struct KeyStats {
    DWORD subkeys = 0;
    DWORD max_subkey_name = 0;  // bytes
    DWORD values = 0;
    DWORD max_value_name = 0;  // bytes
    DWORD max_value_data = 0;
    std::int64_t last_write = 0;  // 100 ns units since 1601, as FILETIME counts
};

// Thrown by a store when its medium fails; transact() turns it into ERROR_REGISTRY_IO_FAILED.
class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Store {
public:
    virtual ~Store() = default;

    // Runs `body` as one transaction and returns its result. A call on a thread that is already
    // inside a transaction of this store joins it. A store failure rolls the transaction back.
    DWORD transact(bool write, const std::function<DWORD()>& body);
    // The batch of WriteBatch: an outer write transaction held until endBatch().
    void beginBatch();
    DWORD endBatch(bool keep);

    // Id of a root key ("HKEY_CURRENT_USER" ...), created on first use.
    virtual KeyId root(std::string_view name) = 0;
    virtual bool exists(KeyId key) = 0;
    virtual std::optional<KeyId> child(KeyId parent, std::string_view fold) = 0;
    virtual KeyId addChild(KeyId parent, std::string_view name, std::string_view fold,
                           std::int64_t now) = 0;
    // Subkey name at `index` in the order of their folded names, with its last write time.
    virtual std::optional<std::pair<std::string, std::int64_t>> childAt(KeyId parent,
                                                                        DWORD index) = 0;
    // Every subkey, in the order of childAt.
    virtual std::vector<ChildKey> children(KeyId parent) = 0;
    virtual bool hasChildren(KeyId key) = 0;
    // Removes a key without children, with its values.
    virtual void removeKey(KeyId key) = 0;

    virtual std::optional<StoredValue> value(KeyId key, std::string_view fold) = 0;
    // Value at `index` in the order the values were first written.
    virtual std::optional<StoredValue> valueAt(KeyId key, DWORD index) = 0;
    // Every value, in the order of valueAt.
    virtual std::vector<StoredValue> values(KeyId key) = 0;
    // Writes a value; an existing one keeps its place in the order and its first spelling.
    virtual void putValue(KeyId key, std::string_view name, std::string_view fold, DWORD type,
                          std::span<const BYTE> data) = 0;
    virtual bool removeValue(KeyId key, std::string_view fold) = 0;
    virtual KeyStats stats(KeyId key) = 0;
    virtual void touch(KeyId key, std::int64_t now) = 0;

protected:
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;

private:
    DWORD finish(bool keep);

    std::recursive_mutex m_mutex;
    int m_depth = 0;                  // transactions open on the thread that holds m_mutex
    DWORD m_failure = ERROR_SUCCESS;  // a failure inside the open transaction: the store's or
                                      // an allocation's
};

}  // namespace platform::registry
