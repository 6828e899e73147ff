// Server data values: the cookies the message server hands out, sent back with every request.
#include "system_functions.h"

namespace {

constexpr const char* kServerDataKey = "NXC\\ServerData";
constexpr DWORD kMaxEntryBytes = 2048;

}  // namespace

// An empty value means removal, and that reports true whatever the deletion returned. An empty
// name is refused because the registry would take it as the key's default value.
bool SetServerDataValue(const char* product_key, const char* name, const char* value) {
    if (product_key == nullptr || name == nullptr || value == nullptr || *product_key == '\0' ||
        *name == '\0') {
        return false;
    }
    const WStringEx key = JoinRegistryKey(product_key, kServerDataKey);
    if (*value == '\0') {
        RegDeleteValueCreating(HKEY_CURRENT_USER, key.c_str(), name);
        return true;
    }
    return RegWriteStringValue(HKEY_CURRENT_USER, key.c_str(), name, value);
}

// Builds one text from the stored values, such as "a=1&b=2", in the order the registry lists them.
// A key that cannot be opened gives an empty text.
WStringEx GetServerDataString(const char* product_key) {
    WStringEx result;
    if (product_key == nullptr || *product_key == '\0') return result;
    const WStringEx key_path = JoinRegistryKey(product_key, kServerDataKey);
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) {
        return result;
    }
    const platform::registry::UniqueKey key(opened);
    for (DWORD index = 0;; ++index) {
        char name[kMaxEntryBytes + 1] = {};
        BYTE data[kMaxEntryBytes + 1] = {};
        // Both sizes are overwritten by each call, so they must be set again for every value.
        DWORD name_size = kMaxEntryBytes;
        DWORD data_size = kMaxEntryBytes;
        DWORD type = 0;
        if (RegEnumValueA(key.get(), index, name, &name_size, nullptr, &type, data, &data_size) !=
            ERROR_SUCCESS) {
            break;
        }
        if (type != REG_SZ) continue;
        // Registry text need not be stored with a terminator; the spare byte in the array leaves
        // room for one even at the full 2048 bytes.
        data[data_size < kMaxEntryBytes ? data_size : kMaxEntryBytes] = 0;
        // Tested on the result, not the index, so a skipped value leaves no stray separator.
        if (!result.IsEmpty()) result.Append('&');
        result.Append(name);
        result.Append('=');
        result.Append(reinterpret_cast<const char*>(data));
    }
    return result;
}
