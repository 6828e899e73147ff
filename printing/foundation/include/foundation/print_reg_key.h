#pragma once
// CPrintRegKey: the settings key of the printing code, a CTZKey with typed values. Reads
// resolve links and writes follow them, never forcing a protected value. Results are 1 for
// success and 0 for failure unless said.
#include <memory>
#include <string>

#include "foundation/tz_key.h"

namespace foundation {

class CPrintRegKey : public CTZKey {
public:
    // Opens a full path beginning with a root key's name, creating it when missing.
    CPrintRegKey(const char* fullPath, REGSAM access);
    // A second handle to `key`'s key.
    explicit CPrintRegKey(const CTZKey* key);

    BOOL SetDWORD(const char* name, DWORD value);
    // 1 only for a REG_DWORD of 4 bytes; *value is left alone otherwise.
    BOOL GetDWORD(const char* name, DWORD* value);
    BOOL SetString(const char* name, const char* text);
    // 1 when the value exists and could be read, whatever its type; the text ends at the first
    // zero. Composed link text (UTF-16) is given as UTF-8.
    BOOL GetString(const char* name, std::string& out);
    BOOL SetBinary(const char* name, const BYTE* data, DWORD size);
    // 1 only for a REG_BINARY that fits; *size (in: the buffer's size) becomes the value's size
    // in every case.
    BOOL GetBinary(const char* name, BYTE* buffer, DWORD* size);
    // The value's size in bytes, 0 when it cannot be read.
    DWORD GetValueSize(const char* name);
    // One step of value enumeration giving the name; nameBufferSize 0 asks the key for its
    // longest value name. Returns the enumeration's error (ERROR_NO_MORE_ITEMS at the end).
    DWORD EnumValueName(DWORD index, DWORD* type, std::string& name, DWORD nameBufferSize,
                        BYTE* data, DWORD* dataSize);
    // CreateKey and OpenKey, giving CPrintRegKey objects; `out` may be null.
    DWORD CreateSubKey(const char* name, std::unique_ptr<CPrintRegKey>* out);
    DWORD OpenSubKey(const char* name, std::unique_ptr<CPrintRegKey>* out);

    // Whether Truesheet 14's key under HKEY_LOCAL_MACHINE opens for reading.
    static BOOL IsTruesheetInstalled();
};

}  // namespace foundation
