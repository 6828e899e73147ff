/*
 * Keeps all keys in one flat map by id, with children linking folded names to ids. Methods that
 * take an id, exists() aside, reach the key through key(), which throws on an unknown one. Callers
 * pass names already folded, since nothing here folds them. Changes made after begin(true) stay at
 * commit() and are undone by rollback(), both working on the copy in m_saved.
 */
#include "memory_store.h"

#include <algorithm>

namespace platform::registry {

MemoryStore::Key& MemoryStore::key(KeyId id) {
    const auto it = m_tree.keys.find(id);
    if (it == m_tree.keys.end()) throw StoreError("no such key");
    return it->second;
}

std::vector<MemoryStore::Value>::iterator MemoryStore::findValue(Key& key, std::string_view fold) {
    return std::find_if(key.values.begin(), key.values.end(),
                        [&](const Value& v) { return v.fold == fold; });
}

KeyId MemoryStore::root(std::string_view name) {
    const auto it = m_tree.roots.find(name);
    if (it != m_tree.roots.end()) return it->second;
    // An unknown root is made on first use and keeps parent 0, which names no key because ids
    // start at 1.
    const KeyId id = m_tree.next_id++;
    m_tree.keys[id].name = std::string(name);
    m_tree.roots.emplace(std::string(name), id);
    return id;
}

bool MemoryStore::exists(KeyId key) { return m_tree.keys.count(key) != 0; }

std::optional<KeyId> MemoryStore::child(KeyId parent, std::string_view fold) {
    auto& children = key(parent).children;
    const auto it = children.find(fold);
    if (it == children.end()) return std::nullopt;
    return it->second;
}

KeyId MemoryStore::addChild(KeyId parent, std::string_view name, std::string_view fold,
                            std::int64_t now) {
    const KeyId id = m_tree.next_id++;
    // An unknown parent throws here, before the key is made. emplace leaves an existing entry as
    // it is, so the caller must know from child() that the fold is free.
    key(parent).children.emplace(std::string(fold), id);
    Key& added = m_tree.keys[id];
    added.name = std::string(name);
    added.parent = parent;
    added.last_write = now;
    return id;
}

std::optional<std::pair<std::string, std::int64_t>> MemoryStore::childAt(KeyId parent,
                                                                         DWORD index) {
    const auto& children = key(parent).children;
    if (index >= children.size()) return std::nullopt;
    const Key& found = key(std::next(children.begin(), index)->second);
    return std::pair{found.name, found.last_write};
}

std::vector<ChildKey> MemoryStore::children(KeyId parent) {
    std::vector<ChildKey> found;
    for (const auto& [fold, id] : key(parent).children) found.push_back(ChildKey{key(id).name, id});
    return found;
}

bool MemoryStore::hasChildren(KeyId id) { return !key(id).children.empty(); }

void MemoryStore::removeKey(KeyId id) {
    Key& gone = key(id);
    // For a root this lookup of parent 0 throws before anything has changed. Descendants are not
    // removed along with the key, so it must have no children left.
    auto& siblings = key(gone.parent).children;
    std::erase_if(siblings, [&](const auto& entry) { return entry.second == id; });
    m_tree.keys.erase(id);
}

std::optional<StoredValue> MemoryStore::value(KeyId id, std::string_view fold) {
    Key& k = key(id);
    const auto it = findValue(k, fold);
    if (it == k.values.end()) return std::nullopt;
    return it->stored;
}

std::optional<StoredValue> MemoryStore::valueAt(KeyId id, DWORD index) {
    const Key& k = key(id);
    if (index >= k.values.size()) return std::nullopt;
    return k.values[index].stored;
}

std::vector<StoredValue> MemoryStore::values(KeyId id) {
    std::vector<StoredValue> all;
    for (const Value& v : key(id).values) all.push_back(v.stored);
    return all;
}

void MemoryStore::putValue(KeyId id, std::string_view name, std::string_view fold, DWORD type,
                           std::span<const BYTE> data) {
    Key& k = key(id);
    std::vector<BYTE> bytes(data.begin(), data.end());
    const auto it = findValue(k, fold);
    if (it != k.values.end()) {
        // The value keeps its place and first spelling: writing "PATH" over "Path" under the same
        // fold replaces type and data only.
        it->stored.type = type;
        it->stored.data = std::move(bytes);
    } else {
        k.values.push_back(
            Value{StoredValue{std::string(name), type, std::move(bytes)}, std::string(fold)});
    }
}

bool MemoryStore::removeValue(KeyId id, std::string_view fold) {
    Key& k = key(id);
    const auto it = findValue(k, fold);
    if (it == k.values.end()) return false;
    // Later values move down by one: with index 1 removed, valueAt(id, 1) gives the former index
    // 2.
    k.values.erase(it);
    return true;
}

KeyStats MemoryStore::stats(KeyId id) {
    const Key& k = key(id);
    KeyStats s;
    s.subkeys = static_cast<DWORD>(k.children.size());
    // Name lengths are bytes of the stored string, not characters.
    for (const auto& [fold, child_id] : k.children)
        s.max_subkey_name =
            std::max(s.max_subkey_name, static_cast<DWORD>(key(child_id).name.size()));
    s.values = static_cast<DWORD>(k.values.size());
    for (const auto& v : k.values) {
        s.max_value_name = std::max(s.max_value_name, static_cast<DWORD>(v.stored.name.size()));
        s.max_value_data = std::max(s.max_value_data, static_cast<DWORD>(v.stored.data.size()));
    }
    s.last_write = k.last_write;
    return s;
}

void MemoryStore::touch(KeyId id, std::int64_t now) { key(id).last_write = now; }

void MemoryStore::begin(bool write) {
    // A read transaction saves nothing, so its rollback() leaves the tree alone.
    if (write) m_saved = m_tree;
}

// If the copy stayed, rolling back a later read transaction would undo the committed changes.
void MemoryStore::commit() { m_saved.reset(); }

void MemoryStore::rollback() {
    if (m_saved) m_tree = std::move(*m_saved);
    // Moving from the optional's tree leaves the optional engaged; without the reset, a later
    // rollback() could install the moved-from tree.
    m_saved.reset();
}

}  // namespace platform::registry
