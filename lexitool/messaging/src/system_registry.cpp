// Registry values of the messaging library: every function opens and closes its key itself.
#include <cstring>
#include <vector>

#include "platform/base/byte_io.h"
#include "system_functions.h"

namespace {

using platform::registry::UniqueKey;

// Longest stored text that is accepted, in bytes. A longer value makes the query fail, so callers
// get an empty text rather than a cut one.
constexpr DWORD kMaxStringBytes = 4096;

// Turns a failed open into an empty UniqueKey, which callers test as a bool; a missing key and a
// refused one look the same to them.
UniqueKey openForReading(HKEY root, const char* subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return UniqueKey();
    return UniqueKey(key);
}

// Opens the key or creates it when absent, so even a caller whose next step fails can leave a new,
// empty key behind.
UniqueKey createForWriting(HKEY root, const char* subkey) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return UniqueKey();
    }
    return UniqueKey(key);
}

// Checked before createForWriting, so that a call with a null name fails without creating a key.
bool validNames(const char* subkey, const char* value_name) {
    return subkey != nullptr && value_name != nullptr;
}

}  // namespace

// Works on a key the caller has opened and leaves it open, which lets LoadPlugIns read many values
// through one handle. A missing value, a type other than REG_SZ and a blank text all give the
// empty result.
WStringEx RegReadStringValue(HKEY key, const char* value_name) {
    WStringEx result;
    if (key == nullptr) return result;
    // One byte more than the query may fill, so the terminator fits even after 4096 bytes. "abc"
    // stored as 3 bytes gets its NUL at index 3; stored as 4, it already ends there and the extra
    // NUL at index 4 changes nothing.
    std::vector<BYTE> data(kMaxStringBytes + 1, 0);
    DWORD type = 0;
    DWORD size = kMaxStringBytes;
    if (RegQueryValueExA(key, value_name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return result;
    }
    // Stored texts may or may not count their terminator; the text ends at the first NUL.
    data[size < kMaxStringBytes ? size : kMaxStringBytes] = 0;
    result = reinterpret_cast<const char*>(data.data());
    result.Trim();
    return result;
}

WStringEx RegReadStringValue(HKEY root, const char* subkey, const char* value_name) {
    const UniqueKey key = openForReading(root, subkey);
    if (!key) return WStringEx();
    return RegReadStringValue(key.get(), value_name);
}

// An empty or missing value counts as failure and leaves the buffer untouched. The size includes
// the terminator: a text of 5 characters needs at least 6.
bool RegReadStringToBuffer(HKEY root, const char* subkey, const char* value_name, char* buffer,
                           DWORD size) {
    const WStringEx text = RegReadStringValue(root, subkey, value_name);
    const auto length = static_cast<DWORD>(text.GetLength());
    if (buffer == nullptr || length == 0 || length >= size) return false;
    std::memcpy(buffer, text.c_str(), length + 1);
    return true;
}

bool RegWriteStringValue(HKEY root, const char* subkey, const char* value_name, const char* text) {
    if (!validNames(subkey, value_name) || text == nullptr) return false;
    const UniqueKey key = createForWriting(root, subkey);
    if (!key) return false;
    return RegSetValueExA(key.get(), value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

// When the key is absent it is created first; the delete then finds no value and the result is
// false, but the key remains. RegRemoveValue is the variant that never creates.
bool RegDeleteValueCreating(HKEY root, const char* subkey, const char* value_name) {
    if (!validNames(subkey, value_name)) return false;
    const UniqueKey key = createForWriting(root, subkey);
    return key && RegDeleteValueA(key.get(), value_name) == ERROR_SUCCESS;
}

// Accepts a REG_BINARY value too, provided it is exactly 4 bytes long. On failure the caller's
// value keeps its old content.
bool RegReadDwordValue(HKEY root, const char* subkey, const char* value_name, DWORD* value) {
    if (value == nullptr) return false;
    const UniqueKey key = openForReading(root, subkey);
    if (!key) return false;
    BYTE data[8] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    if (RegQueryValueExA(key.get(), value_name, nullptr, &type, data, &size) != ERROR_SUCCESS ||
        (type != REG_DWORD && type != REG_BINARY) || size != 4) {
        return false;
    }
    *value = platform::u32At(data, 0);
    return true;
}

bool RegWriteDwordValue(HKEY root, const char* subkey, const char* value_name, DWORD value) {
    if (!validNames(subkey, value_name)) return false;
    const UniqueKey key = createForWriting(root, subkey);
    // Lowest byte first, whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
    const BYTE data[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                          static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return key && RegSetValueExA(key.get(), value_name, 0, REG_DWORD, data, 4) == ERROR_SUCCESS;
}

// After a false result, a nonzero *size is the length required, for a null buffer or one too
// small: 8 bytes offered for a 16-byte value give false and 16. Other failures leave 0.
bool RegReadBinaryValue(HKEY root, const char* subkey, const char* value_name, BYTE* buffer,
                        DWORD* size) {
    if (size == nullptr) return false;
    // The capacity has to be saved here because *size is cleared before the first possible
    // failure.
    const DWORD offered = buffer == nullptr ? 0 : *size;
    *size = 0;
    const UniqueKey key = openForReading(root, subkey);
    if (!key) return false;
    DWORD type = 0;
    DWORD needed = 0;
    if (RegQueryValueExA(key.get(), value_name, nullptr, &type, nullptr, &needed) !=
            ERROR_SUCCESS ||
        type != REG_BINARY) {
        return false;
    }
    if (buffer == nullptr || offered < needed) {
        *size = needed;
        return false;
    }
    // The value may change between the two queries, so the type is checked again and the length
    // reported is the one from this read.
    DWORD got = offered;
    if (RegQueryValueExA(key.get(), value_name, nullptr, &type, buffer, &got) != ERROR_SUCCESS ||
        type != REG_BINARY) {
        return false;
    }
    *size = got;
    return true;
}

bool RegWriteBinaryValue(HKEY root, const char* subkey, const char* value_name, const BYTE* data,
                         DWORD size) {
    if (!validNames(subkey, value_name) || data == nullptr || size == 0) return false;
    const UniqueKey key = createForWriting(root, subkey);
    return key && RegSetValueExA(key.get(), value_name, 0, REG_BINARY, data, size) == ERROR_SUCCESS;
}

bool RegRemoveValue(HKEY root, const char* subkey, const char* value_name) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_READ | KEY_WRITE, &opened) != ERROR_SUCCESS) {
        return false;
    }
    const UniqueKey key(opened);
    return RegDeleteValueA(key.get(), value_name) == ERROR_SUCCESS;
}
