#pragma once
// Monikers (names of objects that a server hands out and a client binds to), their enumerators
// and bind contexts. The interfaces keep their usual method order, so a server written against
// them fills the same slots a client calls.
//
// A bind context made here is a plain in-process object: it keeps the objects bound through it,
// its bind options and named object parameters. There is no running-object table in this
// layer (objects of this process are found through the class table), so GetRunningObjectTable
// answers E_NOTIMPL, as does EnumObjectParam, which no caller here enumerates.
#include <cstdint>
#include <span>

#include "platform/base/system_time.h"
#include "platform/com/export.h"
#include "platform/com/task_memory.h"
#include "platform/com/unknown.h"

using LPOLESTR = OLECHAR*;

// The record's own size first, so that longer forms can be handed over later.
struct BIND_OPTS {
    DWORD cbStruct;
    DWORD grfFlags;
    DWORD grfMode;
    DWORD dwTickCountDeadline;
};
static_assert(sizeof(BIND_OPTS) == 16);

inline constexpr DWORD STGM_READWRITE = 0x2;

inline constexpr HRESULT MK_E_NOTBOUND = static_cast<HRESULT>(0x800401E8u);

inline constexpr IID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IPersistStream = {
    0x00000109, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IBindCtx = {0x0000000E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IMoniker = {0x0000000F, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IEnumMoniker = {
    0x00000102, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Carried only by pointer: nothing in this layer makes streams, running-object tables or
// string enumerators.
class IStream;
class IRunningObjectTable;
class IEnumString;
class IMoniker;

class IPersist : public IUnknown {
public:
    virtual HRESULT GetClassID(CLSID* clsid) = 0;

protected:
    ~IPersist() = default;
};

class IPersistStream : public IPersist {
public:
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clear_dirty) = 0;
    virtual HRESULT GetSizeMax(std::uint64_t* size) = 0;

protected:
    ~IPersistStream() = default;
};

class IBindCtx : public IUnknown {
public:
    // Keeps a reference to `object` until ReleaseBoundObjects or the context goes.
    virtual HRESULT RegisterObjectBound(IUnknown* object) = 0;
    // Drops one such reference; MK_E_NOTBOUND when the object was not registered.
    virtual HRESULT RevokeObjectBound(IUnknown* object) = 0;
    virtual HRESULT ReleaseBoundObjects() = 0;
    // Copies as much of the record as both sides know (the smaller cbStruct).
    virtual HRESULT SetBindOptions(BIND_OPTS* options) = 0;
    virtual HRESULT GetBindOptions(BIND_OPTS* options) = 0;
    virtual HRESULT GetRunningObjectTable(IRunningObjectTable** table) = 0;
    // Named objects, one reference each; a key registered again replaces the object.
    virtual HRESULT RegisterObjectParam(LPOLESTR key, IUnknown* object) = 0;
    // E_FAIL (and null) when no object has that key.
    virtual HRESULT GetObjectParam(LPOLESTR key, IUnknown** object) = 0;
    virtual HRESULT EnumObjectParam(IEnumString** keys) = 0;
    // S_FALSE when no object has that key.
    virtual HRESULT RevokeObjectParam(LPOLESTR key) = 0;

protected:
    ~IBindCtx() = default;
};

class IEnumMoniker : public IUnknown {
public:
    // Up to `count` monikers, each with a reference for the caller; S_FALSE when fewer were
    // left. `fetched` may be null only when `count` is 1.
    virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    // A second enumerator at the same position over the same monikers.
    virtual HRESULT Clone(IEnumMoniker** copy) = 0;

protected:
    ~IEnumMoniker() = default;
};

class IMoniker : public IPersistStream {
public:
    virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID riid, void** object) = 0;
    virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID riid,
                                  void** storage) = 0;
    virtual HRESULT Reduce(IBindCtx* context, DWORD how_far, IMoniker** to_left,
                           IMoniker** reduced) = 0;
    virtual HRESULT ComposeWith(IMoniker* right, BOOL only_if_not_generic,
                                IMoniker** composite) = 0;
    virtual HRESULT Enum(BOOL forward, IEnumMoniker** monikers) = 0;
    virtual HRESULT IsEqual(IMoniker* other) = 0;
    virtual HRESULT Hash(DWORD* hash) = 0;
    virtual HRESULT IsRunning(IBindCtx* context, IMoniker* left, IMoniker* newly_running) = 0;
    virtual HRESULT GetTimeOfLastChange(IBindCtx* context, IMoniker* left, FILETIME* time) = 0;
    virtual HRESULT Inverse(IMoniker** inverse) = 0;
    virtual HRESULT CommonPrefixWith(IMoniker* other, IMoniker** prefix) = 0;
    virtual HRESULT RelativePathTo(IMoniker* other, IMoniker** path) = 0;
    // The name in a block of the task allocator that the caller frees.
    virtual HRESULT GetDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR* name) = 0;
    virtual HRESULT ParseDisplayName(IBindCtx* context, IMoniker* left, LPOLESTR name, ULONG* eaten,
                                     IMoniker** out) = 0;
    virtual HRESULT IsSystemMoniker(DWORD* kind) = 0;

protected:
    ~IMoniker() = default;
};

// A new bind context with one reference for the caller; `reserved` must be 0. Its bind options
// start as {16, 0, STGM_READWRITE, 0}.
PLATFORM_COM_EXPORT HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context);

namespace platform::com {

// An enumerator over `monikers` (each gets a reference, held until the enumerator and all its
// clones are gone), with one reference for the caller. For servers that hand out results.
PLATFORM_COM_EXPORT HRESULT createMonikerEnumerator(std::span<IMoniker* const> monikers,
                                                    IEnumMoniker** enumerator);

}  // namespace platform::com
