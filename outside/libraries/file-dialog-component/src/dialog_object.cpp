// A dialog object: records every property set and call, and when run answers its script.
#include <cstring>
#include <new>

#include "objects.h"
#include "platform/base/text.h"
#include "platform/com/com_ptr.h"
#include "platform/com/ref_counted.h"

namespace fdcomponent {
namespace {

using pressroom::IFileDialogObject;
using pressroom::INotifyConnection;

// A chosen file: a moniker named by its path that answers the item properties.
class ResultItem final
    : public platform::com::RefCounted<IMoniker, INotifyConnection, IFileDialogRecord> {
public:
    // Pairs with the decrement in the destructor, so DllCanUnloadNow answers S_FALSE while an item
    // is alive.
    explicit ResultItem(std::u16string path) : m_path(std::move(path)) { ++g_live; }

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Each of the three bases brings its own IUnknown, so IUnknown must always be answered
        // through the same one (IMoniker here): COM callers compare IUnknown pointers to tell
        // whether two interfaces belong to one object.
        if (riid == IID_IUnknown || riid == IID_IMoniker || riid == IID_IPersist ||
            riid == IID_IPersistStream)
            *out = static_cast<IMoniker*>(this);
        else if (riid == pressroom::IID_INotifyConnection)
            *out = static_cast<INotifyConnection*>(this);
        else if (riid == IID_IFileDialogRecord)
            *out = static_cast<IFileDialogRecord*>(this);
        else
            return E_NOINTERFACE;
        // Counted only after a match; a refused interface leaves `*out` null and the reference
        // count unchanged.
        AddRef();
        return S_OK;
    }

    // INotifyConnection
    HRESULT GetProperty(DWORD, DWORD, DWORD, DWORD id, VARIANT* value) override {
        // Refused before the note, so a call with a null `value` leaves no line in the log, while
        // an unknown id below is logged and then refused.
        if (value == nullptr) return E_POINTER;
        m_record.note("property " + hex(id));
        VariantInit(value);
        switch (id) {
            case kItemKind:
                value->vt = VT_I4;
                value->lVal = 1;
                return S_OK;
            case kItemPath:
                // When the array cannot be allocated, the error is returned and `value` stays
                // VT_EMPTY from the VariantInit above.
                return textVariant(m_path, value);
            case kItemSize:
                value->vt = VT_R8;
                // Counts UTF-16 units without the terminator: "/a/b.txt" answers 8.0.
                value->dblVal = static_cast<double>(m_path.size());
                return S_OK;
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }
    HRESULT Slot5() override { return E_NOTIMPL; }
    // The sink is neither stored nor referenced, so nothing is ever sent to it; only the call is
    // logged. The key is written in hex and the flags in decimal: key 255 with flags 3 gives
    // "advise FF 3".
    HRESULT Advise(std::uintptr_t key, DWORD flags, IUnknown*) override {
        m_record.note("advise " + hex(key) + " " + std::to_string(flags));
        return S_OK;
    }
    HRESULT Unadvise(std::uintptr_t key, DWORD flags) override {
        m_record.note("unadvise " + hex(key) + " " + std::to_string(flags));
        return S_OK;
    }

    // IFileDialogRecord
    ULONG SetCount(DWORD id) override { return m_record.setCount(id); }
    HRESULT LastSet(DWORD id, VARIANT* value) override { return m_record.lastSet(id, value); }
    HRESULT Log(BSTR* text) override { return m_record.log(text); }

    // IMoniker: a name and nothing to bind to.
    HRESULT GetClassID(CLSID*) override { return E_NOTIMPL; }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream*) override { return E_NOTIMPL; }
    HRESULT Save(IStream*, BOOL) override { return E_NOTIMPL; }
    HRESULT GetSizeMax(std::uint64_t*) override { return E_NOTIMPL; }
    HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override { return E_NOTIMPL; }
    HRESULT ComposeWith(IMoniker*, BOOL, IMoniker**) override { return E_NOTIMPL; }
    HRESULT Enum(BOOL, IEnumMoniker** monikers) override {
        if (monikers != nullptr) *monikers = nullptr;
        return S_OK;  // a simple moniker has no parts
    }
    // Compares display names rather than object types, so a moniker of another class with the same
    // name is equal too. The match is exact, including case. A null moniker, or one that cannot
    // give its name, counts as different instead of failing.
    HRESULT IsEqual(IMoniker* other) override {
        LPOLESTR name = nullptr;
        if (other == nullptr || FAILED(other->GetDisplayName(nullptr, nullptr, &name)))
            return S_FALSE;
        // The result is taken before the name is freed. GetDisplayName hands over a task-memory
        // string that the caller owns, hence the CoTaskMemFree on the path that received one.
        const bool same = m_path == name;
        CoTaskMemFree(name);
        return same ? S_OK : S_FALSE;
    }
    HRESULT Hash(DWORD*) override { return E_NOTIMPL; }
    HRESULT IsRunning(IBindCtx*, IMoniker*, IMoniker*) override { return S_FALSE; }
    HRESULT GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return E_NOTIMPL; }
    HRESULT Inverse(IMoniker**) override { return E_NOTIMPL; }
    HRESULT CommonPrefixWith(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT RelativePathTo(IMoniker*, IMoniker**) override { return E_NOTIMPL; }
    HRESULT GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override {
        if (name == nullptr) return E_POINTER;
        // One unit more than the path, so that the copy from c_str() brings the terminator along:
        // a path of 3 units takes 8 bytes. The caller frees the block with CoTaskMemFree.
        const std::size_t bytes = (m_path.size() + 1) * sizeof(char16_t);
        *name = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
        if (*name == nullptr) return E_OUTOFMEMORY;
        std::memcpy(*name, m_path.c_str(), bytes);
        return S_OK;
    }
    HRESULT ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override {
        return E_NOTIMPL;
    }
    HRESULT IsSystemMoniker(DWORD* kind) override {
        if (kind != nullptr) *kind = 0;  // none of the system's kinds
        return S_FALSE;
    }

private:
    // Private, so that outside code cannot delete an item directly or put one on the stack; its
    // life ends through the reference count.
    ~ResultItem() override { --g_live; }

    std::u16string m_path;
    Recorder m_record;
};

// Holds its own copy of the script, so script changes made on the class object afterwards do not
// reach a dialog that already exists. Its recorder is separate from those of its result items: a
// property read from an item shows up in the item's log, not in the dialog's.
class DialogObject final
    : public platform::com::RefCounted<IFileDialogObject, INotifyConnection, IFileDialogRecord> {
public:
    explicit DialogObject(DialogScript script) : m_script(std::move(script)) { ++g_live; }

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown || riid == pressroom::IID_IFileDialogObject)
            *out = static_cast<IFileDialogObject*>(this);
        else if (riid == pressroom::IID_INotifyConnection)
            *out = static_cast<INotifyConnection*>(this);
        else if (riid == IID_IFileDialogRecord)
            *out = static_cast<IFileDialogRecord*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }

    // IFileDialogObject
    HRESULT Slot4() override { return E_NOTIMPL; }
    HRESULT Slot6() override { return E_NOTIMPL; }
    HRESULT Slot7() override { return E_NOTIMPL; }
    // Two results are kept apart here: the HRESULT says that the call worked, while the scripted
    // answer goes to `*result` (1 unless the script changed it). The call is noted before the
    // pointer check, so even a call refused with E_POINTER is logged.
    HRESULT Run(HWND, DWORD flags, LONG* result) override {
        m_record.note("run " + std::to_string(flags));
        if (result == nullptr) return E_POINTER;
        *result = m_script.run_result;
        return S_OK;
    }
    // Makes new items from the script's paths on every call, in script order, and hands them out
    // as a moniker enumerator that the caller must release. Two calls therefore give different
    // item objects with separate logs, though with equal names.
    HRESULT GetResults(DWORD selector, IUnknown** results) override {
        m_record.note("results " + std::to_string(selector));
        if (results == nullptr) return E_POINTER;
        *results = nullptr;
        std::vector<IMoniker*> items;
        for (const auto& path : m_script.paths) {
            auto* item = new (std::nothrow) ResultItem(path);
            if (item == nullptr) break;
            items.push_back(item);
        }
        IEnumMoniker* enumerator = nullptr;
        const HRESULT hr = platform::com::createMonikerEnumerator(items, &enumerator);
        // The vector holds raw pointers and releases nothing itself, so the references from
        // creation are given up here. This runs before `hr` is looked at, so the items are not
        // leaked when the enumerator could not be made.
        for (IMoniker* item : items) item->Release();
        *results = enumerator;
        return hr;
    }
    HRESULT Slot10() override { return E_NOTIMPL; }
    HRESULT Slot11() override { return E_NOTIMPL; }
    // Answers the last value set (a copy), VT_EMPTY for one never set.
    HRESULT GetProperty(DWORD id, VARIANT* value) override {
        // Reading is logged too, under the same "property" word that result items use.
        m_record.note("property " + hex(id));
        const HRESULT hr = m_record.lastSet(id, value);
        // lastSet answers S_FALSE for a property never set; that becomes S_OK here, with VT_EMPTY
        // as the only sign. Failures such as E_POINTER pass through.
        return FAILED(hr) ? hr : S_OK;
    }
    HRESULT SetProperty(DWORD id, const VARIANT* value) override {
        if (value == nullptr) return E_POINTER;
        // The recorder takes a copy, so the caller still owns `value` and clears it as usual.
        m_record.noteSet(id, value);
        return S_OK;
    }

    // INotifyConnection: the dialog's own properties are read through IFileDialogObject.
    HRESULT GetProperty(DWORD, DWORD, DWORD, DWORD, VARIANT*) override { return E_NOTIMPL; }
    HRESULT Slot5() override { return E_NOTIMPL; }
    HRESULT Advise(std::uintptr_t key, DWORD flags, IUnknown*) override {
        m_record.note("advise " + hex(key) + " " + std::to_string(flags));
        return S_OK;
    }
    HRESULT Unadvise(std::uintptr_t key, DWORD flags) override {
        m_record.note("unadvise " + hex(key) + " " + std::to_string(flags));
        return S_OK;
    }

    // IFileDialogRecord
    ULONG SetCount(DWORD id) override { return m_record.setCount(id); }
    HRESULT LastSet(DWORD id, VARIANT* value) override { return m_record.lastSet(id, value); }
    HRESULT Log(BSTR* text) override { return m_record.log(text); }

private:
    ~DialogObject() override { --g_live; }

    DialogScript m_script;
    Recorder m_record;
};

}  // namespace

HRESULT makeDialogObject(const DialogScript& script, REFIID riid, void** out) {
    auto* object = new (std::nothrow) DialogObject(script);
    if (object == nullptr) return E_OUTOFMEMORY;
    // The temporary ComPtr owns the reference from creation and drops it at the end of this
    // statement. After a successful query the caller's reference remains; after a refused `riid`
    // none does, and the object destroys itself.
    return platform::com::ComPtr<DialogObject>::adopt(object)->QueryInterface(riid, out);
}

}  // namespace fdcomponent
