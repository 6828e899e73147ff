#pragma once
// One BSTR, freed when its owner goes: every SysAllocString has its SysFreeString on every path
// without a hand-written pair.
#include <memory>
#include <string_view>

#include "platform/com/variant.h"

namespace platform::com {

struct BstrFree {
    void operator()(BSTR text) const { SysFreeString(text); }
};
using UniqueBstr = std::unique_ptr<OLECHAR, BstrFree>;

// A new BSTR of `text`, embedded zeros and all; null when there is no memory for it.
inline UniqueBstr bstrOf(std::u16string_view text) {
    return UniqueBstr(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
}

}  // namespace platform::com
