/*
 * Answers interface queries for class objects: a match is counted before it is returned, a miss
 * nulls the caller's pointer.
 */
#include "engine/class_factory.h"

namespace pressroom {

HRESULT CClassFactoryBase::QueryInterface(REFIID riid, void** ppvObject) {
    if (ppvObject == nullptr) return E_INVALIDARG;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppvObject = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

}  // namespace pressroom
