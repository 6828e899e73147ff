// Starting and stopping the broker, and making dialog objects from its cached class objects.
#include "ui/object_broker.h"

#include <mutex>

#include "foundation/module_state.h"
#include "foundation/tz_critical_section.h"
#include "platform/com/class_table.h"

namespace pressroom {
namespace {

using platform::com::ComPtr;

// The broker lock and the class objects it guards (each holding one reference, or null).
struct BrokerClassObjects {
    foundation::CTZCriticalSection lock;
    ComPtr<IClassFactory> dialog;
    ComPtr<IClassFactory> companion;
};

BrokerClassObjects& classObjects() {
    // Never destroyed: only BrokerStop lets the class objects go, never the exit, by when their
    // component may be unloaded.
    static auto* objects = new BrokerClassObjects;
    return *objects;
}

// A failed fetch leaves the cache empty.
void fetchClassObject(REFCLSID clsid, ComPtr<IClassFactory>& factory) {
    CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.putVoid());
}

// The repository's lock held for a scope.
class RepositoryLock {
public:
    explicit RepositoryLock(foundation::ProcessDataRepository& repository)
        : m_repository(repository) {
        m_repository.EnterLock();
    }
    ~RepositoryLock() { m_repository.LeaveLock(); }
    RepositoryLock(const RepositoryLock&) = delete;
    RepositoryLock& operator=(const RepositoryLock&) = delete;

private:
    foundation::ProcessDataRepository& m_repository;
};

}  // namespace

HRESULT BrokerStart() {
    foundation::ProcessDataRepository* repository = foundation::foundationModule().repository();
    if (repository == nullptr || !repository->attached()) return E_UNEXPECTED;
    const RepositoryLock repository_lock(*repository);
    if (ComPtr<IUnknown>::adopt(repository->Get(kBindContextSlot))) return S_FALSE;
    ComPtr<IBindCtx> context;
    const HRESULT hr = CreateBindCtx(0, context.put());
    if (FAILED(hr)) return hr;
    // The slot keeps a reference of its own; the empty slot had nothing to give back.
    repository->Set(context.get(), kBindContextSlot);

    auto& objects = classObjects();
    const std::lock_guard broker_lock(objects.lock);
    fetchClassObject(CLSID_FileDialogObject, objects.dialog);
    fetchClassObject(CLSID_FileDialogCompanion, objects.companion);
    return S_OK;
}

void BrokerStop() {
    foundation::ProcessDataRepository* repository = foundation::foundationModule().repository();
    if (repository == nullptr) return;
    ComPtr<IUnknown> taken;
    ComPtr<IUnknown> slot_reference;
    {
        const RepositoryLock repository_lock(*repository);
        taken = ComPtr<IUnknown>::adopt(repository->Get(kBindContextSlot));
        if (!taken) return;
        // The slot is emptied even while dialogs still hold the context: a slot left pointing
        // at an object it holds no reference to would hand out a freed object later.
        slot_reference = ComPtr<IUnknown>::adopt(repository->Set(nullptr, kBindContextSlot));
    }
    // The context goes outside the repository's lock, before the class objects.
    taken.reset();
    slot_reference.reset();

    auto& objects = classObjects();
    const std::lock_guard broker_lock(objects.lock);
    objects.dialog.reset();
    objects.companion.reset();
}

HRESULT CreateBrokerDialogObject(IFileDialogObject** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    void** out = reinterpret_cast<void**>(object);
    {
        auto& objects = classObjects();
        const std::lock_guard broker_lock(objects.lock);
        if (objects.dialog)
            return objects.dialog->CreateInstance(nullptr, IID_IFileDialogObject, out);
    }
    return CoCreateInstance(CLSID_FileDialogObject, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IFileDialogObject, out);
}

}  // namespace pressroom
