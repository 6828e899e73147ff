#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "platform/com/moniker.h"

namespace {

// Released in turn when the context goes; guarded by nothing, as a bind context belongs to the
// thread that binds through it.
class BindContext final : public IBindCtx {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (riid != IID_IUnknown && riid != IID_IBindCtx) return E_NOINTERFACE;
        AddRef();
        *out = static_cast<IBindCtx*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

    HRESULT RegisterObjectBound(IUnknown* object) override {
        if (object == nullptr) return E_INVALIDARG;
        try {
            m_bound.push_back(object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        object->AddRef();
        return S_OK;
    }
    HRESULT RevokeObjectBound(IUnknown* object) override {
        const auto it = std::find(m_bound.begin(), m_bound.end(), object);
        if (object == nullptr || it == m_bound.end()) return MK_E_NOTBOUND;
        m_bound.erase(it);
        object->Release();
        return S_OK;
    }
    HRESULT ReleaseBoundObjects() override {
        // Taken out first: a release may come back into this context.
        std::vector<IUnknown*> bound;
        bound.swap(m_bound);
        for (IUnknown* object : bound) object->Release();
        return S_OK;
    }
    HRESULT SetBindOptions(BIND_OPTS* options) override {
        if (options == nullptr) return E_INVALIDARG;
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
        options->cbStruct = caller_size;
        return S_OK;
    }
    HRESULT GetRunningObjectTable(IRunningObjectTable** table) override {
        if (table != nullptr) *table = nullptr;
        return E_NOTIMPL;
    }
    HRESULT RegisterObjectParam(LPOLESTR key, IUnknown* object) override {
        if (key == nullptr || object == nullptr) return E_INVALIDARG;
        IUnknown* previous = nullptr;
        try {
            IUnknown*& slot = m_params[std::u16string(key)];
            previous = slot;
            slot = object;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        object->AddRef();
        if (previous != nullptr) previous->Release();
        return S_OK;
    }
    HRESULT GetObjectParam(LPOLESTR key, IUnknown** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (key == nullptr) return E_INVALIDARG;
        const auto it = m_params.find(key);
        if (it == m_params.end()) return E_FAIL;
        it->second->AddRef();
        *object = it->second;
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
        IUnknown* object = it->second;
        m_params.erase(it);
        object->Release();
        return S_OK;
    }

private:
    ~BindContext() {
        ReleaseBoundObjects();
        for (auto& [key, object] : m_params) object->Release();
    }

    std::atomic<ULONG> m_references{1};
    std::vector<IUnknown*> m_bound;
    std::map<std::u16string, IUnknown*, std::less<>> m_params;
    BIND_OPTS m_options{sizeof(BIND_OPTS), 0, STGM_READWRITE, 0};
};

}  // namespace

HRESULT CreateBindCtx(DWORD reserved, IBindCtx** context) {
    if (context == nullptr) return E_POINTER;
    *context = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    auto* made = new (std::nothrow) BindContext;
    if (made == nullptr) return E_OUTOFMEMORY;
    *context = made;
    return S_OK;
}
