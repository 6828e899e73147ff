#pragma once
// The reference counting and interface discovery that pressroom's class objects share.
#include <atomic>

#include "platform/com/class_factory.h"

namespace pressroom {

// The new object's (or class object's) answer to `riid`, after which the creator's reference is
// dropped: a failed query destroys the object.
inline HRESULT queryAndRelease(IUnknown* object, REFIID riid, void** ppvObject) {
    const HRESULT answer = object->QueryInterface(riid, ppvObject);
    object->Release();
    return answer;
}

class CClassFactoryBase : public IClassFactory {
public:
    CClassFactoryBase() = default;
    CClassFactoryBase(const CClassFactoryBase&) = delete;
    CClassFactoryBase& operator=(const CClassFactoryBase&) = delete;

    // IID_IUnknown and IID_IClassFactory, with a reference added; else E_NOINTERFACE and null.
    HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
    ULONG AddRef() override;
    // Deletes the class object at 0.
    ULONG Release() override;

protected:
    virtual ~CClassFactoryBase() = default;

private:
    std::atomic<LONG> m_refs{1};
};

}  // namespace pressroom
