/*
 * Keeps a process-wide table of class objects, guarded by a mutex, and creates instances either
 * from that table or from a server library loaded by path. CoCreateInstance gets its factory
 * through CoGetClassObject, which searches the table; InProcessServer asks the entry point
 * exported by its own library and leaves the table alone. In both paths a ComPtr holds the factory
 * just for the length of the creation call.
 */
#include "platform/com/class_table.h"

#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "platform/com/com_ptr.h"

namespace {

using platform::com::ComPtr;

struct Registration {
    DWORD cookie;
    CLSID clsid;
    ComPtr<IUnknown> object;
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

}  // namespace

HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* object, DWORD context, DWORD,
                              DWORD* cookie) {
    if (object == nullptr || cookie == nullptr) return E_INVALIDARG;
    // One in-process bit is enough and further bits are ignored; a context with neither bit is
    // refused.
    if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return E_INVALIDARG;
    auto& t = table();
    try {
        const std::lock_guard guard(t.lock);
        // The entry takes its own reference. The counter moves on after the insertion has
        // succeeded, so running out of memory leaves both it and the caller's cookie unchanged.
        t.entries.push_back({t.next_cookie, clsid, ComPtr(object)});
        *cookie = t.next_cookie++;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CoRevokeClassObject(DWORD cookie) {
    // Released outside the lock, as this returns: the object may revoke others as it goes.
    ComPtr<IUnknown> object;
    {
        auto& t = table();
        const std::lock_guard guard(t.lock);
        for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
            if (it->cookie == cookie) {
                // Moving the reference out leaves an empty pointer for erase to destroy, so no
                // Release runs while the lock is held.
                object = std::move(it->object);
                t.entries.erase(it);
                break;
            }
        }
    }
    return object ? S_OK : CO_E_OBJNOTREG;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if ((context & (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)) == 0) return REGDB_E_CLASSNOTREG;
    ComPtr<IUnknown> found;
    {
        auto& t = table();
        const std::lock_guard guard(t.lock);
        // Searching from the newest entry lets a later registration of the same class win;
        // revoking it uncovers the earlier one.
        for (auto it = t.entries.rbegin(); it != t.entries.rend(); ++it) {
            if (it->clsid == clsid) {
                found = it->object;
                break;
            }
        }
    }
    if (!found) return REGDB_E_CLASSNOTREG;
    // The lock is already gone here and found keeps the object alive, so QueryInterface may itself
    // call back into the table.
    return found->QueryInterface(riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    const HRESULT hr =
        CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, factory.putVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, riid, object);
}

namespace platform::com {

Expected<std::unique_ptr<InProcessServer>, std::string> InProcessServer::load(
    const std::filesystem::path& path) {
    auto library = Library::open(path);
    if (!library) return Unexpected<std::string>{library.error()};
    auto get = reinterpret_cast<DllGetClassObjectProc>(library->symbol("DllGetClassObject"));
    if (get == nullptr)
        return Unexpected<std::string>{path.string() + ": no DllGetClassObject entry"};
    // This entry is optional: a null pointer is stored and canUnloadNow deals with it.
    auto can_unload = reinterpret_cast<DllCanUnloadNowProc>(library->symbol("DllCanUnloadNow"));
    return std::unique_ptr<InProcessServer>(
        new InProcessServer(std::move(*library), get, can_unload));
}

InProcessServer::InProcessServer(Library library, DllGetClassObjectProc get,
                                 DllCanUnloadNowProc can_unload)
    : m_library(std::move(library)), m_get_class_object(get), m_can_unload_now(can_unload) {}

// The question is asked in the destructor body because m_library is destroyed right after it,
// which is too late to keep the code mapped.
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
    // A server without the entry cannot report that it is idle, so it counts as busy and stays
    // loaded.
    return m_can_unload_now != nullptr ? m_can_unload_now() : S_FALSE;
}

HRESULT InProcessServer::createInstance(REFCLSID clsid, REFIID riid, void** object) const {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    ComPtr<IClassFactory> factory;
    const HRESULT hr = getClassObject(clsid, IID_IClassFactory, factory.putVoid());
    if (FAILED(hr)) return hr;
    // Covers a server that reports success but hands out no factory.
    if (!factory) return E_UNEXPECTED;
    return factory->CreateInstance(nullptr, riid, object);
}

}  // namespace platform::com
