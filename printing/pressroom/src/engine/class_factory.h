#pragma once
// The reference counting and interface discovery that pressroom's class objects share.
#include "platform/com/class_factory.h"
#include "platform/com/com_ptr.h"
#include "platform/com/ref_counted.h"

namespace pressroom {

// The new object's (or class object's) answer to `riid`, after which the creator's reference is
// dropped: a failed query destroys the object.
inline HRESULT queryAndRelease(IUnknown* object, REFIID riid, void** ppvObject) {
    const auto created = platform::com::ComPtr<IUnknown>::adopt(object);
    return created->QueryInterface(riid, ppvObject);
}

// Deletes the class object at its last Release.
class CClassFactoryBase : public platform::com::RefCounted<IClassFactory> {
public:
    // IID_IUnknown and IID_IClassFactory, with a reference added; else E_NOINTERFACE and null.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
};

}  // namespace pressroom
