#pragma once
// A key's values and subkey names read at once, for tools that walk whole trees.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"

namespace platform::registry {

struct KeyValue {
    std::string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct KeyContents {
    std::vector<KeyValue> values;      // in the order of RegEnumValueA
    std::vector<std::string> subkeys;  // in the order of RegEnumKeyExA
};

// What enumerating the key's values and subkeys one index at a time would give, read in one
// transaction with one query for each list, so that a key with many values or subkeys costs
// what its size does. The handle needs KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS; errors are
// those of the enumeration calls.
PLATFORM_REGISTRY_EXPORT LONG readKeyContents(HKEY key, KeyContents& contents);

// Called for each key of a tree with its path below the tree's top ("" for the top itself, then
// subkey names joined by backslashes, as stored) and its contents.
using KeyVisitor = std::function<void(std::string_view path, const KeyContents& contents)>;

// The key and every key below it, depth first, each key's subkeys in the order of RegEnumKeyExA:
// what opening every subkey and reading its contents would give, read in one transaction, so the
// walk sees one state of the tree and costs two queries a key. The handle needs the rights of
// readKeyContents; subkeys are read whatever rights they would be opened with.
PLATFORM_REGISTRY_EXPORT LONG readKeyTree(HKEY key, const KeyVisitor& visit);

}  // namespace platform::registry
