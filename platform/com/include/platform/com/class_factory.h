#pragma once
// The class object through which a module hands out new instances of one of its classes.
#include "platform/com/unknown.h"

inline constexpr IID IID_IClassFactory = {
    0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

class IClassFactory : public IUnknown {
public:
    // `outer` is for aggregation, which the suite's objects do not support.
    virtual HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppvObject) = 0;
    // Keeps the module loaded (lock non-zero) or lets it go again.
    virtual HRESULT LockServer(BOOL lock) = 0;

protected:
    ~IClassFactory() = default;
};
