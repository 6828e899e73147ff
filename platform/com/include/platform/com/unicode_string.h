#pragma once
// An out-string: the caller passes an object whose Set receives a result text.
#include "platform/base/errors.h"

class IUnicodeString {
public:
    // Replaces the target's text; E_FAIL when `text` or the target is null.
    virtual HRESULT Set(const char16_t* text) = 0;

protected:
    ~IUnicodeString() = default;
};
