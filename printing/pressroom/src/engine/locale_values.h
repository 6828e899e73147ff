#pragma once
// The locale answers pressroom asks for, through the system's locale information.
#include <string>

#include "platform/base/locale_info.h"

namespace pressroom {

// The locale's answer for `type`, asked first for its size and then into a buffer of that size;
// empty when the locale has none.
std::string localeValue(LCID locale, LCTYPE type);

}  // namespace pressroom
