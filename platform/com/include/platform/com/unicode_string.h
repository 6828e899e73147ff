#pragma once
// An out-string: the caller passes an object whose Set receives a result text.
#include <string>

#include "platform/base/errors.h"

class IUnicodeString {
public:
    // Replaces the target's text; E_FAIL when `text` or the target is null.
    virtual HRESULT Set(const char16_t* text) = 0;

protected:
    ~IUnicodeString() = default;
};

// IUnicodeString over a caller-owned UTF-16 string: Set replaces the string's contents.
class UnicodeStringPtr final : public IUnicodeString {
public:
    explicit UnicodeStringPtr(std::u16string* target) : m_target(target) {}
    HRESULT Set(const char16_t* text) override {
        if (!text || !m_target) return E_FAIL;
        m_target->assign(text);
        return 0;
    }

private:
    std::u16string* m_target;
};
