/*
 * Implements the bind context that CreateBindCtx hands out: a reference-counted object holding a
 * list of bound objects, a map of named ones and a bind options record. Both containers own their
 * references through ComPtr, so dropping an entry releases its object. That release can run
 * foreign code that calls back in, so the removing methods first move the reference into a local
 * and let it go only when the containers are consistent again.
 */
#include <algorithm>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/moniker.h"
#include "platform/com/ref_counted.h"

namespace {

using platform::com::ComPtr;

// Released in turn when the context goes; guarded by nothing, as a bind context belongs to the
// thread that binds through it.
class BindContext final : public platform::com::RefCounted<IBindCtx> {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Both ids answer the same pointer, so clients can compare IUnknown pointers to tell
        // whether two interfaces belong to one object.
        if (riid != IID_IUnknown && riid != IID_IBindCtx) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IBindCtx*>(this);
        return S_OK;
    }

    HRESULT RegisterObjectBound(IUnknown* object) override {
        if (object == nullptr) return E_INVALIDARG;
        // The list may hold an object twice, and each entry then needs its own revoke. When
        // growing the list fails, no reference has been taken.
        try {
            m_bound.emplace_back(object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT RevokeObjectBound(IUnknown* object) override {
        const auto it = std::find_if(m_bound.begin(), m_bound.end(),
                                     [object](const auto& held) { return held.get() == object; });
        if (object == nullptr || it == m_bound.end()) return MK_E_NOTBOUND;
        // Out of the list before it goes: a release may come back into this context.
        const ComPtr<IUnknown> revoked = std::move(*it);
        m_bound.erase(it);
        return S_OK;
    }
    HRESULT ReleaseBoundObjects() override {
        // Taken out first: a release may come back into this context.
        std::vector<ComPtr<IUnknown>> bound;
        bound.swap(m_bound);
        return S_OK;
    }
    HRESULT SetBindOptions(BIND_OPTS* options) override {
        if (options == nullptr) return E_INVALIDARG;
        // A shorter record changes only its leading fields: with cbStruct 8, grfFlags is replaced
        // while grfMode and the deadline keep their values.
        const DWORD size = std::min<DWORD>(options->cbStruct, sizeof(BIND_OPTS));
        const DWORD own_size = m_options.cbStruct;
        std::memcpy(&m_options, options, size);
        m_options.cbStruct = own_size;
        return S_OK;
    }
    HRESULT GetBindOptions(BIND_OPTS* options) override {
        if (options == nullptr) return E_INVALIDARG;
        const DWORD caller_size = options->cbStruct;
        std::memcpy(options, &m_options, std::min<DWORD>(caller_size, sizeof(BIND_OPTS)));
        // The copy overwrote the caller's size with 16, so it is put back: a caller passing 12
        // reads 12 again.
        options->cbStruct = caller_size;
        return S_OK;
    }
    HRESULT GetRunningObjectTable(IRunningObjectTable** table) override {
        if (table != nullptr) *table = nullptr;
        return E_NOTIMPL;
    }
    HRESULT RegisterObjectParam(LPOLESTR key, IUnknown* object) override {
        if (key == nullptr || object == nullptr) return E_INVALIDARG;
        ComPtr<IUnknown> previous;  // goes once the slot holds the new object
        try {
            // A new key gets an empty slot, leaving `previous` null. Allocation can fail only
            // here, before an existing entry is touched.
            ComPtr<IUnknown>& slot = m_params[std::u16string(key)];
            previous = std::move(slot);
            slot = ComPtr<IUnknown>(object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT GetObjectParam(LPOLESTR key, IUnknown** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (key == nullptr) return E_INVALIDARG;
        const auto it = m_params.find(key);
        if (it == m_params.end()) return E_FAIL;
        *object = ComPtr(it->second).detach();
        return S_OK;
    }
    HRESULT EnumObjectParam(IEnumString** keys) override {
        if (keys != nullptr) *keys = nullptr;
        return E_NOTIMPL;
    }
    HRESULT RevokeObjectParam(LPOLESTR key) override {
        if (key == nullptr) return E_INVALIDARG;
        const auto it = m_params.find(key);
        if (it == m_params.end()) return S_FALSE;
        // Keeps the object alive past the erase, so a call back from its release no longer finds
        // the key.
        const ComPtr<IUnknown> revoked = std::move(it->second);
        m_params.erase(it);
        return S_OK;
    }

private:
    // Bound objects go first; the named ones follow when m_params is destroyed.
    ~BindContext() override { ReleaseBoundObjects(); }

    std::vector<ComPtr<IUnknown>> m_bound;
    // std::less<> lets find compare the caller's raw key without building a string, so lookups
    // allocate nothing.
    std::map<std::u16string, ComPtr<IUnknown>, std::less<>> m_params;
    BIND_OPTS m_options{sizeof(BIND_OPTS), 0, STGM_READWRITE, 0};
};

}  // namespace

HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context) {
    if (context == nullptr) return E_POINTER;
    *context = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    // The count starts at 1, and that reference passes to the caller without an AddRef.
    auto* made = new (std::nothrow) BindContext;
    if (made == nullptr) return E_OUTOFMEMORY;
    *context = made;
    return S_OK;
}
