// The stand-in's entry points and class objects: the dialog class, whose objects run their
// script, and the companion class, whose class object is only held.
#include <mutex>

#include "objects.h"
#include "platform/com/class_factory.h"

namespace fdcomponent {
namespace {

// One instance serves all callers for the life of the module. The script set through
// IFileDialogScript stays in it and is copied into each dialog that CreateInstance makes.
class ClassObject final : public IClassFactory, public IFileDialogScript {
public:
    explicit ClassObject(bool makes_dialogs) : m_makes_dialogs(makes_dialogs) {}

    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            // Only a request for IClassFactory counts as a fetch; asking for IUnknown or for the
            // script interface leaves the number alone, so a test can reach the script without
            // disturbing it.
            if (riid == IID_IClassFactory) ++m_fetches;
            *out = static_cast<IClassFactory*>(this);
        } else if (riid == IID_IFileDialogScript) {
            *out = static_cast<IFileDialogScript*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // Static objects: references only keep the module loaded.
    ULONG AddRef() override { return static_cast<ULONG>(++g_live) + 1; }
    // Nothing is deleted at any count. The result is built from the module-wide count plus one:
    // with nothing else alive, AddRef answers 2 and the matching Release 1.
    ULONG Release() override { return static_cast<ULONG>(--g_live) + 1; }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        if (!m_makes_dialogs) return CLASS_E_CLASSNOTAVAILABLE;
        DialogScript script;
        {
            std::lock_guard guard(m_lock);
            // Copied under the lock so that a concurrent SetRunResult or AddResultPath cannot
            // change it midway; the dialog is then made without holding the lock.
            script = m_script;
        }
        const HRESULT hr = makeDialogObject(script, riid, out);
        // A dialog refused for its `riid` is already destroyed and is not counted.
        if (SUCCEEDED(hr)) ++m_made;
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        // Locks and objects share one counter, so each TRUE needs its matching FALSE before the
        // module can report itself unloadable.
        g_live += lock ? 1 : -1;
        return S_OK;
    }

    ULONG FetchCount() override { return m_fetches; }
    ULONG ObjectsMade() override { return m_made; }
    void SetRunResult(LONG result) override {
        std::lock_guard guard(m_lock);
        m_script.run_result = result;
    }
    void AddResultPath(const char16_t* path) override {
        std::lock_guard guard(m_lock);
        // The text is copied. Paths add up: after "a" and then "b", later dialogs answer both in
        // that order.
        m_script.paths.emplace_back(path);
    }

private:
    const bool m_makes_dialogs;
    std::mutex m_lock;
    DialogScript m_script;
    std::atomic<ULONG> m_fetches{0};
    std::atomic<ULONG> m_made{0};
};

// The constructor does not touch g_live, so these two objects do not keep the module loaded by
// themselves.
ClassObject g_dialog_class(true);
ClassObject g_companion_class(false);

}  // namespace
}  // namespace fdcomponent

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid,
                                                                            REFIID riid,
                                                                            void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // Going through QueryInterface adds the caller's reference and counts the fetch.
    if (clsid == pressroom::CLSID_FileDialogObject)
        return fdcomponent::g_dialog_class.QueryInterface(riid, out);
    if (clsid == pressroom::CLSID_FileDialogCompanion)
        return fdcomponent::g_companion_class.QueryInterface(riid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return fdcomponent::g_live == 0 ? S_OK : S_FALSE;
}
