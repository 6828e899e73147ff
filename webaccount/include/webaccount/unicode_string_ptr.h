#pragma once
// The out-string the library's callers pass: platform/com's UnicodeStringPtr.
#include "platform/com/unicode_string.h"

namespace webaccount {

using UnicodeStringPtr = ::UnicodeStringPtr;

}  // namespace webaccount
