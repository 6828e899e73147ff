// A minimal in-process server for the loader's tests: one class whose objects and class object
// count themselves, so DllCanUnloadNow can answer truthfully.
#include <atomic>

#include "platform/com/class_factory.h"

namespace {

// Counts everything that must keep the library loaded: living Counter objects, references to the
// factory and server locks.
std::atomic<long> g_live{0};

constexpr CLSID kCounterClass = {
    0x0C0FFEE0, 0x1234, 0x4321, {0x80, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}};

class Counter final : public IUnknown {
public:
    Counter() { ++g_live; }
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown) return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override {
        const ULONG left = --m_references;
        if (left == 0) {
            delete this;
            // The global is lowered after the delete, so the count cannot reach zero while the
            // destructor is still to run.
            --g_live;
        }
        return left;
    }

private:
    std::atomic<ULONG> m_references{1};
};

class Factory : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    // The factory is a static object that is never deleted, so it keeps no count of its own. The
    // returned 2 and 1 are fixed values, and the real bookkeeping goes to g_live.
    ULONG AddRef() override {
        ++g_live;
        return 2;
    }
    ULONG Release() override {
        --g_live;
        return 1;
    }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // The new object starts with one reference and QueryInterface adds the caller's. The
        // Release below drops the first, leaving 1 on success; when the interface is refused it
        // drops to 0 and the object is deleted.
        auto* object = new Counter;
        const HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        g_live += lock ? 1 : -1;
        return S_OK;
    }
};

Factory g_factory;

}  // namespace

// C linkage and default visibility keep the plain symbol name exported, so a loader can look it up
// at run time.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** out) {
    if (clsid != kCounterClass) return CLASS_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(riid, out);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return g_live == 0 ? S_OK : S_FALSE;
}
