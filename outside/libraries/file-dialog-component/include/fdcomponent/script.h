#pragma once
// How tests script the file-dialog stand-in and read what it was told. The component's class
// objects answer IFileDialogScript; every object it makes answers IFileDialogRecord.
#include "platform/com/variant.h"

namespace fdcomponent {

inline constexpr IID IID_IFileDialogScript = {
    0x5C0DE001, 0x7A11, 0x4F00, {0x8A, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
inline constexpr IID IID_IFileDialogRecord = {
    0x5C0DE002, 0x7A11, 0x4F00, {0x8A, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};

// Result item properties the stand-in answers.
inline constexpr DWORD kItemKind = 0x10400;  // VT_I4 1: a file
inline constexpr DWORD kItemPath = 0x10422;  // the full path as text
inline constexpr DWORD kItemSize = 0x10424;  // VT_R8: the path's length, for a number to read

// A class object of the component.
class IFileDialogScript : public IUnknown {
public:
    // Times the class object was handed out (asked for IClassFactory).
    virtual ULONG FetchCount() = 0;
    // Dialog objects made so far.
    virtual ULONG ObjectsMade() = 0;
    // What the next dialog objects answer: Run's result and the chosen paths (appended).
    virtual void SetRunResult(LONG result) = 0;
    virtual void AddResultPath(const char16_t* path) = 0;

protected:
    ~IFileDialogScript() = default;
};

// An object of the component: what its callers did to it.
class IFileDialogRecord : public IUnknown {
public:
    // Times property `id` was set, and a copy of the last value (VT_EMPTY when never set).
    virtual ULONG SetCount(DWORD id) = 0;
    virtual HRESULT LastSet(DWORD id, VARIANT* value) = 0;
    // Calls in order, one a line: "set <id hex>", "run <flags>", "advise <key hex> <flags>",
    // "unadvise <key hex> <flags>", "results <selector>", "property <id hex>".
    virtual HRESULT Log(BSTR* text) = 0;

protected:
    ~IFileDialogRecord() = default;
};

}  // namespace fdcomponent
