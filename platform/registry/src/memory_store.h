#pragma once
// The registry kept in memory, for unit tests. A write transaction keeps a copy of the tree to
// roll back to, which is cheap at the sizes tests use.
#include <map>
#include <optional>

#include "store.h"

namespace platform::registry {

class MemoryStore final : public Store {
public:
    KeyId root(std::string_view name) override;
    bool exists(KeyId key) override;
    std::optional<KeyId> child(KeyId parent, std::string_view fold) override;
    KeyId addChild(KeyId parent, std::string_view name, std::string_view fold,
                   std::int64_t now) override;
    std::optional<std::pair<std::string, std::int64_t>> childAt(KeyId parent, DWORD index) override;
    std::vector<ChildKey> children(KeyId parent) override;
    bool hasChildren(KeyId key) override;
    void removeKey(KeyId key) override;
    std::optional<StoredValue> value(KeyId key, std::string_view fold) override;
    std::optional<StoredValue> valueAt(KeyId key, DWORD index) override;
    std::vector<StoredValue> values(KeyId key) override;
    void putValue(KeyId key, std::string_view name, std::string_view fold, DWORD type,
                  std::span<const BYTE> data) override;
    bool removeValue(KeyId key, std::string_view fold) override;
    KeyStats stats(KeyId key) override;
    void touch(KeyId key, std::int64_t now) override;

private:
    void begin(bool write) override;
    void commit() override;
    void rollback() override;

    struct Value {
        StoredValue stored;
        std::string fold;
    };
    struct Key {
        std::string name;
        std::int64_t last_write = 0;
        std::map<std::string, KeyId, std::less<>> children;  // by folded name
        std::vector<Value> values;                           // in order of first write
        KeyId parent = 0;
    };
    struct Tree {
        std::map<KeyId, Key> keys;
        std::map<std::string, KeyId, std::less<>> roots;
        KeyId next_id = 1;
    };

    Key& key(KeyId id);
    std::vector<Value>::iterator findValue(Key& key, std::string_view fold);

    Tree m_tree;
    std::optional<Tree> m_saved;
};

}  // namespace platform::registry
