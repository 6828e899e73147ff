/*
 * Reads and writes typed registry values on top of CTZKey, turning its error codes into TRUE or
 * FALSE. The Get methods ask QueryValue to resolve links, and the Set methods write through a link
 * to its target without forcing, so a protected value is refused. Child keys are opened by the
 * base class and then copied into this type.
 */
#include "foundation/print_reg_key.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/base/byte_io.h"
#include "platform/base/text.h"

namespace foundation {
namespace {

constexpr const char* kTruesheetKey = "Software\\Veltrane\\Scriptora Flarion\\Truesheet\\14";
// A link's resolved text may be longer than its expression; reading again with the size
// reported settles that, unless the value keeps changing.
constexpr int kReadAttempts = 3;

}  // namespace

CPrintRegKey::CPrintRegKey(const char* fullPath, REGSAM access) : CTZKey(fullPath, access) {}

CPrintRegKey::CPrintRegKey(const CTZKey* key) : CTZKey(*key) {}

BOOL CPrintRegKey::SetDWORD(const char* name, DWORD value) {
    // Low byte first whatever the host's byte order: 0x12345678 is stored as 78 56 34 12.
    const BYTE bytes[4] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    return SetValue(name, REG_DWORD, bytes, 4, TRUE, FALSE) == ERROR_SUCCESS;
}

BOOL CPrintRegKey::GetDWORD(const char* name, DWORD* value) {
    BYTE bytes[4] = {};
    DWORD type = 0, protection = 0, size = sizeof bytes;
    // A longer value fails with ERROR_MORE_DATA and a shorter one on the size test; *value is then
    // left unchanged.
    if (QueryValue(name, &type, &protection, bytes, &size, TRUE) != ERROR_SUCCESS ||
        type != REG_DWORD || size != 4)
        return FALSE;
    *value = platform::u32At(bytes, 0);
    return TRUE;
}

BOOL CPrintRegKey::SetString(const char* name, const char* text) {
    const std::string_view bytes(text ? text : "");
    return SetValue(name, REG_SZ, reinterpret_cast<const BYTE*>(bytes.data()),
                    static_cast<DWORD>(bytes.size() + 1), TRUE, FALSE) == ERROR_SUCCESS;
}

BOOL CPrintRegKey::GetString(const char* name, std::string& out) {
    DWORD size = 0;
    if (QueryValue(name, nullptr, nullptr, nullptr, &size, TRUE) != ERROR_SUCCESS) return FALSE;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        // Without a buffer the first query gives the size of a link's expression, not of its text.
        // If 20 bytes resolve to 50, the 21-byte buffer gets ERROR_MORE_DATA with size 50, and the
        // next round reads into 51. The extra byte also keeps data() non-null for an empty value.
        std::vector<BYTE> buffer(std::size_t{size} + 1);
        DWORD type = 0;
        size = static_cast<DWORD>(buffer.size());
        const DWORD rc = QueryValue(name, &type, nullptr, buffer.data(), &size, TRUE);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) return FALSE;
        // QueryValue leaves kLinkType when it could not resolve the link; the bytes are then the
        // UTF-16 expression itself.
        if (type == kLinkType) {
            out = platform::utf16ToUtf8(platform::loadText16({buffer.data(), size}));
        } else {
            const auto* text = reinterpret_cast<const char*>(buffer.data());
            out.assign(text, std::find(text, text + size, '\0'));
        }
        return TRUE;
    }
    return FALSE;
}

BOOL CPrintRegKey::SetBinary(const char* name, const BYTE* data, DWORD size) {
    return SetValue(name, REG_BINARY, data, size, TRUE, FALSE) == ERROR_SUCCESS;
}

BOOL CPrintRegKey::GetBinary(const char* name, BYTE* buffer, DWORD* size) {
    DWORD type = 0, protection = 0;
    return QueryValue(name, &type, &protection, buffer, size, TRUE) == ERROR_SUCCESS &&
           type == REG_BINARY;
}

// Gives 0 for a missing value and an empty one alike, and for a link the size of its expression.
DWORD CPrintRegKey::GetValueSize(const char* name) {
    DWORD size = 0;
    return QueryValue(name, nullptr, nullptr, nullptr, &size, TRUE) == ERROR_SUCCESS ? size : 0;
}

DWORD CPrintRegKey::EnumValueName(DWORD index, DWORD* type, std::string& name, DWORD nameBufferSize,
                                  BYTE* data, DWORD* dataSize) {
    if (nameBufferSize == 0) {
        const LONG rc =
            RegQueryInfoKeyA(handle(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, &nameBufferSize, nullptr, nullptr, nullptr);
        if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    }
    // The longest name length reported does not count the terminator, hence one more byte.
    std::vector<char> buffer(std::size_t{nameBufferSize} + 1);
    DWORD length = static_cast<DWORD>(buffer.size());
    const DWORD rc = EnumValue(index, buffer.data(), &length, type, nullptr, data, dataSize);
    if (rc == ERROR_SUCCESS) name.assign(buffer.data(), length);
    return rc;
}

DWORD CPrintRegKey::CreateSubKey(const char* name, std::unique_ptr<CPrintRegKey>* out) {
    std::unique_ptr<CTZKey> created;
    const DWORD rc = CreateKey(name, created);
    // The copy opens its own handle, since `created` closes the first one on return.
    if (out && created) out->reset(new (std::nothrow) CPrintRegKey(created.get()));
    return rc;
}

DWORD CPrintRegKey::OpenSubKey(const char* name, std::unique_ptr<CPrintRegKey>* out) {
    std::unique_ptr<CTZKey> opened;
    const DWORD rc = OpenKey(name, opened);
    if (out && opened) out->reset(new (std::nothrow) CPrintRegKey(opened.get()));
    return rc;
}

BOOL CPrintRegKey::IsTruesheetInstalled() {
    return KeyExists(HKEY_LOCAL_MACHINE, kTruesheetKey, KEY_READ) == ERROR_SUCCESS;
}

}  // namespace foundation
