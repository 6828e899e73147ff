#include "platform/com/class_table.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace {

struct Registration {
    DWORD cookie;
    CLSID clsid;
    IUnknown* object;
};

struct ClassTable {
    std::mutex lock;
    std::vector<Registration> entries;
    DWORD next_cookie = 1;
};

ClassTable& table() {
    // Never destroyed: class objects may be revoked from other static destructors.
    static ClassTable* instance = new ClassTable;
    return *instance;
}

HRESULT createFrom(IClassFactory* factory, IUnknown* outer, REFIID riid, void** object) {
    const HRESULT hr = factory->CreateInstance(outer, riid, object);
    factory->Release();
    return hr;
}

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD,
                              DWORD* cookie) {
    if (object == nullptr || cookie == nullptr) return E_INVALIDARG;
    if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return E_INVALIDARG;
    auto& t = table();
    try {
        const std::lock_guard guard(t.lock);
        t.entries.push_back({t.next_cookie, clsid, object});
        *cookie = t.next_cookie++;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    object->AddRef();
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    IUnknown* object = nullptr;
    {
        auto& t = table();
        const std::lock_guard guard(t.lock);
        for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
            if (it->cookie == cookie) {
                object = it->object;
                t.entries.erase(it);
                break;
            }
        }
    }
    if (object == nullptr) return CO_E_OBJNOTREG;
    object->Release();  // outside the lock: the object may revoke others as it goes
    return S_OK;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
    IUnknown* found = nullptr;
    {
        auto& t = table();
        const std::lock_guard guard(t.lock);
        for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it) {
            if (it->clsid == clsid) {
                found = it->object;
                found->AddRef();
                break;
            }
        }
    }
    if (found == nullptr) return REGDB_E_CLASSNOTREG;
    const HRESULT hr = found->QueryInterface(riid, object);
    found->Release();
    return hr;
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                        reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    return createFrom(factory, outer, riid, object);
}

namespace platform::com {

Expected<std::unique_ptr<InProcessServer>, std::string> InProcessServer::load(
    const std::filesystem::path& path) {
    auto library = Library::open(path);
    if (!library) return Unexpected<std::string>{library.error()};
    auto get = reinterpret_cast<DllGetClassObjectProc>(library->symbol("DllGetClassObject"));
    if (get == nullptr)
        return Unexpected<std::string>{path.string() + ": no DllGetClassObject entry"};
    auto can_unload = reinterpret_cast<DllCanUnloadNowProc>(library->symbol("DllCanUnloadNow"));
    return std::unique_ptr<InProcessServer>(
        new InProcessServer(std::move(*library), get, can_unload));
}

InProcessServer::InProcessServer(Library library, DllGetClassObjectProc get,
                                 DllCanUnloadNowProc can_unload)
    : m_library(std::move(library)), m_get_class_object(get), m_can_unload_now(can_unload) {}

InProcessServer::~InProcessServer() {
    // Objects of the server may still be alive: its code must then stay mapped.
    if (canUnloadNow() != S_OK) m_library.keepLoaded();
}

HRESULT InProcessServer::getClassObject(REFCLSID clsid, REFIID riid, void** object) const {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    return m_get_class_object(clsid, riid, object);
}

HRESULT InProcessServer::canUnloadNow() const {
    return m_can_unload_now != nullptr ? m_can_unload_now() : S_FALSE;
}

HRESULT InProcessServer::createInstance(REFCLSID clsid, REFIID riid, void** object) const {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    const HRESULT hr = getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (factory == nullptr) return E_UNEXPECTED;
    return createFrom(factory, nullptr, riid, object);
}

}  // namespace platform::com
