#pragma once
// IUnicodeString over a caller-owned UTF-16 string: Set replaces the string's contents.
#include <string>

#include "platform/com/unicode_string.h"

namespace webaccount {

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

}  // namespace webaccount
