#pragma once
// A key's values and subkey names read at once, for tools that walk whole trees.
#include <string>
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

}  // namespace platform::registry
