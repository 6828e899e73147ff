#pragma once
// The outside file-dialog component as pressroom drives it: its class ids and the two interfaces
// pressroom calls. The component is an in-process server; only the slots below, their arguments
// and the property encodings of the object broker are fixed. Slots pressroom never calls are
// declared as `SlotN` so that the called ones keep their positions.
//
// Operations are counted from 1 with IUnknown's three (QueryInterface 1, AddRef 2, Release 3):
// the dialog's "eighth operation", Run, is the vtable's index 7.
#include <cstdint>

#include "platform/base/handles.h"
#include "platform/com/variant.h"

namespace pressroom {

// The dialog object's class; instances are made in process.
inline constexpr CLSID CLSID_FileDialogObject = {
    0x66400102, 0x59BB, 0x4288, {0xBB, 0xAE, 0xD6, 0x1D, 0xEB, 0x65, 0x5A, 0x16}};
// A second class of the component: its class object is held with the first, nothing is made
// from it.
inline constexpr CLSID CLSID_FileDialogCompanion = {
    0xA00A6F9C, 0xEE2E, 0x498F, {0xAD, 0x2C, 0xE9, 0x2B, 0xBB, 0xD0, 0x42, 0xC1}};
inline constexpr IID IID_IFileDialogObject = {
    0x230F9D37, 0xF900, 0x4E04, {0x98, 0xC8, 0xF6, 0x60, 0x18, 0x25, 0x47, 0xFF}};
inline constexpr IID IID_INotifyConnection = {
    0xE79E333A, 0xB533, 0x4A29, {0xB3, 0xCD, 0xD9, 0x33, 0x12, 0x84, 0xDB, 0x4E}};

// Keys and flags of the connections between a component object and a caller's sink.
inline constexpr std::uintptr_t kConnectionCookie = 0x80000002;
// The key with which a notification wrapper disconnects a watched object.
inline constexpr std::uintptr_t kWatchedConnectionCookie = 0x80000001;
inline constexpr DWORD kConnectObjectSide = 256;
inline constexpr DWORD kConnectSinkSide = 512;

// Both sides of a notification connection speak this interface: the component's objects answer
// it to QueryInterface, and a caller's sink implements it to be told about the connection.
class INotifyConnection : public IUnknown {
public:
    // 4: a property of the object; pressroom passes (1, 0, 0, id, value).
    virtual HRESULT GetProperty(DWORD kind, DWORD reserved1, DWORD reserved2, DWORD id,
                                VARIANT* value) = 0;
    virtual HRESULT Slot5() = 0;
    // 6: connects `peer` under `key`; `flags` says which side is being told.
    virtual HRESULT Advise(std::uintptr_t key, DWORD flags, IUnknown* peer) = 0;
    // 7: ends the connection made under `key`.
    virtual HRESULT Unadvise(std::uintptr_t key, DWORD flags) = 0;

protected:
    ~INotifyConnection() = default;
};

// The dialog object (IID_IFileDialogObject).
class IFileDialogObject : public IUnknown {
public:
    virtual HRESULT Slot4() = 0;
    virtual HRESULT Slot5() = 0;
    virtual HRESULT Slot6() = 0;
    virtual HRESULT Slot7() = 0;
    // 8: shows the dialog modally over `parent`; `*result` is 2 when the user cancelled.
    virtual HRESULT Run(HWND parent, DWORD flags, LONG* result) = 0;
    // 9: the chosen items for a non-zero `selector`, as an object that answers IEnumMoniker.
    virtual HRESULT GetResults(DWORD selector, IUnknown** results) = 0;
    virtual HRESULT Slot10() = 0;
    virtual HRESULT Slot11() = 0;
    // 12: a property by id into `value` (which the caller clears afterwards).
    virtual HRESULT GetProperty(DWORD id, VARIANT* value) = 0;
    // 13: sets a property by id; the component copies what it keeps.
    virtual HRESULT SetProperty(DWORD id, const VARIANT* value) = 0;

protected:
    ~IFileDialogObject() = default;
};

}  // namespace pressroom
