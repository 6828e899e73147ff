#pragma once
// CTZKey: the owner of one open registry key, with two conventions of its own on top of the
// registry. Bit 30 of a stored type word protects the value from ordinary writers; it is never
// reported as part of the type. Type 0x80000008 marks a link, whose data (a NUL-terminated
// UTF-16 expression) names other values and is resolved by CTZLinkResolver.
//
// Nothing here throws: every failure is a Win32 error number, in a result or in lastError().
// A key whose open or create failed keeps a null handle, and the registry answers every later
// call on it with ERROR_INVALID_HANDLE. One thread at a time uses a key object.
#include <memory>

#include "platform/base/types.h"
#include "platform/registry/registry.h"

namespace foundation {

class CTZLinkResolver;

inline constexpr DWORD kProtectedBit = 0x40000000;
inline constexpr DWORD kLinkType = 0x80000008;
// KEY_READ together with KEY_WRITE.
inline constexpr REGSAM kDefaultKeyAccess = 0x2001F;

class CTZKey {
public:
    CTZKey();
    // With a subkey, creates or opens parent\subkey; with a null or empty one, opens a second
    // handle to `parent` itself.
    CTZKey(HKEY parent, const char* subkey);
    CTZKey(HKEY parent, REGSAM access, const char* subkey);
    // A second handle to the other's key, with its access and created-new flag.
    CTZKey(const CTZKey& other);
    // Creates or opens a full path that begins with a root key's name; a path without one gives
    // ERROR_BADKEY and a null handle.
    CTZKey(const char* fullPath, REGSAM access);
    CTZKey& operator=(const CTZKey&) = delete;
    virtual ~CTZKey();

    // A new key object for this key's `name`, created when missing, with kDefaultKeyAccess;
    // `out` holds it even when its creation failed. Returns its error, or
    // ERROR_NOT_ENOUGH_MEMORY (out then null).
    DWORD CreateKey(const char* name, std::unique_ptr<CTZKey>& out);
    // Opens an existing subkey with this key's access; on failure `out` is left as it was.
    DWORD OpenKey(const char* name, std::unique_ptr<CTZKey>& out);
    // 0 when root\path exists and opens with `access`.
    static DWORD KeyExists(HKEY root, const char* path, REGSAM access);

    // Reads a value. The protection bit is reported apart, in *protectedFlag. With
    // resolveLinks, a link's resolved data is given instead of its expression, with the type
    // and protection of the value it finally stands for; if it does not fit, ERROR_MORE_DATA
    // and the size needed. Every out-pointer may be null.
    DWORD QueryValue(const char* name, DWORD* type, DWORD* protectedFlag, BYTE* data, DWORD* size,
                     BOOL resolveLinks);
    // Writes a value; a protected one only with `force` (else ERROR_ACCESS_DENIED). With
    // followLinks, an existing link is written through to the value it stands for.
    DWORD SetValue(const char* name, DWORD type, const BYTE* data, DWORD size, BOOL followLinks,
                   BOOL force);
    // Deletes an unprotected value.
    DWORD DeleteValue(const char* name);
    // One step of value enumeration (links not resolved); ERROR_NO_MORE_ITEMS ends the walk.
    DWORD EnumValue(DWORD index, char* name, DWORD* nameSize, DWORD* type, DWORD* protectedFlag,
                    BYTE* data, DWORD* dataSize);
    // Deletes a subkey with everything below it. A subkey that cannot be deleted ends the walk
    // and its parents stay.
    void DeleteKey(const char* name);

    // The part of `path` after its root key name (one separating character skipped), with the
    // root in *root; null and root 0 when the path starts with no root name.
    static const char* SplitRootKey(const char* path, HKEY* root);
    // Creates the link resolver on first call; 1 when it is ready, 0 when it failed (not tried
    // again).
    BOOL GetLinkResolver();

    HKEY handle() const { return m_key.get(); }
    DWORD lastError() const { return m_last_error; }
    BOOL createdNew() const { return m_created_new; }
    REGSAM access() const { return m_access; }

private:
    void openOrCreate(HKEY parent, const char* subkey);
    DWORD writeThroughLink(const char* name, DWORD type, const BYTE* data, DWORD size,
                           DWORD link_size);

    platform::registry::UniqueKey m_key;
    BOOL m_created_new = 0;
    REGSAM m_access = kDefaultKeyAccess;
    DWORD m_last_error = 0;
    std::unique_ptr<CTZLinkResolver> m_link_resolver;
    BOOL m_link_resolver_state = 0;
};

}  // namespace foundation
