// Starting and stopping the broker, and making dialog objects from its cached class objects.
#include "ui/object_broker.h"

#include <mutex>

#include "foundation/module_state.h"
#include "foundation/tz_critical_section.h"
#include "platform/com/class_table.h"

namespace pressroom {
namespace {

// The broker lock and the class objects it guards (each holding one reference, or null).
struct BrokerClassObjects {
    foundation::CTZCriticalSection lock;
    IClassFactory* dialog = nullptr;
    IClassFactory* companion = nullptr;
};

BrokerClassObjects& classObjects() {
    static BrokerClassObjects objects;
    return objects;
}

void releaseCached(IClassFactory*& factory) {
    if (factory != nullptr) factory->Release();
    factory = nullptr;
}

// A failed fetch leaves the cache empty.
void fetchClassObject(REFCLSID clsid, IClassFactory*& factory) {
    releaseCached(factory);
    CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                     reinterpret_cast<void**>(&factory));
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
    if (IUnknown* held = repository->Get(kBindContextSlot)) {
        held->Release();
        return S_FALSE;
    }
    IBindCtx* context = nullptr;
    const HRESULT hr = CreateBindCtx(0, &context);
    if (FAILED(hr)) return hr;
    // The slot keeps a reference of its own; the empty slot had nothing to give back.
    repository->Set(context, kBindContextSlot);
    context->Release();

    auto& objects = classObjects();
    const std::lock_guard broker_lock(objects.lock);
    fetchClassObject(CLSID_FileDialogObject, objects.dialog);
    fetchClassObject(CLSID_FileDialogCompanion, objects.companion);
    return S_OK;
}

void BrokerStop() {
    foundation::ProcessDataRepository* repository = foundation::foundationModule().repository();
    if (repository == nullptr) return;
    IUnknown* taken = nullptr;
    IUnknown* slot_reference = nullptr;
    {
        const RepositoryLock repository_lock(*repository);
        taken = repository->Get(kBindContextSlot);
        if (taken == nullptr) return;
        // The slot is emptied even while dialogs still hold the context: a slot left pointing
        // at an object it holds no reference to would hand out a freed object later.
        slot_reference = repository->Set(nullptr, kBindContextSlot);
    }
    taken->Release();
    if (slot_reference != nullptr) slot_reference->Release();

    auto& objects = classObjects();
    const std::lock_guard broker_lock(objects.lock);
    releaseCached(objects.dialog);
    releaseCached(objects.companion);
}

HRESULT CreateBrokerDialogObject(IFileDialogObject** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    void** out = reinterpret_cast<void**>(object);
    {
        auto& objects = classObjects();
        const std::lock_guard broker_lock(objects.lock);
        if (objects.dialog != nullptr)
            return objects.dialog->CreateInstance(nullptr, IID_IFileDialogObject, out);
    }
    return CoCreateInstance(CLSID_FileDialogObject, nullptr, CLSCTX_INPROC_SERVER,
                            IID_IFileDialogObject, out);
}

}  // namespace pressroom
