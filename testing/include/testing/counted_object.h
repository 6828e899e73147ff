#pragma once
// An object that only counts its references and never deletes itself, so a test can read the
// count after everyone else has let go.
#include "platform/com/unknown.h"

namespace testing_support {

class CountedObject : public IUnknown {
public:
    HRESULT QueryInterface(REFIID riid, void** out) override {
        if (riid != IID_IUnknown) return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    ULONG references = 1;
};

}  // namespace testing_support
