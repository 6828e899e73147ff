#pragma once
// The registry, Win32-shaped: handles, predefined roots, typed values and Win32 error numbers.
//
// Names are UTF-8, compared without regard to case and stored as given. Value type words are kept
// verbatim as 32-bit numbers; what a type means is the caller's business. Every call is one
// transaction of the store behind it, so several threads and processes may use the same keys at
// once. The store is the per-user file in the configuration folder unless a test chose another
// (see store_control.h).
#include "platform/base/errors.h"
#include "platform/base/system_time.h"
#include "platform/base/types.h"
#include "platform/base/unique_handle.h"
#include "platform/registry/export.h"

struct RegistryKeyOpaque;
using HKEY = RegistryKeyOpaque*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// The predefined roots are fixed handle values that are always open.
inline const HKEY HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline const HKEY HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline const HKEY HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});
inline const HKEY HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003u});
inline const HKEY HKEY_PERFORMANCE_DATA = reinterpret_cast<HKEY>(std::uintptr_t{0x80000004u});
inline const HKEY HKEY_CURRENT_CONFIG = reinterpret_cast<HKEY>(std::uintptr_t{0x80000005u});
inline const HKEY HKEY_DYN_DATA = reinterpret_cast<HKEY>(std::uintptr_t{0x80000006u});

inline constexpr DWORD REG_NONE = 0;
inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_EXPAND_SZ = 2;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;
inline constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
inline constexpr DWORD REG_LINK = 6;
inline constexpr DWORD REG_MULTI_SZ = 7;
inline constexpr DWORD REG_QWORD = 11;

inline constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
inline constexpr REGSAM KEY_SET_VALUE = 0x0002;
inline constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr REGSAM KEY_NOTIFY = 0x0010;
inline constexpr REGSAM KEY_CREATE_LINK = 0x0020;
inline constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
inline constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
inline constexpr REGSAM KEY_READ = 0x20019;
inline constexpr REGSAM KEY_WRITE = 0x20006;
inline constexpr REGSAM KEY_EXECUTE = KEY_READ;
inline constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

inline constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1;
inline constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The store behind the registry could not be read or written.
inline constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;

// Longest key name (one path component), in UTF-16 units as Windows counts them.
inline constexpr DWORD kRegistryMaxKeyNameChars = 255;
// A key name of 255 UTF-16 units takes at most this many UTF-8 bytes.
inline constexpr DWORD kRegistryMaxKeyNameBytes = 3 * kRegistryMaxKeyNameChars;
// Deepest key: this many levels below its root.
inline constexpr DWORD kRegistryMaxKeyDepth = 512;

// Creates or opens hKey\lpSubKey, creating missing keys on the way. A key more than
// kRegistryMaxKeyDepth levels below its root is refused with ERROR_INVALID_PARAMETER. Only
// REG_OPTION_NON_VOLATILE and no class string are supported (ERROR_INVALID_PARAMETER otherwise).
PLATFORM_REGISTRY_EXPORT LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved,
                                              const char* lpClass, DWORD dwOptions,
                                              REGSAM samDesired, const void* lpSecurityAttributes,
                                              PHKEY phkResult, DWORD* lpdwDisposition);
// Opens an existing key; a null or empty lpSubKey opens a new handle to hKey itself.
PLATFORM_REGISTRY_EXPORT LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions,
                                            REGSAM samDesired, PHKEY phkResult);
PLATFORM_REGISTRY_EXPORT LONG RegCloseKey(HKEY hKey);
// Deletes a key without subkeys (ERROR_ACCESS_DENIED while it has any). Handles still open on a
// deleted key answer ERROR_KEY_DELETED.
PLATFORM_REGISTRY_EXPORT LONG RegDeleteKeyA(HKEY hKey, const char* lpSubKey);

// A null or empty name is the key's unnamed default value. With lpData null only the type and
// size are reported; a buffer too small gives ERROR_MORE_DATA with the size needed.
PLATFORM_REGISTRY_EXPORT LONG RegQueryValueExA(HKEY hKey, const char* lpValueName,
                                               DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                                               DWORD* lpcbData);
PLATFORM_REGISTRY_EXPORT LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved,
                                             DWORD dwType, const BYTE* lpData, DWORD cbData);
PLATFORM_REGISTRY_EXPORT LONG RegDeleteValueA(HKEY hKey, const char* lpValueName);

// Values come in the order they were first written, subkeys in case-insensitive name order.
// Name sizes are in bytes: in, the buffer's size; out, the name's length without terminator.
PLATFORM_REGISTRY_EXPORT LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, char* lpValueName,
                                            DWORD* lpcchValueName, DWORD* lpReserved, DWORD* lpType,
                                            BYTE* lpData, DWORD* lpcbData);
PLATFORM_REGISTRY_EXPORT LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, char* lpName,
                                            DWORD* lpcchName, DWORD* lpReserved, char* lpClass,
                                            DWORD* lpcchClass, FILETIME* lpftLastWriteTime);
// Lengths of names are in bytes without the terminator; there are no class strings or security
// descriptors (both report 0).
PLATFORM_REGISTRY_EXPORT LONG RegQueryInfoKeyA(
    HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
    DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues, DWORD* lpcbMaxValueNameLen,
    DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime);

namespace platform::registry {

// The owner of an opened key. Closing a predefined root does nothing, so one may be held too.
struct KeyTraits {
    static constexpr HKEY empty() { return nullptr; }
    static void close(HKEY key) { RegCloseKey(key); }
};
using UniqueKey = UniqueHandle<KeyTraits>;

}  // namespace platform::registry
