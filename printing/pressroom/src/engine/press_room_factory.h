#pragma once
// CPressRoomFactory: the class object of CLSID_PressRoom. It makes the process's engine when
// there is none, then a document print object (IID_IDocPrint) or an application print object
// (IID_IAppPrint) on it. Any other interface id answers E_OUTOFMEMORY and makes no object; the
// engine it built stays, with no reference, until an object takes one.
#include "engine/class_factory.h"

namespace pressroom {

class CPressRoomFactory final : public CClassFactoryBase {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppvObject) override;
    HRESULT LockServer(BOOL lock) override;
};

// The module's class-object entry: a new class object of `clsid` asked for `riid`
// (CLASS_E_CLASSNOTAVAILABLE for a class the module does not serve). A failed query leaves no
// class object alive.
HRESULT GetPressRoomClassObject(REFCLSID clsid, REFIID riid, void** ppvObject);

}  // namespace pressroom
